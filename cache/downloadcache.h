// The cache of what the programs downloaded: catalog pages and work archives,
// kept on disk between runs so that a repeated search asks the repository
// only whether each body changed (a conditional request with the validators
// the server sent, answered "304 Not Modified"), and so that with the
// repository out of reach a search can still list the works it found
// before.
//
// One entry per URL, one file per entry in the cache folder, named by the
// SHA-1 of the URL. A file holds a first line naming the format, one line of
// JSON describing the entry (URL, kind, validators, when it was stored, the
// query and page it belongs to, the body's byte count and CRC-32), then the
// body. Every file is written through the one write function
// (comLib/safefile.h): atomically, never through a link, and without
// waiting for the disk (an entry a crash left half written is found
// damaged when it is read). An entry whose
// description cannot be read, whose body is not as long as it says or whose
// CRC-32 differs is damaged: it is deleted and reported as such, and the
// caller fetches the body again; a damaged body is never handed out.
//
// The cache is bounded by its settings' byte count: when a new entry would
// take the files above it, the least recently used entries go first. When an
// entry was last used is kept in memory and written to the folder's
// "used.json" by flush(); an entry that file does not name counts as used
// when its file was last written. Several programs may share one folder: a
// file another program adds is seen at the next look-up of its URL, and the
// use times of the last program to flush win (they only order evictions).
#pragma once

#include "config/config.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

// Bytes the cache holds at most by default (2048 MiB).
constexpr qint64 kDefaultCacheMaxMiB = 2048;

struct CacheSettings
{
    bool enabled = true;
    QString folder;                              // where the entry files live
    qint64 maxBytes = kDefaultCacheMaxMiB << 20; // the entry files together at most

    // From the configuration: CACHE (0 turns the cache off, 1 on; default 1),
    // CACHE_DIR (default the user's cache folder's "kestixXAFS", the same for
    // the window and kestix-xafs), CACHE_MAX_MB (a whole number of MiB, 0 or
    // more; default 2048). A value that fails its check keeps the default.
    static CacheSettings configured(const Config &cfg = config);
};

// The folder the cache uses when CACHE_DIR names none.
QString defaultCacheFolder();

enum class CacheKind { CatalogPage, Archive };

struct CacheEntry
{
    QString url; // the key: the URL the body was fetched from
    CacheKind kind = CacheKind::Archive;
    QByteArray body;
    QByteArray etag;         // the server's ETag, as sent (quotes kept)
    QByteArray lastModified; // the server's Last-Modified, as sent
    QDateTime storedAt;      // when the body was stored or last confirmed (UTC)
    QString query;           // the catalog query the entry belongs to
    int page = 0;            // a catalog page's number; 0 for an archive
    QString workId;          // an archive's work id

    // Request headers that ask the server whether the body changed
    // (If-None-Match with the ETag, If-Modified-Since with the date); none
    // when the server sent no validator.
    QList<QPair<QByteArray, QByteArray>> conditionalHeaders() const;
};

enum class CacheLookup {
    Off,     // the cache is turned off
    Missing, // no entry for the URL
    Found,   // `entry` holds the stored body, checked
    Damaged  // an entry was there but damaged: it is gone, `problem` says why
};

struct CacheHit
{
    CacheLookup status = CacheLookup::Missing;
    CacheEntry entry;
    QString problem; // for Damaged: "body of 812 bytes where 1024 were stored", "CRC-32 differs", ...
};

struct CacheStoreResult
{
    bool ok = false;
    QString error;   // why the entry was not stored (a full disk, "larger than the cache")
    int evicted = 0; // entries dropped to make room
};

class DownloadCache
{
public:
    explicit DownloadCache(const CacheSettings &settings = CacheSettings::configured());
    ~DownloadCache(); // flushes

    DownloadCache(const DownloadCache &) = delete;
    DownloadCache &operator=(const DownloadCache &) = delete;

    bool enabled() const { return m_enabled; }
    const CacheSettings &settings() const { return m_settings; }
    // Why the cache is off although the settings ask for it (its folder
    // could not be made); empty otherwise.
    QString problem() const { return m_problem; }

    // The entry of `url`, its body checked; a damaged one is deleted. A
    // found entry counts as used now.
    CacheHit find(const QString &url);
    // Stores `entry` (its storedAt now when not set), replacing an earlier
    // entry of its URL, after dropping the least recently used entries the
    // bound requires. An entry larger than the whole bound is not stored.
    CacheStoreResult store(CacheEntry entry);
    // A 304 answer confirmed the stored body of `url`: its time stored
    // becomes `when` and its validators those of the answer where it sent
    // any (the file is rewritten only when that changes the validators or
    // the day). The body is read and checked: a damaged one is deleted and
    // reported Damaged, for the caller to fetch it again in full.
    CacheHit confirm(const QString &url, const QByteArray &etag, const QByteArray &lastModified,
                     const QDateTime &when = QDateTime::currentDateTimeUtc());
    bool remove(const QString &url);
    // Whether an entry file of `url` is there (its body is not checked).
    bool contains(const QString &url) const;

    // The catalog pages stored for `query`, in page order, bodies checked
    // (damaged ones deleted and left out).
    QList<CacheEntry> catalogPagesOf(const QString &query);

    // Entries and their bytes on disk (descriptions included).
    int count() const { return int(m_files.size()); }
    qint64 totalBytes() const { return m_totalBytes; }

    // Writes the use times ("used.json").
    void flush();

    // The entry file name of `url`: the SHA-1 of the URL in hex, ".entry".
    static QString fileNameOf(const QString &url);

private:
    struct FileInfo
    {
        qint64 bytes = 0;
        qint64 usedMs = 0; // ms since the epoch
    };
    void scanFolder();
    void readUseTimes();
    QString pathOf(const QString &name) const;
    // Refreshes what is known of the file `name` from the disk.
    void noteFile(const QString &name);
    void forgetFile(const QString &name);
    CacheHit readEntry(const QString &name, const QString &url);
    void markUsed(const QString &name);
    int evictFor(qint64 bytes, const QString &keep);

    CacheSettings m_settings;
    bool m_enabled = false;
    QString m_problem;
    QHash<QString, FileInfo> m_files; // by file name
    qint64 m_totalBytes = 0;
    bool m_useTimesChanged = false;
};

// The bytes of an entry file, and the entry a file's bytes hold (false with
// `problem` set when they hold none, or a damaged one): the format that
// DownloadCache writes and reads, for tests that damage entries on purpose.
QByteArray encodeCacheEntry(const CacheEntry &entry);
bool decodeCacheEntry(const QByteArray &bytes, CacheEntry &entry, QString &problem);
