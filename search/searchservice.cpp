/*
 * Runs catalog searches page by page, turns the documents found into works, and downloads and
 * reads their archives, with a cache between both kinds of request and the repository. Each search
 * query is a chain; handleCatalogReply() moves its new documents to m_unlisted, and listSome()
 * makes works of them in batches and queues their downloads. startQueued() sends while there is
 * room, downloadFinished() passes the bytes to a pool thread, and readingDone() takes the result
 * back on this object's thread and makes room for the next. Once the cache has stood in for an
 * unreachable repository, m_offline sends later requests straight to it where it holds the answer.
 * Changes to chains, replies or readings are followed by noteStates(), which derives the end
 * signals from them.
 */
#include "search/searchservice.h"

#include "comLib/safefile.h"

#include "config/config.h"
#include "config/startup.h"
#include "elements/xraydata.h"
#include "work/resolve.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QUrl>

#include <algorithm>

namespace {

// A catalog request that exchanges no data for this long ends (ms).
constexpr int kCatalogTimeoutMs = 120000;

} // namespace

SearchService::SearchService(Works &found, QObject *parent)
    : QObject(parent),
      maxWorks(PageChain::configuredMaxWorks()),
      downloadLimits(ReplyLimits::configured()),
      catalogLimits(ReplyLimits::configured()),
      rules(ResolveRules::configured()),
      m_found(found)
{
    // The readings look up the table of elements and take from the budget
    // of members on their threads: both are set up here, before any of them
    // runs.
    loadBuiltInXrayData();
    memberBudget();
    // One thread less than the ideal count, held between 1 and 4: 8 gives 7 and is cut to 4, 2
    // gives 1, and 1 gives 0 and is raised to 1.
    m_readers.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
    // Both sets of limits start from the same configured values; catalog pages then get their own
    // size cap and timeout, while downloadLimits stays as configured.
    catalogLimits.bodyCap = kMaxCatalogBytes;
    catalogLimits.transferTimeoutMs = kCatalogTimeoutMs;
    // listSome() starts the timer again while documents are left; a repeating timer would go on
    // firing after the last one.
    m_listing.setSingleShot(true);
    connect(&m_listing, &QTimer::timeout, this, &SearchService::listSome);
    // The works the queue and the replies name are about to go.
    connect(&m_found, &Works::aboutToClear, this, [this]() {
        // The ids go together with the documents, so that a later search can list the same works
        // again in the emptied list.
        m_unlisted.clear();
        m_listedIds.clear();
        m_listing.stop();
        forgetDownloads();
    });
}

SearchService::~SearchService()
{
    // Replies still running must not reach this half-destroyed service.
    for (const std::unique_ptr<Chain> &c : m_chains) {
        // Null while a chain waits for a page from the cache, which has no network reply.
        if (c->pending)
            c->pending->disconnect(this);
    }
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it)
        it.key()->disconnect(this);
    // Readings still running hold only their own data; what they post back
    // is dropped with this object.
    m_readers.waitForDone();
}

QString SearchService::repository() const
{
    return baseUrl.isEmpty() ? repositoryUrl() : baseUrl;
}

QString SearchService::errorDir()
{
    // Never the folder the program was started in: by default the data
    // folder's diagnostics, made without following a link planted there.
    const QString dir = workDir.isEmpty() ? diagnosticsFolder(dataDir) : workDir;
    // A folder that cannot be made is only logged: the path is returned all the same, and the
    // caller goes on with it.
    if (const WriteResult folder = makeOwnFolder(dir); !folder.ok)
        emit log(
            QCoreApplication::translate("Work", "Work : No Diagnostic Files : %1 : %2").arg(folder.path, folder.error));
    return dir;
}

// --- Searching ---

void SearchService::openCache()
{
    // The open cache is kept as long as its three settings are unchanged, so calling this before
    // each search or single download costs little; a change of one of them replaces the object.
    const bool same = m_cache && m_cache->settings().enabled == cacheSettings.enabled &&
        m_cache->settings().folder == cacheSettings.folder && m_cache->settings().maxBytes == cacheSettings.maxBytes;
    if (same)
        return;
    m_cache = std::make_unique<DownloadCache>(cacheSettings);
    if (!m_cache->problem().isEmpty())
        emit log(QCoreApplication::translate("Searcher", "Cache : Off, Its Folder Cannot Be Made : %1")
                     .arg(m_cache->problem()));
}

