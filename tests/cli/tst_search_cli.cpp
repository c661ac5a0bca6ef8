// kestix-xafs search against the loopback repository served in this process:
// the rows of a small collection, the queue limit, a page chain that never
// ends, a repository that cannot be reached, usage errors, --save-dir and
// --target.
#include "repository/server.h"
#include "tests/cli/clirunner.h"
#include "tests/work/workfixture.h"

#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <csignal>

using namespace fixture;

namespace {

// Runs the kestix-xafs command as a child process against a repository served inside the test
// process, then judges it by its exit code, the table on standard output, the log on standard
// error and the requests the server recorded. Every test makes its own server, fills it with works
// and faults as needed, and must call listen before it takes the base URL for the command line.
// The configuration file and the working directory are shared and are made once before the first
// test. The exit codes checked are 0 for a search that ran, even with failed downloads, 1 for an
// unreadable catalog or refused saves, 2 for refused arguments and 128 plus the signal after a
// termination.
const QString kCli = QStringLiteral(KX_CLI_PATH);

// The deployment of workfixture.h as a configuration file.
const char *const kConfig = "META_JSON_NAME meta.json\n"
                            "META_JSON_NAME data/meta.json\n"
                            "META_ID_TAG 0 local.layout ^guess$\n"
                            "META_ID_TAG 1 schema ^files-v1\n"
                            "META_ID_TAG 2 local.layout ^plain$\n"
                            "META_ID_TAG 3 local.layout processed\n"
                            "META_TYPE_NAME 0 \"Local Guess\"\n"
                            "META_TYPE_NAME 1 Files\n"
                            "META_TYPE_NAME 2 \"Local Plain\"\n"
                            "META_TYPE_NAME 3 Processed\n";

// Gives empty bytes when the file cannot be opened, so a wrong name does not fail here but later,
// when the work built from it does not read as expected.
QByteArray demoSpectrum(const QString &name)
{
    // The macro has to be a string literal from the build, because it is joined to the slash at
    // compile time.
    QFile f(QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds one catalog entry. The edge phrase goes in whole, such as "Cu K-Edge", next to XAFS,
// since those are the two phrases a default search joins. The archive is registered separately and
// has to use the same id.
QJsonObject document(const QString &id, const QString &edgeKeyWord, const QString &type = QStringLiteral("Dataset"))
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("resource_type_tesim"), QJsonArray{type}},
                       {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), edgeKeyWord}}};
}

// Every file below `root`, relative to it, sorted.
QStringList filesBelow(const QString &root)
{
    QStringList out;
    // Hidden files and system entries are listed too, so a stray dot file or a dangling link left
    // by the command shows up in the comparison. A link to a file is listed under its own name,
    // and linked directories are not entered.
    QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    // QDirIterator promises no order, so the comparisons with fixed lists depend on this sort.
    out.sort();
    return out;
}

