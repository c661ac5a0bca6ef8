// Athena projects named to kestix-xafs: FILE.prj as every group that holds
// mu(E), FILE.prj:NAME as one, the others named on stderr; run as a process
// on projects written in the published form (synthetic spectra).
#include "tests/cli/clirunner.h"
#include "tests/spectrum/synthetic.h"
#include "testsupport/athenabuilder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Run = cli::Result;

// Starts the built program at KX_CLI_PATH, a path the build defines, and hands it dir as the
// folder to work in. The tests can therefore name projects as plain.prj without a path, and the
// same short name comes back in the output they compare.
Run run(const QStringList &args, const QString &dir)
{
    return cli::run(QStringLiteral(KX_CLI_PATH), args, dir);
}

// Copies the points with moveEv added to each energy and mu(E) left as it is; the spectrum itself
// is not changed. With 3.0 a point at 9000 eV is stored at 9003 eV.
QList<QPointF> pointsOf(const XafsSpectrum &s, double moveEv = 0.0)
{
    QList<QPointF> points;
    for (const QPointF &p : s.points)
        points.append(QPointF(p.x() + moveEv, p.y()));
    return points;
}

// True only when the file opened and write took every byte; write returns -1 on an error, which
// never equals the size. The QFile closes on return, so the contents are on disk before the
// program is started on them.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// stderr as lines, without the final empty one.
QStringList errLines(const Run &r)
{
    return r.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One cell per row, so comparing the result with a list checks the number and order of the rows
// too. A row too short for index gives an empty string instead of an assert, and the comparison
// then reports it.
QStringList column(const Run &r, int index)
{
    QStringList cells;
    for (const QStringList &row : r.rows())
        cells << row.value(index);
    return cells;
}

} // namespace

// initTestCase() writes all projects once into dir, and the tests after it start the program on
// them. No test changes a project, so the tests do not depend on each other; the test that makes
// the program write spectra gives it a folder of its own.
class TstAthenaCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void normalizeEveryGroup_data();
    void normalizeEveryGroup();
    void namedGroups_data();
    void namedGroups();
    void refusedProjects_data();
    void refusedProjects();
    void compareCarriesTheStoredShift();
    void lcfOfGroups();
    void plotOfGroups();
    void searchTarget_data();
    void searchTarget();
    void writtenFilesStayInTheFolder();

private:
    // Holds the projects and is the working folder of every run. It must live as long as the test
    // object, whose end removes it.
    QTemporaryDir dir;
};

