// The catalog search protocol without widgets: the query of the search form,
// its log lines and address, the reading of one reply, the page chain with
// its ends, and the download queue's rule. One chain runs against the
// loopback repository to show that the server reads the query as meant.
#include "repository/server.h"
#include "elements/xraydata.h"
#include "search/catalog.h"

#include <QtTest>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

QByteArray json(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The types are written as an array because the reader wants it so: a resource type given as a
// bare string does not make a document a dataset, as the row "type is a string" below shows.
QJsonObject doc(const QString &id, const QStringList &types)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("resource_type_tesim"), QJsonArray::fromStringList(types)}};
}

// A catalog reply; a negative number leaves that field out.
QByteArray reply(const QList<QJsonObject> &docs, double current, double total, int last = -1)
{
    // The page numbers are doubles so that a test can write values such as 1e300, which no int
    // holds. With all three left out, as in reply(none, -1, -1), "pages" is still written, as an
    // empty object. For the flag, -1 leaves it out, 1 writes true and 0 writes false.
    QJsonObject pages;
    if (current >= 0)
        pages.insert(QStringLiteral("current_page"), current);
    if (total >= 0)
        pages.insert(QStringLiteral("total_pages"), total);
    if (last >= 0)
        pages.insert(QStringLiteral("last_page?"), last == 1);
    QJsonArray array;
    for (const QJsonObject &d : docs)
        array.append(d);
    return json(QJsonObject{
        {QStringLiteral("response"), QJsonObject{{QStringLiteral("docs"), array}, {QStringLiteral("pages"), pages}}}});
}

// One scripted reply for a chain test. The error code is passed to PageChain::afterReply() as it
// stands, with 0 for none, so rows without an error can give the body alone in braces.
struct Answer
{
    QByteArray body;
    int networkError = 0;
};

} // namespace

// The macro has to stand at global scope, which is why the unnamed namespace is closed before it
// and opened again after it. Without the declaration QList<Answer> could not be a column type in
// chain_data().
Q_DECLARE_METATYPE(Answer)

namespace {

// Runs a chain over the given answers (answer k is the reply to the k-th
// request) and returns the pages asked for; `decision` is the last one.
QList<int> runChain(PageChain &chain, const QList<Answer> &answers, PageDecision &decision)
{
    // The list starts with the page that start() gives, so after n answers that all lead on it
    // holds n + 1 pages. Answers past the end of the chain are never read: for "always page 1 of
    // 5" the first reply leads to page 2, the second ends the chain, and the third stays unused.
    // With no answers at all, `decision` keeps the caller's value.
    QList<int> asked{chain.start()};
    for (const Answer &a : answers) {
        decision = chain.afterReply(parseCatalogPage(a.body), a.networkError, QStringLiteral("Searcher-0"));
        if (!decision.more())
            break;
        asked << decision.nextPage;
    }
    return asked;
}

} // namespace

