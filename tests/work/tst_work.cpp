// The work panel against a real HTTP server on loopback: every metadata
// layout read green, guessed names pink, every kind of failure grey with its
// problem texts and exactly one gotZip(), Retry, the three saves (also for
// hostile catalog ids), the temporary archive, the body cap, and the edge
// set-up of local files.
#include "config/startup.h"
#include "elements/gui/periodictable.h"
#include "elements/xraydata.h"
#include "repository/server.h"
#include "tests/spectrum/synthetic.h"
#include "tests/work/workfixture.h"
#include "work/gui/work.h"

#include <QDirIterator>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace fixture;

namespace {

const QString kDownloading = QStringLiteral("background-color: rgb(255, 243, 162);");
const QString kGreen = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString kPink = QStringLiteral("background-color: rgb(255, 241, 241);");
const QString kGrey = QStringLiteral("background-color: rgb(176, 192, 192);");
const QString kNotNormalised = QStringLiteral("background-color: rgb( 255, 220, 220 );");
const QString kPlacedStyle = QStringLiteral("background-color: rgb(255, 250, 220);");

struct Fetched
{
    QStringList log;
    int gotZip = 0;
};

QStringList firstArguments(const QSignalSpy &spy)
{
    QStringList out;
    for (const QList<QVariant> &args : spy)
        out << args.at(0).toString();
    return out;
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

    QString cwd() const { return tmp.filePath(QStringLiteral("cwd")); }
    // Where a work writes its diagnostic files and temporary archive.
    static QString diag() { return diagnosticsFolder(dataDir); }
    QString dataPath() const { return tmp.filePath(QStringLiteral("data")); }

    // A work as the main window makes it from a catalog document, with its
    // Similarity and Rank styles as the main window's grid leaves them.
    std::unique_ptr<Work> newWork(const QString &id)
    {
        const QJsonObject doc{{QStringLiteral("id"), id},
                              {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}}};
        auto w = std::make_unique<Work>(1, doc);
        w->Similarity->setStyleSheet(kPlacedStyle);
        w->Rank->setStyleSheet(kPlacedStyle);
        w->similarityStyle = kPlacedStyle;
        w->rankStyle = kPlacedStyle;
        return w;
    }

    // Serves `zip` as work `id` with `fault`.
    void serve(const QString &id, const QByteArray &zip, DownloadFault fault = DownloadFault::None)
    {
        server.collection.setArchive(id, zip);
        server.collection.setFault(id, fault);
    }

    // Downloads through getZip (or the Retry action) and waits until the
    // reply is handled; a little longer, so a second gotZip() would show.
    Fetched fetch(Work &w, const QString &tag, const QString &element = QStringLiteral("Cu"),
                  const QString &edge = QStringLiteral("K"), bool retry = false)
    {
        QSignalSpy got(&w, &Work::gotZip);
        QSignalSpy logs(&w, &Work::log);
        if (retry)
            w.retryAction.trigger();
        else
            w.getZip(tag, element, edge);
        got.wait(20000);
        QTest::qWait(50);
        return {firstArguments(logs), int(got.count())};
    }

