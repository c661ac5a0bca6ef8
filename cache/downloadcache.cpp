/*
 * Keeps downloaded bodies in one folder, one file per URL, each holding a format line, a JSON
 * description line and the raw body. The constructor lists the files, and from then on m_files and
 * m_totalBytes mirror the folder, kept in step through noteFile and forgetFile. Lookups go through
 * readEntry, which deletes an entry that fails its checks; writes go through store, which first
 * evicts the entries unused for longest. Use times change in memory and reach the disk in flush,
 * which the destructor calls.
 */
#include "cache/downloadcache.h"

#include "comLib/safefile.h"
#include "comLib/unzip.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>

namespace {

// The first line of every entry file: the format and its version.
const QByteArray kMagic = QByteArrayLiteral("kestixXAFS cache 1\n");
const QString kSuffix = QStringLiteral(".entry");
// Lacks the entry suffix, so scanFolder neither lists it nor counts its bytes towards the limit.
const QString kUseTimesName = QStringLiteral("used.json");
// The longest description line read (a URL and a query are short).
constexpr qsizetype kMaxDescriptionBytes = 64 * 1024;

// These names are part of the file format: an entry whose kind kindFromName does not know is
// treated as damaged and deleted on reading.
QString kindName(CacheKind kind)
{
    return kind == CacheKind::CatalogPage ? QStringLiteral("catalog-page") : QStringLiteral("archive");
}

bool kindFromName(const QString &name, CacheKind &kind)
{
    if (name == QLatin1String("catalog-page"))
        kind = CacheKind::CatalogPage;
    else if (name == QLatin1String("archive"))
        kind = CacheKind::Archive;
    else
        return false;
    return true;
}

// A whole number of MiB, 0 or more, or the default.
qint64 configuredMaxBytes(const Config &cfg)
{
    bool ok = false;
    const qint64 mib = cfg.value(QStringLiteral("CACHE_MAX_MB")).trimmed().toLongLong(&ok, 10);
    // The upper bound keeps the shift from overflowing: 2^40 MiB becomes 2^60 bytes, which still
    // fits in a qint64. Zero is accepted and makes store refuse every entry as too large.
    if (!ok || mib < 0 || mib > (qint64(1) << 40))
        return kDefaultCacheMaxMiB << 20;
    return mib << 20;
}

} // namespace

// The generic cache location does not depend on the application's name, so every program using
// this default shares one folder.
QString defaultCacheFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("kestixXAFS"));
}

CacheSettings CacheSettings::configured(const Config &cfg)
{
    CacheSettings s;
    // Only "0" turns the cache off; an empty value or a word such as "false" leaves it on.
    s.enabled = cfg.value(QStringLiteral("CACHE")).trimmed() != QLatin1String("0");
    const QString folder = cfg.value(QStringLiteral("CACHE_DIR")).trimmed();
    s.folder = folder.isEmpty() ? defaultCacheFolder() : folder;
    s.maxBytes = configuredMaxBytes(cfg);
    return s;
}

// An entry without validators gives no headers, so the request goes out unconditionally and brings
// a whole body.
QList<QPair<QByteArray, QByteArray>> CacheEntry::conditionalHeaders() const
{
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!etag.isEmpty())
        headers.append({QByteArrayLiteral("If-None-Match"), etag});
    if (!lastModified.isEmpty())
        headers.append({QByteArrayLiteral("If-Modified-Since"), lastModified});
    return headers;
}

// Compact JSON escapes line breaks inside strings, so the first newline after the format line
// always ends the description, whatever the URL or query holds. The body follows as raw bytes and
// may contain newlines of its own.
QByteArray encodeCacheEntry(const CacheEntry &entry)
{
    QJsonObject d;
    d.insert(QStringLiteral("url"), entry.url);
    d.insert(QStringLiteral("kind"), kindName(entry.kind));
    d.insert(QStringLiteral("etag"), QString::fromLatin1(entry.etag));
    d.insert(QStringLiteral("lastModified"), QString::fromLatin1(entry.lastModified));
    d.insert(QStringLiteral("storedAt"), entry.storedAt.toUTC().toString(Qt::ISODateWithMs));
    d.insert(QStringLiteral("query"), entry.query);
    d.insert(QStringLiteral("page"), entry.page);
    d.insert(QStringLiteral("workId"), entry.workId);
    // JSON numbers are doubles, which hold whole numbers exactly up to 2^53: enough for any 32-bit
    // checksum and any real body size.
    d.insert(QStringLiteral("bytes"), double(entry.body.size()));
    d.insert(QStringLiteral("crc32"), double(memberCrc32(entry.body.constData(), entry.body.size())));
    return kMagic + QJsonDocument(d).toJson(QJsonDocument::Compact) + '\n' + entry.body;
}

