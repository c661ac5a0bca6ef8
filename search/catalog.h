// The catalog search protocol of the repository, without widgets: the query
// that the search form gives, the reading of one catalog reply, the decision
// whether to ask for the next result page, and the rule of the download
// queue. The main window and `kestix-xafs search` share this code; each sends
// the requests with its own network access manager and shows the outcome.
//
// A search is a chain of request and reply: each reply names its page and
// the number of pages, and the next page is requested until the last one.
// The chain also ends, with a log line, on a network error, on a body that is
// not a JSON catalog, on a reply whose page does not move past the last page
// asked for, after `PageChain::defaultMaxPages` pages, and once a search has
// listed its most works (MAX_WORKS_PER_SEARCH), so that no server can keep a
// client asking for ever. A catalog reply larger than kMaxCatalogBytes is
// abandoned while it arrives, in the window and the command alike.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>

// A catalog reply larger than this is abandoned while it arrives (16 MiB:
// a page of a few hundred documents is well under 1 MiB).
constexpr qint64 kMaxCatalogBytes = 16 * 1024 * 1024;

// --- Query ---

// The search form as the query reads it.
struct SearchForm
{
    QString keyWord = QStringLiteral("XAFS"); // QueryDef: the first phrase, always sent
    QString element = QStringLiteral("Cu");   // QueryElem as typed: symbol or atomic number
    QString edge = QStringLiteral("K");       // QueryEdge: K, L3, L2, L1 or L
    QString additional;                       // QueryAdditional: a further phrase
    bool allRequired = true;                  // AddAnd checked: every phrase must match
};

struct SearchQuery
{
    QStringList phrases;  // each in double quotes, in query order
    QString joined;       // joined with "%2B" (all required) or "+" (any)
    QStringList logLines; // "1st Key Word [..]" .. "Joined Key Words [..]", in order
};

// Phrase 1 is the key word; phrase 2 "ELEMENT EDGE-Edge" when the element
// text, simplified, is not empty; phrase 3 the additional text when it is not
// empty (blanks alone count).
SearchQuery buildSearchQuery(const SearchForm &form);

// The catalog address of result page `pageNo` (counted from 1):
// baseUrl + "/catalog.json?utf8=%E2%9C%93&search_field=all_fields&q=" +
// joined + "&page=N". Hand it to QUrl unchanged (catalogPageUrl), which
// percent-encodes the quotes and spaces and keeps "%2B" and "+".
QString catalogPageAddress(const QString &baseUrl, const QString &joined, int pageNo);
QUrl catalogPageUrl(const QString &address);

// "Searcher : Search Catalog : INSTANCE : ADDRESS"
QString searchCatalogLogLine(const QString &instanceName, const QString &address);
// The log lines of what happened to a catalog reply on its way: each note
// ("Searcher : Redirect : INSTANCE : redirected to URL") and why it was
// abandoned ("Searcher : Reply Abandoned : INSTANCE : REASON").
QStringList catalogReplyNoteLines(const QString &instanceName, const QStringList &notes, const QString &endReason);

// "Searcher : Reply Error : INSTANCE : CODE" for a network error (a
// QNetworkReply::NetworkError other than 0), else
// "Searcher : Sucess to Receive Any Reply : INSTANCE".
QString catalogReplyLogLine(const QString &instanceName, int networkError);

// --- Reply ---

// True when the document's "resource_type_tesim" array holds "Dataset".
bool isDataset(const QJsonObject &document);

// The work's identifier: the document's "id" when it is a string that is not
// empty (nor blanks alone); a null string otherwise (a number, an array,
// null, a missing id): such a document names no work that can be asked for.
QString catalogDocumentId(const QJsonObject &document);

// The element and edge a found work is read at ("Fe", "K"); both empty
// when there is none to read it at.
struct WorkEdge
{
    QString element;
    QString edge;
};

