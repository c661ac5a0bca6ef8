// A work downloaded by the search service from a real HTTP server on
// loopback: every metadata layout read, guessed names told apart, every kind
// of failure not read with its problem texts and exactly one handled
// download, Retry, the three saves (also for hostile catalog ids), reading
// from memory, the body cap, and the edge set-up of local files. Qt Core
// only: the work's state is asserted, as the lists show it.
#include "config/startup.h"
#include "elements/xraydata.h"
#include "repository/server.h"
#include "search/searchservice.h"
#include "tests/spectrum/synthetic.h"
#include "tests/work/workfixture.h"
#include "work/work.h"

#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

struct Fetched
{
    QStringList log;
    int handled = 0;
};

QStringList firstArguments(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
}

// How many of the downloads the service handled were those of `w`.
int handledFor(const QSignalSpy &handled, const Work *w)
{
    return int(std::count_if(handled.cbegin(), handled.cend(),
                             [w](const QList<QVariant> &args) { return args.at(0).value<Work *>() == w; }));
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file below `dir`, relative to it.
QStringList filesBelow(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class TestWork : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString oldCurrent;
    RepositoryServer server;
    Works none; // the service's own list, which these tests leave empty
    std::unique_ptr<SearchService> service;

    QString cwd() const { return tmp.filePath(QStringLiteral("cwd")); }
    // Where a work writes its diagnostic files and temporary archive.
    static QString diag() { return diagnosticsFolder(dataDir); }
    QString dataPath() const { return tmp.filePath(QStringLiteral("data")); }

    // A work as the search service makes it from a catalog document.
    std::unique_ptr<Work> newWork(const QString &id)
    {
        const QJsonObject doc{{QStringLiteral("id"), id},
                              {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}}};
        return std::make_unique<Work>(1, doc);
    }

    // Serves `zip` as work `id` with `fault`.
    void serve(const QString &id, const QByteArray &zip, DownloadFault fault = DownloadFault::None)
    {
        server.collection.setArchive(id, zip);
        server.collection.setFault(id, fault);
    }

    // Downloads `w` (or retries it, through the queue) and waits until the
    // reply is handled; a little longer, so a second handling would show.
    Fetched fetch(Work &w, const QString &tag, const QString &element = QStringLiteral("Cu"),
                  const QString &edge = QStringLiteral("K"), bool retry = false)
    {
        QSignalSpy got(service.get(), &SearchService::downloadHandled);
        QSignalSpy logs(&w, &Work::log);
        if (retry)
            service->retry(&w);
        else
            service->startDownload(&w, tag, element, edge);
        if (QTest::qWaitFor([&]() { return handledFor(got, &w) > 0; }, 20000))
            QTest::qWait(50); // a second handling would show by now
        return {firstArguments(logs), handledFor(got, &w)};
    }

    void verifyNotRead(const Work &w)
    {
        QCOMPARE(w.readState(), Work::ReadState::NotRead);
        QVERIFY(!w.dataOk());
        QVERIFY(!w.isShown());
        QVERIFY(!w.showEnabled());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(cwd()));
        oldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd()));
        loadBuiltInXrayData();
        server.slowDurationMs = 1000;
        QVERIFY(server.listen(0));
        configureDeployment(dataPath(), server.baseUrl());
        QVERIFY(QFileInfo(dataPath()).isDir());
    }

    void cleanupTestCase() { QDir::setCurrent(oldCurrent); }

    void init()
    {
        dataDir = dataPath();
        service = std::make_unique<SearchService>(none);
    }

    // Archives are read from memory: no temporary archive is ever written.
    void cleanup()
    {
        service.reset();
        QCOMPARE(QDir(diag()).entryList({QStringLiteral("zipped-*")}), QStringList());
        // Nothing is ever written into the folder the application runs in.
        QCOMPARE(QDir(cwd()).entryList(QDir::Files), QStringList());
    }

    void constructionFromCatalog()
    {
        const QJsonObject doc{
            {QStringLiteral("id"), QStringLiteral("a b/c")},
            {QStringLiteral("date_uploaded_dtsi"), QStringLiteral("2021-03-04T05:06:07Z")},
            {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")}}};
        Work w(3, doc);
        QCOMPARE(w.number(), 3);
        QCOMPARE(w.id(), QStringLiteral("a b/c"));
        QCOMPARE(w.date(), QStringLiteral("2021/03/04 05:06:07 "));
        QCOMPARE(w.keyWords(), QStringLiteral("XAFS, Cu K-Edge"));
        QCOMPARE(w.specimen(), QString());
        QCOMPARE(w.zipUrl(), server.baseUrl() + QStringLiteral("/download_all/a%20b%2Fc.zip"));
        QCOMPARE(w.readState(), Work::ReadState::Waiting);
        // Before its first reading the Edge cell shows the column's name.
        QVERIFY(w.edgeLabel().isNull());
        // Another repository, as `kestix-xafs search --repository` names one.
        const Work other(1, doc, QStringLiteral("http://127.0.0.1:1"));
        QCOMPARE(other.zipUrl(), QStringLiteral("http://127.0.0.1:1/download_all/a%20b%2Fc.zip"));
    }

    void layoutsReadGreen_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("metaType");
        QTest::addColumn<QString>("dataName");
        const QByteArray cu = sampleBytes();
        QTest::newRow("layout 0") << archive(
                                         {{metaName, localMeta(QStringLiteral("guess"), sampleName)}, {sampleName, cu}})
                                  << "Local Guess" << sampleName;
        QTest::newRow("layout 1") << archive({{metaName, filesMeta(QStringLiteral("cu_foil_k"), QStringLiteral("xmu"))},
                                              {sampleName, cu}})
                                  << "Files" << sampleName;
        QTest::newRow("layout 2, in a folder")
            << archive({{QStringLiteral("data/meta.json"),
                         localMeta(QStringLiteral("plain"), QStringLiteral("data/cu.xmu"))},
                        {QStringLiteral("data/cu.xmu"), cu}})
            << "Local Plain"
            << "data/cu.xmu";
        QTest::newRow("layout 3") << archive({{metaName, processedMeta(QStringLiteral("raw.dat"), sampleName)},
                                              {QStringLiteral("raw.dat"), QByteArray("raw")},
                                              {sampleName, cu}})
                                  << "Processed" << sampleName;
    }
    void layoutsReadGreen()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QString, metaType);
        QFETCH(QString, dataName);
        const QString id = QStringLiteral("layout-%1").arg(QTest::currentDataTag());
        serve(id, zip);
        auto w = newWork(id);
        QSignalSpy changed(w.get(), &Work::changed);
        const Fetched f = fetch(*w, QStringLiteral("Searcher-0-1"));
        QCOMPARE(f.handled, 1);
        QVERIFY(f.log.contains(QStringLiteral("Work : Success to Receive Any Reply : Searcher-0-1")));
        QCOMPARE(w->readState(), Work::ReadState::Read);
        QCOMPARE(w->dataFileText(), dataName);
        QCOMPARE(w->metaTypeLabel(), metaType);
        QVERIFY(w->dataOk());
        QVERIFY(w->isShown());
        QVERIFY(w->showEnabled());
        QCOMPARE(w->edgeLabel(), QStringLiteral("Cu K"));
        QCOMPARE(w->aName(), QStringLiteral("Cu"));
        QCOMPARE(w->hole(), QStringLiteral("K"));
        QCOMPARE(w->pickerEdge(), QStringLiteral("K"));
        QCOMPARE(w->pickerElement(), 29);
        // Normalised around the tabulated Cu K edge.
        QVERIFY(w->spectrum().normalised);
        QCOMPARE(w->spectrum().edgeEnergy, tabulatedEv(QStringLiteral("Cu"), QStringLiteral("K")));
        QCOMPARE(w->spectrum().norm.points.size(), w->spectrum().points.size());
        QVERIFY(qAbs(w->spectrum().e0 - tabulatedEv(QStringLiteral("Cu"), QStringLiteral("K"))) < 20.0);
        QVERIFY(!w->normaliseFailed());
        QVERIFY(changed.count() >= 1);
        // The spectrum keeps no more room than its points.
        QCOMPARE(w->spectrum().points.capacity(), w->spectrum().points.size());
    }

    void guessedNameIsPink()
    {
        serve(QStringLiteral("guessed"),
              archive({{metaName, localMeta(QStringLiteral("guess"), QStringLiteral("sample(1).dat"))},
                       {QStringLiteral("sample_1_.txt"), sampleBytes()}}));
        auto w = newWork(QStringLiteral("guessed"));
        QCOMPARE(fetch(*w, QStringLiteral("T-guess")).handled, 1);
        QCOMPARE(w->readState(), Work::ReadState::ReadGuessedName);
        QCOMPARE(w->dataFileText(), QStringLiteral("sample_1_.txt"));
        QVERIFY(w->dataNameGuessed());
        QVERIFY(w->dataNameFixed());
        QVERIFY(w->dataOk());
    }

    void notRead_data()
    {
        QTest::addColumn<QByteArray>("zip");
        QTest::addColumn<QString>("metaType");
        QTest::addColumn<QString>("problems");
        QTest::addColumn<bool>("errMeta");
        QTest::addColumn<QByteArray>("errDat");
        const QByteArray bad("no numbers here\n");
        QTest::newRow("no metadata") << archive({{sampleName, sampleBytes()}}) << "No Meta"
                                     << "No Meta, No Data in Work" << false << QByteArray();
        QTest::newRow("unknown layout")
            << archive({{metaName, localMeta(QStringLiteral("v9"), sampleName)}, {sampleName, sampleBytes()}}) << "NONE"
            << "Unknown Meta Type, No Data Name in Meta, No Data Name Found in Work, No Data in Work" << true
            << QByteArray();
        QTest::newRow("data that does not read")
            << archive({{metaName, localMeta(QStringLiteral("plain"), QStringLiteral("a.dat"))},
                        {QStringLiteral("a.dat"), bad}})
            << "Local Plain"
            << "Can't Read Data" << false << bad;
    }
    void notRead()
    {
        QFETCH(QByteArray, zip);
        QFETCH(QString, metaType);
        QFETCH(QString, problems);
        QFETCH(bool, errMeta);
        QFETCH(QByteArray, errDat);
        const QString id = QStringLiteral("bad-%1").arg(QTest::currentDataTag());
        const QString tag =
            QStringLiteral("T-bad-%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
        QFile::remove(QDir(diag()).filePath(QStringLiteral("err.dat")));
        serve(id, zip);
        auto w = newWork(id);
        QCOMPARE(fetch(*w, tag).handled, 1);
        verifyNotRead(*w);
        QCOMPARE(w->dataFileText(), problems);
        QCOMPARE(w->metaTypeLabel(), metaType);
        QCOMPARE(QFile::exists(QDir(diag()).filePath(QStringLiteral("err-meta-%1.json").arg(tag))), errMeta);
        if (!errDat.isEmpty()) {
            QCOMPARE(fileBytes(QDir(diag()).filePath(QStringLiteral("err.dat"))), errDat);
            // Save Data still writes the member that did not read.
            w->saveData();
            QCOMPARE(fileBytes(QDir(dataPath()).filePath(id + QStringLiteral(".dat"))), errDat);
        }
    }

    // Every failure of the download itself ends not read with the same two
    // problem texts, and the download is handled exactly once; the work's
    // failure (the data-file cell's tooltip) and the log say what failed.
    void downloadFaults_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("replyLine");
        QTest::addColumn<QString>("failure"); // the start of the failure text
        QTest::newRow("500") << int(DownloadFault::ServerError) << true << "Work : Reply Error : %1 : 401"
                             << "HTTP 500";
        QTest::newRow("404") << int(DownloadFault::NotFound) << true << "Work : Reply Error : %1 : 203"
                             << "HTTP 404 Not Found";
        QTest::newRow("unknown work") << int(DownloadFault::None) << false << "Work : Reply Error : %1 : 203"
                                      << "HTTP 404";
        QTest::newRow("not a zip") << int(DownloadFault::NotZip) << true << "Work : Success to Receive Any Reply : %1"
                                   << "not a zip archive";
        QTest::newRow("zip cut in the middle")
            << int(DownloadFault::CutZip) << true << "Work : Success to Receive Any Reply : %1"
            << "archive cut short";
        QTest::newRow("connection dropped midway") << int(DownloadFault::Reset) << true << "Work : Reply Error : %1 : 2"
                                                   << "";
        QTest::newRow("empty 200") << int(DownloadFault::Empty) << true << "Work : Success to Receive Any Reply : %1"
                                   << "empty reply";
    }
    void downloadFaults()
    {
        QFETCH(int, fault);
        QFETCH(bool, known);
        QFETCH(QString, replyLine);
        QFETCH(QString, failure);
        const QString id = QStringLiteral("fault-%1").arg(QTest::currentDataTag());
        const QString tag = QStringLiteral("T-fault-%1").arg(fault);
        if (known)
            serve(id, readableArchive(), DownloadFault(fault));
        auto w = newWork(id);
        const Fetched f = fetch(*w, tag);
        QCOMPARE(f.handled, 1);
        QVERIFY2(f.log.contains(replyLine.arg(tag)), qPrintable(f.log.join(QLatin1Char('\n'))));
        QVERIFY(f.log.contains(QStringLiteral("Received File Names in Work: %1 : ").arg(tag)));
        verifyNotRead(*w);
        QCOMPARE(w->dataFileText(), QStringLiteral("No Meta, No Data in Work"));
        QCOMPARE(w->metaTypeLabel(), QStringLiteral("No Meta"));
        QCOMPARE(w->edgeLabel(), QStringLiteral("--"));
        // Every failure has its text; a dropped connection says what the
        // network layer says.
        QVERIFY(!w->failure().isEmpty());
        QVERIFY2(w->failure().startsWith(failure), qPrintable(w->failure()));
        QVERIFY(f.log.contains(QStringLiteral("Work : Download Failed : %1 : %2").arg(tag, w->failure())));
        QVERIFY(w->members().isEmpty());
    }

    // A slow body is still downloading while it trickles, and reads once
    // complete.
    void slowReplyTrickles()
    {
        serve(QStringLiteral("slow"), readableArchive(), DownloadFault::Slow);
        auto w = newWork(QStringLiteral("slow"));
        QSignalSpy got(service.get(), &SearchService::downloadHandled);
        QSignalSpy answered(&server, &RepositoryServer::requestHandled);
        service->startDownload(w.get(), QStringLiteral("T-slow"), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(answered.wait(10000));
        QTest::qWait(100);
        QCOMPARE(got.count(), 0);
        QCOMPARE(w->readState(), Work::ReadState::Downloading);
        QCOMPARE(service->running(), 1);
        QVERIFY(got.wait(20000));
        QCOMPARE(w->readState(), Work::ReadState::Read);
        QCOMPARE(got.count(), 1);
        QCOMPARE(service->running(), 0);
    }

    // A work deleted while it downloads hears nothing more: its download is
    // aborted, and the service reports it handled for no work.
    void deletedWhileDownloading()
    {
        serve(QStringLiteral("gone"), readableArchive(), DownloadFault::Stall);
        auto w = newWork(QStringLiteral("gone"));
        QSignalSpy answered(&server, &RepositoryServer::requestHandled);
        QSignalSpy closed(&server, &RepositoryServer::downloadClosed);
        QSignalSpy got(service.get(), &SearchService::downloadHandled);
        service->startDownload(w.get(), QStringLiteral("T-gone"), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(answered.wait(10000));
        w.reset();
        // The stalled download would never end by itself.
        QVERIFY(closed.wait(10000));
        QTRY_COMPARE(got.count(), 1);
        QCOMPARE(got.first().at(0).value<Work *>(), nullptr);
        QCOMPARE(service->running(), 0);
    }

    // A download that stops sending is given up after the transfer timeout.
    void stalledReplyIsGivenUp()
    {
        serve(QStringLiteral("stall"), readableArchive(), DownloadFault::Stall);
        auto w = newWork(QStringLiteral("stall"));
        service->downloadLimits.transferTimeoutMs = 300;
        const Fetched f = fetch(*w, QStringLiteral("T-stall"));
        QCOMPARE(f.handled, 1);
        QVERIFY(f.log.first().startsWith(QStringLiteral("Work : Reply Error : T-stall : ")));
        QCOMPARE(w->downloadEndReason(), QStringLiteral("timed out: nothing received in 0.3 s"));
        verifyNotRead(*w);
    }

    // A download that delivers less than 1 KiB in the stall timeout is
    // abandoned with its reason; the next one goes through a fresh network
    // manager and reads.
    void drippingReplyIsAbandoned()
    {
        serve(QStringLiteral("drip"), readableArchive(), DownloadFault::Drip);
        auto w = newWork(QStringLiteral("drip"));
        service->downloadLimits.stallMs = 300;
        QSignalSpy got(service.get(), &SearchService::downloadHandled);
        QSignalSpy logs(w.get(), &Work::log);
        service->startDownload(w.get(), QStringLiteral("T-drip"), QStringLiteral("Cu"), QStringLiteral("K"));
        // The download has taken the pool's one manager.
        QCOMPARE(service->pool().size(), 1);
        QCOMPARE(service->pool().idle(), 0);
        QVERIFY(got.wait(20000));
        Fetched f{firstArguments(logs), int(got.count())};
        QCOMPARE(f.handled, 1);
        QVERIFY2(f.log.contains(QStringLiteral("Work : Reply Abandoned : T-drip : stalled: less than 1 KiB in 0.3 s")),
                 qPrintable(f.log.join(QLatin1Char('\n'))));
        QCOMPARE(w->downloadEndReason(), QStringLiteral("stalled: less than 1 KiB in 0.3 s"));
        // The row's failure text names the reason too.
        QCOMPARE(w->failure(), QStringLiteral("stalled: less than 1 KiB in 0.3 s"));
        verifyNotRead(*w);
        // That manager is retired, not used again.
        QCOMPARE(service->pool().size(), 0);

        server.collection.setFault(QStringLiteral("drip"), DownloadFault::None);
        f = fetch(*w, QString(), QString(), QString(), true);
        QCOMPARE(f.handled, 1);
        QCOMPARE(w->readState(), Work::ReadState::Read);
        QVERIFY(w->downloadEndReason().isEmpty());
    }

    // After reading, a work keeps the bytes of its metadata and data
    // members only; the saves still write them.
    void onlyNeededMembersAreKept()
    {
        const QByteArray meta = localMeta(QStringLiteral("plain"), sampleName);
        serve(QStringLiteral("extra"),
              archive({{metaName, meta},
                       {QStringLiteral("notes/readme.txt"), QByteArray(5000, 'r')},
                       {sampleName, sampleBytes()}}));
        auto w = newWork(QStringLiteral("extra"));
        QCOMPARE(fetch(*w, QStringLiteral("T-extra")).handled, 1);
        QCOMPARE(w->readState(), Work::ReadState::Read);
        QCOMPARE(w->members().size(), 3);
        QVERIFY(w->members().at(1).dropped);
        QVERIFY(w->members().at(1).data.isEmpty());
        QCOMPARE(w->members().at(0).data, meta);
        QCOMPARE(w->members().at(2).data, sampleBytes());
        QCOMPARE(w->memberHold().bytes(), qint64(meta.size() + sampleBytes().size()));
        w->saveMeta();
        w->saveData();
        QCOMPARE(fileBytes(QDir(dataPath()).filePath(QStringLiteral("extra.json"))), meta);
        QCOMPARE(fileBytes(QDir(dataPath()).filePath(QStringLiteral("extra.dat"))), sampleBytes());
        const qint64 held = memberBudget().held();
        w.reset();
        QCOMPARE(memberBudget().held(), held - qint64(meta.size() + sampleBytes().size()));
    }

    void chunkedReplyReads()
    {
        serve(QStringLiteral("chunked"), readableArchive(), DownloadFault::Chunked);
        auto w = newWork(QStringLiteral("chunked"));
        QCOMPARE(fetch(*w, QStringLiteral("T-chunked")).handled, 1);
        QCOMPARE(w->readState(), Work::ReadState::Read);
    }

    // A body over the cap is abandoned, whether its length is declared or not.
    void bodyOverTheCap_data()
    {
        QTest::addColumn<int>("fault");
        QTest::newRow("length declared") << int(DownloadFault::None);
        QTest::newRow("chunked") << int(DownloadFault::Chunked);
    }
    void bodyOverTheCap()
    {
        QFETCH(int, fault);
        const QString id = QStringLiteral("big-%1").arg(fault);
        const QByteArray zip = readableArchive();
        QVERIFY(zip.size() > 4000);
        serve(id, zip, DownloadFault(fault));
        auto w = newWork(id);
        service->downloadLimits.bodyCap = 4000;
        const Fetched f = fetch(*w, QStringLiteral("T-big"));
        QCOMPARE(f.handled, 1);
        QVERIFY2(f.log.contains(QStringLiteral("Work : Reply Body Over 4000 Bytes Abandoned : T-big")),
                 qPrintable(f.log.join(QLatin1Char('\n'))));
        verifyNotRead(*w);
        QVERIFY(w->members().isEmpty());
    }

    // Retry after a failure reads the new archive; a retry of a read work
    // appends the members once more.
    void retryAppendsMembers()
    {
        serve(QStringLiteral("retry"), readableArchive(), DownloadFault::ServerError);
        auto w = newWork(QStringLiteral("retry"));
        QCOMPARE(fetch(*w, QStringLiteral("T-retry")).handled, 1);
        verifyNotRead(*w);

        server.collection.setFault(QStringLiteral("retry"), DownloadFault::None);
        QSignalSpy verbose(w.get(), &Work::vlog);
        Fetched f = fetch(*w, QString(), QString(), QString(), true);
        QCOMPARE(f.handled, 1);
        QCOMPARE(firstArguments(verbose), QStringList{QStringLiteral("GetZip Again : T-retry : %1").arg(w->zipUrl())});
        QCOMPARE(w->readState(), Work::ReadState::Read);
        QVERIFY(w->showEnabled());
        QCOMPARE(w->members().size(), 2);

        f = fetch(*w, QString(), QString(), QString(), true);
        QCOMPARE(f.handled, 1);
        QCOMPARE(w->members().size(), 4);
        QVERIFY(f.log.contains(
            QStringLiteral("Received File Names in Work: T-retry : %1, %2, %1, %2").arg(metaName, sampleName)));
        QCOMPARE(w->metaIndex(), 2);
        QCOMPARE(w->dataIndex(), 1);
        QVERIFY(w->dataOk());
    }

    void retryOfALocalWorkDoesNothing()
    {
        Work w(-1, QJsonObject());
        w.setLocal(QStringLiteral("/tmp/a.dat"));
        const int before = int(server.requests().size());
        QSignalSpy verbose(&w, &Work::vlog);
        service->retry(&w);
        QTest::qWait(50);
        QCOMPARE(w.readState(), Work::ReadState::Local);
        QCOMPARE(verbose.count(), 0);
        QCOMPARE(service->queued(), 0);
        QCOMPARE(service->running(), 0);
        QCOMPARE(int(server.requests().size()), before);
    }

    // A download that stalls ends by its transfer timeout and says so.
    void stalledDownloadTimesOut()
    {
        serve(QStringLiteral("stalls"), readableArchive(), DownloadFault::Stall);
        auto w = newWork(QStringLiteral("stalls"));
        service->downloadLimits.transferTimeoutMs = 300;
        const Fetched f = fetch(*w, QStringLiteral("T-stall"));
        QCOMPARE(f.handled, 1);
        verifyNotRead(*w);
        QCOMPARE(w->failure(), QStringLiteral("timed out after 1 s"));
        QVERIFY(f.log.contains(QStringLiteral("Work : Download Failed : T-stall : timed out after 1 s")));
    }

    // Stop aborts a running download: the work ends not read, "stopped".
    void stoppedDownloadSaysStopped()
    {
        serve(QStringLiteral("stopped"), readableArchive(), DownloadFault::Stall);
        auto w = newWork(QStringLiteral("stopped"));
        QSignalSpy got(service.get(), &SearchService::downloadHandled);
        service->startDownload(w.get(), QStringLiteral("T-stop"), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(service->stopDownload(w.get()));
        if (got.count() == 0)
            QVERIFY(got.wait(5000));
        QCOMPARE(got.count(), 1);
        verifyNotRead(*w);
        QCOMPARE(w->failure(), QStringLiteral("stopped"));
        QCOMPARE(w->dataFileText(), QStringLiteral("stopped"));
        QVERIFY(!service->stopDownload(w.get())); // nothing runs any more
    }

    void savesWriteIntoTheDataDirectory()
    {
        const QByteArray meta = localMeta(QStringLiteral("plain"), sampleName);
        serve(QStringLiteral("abc123"), archive({{metaName, meta}, {sampleName, sampleBytes()}}));
        auto w = newWork(QStringLiteral("abc123"));
        QCOMPARE(fetch(*w, QStringLiteral("T-save")).handled, 1);
        QVERIFY(w->dataOk());
        QSignalSpy logs(w.get(), &Work::log);
        w->saveMeta();
        w->saveData();
        w->saveXAFS();
        const QDir data(dataPath());
        // Each save logs its full path.
        QCOMPARE(
            firstArguments(logs),
            (QStringList{QStringLiteral("Work : Saved : %1").arg(data.filePath(QStringLiteral("abc123.json"))),
                         QStringLiteral("Work : Saved : %1").arg(data.filePath(QStringLiteral("abc123.dat"))),
                         QStringLiteral("Work : Saved : %1").arg(data.filePath(QStringLiteral("abc123-muE.dat")))}));
        QCOMPARE(fileBytes(data.filePath(QStringLiteral("abc123.json"))), meta);
        QCOMPARE(fileBytes(data.filePath(QStringLiteral("abc123.dat"))), sampleBytes());
        const QByteArray processed = fileBytes(data.filePath(QStringLiteral("abc123-muE.dat")));
        QVERIFY(processed.startsWith("## -2407- Spectrum \n## points : "));
        QCOMPARE(processed.count('\n'), 6 + int(w->spectrum().points.size()));
    }

    void savesWithoutMembersDoNothing()
    {
        Work w(-1, QJsonObject());
        QSignalSpy logs(&w, &Work::log);
        const QStringList before = filesBelow(dataPath());
        w.saveMeta();
        w.saveData();
        QCOMPARE(filesBelow(dataPath()), before);
        QCOMPARE(logs.count(), 0);
        // Save XAFS of a work without data writes nothing and says why.
        QSignalSpy status(&w, &Work::status);
        w.saveXAFS();
        QCOMPARE(filesBelow(dataPath()), before);
        QCOMPARE(logs.count(), 1);
        QVERIFY(firstArguments(logs).first().startsWith(QStringLiteral("Work : Not Saved, No Data : ")));
        QCOMPARE(status.count(), 1);
    }

    // Whatever the catalog id holds, the download asks for it as one path
    // segment and nothing is written outside the data directory.
    void hostileIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("saved"); // in the data directory; empty: refused
        QTest::newRow("parent") << "../x" << QStringList{"x-muE.dat", "x.dat", "x.json"};
        QTest::newRow("absolute") << "/etc/x" << QStringList{"x-muE.dat", "x.dat", "x.json"};
        QTest::newRow("sub directory") << "a/b" << QStringList{"b-muE.dat", "b.dat", "b.json"};
        QTest::newRow("backslash") << "a\\b" << QStringList{"b-muE.dat", "b.dat", "b.json"};
        QTest::newRow("dot dot") << ".." << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("NUL") << QString::fromUtf16(u"a\u0000b", 3) << QStringList{"a_b-muE.dat", "a_b.dat", "a_b.json"};
        QTest::newRow("line end") << "a\nb" << QStringList{"a_b-muE.dat", "a_b.dat", "a_b.json"};
        QTest::newRow("right-to-left override")
            << QString::fromUtf16(u"x\u202Etxt") << QStringList{"x_txt-muE.dat", "x_txt.dat", "x_txt.json"};
        QTest::newRow("300 characters") << QString(300, QLatin1Char('y')) << QStringList{};
    }
    void hostileIds()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, saved);
        const QString root = tmp.filePath(
            QStringLiteral("hostile/%1").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        dataDir = root + QStringLiteral("/data/inner");
        QVERIFY(QDir().mkpath(dataDir));
        serve(id, readableArchive());
        auto w = newWork(id);
        const int before = int(server.requests().size());
        QCOMPARE(fetch(*w, QStringLiteral("T-hostile")).handled, 1);
        QCOMPARE(w->readState(), Work::ReadState::Read);
        QCOMPARE(int(server.requests().size()), before + 1);
        const QString target = server.requests().last().target;
        QVERIFY(target.startsWith(QStringLiteral("/download_all/")));
        QCOMPARE(target.count(QLatin1Char('/')), 2);
        QCOMPARE(server.requests().last().id, id);

        QSignalSpy logs(w.get(), &Work::log);
        w->saveMeta();
        w->saveData();
        w->saveXAFS();
        QStringList expected;
        for (const QString &name : saved)
            expected << QStringLiteral("data/inner/") + name;
        QCOMPARE(filesBelow(root), expected);
        if (saved.isEmpty()) {
            QCOMPARE(logs.count(), 3);
            QVERIFY(
                firstArguments(logs).first().startsWith(QStringLiteral("Work : Not Saved, No Safe File Name for [")));
        } else {
            QCOMPARE(logs.count(), 3);
            for (const QString &line : firstArguments(logs))
                QVERIFY(line.startsWith(QStringLiteral("Work : Saved : %1/data/inner/").arg(root)));
        }
    }

    // Two works whose replies are handled back to back, with distinct or even
    // equal tags, both read.
    void twoWorksAtOnce_data()
    {
        QTest::addColumn<QString>("secondTag");
        QTest::newRow("distinct tags") << "T-pair-2";
        QTest::newRow("equal tags") << "T-pair-1";
    }
    void twoWorksAtOnce()
    {
        QFETCH(QString, secondTag);
        serve(QStringLiteral("pair-1"), readableArchive());
        serve(QStringLiteral("pair-2"), readableArchive());
        auto a = newWork(QStringLiteral("pair-1"));
        auto b = newWork(QStringLiteral("pair-2"));
        QSignalSpy got(service.get(), &SearchService::downloadHandled);
        service->startDownload(a.get(), QStringLiteral("T-pair-1"), QStringLiteral("Cu"), QStringLiteral("K"));
        service->startDownload(b.get(), secondTag, QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(QTest::qWaitFor([&]() { return handledFor(got, a.get()) > 0 && handledFor(got, b.get()) > 0; }, 20000));
        QCOMPARE(a->readState(), Work::ReadState::Read);
        QCOMPARE(b->readState(), Work::ReadState::Read);
    }

    // The body is read from memory: a folder where a temporary archive of
    // that tag would go changes nothing.
    void archiveReadFromMemory()
    {
        QVERIFY(QDir().mkpath(QDir(diag()).filePath(QStringLiteral("zipped-T-blocked.zip"))));
        serve(QStringLiteral("blocked"), readableArchive());
        auto w = newWork(QStringLiteral("blocked"));
        const Fetched f = fetch(*w, QStringLiteral("T-blocked"));
        QVERIFY(QDir(diag()).rmdir(QStringLiteral("zipped-T-blocked.zip")));
        QCOMPARE(f.handled, 1);
        for (const QString &line : f.log)
            QVERIFY2(!line.startsWith(QStringLiteral("!!!! ")), qPrintable(line));
        QCOMPARE(w->readState(), Work::ReadState::Read);
    }

    // A repository work searched on an L3 edge ends with L3 checked in its
    // picker and normalised at the L3 edge.
    void searchOnL3Edge()
    {
        const QString hg = QStringLiteral("pf_bl12c_hg_l3.9809");
        serve(QStringLiteral("hg"),
              archive({{metaName, localMeta(QStringLiteral("plain"), hg)}, {hg, sampleBytes(hg)}}));
        auto w = newWork(QStringLiteral("hg"));
        QCOMPARE(fetch(*w, QStringLiteral("T-hg"), QStringLiteral("Hg"), QStringLiteral("L3")).handled, 1);
        QCOMPARE(w->edgeLabel(), QStringLiteral("Hg L3"));
        QCOMPARE(w->hole(), QStringLiteral("L3"));
        // The edge picker opens on the work's choice.
        QCOMPARE(w->pickerEdge(), QStringLiteral("L3"));
        QCOMPARE(w->pickerElement(), 80);
        QCOMPARE(w->spectrum().edgeEnergy, tabulatedEv(QStringLiteral("Hg"), QStringLiteral("L3")));
    }

    void applyEdgeForLocalFiles_data() { addLocalEdgeRows(); }
    void applyEdgeForLocalFiles()
    {
        QFETCH(double, edgeEv);
        QFETCH(QString, label);
        QFETCH(QString, element);
        QFETCH(QString, edge);
        QList<EdgeEntry> near;
        if (element.isEmpty())
            QCOMPARE(xrayData().edgesNear(edgeEv, 25.0, near), qint64(0)); // the premise of the row
        Work w(-1, QJsonObject());
        w.setLocal(QStringLiteral("step.dat"));
        w.setReadSpectrum(stepAt(edgeEv));
        QSignalSpy changed(&w, &Work::changed);
        w.applyEdge(false);
        QCOMPARE(w.edgeLabel(), label);
        QCOMPARE(w.aName(), element);
        QCOMPARE(w.hole(), edge);
        QCOMPARE(changed.count(), 1);
        QVERIFY(changed.first().at(0).value<Work::Aspects>() & Work::Aspect::Edge);
        QVERIFY(w.spectrum().normalised);
        if (element.isEmpty()) {
            QCOMPARE(w.pickerEdge(), QStringLiteral("K"));
            QCOMPARE(w.spectrum().edgeEnergy, -1.0);
        } else {
            QCOMPARE(w.pickerEdge(), QStringLiteral("L3"));
            QCOMPARE(w.pickerElement(), xrayData().elementByName(element).atomicNumber);
            QCOMPARE(w.spectrum().edgeEnergy, tabulatedEv(element, edge));
            QVERIFY(qAbs(w.spectrum().e0 - edgeEv) < 2.0);
        }
    }

    // An element chosen in the edge picker with L3 checked normalises at its
    // L3 edge, and the viewer is told (the edge picker's table: tst_worklist).
    void choosingAnEdge()
    {
        Work w(-1, QJsonObject());
        const double cuL3 = tabulatedEv(QStringLiteral("Cu"), QStringLiteral("L3"));
        w.setReadSpectrum(stepAt(cuL3 + 5.0));
        QSignalSpy changed(&w, &Work::changed);
        w.chooseEdge(29, QStringLiteral("L3"));
        QCOMPARE(w.aName(), QStringLiteral("Cu"));
        QCOMPARE(w.hole(), QStringLiteral("L3"));
        QCOMPARE(w.edgeLabel(), QStringLiteral("Cu L3"));
        QCOMPARE(w.pickerEdge(), QStringLiteral("L3"));
        QCOMPARE(w.pickerElement(), 29);
        QCOMPARE(w.spectrum().edgeEnergy, cuL3);
        QVERIFY(w.spectrum().normalised);
        QCOMPARE(changed.count(), 1);
        QVERIFY(changed.first().at(0).value<Work::Aspects>().toInt() & Work::kDrawingAspects);
    }

    // A shift in eV moves the spectrum and its normalised copy, and is
    // announced once; the same shift again changes nothing.
    void shiftInEv()
    {
        Work w(-1, QJsonObject());
        w.setShiftEv(7.0);
        QSignalSpy changed(&w, &Work::changed);
        w.setShiftEv(2.5);
        QCOMPARE(w.shiftEv(), 2.5);
        QCOMPARE(w.spectrum().dx, 2.5);
        QCOMPARE(w.spectrum().norm.dx, 2.5);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).value<Work::Aspects>(), Work::Aspects(Work::Aspect::Shift));
        w.setShiftEv(2.5);
        QCOMPARE(changed.count(), 1);
    }

    // The parts of the shift: an alignment (setShiftEv) leaves the
    // calibration alone; a shift the user sets puts its change into the
    // calibration and keeps the alignment apart; Clr. E Shift clears both.
    void shiftParts()
    {
        Works list;
        auto *w = new Work(-1, QJsonObject());
        list.addWork(w);
        w->setCalibrationShiftEv(1.0);
        QCOMPARE(w->shiftEv(), 1.0);
        w->setShiftEv(4.0); // aligned by 3 eV
        QCOMPARE(w->calibrationShiftEv(), 1.0);
        QCOMPARE(w->spectrum().alignmentShiftEv(), 3.0);
        w->setUserShiftEv(4.5); // dragged 0.5 eV further
        QCOMPARE(w->shiftEv(), 4.5);
        QCOMPARE(w->spectrum().norm.dx, 4.5);
        QCOMPARE(w->calibrationShiftEv(), 1.5);
        QCOMPARE(w->spectrum().alignmentShiftEv(), 3.0);
        w->setCalibrationShiftEv(2.0); // the alignment stays on top
        QCOMPARE(w->shiftEv(), 5.0);
        list.clearEShift();
        QCOMPARE(w->shiftEv(), 0.0);
        QCOMPARE(w->calibrationShiftEv(), 0.0);
        QCOMPARE(w->spectrum().norm.dx, 0.0);
    }
};

QTEST_MAIN(TestWork)
#include "tst_work.moc"