// Checks run from cheap to costly: format line, description, length, then the checksum over the
// whole body. The entry is filled only after all of them pass, so a failure leaves it untouched
// and sets the problem.
bool decodeCacheEntry(const QByteArray &bytes, CacheEntry &entry, QString &problem)
{
    if (!bytes.startsWith(kMagic)) {
        problem = QStringLiteral("not a cache entry");
        return false;
    }
    const qsizetype lineEnd = bytes.indexOf('\n', kMagic.size());
    if (lineEnd < 0 || lineEnd - kMagic.size() > kMaxDescriptionBytes) {
        problem = QStringLiteral("description cut");
        return false;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes.mid(kMagic.size(), lineEnd - kMagic.size()), &error);
    const QJsonObject d = doc.object();
    CacheKind kind = CacheKind::Archive;
    const QJsonValue size = d.value(QStringLiteral("bytes"));
    const QJsonValue crc = d.value(QStringLiteral("crc32"));
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !d.value(QStringLiteral("url")).isString() ||
        !kindFromName(d.value(QStringLiteral("kind")).toString(), kind) || !size.isDouble() || !crc.isDouble()) {
        problem = QStringLiteral("description unreadable");
        return false;
    }
    const qint64 storedBytes = qint64(size.toDouble());
    const qsizetype bodyStart = lineEnd + 1;
    const qint64 bodyBytes = bytes.size() - bodyStart;
    // The length check catches a file cut short or with bytes added, and gives a clearer reason
    // than a checksum mismatch would.
    if (bodyBytes != storedBytes) {
        problem = QStringLiteral("body of %1 bytes where %2 were stored").arg(bodyBytes).arg(storedBytes);
        return false;
    }
    if (memberCrc32(bytes.constData() + bodyStart, bodyBytes) != quint32(crc.toDouble())) {
        problem = QStringLiteral("CRC-32 of the body differs from the stored one");
        return false;
    }
    entry.url = d.value(QStringLiteral("url")).toString();
    entry.kind = kind;
    entry.etag = d.value(QStringLiteral("etag")).toString().toLatin1();
    entry.lastModified = d.value(QStringLiteral("lastModified")).toString().toLatin1();
    // An unreadable date does not reject the entry; it becomes an invalid QDateTime, which confirm
    // replaces at the next confirmation.
    entry.storedAt = QDateTime::fromString(d.value(QStringLiteral("storedAt")).toString(), Qt::ISODateWithMs);
    entry.query = d.value(QStringLiteral("query")).toString();
    entry.page = d.value(QStringLiteral("page")).toInt();
    entry.workId = d.value(QStringLiteral("workId")).toString();
    entry.body = bytes.mid(bodyStart);
    return true;
}

DownloadCache::DownloadCache(const CacheSettings &settings) : m_settings(settings)
{
    if (!settings.enabled)
        return;
    // When the folder cannot be used, the cache stays off and m_problem keeps the reason; find and
    // store then return at once without touching the disk.
    const WriteResult folder = makeOwnFolder(settings.folder);
    if (!folder.ok) {
        m_problem = QStringLiteral("%1: %2").arg(settings.folder, folder.error);
        return;
    }
    m_enabled = true;
    // The scan must come first, because readUseTimes only updates files already in m_files.
    scanFolder();
    readUseTimes();
}

DownloadCache::~DownloadCache()
{
    flush();
}

// Hashing gives a name of fixed length without characters a file system might refuse. A hash
// cannot be turned back into its URL, so the description stores the URL and readEntry compares it.
QString DownloadCache::fileNameOf(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex()) + kSuffix;
}

QString DownloadCache::pathOf(const QString &name) const
{
    return QDir(m_settings.folder).filePath(name);
}

void DownloadCache::scanFolder()
{
    const QFileInfoList files =
        QDir(m_settings.folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &f : files) {
        if (f.isSymLink())
            continue;
        // The modification time stands in as the use time until readUseTimes finds a recorded one,
        // so an entry without a record is ranked by when it was written.
        m_files.insert(f.fileName(), {f.size(), f.lastModified().toMSecsSinceEpoch()});
        m_totalBytes += f.size();
    }
}