// Qt Test calls this before the first test, and a failed check here keeps the others from running.
// The labels, their order and the shifts set here are the ones the expected texts below spell out,
// so change both together.
void TstAthenaCli::initTestCase()
{
    QVERIFY(dir.isValid());
    const XafsSpectrum a = makeEdgeSpectrum(mixtureEdge(0));
    const XafsSpectrum b = makeEdgeSpectrum(mixtureEdge(1));
    XafsSpectrum mix;
    // Mixes point by point with the energies of a, which holds only while both spectra have the
    // same energy grid. The weights 0.3 and 0.7 are what lcfOfGroups() must find again.
    for (qsizetype k = 0; k < a.points.size(); ++k)
        mix.addPoint(a.points.at(k).x(), 0.3 * a.points.at(k).y() + 0.7 * b.points.at(k).y());

    // Stored 3 eV above the reference, with the shift that puts it back.
    AthenaBuilder p;
    // Tests and the lines below rely on the positions: the first group is the target in compare,
    // index 2 becomes the chi(k) group and index 3 the merge record. The second is stored at 9003
    // eV for an edge point of 9000 eV, and its -3 leads back to 9000.
    p.groups = {AthenaBuilder::muGroup("ref1", "ref foil", pointsOf(a)),
                AthenaBuilder::muGroup("mov1", "pH=5, 1:10", pointsOf(a, 3.0), -3.0),
                AthenaBuilder::muGroup("chi1", "fit in k", pointsOf(a)), AthenaBuilder::muGroup("mrg1", "merge", {})};
    // Later arguments of a key stand, as in a Perl hash.
    p.groups[2].args << qMakePair(QByteArray("is_chi"), QByteArray("1"))
                     << qMakePair(QByteArray("is_xmu"), QByteArray("0"));
    // Leaves the arrays out of the record, so the group is passed over for the missing @x and @y
    // and not for being empty.
    p.groups[3].arrays = false;
    p.groups[3].args << qMakePair(QByteArray("is_merge"), QByteArray("'e'"));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("plain.prj")), p.perl()));
    // The same text packed, so any difference between the two projects in a test comes from the
    // unpacking.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("packed.prj")), AthenaBuilder::gzip(p.perl())));

    AthenaBuilder refs;
    refs.groups = {AthenaBuilder::muGroup("ra", "A", pointsOf(a)), AthenaBuilder::muGroup("rb", "B", pointsOf(b))};
    QVERIFY(writeFile(dir.filePath(QStringLiteral("refs.prj")), AthenaBuilder::gzip(refs.perl())));
    AthenaBuilder sample;
    sample.groups = {AthenaBuilder::muGroup("sm", "mix/1", pointsOf(mix))};
    // Written as JSON while refs.prj is packed Perl text, so the lcf test reads both forms in one
    // run.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("sample.prj")), sample.json()));

    const QByteArray perl = p.perl();
    // Keeps what stands before the first [record] marker, so the text stops inside the record of
    // ref1 and no group is complete.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("cut.prj")), perl.left(perl.indexOf("[record]"))));
    // The first 200 bytes keep the gzip header, so the file is still taken for gzip and fails only
    // when the packed data ends early.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("damaged.prj")), AthenaBuilder::gzip(perl).left(200)));
    // Works on a copy, as replace() changes the array it is called on. The records stay intact and
    // only the journal becomes a function call, which the reader must refuse and not run.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("code.prj")),
                      QByteArray(perl).replace("@journal = (", "@journal = system(")));
    AthenaBuilder chiOnly;
    // Taken after the chi(k) arguments were added above, so the one group of this project has no
    // mu(E).
    chiOnly.groups = {p.groups.at(2)};
    QVERIFY(writeFile(dir.filePath(QStringLiteral("chi.prj")), chiOnly.perl()));
}

void TstAthenaCli::normalizeEveryGroup_data()
{
    QTest::addColumn<QString>("project");
    QTest::newRow("plain") << QStringLiteral("plain.prj");
    QTest::newRow("gzip") << QStringLiteral("packed.prj");
}

void TstAthenaCli::normalizeEveryGroup()
{
    QFETCH(QString, project);
    const Run r = run({QStringLiteral("normalize"), project}, dir.path());
    // Groups passed over in a whole project do not count as failures. Asking for such a group by
    // name does, see namedGroups_data().
    QCOMPARE(r.exitCode, 0);
    // The extra parentheses are needed: the preprocessor would split the macro's arguments at the
    // commas inside the braces.
    QCOMPARE(column(r, 0), (QStringList{project + ":ref foil", project + ":pH=5, 1:10"}));
    QCOMPARE(column(r, 5), (QStringList{"true", "true"}));
    QCOMPARE(column(r, 8), (QStringList{"Athena project group", "Athena project group"}));
    // The groups without mu(E): one line each, naming the file and the group.
    QCOMPARE(errLines(r),
             (QStringList{"kestix-xafs normalize: " + project + ":fit in k: skipped: chi(k) only, no mu(E)",
                          "kestix-xafs normalize: " + project +
                              ":merge: skipped: a merge record without @x and @y arrays"}));
}

