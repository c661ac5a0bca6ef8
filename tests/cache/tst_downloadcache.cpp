// The download cache on its own: entries kept and read back whole, damaged
// entries found and dropped (never handed out), the least recently used
// entries dropped first to keep the bound, use times kept between runs, the
// settings of the configuration, a cache that is off writing nothing, and
// what one fetch makes of each kind of answer.
#include "cache/cachedfetch.h"
#include "cache/downloadcache.h"
#include "testsupport/zipbuilder.h"
#include "tests/files/fileutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

namespace {

// The ETag is made from the first eight bytes of the body, so two entries whose bodies start
// differently also carry different validators; entries that share those bytes share the tag.
// storedAt is left unset, and a test that compares it sets it itself.
CacheEntry entry(const QString &url, const QByteArray &body, CacheKind kind = CacheKind::Archive,
                 const QString &query = QString(), int page = 0)
{
    CacheEntry e;
    e.url = url;
    e.kind = kind;
    e.body = body;
    // The double quotes belong to the value, as in an HTTP ETag. The body "one" gives "tag-6f6e65"
    // between quotes. toHex keeps the tag printable for bodies that hold binary bytes.
    e.etag = "\"tag-" + body.left(8).toHex() + '"';
    e.lastModified = "Tue, 01 Dec 2026 10:00:00 GMT";
    e.query = query;
    e.page = page;
    return e;
}

// The default bound of 1 GiB (1073741824 bytes) is far above what a test here stores, so entries
// are evicted or refused for size only where a test passes a small maxBytes.
CacheSettings settingsIn(const QString &folder, qint64 maxBytes = qint64(1) << 30)
{
    CacheSettings s;
    s.folder = folder;
    s.maxBytes = maxBytes;
    return s;
}

// These URLs serve as cache keys: the tests call the cache directly, and fetchOutcome builds the
// server's answers by hand.
const QString kUrlA = QStringLiteral("http://127.0.0.1:1/download_all/a.zip");
const QString kUrlB = QStringLiteral("http://127.0.0.1:1/download_all/b.zip");

} // namespace

// Qt Test runs each private slot as a test, once for each row of the matching _data slot where
// there is one. Each test that stores something makes its own temporary folder, so no entry passes
// from one test to the next and their order does not matter.
class TestDownloadCache : public QObject
{
    Q_OBJECT

private slots:
    void storedEntryReadsBackWhole()
    {
        QTemporaryDir dir;
        // The 250 ms are there on purpose: a stored time cut to whole seconds would fail the
        // comparison further down.
        const QDateTime when(QDate(2026, 12, 20), QTime(9, 30, 15, 250), QTimeZone::utc());
        CacheEntry e = entry(kUrlA, QByteArray("PK\x03\x04 body \0 with a NUL", 24), CacheKind::CatalogPage,
                             QStringLiteral("\"Cu K-Edge\""), 3);
        e.workId = QStringLiteral("a");
        e.storedAt = when;
        {
            // The block destroys the first cache before the second opens the folder, so what is
            // read back below can only come from disk.
            DownloadCache cache(settingsIn(dir.path()));
            QVERIFY(cache.enabled());
            QVERIFY(cache.store(e).ok);
        }
        DownloadCache again(settingsIn(dir.path()));
        QCOMPARE(again.count(), 1);
        const CacheHit hit = again.find(kUrlA);
        QCOMPARE(hit.status, CacheLookup::Found);
        QCOMPARE(hit.entry.body, e.body);
        QCOMPARE(hit.entry.etag, e.etag);
        QCOMPARE(hit.entry.lastModified, e.lastModified);
        QCOMPARE(hit.entry.storedAt, when);
        QCOMPARE(hit.entry.kind, CacheKind::CatalogPage);
        QCOMPARE(hit.entry.query, e.query);
        QCOMPARE(hit.entry.page, 3);
        QCOMPARE(hit.entry.workId, QStringLiteral("a"));
        // A URL that was not stored must give Missing, not Damaged, although the folder holds
        // another entry.
        QCOMPARE(again.find(kUrlB).status, CacheLookup::Missing);
        // QList compares in order, so this also fixes the order of the headers: the entity tag
        // first, then the date. Both values go out exactly as they were stored, quotes included.
        const QList<QPair<QByteArray, QByteArray>> conditions{{"If-None-Match", e.etag},
                                                              {"If-Modified-Since", e.lastModified}};
        QCOMPARE(hit.entry.conditionalHeaders(), conditions);
    }

