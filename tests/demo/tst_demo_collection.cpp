// The demo collection: kx-make-demo writes the same folder on every run,
// kestix-repo without a folder serves it 5 documents a page, and with the
// demo configuration every search finds exactly the works of that element
// and edge, each read as it was made (layouts, guessed names, the broken
// work) and normalised near its real edge.
#include "tests/cli/clirunner.h"

#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

#include <sys/resource.h>

namespace {

// The paths are string macros set by the build, so the test runs the programs and reads the
// configuration that belong to it, whatever the current folder is.
const QString kCli = QStringLiteral(KX_CLI_PATH);
const QString kRepo = QStringLiteral(KX_REPO_PATH);
const QString kMakeDemo = QStringLiteral(KX_MAKE_DEMO_PATH);
const QString kDemoConfig = QStringLiteral(KX_SOURCE_DIR "/demo/demo.cfg");

// Every file below `root` with its bytes, by relative path.
QMap<QString, QByteArray> folder(const QString &root)
{
    // QMap keeps its keys sorted, so two folders can be compared whatever order the iterator
    // delivers, and keys() has a fixed order.
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that cannot be opened gets no entry, so the callers' checks of size and content
        // see it as missing.
        if (f.open(QIODevice::ReadOnly))
            out.insert(QDir(root).relativeFilePath(path), f.readAll());
    }
    return out;
}

// One expected result row: id is compared with column 1 and status with column 2. The order in a
// list is the order in which the rows must appear.
struct Expected
{
    QString id;
    QString status;
};

} // namespace

// Makes the list usable as a table column and with QFETCH. The macro specialises a Qt template, so
// it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(QList<Expected>)

class TestDemoCollection : public QObject
{
    Q_OBJECT

private:
    // Shared by all slots and deleted with this object. Each slot that generates a collection uses
    // its own "gen-" names below it, so none meets the output of another.
    QTemporaryDir tmp;
    // The server runs from initTestCase to cleanupTestCase, and the search slots depend on it.
    QProcess repo;
    // Empty until initTestCase has read the server's address from its first output line; search()
    // needs it filled.
    QString baseUrl;