void TstAthenaCli::namedGroups_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("errors");
    // The name is all that follows the colon after the file name. A split at the last colon would
    // look for a group named 10.
    QTest::newRow("a label with a comma and a colon")
        << QStringList{"packed.prj:pH=5, 1:10"} << 0 << QStringList{"packed.prj:pH=5, 1:10"} << QStringList();
    // Blanks around the name are dropped before the lookup, and the output shows the name without
    // them.
    QTest::newRow("blanks around the label")
        << QStringList{"plain.prj: ref foil "} << 0 << QStringList{"plain.prj:ref foil"} << QStringList();
    // A name that is not found makes the exit code 1 but does not stop the run: the group after it
    // is still read and printed.
    QTest::newRow("a missing label")
        << QStringList{"plain.prj:nope", "plain.prj:ref foil"} << 1 << QStringList{"plain.prj:ref foil"}
        << QStringList{"kestix-xafs normalize: plain.prj:nope: no group named 'nope' in the project"};
    // Named outright, the group is an error, so the message lacks the word skipped that the whole
    // project gives.
    QTest::newRow("a group without mu(E)")
        << QStringList{"plain.prj:fit in k"} << 1 << QStringList()
        << QStringList{"kestix-xafs normalize: plain.prj:fit in k: chi(k) only, no mu(E)"};
    QTest::newRow("a missing project") << QStringList{"none.prj:ref foil"} << 1 << QStringList()
                                       << QStringList{"kestix-xafs normalize: none.prj: no such file"};
    // Each group is reported first, then the project as a whole; with nothing left to normalise
    // the exit code is 1.
    QTest::newRow("a project of chi(k) only")
        << QStringList{"chi.prj"} << 1 << QStringList()
        << QStringList{"kestix-xafs normalize: chi.prj:fit in k: skipped: chi(k) only, no mu(E)",
                       "kestix-xafs normalize: chi.prj: no group of the project holds mu(E)"};
}

void TstAthenaCli::namedGroups()
{
    QFETCH(QStringList, words);
    QFETCH(int, exitCode);
    QFETCH(QStringList, files);
    QFETCH(QStringList, errors);
    const Run r = run(QStringList{"normalize"} + words, dir.path());
    QCOMPARE(r.exitCode, exitCode);
    QCOMPARE(column(r, 0), files);
    // Compares all of stderr, so naming one group must also not bring up notes on the other groups
    // of its project.
    QCOMPARE(errLines(r), errors);
}

void TstAthenaCli::refusedProjects_data()
{
    // The line numbers in the reasons count the lines AthenaBuilder writes. A change to its layout
    // or to the groups in initTestCase() moves them.
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut") << QStringLiteral("cut.prj")
                         << QStringLiteral(
                                "line 9: the file is cut short: the record 'ref1' (line 5) has no [record] end");
    QTest::newRow("damaged gzip") << QStringLiteral("damaged.prj") << QStringLiteral("damaged gzip data: cut short");
    QTest::newRow("code") << QStringLiteral("code.prj")
                          << QStringLiteral("line 27: not a data value: 'system' (code, not data)");
}

void TstAthenaCli::refusedProjects()
{
    QFETCH(QString, project);
    QFETCH(QString, reason);
    // Tries the whole project and then one group of it. Both give the same message without the
    // group's name, because a project that does not parse is refused as a whole, even where the
    // record of ref foil is intact as in code.prj.
    for (const QString &word : {project, project + QStringLiteral(":ref foil")}) {
        const Run r = run({QStringLiteral("normalize"), word}, dir.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.rows().isEmpty());
        QCOMPARE(errLines(r), QStringList{"kestix-xafs normalize: " + project + ": " + reason});
    }
}

void TstAthenaCli::compareCarriesTheStoredShift()
{
    // "pH=5, 1:10" is stored 3 eV above the target with bkg_eshift -3: at
    // its shift of 3 eV it lies on the target.
    for (const QStringList &words :
         {QStringList{"plain.prj"}, QStringList{"plain.prj:ref foil", "packed.prj:pH=5, 1:10"}}) {
        const Run r = run(QStringList{"compare"} + words, dir.path());
        QCOMPARE(r.exitCode, 0);
        const QList<QStringList> rows = r.rows();
        // The target gets no row of its own, and neither do the groups without mu(E), so one row
        // is left in both forms of the call.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value(0), QStringLiteral("1"));
        QVERIFY2(rows.at(0).value(1).toDouble() < 0.01, qPrintable(rows.at(0).value(1)));
        // The sign is opposite to the stored -3: the column tells how far the spectrum lies above
        // the target, 9003 - 9000 = 3.
        QCOMPARE(rows.at(0).value(2), QStringLiteral("3"));
        // Only the end is compared, since the group comes from plain.prj in the first call and
        // from packed.prj in the second.
        QVERIFY(rows.at(0).value(3).endsWith(QLatin1String(":pH=5, 1:10")));
    }
}

