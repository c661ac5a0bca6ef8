// The network side of a download without widgets, against the loopback
// repository and its faults: the watch that abandons a reply that stalls,
// whose headers are too large or never end, or that is redirected elsewhere
// than to the same scheme; the members a work keeps and the memory bound over
// all works, and over the archives unpacked at once; saves that never
// overwrite another work's file.
#include "repository/server.h"
#include "spectrum/spectrum.h"
#include "tests/work/workfixture.h"
#include "testsupport/zipbuilder.h"
#include "work/budget.h"
#include "net/replywatch.h"
#include "work/reading.h"
#include "work/saving.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace fixture;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ZipMember member(const QString &name, const QByteArray &data)
{
    ZipMember m;
    m.name = name;
    m.data = data;
    return m;
}

// What one watched download of `id` from `server` handed over.
ReceivedBody download(const RepositoryServer &server, const QString &id, const ReplyLimits &limits)
{
    auto *manager = new QNetworkAccessManager;
    QNetworkReply *reply = getWatched(*manager, QUrl(downloadUrl(server.baseUrl(), id)), limits);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(20000);
    const ReceivedBody received = receivedBody(reply);
    retireNetworkManager(manager, received);
    return received;
}

} // namespace

class TestDownload : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        loadBuiltInXrayData();
    }

    // Every misbehaving answer ends with its reason; good ones hand over
    // the whole archive.
    void watchedDownload_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("reason"); // %1: the server's address
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<bool>("bad");
        // The stall timeout: short where the stall rule is what ends the
        // reply, long where the reply ends by itself (Qt reads header blocks
        // byte by byte, slowly on a loaded machine).
        QTest::addColumn<int>("stallMs");
        QTest::newRow("good") << int(DownloadFault::None) << QString() << QStringList() << false << 20000;
        QTest::newRow("slow but flowing") << int(DownloadFault::Slow) << QString() << QStringList() << false << 300;
        QTest::newRow("a byte a second") << int(DownloadFault::Drip) << "stalled: less than 1 KiB in 0.3 s"
                                         << QStringList() << true << 300;
        QTest::newRow("silent after a quarter")
            << int(DownloadFault::Stall) << "stalled: less than 1 KiB in 0.3 s" << QStringList() << true << 300;
        QTest::newRow("endless header") << int(DownloadFault::EndlessHeaders)
                                        << "stalled: headers not complete in 0.3 s" << QStringList() << true << 300;
        QTest::newRow("1000 header lines")
            << int(DownloadFault::ManyHeaders) << "headers over 100 lines (or none)" << QStringList() << true << 20000;
        QTest::newRow("120 KiB of headers")
            << int(DownloadFault::HugeHeaders) << "headers over 64 KiB" << QStringList() << true << 20000;
        QTest::newRow("redirect, same scheme")
            << int(DownloadFault::Redirect) << QString()
            << QStringList{"redirected to %1/download_all/w.zip?redirected"} << false << 20000;
        QTest::newRow("redirect to https")
            << int(DownloadFault::RedirectScheme)
            << "redirect to https%2/download_all/w.zip?redirected refused: a change of scheme from http to https"
            << QStringList{"redirected to https%2/download_all/w.zip?redirected, refused: a change of scheme from http "
                           "to https"}
            << true << 20000;
        QTest::newRow("redirect to file://")
            << int(DownloadFault::RedirectFile)
            << "redirect to file:///etc/passwd refused: only http and https are followed, not file"
            << QStringList{"redirected to file:///etc/passwd, refused: only http and https are followed, not file"}
            << true << 20000;
    }
    void watchedDownload()
    {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        QFETCH(QStringList, notes);
        QFETCH(bool, bad);
        QFETCH(int, stallMs);
        // A server of its own: its end closes what a fault left open.
        RepositoryServer server;
        server.slowDurationMs = 600;
        const QByteArray zip = readableArchive();
        server.collection.setArchive(QStringLiteral("w"), zip);
        server.collection.setFault(QStringLiteral("w"), DownloadFault(fault));
        QVERIFY(server.listen(0));
        const QString base = server.baseUrl();
        const auto fill = [&base](QString t) {
            return t.replace(QLatin1String("%1"), base).replace(QLatin1String("%2"), base.mid(4));
        };
        for (QString &n : notes)
            n = fill(n);

        ReplyLimits limits;
        limits.stallMs = stallMs;
        const ReceivedBody r = download(server, QStringLiteral("w"), limits);
        QCOMPARE(r.endReason, fill(reason));
        QCOMPARE(r.notes, notes);
        QCOMPARE(replyWentBad(r), bad);
        QCOMPARE(r.body, bad ? QByteArray() : zip);
        QVERIFY(!r.abandoned);
    }

    // Nothing at all for the transfer time-out: timed out, whatever the
    // stall rule says.
    void nothingForTheTimeoutIsTimedOut()
    {
        RepositoryServer server;
        server.collection.setArchive(QStringLiteral("w"), readableArchive());
        server.collection.setFault(QStringLiteral("w"), DownloadFault::Stall);
        QVERIFY(server.listen(0));
        ReplyLimits limits;
        limits.transferTimeoutMs = 300;
        const ReceivedBody r = download(server, QStringLiteral("w"), limits);
        QCOMPARE(r.endReason, QStringLiteral("timed out: nothing received in 0.3 s"));
        QVERIFY(replyWentBad(r));
    }

    // The body cap names its reason too, and marks the reply abandoned for
    // the size line of the reading.
    void bodyOverTheCap()
    {
        RepositoryServer server;
        server.collection.setArchive(QStringLiteral("w"), readableArchive());
        QVERIFY(server.listen(0));
        ReplyLimits limits;
        limits.bodyCap = 2048;
        const ReceivedBody r = download(server, QStringLiteral("w"), limits);
        QCOMPARE(r.endReason, QStringLiteral("body over 2 KiB"));
        QVERIFY(r.abandoned);
        QCOMPARE(r.bodyCap, qint64(2048));
    }

    // A reply abandoned for a stall is logged with its reason by the reading.
    void readingLogsTheReason()
    {
        ReceivedBody reply;
        reply.networkError = int(QNetworkReply::OperationCanceledError);
        reply.errorString = QStringLiteral("Operation canceled");
        reply.endReason = QStringLiteral("stalled: less than 1 KiB in 60 s");
        reply.notes = QStringList{QStringLiteral("redirected to http://127.0.0.1:1/x.zip")};
        reply.body = readableArchive(); // never unpacked once abandoned
        ReplyContext ctx;
        ctx.downloadTag = QStringLiteral("T-1");
        ctx.rules = ResolveRules::configured();
        ctx.workDir = tmp.path();
        QList<ZipMember> members;
        DataNameFlags flags;
        XafsSpectrum spectrum;
        const ReplyOutcome out = readReply(reply, ctx, members, flags, spectrum);
        const QStringList lines = texts(out.lines);
        QVERIFY2(lines.contains(QStringLiteral("Work : Redirect : T-1 : redirected to http://127.0.0.1:1/x.zip")),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QVERIFY(lines.contains(QStringLiteral("Work : Reply Abandoned : T-1 : stalled: less than 1 KiB in 60 s")));
        QCOMPARE(out.endReason, reply.endReason);
        QVERIFY(members.isEmpty());
        QCOMPARE(out.state, ReadState::NotRead);
    }

    void redirectAllowed_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("why"); // empty: followed
        QTest::newRow("http to http, other host") << "http://a.example/x"
                                                  << "http://b.example/y" << QString();
        QTest::newRow("https to https") << "https://a.example/x"
                                        << "https://b.example/y" << QString();
        QTest::newRow("scheme in capitals") << "HTTPS://a.example/x"
                                            << "https://a.example/y" << QString();
        QTest::newRow("downgrade") << "https://a.example/x"
                                   << "http://a.example/x"
                                   << "a downgrade from https to http";
        QTest::newRow("upgrade") << "http://a.example/x"
                                 << "https://a.example/x"
                                 << "a change of scheme from http to https";
        QTest::newRow("file") << "https://a.example/x"
                              << "file:///etc/passwd"
                              << "only http and https are followed, not file";
        QTest::newRow("ftp") << "http://a.example/x"
                             << "ftp://a.example/x"
                             << "only http and https are followed, not ftp";
        QTest::newRow("no host") << "http://a.example/x"
                                 << "http:///x"
                                 << "no host";
    }
    void redirectAllowed()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, why);
        QString reason = QStringLiteral("unset");
        QCOMPARE(::redirectAllowed(QUrl(from), QUrl(to), &reason), why.isEmpty());
        QCOMPARE(reason, why);
    }

    void stallTimeoutFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ms"); // -1: refused
        QTest::newRow("60") << "60" << 60000;
        QTest::newRow("fraction") << "0.5" << 500;
        QTest::newRow("blanks") << " 2 " << 2000;
        QTest::newRow("zero") << "0" << -1;
        QTest::newRow("negative") << "-1" << -1;
        QTest::newRow("word") << "soon" << -1;
        QTest::newRow("over a day") << "86401" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void stallTimeoutFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, ms);
        int got = -1;
        QCOMPARE(::stallTimeoutFromText(text, got), ms >= 0);
        QCOMPARE(got, ms);
    }

    // After reading only the metadata and data members keep their bytes;
    // over the bound for all works those go too, with a line for the log,
    // and the saves then refuse to write them.
    void keptMembers_data()
    {
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<bool>("fits");
        QTest::newRow("room for both") << qint64(100) << true;
        QTest::newRow("exactly full") << qint64(6) << true;
        QTest::newRow("one byte short") << qint64(5) << false;
    }
    void keptMembers()
    {
        QFETCH(qint64, cap);
        QFETCH(bool, fits);
        MemberBudget budget(cap);
        QList<ZipMember> members{member(QStringLiteral("meta.json"), "{}"),
                                 member(QStringLiteral("big.bin"), "123456789"),
                                 member(QStringLiteral("a.dat"), "1 2\n")};
        QStringList lines;
        {
            MemberHold hold(&budget);
            lines = texts(keepNeededMembers(members, 0, 2, hold, QStringLiteral("T-9")));
            QCOMPARE(members.size(), 3);
            QVERIFY(members.at(1).dropped);
            QVERIFY(members.at(1).data.isEmpty());
            QCOMPARE(members.at(1).name, QStringLiteral("big.bin"));
            QCOMPARE(!members.at(0).dropped, fits);
            QCOMPARE(!members.at(2).dropped, fits);
            QCOMPARE(budget.held(), fits ? qint64(6) : qint64(0)); // "{}" and "1 2\n"
            QCOMPARE(hold.bytes(), budget.held());
        }
        QCOMPARE(budget.held(), qint64(0)); // given back with the hold
        QCOMPARE(lines,
                 fits ? QStringList()
                      : QStringList{QStringLiteral(
                            "Work : Members Dropped, All Works Hold Their Limit of 0 MiB : T-9 : 6 bytes")});
        // A dropped member is neither saved nor found by name.
        QCOMPARE(findMember(members, QStringLiteral("big.bin")), -1);
        const QString dir = tmp.filePath(QStringLiteral("kept-%1").arg(cap));
        QVERIFY(QDir().mkpath(dir));
        const SaveResult meta = saveMetaMember(members, 0, QStringLiteral("kept%1").arg(cap), dir);
        QCOMPARE(meta.written, fits);
        if (!fits) {
            QCOMPARE(
                meta.logLine,
                QStringLiteral("Work : Not Saved, Member meta.json Was Dropped to Bound Memory : kept%1").arg(cap));
            QVERIFY(QDir(dir).isEmpty());
        }
    }

    // The bound of the configuration, in MiB.
    void configuredBound()
    {
        Config cfg;
        QCOMPARE(configuredMemberMemoryBytes(cfg), kDefaultMemberMemoryBytes);
        cfg.set(QStringLiteral("MEMBER_MEMORY_LIMIT_MB"), QStringLiteral("64"), QStringLiteral(" 64"));
        QCOMPARE(configuredMemberMemoryBytes(cfg), qint64(64) * 1024 * 1024);
        cfg.set(QStringLiteral("MEMBER_MEMORY_LIMIT_MB"), QStringLiteral("lots"), QStringLiteral(" lots"));
        QCOMPARE(configuredMemberMemoryBytes(cfg), kDefaultMemberMemoryBytes);
    }

    // Two identifiers of one file name: the second save is refused, the
    // first work's file stays; the same work may save again.
    void savesNeverOverwriteAnotherWork()
    {
        savedFilesOfThisRun().clear();
        const QString dir = tmp.filePath(QStringLiteral("saves"));
        QVERIFY(QDir().mkpath(dir));
        const QList<ZipMember> first{member(QStringLiteral("m.json"), "first"),
                                     member(QStringLiteral("d.dat"), "1 2\n")};
        const QList<ZipMember> second{member(QStringLiteral("m.json"), "second"),
                                      member(QStringLiteral("d.dat"), "3 4\n")};

        QVERIFY(saveMetaMember(first, 0, QStringLiteral("a/b"), dir).written);
        const SaveResult other = saveMetaMember(second, 0, QStringLiteral("c/b"), dir);
        QVERIFY(!other.written);
        QVERIFY(!other.attempted);
        QCOMPARE(other.logLine,
                 QStringLiteral("Work : Not Saved, %1 Was Saved for Another Work [a/b] : c/b")
                     .arg(dir + QStringLiteral("/b.json")));
        QCOMPARE(fileBytes(dir + QStringLiteral("/b.json")), QByteArray("first"));
        QVERIFY(saveMetaMember(second, 0, QStringLiteral("a/b"), dir).written); // the same work again
        QCOMPARE(fileBytes(dir + QStringLiteral("/b.json")), QByteArray("second"));

        QVERIFY(saveDataMember(first, 1, QStringLiteral("dup.1"), dir).written);
        QVERIFY(!saveDataMember(second, 1, QStringLiteral("dup.2"), dir).written);
        QCOMPARE(fileBytes(dir + QStringLiteral("/dup.dat")), QByteArray("1 2\n"));
        // A file of an earlier run (not saved by this one) is replaced as before.
        savedFilesOfThisRun().clear();
        QVERIFY(saveDataMember(second, 1, QStringLiteral("dup.2"), dir).written);
        QCOMPARE(fileBytes(dir + QStringLiteral("/dup.dat")), QByteArray("3 4\n"));
    }

    // Members refused for their size are named, counted and logged.
    void membersRefusedForSizeAreLogged()
    {
        ZipBuilder b;
        b.add("meta.json", "{}", 0);
        b.add("huge.bin", QByteArray(64, 'x'), 8);
        QByteArray zip = b.build();
        // The second entry claims 600 MiB uncompressed.
        ZipBuilder::set32(zip, b.layout.at(1).centralEntry + 24, 600u * 1024u * 1024u);
        QList<ZipMember> members;
        ZipReport report;
        extractAllFromBuffer(zip.constData(), zip.size(), members, &report);
        QCOMPARE(report.tooLarge, 1);
        QCOMPARE(members.size(), 1);

        members.clear();
        QList<LogLine> lines;
        unpackBody(zip, QStringLiteral("T-2"), members, lines);
        QCOMPARE(texts(lines),
                 (QStringList{QStringLiteral("Work : Member Left Out : T-2 : huge.bin : larger than 512 MiB"),
                              QStringLiteral("Work : 1 Members Over 512 MiB Each Left Out : T-2")}));
    }

    // Readings on several threads unpack no more at once than one archive
    // may: a body that can unpack to the whole of it keeps another reading
    // waiting until its reservation goes; small bodies go side by side.
    void unpackingAtOnceStaysWithinOneArchive()
    {
        const QByteArray small(20 * 1024, 'z');
        std::atomic<bool> reserved{false};
        {
            auto whole = std::make_unique<UnpackReservation>(QByteArray(int(ZIP_MAX_ARCHIVE_SIZE / 1032) + 1, 'z'));
            std::unique_ptr<QThread> other(QThread::create([&small, &reserved]() {
                const UnpackReservation r(small);
                reserved = true;
            }));
            other->start();
            QTest::qWait(200);
            QVERIFY(!reserved);
            whole.reset();
            QVERIFY(other->wait(10000));
            QVERIFY(reserved);
        }
        const UnpackReservation first(small);
        reserved = false;
        std::unique_ptr<QThread> second(QThread::create([&small, &reserved]() {
            const UnpackReservation r(small);
            reserved = true;
        }));
        second->start();
        QVERIFY(second->wait(10000));
        QVERIFY(reserved);
    }
};

QTEST_MAIN(TestDownload)
#include "tst_download.moc"