void DownloadCache::readUseTimes()
{
    QFile f(pathOf(kUseTimesName));
    if (QFileInfo(f.fileName()).isSymLink() || !f.open(QIODevice::ReadOnly))
        return;
    const QJsonObject used = QJsonDocument::fromJson(f.readAll()).object();
    for (auto it = used.constBegin(); it != used.constEnd(); ++it) {
        // Names whose files have gone since the last flush are ignored.
        const auto file = m_files.find(it.key());
        if (file != m_files.end() && it.value().isDouble())
            file->usedMs = qint64(it.value().toDouble());
    }
}

void DownloadCache::flush()
{
    if (!m_enabled || !m_useTimesChanged)
        return;
    QJsonObject used;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it)
        used.insert(it.key(), double(it->usedMs));
    // The flag is cleared only after a successful write, so a later flush tries again. Losing this
    // file costs only the eviction order, hence no wait for the disk.
    if (writeFileIn(m_settings.folder, kUseTimesName, QJsonDocument(used).toJson(QJsonDocument::Compact),
                    Durability::Unsynced)
            .ok)
        m_useTimesChanged = false;
}

void DownloadCache::noteFile(const QString &name)
{
    const QFileInfo f(pathOf(name));
    // Forgetting the old record first takes its size out of the total, so a replaced file is not
    // counted twice. If the file no longer exists, the record simply stays gone.
    forgetFile(name);
    if (!f.exists() || f.isSymLink())
        return;
    m_files.insert(name, {f.size(), f.lastModified().toMSecsSinceEpoch()});
    m_totalBytes += f.size();
}

void DownloadCache::forgetFile(const QString &name)
{
    const auto it = m_files.find(name);
    if (it == m_files.end())
        return;
    m_totalBytes -= it->bytes;
    m_files.erase(it);
    m_useTimesChanged = true;
}

void DownloadCache::markUsed(const QString &name)
{
    const auto it = m_files.find(name);
    if (it == m_files.end())
        return;
    it->usedMs = QDateTime::currentMSecsSinceEpoch();
    m_useTimesChanged = true;
}

// An empty problem after the chain of checks means the entry is good. A file that does not exist
// is no damage: its record is dropped and the hit returned without a problem.
CacheHit DownloadCache::readEntry(const QString &name, const QString &url)
{
    CacheHit hit;
    const QString path = pathOf(name);
    const QFileInfo info(path);
    if (!info.exists()) {
        forgetFile(name);
        return hit;
    }
    QFile f(path);
    QString problem;
    if (info.isSymLink() || !info.isFile())
        problem = QStringLiteral("not a plain file");
    else if (!f.open(QIODevice::ReadOnly))
        problem = f.errorString();
    else if (!decodeCacheEntry(f.readAll(), hit.entry, problem))
        ; // problem says why
    else if (hit.entry.url != url)
        problem = QStringLiteral("holds another URL");
    if (problem.isEmpty()) {
        hit.status = CacheLookup::Found;
        // A file written by another program after the scan is counted from its first use here.
        if (!m_files.contains(name))
            noteFile(name);
        markUsed(name);
        return hit;
    }
    // Damaged: never handed out, and gone so that the next fetch replaces it
    // (a link is removed itself, its target left alone).
    QFile::remove(path);
    forgetFile(name);
    hit.status = CacheLookup::Damaged;
    hit.problem = problem;
    // Decoding may have filled the entry before the URL check failed, so it is cleared.
    hit.entry = CacheEntry();
    return hit;
}

CacheHit DownloadCache::find(const QString &url)
{
    if (!m_enabled)
        return {CacheLookup::Off, {}, {}};
    return readEntry(fileNameOf(url), url);
}

// Makes room for this many more bytes, removing the longest unused first. With a limit of 100, a
// total of 90 and 20 wanted, files go until the total is 80 or less. The count may be negative
// when a smaller entry replaces a larger one.
int DownloadCache::evictFor(qint64 bytes, const QString &keep)
{
    if (m_totalBytes + bytes <= m_settings.maxBytes)
        return 0;
    QList<QPair<qint64, QString>> byUse;
    for (auto it = m_files.cbegin(); it != m_files.cend(); ++it) {
        // The entry being replaced is spared, as the caller has already subtracted its size.
        if (it.key() != keep)
            byUse.append({it->usedMs, it.key()});
    }
    // Pairs sort by use time, then by name, so equal times still give a fixed order.
    std::sort(byUse.begin(), byUse.end());
    int evicted = 0;
    for (const auto &[usedMs, name] : std::as_const(byUse)) {
        Q_UNUSED(usedMs);
        if (m_totalBytes + bytes <= m_settings.maxBytes)
            break;
        QFile::remove(pathOf(name));
        forgetFile(name);
        ++evicted;
    }
    return evicted;
}

