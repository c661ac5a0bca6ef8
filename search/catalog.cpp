/*
 * Turns a filled-in search form into request text, reads one JSON reply into a CatalogPage, and
 * decides after each reply whether another page is asked for. PageChain expects start first, then
 * admitWorks and afterReply for each parsed reply, in that order, because admitWorks sets the work
 * limit flag that afterReply reads. The chain holds what one search has listed and asked for; the
 * functions outside it keep no search state. Nothing is sent or logged here: addresses and log
 * lines go back to the caller.
 */
#include "search/catalog.h"

#include "config/config.h"
#include "elements/xraydata.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Translation context of every log line of the search protocol.
const char *const kContext = "Searcher";

QString tr(const char *text)
{
    return QCoreApplication::translate(kContext, text);
}

QString quoted(const QString &text)
{
    return QStringLiteral("\"%1\"").arg(text);
}

// A JSON number as an int: truncated, limited to 0 .. INT_MAX - 1 so that
// the next page number still fits (NaN and negatives give 0).
int pageNumber(double v)
{
    // The comparison is negated so that NaN, for which v > 0 is false, gives 0 as well.
    if (!(v > 0))
        return 0;
    // Tested before the cast, because converting a double outside the range of int is undefined. A
    // value of 1e12 gives 2147483646, to which 1 can still be added.
    if (v >= double(INT_MAX - 1))
        return INT_MAX - 1;
    return int(std::trunc(v));
}

} // namespace

SearchQuery buildSearchQuery(const SearchForm &form)
{
    SearchQuery q;
    const QString first = quoted(form.keyWord);
    q.phrases << first;
    q.logLines << tr("1st Key Word [%1]").arg(first);

    // Simplifying first means that a field of blanks adds no phrase, while "  Cu " with edge K
    // gives "Cu K-Edge" in quotes.
    const QString element = form.element.simplified();
    if (!element.isEmpty()) {
        const QString second = quoted(QStringLiteral("%1 %2-Edge").arg(element, form.edge));
        q.phrases << second;
        q.logLines << tr("2nd Key Word [%1]").arg(second);
    }
    // The log label stays "3rd Key Word" even when the element was empty and this is the second
    // phrase sent.
    if (!form.additional.isEmpty()) {
        const QString third = quoted(form.additional);
        q.phrases << third;
        q.logLines << tr("3rd Key Word [%1]").arg(third);
    }
    // "%2B" is a plus sign already percent-encoded, so it reaches the server as a literal plus,
    // while a bare "+" in a query is commonly decoded as a blank. With both phrases required the
    // result is "XAFS"%2B"Cu K-Edge".
    q.joined = q.phrases.join(form.allRequired ? QStringLiteral("%2B") : QStringLiteral("+"));
    q.logLines << tr("Joined Key Words [%1]").arg(q.joined);
    return q;
}

QString catalogPageAddress(const QString &baseUrl, const QString &joined, int pageNo)
{
    // Only the page number goes through arg(). In the fixed text "%9C", and in the joined phrases
    // "%2B", would otherwise be taken for the place markers %9 and %2.
    return baseUrl + QStringLiteral("/catalog.json?utf8=%E2%9C%93&search_field=all_fields&q=") + joined +
        QStringLiteral("&") + QStringLiteral("page=%1").arg(pageNo);
}

QUrl catalogPageUrl(const QString &address)
{
    return QUrl(address, QUrl::TolerantMode);
}

QString searchCatalogLogLine(const QString &instanceName, const QString &address)
{
    // The two-argument arg() fills both markers in one pass, so a "%2B" inside the address is not
    // replaced.
    return tr("Searcher : Search Catalog : %1 : %2").arg(instanceName, address);
}

QString catalogReplyLogLine(const QString &instanceName, int networkError)
{
    if (networkError != 0)
        return tr("Searcher : Reply Error : %1 : %2").arg(instanceName).arg(networkError);
    return tr("Searcher : Sucess to Receive Any Reply : %1").arg(instanceName);
}

bool isDataset(const QJsonObject &document)
{
    // A missing field, or a plain string in place of the array, reads as an empty array and so
    // counts as no dataset.
    return document.value(QStringLiteral("resource_type_tesim")).toArray().contains(QStringLiteral("Dataset"));
}

QString catalogDocumentId(const QJsonObject &document)
{
    const QJsonValue id = document.value(QStringLiteral("id"));
    // Trimming serves the test only; the id is returned exactly as received, blanks included.
    if (!id.isString() || id.toString().trimmed().isEmpty())
        return QString();
    return id.toString();
}