QString SearchService::offlineStatusText() const
{
    return QCoreApplication::translate("Searcher", "offline: %n works from the cache of %1", nullptr, m_offlineWorks)
        .arg(m_offlineSince.toString(Qt::ISODate));
}

void SearchService::noteOffline(const QDateTime &storedAt)
{
    m_offline = true;
    // The earliest day wins: entries stored on the 5th and then the 3rd of a month leave the 3rd,
    // whatever the order they are served in. An invalid m_offlineSince, as search() sets it, takes
    // the first valid day.
    const QDate day = storedAt.toUTC().date();
    if (day.isValid() && (!m_offlineSince.isValid() || day < m_offlineSince))
        m_offlineSince = day;
}

// Settles what the caller goes on with, rewriting `received` in place when the cache supplies the
// body. True means `received` is ready to use, be it a success or a failure; false means a damaged
// entry was dropped and the caller must ask again without the conditional headers. `w` is null for
// a catalog page.
bool SearchService::throughCache(const CachedRequest &request, ReceivedBody &received, bool isCatalogPage, Work *w)
{
    if (!m_cache || !m_cache->enabled())
        return true;
    FetchAnswer answer;
    // Out of reach: no HTTP answer, and not because the user stopped it or
    // a limit cut off a server that did answer.
    const bool unreachable =
        received.httpStatus == 0 && received.networkError != 0 && !received.stopped && received.endReason.isEmpty();
    // 0 stands for out of reach alone. A reply the user stopped also has no HTTP status, but is
    // passed as -1, so that stopping a download does not pass for a lost network.
    answer.httpStatus = unreachable ? 0 : (received.httpStatus == 0 ? -1 : received.httpStatus);
    answer.complete = received.networkError == 0 && received.endReason.isEmpty() && !received.abandoned;
    answer.body = received.body;
    answer.etag = received.etag;
    answer.lastModified = received.lastModified;
    // A catalog page answered with 200 but without JSON, such as an error page in HTML, must not
    // be kept as a page. Other statuses skip the parsing, and archives are not judged here.
    answer.keep = !isCatalogPage || received.httpStatus != 200 || parseCatalogPage(received.body).isJson;
    const CachedAnswer cached = resolveCachedAnswer(*m_cache, request, answer);
    // A full disk would refuse every entry: said once per search.
    if (!cached.storeError.isEmpty() && !m_cacheStoreFailed) {
        m_cacheStoreFailed = true;
        emit log(QCoreApplication::translate("Searcher", "Cache : Not Kept, Nor What Follows in This Search : %1 : %2")
                     .arg(request.url, cached.storeError));
    }
    switch (cached.source) {
    case CachedAnswer::Source::Network:
        return true;
    case CachedAnswer::Source::Revalidated:
        // The stored body takes the place of the reply's, and the status becomes 200 with no
        // error, so that the code after this handles it like a page or archive received in full.
        received.body = cached.body;
        received.httpStatus = 200;
        received.networkError = 0;
        received.errorString.clear();
        return true;
    case CachedAnswer::Source::Offline: {
        emit log(QCoreApplication::translate("Searcher", "Cache : Repository Out of Reach, From the Cache of %1 : %2")
                     .arg(cached.storedAt.toUTC().date().toString(Qt::ISODate), request.url));
        const int timeoutSeconds = received.timeoutSeconds;
        // Starting from an empty result clears the error, its text and the notes of the failed
        // request, which would otherwise mark the cached body as failed; only the timeout is
        // carried over.
        received = ReceivedBody();
        received.body = cached.body;
        received.httpStatus = 200;
        received.timeoutSeconds = timeoutSeconds;
        noteOffline(cached.storedAt);
        if (w) {
            // Only works are dated and counted; a catalog page from the cache still sets the
            // offline day through noteOffline().
            w->setCachedOn(cached.storedAt.toUTC().date());
            ++m_offlineWorks;
        }
        return true;
    }
    case CachedAnswer::Source::FetchAgain:
        emit log(QCoreApplication::translate("Searcher", "Cache : Damaged Entry Dropped, Fetched Again : %1 : %2")
                     .arg(request.url, cached.damage));
        return false;
    }
    return true;
}

