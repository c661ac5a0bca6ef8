// The search service: everything between the search form and the list of
// found works, without widgets. The main window and `kestix-xafs search` are
// thin shells over it: they read their form or options into a SearchForm and
// the settings below, call search(), and show what the service and the works
// report.
//
// A search is a chain of catalog requests (search/catalog.h decides when it
// ends). Every "Dataset" document of a reply becomes a Work of the found list
// (a Works), made and listed listBatch at a time per pass of the event loop,
// so that a page of thousands of documents leaves the event loop free in
// between; each listed work is queued for its download. The queue starts a
// download only while fewer than maxDownloads run, one more for every
// finished download; Retry goes through the same queue and limit. Requests go
// out through one pool of network managers (net/networkpool.h), each watched
// against the reply limits (net/replywatch.h). A received reply is read
// (unpacked, resolved, read and normalised) on a thread of the service's own
// pool, on copies of what its work holds, and the work takes the reading
// back on the service's thread (Work::prepareReading, Work::takeReading);
// downloads go on meanwhile, while no more than kReadsAhead readings wait.
// The found list keeps the counts of works read and failed as they change,
// so no report walks the whole list.
#pragma once

#include "cache/cachedfetch.h"
#include "net/networkpool.h"
#include "net/replywatch.h"
#include "search/catalog.h"
#include "search/statusline.h"
#include "work/work.h"

#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

class SearchService : public QObject
{
    Q_OBJECT

public:
    // Works made and listed per pass of the event loop.
    static constexpr int kListBatch = 50;
    // Readings running or waiting for a thread at most; while so many are,
    // no download starts.
    static constexpr int kReadsAhead = 8;

    // The service lists the works it finds in `found`, which outlives it.
    explicit SearchService(Works &found, QObject *parent = nullptr);
    ~SearchService() override;

    // --- Settings, taken when a search or a download starts ---
    QString instanceName = QStringLiteral("Searcher"); // prefix of log lines and download tags
    QString baseUrl;                                   // the repository; empty: the configured REPOSITORY_URL
    int maxDownloads = 3;                              // downloads at once (the window's Max. DLs)
    int listBatch = kListBatch;
    int maxWorks;               // a search lists at most this many (MAX_WORKS_PER_SEARCH)
    ReplyLimits downloadLimits; // every download (STALL_TIMEOUT)
    ReplyLimits catalogLimits;  // every catalog page (at most kMaxCatalogBytes)
    Methods methods;            // how the spectra are read and normalised (the shell's)
    ResolveRules rules;         // the metadata rules, compiled once
    MemberKeep keep;            // members the works keep for their save actions
    QString workDir;            // where error files go; empty: the data folder's diagnostics
    // The download cache (CACHE, CACHE_DIR, CACHE_MAX_MB): catalog pages
    // and archives are asked for with the validators of what it holds, a
    // 304 is answered from it, and with the repository out of reach a
    // search lists the works of its query that it holds.
    CacheSettings cacheSettings = CacheSettings::configured();

    // --- Searching ---
    // Starts a chain of catalog requests for `form`; the works it finds are
    // read and normalised for `elemName`/`edgeName` (elemName empty: no
    // element is known).
    void search(const SearchForm &form, const QString &elemName, const QString &edgeName);
    // The sub-edges an "L" search of an element asks for, one chain each (the
    // catalog matches "Sn L-Edge" as a phrase, which works of L3 do not
    // carry); none for any other edge.
    static QStringList lSubEdgesOf(const SearchForm &form);
    // Before a new search that clears the list: documents not listed yet are
    // dropped and the running chains end, with a line in the log.
    void cancelSearches();
    // Ends every chain without waiting for its reply (the request in flight
    // is aborted) and drops the documents not listed yet.
    void endSearches();
    // A search chain awaits a catalog reply, or documents of a reply wait to
    // be listed.
    bool searching() const { return !m_chains.empty() || !m_unlisted.isEmpty(); }