CacheStoreResult DownloadCache::store(CacheEntry entry)
{
    CacheStoreResult result;
    if (!m_enabled) {
        result.error = QStringLiteral("the cache is off");
        return result;
    }
    if (!entry.storedAt.isValid())
        entry.storedAt = QDateTime::currentDateTimeUtc();
    const QString name = fileNameOf(entry.url);
    const QByteArray bytes = encodeCacheEntry(entry);
    // Checked before evicting, as otherwise an entry that can never fit would empty the cache for
    // nothing. The size includes the description.
    if (bytes.size() > m_settings.maxBytes) {
        result.error = QStringLiteral("larger than the cache (%1 MiB)").arg(m_settings.maxBytes >> 20);
        return result;
    }
    // The entry it replaces makes room too.
    const qint64 replaced = m_files.value(name).bytes;
    // Only the growth needs room: replacing 30 bytes with 50 asks for 20.
    result.evicted = evictFor(bytes.size() - replaced, name);
    // A cache entry is checked whenever it is read: it need not wait for the disk.
    const WriteResult written = writeFileIn(m_settings.folder, name, bytes, Durability::Unsynced);
    // Done even after a failed write, so that the record follows what is really on the disk.
    noteFile(name);
    if (!written.ok) {
        result.error = written.error;
        return result;
    }
    // Must follow noteFile, which resets the use time to the file's modification time.
    markUsed(name);
    result.ok = true;
    return result;
}

// An empty validator in the answer keeps the stored one. The hit returned carries the new
// validators and date even if rewriting the file fails, since the body in memory is still good.
CacheHit DownloadCache::confirm(const QString &url, const QByteArray &etag, const QByteArray &lastModified,
                                const QDateTime &when)
{
    CacheHit hit = find(url);
    if (hit.status != CacheLookup::Found)
        return hit;
    const QByteArray newEtag = etag.isEmpty() ? hit.entry.etag : etag;
    const QByteArray newLastModified = lastModified.isEmpty() ? hit.entry.lastModified : lastModified;
    const QDateTime whenUtc = when.toUTC();
    // Rewritten only when something it records changed (the validators, or
    // the day it was last confirmed, which the offline listing names): a
    // day's repeated searches do not rewrite every archive.
    if (newEtag == hit.entry.etag && newLastModified == hit.entry.lastModified && hit.entry.storedAt.isValid() &&
        hit.entry.storedAt.toUTC().date() == whenUtc.date())
        return hit;
    hit.entry.etag = newEtag;
    hit.entry.lastModified = newLastModified;
    hit.entry.storedAt = whenUtc;
    store(hit.entry);
    return hit;
}

// Looks only for the file: its content is not checked and its use time does not change.
bool DownloadCache::contains(const QString &url) const
{
    return m_enabled && QFileInfo(pathOf(fileNameOf(url))).isFile();
}

bool DownloadCache::remove(const QString &url)
{
    if (!m_enabled)
        return false;
    const QString name = fileNameOf(url);
    const bool removed = QFile::remove(pathOf(name));
    // The record goes even when there was no file to delete; the result tells whether one was.
    forgetFile(name);
    return removed;
}

QList<CacheEntry> DownloadCache::catalogPagesOf(const QString &query)
{
    QList<CacheEntry> pages;
    if (!m_enabled)
        return pages;
    // A copy of the names, because readEntry may erase from m_files during the loop.
    const QStringList names = m_files.keys();
    for (const QString &name : names) {
        QFile f(pathOf(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The description alone tells the kind and the query.
        const QByteArray head = f.read(kMagic.size() + kMaxDescriptionBytes);
        const qsizetype lineEnd = head.indexOf('\n', kMagic.size());
        if (!head.startsWith(kMagic) || lineEnd < 0)
            continue;
        const QJsonObject d = QJsonDocument::fromJson(head.mid(kMagic.size(), lineEnd - kMagic.size())).object();
        if (d.value(QStringLiteral("kind")).toString() != QLatin1String("catalog-page") ||
            d.value(QStringLiteral("query")).toString() != query)
            continue;
        // Only matching pages are read whole and checked. Each one found counts as used; a damaged
        // one is deleted and left out of the list.
        const CacheHit hit = readEntry(name, d.value(QStringLiteral("url")).toString());
        if (hit.status == CacheLookup::Found)
            pages.append(hit.entry);
    }
    std::sort(pages.begin(), pages.end(), [](const CacheEntry &a, const CacheEntry &b) { return a.page < b.page; });
    return pages;
}