// QtTest runs the private slots as tests and calls a slot named x_data() first to get the rows for
// x(). The pairing goes by name alone, so a data slot may stand well away from its test, as
// worksPerSearch_data() does. Renaming one of a pair without the other separates the test from its
// rows.
class TestCatalogProtocol : public QObject
{
    Q_OBJECT

private slots:
    void query_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QString>("additional");
        QTest::addColumn<bool>("allRequired");
        // The joining text carries the choice between all and any: phrases that are all required
        // are joined by %2B, the others by a plain plus. Each phrase keeps its double quotes.
        QTest::addColumn<QString>("joined");
        QTest::addColumn<QStringList>("logLines");
        QTest::newRow("defaults") << "Cu"
                                  << "K"
                                  << "" << true << R"("XAFS"%2B"Cu K-Edge")"
                                  << QStringList{R"(1st Key Word ["XAFS"])", R"(2nd Key Word ["Cu K-Edge"])",
                                                 R"(Joined Key Words ["XAFS"%2B"Cu K-Edge"])"};
        // An empty element drops the whole second phrase. The edge "K" is still set in the form
        // but does not make a phrase by itself.
        QTest::newRow("key word alone") << ""
                                        << "K"
                                        << "" << true << R"("XAFS")"
                                        << QStringList{R"(1st Key Word ["XAFS"])", R"(Joined Key Words ["XAFS"])"};
        QTest::newRow("element blanks alone")
            << "   "
            << "L3"
            << "" << true << R"("XAFS")" << QStringList{R"(1st Key Word ["XAFS"])", R"(Joined Key Words ["XAFS"])"};
        QTest::newRow("element simplified") << "  Sn \t"
                                            << "L3"
                                            << "" << true << R"("XAFS"%2B"Sn L3-Edge")"
                                            << QStringList{R"(1st Key Word ["XAFS"])", R"(2nd Key Word ["Sn L3-Edge"])",
                                                           R"(Joined Key Words ["XAFS"%2B"Sn L3-Edge"])"};
        // The element is not checked against known symbols here: "Xx" goes into the query just as
        // a real one would.
        QTest::newRow("unknown element as typed")
            << "Xx"
            << "K"
            << "" << true << R"("XAFS"%2B"Xx K-Edge")"
            << QStringList{R"(1st Key Word ["XAFS"])", R"(2nd Key Word ["Xx K-Edge"])",
                           R"(Joined Key Words ["XAFS"%2B"Xx K-Edge"])"};
        QTest::newRow("additional, or") << "Fe"
                                        << "K"
                                        << "oxide" << false << R"("XAFS"+"Fe K-Edge"+"oxide")"
                                        << QStringList{R"(1st Key Word ["XAFS"])", R"(2nd Key Word ["Fe K-Edge"])",
                                                       R"(3rd Key Word ["oxide"])",
                                                       R"(Joined Key Words ["XAFS"+"Fe K-Edge"+"oxide"])"};
        // The additional text is not simplified: blanks alone are a phrase.
        QTest::newRow("additional blanks")
            << ""
            << "K"
            << "  " << true << R"("XAFS"%2B"  ")"
            << QStringList{R"(1st Key Word ["XAFS"])", R"(3rd Key Word ["  "])", R"(Joined Key Words ["XAFS"%2B"  "])"};
    }
    // Compares the query built from a form with the joined text and the log lines of the row. The
    // first key word is never set here, so the "XAFS" in each row comes from the form's default.
    void query()
    {
        QFETCH(QString, element);
        QFETCH(QString, edge);
        QFETCH(QString, additional);
        QFETCH(bool, allRequired);
        QFETCH(QString, joined);
        QFETCH(QStringList, logLines);
        SearchForm form;
        form.element = element;
        form.edge = edge;
        form.additional = additional;
        form.allRequired = allRequired;
        const SearchQuery q = buildSearchQuery(form);
        QCOMPARE(q.joined, joined);
        QCOMPARE(q.logLines, logLines);
        // There is one log line per phrase and one more for the joined text, hence the minus one.
        // The ordinals in the lines name the field and not the position: "additional blanks" logs
        // a 1st and a 3rd key word with no 2nd, and has two phrases.
        QCOMPARE(q.phrases.size(), logLines.size() - 1);
    }

    // Checks the two stages of an address: the plain text, in which quotes and blanks stand as
    // typed, and the URL made from it. In a form-encoded query a plain plus means a blank and %2B
    // means a plus sign, so the URL must keep the two apart or a search for all phrases would turn
    // into another one.
    void address()
    {
        const QString a =
            catalogPageAddress(QStringLiteral("http://127.0.0.1:8642"), QStringLiteral(R"("XAFS"%2B"Cu K-Edge")"), 1);
        QCOMPARE(
            a,
            QStringLiteral(
                R"(http://127.0.0.1:8642/catalog.json?utf8=%E2%9C%93&search_field=all_fields&q="XAFS"%2B"Cu K-Edge"&page=1)"));
        // QUrl encodes the quotes and the space and keeps the encoded and the plain plus.
        QCOMPARE(
            catalogPageUrl(a).toEncoded(),
            QByteArray("http://127.0.0.1:8642/"
                       "catalog.json?utf8=%E2%9C%93&search_field=all_fields&q=%22XAFS%22%2B%22Cu%20K-Edge%22&page=1"));
        // The second address has plain pluses between the phrases and a blank inside one. The
        // blank becomes %20 and not a plus, so it can't be taken for a join.
        const QString anyPhrase =
            catalogPageAddress(QStringLiteral("https://repo.example.org"), QStringLiteral(R"("XAFS"+"a b")"), 12);
        QCOMPARE(catalogPageUrl(anyPhrase).toEncoded(),
                 QByteArray("https://repo.example.org/"
                            "catalog.json?utf8=%E2%9C%93&search_field=all_fields&q=%22XAFS%22+%22a%20b%22&page=12"));
    }

    // The log texts are compared whole, so any change of wording or spacing in them shows up here.
    // The error number decides the form of the reply line: 0 gives the line without a number,
    // while 1 and 203 are written at the end of theirs.
    void logLines()
    {
        QCOMPARE(searchCatalogLogLine(QStringLiteral("Searcher-0"), QStringLiteral("http://h/catalog.json?q=x&page=2")),
                 QStringLiteral("Searcher : Search Catalog : Searcher-0 : http://h/catalog.json?q=x&page=2"));
        QCOMPARE(catalogReplyLogLine(QStringLiteral("Searcher-0"), 0),
                 QStringLiteral("Searcher : Sucess to Receive Any Reply : Searcher-0"));
        QCOMPARE(catalogReplyLogLine(QStringLiteral("Searcher-0"), 1),
                 QStringLiteral("Searcher : Reply Error : Searcher-0 : 1"));
        QCOMPARE(catalogReplyLogLine(QStringLiteral("Searcher-0"), 203),
                 QStringLiteral("Searcher : Reply Error : Searcher-0 : 203"));
    }

    void parsePage()
    {
        // Document c has "Dataset" as its second type, so this checks that the type may stand
        // anywhere in the list. The Collection is not kept but counted, and the datasets stay in
        // the order of the reply.
        const QByteArray body = reply({doc(QStringLiteral("a"), {QStringLiteral("Dataset")}),
                                       doc(QStringLiteral("b"), {QStringLiteral("Collection")}),
                                       doc(QStringLiteral("c"), {QStringLiteral("Image"), QStringLiteral("Dataset")})},
                                      2, 5, 0);
        const CatalogPage p = parseCatalogPage(body);
        QVERIFY(p.isJson);
        QCOMPARE(p.datasets.size(), 2);
        QCOMPARE(p.datasets.at(0).value(QStringLiteral("id")).toString(), QStringLiteral("a"));
        QCOMPARE(p.datasets.at(1).value(QStringLiteral("id")).toString(), QStringLiteral("c"));
        QCOMPARE(p.otherDocuments, 1);
        QCOMPARE(p.currentPage, 2.0);
        QCOMPARE(p.totalPages, 5);
        QVERIFY(!p.lastPage);
    }

    void parseOddPages_data()
    {
        QTest::addColumn<QByteArray>("body");
        // True just for a body whose top level is a JSON object. "[1,2]" is valid JSON and still
        // gives false, while "{}" gives true with nothing in it.
        QTest::addColumn<bool>("isJson");
        QTest::addColumn<int>("datasets");
        QTest::addColumn<int>("totalPages");
        // Tells a "docs" that is there but of the wrong kind, null included, from one that is
        // missing or empty. Only the first sets the flag and gets a log line.
        QTest::addColumn<bool>("docsNotArray");
        QTest::newRow("empty body") << QByteArray() << false << 0 << 0 << false;
        QTest::newRow("html page") << QByteArray("<html><body>Sign in</body></html>") << false << 0 << 0 << false;
        QTest::newRow("array, not an object") << QByteArray("[1,2]") << false << 0 << 0 << false;
        QTest::newRow("object without response") << QByteArray("{}") << true << 0 << 0 << false;
        QTest::newRow("docs not an array")
            << QByteArray(R"({"response":{"docs":{"id":"a"}}})") << true << 0 << 0 << true;
        QTest::newRow("docs null") << QByteArray(R"({"response":{"docs":null}})") << true << 0 << 0 << true;
        QTest::newRow("docs empty array") << QByteArray(R"({"response":{"docs":[]}})") << true << 0 << 0 << false;
        QTest::newRow("doc without type")
            << QByteArray(R"({"response":{"docs":[{"id":"a"}]}})") << true << 0 << 0 << false;
        // This document has no id either, yet the test expects no log line for it: a missing id is
        // counted for datasets, not for documents of other types.
        QTest::newRow("type is a string")
            << QByteArray(R"({"response":{"docs":[{"resource_type_tesim":"Dataset"}]}})") << true << 0 << 0 << false;
        // A total too large for an int is cut to INT_MAX - 1, one below the top, so that adding
        // one to a page number within the total can't overflow. Of the other odd totals, -4
        // becomes 0 and 3.7 becomes 3.
        QTest::newRow("huge total") << QByteArray(R"({"response":{"pages":{"total_pages":1e300}}})") << true << 0
                                    << INT_MAX - 1 << false;
        QTest::newRow("negative total") << QByteArray(R"({"response":{"pages":{"total_pages":-4}}})") << true << 0 << 0
                                        << false;
        QTest::newRow("fractional total")
            << QByteArray(R"({"response":{"pages":{"total_pages":3.7}}})") << true << 0 << 3 << false;
    }
    void parseOddPages()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, isJson);
        QFETCH(int, datasets);
        QFETCH(int, totalPages);
        QFETCH(bool, docsNotArray);
        const CatalogPage p = parseCatalogPage(body);
        QCOMPARE(p.isJson, isJson);
        QCOMPARE(int(p.datasets.size()), datasets);
        QCOMPARE(p.totalPages, totalPages);
        QCOMPARE(p.docsNotArray, docsNotArray);
        QCOMPARE(catalogDocsLogLine(QStringLiteral("S"), p),
                 docsNotArray ? QStringLiteral("Searcher : Reply Holds No docs Array : S") : QString());
    }

    // A search lists at most its limit of works: the excess of the page
    // that reaches it is named in the log, and the chain ends there unless
    // that page was the last anyway.
    void worksPerSearch_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("totalPages");    // two datasets a page
        QTest::addColumn<QList<int>>("listed"); // per page handled
        QTest::addColumn<QStringList>("excessLines");
        QTest::addColumn<int>("end"); // ChainStep
        // With two datasets a page and a limit of 3, page 1 lists two and leaves room for one.
        // Page 2 lists one, its other dataset is the 1 in the log line, and pages 3 to 5 are not
        // asked for.
        QTest::newRow("cut inside page 2")
            << 3 << 5 << QList<int>{2, 1}
            << QStringList{"Searcher : 1 Works Over the Limit of 3 per Search Not Listed : S"}
            << int(ChainStep::WorkLimit);
        // Four works fill the limit of 4 exactly, so nothing is in excess and no line is logged.
        // The chain still ends with WorkLimit because three pages are left.
        QTest::newRow("full at the end of page 2")
            << 4 << 5 << QList<int>{2, 2} << QStringList{} << int(ChainStep::WorkLimit);
        // Here the limit is reached on page 2 of 2. Being on the last page counts first, so the
        // end is Complete and no limit is reported.
        QTest::newRow("full on the last page")
            << 4 << 2 << QList<int>{2, 2} << QStringList{} << int(ChainStep::Complete);
        QTest::newRow("room to spare") << 100 << 2 << QList<int>{2, 2} << QStringList{} << int(ChainStep::Complete);
    }

    // A document whose id is no string that names a work is left out and
    // counted in the log; an id listed already in the search is listed once.
    void documentIds_data()
    {
        QTest::addColumn<QByteArray>("idJson"); // the "id" member as written, empty: none
        QTest::addColumn<QString>("id");        // catalogDocumentId; "<null>": none
        QTest::newRow("string") << QByteArray("\"abc-1\"") << "abc-1";
        QTest::newRow("number") << QByteArray("17") << "<null>";
        QTest::newRow("array") << QByteArray("[\"a\"]") << "<null>";
        QTest::newRow("null") << QByteArray("null") << "<null>";
        QTest::newRow("object") << QByteArray("{}") << "<null>";
        QTest::newRow("empty string") << QByteArray("\"\"") << "<null>";
        QTest::newRow("blanks") << QByteArray("\"  \"") << "<null>";
        QTest::newRow("missing") << QByteArray() << "<null>";
    }
    void documentIds()
    {
        QFETCH(QByteArray, idJson);
        QFETCH(QString, id);
        // The member carries its own trailing comma, so it can be put in front of the next member,
        // and an empty text leaves valid JSON with no id at all.
        const QByteArray member = idJson.isEmpty() ? QByteArray() : "\"id\":" + idJson + ",";
        const QByteArray body = R"({"response":{"docs":[{)" + member +
            R"("resource_type_tesim":["Dataset"]},{"id":"ok","resource_type_tesim":["Dataset"]}],)"
            R"("pages":{"current_page":1,"total_pages":1}}})";
        const CatalogPage p = parseCatalogPage(body);
        // The same member is also parsed alone, to ask catalogDocumentId() directly. The extra "x"
        // follows the member's comma and keeps the object valid.
        const QJsonObject first = QJsonDocument::fromJson("{" + member + "\"x\":1}").object();
        // An unusable id has to come back as a null string, not merely an empty one: an empty
        // string that is not null would be compared as "" and fail against "<null>".
        QCOMPARE(catalogDocumentId(first).isNull() ? QStringLiteral("<null>") : catalogDocumentId(first), id);
        const bool kept = id != QLatin1String("<null>");
        // The second document, "ok", is good in each row. The count therefore shows that a bad id
        // costs its own document alone and not the rest of the page: 2 datasets with a usable
        // first id, 1 without.
        QCOMPARE(int(p.datasets.size()), kept ? 2 : 1);
        QCOMPARE(p.withoutId, kept ? 0 : 1);
        QCOMPARE(catalogDocsLogLine(QStringLiteral("S"), p),
                 kept ? QString() : QStringLiteral("Searcher : 1 Documents Without a String id Left Out : S"));
    }

    // admitWorks() changes the page passed to it: repeated works are taken out of its datasets,
    // and the lines for the log are returned. The ids it has seen last from one page to the next
    // until start() is called.
    void repeatedIdsListedOnce()
    {
        PageChain chain;
        chain.start();
        CatalogPage first =
            parseCatalogPage(reply({doc(QStringLiteral("a"), {"Dataset"}), doc(QStringLiteral("b"), {"Dataset"}),
                                    doc(QStringLiteral("a"), {"Dataset"})},
                                   1, 2));
        QCOMPARE(chain.admitWorks(first, QStringLiteral("S")),
                 QStringList{"Searcher : 1 Documents of Works Listed Already Left Out : S : a"});
        QCOMPARE(int(first.datasets.size()), 2);
        // On page 2 both documents "b" go, as page 1 listed that work already, and "c" alone
        // stays. The log names the id once per document left out, so the 2 in the line matches "b,
        // b".
        CatalogPage second =
            parseCatalogPage(reply({doc(QStringLiteral("b"), {"Dataset"}), doc(QStringLiteral("c"), {"Dataset"}),
                                    doc(QStringLiteral("b"), {"Dataset"})},
                                   2, 2));
        QCOMPARE(chain.admitWorks(second, QStringLiteral("S")),
                 QStringList{"Searcher : 2 Documents of Works Listed Already Left Out : S : b, b"});
        QCOMPARE(int(second.datasets.size()), 1);
        QCOMPARE(catalogDocumentId(second.datasets.first()), QStringLiteral("c"));
        // A new search lists them again.
        chain.start();
        CatalogPage again = parseCatalogPage(reply({doc(QStringLiteral("a"), {"Dataset"})}, 1, 1));
        QCOMPARE(chain.admitWorks(again, QStringLiteral("S")), QStringList());
        QCOMPARE(int(again.datasets.size()), 1);
    }
    void worksPerSearch()
    {
        QFETCH(int, limit);
        QFETCH(int, totalPages);
        QFETCH(QList<int>, listed);
        QFETCH(QStringList, excessLines);
        QFETCH(int, end);
        // The limit on works is given next to the default limit on pages. The rows have five pages
        // at most and are meant to end by works or by the last page.
        PageChain chain(PageChain::defaultMaxPages, limit);
        int page = chain.start();
        QList<int> gotListed;
        QStringList gotLines;
        PageDecision d;
        do {
            // The ids contain the page number, a1 and b1 and then a2 and b2, so no work is a
            // repeat and any dataset taken out is due to the limit. The reply names the page that
            // was asked for, which lets the chain advance.
            CatalogPage p = parseCatalogPage(reply(
                {doc(QStringLiteral("a%1").arg(page), {"Dataset"}), doc(QStringLiteral("b%1").arg(page), {"Dataset"})},
                page, totalPages));
            // Works are admitted before afterReply() is asked for the next step. The chain ends on
            // the number of works listed, so this page has to be counted by then, or the limit
            // would be noticed too late.
            gotLines << chain.admitWorks(p, QStringLiteral("S"));
            gotListed << int(p.datasets.size());
            d = chain.afterReply(p, 0, QStringLiteral("S"));
            page = d.nextPage;
        } while (d.more());
        QCOMPARE(gotListed, listed);
        QCOMPARE(gotLines, excessLines);
        QCOMPARE(int(d.step), end);
        if (end == int(ChainStep::WorkLimit))
            QCOMPARE(
                d.logLine,
                QStringLiteral("Searcher : Search Ended After %1 Works, the Most One Search Lists : S").arg(limit));
        // Starting again lists anew.
        chain.start();
        // The limit was used up in most rows at this point. That "c" is admitted shows that
        // start() sets the count of works back to zero.
        CatalogPage again = parseCatalogPage(reply({doc(QStringLiteral("c"), {"Dataset"})}, 1, 1));
        QCOMPARE(chain.admitWorks(again, QStringLiteral("S")), QStringList());
        QCOMPARE(int(again.datasets.size()), 1);
    }

    void chain_data()
    {
        QTest::addColumn<QList<Answer>>("answers");
        QTest::addColumn<int>("maxPages");
        QTest::addColumn<QList<int>>("asked");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("logLine");
        const QList<QJsonObject> none;
        QTest::newRow("three pages") << QList<Answer>{{reply(none, 1, 3, 0)},
                                                      {reply(none, 2, 3, 0)},
                                                      {reply(none, 3, 3, 1)}}
                                     << 1000 << QList<int>{1, 2, 3} << int(ChainStep::Complete) << QString();
        QTest::newRow("last page flag before total")
            << QList<Answer>{{reply(none, 1, 5, 1)}} << 1000 << QList<int>{1} << int(ChainStep::Complete) << QString();
        // The server never sets its flag, but page 2 of 2 is enough to end the chain. Either sign
        // will do, as the row above shows the flag ending it at page 1 of 5.
        QTest::newRow("current equals total, flag false")
            << QList<Answer>{{reply(none, 1, 2, 0)}, {reply(none, 2, 2, 0)}} << 1000 << QList<int>{1, 2}
            << int(ChainStep::Complete) << QString();
        // The next page follows from the number in the reply and not from the one asked for: page
        // 1 is asked, the reply says 2, so 3 comes next.
        QTest::newRow("page 2 of 5 asks for 3") << QList<Answer>{{reply(none, 2, 5, 0)}, {reply(none, 3, 3, 1)}} << 1000
                                                << QList<int>{1, 3} << int(ChainStep::Complete) << QString();
        QTest::newRow("no page numbers") << QList<Answer>{{reply(none, -1, -1)}} << 1000 << QList<int>{1}
                                         << int(ChainStep::Complete) << QString();
        // A server that repeats itself must not keep the search going. After the first reply page
        // 2 is asked for; the second reply says page 1 again, whose successor 2 is no further than
        // the page just asked, so the chain ends there.
        QTest::newRow("always page 1 of 5")
            << QList<Answer>{{reply(none, 1, 5, 0)}, {reply(none, 1, 5, 0)}, {reply(none, 1, 5, 0)}} << 1000
            << QList<int>{1, 2} << int(ChainStep::NoProgress)
            << "Searcher : Search Ended, Reply Page 1 Does Not Advance Past Page 2 : Searcher-0";
        QTest::newRow("page going back")
            << QList<Answer>{{reply(none, 1, 9, 0)}, {reply(none, 2, 9, 0)}, {reply(none, 1, 9, 0)}} << 1000
            << QList<int>{1, 2, 3} << int(ChainStep::NoProgress)
            << "Searcher : Search Ended, Reply Page 1 Does Not Advance Past Page 3 : Searcher-0";
        // A missing current page is read as 0. Its successor is page 1, which was just asked for,
        // so there is no progress. In "no page numbers" the total is 0 as well, and the same
        // reading counts as complete.
        QTest::newRow("missing current page, total 5")
            << QList<Answer>{{reply(none, -1, 5, 0)}} << 1000 << QList<int>{1} << int(ChainStep::NoProgress)
            << "Searcher : Search Ended, Reply Page 0 Does Not Advance Past Page 1 : Searcher-0";
        // The fourth reply would lead to page 5, but four pages have been asked for and that is
        // the limit. The fifth answer is there to show that it is not used.
        QTest::newRow("never ending, cut at 4 pages")
            << QList<Answer>{{reply(none, 1, 99, 0)},
                             {reply(none, 2, 99, 0)},
                             {reply(none, 3, 99, 0)},
                             {reply(none, 4, 99, 0)},
                             {reply(none, 5, 99, 0)}}
            << 4 << QList<int>{1, 2, 3, 4} << int(ChainStep::PageLimit)
            << "Searcher : Search Ended After 4 Pages, the Most One Search Asks For : Searcher-0";
        // The body of the failed reply is good and would lead to page 3. The error is looked at
        // first, so the chain ends without following it. In the next row the empty body is no JSON
        // either, and the error again decides the end.
        QTest::newRow("network error with page numbers")
            << QList<Answer>{{reply(none, 1, 5, 0), 0}, {reply(none, 2, 5, 0), 3}} << 1000 << QList<int>{1, 2}
            << int(ChainStep::NetworkError) << "Searcher : Search Ended by Reply Error : Searcher-0";
        QTest::newRow("network error, empty body")
            << QList<Answer>{{QByteArray(), 1}} << 1000 << QList<int>{1} << int(ChainStep::NetworkError)
            << "Searcher : Search Ended by Reply Error : Searcher-0";
        QTest::newRow("html instead of json")
            << QList<Answer>{{reply(none, 1, 5, 0)}, {QByteArray("<html>busy</html>")}} << 1000 << QList<int>{1, 2}
            << int(ChainStep::NotJson) << "Searcher : Search Ended, Reply Is No JSON Catalog : Searcher-0";
    }
    void chain()
    {
        QFETCH(QList<Answer>, answers);
        QFETCH(int, maxPages);
        QFETCH(QList<int>, asked);
        QFETCH(int, end);
        QFETCH(QString, logLine);
        PageChain chain(maxPages);
        PageDecision last;
        QCOMPARE(runChain(chain, answers, last), asked);
        QCOMPARE(int(last.step), end);
        QCOMPARE(last.logLine, logLine);
        // Whatever the reason for the end, the chain must report that it is no longer running. The
        // count of pages takes in the first page and also one whose reply failed.
        QVERIFY(!chain.running());
        QCOMPARE(chain.pagesAsked(), int(asked.size()));
    }

    void chainFromTheTopPageNumber()
    {
        // A server that names page INT_MAX - 1 of INT_MAX - 1 ends the chain
        // instead of overflowing the next page number.
        PageChain chain;
        chain.start();
        // Both numbers are far beyond an int and the total is cut, so the page is at or past the
        // total and the chain is complete before a next number is needed.
        const PageDecision d = chain.afterReply(parseCatalogPage(reply({}, 1e300, 1e300, 0)), 0, QStringLiteral("S"));
        QCOMPARE(int(d.step), int(ChainStep::Complete));
        chain.start();
        // One page below the cut total there is still a page to ask for: INT_MAX - 2 leads to
        // INT_MAX - 1, the highest number that can come up. The jump from page 1 is accepted,
        // since only moving forward is required.
        const PageDecision d2 =
            chain.afterReply(parseCatalogPage(reply({}, INT_MAX - 2, 1e300, 0)), 0, QStringLiteral("S"));
        QCOMPARE(int(d2.step), int(ChainStep::NextPage));
        QCOMPARE(d2.nextPage, INT_MAX - 1);
    }

    void chainRestarts()
    {
        PageChain chain(2);
        PageDecision d;
        QCOMPARE(runChain(chain, {{reply({}, 1, 9, 0)}, {reply({}, 2, 9, 0)}}, d), (QList<int>{1, 2}));
        QCOMPARE(int(d.step), int(ChainStep::PageLimit));
        // A new search starts from page 1 with a fresh count.
        QCOMPARE(runChain(chain, {{reply({}, 1, 2, 0)}, {reply({}, 2, 2, 1)}}, d), (QList<int>{1, 2}));
        QCOMPARE(int(d.step), int(ChainStep::Complete));
    }

    void queueOneAtATime()
    {
        // Limit 1, five works: one download at a time, in queue order.
        DownloadQueue<int> q;
        QStringList tags;
        QList<int> started;
        // The two steps a caller has to take: enqueue() only answers whether a download may start
        // now, and takeNext() takes the front of the queue and counts it as running. takeNext()
        // gives an empty result when nothing waits, so this can be called after each finished
        // download.
        const auto startNext = [&]() {
            if (const auto s = q.takeNext(QStringLiteral("Searcher-0"))) {
                started << s->item;
                tags << s->tag;
            }
        };
        for (int w = 1; w <= 5; ++w) {
            if (q.enqueue(w, 1))
                startNext();
        }
        QCOMPARE(started, QList<int>{1});
        QCOMPARE(q.running(), 1);
        QCOMPARE(q.waiting(), 4);
        // Each round ends the running download and starts the next. In the fifth round nothing
        // waits any more, so nothing is started and the queue becomes idle.
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(q.running(), 1);
            QVERIFY(q.finished(started.last()));
            startNext();
        }
        QCOMPARE(started, (QList<int>{1, 2, 3, 4, 5}));
        QCOMPARE(tags, (QStringList{"Searcher-0-0", "Searcher-0-1", "Searcher-0-2", "Searcher-0-3", "Searcher-0-4"}));
        QVERIFY(q.idle());
    }

    // The limit is passed with each enqueue() and compared with the number running, not with the
    // number waiting. Works 0 to 2 start, and 3 to 6 wait.
    void queueLimitCheckedWhenQueued()
    {
        DownloadQueue<int> q;
        int startedCount = 0;
        for (int w = 0; w < 7; ++w) {
            if (q.enqueue(w, 3) && q.takeNext(QStringLiteral("S")))
                ++startedCount;
        }
        QCOMPARE(startedCount, 3);
        QCOMPARE(q.running(), 3);
        // Raising the limit starts nothing by itself; the next work queued starts.
        QVERIFY(q.enqueue(7, 5));
        QVERIFY(q.takeNext(QStringLiteral("S")));
        QCOMPARE(q.running(), 4);
        // Each finished download starts at most one waiting work.
        QVERIFY(q.finished(1));
        QVERIFY(q.takeNext(QStringLiteral("S")));
        QCOMPARE(q.running(), 4);
        QCOMPARE(q.waiting(), 3);
    }

    void queueFinishedAtZeroStaysZero()
    {
        // A retry finishing while nothing runs: the count stays 0 and the next work starts.
        DownloadQueue<QString> q;
        // finished() returns false for a work that is not running and leaves the count alone. If
        // it subtracted regardless, the count would go below zero and more downloads than the
        // limit could start.
        QVERIFY(!q.finished(QStringLiteral("a")));
        QCOMPARE(q.running(), 0);
        QVERIFY(!q.takeNext(QStringLiteral("S")));
        q.enqueue(QStringLiteral("a"), 1);
        q.enqueue(QStringLiteral("b"), 1);
        QCOMPARE(q.takeNext(QStringLiteral("S"))->item, QStringLiteral("a"));
        QVERIFY(q.isRunning(QStringLiteral("a")));
        QVERIFY(!q.isRunning(QStringLiteral("b")));
        QVERIFY(q.finished(QStringLiteral("a")));
        // A retry of the same work finishing after it: not one of the queue's.
        QVERIFY(!q.finished(QStringLiteral("a")));
        QVERIFY(!q.isRunning(QStringLiteral("a")));
        QCOMPARE(q.running(), 0);
        // Work "a" had the tag S-0, so "b" gets S-1. The takeNext() on the empty queue above used
        // up no number.
        QCOMPARE(q.takeNext(QStringLiteral("S"))->tag, QStringLiteral("S-1"));
    }

    void queueClearKeepsTheCounter()
    {
        DownloadQueue<int> q;
        for (int w = 0; w < 4; ++w) {
            if (q.enqueue(w, 2))
                q.takeNext(QStringLiteral("Searcher-0"));
        }
        QCOMPARE(q.running(), 2);
        // Clearing forgets the two running works as well as the two waiting ones. If the running
        // count stayed at 2, the enqueue() with limit 2 below would answer no and later searches
        // would never start.
        q.clear();
        QVERIFY(q.idle());
        QVERIFY(!q.isRunning(0) && !q.isRunning(1));
        // Later searches still download, and tags go on from the running number.
        QVERIFY(q.enqueue(10, 2));
        const auto s = q.takeNext(QStringLiteral("Searcher-0"));
        QCOMPARE(s->item, 10);
        // The tags 0 and 1 were given out before the clearing. Going on with 2 keeps a tag from
        // being used for two downloads of the same queue.
        QCOMPARE(s->tag, QStringLiteral("Searcher-0-2"));
    }

    void queueSameWorkTwice()
    {
        // A work queued again while its first download runs: each download
        // counts until it reports finishing.
        DownloadQueue<int> q;
        QVERIFY(q.enqueue(1, 2));
        QVERIFY(q.takeNext(QStringLiteral("S")));
        QVERIFY(q.enqueue(1, 2));
        QVERIFY(q.takeNext(QStringLiteral("S")));
        QCOMPARE(q.running(), 2);
        QVERIFY(q.finished(1));
        // The running works are counted with repeats. After the first of the two finishes, the
        // work still counts as running, and the second finished() is accepted too.
        QVERIFY(q.isRunning(1));
        QCOMPARE(q.running(), 1);
        QVERIFY(q.finished(1));
        QVERIFY(q.idle());
    }

    void queueRemove()
    {
        // A limit of 0 makes the queue hold works without any being offered a start. takeNext()
        // hands them out all the same, because the limit is checked only in enqueue(); a caller
        // that skips that answer can exceed it.
        DownloadQueue<int> q;
        q.enqueue(1, 0);
        q.enqueue(2, 0);
        q.enqueue(3, 0);
        q.remove(2);
        QCOMPARE(q.takeNext(QStringLiteral("S"))->item, 1);
        QCOMPARE(q.takeNext(QStringLiteral("S"))->item, 3);
        QVERIFY(!q.takeNext(QStringLiteral("S")));
    }

    // The chain against the loopback repository: the server reads the
    // query as two required phrases and pages 3 documents a page.
    void chainAgainstLoopbackRepository()
    {
        RepositoryServer server;
        // Eight matching works at three a page make pages of 3, 3 and 2, so the chain should ask
        // for exactly three. The iron work below shares "XAFS" but not "Cu K-Edge", and would be
        // listed if the server took either phrase as enough.
        server.pageSize = 3;
        for (int i = 0; i < 8; ++i) {
            QJsonObject d = doc(QStringLiteral("cu%1").arg(i), {QStringLiteral("Dataset")});
            d.insert(QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")});
            server.collection.addDocument(d);
        }
        QJsonObject fe = doc(QStringLiteral("fe"), {QStringLiteral("Dataset")});
        fe.insert(QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Fe K-Edge")});
        server.collection.addDocument(fe);
        // Port 0 lets the system pick a free one, so the test doesn't clash with another program.
        // The address is taken from baseUrl() for that reason.
        QVERIFY(server.listen(0));

        const SearchQuery q = buildSearchQuery(SearchForm());
        QNetworkAccessManager net;
        PageChain chain;
        QStringList ids;
        int page = chain.start();
        PageDecision d;
        do {
            QNetworkReply *r =
                net.get(QNetworkRequest(catalogPageUrl(catalogPageAddress(server.baseUrl(), q.joined, page))));
            // get() returns before the reply is there, so a local event loop waits for it. The
            // signal is connected before exec(), and finished() comes from the event loop, so it
            // can't be missed in between.
            QEventLoop loop;
            connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            loop.exec();
            const CatalogPage p = parseCatalogPage(r->readAll());
            for (const QJsonObject &o : p.datasets)
                ids << o.value(QStringLiteral("id")).toString();
            // The error and the body are both read before the reply is given up with
            // deleteLater(). The caller owns the reply, so without that call each page would leave
            // one behind until the manager is destroyed.
            d = chain.afterReply(p, int(r->error()), QStringLiteral("Searcher-0"));
            r->deleteLater();
            page = d.nextPage;
        } while (d.more());
        QCOMPARE(int(d.step), int(ChainStep::Complete));
        QCOMPARE(ids, (QStringList{"cu0", "cu1", "cu2", "cu3", "cu4", "cu5", "cu6", "cu7"}));
        QStringList targets;
        for (const RequestRecord &r : server.requests())
            targets << r.target.section(QLatin1Char('&'), -1);
        QCOMPARE(targets, (QStringList{"page=1", "page=2", "page=3"}));
        // Looks at the query as it went over the wire: the plus between the phrases must still be
        // encoded. The closing ampersand makes sure that nothing follows the second phrase.
        QVERIFY(server.requests().first().target.contains(QStringLiteral("q=%22XAFS%22%2B%22Cu%20K-Edge%22&")));
    }

    void progressTexts_data()
    {
        QTest::addColumn<bool>("searching");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("start");
        // Not searching has two texts: "none" when no page has come in yet, and "done" once pages
        // have been received. The total is shown only when it is known, so a total of 0 leaves out
        // the "of" part.
        QTest::newRow("before any search") << false << 0 << 0 << "Search: none, 0 works";
        QTest::newRow("first page, total unknown") << true << 1 << 0 << "Search: page 1, 0 works";
        QTest::newRow("under way") << true << 2 << 5 << "Search: page 2 of 5, 0 works";
        QTest::newRow("done") << false << 5 << 5 << "Search: done, page 5 of 5, 0 works";
    }
    void progressTexts()
    {
        QFETCH(bool, searching);
        QFETCH(int, pages);
        QFETCH(int, total);
        QFETCH(QString, start);
        SearchProgress p;
        p.searching = searching;
        p.pagesReceived = pages;
        p.totalPages = total;
        QCOMPARE(searchProgressText(p), start + QStringLiteral(" | Downloads: 0 queued, 0 running, 0 read, 0 failed"));
        p.worksFound = 37;
        p.queued = 3;
        p.running = 2;
        p.read = 30;
        p.failed = 1;
        // Only the end of the text is compared, because its start depends on the row and was
        // checked above with all counts at zero.
        QVERIFY(searchProgressText(p).endsWith(
            QStringLiteral("37 works | Downloads: 3 queued, 2 running, 30 read, 1 failed")));
    }

    // The edge a found work is read at: the searched one when every phrase
    // was required; with OR, the one its own key words name, or none.
    void foundWorkEdges_data()
    {
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<bool>("allRequired");
        QTest::addColumn<QString>("edge"); // "element edge", or empty
        // When all phrases were required the searched edge is taken without a look at the key
        // words: this work names iron and is still read at Cu K.
        QTest::newRow("all required") << QStringList{"XAFS", "Fe K-Edge"} << true << "Cu K";
        // The searched edge wins when it is among several, even if another stands before it. Two
        // edges that are both not the searched one, as in "two other edges", leave no way to
        // choose, and the result is empty.
        QTest::newRow("or: the searched edge") << QStringList{"XAFS", "Fe K-Edge", "Cu K-Edge"} << false << "Cu K";
        QTest::newRow("or: its own edge") << QStringList{"XAFS", "Fe K-Edge"} << false << "Fe K";
        QTest::newRow("or: its own L3 edge") << QStringList{"Hg L3-Edge", "transmission"} << false << "Hg L3";
        QTest::newRow("or: written in other cases") << QStringList{"  ni k-edge "} << false << "Ni K";
        QTest::newRow("or: no edge named") << QStringList{"XAFS", "foil"} << false << "";
        QTest::newRow("or: two other edges") << QStringList{"Fe K-Edge", "Ni K-Edge"} << false << "";
        QTest::newRow("or: no element") << QStringList{"Xx K-Edge"} << false << "";
    }
    void foundWorkEdges()
    {
        QFETCH(QStringList, keywords);
        QFETCH(bool, allRequired);
        QFETCH(QString, edge);
        loadBuiltInXrayData();
        const QJsonObject document{{QStringLiteral("id"), QStringLiteral("w")},
                                   {QStringLiteral("keyword_tesim"), QJsonArray::fromStringList(keywords)}};
        const WorkEdge e = foundWorkEdge(document, QStringLiteral("Cu"), QStringLiteral("K"), allRequired);
        // When no edge was found both parts are empty and the pattern gives a single blank, which
        // trimmed() turns into the empty text of the row.
        QCOMPARE(QStringLiteral("%1 %2").arg(e.element, e.edge).trimmed(), edge);
    }
};

// Gives the tests a core application without a GUI. The loopback test needs the application object
// for its event loop and network access.
QTEST_GUILESS_MAIN(TestCatalogProtocol)
#include "tst_catalog_protocol.moc"