    // --- Downloads ---
    // Queues the download of `w` for the element and edge given, through the
    // cache of cacheSettings.
    void queueDownload(Work *w, const QString &elemName, const QString &edgeName);
    // Sends the download of `w` at once, named `tag`, outside the queue (the
    // queue calls it for the works it starts; a harness may call it itself).
    void startDownload(Work *w, const QString &tag, const QString &elemName, const QString &edgeName);
    // Queues once more every found work whose download ended without data
    // (and every one stopped before it started), within the queue's limit.
    void retry();
    // Queues `w` once more (its own Retry); nothing for a local work or one
    // queued or running already.
    void retry(Work *w);
    // Aborts the running download of `w` for the user: it ends "stopped"
    // (downloadHandled still comes). True when one ran.
    bool stopDownload(Work *w);

    struct StopCounts
    {
        bool searched = false; // a search was running
        int queued = 0;        // queued downloads that will not start
        int running = 0;       // running downloads aborted
    };
    // Stop: the searches end, queued downloads never start (their works end
    // "stopped"), running ones are aborted.
    StopCounts stop();
    // Forgets the queue and aborts every running download without reading
    // it, and drops the readings not taken yet: the found works are about to
    // be deleted. Called by the found list's clear() too.
    void forgetDownloads();

    // Downloads running (from the queue or not) and waiting in the queue;
    // replies being read.
    int running() const { return int(m_running.size()); }
    int reading() const { return int(m_reading.size()); }
    qsizetype queued() const { return m_queue.waiting(); }
    bool isQueued(const Work *w) const;
    // Its download runs, or its reply is being read.
    bool isRunning(const Work *w) const;
    // Running number of the next download tag; never reset.
    int downloadCounter() const { return m_queue.counter(); }
    // Nothing to do: no search, no download queued or running, no reply
    // being read.
    bool idle() const { return !searching() && m_queue.waiting() == 0 && m_running.isEmpty() && m_reading.isEmpty(); }
    // The searches' pages and works and the download counts.
    SearchProgress progress() const;
    // Why the last search ended on a page that brought no catalog (an HTTP
    // error status, no answer, a body that is no JSON catalog); Kind::None
    // while it runs or when it ended well.
    const CatalogFailure &lastFailure() const { return m_lastFailure; }

    NetworkPool &pool() { return m_pool; }

    // --- The cache ---
    // The cache of the settings the last search started with (made then);
    // null before the first search.
    DownloadCache *cache() { return m_cache.get(); }
    // The last search found the repository out of reach and listed the
    // works the cache holds for its query.
    bool offline() const { return m_offline; }
    // Works it listed from the cache, and the day the oldest of their
    // bodies was stored or confirmed.
    int offlineWorks() const { return m_offlineWorks; }
    QDate offlineSince() const { return m_offlineSince; }
    // "offline: 120 works from the cache of 2026-12-20" (translated).
    QString offlineStatusText() const;

signals:
    // A line for the log (the works' own lines come through their list).
    void log(const QString &msg);
    // searching() became false: the last chain ended and its documents are
    // listed (the window drops its in-progress mark).
    void searchEnded();
    // A batch of works was listed (Matchs).
    void worksListed();
    // A catalog reply was handled; `isJson`: its body was a JSON catalog.
    void catalogReplied(const ReceivedBody &received, bool isJson);
    // The reply of a download of `w` has been read (or ended), whatever came
    // of it.
    void downloadHandled(Work *w);
    // Something progress() reports changed.
    void progressChanged();
    // idle() became true after some work.
    void finished();

private:
    struct Chain
    {
        PageChain pages;
        SearchQuery query;
        QString elemName;
        QString edgeName;
        bool allRequired = true;
        QNetworkReply *pending = nullptr; // the page request in flight
        QNetworkAccessManager *manager = nullptr;
        int pagesReceived = 0;
        int totalPages = 0; // as the last page said; 0: not known
        CachedRequest cached; // what the cache holds for the page in flight
    };
    struct Unlisted
    {
        QJsonObject document;
        QString elemName;
        QString edgeName;
    };
    // A work waiting in the queue; `again`: its earlier download's tag,
    // element and edge stay (a retry).
    struct Queued
    {
        Work *work = nullptr;
        QString elemName;
        QString edgeName;
        bool again = false;
        bool operator==(const Queued &other) const { return work == other.work; }
    };
    struct Running
    {
        QPointer<Work> work;
        QNetworkAccessManager *manager = nullptr;
        bool fromQueue = false;
        CachedRequest cached; // what the cache holds for the archive
    };