// The edge a work found by a search is read at. When every phrase was
// required (allRequired), the work matched the searched "ELEMENT EDGE-Edge"
// phrase: the searched element and edge. When any phrase would do (the
// --or search, the window's OR), the work may be of another element: its
// own key words ("keyword_tesim", phrases such as "Fe K-Edge") decide: the
// searched edge when they name it, else the one edge they name, else
// (none, or several other edges) no edge at all; never the searched edge
// for another element's work.
WorkEdge foundWorkEdge(const QJsonObject &document, const QString &searchedElement, const QString &searchedEdge,
                       bool allRequired);

// What one catalog reply holds. Missing fields read as 0 or false.
struct CatalogPage
{
    bool isJson = false;         // the body is a JSON object
    QList<QJsonObject> datasets; // the "Dataset" documents of "response"/"docs" with an id, in order
    int otherDocuments = 0;      // documents of other types, skipped
    int withoutId = 0;           // "Dataset" documents without a string id (catalogDocumentId), left out
    double currentPage = 0;      // "response"/"pages"/"current_page"
    int totalPages = 0;          // "total_pages", converted to int (clamped)
    bool lastPage = false;       // "last_page?"
    bool docsNotArray = false;   // "response"/"docs" is there but no array
};

CatalogPage parseCatalogPage(const QByteArray &body);

// "Searcher : Reply Holds No docs Array : INSTANCE" when the page's docs are
// of the wrong type, "Searcher : N Documents Without a String id Left Out :
// INSTANCE" when it left such documents out, else an empty text.
QString catalogDocsLogLine(const QString &instanceName, const CatalogPage &page);

// --- Page chain ---

enum class ChainStep {
    NextPage,     // ask for PageDecision::nextPage
    Complete,     // the last page has been handled
    NetworkError, // the reply failed
    NotJson,      // the body is no JSON catalog
    NoProgress,   // the reply's page does not move past the last page asked for
    PageLimit,    // the most pages one search fetches have been asked for
    WorkLimit,    // the search has listed the most works one search lists
};

struct PageDecision
{
    ChainStep step = ChainStep::Complete;
    int nextPage = 0; // for NextPage
    QString logLine;  // why the chain ended early; empty for NextPage and Complete

    bool more() const { return step == ChainStep::NextPage; }
};

// The pages one search has asked for and the decision after each reply. A
// search that may run beside another keeps one chain per search.
class PageChain
{
public:
    // Far more pages than any real result has (at 10 documents a page,
    // 10000 works), few enough that a misbehaving server is cut off soon.
    static constexpr int defaultMaxPages = 1000;
    // Works one search lists at most (MAX_WORKS_PER_SEARCH).
    static constexpr int defaultMaxWorks = 10000;

    explicit PageChain(int maxPages = defaultMaxPages, int maxWorks = defaultMaxWorks);

    // The most works of the configuration: MAX_WORKS_PER_SEARCH, a whole
    // number of 1 or more, else defaultMaxWorks.
    static int configuredMaxWorks();

    // Takes the datasets of `page` that the search may still list, in order,
    // and drops the rest from it: a document whose id this search listed
    // already (on this page or an earlier one) is listed once, and the works
    // over the search's limit are not listed (the chain then ends after this
    // reply). A line for the log says what was dropped (none when nothing
    // was).
    QStringList admitWorks(CatalogPage &page, const QString &instanceName);

    // Starts the chain again; returns the first page to ask for (1).
    int start();
    // Decides after the reply to the last page asked for. `networkError` is
    // the reply's QNetworkReply::NetworkError (0: none). When the decision is
    // NextPage that page counts as asked for.
    PageDecision afterReply(const CatalogPage &page, int networkError, const QString &instanceName);

    bool running() const { return m_running; }
    int pagesAsked() const { return m_pagesAsked; }

private:
    PageDecision end(ChainStep step, const QString &logLine);