namespace {

// The edges a document's key words name: phrases "SYMBOL EDGE-Edge" (the
// form of the query's second phrase) with an element of the X-ray table.
QList<WorkEdge> keywordEdges(const QJsonObject &document)
{
    // Anchored at both ends, so a longer phrase that merely contains an edge name does not count.
    static const QRegularExpression phrase(QStringLiteral("^\\s*([A-Za-z]{1,3})\\s+(K|L1|L2|L3|L)-Edge\\s*$"),
                                           QRegularExpression::CaseInsensitiveOption);
    QList<WorkEdge> edges;
    for (const QJsonValue &v : document.value(QStringLiteral("keyword_tesim")).toArray()) {
        const QRegularExpressionMatch m = phrase.match(v.toString());
        if (!m.hasMatch())
            continue;
        const QString element = xrayData().resolveTypedElement(m.captured(1)).name;
        // Upper case is needed because the pattern ignores case while foundWorkEdge compares
        // exactly.
        const WorkEdge e{element, m.captured(2).toUpper()};
        // Repeats must be dropped: "Fe K-Edge" and "fe k-edge" together would otherwise count as
        // two edges, and foundWorkEdge would return none.
        if (!element.isEmpty() && std::none_of(edges.cbegin(), edges.cend(), [&e](const WorkEdge &o) {
                return o.element == e.element && o.edge == e.edge;
            }))
            edges.append(e);
    }
    return edges;
}

} // namespace

WorkEdge foundWorkEdge(const QJsonObject &document, const QString &searchedElement, const QString &searchedEdge,
                       bool allRequired)
{
    const WorkEdge searched{searchedElement, searchedEdge};
    if (allRequired)
        return searched;
    const QList<WorkEdge> own = keywordEdges(document);
    for (const WorkEdge &e : own) {
        if (e.element == searchedElement && e.edge == searchedEdge)
            return searched;
    }
    // In a search for Cu K, a work naming only "Fe K-Edge" is read at Fe K; one naming Fe K and Fe
    // L3 gets the empty edge.
    return own.size() == 1 ? own.first() : WorkEdge();
}

CatalogPage parseCatalogPage(const QByteArray &body)
{
    CatalogPage page;
    // A body that does not parse gives an empty document, so the lookups below fall through to
    // their defaults and isJson alone tells afterReply to stop.
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    page.isJson = doc.isObject();
    const QJsonObject response = doc.object().value(QStringLiteral("response")).toObject();
    const QJsonValue docs = response.value(QStringLiteral("docs"));
    // A missing "docs" is not reported, but one that is null, a string or an object is.
    page.docsNotArray = !docs.isUndefined() && !docs.isArray();
    for (const QJsonValue &v : docs.toArray()) {
        const QJsonObject d = v.toObject();
        if (!isDataset(d))
            ++page.otherDocuments;
        else if (catalogDocumentId(d).isNull())
            ++page.withoutId; // no download address can be made of it
        else
            page.datasets.append(d);
    }
    const QJsonObject pages = response.value(QStringLiteral("pages")).toObject();
    // Without a "pages" object both numbers are 0, and afterReply takes 0 >= 0 as the last page.
    // The current page stays a double, so that it is compared as sent, before any truncation.
    page.currentPage = pages.value(QStringLiteral("current_page")).toDouble(0);
    page.totalPages = pageNumber(pages.value(QStringLiteral("total_pages")).toDouble(0));
    page.lastPage = pages.value(QStringLiteral("last_page?")).toBool(false);
    return page;
}

QStringList catalogReplyNoteLines(const QString &instanceName, const QStringList &notes, const QString &endReason)
{
    QStringList lines;
    for (const QString &note : notes)
        lines << tr("Searcher : Redirect : %1 : %2").arg(instanceName, note);
    if (!endReason.isEmpty())
        lines << tr("Searcher : Reply Abandoned : %1 : %2").arg(instanceName, endReason);
    return lines;
}

QString catalogDocsLogLine(const QString &instanceName, const CatalogPage &page)
{
    // The two cases cannot meet: docs of the wrong type read as an empty array, which leaves
    // withoutId at 0.
    if (page.docsNotArray)
        return tr("Searcher : Reply Holds No docs Array : %1").arg(instanceName);
    if (page.withoutId > 0)
        return tr("Searcher : %2 Documents Without a String id Left Out : %1").arg(instanceName).arg(page.withoutId);
    return QString();
}

// Limits below 1 are raised to 1.
PageChain::PageChain(int maxPages, int maxWorks)
    : m_maxPages(maxPages < 1 ? 1 : maxPages), m_maxWorks(maxWorks < 1 ? 1 : maxWorks)
{ }

int PageChain::configuredMaxWorks()
{
    bool ok = false;
    // Text that is empty, not a decimal number or too large for an int leaves ok false and so
    // gives the default, as do 0 and negatives.
    const int n = config.value(QStringLiteral("MAX_WORKS_PER_SEARCH"), QString()).trimmed().toInt(&ok, 10);
    return ok && n >= 1 ? n : defaultMaxWorks;
}