void SearchService::search(const SearchForm &form, const QString &elemName, const QString &edgeName)
{
    // Resets what is told per search: the offline state, the cache warning, the last failure and
    // the count of works left out. Chains already running are not ended here; cancelSearches()
    // does that.
    openCache();
    m_offline = false;
    m_cacheStoreFailed = false;
    m_offlineWorks = 0;
    m_offlineSince = QDate();
    m_lastElem = elemName;
    m_lastEdge = edgeName;
    m_lastFailure = CatalogFailure();
    m_alreadyListed = 0;
    // The catalog matches "Sn L-Edge" as a phrase, which no work of an L
    // sub-edge carries ("Sn L3-Edge"): "L" searches each sub-edge, and each
    // work is read at the sub-edge it was found for.
    const QStringList subEdges = lSubEdgesOf(form);
    if (subEdges.isEmpty()) {
        startChain(form, elemName, edgeName);
        return;
    }
    emit log(QCoreApplication::translate("Searcher", "Searcher : The L Edge Searched as %2 : %1")
                 .arg(instanceName, subEdges.join(QStringLiteral(", "))));
    for (const QString &sub : subEdges) {
        SearchForm one = form;
        one.edge = sub;
        // Only an edge name that is itself "L" is replaced: for the sub-edge L3, "L" becomes "L3",
        // while a name such as "K" is passed on unchanged.
        startChain(one, elemName, edgeName.compare(QLatin1String("L"), Qt::CaseInsensitive) == 0 ? sub : edgeName);
    }
}

QStringList SearchService::lSubEdgesOf(const SearchForm &form)
{
    // An empty list means one ordinary chain. Without an element (blanks alone count as none) the
    // edge is not split, even when it is "L".
    if (form.edge.compare(QLatin1String("L"), Qt::CaseInsensitive) != 0 || form.element.simplified().isEmpty())
        return {};
    return {QStringLiteral("L3"), QStringLiteral("L2"), QStringLiteral("L1")};
}

void SearchService::startChain(const SearchForm &form, const QString &elemName, const QString &edgeName)
{
    auto chain = std::make_unique<Chain>();
    chain->query = buildSearchQuery(form);
    chain->elemName = elemName;
    chain->edgeName = edgeName;
    chain->allRequired = form.allRequired;
    chain->pages = PageChain(PageChain::defaultMaxPages, maxWorks);
    m_lastQuery = chain->query.joined;
    // The reference outlives the move: the Chain stays at its heap address while m_chains grows.
    // It must be in m_chains before its page is requested, because replies are matched to chains
    // by searching there.
    Chain &started = *chain;
    m_chains.push_back(std::move(chain));
    requestPage(started, started.pages.start());
    noteStates();
    noteProgress();
}

// Asks for one page of the chain, from the cache or the network; either way the answer arrives
// later through the event loop and ends in handleCatalogReply(). With `conditional` false the
// cache's request headers are left out, so that the server sends the whole page.
void SearchService::requestPage(Chain &chain, int pageNo, bool conditional)
{
    for (const QString &line : std::as_const(chain.query.logLines))
        emit log(line);
    const QString address = catalogPageAddress(repository(), chain.query.joined, pageNo);
    emit log(searchCatalogLogLine(instanceName, address));
    // Begun afresh for each page, so that nothing of the previous page's entry or headers stays in
    // the request.
    chain.cached = CachedRequest();
    chain.cached.url = address;
    chain.cached.kind = CacheKind::CatalogPage;
    chain.cached.query = chain.query.joined;
    chain.cached.page = pageNo;
    if (m_cache)
        chain.cached = prepareCachedRequest(*m_cache, chain.cached);
    if (!chain.cached.damage.isEmpty())
        emit log(QCoreApplication::translate("Searcher", "Cache : Damaged Entry Dropped, Fetched Again : %1 : %2")
                     .arg(address, chain.cached.damage));
    if (m_offline && chain.cached.cached) {
        // Out of reach already: the page the cache holds, without asking.
        Chain *c = &chain;
        // A copy, because the chain may be gone by the time the queued call runs.
        const CachedRequest cached = chain.cached;
        // Queued rather than called directly: handleCatalogReply() may request the next page, so
        // direct calls would nest one level deeper with each cached page, and the chain could end
        // while startChain() still holds its reference.
        QMetaObject::invokeMethod(
            this,
            [this, c, cached]() {
                // The pointer is compared, not followed, until the chain is found among those
                // still running.
                const auto at = std::find_if(m_chains.begin(), m_chains.end(),
                                             [c](const std::unique_ptr<Chain> &k) { return k.get() == c; });
                if (at == m_chains.end())
                    return; // ended meanwhile
                ReceivedBody received;
                received.body = cached.entry.body;
                received.httpStatus = 200;
                noteOffline(cached.entry.storedAt);
                handleCatalogReply(*c, received);
            },
            Qt::QueuedConnection);
        return;
    }
    // The manager is borrowed for this one request; catalogFinished() or endSearches() gives it
    // back with the outcome.
    chain.manager = m_pool.acquire();
    chain.pending = getWatched(*chain.manager, catalogPageUrl(address), catalogLimits,
                               conditional ? chain.cached.headers : QList<QPair<QByteArray, QByteArray>>());
    QNetworkReply *reply = chain.pending;
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { catalogFinished(reply); });
}