    void verifyGrey(const Work &w)
    {
        QCOMPARE(w.DataFileName->styleSheet(), kGrey);
        QVERIFY(!w.dataOk);
        QVERIFY(!w.Show->isChecked());
        QVERIFY(!w.Show->isEnabled());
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

    void init() { dataDir = dataPath(); }

    // The temporary archive never stays behind.
    void cleanup()
    {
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
        QCOMPARE(w.No->text(), QStringLiteral("3"));
        QCOMPARE(w.ID->text(), QStringLiteral("a b/c"));
        QCOMPARE(w.Date->text(), QStringLiteral("2021/03/04 05:06:07 "));
        QCOMPARE(w.KeyWords->text(), QStringLiteral("XAFS, Cu K-Edge"));
        QCOMPARE(w.Specimen->text(), QString());
        QCOMPARE(w.zipUrl, server.baseUrl() + QStringLiteral("/download_all/a%20b%2Fc.zip"));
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
        QSignalSpy updated(w.get(), &Work::updated);
        const Fetched f = fetch(*w, QStringLiteral("Searcher-0-1"));
        QCOMPARE(f.gotZip, 1);
        QVERIFY(f.log.contains(QStringLiteral("Work : Success to Receive Any Reply : Searcher-0-1")));
        QCOMPARE(w->DataFileName->styleSheet(), kGreen);
        QCOMPARE(w->DataFileName->text(), dataName);
        QCOMPARE(w->MetaTypeName->text(), metaType);
        QVERIFY(w->dataOk);
        QVERIFY(w->Show->isChecked());
        QVERIFY(w->Show->isEnabled());
        QCOMPARE(w->Edge->text(), QStringLiteral("Cu K"));
        QCOMPARE(w->aName, QStringLiteral("Cu"));
        QCOMPARE(w->hole, QStringLiteral("K"));
        QVERIFY(w->picker()->KEdge->isChecked());
        // Normalised around the tabulated Cu K edge, the normal look restored.
        QVERIFY(w->spectrum.normalised);
        QCOMPARE(w->spectrum.edgeEnergy, tabulatedEv(QStringLiteral("Cu"), QStringLiteral("K")));
        QCOMPARE(w->spectrum.norm.points.size(), w->spectrum.points.size());
        QVERIFY(qAbs(w->spectrum.e0 - tabulatedEv(QStringLiteral("Cu"), QStringLiteral("K"))) < 20.0);
        QCOMPARE(w->Similarity->styleSheet(), kPlacedStyle);
        QCOMPARE(w->Rank->styleSheet(), kPlacedStyle);
        QVERIFY(updated.count() >= 1);
    }

    void guessedNameIsPink()
    {
        serve(QStringLiteral("guessed"),
              archive({{metaName, localMeta(QStringLiteral("guess"), QStringLiteral("sample(1).dat"))},
                       {QStringLiteral("sample_1_.txt"), sampleBytes()}}));
        auto w = newWork(QStringLiteral("guessed"));
        QCOMPARE(fetch(*w, QStringLiteral("T-guess")).gotZip, 1);
        QCOMPARE(w->DataFileName->styleSheet(), kPink);
        QCOMPARE(w->DataFileName->text(), QStringLiteral("sample_1_.txt"));
        QVERIFY(w->dataNameGuessed);
        QVERIFY(w->dataNameFixed);
        QVERIFY(w->dataOk);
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
        QCOMPARE(fetch(*w, tag).gotZip, 1);
        verifyGrey(*w);
        QCOMPARE(w->DataFileName->text(), problems);
        QCOMPARE(w->MetaTypeName->text(), metaType);
        QCOMPARE(QFile::exists(QDir(diag()).filePath(QStringLiteral("err-meta-%1.json").arg(tag))), errMeta);
        if (!errDat.isEmpty()) {
            QCOMPARE(fileBytes(QDir(diag()).filePath(QStringLiteral("err.dat"))), errDat);
            // Save Data still writes the member that did not read.
            w->saveData();
            QCOMPARE(fileBytes(QDir(dataPath()).filePath(id + QStringLiteral(".dat"))), errDat);
        }
    }

    // Every failure of the download itself ends grey with the same two
    // problem texts, and gotZip() comes exactly once; the tooltip of the
    // data-file label and the log say what failed.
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
        QCOMPARE(f.gotZip, 1);
        QVERIFY2(f.log.contains(replyLine.arg(tag)), qPrintable(f.log.join(QLatin1Char('\n'))));
        QVERIFY(f.log.contains(QStringLiteral("Received File Names in Work: %1 : ").arg(tag)));
        verifyGrey(*w);
        QCOMPARE(w->DataFileName->text(), QStringLiteral("No Meta, No Data in Work"));
        QCOMPARE(w->MetaTypeName->text(), QStringLiteral("No Meta"));
        QCOMPARE(w->Edge->text(), QStringLiteral("--"));
        // Every failure has its text; a dropped connection says what the
        // network layer says.
        QVERIFY(!w->failure.isEmpty());
        QVERIFY2(w->failure.startsWith(failure), qPrintable(w->failure));
        QCOMPARE(w->DataFileName->toolTip(), w->failure);
        QVERIFY(f.log.contains(QStringLiteral("Work : Download Failed : %1 : %2").arg(tag, w->failure)));
        QVERIFY(w->members.isEmpty());
    }