    // Runs one search against the local server with the demo configuration. The extra words go
    // last, so an empty list leaves element and edge to that configuration.
    cli::Result search(const QStringList &extra)
    {
        return cli::run(kCli,
                        QStringList{QStringLiteral("search"), QStringLiteral("-c"), kDemoConfig,
                                    QStringLiteral("--repository"), baseUrl} +
                            extra,
                        tmp.path());
    }

private slots:
    // Qt Test calls this once before the other slots and does not run them if it fails. Port 0
    // lets the system pick a free port, so parallel runs do not collide; the number actually
    // chosen has to be read back from the output.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        // No folder given: the demo collection of the build.
        repo.start(kRepo, {QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(repo.waitForStarted());
        // The server announces itself once it has started, so waiting for this line also keeps the
        // searches from coming too early.
        QVERIFY(repo.waitForReadyRead(30000));
        const QString first = QString::fromUtf8(repo.readLine());
        // The groups are the served folder, the number of documents and the base address with the
        // real port.
        const QRegularExpressionMatch m =
            QRegularExpression(
                QStringLiteral("^kestix-repo: serving (.*) \\((\\d+) documents\\) at (http://127\\.0\\.0\\.1:\\d+)$"))
                .match(first.trimmed());
        QVERIFY2(m.hasMatch(), qPrintable(first));
        // Both sides are resolved to canonical paths, so symbolic links or a different spelling of
        // the same folder do not matter.
        QCOMPARE(QDir(m.captured(1)).canonicalPath(), QDir(QStringLiteral(KX_DEMO_COLLECTION_DIR)).canonicalPath());
        QCOMPARE(m.captured(2), QStringLiteral("16")); // 15 works and the collection entry
        baseUrl = m.captured(3);
    }

    // The server would go on serving, so it is killed; waiting afterwards lets the process end
    // before its QProcess is destroyed.
    void cleanupTestCase()
    {
        repo.kill();
        repo.waitForFinished(5000);
    }

    void generatorWritesTheSameFolderEveryRun()
    {
        const QString a = tmp.filePath(QStringLiteral("gen-a"));
        const QString b = tmp.filePath(QStringLiteral("gen-b"));
        // Two differently named folders show that the output path does not leak into the files.
        for (const QString &out : {a, b}) {
            const cli::Result r = cli::run(kMakeDemo, {QStringLiteral(KX_DEMO_SPECTRA_DIR), out}, tmp.path());
            QVERIFY2(r.finished && r.exitCode == 0, r.err.constData());
        }
        const QMap<QString, QByteArray> first = folder(a);
        QCOMPARE(first.size(), 16); // catalog.json and 15 archives
        QVERIFY(first.contains(QStringLiteral("catalog.json")));
        QCOMPARE(folder(b), first);
        // The collection made during the build must match too, so a change to the generator or its
        // spectra needs that folder built again.
        QCOMPARE(folder(QStringLiteral(KX_DEMO_COLLECTION_DIR)), first);
    }

    // Writing into an existing folder must remove archives that are not part of the new
    // collection. An empty file is enough to stand for one, since its name alone marks it as left
    // over.
    void generatorLeavesNoStaleArchive()
    {
        const QString out = tmp.filePath(QStringLiteral("gen-stale"));
        QVERIFY(QDir().mkpath(out + QStringLiteral("/works")));
        QFile stale(out + QStringLiteral("/works/gone.zip"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        const cli::Result r = cli::run(kMakeDemo, {QStringLiteral(KX_DEMO_SPECTRA_DIR), out}, tmp.path());
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!QFile::exists(out + QStringLiteral("/works/gone.zip")));
    }

    // A file-size limit of 1 KB stands for a full disk: the first archive
    // (about 6 KB, less than a write buffer) cannot be written in full, and
    // the run fails there, leaving no cut archive behind.
    void generatorFailsOnAFileItCannotWriteInFull()
    {
        const QString out = tmp.filePath(QStringLiteral("gen-full"));
        QProcess make;
        // The modifier runs in the child process just before the generator is started there.
        // Ignored signals and resource limits carry over into the started program, so they bind
        // the generator and not this test.
        make.setChildProcessModifier([]() {
            // A write past the limit then fails instead of ending the process.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limit are both 1024 bytes, so the generator cannot raise its own limit
            // again without privileges.
            const rlimit limit{1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        make.start(kMakeDemo, {QStringLiteral(KX_DEMO_SPECTRA_DIR), out});
        QVERIFY(make.waitForFinished(60000));
        // The generator must notice the failed write and return 1 itself; being ended by a signal
        // would not be a normal exit.
        QCOMPARE(make.exitStatus(), QProcess::NormalExit);
        QCOMPARE(make.exitCode(), 1);
        const QString err = QString::fromUtf8(make.readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("kx-make-demo: cannot write ") + out +
                                QStringLiteral("/works/cu-foil-x11a.zip: ")),
                 qPrintable(err));
        // Hidden and system entries are listed as well, so a partial archive under a dotted
        // temporary name would also be found.
        QCOMPARE(QDir(out + QStringLiteral("/works")).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList());
        // A run that stopped early must not leave a catalog naming archives that were never
        // written.
        QVERIFY(!QFile::exists(out + QStringLiteral("/catalog.json")));
    }

    // With --bench 3 the generator writes three numbered archives and a catalog in place of the
    // usual works.
    void benchCollection()
    {
        const QString out = tmp.filePath(QStringLiteral("gen-bench"));
        const cli::Result r = cli::run(
            kMakeDemo, {QStringLiteral("--bench"), QStringLiteral("3"), QStringLiteral(KX_DEMO_SPECTRA_DIR), out},
            tmp.path());
        QCOMPARE(r.exitCode, 0);
        const QMap<QString, QByteArray> files = folder(out);
        // keys() comes sorted, so the expected names must be listed in that order too.
        QCOMPARE(files.keys(),
                 (QStringList{"catalog.json", "works/bench-0001.zip", "works/bench-0002.zip", "works/bench-0003.zip"}));
        // About 20 KB each: the real Cu spectrum stored uncompressed.
        QVERIFY(files.value(QStringLiteral("works/bench-0001.zip")).size() > 19000);
        // The two bounds catch both a compressed or cut spectrum and an archive that has grown by
        // more than a little.
        QVERIFY(files.value(QStringLiteral("works/bench-0001.zip")).size() < 23000);
    }

    // An empty element means that no options are passed and the configured defaults apply. The
    // number of pages follows from five documents a page: the seven Cu K works need two, the four
    // Fe K works one.
    void searchFindsExactlyTheWorksOfItsEdge_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<double>("edgeEv"); // tabulated edge energy
        QTest::addColumn<QList<Expected>>("works");
        QTest::addColumn<int>("pages");
        QTest::newRow("Cu K (the defaults)") << ""
                                             << "" << 8979.0 << QList<Expected>{{"cu-foil-x11a", "read"},
                                                                                {"cu-foil-10k", "guessed"},
                                                                                {"cu-foil-50k", "guessed"},
                                                                                {"cu-foil-150k", "read"},
                                                                                {"cu-rt01", "read"},
                                                                                {"cu-roman-glass", "guessed"},
                                                                                {"cu-metal-missing", "not-read"}}
                                             << 2;
        QTest::newRow("Fe K") << "Fe"
                              << "K" << 7112.0
                              << QList<Expected>{{"fe2o3-rt", "read"},
                                                 {"fe3c-rt", "read"},
                                                 {"feo-rt-xdi", "read"},
                                                 {"feo-rt-dat", "guessed"}}
                              << 1;
        QTest::newRow("Ni K") << "Ni"
                              << "K" << 8333.0 << QList<Expected>{{"ni-foil-rt", "read"}} << 1;
        QTest::newRow("Mn K") << "Mn"
                              << "K" << 6539.0 << QList<Expected>{{"mn-cpmnco3", "read"}} << 1;
        QTest::newRow("Sn L3") << "Sn"
                               << "L3" << 3929.0 << QList<Expected>{{"sno2-l3", "read"}} << 1;
        QTest::newRow("Hg L3") << "Hg"
                               << "L3" << 12284.0 << QList<Expected>{{"hg-l3-pf", "read"}} << 1;
        // An empty result still costs one page request, hence 1. The energy is never looked at,
        // because there are no rows.
        QTest::newRow("Cu L3: none") << "Cu"
                                     << "L3" << 0.0 << QList<Expected>{} << 1;
    }
    void searchFindsExactlyTheWorksOfItsEdge()
    {
        QFETCH(QString, element);
        QFETCH(QString, edge);
        QFETCH(double, edgeEv);
        QFETCH(QList<Expected>, works);
        QFETCH(int, pages);
        QStringList args;
        if (!element.isEmpty())
            args << QStringLiteral("--element") << element << QStringLiteral("--edge") << edge;
        const cli::Result r = search(args);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 0);
        const QList<QStringList> rows = r.rows();
        // Comparing the sizes first keeps works.at(i) in range in the loop below.
        QCOMPARE(rows.size(), works.size());
        const QString label = element.isEmpty() ? QStringLiteral("Cu K") : QStringLiteral("%1 %2").arg(element, edge);
        for (int i = 0; i < rows.size(); ++i) {
            const QStringList &row = rows.at(i);
            QCOMPARE(row.value(0), QString::number(i + 1));
            QCOMPARE(row.value(1), works.at(i).id);
            QCOMPARE(row.value(2), works.at(i).status);
            // A work that could not be read has a message in the data name column and no energy to
            // compare, so the label and energy checks are skipped for it.
            if (works.at(i).status == QLatin1String("not-read")) {
                QCOMPARE(row.value(4), QStringLiteral("No Data in Work"));
                continue;
            }
            QCOMPARE(row.value(6), label);
            bool ok = false;
            const double e0 = row.value(5).toDouble(&ok);
            QVERIFY2(ok && qAbs(e0 - edgeEv) < 20.0, qPrintable(row.join(QLatin1Char(' '))));
        }
        // Five documents a page: the catalog lines of the log name each page once.
        const QString log = r.errText();
        // The line end in the pattern keeps "&page=1" from also matching "&page=10".
        for (int p = 1; p <= pages; ++p)
            QVERIFY(log.contains(QStringLiteral("&page=%1\n").arg(p)));
        // The search must stop at the last page: after pages 1 and 2 for Cu K, page 3 may not be
        // requested.
        QVERIFY(!log.contains(QStringLiteral("&page=%1\n").arg(pages + 1)));
    }

    void everyLayoutAndQuirkIsThere()
    {
        // All works: any phrase with the key word XAFS finds every dataset.
        const cli::Result r = search({QStringLiteral("--or")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.rows().size(), 15);
        QSet<QString> layouts;
        QMap<QString, QString> dataNames;
        // Column 3 holds the layout and column 4 the data name. The names are stored by work id,
        // so the checks below do not depend on row order.
        for (const QStringList &row : r.rows()) {
            layouts.insert(row.value(3));
            dataNames.insert(row.value(1), row.value(4));
        }
        // Comparing whole sets demands that each of the four layouts occurs and that no other
        // value turns up, in the row of the broken work either.
        QCOMPARE(layouts, (QSet<QString>{"Local (guessed)", "Files", "Local", "Processed"}));
        // An id missing from the results gives an empty name here, so a lost work fails the
        // comparison too.
        QCOMPARE(dataNames.value(QStringLiteral("cu-foil-10k")), QStringLiteral("cu_10k.txt")); // .txt for .dat
        QCOMPARE(dataNames.value(QStringLiteral("cu-roman-glass")),
                 QStringLiteral("cu_romanglass.ex3"));                                                 // .ex3 for .xdi
        QCOMPARE(dataNames.value(QStringLiteral("cu-foil-50k")), QStringLiteral("Cu foil _50K_.xmu")); // parentheses
        QCOMPARE(dataNames.value(QStringLiteral("feo-rt-dat")), QStringLiteral("FeO _rt_.txt"));       // both
    }
};

// Creates a core application without a window system, which is enough for running console programs
// through QProcess.
QTEST_GUILESS_MAIN(TestDemoCollection)
#include "tst_demo_collection.moc"