void SearchService::catalogFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const auto at = std::find_if(m_chains.begin(), m_chains.end(),
                                 [reply](const std::unique_ptr<Chain> &c) { return c->pending == reply; });
    if (at == m_chains.end())
        return; // the reply of a search that was ended
    Chain *chain = at->get();
    // Cleared before the reply is handled, so that ending the searches from here on does not try
    // to stop a reply that has already finished.
    chain->pending = nullptr;

    ReceivedBody received = receivedBody(reply);
    // Given back before throughCache() may rewrite `received`: the pool must see how the network
    // really answered, not the cache's substitute.
    m_pool.release(chain->manager, received);
    chain->manager = nullptr;
    if (!throughCache(chain->cached, received, true, nullptr)) {
        requestPage(*chain, chain->cached.page, false);
        return;
    }
    handleCatalogReply(*chain, received);
}

void SearchService::handleCatalogReply(Chain &chainRef, const ReceivedBody &received)
{
    Chain *chain = &chainRef;
    const int error = received.networkError;
    emit log(catalogReplyLogLine(instanceName, error));
    if (error != 0 && !received.errorString.isEmpty())
        emit log(QCoreApplication::translate("Searcher", "Searcher : Reply Error Text : %1 : %2")
                     .arg(instanceName, received.errorString));
    for (const QString &line : catalogReplyNoteLines(instanceName, received.notes, received.endReason))
        emit log(line);
    if (received.abandoned)
        emit log(QCoreApplication::translate("Searcher", "Searcher : Catalog Reply Larger Than %2 Bytes Abandoned : %1")
                     .arg(instanceName)
                     .arg(catalogLimits.bodyCap));
    // A failed reply is parsed as well: whether its body is JSON is part of how the failure is
    // named.
    CatalogPage page = parseCatalogPage(received.body);
    // What the user reads of a failed page: the HTTP status (Qt's own error
    // code above names another thing), the network's words, or the body.
    const CatalogFailure failure =
        catalogFailureOf(chain->pagesReceived + 1, received.httpStatus, received.httpReason, error,
                         received.errorString, received.endReason, page.isJson);
    if (failure.kind != CatalogFailure::Kind::None) {
        m_lastFailure = failure;
        emit log(QCoreApplication::translate("Searcher", "Searcher : Search Failed : %1 : %2 (page %3)")
                     .arg(instanceName, SearchStatusText::failure(failure))
                     .arg(failure.page));
    }
    emit catalogReplied(received, page.isJson);
    const QString docsLine = catalogDocsLogLine(instanceName, page);
    if (!docsLine.isEmpty())
        emit log(docsLine);
    // A search again without clearing the list lists no work twice: the
    // documents of works listed (or about to be) are left out, and counted.
    const qsizetype before = page.datasets.size();
    // Done before admitWorks(), which so sees only new documents. m_listedIds is shared by the
    // chains, so a work already found for L3 is left out when the L2 chain brings it again.
    page.datasets.removeIf([this](const QJsonObject &d) { return m_listedIds.contains(catalogDocumentId(d)); });
    if (page.datasets.size() < before) {
        // With 100 documents before and 97 after, 3 are added to the count and named in the log.
        m_alreadyListed += int(before - page.datasets.size());
        emit log(QCoreApplication::translate("Searcher", "Searcher : %2 Works Listed by an Earlier Search Left Out : %1")
                     .arg(instanceName)
                     .arg(before - page.datasets.size()));
    }
    for (const QString &line : chain->pages.admitWorks(page, instanceName))
        emit log(line);
    // Only the documents still in the page after admitWorks() are recorded; one that it took out
    // can still be listed by a later search.
    for (const QJsonObject &document : std::as_const(page.datasets))
        m_listedIds.insert(catalogDocumentId(document));

    for (const QJsonObject &document : std::as_const(page.datasets)) {
        // With OR a work may be of another element: it is read at its own edge.
        const WorkEdge e = foundWorkEdge(document, chain->elemName, chain->edgeName, chain->allRequired);
        m_unlisted.append({document, e.element, e.edge});
    }
    // The first batch is listed before the next page is asked for, so works appear and start
    // downloading while the chain goes on.
    listSome();
    ++chain->pagesReceived;
    // A page that gives no total, such as a failed one, leaves the total learned from an earlier
    // page.
    if (page.totalPages > 0)
        chain->totalPages = page.totalPages;
    // These copies outlive the chain: progress() reports them once no chain is left.
    m_lastPagesReceived = chain->pagesReceived;
    m_lastTotalPages = chain->totalPages;

    const PageDecision next = chain->pages.afterReply(page, error, instanceName);
    if (next.more()) {
        requestPage(*chain, next.nextPage);
        noteProgress();
        return;
    }
    if (!next.logLine.isEmpty())
        emit log(next.logLine);
    endChain(chain);
}

