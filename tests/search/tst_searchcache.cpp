// The search service through the download cache, against the loopback
// repository in this process: a second search is served by 304s (no
// archive crosses the network, every work reads as before), a damaged
// entry is dropped and fetched again in full, a server without validators
// is asked in full each time, and with the repository out of reach a search
// lists the works the cache holds for its query, each marked, while a
// cache that is off lists nothing.
#include "repository/server.h"
#include "search/searchservice.h"
#include "tests/files/fileutil.h"
#include "tests/work/workfixture.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

namespace {

constexpr int kWorks = 12;

QString idOf(int i)
{
    return QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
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

// What the server answered from request `first` on.
struct Answered
{
    int downloads = 0;
    int downloadsNotModified = 0;
    int pages = 0;
    int pagesNotModified = 0;
    qint64 archiveBytes = 0; // bodies of downloads sent
};

} // namespace

class TestSearchCache : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    RepositoryServer server;

    Answered answeredFrom(qsizetype first) const
    {
        Answered a;
        const QList<RequestRecord> requests = server.requests();
        for (qsizetype i = first; i < requests.size(); ++i) {
            const RequestRecord &r = requests.at(i);
            if (r.download) {
                ++a.downloads;
                a.downloadsNotModified += r.status == 304 ? 1 : 0;
                a.archiveBytes += r.bodyBytes;
            } else {
                ++a.pages;
                a.pagesNotModified += r.status == 304 ? 1 : 0;
            }
        }
        return a;
    }

    CacheSettings cacheIn(const QString &name) const
    {
        CacheSettings s;
        s.folder = QDir(tmp.path()).filePath(name);
        return s;
    }

    // One search of the Cu works through a service with `cache`, to its end.
    struct Run
    {
        int listed = 0;
        int read = 0;
        int cachedRows = 0;
        bool offline = false;
        QString status;
        QStringList log;
    };
    Run search(const CacheSettings &cache)
    {
        Works found;
        SearchService service(found);
        service.workDir = tmp.path();
        service.cacheSettings = cache;
        Run run;
        connect(&service, &SearchService::log, this, [&run](const QString &line) { run.log << line; });
        service.search(cuSearch(), QStringLiteral("Cu"), QStringLiteral("K"));
        if (!QTest::qWaitFor([&service]() { return service.idle(); }, 30000))
            run.log << QStringLiteral("(the search did not end)");
        run.listed = int(found.size());
        run.read = found.readCount();
        for (const Work *w : found.works())
            run.cachedRows += w->cachedOn().isValid() ? 1 : 0;
        run.offline = service.offline();
        run.status = service.offline() ? service.offlineStatusText() : QString();
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        loadBuiltInXrayData();
        server.pageSize = 5; // three pages
        for (int i = 1; i <= kWorks; ++i) {
            server.collection.addDocument(document(i));
            server.collection.setArchive(idOf(i), readableArchive());
        }
    }

    void init()
    {
        server.sendValidators = true;
        QVERIFY(server.listen(0));
        configureDeployment(tmp.path(), server.baseUrl());
    }
    void cleanup() { server.close(); }

    // The first search stores every page and archive; the second asks with
    // their validators and every answer is a 304, yet every work reads.
    void secondSearchIsServedBy304s()
    {
        const CacheSettings cache = cacheIn(QStringLiteral("second"));
        const Run first = search(cache);
        QCOMPARE(first.read, kWorks);
        const qsizetype mark = server.requests().size();
        const Run second = search(cache);
        QCOMPARE(second.listed, kWorks);
        QCOMPARE(second.read, kWorks);
        QCOMPARE(second.cachedRows, 0); // the repository answered: nothing is marked
        QVERIFY(!second.offline);
        const Answered a = answeredFrom(mark);
        QCOMPARE(a.downloads, kWorks);
        QCOMPARE(a.downloadsNotModified, kWorks);
        QCOMPARE(a.archiveBytes, qint64(0));
        QCOMPARE(a.pages, 3);
        QCOMPARE(a.pagesNotModified, 3);
        // Each archive's entry names the query it was found by.
        DownloadCache stored(cache);
        const CacheHit archive = stored.find(downloadUrl(server.baseUrl(), idOf(1)));
        QCOMPARE(archive.status, CacheLookup::Found);
        QCOMPARE(archive.entry.kind, CacheKind::Archive);
        QCOMPARE(archive.entry.workId, idOf(1));
        QVERIFY(archive.entry.query.contains(QStringLiteral("Cu K-Edge")));
        QCOMPARE(stored.catalogPagesOf(archive.entry.query).size(), 3);
    }