    int m_maxPages;
    int m_maxWorks;
    int m_worksListed = 0;
    bool m_worksFull = false;
    QSet<QString> m_listedIds; // of this search
    int m_pagesAsked = 0;
    int m_lastPageAsked = 0;
    bool m_running = false;
};

// --- Download queue ---

// "INSTANCE-N": the tag of the N-th download a queue starts (from 0).
QString downloadTagOf(const QString &instanceName, int counter);

// Works waiting for their download, first in first out, and the downloads it
// started that have not reported finishing. The limit is checked only when a
// work is queued; every finished download starts at most one waiting work.
// Item is whatever names a work for the caller (a QueuedDownload in the main
// window, an index in the command-line tool); items are compared with ==.
template<typename Item> class DownloadQueue
{
public:
    struct Started
    {
        Item item;
        QString tag; // unique per download: INSTANCE-N from a running counter
    };

    // Queues `item`; true when fewer than `limit` downloads run, so that the
    // caller starts the next one now (takeNext).
    bool enqueue(const Item &item, int limit)
    {
        m_waiting.append(item);
        return running() < limit;
    }

    // Takes the first waiting work and names its download; the counter goes
    // up and the download counts as running. Nothing when no work waits.
    std::optional<Started> takeNext(const QString &instanceName)
    {
        std::optional<Item> item = takeNextItem();
        if (!item)
            return std::nullopt;
        return Started{*item, nextTag(instanceName)};
    }

    // Takes the first waiting work, which counts as running from now on;
    // nothing when no work waits. Its download is named by nextTag, unless
    // it keeps the name of an earlier one (a retry).
    std::optional<Item> takeNextItem()
    {
        if (m_waiting.isEmpty())
            return std::nullopt;
        const Item item = m_waiting.takeFirst();
        m_running.append(item);
        return item;
    }

    // "INSTANCE-N" with the running counter, which goes up.
    QString nextTag(const QString &instanceName) { return downloadTagOf(instanceName, m_counter++); }

    // The download of `item` reported finishing. True when it was one the
    // queue started, which no longer runs; false for a download started
    // outside the queue (such as a retry), which changes nothing.
    bool finished(const Item &item) { return m_running.removeOne(item); }

    // A download the queue started for `item` has not reported finishing.
    bool isRunning(const Item &item) const { return m_running.contains(item); }

    // Forgets every waiting work and every running download (their works are
    // gone); the tag counter runs on.
    void clear()
    {
        m_waiting.clear();
        m_running.clear();
    }

    // Drops a waiting work that is about to be deleted.
    void remove(const Item &item) { m_waiting.removeAll(item); }
    // Takes every waiting work off the queue (a stop); the running ones stay.
    QList<Item> takeWaiting() { return std::exchange(m_waiting, {}); }
    bool isWaiting(const Item &item) const { return m_waiting.contains(item); }

    int running() const { return int(m_running.size()); }
    qsizetype waiting() const { return m_waiting.size(); }
    int counter() const { return m_counter; }
    bool idle() const { return m_running.isEmpty() && m_waiting.isEmpty(); }

private:
    QList<Item> m_waiting;
    QList<Item> m_running; // one entry per download started, in start order
    int m_counter = 0;
};

// --- Progress ---

// Where a search and its downloads stand, for the status line.
struct SearchProgress
{
    bool searching = false; // a catalog page is awaited
    int pagesReceived = 0;  // of the current (or last) search
    int totalPages = 0;     // as its last page said; 0: not known
    int worksFound = 0;
    int alreadyListed = 0; // documents of the last search whose works an earlier search listed
    int queued = 0;        // waiting for their download
    int running = 0; // downloading now
    int read = 0;    // with data
    int failed = 0;  // downloaded (or stopped) without data
};

// "Search: page 2 of 5, 37 works | Downloads: 3 queued, 3 running, 30 read,
// 1 failed"; "Search: done, page 5 of 5, ..." once no page is awaited; the
// "of N" only when the pages said how many there are.
QString searchProgressText(const SearchProgress &p);