void SearchService::endChain(Chain *chain)
{
    const auto at = std::find_if(m_chains.begin(), m_chains.end(),
                                 [chain](const std::unique_ptr<Chain> &c) { return c.get() == chain; });
    // Erasing destroys the chain, so the caller must not use its pointer after this call. The
    // states are noted afterwards, when the chain no longer counts as running.
    if (at != m_chains.end())
        m_chains.erase(at);
    noteStates();
    noteProgress();
}

void SearchService::dropUnlisted()
{
    // Documents that never became works give their ids back; otherwise the next search would leave
    // them out as already listed.
    for (const Unlisted &u : std::as_const(m_unlisted))
        m_listedIds.remove(catalogDocumentId(u.document));
    m_unlisted.clear();
}

void SearchService::cancelSearches()
{
    // Needed even with no chain running: the last page may have come in while some of its
    // documents still wait for the timer.
    dropUnlisted();
    m_listing.stop();
    if (!m_chains.empty()) {
        emit log(QCoreApplication::translate("Searcher", "Searcher : Earlier Search Stopped by a New Search : %1")
                     .arg(instanceName));
        endSearches();
    }
    noteStates();
}

void SearchService::endSearches()
{
    dropUnlisted();
    m_listing.stop();
    std::vector<std::unique_ptr<Chain>> ended;
    // The chains leave m_chains before any is stopped, so a cached page still queued for one of
    // them finds no match and is dropped.
    ended.swap(m_chains);
    for (const std::unique_ptr<Chain> &c : ended) {
        if (!c->pending)
            continue;
        // Ended by the user: its manager serves the next request.
        c->pending->disconnect(this);
        stopReply(c->pending);
        c->pending->deleteLater();
        // The reply can still be read here, since deleteLater() deletes it only once control is
        // back in the event loop.
        m_pool.release(c->manager, receivedBody(c->pending));
    }
    noteStates();
    noteProgress();
}