    // Each way an entry file can be damaged on disk: found, reported with
    // its reason, deleted, and the next look-up misses (so the body is
    // fetched again and stored anew).
    void damagedEntryIsDropped_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("problem");
        // The body is 5000 bytes and ends the entry file, so one byte less leaves 4999 and one
        // byte more gives 5001. The length alone shows both kinds of damage.
        QTest::newRow("body cut") << "cut"
                                  << "body of 4999 bytes where 5000 were stored";
        QTest::newRow("body grown") << "grown"
                                    << "body of 5001 bytes where 5000 were stored";
        // The length stays 5000 here, so only the checksum can tell this body from the stored one.
        QTest::newRow("one byte of the body changed") << "flip"
                                                      << "CRC-32 of the body differs from the stored one";
        QTest::newRow("description garbled") << "garble"
                                             << "description unreadable";
        QTest::newRow("not an entry") << "foreign"
                                      << "not a cache entry";
        QTest::newRow("empty file") << "empty"
                                    << "not a cache entry";
        // The file is a well-formed entry, but it lies under the name made from kUrlA while its
        // description names kUrlB. The look-up must therefore compare the URL inside the entry,
        // not rely on the file name.
        QTest::newRow("entry of another URL") << "other"
                                              << "holds another URL";
        // The link leads to an undamaged copy of the entry's bytes, so it is refused for being a
        // link and not for what it holds.
        QTest::newRow("a link in its place") << "link"
                                             << "not a plain file";
    }
    void damagedEntryIsDropped()
    {
        QFETCH(QString, damage);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        DownloadCache cache(settingsIn(dir.path()));
        const QByteArray body(5000, 'z');
        QVERIFY(cache.store(entry(kUrlA, body)).ok);
        const QString path = QDir(dir.path()).filePath(DownloadCache::fileNameOf(kUrlA));
        QByteArray bytes = fileBytes(path);
        const QString outside = dir.filePath(QStringLiteral("outside"));
        // One branch for each value of the damage column. "link" matches none of them and leaves
        // the bytes as stored. "flip" counts 100 back from the end, which falls within the 5000
        // bytes of the body and changes a 'z' to a 'y'.
        if (damage == QLatin1String("cut"))
            bytes.chop(1);
        else if (damage == QLatin1String("grown"))
            bytes.append('z');
        else if (damage == QLatin1String("flip"))
            bytes[bytes.size() - 100] = 'y';
        else if (damage == QLatin1String("garble"))
            bytes.replace("\"url\"", "\"URL\"");
        else if (damage == QLatin1String("foreign"))
            bytes = "PK\x05\x06 an archive, not an entry";
        else if (damage == QLatin1String("empty"))
            bytes.clear();
        else if (damage == QLatin1String("other"))
            bytes = encodeCacheEntry(entry(kUrlB, body));
        if (damage == QLatin1String("link")) {
            QVERIFY(putFile(outside, bytes));
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(outside, path));
        } else {
            QVERIFY(putFile(path, bytes));
        }
        // The same cache object stored the entry and still counts it, so the look-up has to check
        // the file on disk again instead of relying on what it remembers.
        const CacheHit hit = cache.find(kUrlA);
        QCOMPARE(hit.status, CacheLookup::Damaged);
        QCOMPARE(hit.problem, problem);
        QVERIFY(hit.entry.body.isEmpty());
        // exists() follows links and reports a link whose target is gone as absent. The isSymLink
        // test makes sure that the link itself was removed too.
        QVERIFY(!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
        QCOMPARE(cache.count(), 0);
        QCOMPARE(cache.find(kUrlA).status, CacheLookup::Missing);
        if (damage == QLatin1String("link"))
            QCOMPARE(fileBytes(outside), bytes); // the link's target is left alone
        // The dropped entry must leave nothing behind that blocks its name: a new store under the
        // same URL has to succeed and read back.
        QVERIFY(cache.store(entry(kUrlA, body)).ok);
        QCOMPARE(cache.find(kUrlA).entry.body, body);
    }

    // With room for two entries, a third drops the one used least recently,
    // also when the use times come from an earlier run.
    void leastRecentlyUsedGoesFirst_data()
    {
        QTest::addColumn<bool>("newRun");
        QTest::newRow("same run") << false;
        QTest::newRow("use times of an earlier run") << true;
    }
    void leastRecentlyUsedGoesFirst()
    {
        QFETCH(bool, newRun);
        QTemporaryDir dir;
        const QByteArray body(1000, 'b');
        // Room for two entries (their times stored make them a little longer), not three.
        const qint64 entryBytes = encodeCacheEntry(entry(kUrlA, body)).size();
        const QString urlC = QStringLiteral("http://127.0.0.1:1/download_all/c.zip");
        // The 200 spare bytes leave room for the stored times but not for a third entry, since its
        // body alone is 1000 bytes.
        auto cache = std::make_unique<DownloadCache>(settingsIn(dir.path(), 2 * entryBytes + 200));
        QVERIFY(cache->store(entry(kUrlA, body)).ok);
        // The waits keep the use times at least a few milliseconds apart. With equal times the
        // order of use, and so the entry to be dropped, would not be settled.
        QTest::qWait(5);
        QVERIFY(cache->store(entry(kUrlB, body)).ok);
        QTest::qWait(5);
        QCOMPARE(cache->find(kUrlA).status, CacheLookup::Found); // a used after b
        QTest::qWait(5);
        // flush() runs before the old cache is destroyed, and reset() before the new one is made:
        // the assignment alone would build the second cache while the first still holds the
        // folder.
        if (newRun) {
            cache->flush();
            cache.reset();
            cache = std::make_unique<DownloadCache>(settingsIn(dir.path(), 2 * entryBytes + 200));
        }
        const CacheStoreResult stored = cache->store(entry(urlC, body));
        QVERIFY(stored.ok);
        // A was stored first but looked up after B was stored, so B is now the oldest in use.
        // Dropping by age of storing would take A and fail the checks below.
        QCOMPARE(stored.evicted, 1);
        QCOMPARE(cache->count(), 2);
        QVERIFY(cache->totalBytes() <= 2 * entryBytes + 200);
        QCOMPARE(cache->find(kUrlB).status, CacheLookup::Missing);
        QCOMPARE(cache->find(kUrlA).status, CacheLookup::Found);
        QCOMPARE(cache->find(urlC).status, CacheLookup::Found);
    }

    void entryLargerThanTheCacheIsNotStored()
    {
        QTemporaryDir dir;
        // With a bound of 2000 bytes the entry with a 100-byte body fits, while a 5000-byte body
        // could not fit even in an empty cache.
        DownloadCache cache(settingsIn(dir.path(), 2000));
        QVERIFY(cache.store(entry(kUrlA, QByteArray(100, 'a'))).ok);
        const CacheStoreResult big = cache.store(entry(kUrlB, QByteArray(5000, 'b')));
        QVERIFY(!big.ok);
        QVERIFY(big.error.startsWith(QLatin1String("larger than the cache")));
        QCOMPARE(cache.find(kUrlA).status, CacheLookup::Found); // nothing dropped for it
    }

    // A 304 keeps the body; new validators replace the old, and a damaged
    // body is not confirmed.
    void confirmKeepsTheBody()
    {
        QTemporaryDir dir;
        DownloadCache cache(settingsIn(dir.path()));
        CacheEntry e = entry(kUrlA, "the body");
        e.storedAt = QDateTime(QDate(2026, 12, 1), QTime(8, 0), QTimeZone::utc());
        QVERIFY(cache.store(e).ok);
        const QDateTime later(QDate(2026, 12, 20), QTime(8, 0), QTimeZone::utc());
        // The answer brings a new entity tag but an empty Last-Modified. The empty value must not
        // wipe the stored one, so the old date is expected below beside the new tag.
        const CacheHit hit = cache.confirm(kUrlA, "\"new\"", QByteArray(), later);
        QCOMPARE(hit.status, CacheLookup::Found);
        QCOMPARE(hit.entry.body, QByteArray("the body"));
        // A fresh look-up shows that the new validators and time went into the cache and not only
        // into the returned hit.
        const CacheEntry stored = cache.find(kUrlA).entry;
        QCOMPARE(stored.etag, QByteArray("\"new\""));
        QCOMPARE(stored.lastModified, e.lastModified);
        QCOMPARE(stored.storedAt, later);

        const QString path = QDir(dir.path()).filePath(DownloadCache::fileNameOf(kUrlA));
        QByteArray bytes = fileBytes(path);
        // Two bytes less turn "the body" into "the bo". confirm has to check the body before it
        // renews the entry, and it drops the damaged one, so the next look-up misses.
        bytes.chop(2);
        QVERIFY(putFile(path, bytes));
        QCOMPARE(cache.confirm(kUrlA, QByteArray(), QByteArray(), later).status, CacheLookup::Damaged);
        QCOMPARE(cache.find(kUrlA).status, CacheLookup::Missing);
    }

    // The offline listing's pages: those of the query, in page order.
    void catalogPagesOfAQuery()
    {
        QTemporaryDir dir;
        DownloadCache cache(settingsIn(dir.path()));
        const QString q = QStringLiteral("\"Cu K-Edge\"");
        // Page 2 is stored before page 1, so a result in storing order would come out as "two",
        // "one" and fail.
        QVERIFY(
            cache.store(entry(QStringLiteral("http://h/catalog.json?q=cu&page=2"), "two", CacheKind::CatalogPage, q, 2))
                .ok);
        QVERIFY(
            cache.store(entry(QStringLiteral("http://h/catalog.json?q=cu&page=1"), "one", CacheKind::CatalogPage, q, 1))
                .ok);
        QVERIFY(cache
                    .store(entry(QStringLiteral("http://h/catalog.json?q=fe&page=1"), "fe", CacheKind::CatalogPage,
                                 QStringLiteral("\"Fe K-Edge\""), 1))
                    .ok);
        // This entry carries the same query but is an archive. It must stay out of the pages, so
        // the kind is matched as well as the query.
        QVERIFY(cache.store(entry(kUrlA, "archive", CacheKind::Archive, q)).ok);
        QList<QByteArray> bodies;
        for (const CacheEntry &page : cache.catalogPagesOf(q))
            bodies << page.body;
        QCOMPARE(bodies, (QList<QByteArray>{"one", "two"}));
        QVERIFY(cache.catalogPagesOf(QStringLiteral("nothing")).isEmpty());
    }

    // One fetch of an archive: what is sent, which body is used and what the
    // cache holds afterwards, for each kind of answer.
    void fetchOutcome_data()
    {
        QTest::addColumn<QString>("before"); // "none", "cached", "damaged"
        QTest::addColumn<int>("status");     // of the answer; 0: no answer
        QTest::addColumn<bool>("complete");
        QTest::addColumn<QString>("body");  // of the answer: "new zip", "html", "none"
        QTest::addColumn<int>("source");    // CachedAnswer::Source
        QTest::addColumn<QString>("used");  // the body used: "old zip", "new zip", "html", "none"
        QTest::addColumn<QString>("after"); // the cache's body afterwards: "old zip", "new zip", "none"
        using S = CachedAnswer::Source;
        QTest::newRow("first fetch") << "none" << 200 << true << "new zip" << int(S::Network) << "new zip"
                                     << "new zip";
        QTest::newRow("changed on the server") << "cached" << 200 << true << "new zip" << int(S::Network) << "new zip"
                                               << "new zip";
        QTest::newRow("not modified") << "cached" << 304 << true << "none" << int(S::Revalidated) << "old zip"
                                      << "old zip";
        // A 304 brings no body, so with the cached one damaged or absent there is nothing to use.
        // The source FetchAgain tells the caller to ask once more.
        QTest::newRow("not modified but damaged") << "damaged" << 304 << true << "none" << int(S::FetchAgain) << "none"
                                                  << "none";
        QTest::newRow("not modified without an entry")
            << "none" << 304 << true << "none" << int(S::FetchAgain) << "none"
            << "none";
        QTest::newRow("unreachable") << "cached" << 0 << false << "none" << int(S::Offline) << "old zip"
                                     << "old zip";
        // With no cached body to fall back on, a failed fetch is reported as Network with an empty
        // body, not as Offline.
        QTest::newRow("unreachable, nothing cached") << "none" << 0 << false << "none" << int(S::Network) << "none"
                                                     << "none";
        // The error page is handed on as the answer, but it does not replace the good archive in
        // the cache.
        QTest::newRow("server error") << "cached" << 500 << true << "html" << int(S::Network) << "html"
                                      << "old zip";
        // The body given is the whole new archive; only the complete flag says it was cut. That
        // flag alone must keep it from being stored.
        QTest::newRow("cut short") << "cached" << 200 << false << "new zip" << int(S::Network) << "new zip"
                                   << "old zip";
        QTest::newRow("error page sent as 200") << "none" << 200 << true << "html" << int(S::Network) << "html"
                                                << "none";
    }
    void fetchOutcome()
    {
        QFETCH(QString, before);
        QFETCH(int, status);
        QFETCH(bool, complete);
        QFETCH(QString, body);
        QFETCH(int, source);
        QFETCH(QString, used);
        QFETCH(QString, after);
        ZipBuilder oldZip, newZip;
        oldZip.add("a.dat", QByteArray(500, 'o'));
        newZip.add("a.dat", QByteArray(500, 'n'));
        // QMap::value gives an empty array for an unknown name, the same as "none", so a misspelt
        // name in a row would pass for an empty body instead of raising an error.
        const QMap<QString, QByteArray> bodies{{"old zip", oldZip.build()},
                                               {"new zip", newZip.build()},
                                               {"html", "<html>Please sign in</html>"},
                                               {"none", QByteArray()}};
        QTemporaryDir dir;
        DownloadCache cache(settingsIn(dir.path()));
        if (before != QLatin1String("none")) {
            CacheEntry e = entry(kUrlA, bodies.value("old zip"));
            QVERIFY(cache.store(e).ok);
        }
        CachedRequest request;
        request.url = kUrlA;
        request.workId = QStringLiteral("a");
        request = prepareCachedRequest(cache, request);
        QCOMPARE(request.cached, before != QLatin1String("none"));
        // entry() sets both validators, so a cached entry gives two conditional headers. Without
        // an entry there must be none, since a 304 would then have no body to stand for.
        QCOMPARE(request.headers.size(), request.cached ? 2 : 0);
        // The damage is done after the request was prepared, so the request is already conditional
        // and the fault has to be found when the 304 is resolved.
        if (before == QLatin1String("damaged")) {
            const QString path = QDir(dir.path()).filePath(DownloadCache::fileNameOf(kUrlA));
            QByteArray bytes = fileBytes(path);
            // Flipping the lowest bit changes the byte whatever its value was and keeps the
            // length, so the checksum has to find it.
            bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 1);
            QVERIFY(putFile(path, bytes));
        }
        FetchAnswer answer;
        answer.httpStatus = status;
        answer.complete = complete;
        answer.body = bodies.value(body);
        answer.etag = "\"e2\"";
        const CachedAnswer got = resolveCachedAnswer(cache, request, answer);
        QCOMPARE(int(got.source), source);
        QCOMPARE(got.body, bodies.value(used));
        // This covers both FetchAgain rows: a reason is expected for a damaged entry and also for
        // one that was not there at all.
        if (got.source == CachedAnswer::Source::FetchAgain)
            QVERIFY(!got.damage.isEmpty());
        const CacheHit hit = cache.find(kUrlA);
        QCOMPARE(hit.entry.body, bodies.value(after));
        if (after == QLatin1String("new zip") || got.source == CachedAnswer::Source::Revalidated)
            QCOMPARE(hit.entry.etag, QByteArray("\"e2\"")); // the answer's validator is kept
    }

    void settingsOfTheConfiguration_data()
    {
        QTest::addColumn<QStringList>("lines"); // KEY value
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("folder"); // empty: the default folder
        QTest::addColumn<qint64>("maxMiB");
        QTest::newRow("defaults") << QStringList{} << true << QString() << qint64(2048);
        QTest::newRow("off") << QStringList{"CACHE 0"} << false << QString() << qint64(2048);
        QTest::newRow("on") << QStringList{"CACHE 1"} << true << QString() << qint64(2048);
        QTest::newRow("folder and bound")
            << QStringList{"CACHE_DIR /tmp/kx-cache", "CACHE_MAX_MB 10"} << true << "/tmp/kx-cache" << qint64(10);
        // A bound that is not a number or is negative falls back to the default of 2048, whereas 0
        // in the last row is accepted as given.
        QTest::newRow("bound not a number") << QStringList{"CACHE_MAX_MB lots"} << true << QString() << qint64(2048);
        QTest::newRow("bound negative") << QStringList{"CACHE_MAX_MB -1"} << true << QString() << qint64(2048);
        QTest::newRow("bound none") << QStringList{"CACHE_MAX_MB 0"} << true << QString() << qint64(0);
    }
    void settingsOfTheConfiguration()
    {
        QFETCH(QStringList, lines);
        QFETCH(bool, enabled);
        QFETCH(QString, folder);
        QFETCH(qint64, maxMiB);
        Config cfg;
        for (const QString &line : lines) {
            // The line is split at its first space, and the rest, further spaces included, is the
            // value: "CACHE_MAX_MB 10" gives the key "CACHE_MAX_MB" and the value "10".
            const QString key = line.section(QLatin1Char(' '), 0, 0);
            const QString value = line.section(QLatin1Char(' '), 1);
            cfg.set(key, value, QLatin1Char(' ') + value);
        }
        const CacheSettings s = CacheSettings::configured(cfg);
        QCOMPARE(s.enabled, enabled);
        QCOMPARE(s.folder, folder.isEmpty() ? defaultCacheFolder() : folder);
        // The shift turns MiB into bytes: 10 becomes 10485760. The default 2048 becomes
        // 2147483648, one more than a signed 32-bit integer holds, so the column is qint64.
        QCOMPARE(s.maxBytes, maxMiB << 20);
        QVERIFY(defaultCacheFolder().endsWith(QLatin1String("/kestixXAFS")));
    }

    void offCacheWritesNothing()
    {
        QTemporaryDir dir;
        // The folder does not exist yet, so the last check can tell whether opening, storing,
        // looking up or flushing has made it.
        const QString folder = dir.filePath(QStringLiteral("cache"));
        CacheSettings s = settingsIn(folder);
        s.enabled = false;
        DownloadCache cache(s);
        QVERIFY(!cache.enabled());
        QVERIFY(!cache.store(entry(kUrlA, "x")).ok);
        QCOMPARE(cache.find(kUrlA).status, CacheLookup::Off);
        cache.flush();
        QVERIFY(!QFileInfo::exists(folder));
    }

    // A file where the folder should be: the cache is off and says why.
    void folderThatCannotBeMade()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("cache"));
        QVERIFY(putFile(folder, "a file"));
        DownloadCache cache(settingsIn(folder));
        QVERIFY(!cache.enabled());
        // The reason begins with the folder's path, so a user can see which setting is meant.
        // Look-ups then answer Off, as for a cache switched off in the settings.
        QVERIFY(cache.problem().startsWith(folder + QStringLiteral(": ")));
        QCOMPARE(cache.find(kUrlA).status, CacheLookup::Off);
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TestDownloadCache)
#include "tst_downloadcache.moc"