    // A server without validators: everything is sent again in full.
    void serverWithoutValidatorsSendsAgain()
    {
        server.sendValidators = false;
        const CacheSettings cache = cacheIn(QStringLiteral("novalidators"));
        QCOMPARE(search(cache).read, kWorks);
        const qsizetype mark = server.requests().size();
        QCOMPARE(search(cache).read, kWorks);
        const Answered a = answeredFrom(mark);
        QCOMPARE(a.downloadsNotModified, 0);
        QCOMPARE(a.archiveBytes, qint64(kWorks) * readableArchive().size());
    }

    // A damaged entry (one byte of a stored archive changed, another cut
    // short) is dropped, named in the log and fetched again in full; the
    // work reads, and the entry is whole again for the next search.
    void damagedEntryIsFetchedAgain()
    {
        const CacheSettings cache = cacheIn(QStringLiteral("damaged"));
        QCOMPARE(search(cache).read, kWorks);
        const QStringList damaged{downloadUrl(server.baseUrl(), idOf(3)), downloadUrl(server.baseUrl(), idOf(7))};
        for (int k = 0; k < damaged.size(); ++k) {
            const QString path = QDir(cache.folder).filePath(DownloadCache::fileNameOf(damaged.at(k)));
            QByteArray bytes = fileBytes(path);
            QVERIFY(bytes.size() > 100);
            if (k == 0)
                bytes[bytes.size() - 40] = char(bytes.at(bytes.size() - 40) ^ 0x20);
            else
                bytes.chop(10);
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(f.write(bytes), bytes.size());
        }
        const qsizetype mark = server.requests().size();
        const Run second = search(cache);
        QCOMPARE(second.read, kWorks);
        const Answered a = answeredFrom(mark);
        QCOMPARE(a.downloadsNotModified, kWorks - 2);
        QCOMPARE(a.archiveBytes, 2 * qint64(readableArchive().size()));
        for (const QString &url : damaged)
            QVERIFY2(second.log.filter(QStringLiteral("Cache : Damaged Entry Dropped, Fetched Again : %1").arg(url))
                             .size() == 1,
                     qPrintable(second.log.join(QLatin1Char('\n'))));
        const qsizetype third = server.requests().size();
        QCOMPARE(search(cache).read, kWorks);
        QCOMPARE(answeredFrom(third).downloadsNotModified, kWorks);
    }

    // Out of reach: the works of the query that the cache holds are listed
    // (an archive it lost is not), each marked, the status line says how
    // many and from when; without the cache nothing is listed.
    void offlineListsTheCachedWorks_data()
    {
        QTest::addColumn<bool>("cacheOn");
        QTest::addColumn<int>("listed");
        QTest::newRow("cache on") << true << kWorks - 1;
        QTest::newRow("cache off") << false << 0;
    }
    void offlineListsTheCachedWorks()
    {
        QFETCH(bool, cacheOn);
        QFETCH(int, listed);
        CacheSettings cache = cacheIn(QStringLiteral("offline"));
        QCOMPARE(search(cache).read, kWorks);
        QVERIFY(QFile::remove(
            QDir(cache.folder).filePath(DownloadCache::fileNameOf(downloadUrl(server.baseUrl(), idOf(5))))));
        server.close();
        cache.enabled = cacheOn;
        const Run offline = search(cache);
        QCOMPARE(offline.listed, listed);
        QCOMPARE(offline.read, listed);
        QCOMPARE(offline.cachedRows, listed);
        QCOMPARE(offline.offline, cacheOn);
        if (cacheOn)
            QCOMPARE(offline.status,
                     QStringLiteral("offline: %1 works from the cache of %2")
                         .arg(listed)
                         .arg(QDateTime::currentDateTimeUtc().date().toString(Qt::ISODate)));
    }
};

QTEST_GUILESS_MAIN(TestSearchCache)
#include "tst_searchcache.moc"