void SearchService::listSome()
{
    QList<Work *> batch;
    QList<Queued> items;
    // Numbering goes on from the list: with 40 works there, the first new one is number 41.
    // Documents skipped below take no number, because only the batch is counted.
    const int start = int(m_found.size());
    // At least one work per call: with a batch size of 0 the loop would take nothing, and the
    // timer would call it again without end.
    while (!m_unlisted.isEmpty() && batch.size() < std::max(1, listBatch)) {
        const Unlisted d = m_unlisted.takeFirst();
        // Out of reach, only the works whose archive the cache holds.
        if (m_offline && m_cache &&
            !m_cache->contains(downloadUrl(repository(), d.document.value(QStringLiteral("id")).toString())))
            continue;
        auto *w = new Work(start + int(batch.size()) + 1, d.document, repository());
        w->setReadMethods(methods);
        w->setMemberKeep(keep);
        batch << w;
        items.append({w, d.elemName, d.edgeName, false});
    }
    // The works join the list before they are queued, because enqueue() may start a download, and
    // with it change the work, at once.
    m_found.addWorks(batch);
    for (const Queued &item : std::as_const(items))
        enqueue(item);
    if (!batch.isEmpty())
        emit worksListed();
    if (!m_unlisted.isEmpty())
        m_listing.start(0); // the rest after the events waiting now
    noteStates();
    noteProgress();
}

// --- Downloads ---

void SearchService::queueDownload(Work *w, const QString &elemName, const QString &edgeName)
{
    // A download asked for outside a search (a work restored from a
    // workspace) goes through the cache as a search's downloads do.
    openCache();
    enqueue({w, elemName, edgeName, false});
}

void SearchService::enqueue(const Queued &item)
{
    m_queue.enqueue(item, maxDownloads);
    startQueued();
    noteProgress();
}

void SearchService::startQueued()
{
    // Readings count as well as downloads: when archives arrive faster than they are read, sending
    // pauses instead of piling up bodies in memory. readingDone() calls this again when a place is
    // free.
    while (m_queue.waiting() > 0 && m_queue.running() < maxDownloads && m_reading.size() < kReadsAhead)
        startNext();
}

void SearchService::startNext()
{
    const std::optional<Queued> next = m_queue.takeNextItem();
    if (!next)
        return;
    Work *w = next->work;
    // A repeated download keeps the tag the work already has; only a first one takes the next tag
    // and is given its element and edge.
    if (next->again)
        w->beginDownloadAgain();
    else
        w->beginDownload(m_queue.nextTag(instanceName), next->elemName, next->edgeName);
    send(w, true);
}

void SearchService::startDownload(Work *w, const QString &tag, const QString &elemName, const QString &edgeName)
{
    w->beginDownload(tag, elemName, edgeName);
    // Sent past the queue: `false` keeps downloadFinished() from giving back a queue place that
    // was never taken.
    send(w, false);
}

// Starts the request for the work's archive. Returns null when the cache served it instead, in
// which case the reading has already been handed to the pool.
QNetworkReply *SearchService::send(Work *w, bool fromQueue, bool conditional)
{
    CachedRequest cached;
    cached.url = w->zipUrl();
    cached.kind = CacheKind::Archive;
    cached.workId = w->id();
    cached.query = m_lastQuery;
    if (m_cache)
        cached = prepareCachedRequest(*m_cache, cached);
    if (!cached.damage.isEmpty())
        emit log(QCoreApplication::translate("Searcher", "Cache : Damaged Entry Dropped, Fetched Again : %1 : %2")
                     .arg(cached.url, cached.damage));
    if (m_offline && cached.cached) {
        serveFromCache(w, fromQueue, cached);
        return nullptr;
    }
    QNetworkAccessManager *manager = m_pool.acquire();
    QNetworkReply *reply = getWatched(*manager, QUrl(w->zipUrl()), downloadLimits,
                                      conditional ? cached.headers : QList<QPair<QByteArray, QByteArray>>());
    // The cache request is kept with the reply, since throughCache() needs the same one to judge
    // the answer.
    m_running.insert(reply, {w, manager, fromQueue, cached});
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { downloadFinished(reply); });
    // A work deleted while it downloads hears nothing more: its download ends.
    connect(w, &QObject::destroyed, reply, [reply]() { stopReply(reply); });
    // A long download shows how far it is, when the server says the length.
    const QPointer<Work> work = w;
    connect(reply, &QNetworkReply::downloadProgress, this, [work](qint64 received, qint64 total) {
        if (work)
            work->showProgress(received, total);
    });
    noteStates();
    return reply;
}

