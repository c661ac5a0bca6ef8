// Failure texts of downloads: the order of the checks and the archive states.
#include "comLib/unzip.h"
#include "work/failure.h"

#include <QtTest>

// Checks the words shown for a failed download, the archive state behind them and the progress
// text. Qt Test runs a slot once for each row of the slot with the same name plus _data, and
// QFETCH finds the columns by name and type, so both halves must change together. The expected
// texts depend on the order in which downloadFailureText looks at the facts, so several rows set
// more than one cause. ArchiveState is declared as a metatype because a test column stores it in a
// QVariant. The cases share no state and can run in any order.
Q_DECLARE_METATYPE(ArchiveState)

class TestFailure : public QObject
{
    Q_OBJECT

private slots:
    void texts_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("networkError");
        QTest::addColumn<QString>("errorString");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<int>("httpStatus");
        QTest::addColumn<QString>("httpReason");
        QTest::addColumn<bool>("abandoned");
        QTest::addColumn<ArchiveState>("archive");
        QTest::addColumn<bool>("dataFound");
        QTest::addColumn<bool>("dataRead");
        QTest::addColumn<QString>("text");
        const ArchiveState whole = ArchiveState::Whole, none = ArchiveState::NotRead;
        // With nothing wrong the text is empty, which is how a caller tells success from failure.
        QTest::newRow("read") << false << 0 << "" << false << 200 << "OK" << false << whole << true << true << "";
        // The network error 401 and its text are set as well, yet the HTTP status decides. An
        // empty reason leaves no blank after the number.
        QTest::newRow("500 without reason")
            << false << 401 << "Server error" << false << 500 << "" << false << none << false << false << "HTTP 500";
        QTest::newRow("404 with reason") << false << 203 << "Not found" << false << 404 << "Not Found" << false << none
                                         << false << false << "HTTP 404 Not Found";
        // Stopping also leaves error 5, "Operation canceled", so the flag has to be looked at
        // before the error.
        QTest::newRow("stopped wins") << true << 5 << "Operation canceled" << false << 0 << "" << false << none << false
                                      << false << "stopped";
        // The error and its text equal those of the row above; timedOut alone changes the result.
        QTest::newRow("timeout") << false << 5 << "Operation canceled" << true << 0 << "" << false << none << false
                                 << false << "timed out after 120 s";
        // A server that answered 503 is named even though the time ran out too. With the two
        // checks swapped this row would give the timeout text.
        QTest::newRow("status before timeout") << false << 5 << "" << true << 503 << "Service Unavailable" << false
                                               << none << false << false << "HTTP 503 Service Unavailable";
        // Status 200 is no failure, so the abandoned flag decides. If the network error came
        // first, the text would be "network error 5".
        QTest::newRow("too large") << false << 5 << "" << false << 200 << "OK" << true << none << false << false
                                   << "larger than 100 bytes, abandoned";
        QTest::newRow("connection refused") << false << 1 << "Connection refused" << false << 0 << "" << false << none
                                            << false << false << "Connection refused";
        QTest::newRow("error without text")
            << false << 99 << "" << false << 0 << "" << false << none << false << false << "network error 99";
        // From here on the transfer itself succeeded, error 0 and status 200, so the archive state
        // decides.
        QTest::newRow("html page") << false << 0 << "" << false << 200 << "OK" << false << ArchiveState::NotZip << false
                                   << false << "not a zip archive";
        QTest::newRow("half an archive") << false << 0 << "" << false << 200 << "OK" << false << ArchiveState::CutShort
                                         << false << false << "archive cut short";
        QTest::newRow("empty") << false << 0 << "" << false << 200 << "OK" << false << ArchiveState::Empty << false
                               << false << "empty reply";
        QTest::newRow("no data member") << false << 0 << "" << false << 200 << "OK" << false << whole << false << false
                                        << "no data file in the archive";
        // The member was found but not read, a different text from the row above, where dataFound
        // is false.
        QTest::newRow("data unreadable") << false << 0 << "" << false << 200 << "OK" << false << whole << true << false
                                         << "data file not readable as XAFS data";
    }
    void texts()
    {
        QFETCH(bool, stopped);
        QFETCH(int, networkError);
        QFETCH(QString, errorString);
        QFETCH(bool, timedOut);
        QFETCH(int, httpStatus);
        QFETCH(QString, httpReason);
        QFETCH(bool, abandoned);
        QFETCH(ArchiveState, archive);
        QFETCH(bool, dataFound);
        QFETCH(bool, dataRead);
        QFETCH(QString, text);
        DownloadFacts f;
        f.stopped = stopped;
        f.networkError = networkError;
        f.errorString = errorString;
        f.timedOut = timedOut;
        f.httpStatus = httpStatus;
        f.httpReason = httpReason;
        f.abandoned = abandoned;
        // The cap is the same in each row and shows in the "too large" text as "100 bytes".
        f.bodyCap = 100;
        f.archive = archive;
        f.dataFound = dataFound;
        f.dataRead = dataRead;
        QCOMPARE(downloadFailureText(f), text);
    }

    // The members the reader left out are named in the failure, with why.
    void leftOutMembersNamed()
    {
        ZipReport report;
        report.endRecord = true;
        // Two failures and no unpacked member, the 0 passed to archiveStateOf below, make the
        // archive Damaged.
        report.failed = 2;
        report.failures = {{QStringLiteral("data.dat"), ZipMemberProblem::CrcMismatch, 0},
                           {QStringLiteral("meta.json"), ZipMemberProblem::Encrypted, 0}};
        DownloadFacts f;
        f.httpStatus = 200;
        // The four bytes are the signature that opens a zip file; without them the state would be
        // NotZip.
        f.archive = archiveStateOf(QByteArray("PK\x03\x04", 4), report, 0);
        f.leftOut = leftOutMembers(report);
        QCOMPARE(downloadFailureText(f),
                 QStringLiteral("no member of the archive could be unpacked: data.dat (CRC mismatch), meta.json "
                                "(encrypted)"));
        // The same list of left out members is now appended to another text, since a whole archive
        // without a data file is a different failure.
        f.archive = ArchiveState::Whole;
        QCOMPARE(
            downloadFailureText(f),
            QStringLiteral("no data file in the archive; left out: data.dat (CRC mismatch), meta.json (encrypted)"));
        // The report still holds its two failures, so Zip64 is tested before Damaged.
        report.zip64 = true;
        QCOMPARE(archiveStateOf(QByteArray("PK\x03\x04", 4), report, 0), ArchiveState::Zip64);
    }

    void archiveStates_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("endRecord");
        QTest::addColumn<bool>("directoryCut");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("members");
        QTest::addColumn<ArchiveState>("state");
        // The blank after \x04 ends the hex escape; a hex digit there would be read as part of it.
        const QByteArray zipStart("PK\x03\x04 rest of an archive", 24);
        QTest::newRow("empty") << QByteArray() << false << false << 0 << 0 << ArchiveState::Empty;
        QTest::newRow("html") << QByteArray("<html>error</html>") << false << false << 0 << 0 << ArchiveState::NotZip;
        QTest::newRow("start of an archive") << zipStart << false << false << 0 << 0 << ArchiveState::CutShort;
        // An end record is not enough: a cut directory still counts as cut short.
        QTest::newRow("directory cut") << zipStart << true << true << 0 << 0 << ArchiveState::CutShort;
        QTest::newRow("nothing extracts") << zipStart << true << false << 2 << 0 << ArchiveState::Damaged;
        // One unpacked member is enough for Whole, although another failed.
        QTest::newRow("some extract") << zipStart << true << false << 1 << 1 << ArchiveState::Whole;
        // No failure and no member is Whole too, so Damaged needs at least one failure.
        QTest::newRow("no members at all") << zipStart << true << false << 0 << 0 << ArchiveState::Whole;
    }
    void archiveStates()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, endRecord);
        QFETCH(bool, directoryCut);
        QFETCH(int, failed);
        QFETCH(int, members);
        QFETCH(ArchiveState, state);
        ZipReport report;
        report.endRecord = endRecord;
        report.directoryCut = directoryCut;
        report.failed = failed;
        QCOMPARE(archiveStateOf(body, report, members), state);
    }

    void progressTexts_data()
    {
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("text");
        // A qint64, so that the products below have the type of their columns; a plain int would
        // not match.
        const qint64 mb = 1024 * 1024;
        QTest::newRow("short download") << qint64(1000) << qint64(5000) << "";
        // QNetworkReply reports a total of -1 when the length is unknown, and then no text is
        // shown.
        QTest::newRow("no length") << 3 * mb << qint64(-1) << "";
        QTest::newRow("just under 1 MB") << mb - 1 << 10 * mb << "";
        QTest::newRow("1 MB of 10") << mb << 10 * mb << "1.0 of 10.0 MB";
        // 23 MB and 512 KB give 23.5, with one decimal.
        QTest::newRow("halfway") << 23 * mb + mb / 2 << 47 * mb << "23.5 of 47.0 MB";
        // A total below what has already arrived gives no text.
        QTest::newRow("more than declared") << 3 * mb << 2 * mb << "";
    }
    void progressTexts()
    {
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(QString, text);
        QCOMPARE(downloadProgressText(received, total), text);
    }
};

QTEST_GUILESS_MAIN(TestFailure)
#include "tst_failure.moc"