    QString repository() const;
    void startChain(const SearchForm &form, const QString &elemName, const QString &edgeName);
    QString errorDir();
    void requestPage(Chain &chain, int pageNo, bool conditional = true);
    // The cache of cacheSettings, made anew when they changed.
    void openCache();
    // What the cache makes of a reply (`received` becomes the body to
    // use); false when the request was sent again in full (a damaged entry).
    bool throughCache(const CachedRequest &request, ReceivedBody &received, bool isCatalogPage, Work *w);
    void noteOffline(const QDateTime &storedAt);
    // A work served from the cache without a request (the repository is
    // out of reach): read as if its download had brought the cached body.
    void serveFromCache(Work *w, bool fromQueue, const CachedRequest &cached);
    // Reads what arrived for `w` on the readers' pool.
    void readReceived(Work *w, ReceivedBody received);
    void catalogFinished(QNetworkReply *reply);
    // The rest of a page's handling, whether it came from the repository or
    // the cache.
    void handleCatalogReply(Chain &chain, const ReceivedBody &received);
    void endChain(Chain *chain);
    void listSome();
    void enqueue(const Queued &item);
    // Starts queued downloads while fewer than maxDownloads run and fewer
    // than kReadsAhead readings wait.
    void startQueued();
    void startNext();
    // Sends the download of `w` (with the conditions of its cached archive
    // unless `conditional` is false); null when the cache served it.
    QNetworkReply *send(Work *w, bool fromQueue, bool conditional = true);
    void downloadFinished(QNetworkReply *reply);
    // `key`: the work the reading was made for, which may be gone (`work`).
    void readingDone(const std::shared_ptr<ReplyReading> &reading, const Work *key, const QPointer<Work> &work,
                     quint64 generation);
    void noteProgress();
    // Emits searchEnded/finished when searching() or idle() became false/true.
    void noteStates();

    Works &m_found;
    NetworkPool m_pool;
    std::vector<std::unique_ptr<Chain>> m_chains;
    QList<Unlisted> m_unlisted;
    QTimer m_listing;
    DownloadQueue<Queued> m_queue;
    QHash<QNetworkReply *, Running> m_running;
    QThreadPool m_readers;
    QSet<const Work *> m_reading; // works whose reply is being read
    quint64 m_generation = 0;     // up by one when the found works go
    QString m_lastElem;           // of the last search: a retry of a never-started work
    QString m_lastEdge;
    QString m_lastQuery; // of the last search: the query its archives' cache entries belong to
    // What the works stopped before their download started were queued for.
    QHash<const Work *, WorkEdge> m_unstartedEdges;
    CatalogFailure m_lastFailure;
    // The ids of the found works and of the documents waiting to be listed;
    // of the last search, the documents left out as listed already.
    QSet<QString> m_listedIds;
    int m_alreadyListed = 0;
    // The documents not listed yet go, and their ids with them.
    void dropUnlisted();
    int m_lastPagesReceived = 0; // of the last chain that ended
    int m_lastTotalPages = 0;
    bool m_wasSearching = false;
    bool m_wasIdle = true;
    std::unique_ptr<DownloadCache> m_cache;
    bool m_offline = false;
    bool m_cacheStoreFailed = false; // an entry could not be kept in this search
    int m_offlineWorks = 0;
    QDate m_offlineSince;
};