void SearchService::downloadFinished(QNetworkReply *reply)
{
    // Taken out of the list first; from here the work counts as running only once it is sent again
    // or being read.
    const Running run = m_running.take(reply);
    reply->deleteLater();
    ReceivedBody received = receivedBody(reply);
    m_pool.release(run.manager, received);
    Work *w = run.work.data();
    if (w && !throughCache(run.cached, received, false, w)) {
        // The damaged entry is gone: the archive once more, in full.
        send(w, run.fromQueue, false);
        return;
    }
    // Not reached when the archive is fetched again above, so the second request keeps the place
    // of the first. The call is made for a deleted work too, where w is null, as its download also
    // held a place.
    if (run.fromQueue)
        m_queue.finished({w, {}, {}, false});
    if (!w) {
        emit downloadHandled(nullptr);
        startQueued();
        noteProgress();
        noteStates();
        return;
    }
    // Must come before startQueued(), so that this reading is counted against the limit on
    // readings.
    readReceived(w, std::move(received));
    startQueued();
    noteProgress();
    noteStates();
}

void SearchService::readReceived(Work *w, ReceivedBody received)
{
    // Prepared here, on the work's side, so that the pool thread handles only the reading and
    // never the Work. The shared pointer keeps it alive until the posted call has run.
    auto reading = std::make_shared<ReplyReading>(w->prepareReading(std::move(received), rules, errorDir()));
    // Until readingDone() removes it, the work still counts as running, so retry() does not fetch
    // it a second time while its archive is read.
    m_reading.insert(w);
    const QPointer<Work> work = w;
    const quint64 generation = m_generation;
    m_readers.start([this, reading, w, work, generation]() {
        reading->run();
        QMetaObject::invokeMethod(
            this, [this, reading, w, work, generation]() { readingDone(reading, w, work, generation); },
            Qt::QueuedConnection);
    });
}

void SearchService::serveFromCache(Work *w, bool fromQueue, const CachedRequest &cached)
{
    // There is no reply to wait for, so the place in the queue is free at once; the reading still
    // holds startQueued() back through m_reading.
    if (fromQueue)
        m_queue.finished({w, {}, {}, false});
    w->setCachedOn(cached.entry.storedAt.toUTC().date());
    noteOffline(cached.entry.storedAt);
    ++m_offlineWorks;
    ReceivedBody received;
    received.body = cached.entry.body;
    received.httpStatus = 200;
    readReceived(w, std::move(received));
    noteProgress();
}

void SearchService::readingDone(const std::shared_ptr<ReplyReading> &reading, const Work *key,
                                const QPointer<Work> &work, quint64 generation)
{
    // The readings of works cleared away come to nothing.
    if (generation != m_generation)
        return;
    // The key is only an address to look up, not followed: a work deleted during its reading
    // leaves `work` null, but its entry must still go or it would take up room for good.
    m_reading.remove(key);
    Work *w = work.data();
    if (w)
        w->takeReading(std::move(*reading));
    emit downloadHandled(w);
    startQueued();
    noteProgress();
    noteStates();
}

bool SearchService::isQueued(const Work *w) const
{
    return m_queue.isWaiting({const_cast<Work *>(w), {}, {}, false});
}

bool SearchService::isRunning(const Work *w) const
{
    // Running covers the reading after the download as well as the download itself.
    if (m_reading.contains(w))
        return true;
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        if (it->work == w)
            return true;
    }
    return false;
}

void SearchService::retry()
{
    for (Work *w : m_found.works()) {
        if (w->dataOk() || w->isLocal())
            continue;
        retry(w);
    }
}

void SearchService::retry(Work *w)
{
    // Checking both the queue and the running works keeps a second retry of the same work from
    // downloading it twice.
    if (!w || w->isLocal() || w->zipUrl().isEmpty() || isQueued(w) || isRunning(w))
        return;
    // A work stopped before its download started has no tag yet: it is
    // queued as a first download, for the element and edge it was queued for.
    if (w->downloadTag().isEmpty()) {
        // stop() remembers the element and edge of works it took from the queue; for others
        // without a tag, those of the last search are used.
        const WorkEdge e = m_unstartedEdges.value(w, {m_lastElem, m_lastEdge});
        enqueue({w, e.element, e.edge, false});
    } else
        enqueue({w, w->aName(), w->hole(), true});
}