void TstAthenaCli::lcfOfGroups()
{
    const Run r =
        run({QStringLiteral("lcf"), QStringLiteral("sample.prj:mix/1"), QStringLiteral("refs.prj")}, dir.path());
    QCOMPARE(r.exitCode, 0);
    const QList<QStringList> rows = r.rows();
    // One row per reference in the order of refs.prj; the project given without a name supplies
    // both of its groups.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).value(5), QStringLiteral("refs.prj:A"));
    QCOMPARE(rows.at(1).value(5), QStringLiteral("refs.prj:B"));
    // The weight of A may lie between 0.28 and 0.32; the cell is printed when the check fails.
    QVERIFY2(std::abs(rows.at(0).value(6).toDouble() - 0.3) < 0.02, qPrintable(rows.at(0).value(6)));
    QVERIFY2(std::abs(rows.at(1).value(6).toDouble() - 0.7) < 0.02, qPrintable(rows.at(1).value(6)));
}

void TstAthenaCli::plotOfGroups()
{
    const QString png = dir.filePath(QStringLiteral("groups.png"));
    const Run r = run({QStringLiteral("plot"), QStringLiteral("--output"), png, QStringLiteral("--size"),
                       QStringLiteral("400x300"), QStringLiteral("--target"), QStringLiteral("plain.prj:ref foil"),
                       QStringLiteral("packed.prj")},
                      dir.path());
    QCOMPARE(r.exitCode, 0);
    // An image that is missing or cannot be read has the size 0x0, so this also checks that the
    // file was written.
    QCOMPARE(QImage(png).size(), QSize(400, 300));
    QCOMPARE(errLines(r).size(), 2); // the two groups of packed.prj without mu(E)
}

void TstAthenaCli::searchTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("error");
    // A target read goes on to the search, which finds no repository there.
    QTest::newRow("a group") << QStringLiteral("plain.prj:ref foil") << 1 << QString();
    // A search takes one target, so a project with two groups is refused with exit code 2 before
    // anything is searched. The first row gets past that point and ends with 1.
    QTest::newRow("a project of several groups")
        << QStringLiteral("refs.prj") << 2
        << QStringLiteral(
               "kestix-xafs search: --target refs.prj: the project holds 2 groups: name one as FILE.prj:NAME");
    QTest::newRow("a missing label")
        << QStringLiteral("refs.prj:C") << 2
        << QStringLiteral("kestix-xafs search: --target refs.prj:C: no group named 'C' in the project");
}

void TstAthenaCli::searchTarget()
{
    QFETCH(QString, target);
    QFETCH(int, exitCode);
    QFETCH(QString, error);
    // The repository is a loopback address, so the test needs no network and reaches no other
    // host.
    const Run r = run({QStringLiteral("search"), QStringLiteral("--repository"), QStringLiteral("http://127.0.0.1:9"),
                       QStringLiteral("--target"), target},
                      dir.path());
    QCOMPARE(r.exitCode, exitCode);
    // An empty error stands for a target that was read: the search still fails, but stderr must
    // not blame --target. The wording of the connection failure is left open.
    if (error.isEmpty())
        QVERIFY2(!r.errText().contains(QLatin1String("--target")), qPrintable(r.errText()));
    else
        QVERIFY2(r.errText().startsWith(error), qPrintable(r.errText()));
}

void TstAthenaCli::writtenFilesStayInTheFolder()
{
    QTemporaryDir out;
    QVERIFY(out.isValid());
    const Run r = run({QStringLiteral("normalize"), QStringLiteral("--write"), out.path(), QStringLiteral("plain.prj"),
                       QStringLiteral("sample.prj")},
                      dir.path());
    QCOMPARE(r.exitCode, 0);
    // Lists this folder alone. If the slash of mix/1 were kept, its file would land in a subfolder
    // and be absent here. Each special character becomes one underscore, so pH=5, 1:10 turns into
    // pH_5__1_10.
    QStringList written = QDir(out.path()).entryList(QDir::Files);
    written.sort();
    QCOMPARE(
        written,
        (QStringList{"plain.prj-pH_5__1_10.norm.xdi", "plain.prj-ref_foil.norm.xdi", "sample.prj-mix_1.norm.xdi"}));
}

// Sets up a QCoreApplication without a display, which is enough to run processes and to load a
// PNG.
QTEST_GUILESS_MAIN(TstAthenaCli)
#include "tst_athena_cli.moc"