// A missing file and an empty file both give empty bytes. The file is opened without text
// translation, so comparisons are byte for byte.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The column `name` of every row.
QStringList column(const cli::Result &r, int index)
{
    QStringList out;
    // value() gives an empty string for a row that is too short, so a missing cell appears as a
    // mismatch in the caller's comparison instead of an out-of-range access.
    for (const QStringList &row : r.rows())
        out << row.value(index);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with the suffix _data
// feeds the slot of the same name once per row. The column names and types given to addColumn have
// to match those in QFETCH. Fault kinds travel as int columns and are cast back, which avoids
// registering the enums as meta types.
class TestSearchCli : public QObject
{
    Q_OBJECT

private:
    // Removed with everything in it when the test object is destroyed. All tests share it, so each
    // one that writes files picks names of its own, such as limited.cfg, dup-saves and saves.
    QTemporaryDir tmp;
    QString configPath;
    // Relative paths in the arguments are resolved here. No test puts a file in it, which the
    // usage rows with no-such-file.xmu and no-such.cfg rely on.
    QString workDir; // the command's current directory

    // Runs the command against `server` with the test configuration.
    cli::Result search(const RepositoryServer &server, const QStringList &extra)
    {
        // The server has to be listening already, because its address is read at this point. A
        // test that needs another configuration or address calls cli::run itself instead of
        // passing a second -c or --repository through extra.
        QStringList args{QStringLiteral("search"), QStringLiteral("--repository"), server.baseUrl(),
                         QStringLiteral("-c"), configPath};
        return cli::run(kCli, args + extra, workDir);
    }

    // The targets of the catalog requests, reduced to their page parameter.
    static QStringList catalogPages(const RepositoryServer &server)
    {
        QStringList pages;
        for (const RequestRecord &r : server.requests()) {
            // Takes what follows the last ampersand, so a target ending in "&page=2" becomes
            // "page=2". This holds only while page is the last parameter of the query.
            if (!r.download)
                pages << r.target.section(QLatin1Char('&'), -1);
        }
        return pages;
    }

private slots:
    // Qt Test calls this before the other slots, and a failed check here keeps them from running,
    // so they can take the paths for granted.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        configPath = tmp.filePath(QStringLiteral("test.cfg"));
        QFile f(configPath);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kConfig);
        // Closing flushes the buffered text to disk before a child process opens the file.
        f.close();
        workDir = tmp.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(workDir));
    }

    // Works in catalog order, numbered 1..n, with their status, layout,
    // data name (or problems) and edge; the queue never runs more downloads
    // at once than its limit.
    void rowsOfASmallCollection_data()
    {
        // With 1 the order of the downloads is fixed and can be compared. With 3 they may overlap,
        // so only their number and the highest count open at once are checked.
        QTest::addColumn<int>("limit");
        QTest::newRow("one download at a time") << 1;
        QTest::newRow("three at a time") << 3;
    }
    void rowsOfASmallCollection()
    {
        QFETCH(int, limit);
        RepositoryServer server;
        server.pageSize = 2;
        // Replies are stretched so that neighbouring downloads have time to overlap. If they ended
        // at once, a command that ignored its limit could still pass.
        server.slowDurationMs = 200;
        RepositoryCollection &c = server.collection;
        const QString cuK = QStringLiteral("Cu K-Edge");
        c.addDocument(document(QStringLiteral("cu-plain"), cuK));
        c.setArchive(QStringLiteral("cu-plain"), readableArchive());
        // Matches the search phrases but has the type Collection and no archive. It must yield
        // neither a row nor a download, and the numbering must not skip: cu-plain is 1 and
        // cu-guess is 2.
        c.addDocument(document(QStringLiteral("cu-collection"), cuK, QStringLiteral("Collection")));
        c.addDocument(document(QStringLiteral("cu-guess"), cuK));
        // The metadata names cu_foil_k.dat while the archive holds cu_foil_k.txt. The data file
        // therefore has to be found by likeness, and the row says guessed instead of read.
        c.setArchive(QStringLiteral("cu-guess"),
                     archive({{metaName, localMeta(QStringLiteral("guess"), QStringLiteral("cu_foil_k.dat"))},
                              {QStringLiteral("cu_foil_k.txt"), sampleBytes()}}));
        // Carries XAFS but the Fe phrase. The default search needs both of its phrases, so this
        // work must not appear.
        c.addDocument(document(QStringLiteral("fe-plain"), QStringLiteral("Fe K-Edge")));
        c.setArchive(QStringLiteral("fe-plain"), readableArchive());
        c.addDocument(document(QStringLiteral("cu-files"), cuK));
        // The metadata lies under data/, the second of the META_JSON_NAME entries in the
        // configuration, and gives the data file as a base name and an extension in separate
        // parts.
        c.setArchive(
            QStringLiteral("cu-files"),
            archive({{QStringLiteral("data/meta.json"), filesMeta(QStringLiteral("cu_foil_k"), QStringLiteral("xmu"))},
                     {sampleName, sampleBytes()}}));
        // No archive is set: the download fails, yet the work keeps its row with status not-read
        // and the run still exits 0.
        c.addDocument(document(QStringLiteral("cu-404"), cuK));
        c.setFault(QStringLiteral("cu-404"), DownloadFault::NotFound);
        c.addDocument(document(QStringLiteral("cu-processed"), cuK));
        // The metadata names two files, of which only the second is in the archive. The row must
        // show that one, not raw.dat.
        c.setArchive(
            QStringLiteral("cu-processed"),
            archive({{metaName, processedMeta(QStringLiteral("raw.dat"), sampleName)}, {sampleName, sampleBytes()}}));
        // cu-404 is left out of this list so that its NotFound fault stays in force.
        for (const QString &id : {QStringLiteral("cu-plain"), QStringLiteral("cu-guess"), QStringLiteral("cu-files"),
                                  QStringLiteral("cu-processed")})
            c.setFault(id, DownloadFault::Slow);
        QVERIFY(server.listen(0));

        const cli::Result r = search(server, {QStringLiteral("--max-downloads"), QString::number(limit)});
        QVERIFY2(r.finished, r.err.constData());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.lines().value(0), cli::header);
        const QList<QStringList> rows = r.rows();
        // Five rows remain of seven documents, without the Collection and the Fe work. The size is
        // checked first because the loop below indexes the expected list by row.
        QCOMPARE(rows.size(), 5);
        // The cells are number, id, status, layout, data name or problems, and edge. Cell 5, the
        // e0 value, is left out here because it is checked as a number. The layout names come from
        // META_TYPE_NAME in the configuration, except for No Meta, which belongs to a work without
        // metadata.
        const QList<QStringList> expected{
            {"1", "cu-plain", "read", "Local Plain", "cu_foil_k.xmu", "Cu K"},
            {"2", "cu-guess", "guessed", "Local Guess", "cu_foil_k.txt", "Cu K"},
            {"3", "cu-files", "read", "Files", "cu_foil_k.xmu", "Cu K"},
            {"4", "cu-404", "not-read", "No Meta", "No Meta, No Data in Work", "--"},
            {"5", "cu-processed", "read", "Processed", "cu_foil_k.xmu", "Cu K"},
        };
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList &row = rows.at(i);
            QCOMPARE(row.size(), 10);
            QCOMPARE((QStringList{row[0], row[1], row[2], row[3], row[4], row[6]}), expected.at(i));
            // Angle and rank stay empty because the command was given no target.
            QVERIFY(row[7].isEmpty() && row[8].isEmpty());
            if (row[2] == QLatin1String("not-read")) {
                QVERIFY(row[5].isEmpty());
            } else {
                // The edge the normalisation found, near the tabulated Cu K edge.
                bool ok = false;
                const double e0 = row[5].toDouble(&ok);
                QVERIFY2(ok && qAbs(e0 - 8979.0) < 20.0, qPrintable(row[5]));
            }
        }

        // Seven matching documents at two per page would take four pages. Three requests show that
        // the catalog was narrowed by the phrases and that the last page ended the chain.
        QCOMPARE(catalogPages(server), (QStringList{"page=1", "page=2", "page=3"}));
        QStringList downloaded;
        for (const RequestRecord &rec : server.requests()) {
            if (rec.download)
                downloaded << rec.id;
        }
        QCOMPARE(downloaded.size(), 5);
        // With a single slot each request waits for the one before, so the downloads follow the
        // catalog. With three slots the order of arrival may vary.
        if (limit == 1)
            QCOMPARE(downloaded, (QStringList{"cu-plain", "cu-guess", "cu-files", "cu-404", "cu-processed"}));
        // This is an upper bound only: a run with three slots also passes if fewer downloads
        // happened to be open together.
        QVERIFY2(server.maxOpenDownloads() <= limit, qPrintable(QString::number(server.maxOpenDownloads())));

        const QString log = r.errText();
        // The joining plus is written as %2B, because a bare plus in a query string stands for a
        // blank. It marks the search that needs both phrases, while --or joins them with a bare
        // plus.
        QVERIFY(log.contains(QStringLiteral(R"(: Joined Key Words ["XAFS"%2B"Cu K-Edge"])")));
        QVERIFY(log.contains(QStringLiteral("Received File Names in Work: ")));
        // Verbose lines only with --verbose.
        QVERIFY(!log.contains(QStringLiteral("GetZip : ")));
    }

    // --element as the window's element field takes it.
    void typedElement_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<bool>("noElementNote");
        // Symbol and atomic number have to lead to the same phrase: "fe" and "26" both give "Fe
        // K-Edge". A word that is neither is searched as typed, with a note in the log and no
        // error.
        QTest::newRow("lower case") << "fe"
                                    << "\"Fe K-Edge\"" << false;
        QTest::newRow("atomic number") << "26"
                                       << "\"Fe K-Edge\"" << false;
        QTest::newRow("no element") << "iron"
                                    << "\"iron K-Edge\"" << true;
    }
    void typedElement()
    {
        QFETCH(QString, element);
        QFETCH(QString, phrase);
        QFETCH(bool, noElementNote);
        // The collection stays empty, so exit code 0 below also shows that a search without hits
        // is no failure.
        RepositoryServer server;
        QVERIFY(server.listen(0));
        const cli::Result r = search(server, {QStringLiteral("--element"), element});
        QCOMPARE(r.exitCode, 0);
        const QString log = r.errText();
        QVERIFY2(log.contains(QStringLiteral("2nd Key Word [%1]").arg(phrase)), qPrintable(log));
        QCOMPARE(log.contains(QLatin1String("names no element")), noElementNote);
    }

    // A labelled file whose second column is not the absorption: read by its
    // labels as the window reads it, by its first two columns on request.
    void columnsOption_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("byLabels");
        // The option is passed both ways, as two arguments in one row and joined by an equals sign
        // in another. The default has to give the same result as labels.
        QTest::newRow("default: labels") << QStringList{} << true;
        QTest::newRow("first-two") << QStringList{"--columns", "first-two"} << false;
        QTest::newRow("labels") << QStringList{"--columns=labels"} << true;
    }
    void columnsOption()
    {
        QFETCH(QStringList, extra);
        QFETCH(bool, byLabels);
        RepositoryServer server;
        server.collection.addDocument(document(QStringLiteral("cu-metal"), QStringLiteral("Cu K-Edge")));
        server.collection.setArchive(
            QStringLiteral("cu-metal"),
            archive({{metaName, localMeta(QStringLiteral("plain"), QStringLiteral("cu_metal_rt.xdi"))},
                     {QStringLiteral("cu_metal_rt.xdi"), demoSpectrum(QStringLiteral("cu_metal_rt.xdi"))}}));
        QVERIFY(server.listen(0));
        const cli::Result r = search(server, extra);
        QCOMPARE(r.exitCode, 0);
        const QList<QStringList> rows = r.rows();
        QCOMPARE(rows.size(), 1);
        // The status is read with either choice of columns. A poor choice shows only in the e0
        // cell.
        QCOMPARE(rows[0][2], QStringLiteral("read"));
        bool ok = false;
        const double e0 = rows[0][5].toDouble(&ok);
        // Its mutrans column has the Cu K edge; its second column (i0) has
        // none there (with the short-scan fallback, the window's default, it
        // may still get an e0 somewhere else).
        if (byLabels)
            QVERIFY(ok);
        // The two conditions are compared as one value: when the first two columns are used, an
        // empty e0 cell and an e0 far from 8979 are both accepted, and only a value within 5 eV of
        // the edge fails.
        QCOMPARE(ok && qAbs(e0 - 8979.0) < 5.0, byLabels);
    }

    // The only work is Fe, which the default search for Cu K would leave out, so its row proves
    // that --or took effect. Three phrases are joined here: XAFS, the default edge and the one
    // given with --words.
    void verboseAndAnyPhrase()
    {
        RepositoryServer server;
        server.collection.addDocument(document(QStringLiteral("fe-plain"), QStringLiteral("Fe K-Edge")));
        server.collection.setArchive(QStringLiteral("fe-plain"), readableArchive());
        QVERIFY(server.listen(0));
        // With --or one phrase suffices: XAFS finds the Fe work.
        const cli::Result r = search(
            server,
            {QStringLiteral("--or"), QStringLiteral("--verbose"), QStringLiteral("--words"), QStringLiteral("foil")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(column(r, 1), QStringList{"fe-plain"});
        QVERIFY(r.errText().contains(QStringLiteral(R"(: Joined Key Words ["XAFS"+"Cu K-Edge"+"foil"])")));
        QVERIFY(r.errText().contains(QStringLiteral("GetZip : ")));
        // The request as it was sent: quotes become %22 and the blank inside a phrase becomes %20,
        // while the pluses between phrases stay bare. A bare plus thus cannot be mistaken for part
        // of a phrase.
        QVERIFY(server.requests().first().target.contains(
            QStringLiteral("q=%22XAFS%22+%22Cu%20K-Edge%22+%22foil%22&page=1")));
    }

    // A server whose pages never end cannot keep the command asking.
    void neverEndingPageChainStops_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("logLine");
        // The command asks for page 1, then for page 2, and gets a reply that still calls itself
        // page 1. That ends the search after 2 requests, although the replies announce 5 pages.
        QTest::newRow("always page 1 of 5") << int(CatalogFault::StuckPage) << 2
                                            << "Searcher : Search Ended, Reply Page 1 Does Not Advance Past Page 2 : ";
        // Here the page numbers do advance, so only the fixed cap of 1000 requests can stop the
        // search.
        QTest::newRow("never the last page")
            << int(CatalogFault::EndlessPages) << 1000
            << "Searcher : Search Ended After 1000 Pages, the Most One Search Asks For : ";
    }
    void neverEndingPageChainStops()
    {
        QFETCH(int, fault);
        QFETCH(int, pages);
        QFETCH(QString, logLine);
        RepositoryServer server;
        server.catalogFault = CatalogFault(fault);
        server.pageSize = 1;
        server.collection.addDocument(document(QStringLiteral("cu-plain"), QStringLiteral("Cu K-Edge")));
        server.collection.setArchive(QStringLiteral("cu-plain"), readableArchive());
        QVERIFY(server.listen(0));
        const cli::Result r = search(server, {});
        QVERIFY(r.finished);
        // Cutting the chain short is noted in the log but is not a failure, since the works listed
        // so far are still read.
        QCOMPARE(r.exitCode, 0);
        // The cast is needed because QCOMPARE wants both sides of one type, and the size type of a
        // list is wider than int in Qt 6.
        QCOMPARE(int(catalogPages(server).size()), pages);
        // Only the last 400 characters are printed on failure, as a log of 1000 pages would bury
        // the message.
        QVERIFY2(r.errText().contains(logLine), qPrintable(r.errText().right(400)));
        // Page 1 held the one work; later pages hold none.
        QCOMPARE(column(r, 1).first(), QStringLiteral("cu-plain"));
        QCOMPARE(column(r, 2).first(), QStringLiteral("read"));
    }

    // A download that misbehaves ends with its reason in the log, and the
    // next work, through the same download slot, is requested and read.
    void misbehavingDownloadThenAGoodOne_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("reason"); // empty: the download is followed and read
        // --stall-timeout: short where the stall rule ends the download, long
        // where it ends by itself (Qt reads header blocks byte by byte).
        QTest::addColumn<QString>("stall");
        // With 0.5 s the stall rule acts soon. A trickle of one byte a second never reaches 1 KiB
        // in that time, so receiving something is not enough to keep a download alive.
        QTest::newRow("a byte a second") << int(DownloadFault::Drip) << "stalled: less than 1 KiB in 0.5 s"
                                         << "0.5";
        QTest::newRow("silent after a quarter") << int(DownloadFault::Stall) << "stalled: less than 1 KiB in 0.5 s"
                                                << "0.5";
        QTest::newRow("endless header") << int(DownloadFault::EndlessHeaders)
                                        << "stalled: headers not complete in 0.5 s"
                                        << "0.5";
        // For the header limits the time is set to 20 s, so that the count of lines or bytes ends
        // the download and not the clock. With a short time the reason in the log could be the
        // stall instead.
        QTest::newRow("1000 header lines") << int(DownloadFault::ManyHeaders) << "headers over 100 lines (or none)"
                                           << "20";
        QTest::newRow("120 KiB of headers") << int(DownloadFault::HugeHeaders) << "headers over 64 KiB"
                                            << "20";
        QTest::newRow("redirect to file://")
            << int(DownloadFault::RedirectFile)
            << "redirect to file:///etc/passwd refused: only http and https are followed, not file"
            << "20";
        QTest::newRow("redirect to https")
            << int(DownloadFault::RedirectScheme) << "refused: a change of scheme from http to https"
            << "20";
        // The one row in which the download must succeed: a redirect within http is followed. The
        // empty reason tells the test to expect read for both works.
        QTest::newRow("redirect, same scheme") << int(DownloadFault::Redirect) << QString() << "20";
    }
    void misbehavingDownloadThenAGoodOne()
    {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        QFETCH(QString, stall);
        RepositoryServer server;
        const QString cuK = QStringLiteral("Cu K-Edge");
        // Both works have a good archive, so the fault is the only difference between them. The
        // order matters: bad comes first and occupies the only slot before good can use it.
        for (const QString &id : {QStringLiteral("bad"), QStringLiteral("good")}) {
            server.collection.addDocument(document(id, cuK));
            server.collection.setArchive(id, readableArchive());
        }
        server.collection.setFault(QStringLiteral("bad"), DownloadFault(fault));
        QVERIFY(server.listen(0));
        const cli::Result r = search(
            server, {QStringLiteral("--max-downloads"), QStringLiteral("1"), QStringLiteral("--stall-timeout"), stall});
        QVERIFY2(r.finished, r.err.constData());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(column(r, 1), (QStringList{"bad", "good"}));
        // Good has to be read in every row, which shows that the slot was released after the
        // failure.
        QCOMPARE(column(r, 2), (QStringList{reason.isEmpty() ? "read" : "not-read", "read"}));
        const QString log = r.errText();
        if (reason.isEmpty()) {
            // The number 0 in the log tag belongs to the first download, which is bad.
            QVERIFY2(log.contains(
                         QStringLiteral("-0 : redirected to %1/download_all/bad.zip?redirected").arg(server.baseUrl())),
                     qPrintable(log));
            QVERIFY(!log.contains(QStringLiteral("Work : Reply Abandoned : ")));
        } else {
            // The reason is escaped because texts such as "headers over 100 lines (or none)" hold
            // characters with a meaning in patterns. The dot does not match a line break, so the
            // reason has to stand on the same log line, at its very end.
            const QRegularExpression line(QStringLiteral("Work : Reply Abandoned : kestix-xafs-\\d+-0 : .*%1\n")
                                              .arg(QRegularExpression::escape(reason)));
            QVERIFY2(log.contains(line), qPrintable(log.right(1500)));
        }
    }

    // Terminated while a download hangs, the command still prints a row per
    // work found, those read among them, and exits 128 + the signal.
    void terminatedPrintsTheRowsSoFar()
    {
        RepositoryServer server;
        // The three works cover the three states at the moment of the signal: already read, in
        // progress and not yet requested.
        const QStringList ids{"good", "hangs", "later"};
        for (const QString &id : ids) {
            server.collection.addDocument(document(id, QStringLiteral("Cu K-Edge")));
            server.collection.setArchive(id, readableArchive());
        }
        server.collection.setFault(QStringLiteral("hangs"), DownloadFault::Drip);
        QVERIFY(server.listen(0));
        // The process is started by hand because the signal has to be sent while the command is
        // still running, whereas cli::run hands back a result only afterwards.
        QProcess p;
        p.setWorkingDirectory(workDir);
        p.start(kCli,
                {QStringLiteral("search"), QStringLiteral("--repository"), server.baseUrl(), QStringLiteral("-c"),
                 configPath, QStringLiteral("--max-downloads"), QStringLiteral("1")});
        // Waits for a request instead of a fixed time. With one slot, a request for hangs means
        // that good has already given up the slot, so its row can be expected to say read.
        const auto asked = [&server]() {
            for (const RequestRecord &r : server.requests()) {
                if (r.id == QLatin1String("hangs"))
                    return true;
            }
            return false;
        };
        // qWaitFor processes events while it waits. The server lives in this process, so a
        // blocking wait could keep it from answering the command.
        QVERIFY(QTest::qWaitFor(asked, 30000));
        p.terminate();
        QVERIFY(QTest::qWaitFor([&p]() { return p.state() == QProcess::NotRunning; }, 30000));
        // Filled by hand so that the same helpers for rows and log text can be used as in the
        // other tests.
        cli::Result r;
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        // QProcess reports a process killed by an unhandled signal as a crash. A normal exit shows
        // that the command caught the signal and ended by itself, with 143 where SIGTERM is 15.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(r.exitCode, 128 + SIGTERM);
        QCOMPARE(column(r, 1), ids);
        QCOMPARE(column(r, 2), (QStringList{"read", "not-read", "not-read"}));
        QVERIFY2(
            r.errText().contains(
                QStringLiteral("search: stopped by signal %1; the rows of the works read so far follow").arg(SIGTERM)),
            r.err.constData());
    }

    // A catalog reply that drips ends with its reason; nothing was read.
    void drippingCatalogExits1()
    {
        RepositoryServer server;
        server.catalogFault = CatalogFault::Drip;
        server.collection.addDocument(document(QStringLiteral("cu-plain"), QStringLiteral("Cu K-Edge")));
        QVERIFY(server.listen(0));
        const cli::Result r = search(server, {QStringLiteral("--stall-timeout=0.5")});
        QVERIFY(r.finished);
        // An unreadable catalog makes the whole run fail with 1, unlike a stalled download, which
        // costs only its own row. The header line is printed all the same.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.lines(), QStringList{cli::header});
        QVERIFY2(r.errText().contains(QStringLiteral("could not be reached: stalled: less than 1 KiB in 0.5 s")),
                 r.err.constData());
        QVERIFY(r.errText().contains(QRegularExpression(
            QStringLiteral("Searcher : Reply Abandoned : kestix-xafs-\\d+ : stalled: less than 1 KiB in 0.5 s"))));
    }

    // MAX_WORKS_PER_SEARCH bounds the works listed; the excess is logged.
    void worksPerSearchLimit()
    {
        const QString cfg = tmp.filePath(QStringLiteral("limited.cfg"));
        QFile f(cfg);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The shared configuration with one line added, written to a file of its own so that the
        // other tests keep running without the limit.
        f.write(QByteArray(kConfig) + "MAX_WORKS_PER_SEARCH 3\n");
        f.close();
        RepositoryServer server;
        server.pageSize = 2;
        for (int i = 1; i <= 5; ++i) {
            const QString id = QStringLiteral("cu-%1").arg(i);
            server.collection.addDocument(document(id, QStringLiteral("Cu K-Edge")));
            server.collection.setArchive(id, readableArchive());
        }
        QVERIFY(server.listen(0));
        const cli::Result r = cli::run(
            kCli,
            {QStringLiteral("search"), QStringLiteral("--repository"), server.baseUrl(), QStringLiteral("-c"), cfg},
            workDir);
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(column(r, 1), (QStringList{"cu-1", "cu-2", "cu-3"}));
        // Page 1 gives cu-1 and cu-2, page 2 gives cu-3 and cu-4. The limit of 3 is reached there,
        // so cu-4 is the one work logged as over the limit, page 3 is not requested and cu-5 is
        // never seen.
        QCOMPARE(catalogPages(server), (QStringList{"page=1", "page=2"}));
        QVERIFY2(
            r.errText().contains(QStringLiteral("Searcher : 1 Works Over the Limit of 3 per Search Not Listed : ")),
            r.err.constData());
        QVERIFY(r.errText().contains(
            QStringLiteral("Searcher : Search Ended After 3 Works, the Most One Search Lists : ")));
    }

    // Two identifiers of one file name: the first work's files stay, the
    // second work's saves are refused with a line each, and the run says it
    // did not save everything (exit 1).
    void saveDirNeverOverwritesAnotherWork()
    {
        RepositoryServer server;
        const QByteArray meta = localMeta(QStringLiteral("plain"), sampleName);
        // Two pairs that end in the same file name: a/b and c/b both become b, while dup.1 and
        // dup.2 both become dup because the part after the dot is dropped.
        const QStringList ids{"a/b", "c/b", "dup.1", "dup.2"};
        for (int i = 0; i < ids.size(); ++i) {
            server.collection.addDocument(document(ids.at(i), QStringLiteral("Cu K-Edge")));
            // Metadata that differ by trailing blanks only: each work's own bytes.
            server.collection.setArchive(ids.at(i),
                                         archive({{metaName, meta + QByteArray(i, ' ')}, {sampleName, sampleBytes()}}));
        }
        QVERIFY(server.listen(0));
        const QString saveDir = tmp.filePath(QStringLiteral("dup-saves"));
        const cli::Result r = search(server, {QStringLiteral("--save-dir"), saveDir});
        // All four works are read, so the exit code 1 comes from the saves alone.
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(column(r, 2), (QStringList{"read", "read", "read", "read"}));
        QCOMPARE(filesBelow(saveDir),
                 (QStringList{"b-muE.dat", "b.dat", "b.json", "dup-muE.dat", "dup.dat", "dup.json"}));
        QCOMPARE(fileBytes(saveDir + QStringLiteral("/b.json")), meta);
        // dup.1 has index 2 in the list and so two trailing blanks. Had dup.2 replaced it, the
        // file would end in three.
        QCOMPARE(fileBytes(saveDir + QStringLiteral("/dup.json")), meta + QByteArray(2, ' '));
        const QString log = r.errText();
        // One line for each of the three files the second work would have saved.
        QCOMPARE(log.count(QStringLiteral("Was Saved for Another Work [a/b] : c/b")), 3);
        QCOMPARE(log.count(QStringLiteral("Was Saved for Another Work [dup.1] : dup.2")), 3);
        QVERIFY(log.contains(QStringLiteral("Work : Not Saved, %1/b.json Was Saved for Another Work [a/b] : c/b")
                                 .arg(QDir(saveDir).absolutePath())));
    }

    void unreachableRepositoryExits1_data()
    {
        QTest::addColumn<int>("fault"); // -1: nothing listens
        QTest::addColumn<QString>("reason");
        QTest::newRow("connection refused") << -1 << "Connection refused";
        QTest::newRow("catalog is an html page") << int(CatalogFault::NotJson) << "the reply is no JSON catalog";
        QTest::newRow("catalog answers 500") << int(CatalogFault::ServerError) << "Internal Server Error";
    }
    void unreachableRepositoryExits1()
    {
        QFETCH(int, fault);
        QFETCH(QString, reason);
        RepositoryServer server;
        // Listening first obtains a port that was free a moment ago. The address is copied before
        // close, so the command then asks at a port where nothing answers.
        QVERIFY(server.listen(0));
        QString url = server.baseUrl();
        if (fault < 0) {
            server.close(); // the port is free again: nothing answers
        } else {
            // Set after listen but before the command starts, so the first catalog request already
            // meets the fault.
            server.catalogFault = CatalogFault(fault);
        }
        const cli::Result r = cli::run(
            kCli, {QStringLiteral("search"), QStringLiteral("--repository"), url, QStringLiteral("-c"), configPath},
            workDir);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.lines(), QStringList{cli::header});
        QVERIFY2(r.errText().contains(QStringLiteral("search: the repository at %1 could not be reached: ").arg(url)),
                 r.err.constData());
        QVERIFY2(r.errText().contains(reason), r.err.constData());
    }

    void usageErrorsExit2_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--colour"} << "unknown option '--colour'";
        QTest::newRow("stray word") << QStringList{"Cu"} << "unexpected argument 'Cu'";
        QTest::newRow("edge") << QStringList{"--edge", "M1"} << "--edge must be one of K, L1, L2, L3, L, not 'M1'";
        // 0 and 11 are the values just outside the allowed range of 1 to 10.
        QTest::newRow("downloads 0") << QStringList{"--max-downloads", "0"}
                                     << "--max-downloads needs a whole number from 1 to 10";
        QTest::newRow("downloads 11") << QStringList{"--max-downloads=11"}
                                      << "--max-downloads needs a whole number from 1 to 10";
        QTest::newRow("downloads word") << QStringList{"--max-downloads", "many"} << "not 'many'";
        QTest::newRow("missing value") << QStringList{"--words"} << "--words needs a value";
        QTest::newRow("switch with value") << QStringList{"--or=yes"} << "--or takes no value";
        QTest::newRow("align without target") << QStringList{"--align"} << "need --target";
        QTest::newRow("top without target") << QStringList{"--top", "3"} << "need --target";
        QTest::newRow("after without target") << QStringList{"--after=100"} << "need --target";
        // The target is a real file here, so that the complaint can only be about the value of
        // --before.
        QTest::newRow("before not a number")
            << QStringList{"--target", KX_SAMPLES_DIR "/cu_foil_k.xmu", "--before", "x"}
            << "--before needs a number, not 'x'";
        QTest::newRow("target missing") << QStringList{"--target", "no-such-file.xmu"}
                                        << "--target no-such-file.xmu: no such file";
        // The dot is the working directory, which exists, so this reaches the check for
        // directories and not the one for missing files.
        QTest::newRow("target directory") << QStringList{"--target", "."} << "--target .: is a directory";
        QTest::newRow("repository scheme")
            << QStringList{"--repository", "ftp://127.0.0.1"} << "--repository needs an http:// or https:// address";
        QTest::newRow("repository without host")
            << QStringList{"--repository", "http://"} << "--repository needs an http:// or https:// address";
        QTest::newRow("columns") << QStringList{"--columns", "all"}
                                 << "--columns must be labels or first-two, not 'all'";
        QTest::newRow("config missing") << QStringList{"-c", "no-such.cfg"}
                                        << "-c no-such.cfg: no such configuration file";
        QTest::newRow("stall timeout 0") << QStringList{"--stall-timeout", "0"}
                                         << "--stall-timeout needs a number of seconds above 0, not '0'";
        QTest::newRow("stall timeout word")
            << QStringList{"--stall-timeout=soon"} << "--stall-timeout needs a number of seconds above 0, not 'soon'";
    }
    void usageErrorsExit2()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        RepositoryServer server;
        // The server listens although no request is expected. Otherwise the empty request list at
        // the end would prove nothing.
        QVERIFY(server.listen(0));
        QStringList all{QStringLiteral("search")};
        // The defaults are added only when the row does not bring the option itself, so the value
        // under test is the only one on the command line.
        if (!args.contains(QStringLiteral("--repository")))
            all << QStringLiteral("--repository") << server.baseUrl();
        if (!args.contains(QStringLiteral("-c")))
            all << QStringLiteral("-c") << configPath;
        const cli::Result r = cli::run(kCli, all + args, workDir);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 2);
        // A usage error prints nothing to standard output, not even the header that a failed
        // search still prints.
        QVERIFY(r.out.isEmpty());
        QVERIFY2(r.errText().startsWith(QStringLiteral("kestix-xafs search: ")), r.err.constData());
        QVERIFY2(r.errText().contains(message), r.err.constData());
        QVERIFY(server.requests().isEmpty());
    }

    void targetThatDoesNotReadExits2()
    {
        const QString junk = tmp.filePath(QStringLiteral("one-line.dat"));
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A single data line: the file exists and holds numbers, so it passes the path checks and
        // fails only when it is read as a spectrum.
        f.write("8979 1.0\n");
        f.close();
        RepositoryServer server;
        QVERIFY(server.listen(0));
        const cli::Result r = search(server, {QStringLiteral("--target"), junk});
        QCOMPARE(r.exitCode, 2);
        // In the words normalize uses for the same file.
        QVERIFY2(r.errText().contains(QStringLiteral("too few data lines for a spectrum")), r.err.constData());
        // The target is read before the search starts, so a bad one costs no request.
        QVERIFY(server.requests().isEmpty());
    }

    // The three saves of every work read, under the identifier's names, and
    // nothing outside the directory whatever the identifiers hold. A work
    // whose files cannot all be saved (no plain name, a link at one name)
    // saves none of them, and the run ends with exit 1.
    void saveDirWritesThreeFilesPerWork()
    {
        RepositoryServer server;
        const QString cuK = QStringLiteral("Cu K-Edge");
        const QByteArray meta = localMeta(QStringLiteral("plain"), sampleName);
        // In turn: a plain name, a climb out of the directory that is reduced to evil, a path
        // reduced to b, a name of which nothing usable is left, a work that cannot be downloaded,
        // and one whose json name is taken by a link.
        const QStringList ids{"abc123", "../evil", "a/b", "..", "lost", "linked"};
        for (const QString &id : ids) {
            server.collection.addDocument(document(id, cuK));
            server.collection.setArchive(id, archive({{metaName, meta}, {sampleName, sampleBytes()}}));
        }
        server.collection.setFault(QStringLiteral("lost"), DownloadFault::NotFound);
        QVERIFY(server.listen(0));

        const QString root = tmp.filePath(QStringLiteral("saves"));
        // The save directory lies two levels below root. A save that followed "../evil" would land
        // in root/inner, still inside the tree that is listed below, and would be noticed.
        const QString saveDir = root + QStringLiteral("/inner/out");
        QVERIFY(QDir().mkpath(saveDir));
        // A link where one save would land must not carry the write outside.
        const QString outside = root + QStringLiteral("/outside.json");
        QFile o(outside);
        QVERIFY(o.open(QIODevice::WriteOnly));
        o.write("keep");
        o.close();
        QVERIFY(QFile::link(outside, saveDir + QStringLiteral("/linked.json")));

        const cli::Result r = search(server, {QStringLiteral("--save-dir"), saveDir});
        QCOMPARE(r.exitCode, 1);
        // Status and saving are separate: the works ".." and "linked" are read even though none of
        // their files is saved.
        QCOMPARE(column(r, 2), (QStringList{"read", "read", "read", "read", "not-read", "read"}));
        // Eleven entries: three files for each of the three works that could be saved, the link
        // made above and its target.
        QCOMPARE(filesBelow(root),
                 (QStringList{"inner/out/abc123-muE.dat", "inner/out/abc123.dat", "inner/out/abc123.json",
                              "inner/out/b-muE.dat", "inner/out/b.dat", "inner/out/b.json", "inner/out/evil-muE.dat",
                              "inner/out/evil.dat", "inner/out/evil.json", "inner/out/linked.json", "outside.json"}));
        QCOMPARE(fileBytes(outside), QByteArray("keep"));
        QVERIFY(QFileInfo(saveDir + QStringLiteral("/linked.json")).isSymLink());
        QCOMPARE(fileBytes(saveDir + QStringLiteral("/abc123.json")), meta);
        QCOMPARE(fileBytes(saveDir + QStringLiteral("/abc123.dat")), sampleBytes());
        // This file is written by the command and not copied from the archive, so only its opening
        // lines are compared.
        QVERIFY(fileBytes(saveDir + QStringLiteral("/abc123-muE.dat")).startsWith("## -2407- Spectrum \n## points : "));
        const QString log = r.errText();
        // One line for each of the three files that found no name.
        QCOMPARE(log.count(QStringLiteral("Work : Not Saved, No Safe File Name for [..] : ")), 3);
        QVERIFY(log.contains(QStringLiteral("Work : Not Saved : %1/linked.json : a link stands at the file")
                                 .arg(QDir(saveDir).absolutePath())));
        // linked.dat has no obstacle of its own. It is withheld because linked.json failed, so
        // that a work is saved whole or not at all.
        QVERIFY(log.contains(
            QStringLiteral("Work : Not Saved : %1/linked.dat : another file of the work failed: linked.json")
                .arg(QDir(saveDir).absolutePath())));
    }

    // The works of the target's edge ranked by their angle to it, as
    // Compare ranks them; others get no rank.
    void targetRanks_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("selected");
        // Selected counts the works marked in the log, not those ranked. With --top 1 only one is
        // selected, yet all three comparable works keep their ranks, so the checks on ranks are
        // the same for every row.
        QTest::newRow("top ranks by default") << QStringList{} << 3;
        QTest::newRow("top 1") << QStringList{"--top", "1"} << 1;
        QTest::newRow("aligned first") << QStringList{"--align", "--top", "2"} << 2;
        // No work can lie at an angle below 0, and none here equals the target exactly, so this
        // threshold selects nothing.
        QTest::newRow("threshold only") << QStringList{"--threshold", "0"} << 0;
        QTest::newRow("narrow grid") << QStringList{"--before", "10", "--after", "30"} << 3;
    }
    void targetRanks()
    {
        QFETCH(QStringList, options);
        QFETCH(int, selected);
        RepositoryServer server;
        const QString cuK = QStringLiteral("Cu K-Edge");
        const QList<QPair<QString, QString>> works{{"cu-50k", "cu_50k.xmu"},
                                                   {"cu-glass", "cu_romanglass.xdi"},
                                                   {"fe-labelled-cu", "fe2o3_rt1.xmu"},
                                                   {"cu-150k", "cu_150k.xmu"}};
        for (const auto &w : works) {
            server.collection.addDocument(document(w.first, cuK));
            // The same name goes into the metadata and the archive, so each data file is found
            // directly.
            server.collection.setArchive(w.first,
                                         archive({{metaName, localMeta(QStringLiteral("plain"), w.second)},
                                                  {w.second, demoSpectrum(w.second)}}));
        }
        QVERIFY(server.listen(0));
        const cli::Result r = search(
            server, QStringList{QStringLiteral("--target"), QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu")} + options);
        QCOMPARE(r.exitCode, 0);
        // Rows stay in catalog order. The ranking appears only in its own columns and does not
        // sort the table.
        QCOMPARE(column(r, 1), (QStringList{"cu-50k", "cu-glass", "fe-labelled-cu", "cu-150k"}));
        const QStringList angles = column(r, 7);
        const QStringList ranks = column(r, 8);
        // The Fe spectrum does not reach the Cu K window: read, not normalised, no rank.
        QCOMPARE(column(r, 2).at(2), QStringLiteral("read"));
        QVERIFY(angles.at(2).isEmpty() && ranks.at(2).isEmpty());
        // The Cu foils are far closer to a Cu foil than the dilute Cu in glass.
        QCOMPARE(ranks.at(1), QStringLiteral("3"));
        // Either order of the two foils is accepted, since their angles are close and the options
        // change which is the smaller.
        QVERIFY((ranks.at(0) == QLatin1String("1") && ranks.at(3) == QLatin1String("2")) ||
                (ranks.at(0) == QLatin1String("2") && ranks.at(3) == QLatin1String("1")));
        QMap<int, double> byRank;
        // Row 2 is skipped because its cells are empty. The ranks were checked above to be 1, 2
        // and 3, so no entry of the map replaces another.
        for (int i : {0, 1, 3}) {
            // A plain number in the shortest form, as every command prints numbers.
            QVERIFY2(angles.at(i).contains(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)?(e-?\\d+)?$"))),
                     qPrintable(angles.at(i)));
            bool ok = false;
            byRank.insert(ranks.at(i).toInt(), angles.at(i).toDouble(&ok));
            QVERIFY(ok);
        }
        // The two foils may tie, whereas the glass has to be strictly farther away.
        QVERIFY(byRank.value(1) <= byRank.value(2));
        QVERIFY(byRank.value(2) < byRank.value(3));
        // (Aligned, in the window around the published Cu K edge of 8979 eV,
        // the glass lies some 4.8 degrees from the foil, the foils within 1.)
        QVERIFY(byRank.value(3) > 3.0);
        QVERIFY(byRank.value(2) < 3.0);
        const QString log = r.errText();
        QVERIFY(log.contains(QStringLiteral("Target : " KX_SAMPLES_DIR "/cu_foil_k.xmu : Cu K : e0 ")));
        QCOMPARE(int(log.count(QStringLiteral(": Selected : "))), selected);
    }

    // A target of another edge is no error: the run exits 0 and the Cu work keeps its row, with an
    // empty angle and nothing selected.
    void targetOfAnotherEdgeRanksNothing()
    {
        // The dropped Fe target names the edge of interest: no Cu work is shown with it.
        RepositoryServer server;
        server.collection.addDocument(document(QStringLiteral("cu-plain"), QStringLiteral("Cu K-Edge")));
        server.collection.setArchive(QStringLiteral("cu-plain"), readableArchive());
        QVERIFY(server.listen(0));
        const cli::Result r =
            search(server, {QStringLiteral("--target"), QStringLiteral(KX_SAMPLES_DIR "/fe3c_k.xdi")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.rows().size(), 1);
        QVERIFY(r.rows().first().at(7).isEmpty());
        QVERIFY(r.errText().contains(QStringLiteral("Target : " KX_SAMPLES_DIR "/fe3c_k.xdi : Fe K : e0 ")));
        QVERIFY(!r.errText().contains(QStringLiteral("Selected : ")));
    }
};

// Starts the tests with a QCoreApplication, which supplies the event loop without needing a
// display. The moc output has to be included after it because the class with Q_OBJECT is declared
// in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSearchCli)
#include "tst_search_cli.moc"