    // A slow body is still downloading (yellow) while it trickles, and reads
    // green once complete.
    void slowReplyTrickles()
    {
        serve(QStringLiteral("slow"), readableArchive(), DownloadFault::Slow);
        auto w = newWork(QStringLiteral("slow"));
        QSignalSpy got(w.get(), &Work::gotZip);
        QSignalSpy answered(&server, &RepositoryServer::requestHandled);
        w->getZip(QStringLiteral("T-slow"), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(answered.wait(10000));
        QTest::qWait(100);
        QCOMPARE(got.count(), 0);
        QCOMPARE(w->DataFileName->styleSheet(), kDownloading);
        QVERIFY(got.wait(20000));
        QCOMPARE(w->DataFileName->styleSheet(), kGreen);
        QCOMPARE(got.count(), 1);
    }

    // A work deleted (its list cleared) while it downloads hears nothing more.
    void deletedWhileDownloading()
    {
        serve(QStringLiteral("gone"), readableArchive(), DownloadFault::Slow);
        auto w = newWork(QStringLiteral("gone"));
        QSignalSpy answered(&server, &RepositoryServer::requestHandled);
        QSignalSpy closed(&server, &RepositoryServer::downloadClosed);
        w->getZip(QStringLiteral("T-gone"), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(answered.wait(10000));
        w.reset();
        QVERIFY(closed.wait(10000));
        QTest::qWait(50);
    }

    // A download that stops sending is given up after the transfer timeout.
    void stalledReplyIsGivenUp()
    {
        serve(QStringLiteral("stall"), readableArchive(), DownloadFault::Stall);
        auto w = newWork(QStringLiteral("stall"));
        w->transferTimeoutMs = 300;
        const Fetched f = fetch(*w, QStringLiteral("T-stall"));
        QCOMPARE(f.gotZip, 1);
        QVERIFY(f.log.first().startsWith(QStringLiteral("Work : Reply Error : T-stall : ")));
        QCOMPARE(w->downloadEndReason, QStringLiteral("timed out: nothing received in 0.3 s"));
        verifyGrey(*w);
    }

    // A download that delivers less than 1 KiB in the stall timeout is
    // abandoned with its reason; the next one goes through a fresh network
    // manager and reads.
    void drippingReplyIsAbandoned()
    {
        serve(QStringLiteral("drip"), readableArchive(), DownloadFault::Drip);
        auto w = newWork(QStringLiteral("drip"));
        w->stallTimeoutMs = 300;
        QSignalSpy got(w.get(), &Work::gotZip);
        QSignalSpy logs(w.get(), &Work::log);
        w->getZip(QStringLiteral("T-drip"), QStringLiteral("Cu"), QStringLiteral("K"));
        const QNetworkAccessManager *first = w->netManager.get();
        QVERIFY(first);
        QVERIFY(got.wait(20000));
        Fetched f{firstArguments(logs), int(got.count())};
        QCOMPARE(f.gotZip, 1);
        QVERIFY2(f.log.contains(QStringLiteral("Work : Reply Abandoned : T-drip : stalled: less than 1 KiB in 0.3 s")),
                 qPrintable(f.log.join(QLatin1Char('\n'))));
        QCOMPARE(w->downloadEndReason, QStringLiteral("stalled: less than 1 KiB in 0.3 s"));
        // The row's failure text names the reason too.
        QCOMPARE(w->failure, QStringLiteral("stalled: less than 1 KiB in 0.3 s"));
        verifyGrey(*w);
        QVERIFY(w->netManager.get() != first);

        server.collection.setFault(QStringLiteral("drip"), DownloadFault::None);
        f = fetch(*w, QString(), QString(), QString(), true);
        QCOMPARE(f.gotZip, 1);
        QCOMPARE(w->DataFileName->styleSheet(), kGreen);
        QVERIFY(w->downloadEndReason.isEmpty());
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
        QCOMPARE(fetch(*w, QStringLiteral("T-extra")).gotZip, 1);
        QCOMPARE(w->DataFileName->styleSheet(), kGreen);
        QCOMPARE(w->members.size(), 3);
        QVERIFY(w->members.at(1).dropped);
        QVERIFY(w->members.at(1).data.isEmpty());
        QCOMPARE(w->members.at(0).data, meta);
        QCOMPARE(w->members.at(2).data, sampleBytes());
        QCOMPARE(w->memberHold.bytes(), qint64(meta.size() + sampleBytes().size()));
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
        QCOMPARE(fetch(*w, QStringLiteral("T-chunked")).gotZip, 1);
        QCOMPARE(w->DataFileName->styleSheet(), kGreen);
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
        w->maxBodyBytes = 4000;
        const Fetched f = fetch(*w, QStringLiteral("T-big"));
        QCOMPARE(f.gotZip, 1);
        QVERIFY2(f.log.contains(QStringLiteral("Work : Reply Body Over 4000 Bytes Abandoned : T-big")),
                 qPrintable(f.log.join(QLatin1Char('\n'))));
        verifyGrey(*w);
        QVERIFY(w->members.isEmpty());
    }

    // Retry after a failure reads the new archive; a retry of a read work
    // appends the members once more.
    void retryAppendsMembers()
    {
        serve(QStringLiteral("retry"), readableArchive(), DownloadFault::ServerError);
        auto w = newWork(QStringLiteral("retry"));
        QCOMPARE(fetch(*w, QStringLiteral("T-retry")).gotZip, 1);
        verifyGrey(*w);

        server.collection.setFault(QStringLiteral("retry"), DownloadFault::None);
        QSignalSpy verbose(w.get(), &Work::vlog);
        Fetched f = fetch(*w, QString(), QString(), QString(), true);
        QCOMPARE(f.gotZip, 1);
        QCOMPARE(firstArguments(verbose), QStringList{QStringLiteral("GetZip Again : T-retry : %1").arg(w->zipUrl)});
        QCOMPARE(w->DataFileName->styleSheet(), kGreen);
        QVERIFY(w->Show->isEnabled());
        QCOMPARE(w->members.size(), 2);

        f = fetch(*w, QString(), QString(), QString(), true);
        QCOMPARE(f.gotZip, 1);
        QCOMPARE(w->members.size(), 4);
        QVERIFY(f.log.contains(
            QStringLiteral("Received File Names in Work: T-retry : %1, %2, %1, %2").arg(metaName, sampleName)));
        QCOMPARE(w->metaIndex, 2);
        QCOMPARE(w->dataIndex, 1);
        QVERIFY(w->dataOk);
    }

    void retryOfALocalWorkDoesNothing()
    {
        Work w(-1, QJsonObject());
        const QString style = w.DataFileName->styleSheet();
        const int before = int(server.requests().size());
        QSignalSpy verbose(&w, &Work::vlog);
        w.retryAction.trigger();
        QTest::qWait(50);
        QCOMPARE(w.DataFileName->styleSheet(), style);
        QCOMPARE(verbose.count(), 0);
        QCOMPARE(int(server.requests().size()), before);
    }

    // A download that stalls ends by its transfer timeout and says so.
    void stalledDownloadTimesOut()
    {
        serve(QStringLiteral("stalls"), readableArchive(), DownloadFault::Stall);
        auto w = newWork(QStringLiteral("stalls"));
        w->transferTimeoutMs = 300;
        const Fetched f = fetch(*w, QStringLiteral("T-stall"));
        QCOMPARE(f.gotZip, 1);
        verifyGrey(*w);
        QCOMPARE(w->failure, QStringLiteral("timed out after 1 s"));
        QCOMPARE(w->DataFileName->toolTip(), w->failure);
        QVERIFY(f.log.contains(QStringLiteral("Work : Download Failed : T-stall : timed out after 1 s")));
    }

    // Stop aborts a running download: the row ends grey with "stopped".
    void stoppedDownloadSaysStopped()
    {
        serve(QStringLiteral("stopped"), readableArchive(), DownloadFault::Stall);
        auto w = newWork(QStringLiteral("stopped"));
        QSignalSpy got(w.get(), &Work::gotZip);
        w->getZip(QStringLiteral("T-stop"), QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(w->stopDownload());
        if (got.count() == 0)
            QVERIFY(got.wait(5000));
        QCOMPARE(got.count(), 1);
        verifyGrey(*w);
        QCOMPARE(w->failure, QStringLiteral("stopped"));
        QCOMPARE(w->DataFileName->text(), QStringLiteral("stopped"));
        QVERIFY(!w->stopDownload()); // nothing runs any more
    }

    void savesWriteIntoTheDataDirectory()
    {
        const QByteArray meta = localMeta(QStringLiteral("plain"), sampleName);
        serve(QStringLiteral("abc123"), archive({{metaName, meta}, {sampleName, sampleBytes()}}));
        auto w = newWork(QStringLiteral("abc123"));
        QCOMPARE(fetch(*w, QStringLiteral("T-save")).gotZip, 1);
        QVERIFY(w->dataOk);
        QSignalSpy logs(w.get(), &Work::log);
        w->SaveMeta->click();
        w->SaveData->click();
        w->SaveXAFS->click();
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
        QCOMPARE(processed.count('\n'), 6 + int(w->spectrum.points.size()));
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
        QCOMPARE(fetch(*w, QStringLiteral("T-hostile")).gotZip, 1);
        QCOMPARE(w->DataFileName->styleSheet(), kGreen);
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
    // equal tags, both read and leave no temporary archive.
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
        QSignalSpy gotA(a.get(), &Work::gotZip);
        QSignalSpy gotB(b.get(), &Work::gotZip);
        a->getZip(QStringLiteral("T-pair-1"), QStringLiteral("Cu"), QStringLiteral("K"));
        b->getZip(secondTag, QStringLiteral("Cu"), QStringLiteral("K"));
        QVERIFY(QTest::qWaitFor([&]() { return gotA.count() > 0 && gotB.count() > 0; }, 20000));
        QCOMPARE(a->DataFileName->styleSheet(), kGreen);
        QCOMPARE(b->DataFileName->styleSheet(), kGreen);
    }

    // The temporary archive cannot be written: logged, and the body is read
    // from memory all the same.
    void temporaryArchiveNotWritable()
    {
        QVERIFY(QDir().mkpath(QDir(diag()).filePath(QStringLiteral("zipped-T-blocked.zip"))));
        serve(QStringLiteral("blocked"), readableArchive());
        auto w = newWork(QStringLiteral("blocked"));
        const Fetched f = fetch(*w, QStringLiteral("T-blocked"));
        QVERIFY(QDir(diag()).rmdir(QStringLiteral("zipped-T-blocked.zip")));
        QCOMPARE(f.gotZip, 1);
        QVERIFY(
            f.log.contains(QStringLiteral("!!!! Can't write : %1").arg(QDir(diag()).filePath("zipped-T-blocked.zip"))));
        QCOMPARE(w->DataFileName->styleSheet(), kGreen);
    }

    // A repository work searched on an L3 edge ends with L3 checked in its
    // picker and normalised at the L3 edge.
    void searchOnL3Edge()
    {
        const QString hg = QStringLiteral("pf_bl12c_hg_l3.9809");
        serve(QStringLiteral("hg"),
              archive({{metaName, localMeta(QStringLiteral("plain"), hg)}, {hg, sampleBytes(hg)}}));
        auto w = newWork(QStringLiteral("hg"));
        QCOMPARE(fetch(*w, QStringLiteral("T-hg"), QStringLiteral("Hg"), QStringLiteral("L3")).gotZip, 1);
        QCOMPARE(w->Edge->text(), QStringLiteral("Hg L3"));
        QCOMPARE(w->hole, QStringLiteral("L3"));
        // No picker is built until it is needed; then it shows the work's edge.
        QVERIFY(!w->edgePicker);
        QVERIFY(w->picker()->L3Edge->isChecked());
        QCOMPARE(w->picker()->selectedNumber, 80);
        QCOMPARE(w->spectrum.edgeEnergy, tabulatedEv(QStringLiteral("Hg"), QStringLiteral("L3")));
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
        w.isLocal = true;
        w.spectrum = stepAt(edgeEv);
        w.dataOk = true;
        QSignalSpy updated(&w, &Work::updated);
        w.applyEdge(false);
        QCOMPARE(w.Edge->text(), label);
        QCOMPARE(w.aName, element);
        QCOMPARE(w.hole, edge);
        QCOMPARE(updated.count(), 1);
        QVERIFY(w.spectrum.normalised);
        if (element.isEmpty()) {
            QVERIFY(w.picker()->KEdge->isChecked());
            QCOMPARE(w.spectrum.edgeEnergy, -1.0);
        } else {
            QVERIFY(w.picker()->L3Edge->isChecked());
            QCOMPARE(w.picker()->selectedNumber, xrayData().elementByName(element).atomicNumber);
            QCOMPARE(w.spectrum.edgeEnergy, tabulatedEv(element, edge));
            QVERIFY(qAbs(w.spectrum.e0 - edgeEv) < 2.0);
        }
    }

    // Choosing an element in the picker with L3 checked normalises at its L3
    // edge, and the viewer is told.
    void pickingAnEdge()
    {
        Work w(-1, QJsonObject());
        const double cuL3 = tabulatedEv(QStringLiteral("Cu"), QStringLiteral("L3"));
        w.spectrum = stepAt(cuL3 + 5.0);
        w.dataOk = true;
        w.picker()->L3Edge->setChecked(true);
        QSignalSpy updated(&w, &Work::updated);
        w.picker()->buttonsCtrl.selectNewB(28);
        QCOMPARE(w.aName, QStringLiteral("Cu"));
        QCOMPARE(w.hole, QStringLiteral("L3"));
        QCOMPARE(w.Edge->text(), QStringLiteral("Cu L3"));
        QCOMPARE(w.spectrum.edgeEnergy, cuL3);
        QVERIFY(w.spectrum.normalised);
        QCOMPARE(updated.count(), 1);
    }

    void shiftText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("shift");
        QTest::newRow("number") << "2.5" << 2.5;
        QTest::newRow("no number") << "abc" << 0.0;
    }
    void shiftText()
    {
        QFETCH(QString, text);
        QFETCH(double, shift);
        Work w(-1, QJsonObject());
        w.spectrum.dx = 7.0;
        QSignalSpy updated(&w, &Work::updated);
        w.ShiftEeV->setText(text);
        w.newShift();
        QCOMPARE(w.spectrum.dx, shift);
        QCOMPARE(w.spectrum.norm.dx, shift);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(w.ShiftEeV->text(), text);
    }

    // A style sheet set on a form widget before it is ever shown is kept and
    // drawn once the widget is shown (as the local list shows a work's row),
    // and so is one set while it is shown.
    void styleSetBeforeShownIsDrawn()
    {
        Work w(-1, QJsonObject());
        w.No->setText(QString());
        w.No->setStyleSheet(QStringLiteral("background-color: rgb(10, 200, 30);"));
        QCOMPARE(w.No->styleSheet(), QStringLiteral("background-color: rgb(10, 200, 30);"));
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        layout->addWidget(w.No);
        row.resize(80, 30);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(w.No->grab().toImage().pixelColor(2, 2), QColor(10, 200, 30));
        w.No->setStyleSheet(QStringLiteral("background-color: rgb(200, 20, 40);"));
        QCOMPARE(w.No->grab().toImage().pixelColor(2, 2), QColor(200, 20, 40));
        w.No->setParent(&w);
    }
};

QTEST_MAIN(TestWork)
#include "tst_work.moc"