// Stops the replies of this work only and tells whether there was one; a work still waiting in the
// queue is left there. The replies stay connected, so downloadFinished() handles each as an ended
// download.
bool SearchService::stopDownload(Work *w)
{
    bool stopped = false;
    // A copy: an abort finishes the reply at once, which takes it off the list.
    const QList<QNetworkReply *> replies = m_running.keys();
    for (QNetworkReply *reply : replies) {
        const auto at = m_running.constFind(reply);
        if (at == m_running.cend() || at->work != w || !reply->isRunning())
            continue;
        stopReply(reply);
        stopped = true;
    }
    return stopped;
}

SearchService::StopCounts SearchService::stop()
{
    StopCounts counts;
    // Read before endSearches(), which would make it false.
    counts.searched = searching();
    endSearches();
    // The queue is emptied before the replies are stopped: each stopped reply leads to
    // downloadFinished(), whose startQueued() would otherwise start the next waiting download.
    const QList<Queued> waiting = m_queue.takeWaiting();
    for (const Queued &item : waiting) {
        if (item.work->downloadTag().isEmpty())
            m_unstartedEdges.insert(item.work, {item.elemName, item.edgeName});
        item.work->markStopped();
    }
    counts.queued = int(waiting.size());
    const QList<QNetworkReply *> replies = m_running.keys();
    for (QNetworkReply *reply : replies) {
        // Membership is tested first, so a reply that left the list while another was being
        // stopped is not touched. Archives already being read are not stopped and still arrive.
        if (m_running.contains(reply) && reply->isRunning()) {
            stopReply(reply);
            ++counts.running;
        }
    }
    noteProgress();
    noteStates();
    return counts;
}

void SearchService::forgetDownloads()
{
    m_queue.clear();
    m_reading.clear();
    m_unstartedEdges.clear();
    // Readings begun before this carry the old number and are dropped: one started at 4 finds 5
    // when it returns. Its address alone would not do, since a new work may be given the address
    // of a deleted one.
    ++m_generation;
    // The list is emptied and each reply disconnected before it is stopped, so downloadFinished()
    // does not run for works about to be deleted.
    const QHash<QNetworkReply *, Running> running = std::exchange(m_running, {});
    for (auto it = running.cbegin(); it != running.cend(); ++it) {
        QNetworkReply *reply = it.key();
        reply->disconnect(this);
        stopReply(reply);
        reply->deleteLater();
        m_pool.release(it->manager, receivedBody(reply));
    }
    noteProgress();
    noteStates();
}

SearchProgress SearchService::progress() const
{
    SearchProgress p;
    p.searching = !m_chains.empty();
    p.pagesReceived = m_lastPagesReceived;
    p.totalPages = m_lastTotalPages;
    // With several chains the last one in the list gives the figures, they are not added up: L3 at
    // page 2 of 5 and L1 at page 1 of 3 show 1 of 3.
    for (const std::unique_ptr<Chain> &c : m_chains) {
        p.pagesReceived = c->pagesReceived;
        p.totalPages = c->totalPages;
    }
    p.worksFound = int(m_found.size());
    p.alreadyListed = m_alreadyListed;
    p.queued = int(m_queue.waiting());
    p.running = running();
    p.read = m_found.readCount();
    p.failed = m_found.failedCount();
    return p;
}

void SearchService::noteProgress()
{
    emit progressChanged();
}

// Compares the present state with the one noted last and signals only the change from searching to
// not searching, and from busy to idle. Calling it when nothing has changed is harmless, so it is
// called after each step that may matter.
void SearchService::noteStates()
{
    const bool nowSearching = searching();
    const bool nowIdle = idle();
    const bool ended = m_wasSearching && !nowSearching;
    const bool done = !m_wasIdle && nowIdle;
    // Stored before the signals go out: a slot that starts a search or stops one calls this again,
    // and must not find the old state and signal the same end twice.
    m_wasSearching = nowSearching;
    m_wasIdle = nowIdle;
    if (ended)
        emit searchEnded();
    if (done && m_cache)
        m_cache->flush(); // the use times, once per search
    if (done)
        emit finished();
}
