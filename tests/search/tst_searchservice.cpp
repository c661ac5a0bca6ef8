// The search service without a window, against the loopback repository in
// this process: Retry of many failed works goes through the download queue
// and its limit (never more downloads at once than the limit, the others
// waiting), the running counts follow every download without a walk over
// the list, each work is read at its own edge under OR, and a clear while
// downloads run forgets them.
#include "repository/server.h"
#include "search/searchservice.h"
#include "search/statusline.h"
#include "tests/work/workfixture.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

namespace {

constexpr int kWorks = 30;

QString idOf(int i)
{
    return QStringLiteral("w%1").arg(i, 2, 10, QLatin1Char('0'));
}

QJsonObject document(int i)
{
    return cuDocument(idOf(i));
}

SearchForm cuSearch()
{
    SearchForm form;
    form.element = QStringLiteral("Cu");
    return form;
}

} // namespace

class TestSearchService : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    RepositoryServer server;

    // The most downloads the server had open at once from request `first` on.
    int mostOpenFrom(qsizetype first) const
    {
        int most = 0;
        const QList<RequestRecord> requests = server.requests();
        for (qsizetype i = first; i < requests.size(); ++i) {
            if (requests.at(i).download)
                most = std::max(most, requests.at(i).openDownloads);
        }
        return most;
    }

    int downloadsFrom(qsizetype first) const
    {
        int n = 0;
        const QList<RequestRecord> requests = server.requests();
        for (qsizetype i = first; i < requests.size(); ++i)
            n += requests.at(i).download ? 1 : 0;
        return n;
    }

    static bool waitIdle(const SearchService &service)
    {
        return QTest::qWaitFor([&service]() { return service.idle(); }, 30000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        loadBuiltInXrayData();
        server.pageSize = 10;
        server.slowDurationMs = 100; // long enough for downloads to overlap
        for (int i = 1; i <= kWorks; ++i) {
            server.collection.addDocument(document(i));
            server.collection.setArchive(idOf(i), readableArchive());
        }
        QVERIFY(server.listen(0));
    }

    void init() { configureDeployment(tmp.path(), server.baseUrl()); }

    // Every work fails, then Retry: the failed works go into the queue, at
    // most `limit` download at once, and every one is read in the end.
    void retryOfManyFailedWorksKeepsTheLimit_data()
    {
        QTest::addColumn<int>("limit");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("three at a time") << 3;
        QTest::newRow("six at a time") << 6;
    }
    void retryOfManyFailedWorksKeepsTheLimit()
    {
        QFETCH(int, limit);
        for (int i = 1; i <= kWorks; ++i)
            server.collection.setFault(idOf(i), DownloadFault::ServerError);
        Works found;
        SearchService service(found);
        service.maxDownloads = limit;
        service.workDir = tmp.path();
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(waitIdle(service));
        QCOMPARE(int(found.size()), kWorks);
        QCOMPARE(found.readCount(), 0);
        QCOMPARE(found.failedCount(), kWorks);

        for (int i = 1; i <= kWorks; ++i)
            server.collection.setFault(idOf(i), DownloadFault::Slow);
        const qsizetype first = server.requests().size();
        service.retry();
        // Right after Retry: the limit runs, the rest waits.
        SearchProgress p = service.progress();
        QCOMPARE(p.running, limit);
        QCOMPARE(p.queued, kWorks - limit);
        QCOMPARE(p.read, 0);
        QCOMPARE(p.failed, kWorks);
        QCOMPARE(service.running(), limit);
        // A second Retry queues none of them twice.
        service.retry();
        QCOMPARE(service.queued(), qsizetype(kWorks - limit));

        QVERIFY(waitIdle(service));
        QCOMPARE(downloadsFrom(first), kWorks);
        QVERIFY2(mostOpenFrom(first) <= limit, qPrintable(QString::number(mostOpenFrom(first))));
        p = service.progress();
        QCOMPARE(p.read, kWorks);
        QCOMPARE(p.failed, 0);
        QCOMPARE(p.running, 0);
        QCOMPARE(p.queued, 0);
        // Each kept the tag of its first download.
        for (int i = 0; i < kWorks; ++i)
            QCOMPARE(found.at(i)->downloadTag(), QStringLiteral("Searcher-%1").arg(i));
    }

    // The counts change as each download is handled, without a walk over
    // the list: read and failed follow the works' own states.
    void countsFollowTheWorks()
    {
        for (int i = 1; i <= kWorks; ++i)
            server.collection.setFault(idOf(i), i % 3 ? DownloadFault::None : DownloadFault::NotFound);
        Works found;
        SearchService service(found);
        service.workDir = tmp.path();
        QSignalSpy counts(&found, &Works::countsChanged);
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(waitIdle(service));
        QCOMPARE(found.readCount(), 20);
        QCOMPARE(found.failedCount(), 10);
        int read = 0;
        int failed = 0;
        for (const Work *w : found.works()) {
            read += w->dataOk() ? 1 : 0;
            failed += !w->dataOk() && !w->failure().isEmpty() ? 1 : 0;
        }
        QCOMPARE(read, 20);
        QCOMPARE(failed, 10);
        QVERIFY(counts.count() >= kWorks);
        found.clear();
        QCOMPARE(found.readCount(), 0);
        QCOMPARE(found.failedCount(), 0);
    }

    // With any phrase enough (OR), each work is read at the edge its own key
    // words name, never at the searched edge for another element; with
    // every phrase required, at the searched edge.
    void eachWorkReadAtItsOwnEdgeUnderOr_data()
    {
        QTest::addColumn<bool>("allRequired");
        QTest::addColumn<QString>("keyWord");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("edge");
        QTest::newRow("OR, searched edge") << false << "Cu K-Edge"
                                           << "Cu"
                                           << "K";
        QTest::newRow("OR, another element") << false << "Fe K-Edge"
                                             << "Fe"
                                             << "K";
        QTest::newRow("OR, another edge") << false << "Cu L3-Edge"
                                          << "Cu"
                                          << "L3";
        QTest::newRow("OR, no edge named") << false << "foil" << QString() << QString();
        QTest::newRow("AND") << true << "Cu K-Edge"
                             << "Cu"
                             << "K";
    }
    void eachWorkReadAtItsOwnEdgeUnderOr()
    {
        QFETCH(bool, allRequired);
        QFETCH(QString, keyWord);
        QFETCH(QString, element);
        QFETCH(QString, edge);
        RepositoryServer own;
        own.collection.addDocument({{QStringLiteral("id"), QStringLiteral("one")},
                                    {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
                                    {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), keyWord}}});
        own.collection.setArchive(QStringLiteral("one"), readableArchive());
        QVERIFY(own.listen(0));
        Works found;
        SearchService service(found);
        service.baseUrl = own.baseUrl();
        service.workDir = tmp.path();
        SearchForm form = cuSearch();
        form.allRequired = allRequired;
        service.search(form, QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(waitIdle(service));
        QCOMPARE(int(found.size()), 1);
        QCOMPARE(found.at(0)->aName(), element);
        QCOMPARE(found.at(0)->hole(), edge);
    }

    // A clear while downloads run and wait forgets them: nothing queued or
    // running stays, and a new search downloads again.
    void clearForgetsTheDownloads()
    {
        for (int i = 1; i <= kWorks; ++i)
            server.collection.setFault(idOf(i), DownloadFault::Slow);
        Works found;
        SearchService service(found);
        service.maxDownloads = 2;
        service.workDir = tmp.path();
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(QTest::qWaitFor([&]() { return service.running() == 2 && service.queued() > 0; }, 10000));
        service.endSearches();
        found.clear();
        QCOMPARE(service.running(), 0);
        QCOMPARE(service.queued(), 0);
        QVERIFY(service.idle());
        QTest::qWait(200); // the aborted replies end without a work to reach

        for (int i = 1; i <= kWorks; ++i)
            server.collection.setFault(idOf(i), DownloadFault::None);
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(waitIdle(service));
        QCOMPARE(int(found.size()), kWorks);
        QCOMPARE(found.readCount(), kWorks);
        // The tags run on from where the cleared downloads left them.
        QVERIFY(found.at(0)->downloadTag() != QStringLiteral("Searcher-0"));
    }

    // A catalog that fails: the status line says the search failed and why,
    // with the HTTP status, not "done" with no works.
    void catalogFailureInTheStatus_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("expected");
        QTest::newRow("HTTP 500") << int(CatalogFault::ServerError) << "Search failed: HTTP 500 ";
        QTest::newRow("not JSON") << int(CatalogFault::NotJson)
                                  << "Search failed: the reply is no JSON catalog (page 1), 0 works";
    }
    void catalogFailureInTheStatus()
    {
        QFETCH(int, fault);
        QFETCH(QString, expected);
        server.catalogFault = CatalogFault(fault);
        Works found;
        SearchService service(found);
        service.workDir = tmp.path();
        QStringList log;
        connect(&service, &SearchService::log, this, [&log](const QString &line) { log << line; });
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        QCOMPARE(SearchStatusText::progress(service.progress(), service.lastFailure()).left(24),
                 QStringLiteral("Search: running, page 1,"));
        QVERIFY(waitIdle(service));
        server.catalogFault = CatalogFault::None;
        const QString text = SearchStatusText::progress(service.progress(), service.lastFailure());
        QVERIFY2(text.startsWith(expected), qPrintable(text));
        QVERIFY(log.join(QLatin1Char('\n')).contains(QStringLiteral("Searcher : Search Failed : Searcher : ")));
        // The next search that succeeds forgets the failure.
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(waitIdle(service));
        QCOMPARE(service.lastFailure().kind, CatalogFailure::Kind::None);
        QCOMPARE(int(found.size()), kWorks);
    }

    // Searching again without clearing the list lists no work twice, and
    // says how many it left out; after a clear they are listed again.
    void searchAgainSkipsListedWorks()
    {
        Works found;
        SearchService service(found);
        service.workDir = tmp.path();
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(waitIdle(service));
        QCOMPARE(int(found.size()), kWorks);
        QCOMPARE(service.progress().alreadyListed, 0);
        const qsizetype first = server.requests().size();
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(waitIdle(service));
        QCOMPARE(int(found.size()), kWorks);
        QCOMPARE(downloadsFrom(first), 0);
        QCOMPARE(service.progress().alreadyListed, kWorks);
        QVERIFY(SearchStatusText::progress(service.progress())
                    .contains(QStringLiteral(", %1 listed already left out, %1 works").arg(kWorks)));
        found.clear();
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(waitIdle(service));
        QCOMPARE(int(found.size()), kWorks);
        QCOMPARE(service.progress().alreadyListed, 0);
    }

    // "L" finds the works of every L sub-edge (the catalog matches whole
    // phrases: "Sn L-Edge" is in none of them), each read at its sub-edge,
    // a work of two sub-edges listed once.
    void lEdgeSearchesTheSubEdges()
    {
        const QList<QPair<QString, QStringList>> sn{{QStringLiteral("sn3"), {QStringLiteral("Sn L3-Edge")}},
                                                    {QStringLiteral("sn2"), {QStringLiteral("Sn L2-Edge")}},
                                                    {QStringLiteral("sn1"), {QStringLiteral("Sn L1-Edge")}},
                                                    {QStringLiteral("sn32"),
                                                     {QStringLiteral("Sn L3-Edge"), QStringLiteral("Sn L2-Edge")}},
                                                    {QStringLiteral("snk"), {QStringLiteral("Sn K-Edge")}}};
        for (const auto &d : sn) {
            QJsonArray keys{QStringLiteral("XAFS")};
            for (const QString &k : d.second)
                keys.append(k);
            server.collection.addDocument({{QStringLiteral("id"), d.first},
                                           {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
                                           {QStringLiteral("keyword_tesim"), keys}});
            server.collection.setArchive(d.first, readableArchive());
        }
        SearchForm form;
        form.element = QStringLiteral("Sn");
        form.edge = QStringLiteral("L");
        QCOMPARE(SearchService::lSubEdgesOf(form), (QStringList{"L3", "L2", "L1"}));
        Works found;
        SearchService service(found);
        service.workDir = tmp.path();
        service.search(form, QStringLiteral("Sn"), QStringLiteral("L"));
        QVERIFY(waitIdle(service));
        QMap<QString, QString> edges;
        for (const Work *w : found.works())
            edges.insert(w->id(), w->hole());
        QCOMPARE(edges.keys(), (QStringList{"sn1", "sn2", "sn3", "sn32"}));
        QCOMPARE(edges.value(QStringLiteral("sn3")), QStringLiteral("L3"));
        QCOMPARE(edges.value(QStringLiteral("sn2")), QStringLiteral("L2"));
        QCOMPARE(edges.value(QStringLiteral("sn1")), QStringLiteral("L1"));
        // Any other edge, and no element, is one search as it stands.
        form.edge = QStringLiteral("L3");
        QVERIFY(SearchService::lSubEdgesOf(form).isEmpty());
        form.edge = QStringLiteral("L");
        form.element.clear();
        QVERIFY(SearchService::lSubEdgesOf(form).isEmpty());
    }
};

QTEST_MAIN(TestSearchService)
#include "tst_searchservice.moc"