QStringList PageChain::admitWorks(CatalogPage &page, const QString &instanceName)
{
    QStringList lines;
    QStringList again;
    QList<QJsonObject> fresh;
    fresh.reserve(page.datasets.size());
    for (const QJsonObject &d : std::as_const(page.datasets)) {
        const QString id = catalogDocumentId(d);
        if (m_listedIds.contains(id)) {
            again << id;
            continue;
        }
        // Repeats were skipped above, so they use up none of the allowance. The total is raised
        // only after the loop, which is why fresh is compared with what remained when the page
        // arrived.
        if (int(fresh.size()) >= std::max(0, m_maxWorks - m_worksListed))
            break;
        m_listedIds.insert(id);
        fresh.append(d);
    }
    // Must be computed before page.datasets is replaced. With a limit of 100, 95 works listed and
    // a page of 10 that begins with 2 repeats, 5 are fresh and 10 - 5 - 2 = 3 are over.
    const int excess = int(page.datasets.size()) - int(fresh.size()) - int(again.size());
    if (!again.isEmpty())
        lines << tr("Searcher : %2 Documents of Works Listed Already Left Out : %1 : %3")
                     .arg(instanceName)
                     .arg(again.size())
                     .arg(again.join(QStringLiteral(", ")));
    page.datasets = fresh;
    m_worksListed += int(fresh.size());
    // Set as soon as the limit is reached, even if nothing was dropped, so that no further page is
    // fetched in vain.
    if (m_worksListed >= m_maxWorks)
        m_worksFull = true;
    if (excess > 0)
        lines << tr("Searcher : %2 Works Over the Limit of %3 per Search Not Listed : %1")
                     .arg(instanceName)
                     .arg(excess)
                     .arg(m_maxWorks);
    return lines;
}

int PageChain::start()
{
    m_running = true;
    m_worksListed = 0;
    m_worksFull = false;
    m_listedIds.clear();
    // Page 1 counts as asked for from here on, so a first reply that calls itself page 0 leads to
    // page 1 again and ends as NoProgress.
    m_pagesAsked = 1;
    m_lastPageAsked = 1;
    return 1;
}

PageDecision PageChain::end(ChainStep step, const QString &logLine)
{
    m_running = false;
    PageDecision d;
    d.step = step;
    d.logLine = logLine;
    return d;
}

PageDecision PageChain::afterReply(const CatalogPage &page, int networkError, const QString &instanceName)
{
    // Error and format come first, because the page numbers mean nothing in a failed or unreadable
    // reply.
    if (networkError != 0)
        return end(ChainStep::NetworkError, tr("Searcher : Search Ended by Reply Error : %1").arg(instanceName));
    if (!page.isJson)
        return end(ChainStep::NotJson, tr("Searcher : Search Ended, Reply Is No JSON Catalog : %1").arg(instanceName));
    // Tested before the limits, so a search whose last page just fills one of them ends as
    // Complete, without a log line.
    if (page.lastPage || page.currentPage >= page.totalPages)
        return end(ChainStep::Complete, QString());
    if (m_worksFull) {
        return end(ChainStep::WorkLimit,
                   tr("Searcher : Search Ended After %2 Works, the Most One Search Lists : %1")
                       .arg(instanceName)
                       .arg(m_worksListed));
    }

    // Counted from the page the reply names, not the one asked for. If page 3 was asked for and
    // the reply says 2, next is 3 again and the chain ends instead of looping.
    const int next = pageNumber(page.currentPage) + 1;
    if (next <= m_lastPageAsked) {
        return end(ChainStep::NoProgress,
                   tr("Searcher : Search Ended, Reply Page %2 Does Not Advance Past Page %3 : %1")
                       .arg(instanceName)
                       .arg(page.currentPage)
                       .arg(m_lastPageAsked));
    }
    // This counts requests, which can differ from the page number when a reply names a page
    // further ahead.
    if (m_pagesAsked >= m_maxPages) {
        return end(ChainStep::PageLimit,
                   tr("Searcher : Search Ended After %2 Pages, the Most One Search Asks For : %1")
                       .arg(instanceName)
                       .arg(m_pagesAsked));
    }
    ++m_pagesAsked;
    m_lastPageAsked = next;
    PageDecision d;
    d.step = ChainStep::NextPage;
    d.nextPage = next;
    return d;
}

QString downloadTagOf(const QString &instanceName, int counter)
{
    return QStringLiteral("%1-%2").arg(instanceName).arg(counter);
}

QString searchProgressText(const SearchProgress &p)
{
    QString pages = p.totalPages > 0 ? tr("page %1 of %2").arg(p.pagesReceived).arg(p.totalPages)
                                     : tr("page %1").arg(p.pagesReceived);
    // The finished text wraps the page text, as in "done, page 5 of 5"; "none" means that no page
    // has arrived.
    if (!p.searching)
        pages = p.pagesReceived > 0 ? tr("done, %1").arg(pages) : tr("none");
    return tr("Search: %1, %2 works | Downloads: %3 queued, %4 running, %5 read, %6 failed")
        .arg(pages)
        .arg(p.worksFound)
        .arg(p.queued)
        .arg(p.running)
        .arg(p.read)
        .arg(p.failed);
}
