// kestix-xafs normalize and compare, run as a process.
#include "tests/cli/clirunner.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using Run = cli::Result;

// kestix-xafs with `input` as its standard input.
Run run(const QStringList &args, const QByteArray &input = QByteArray())
{
    // KX_CLI_PATH has to expand to a string literal, since QStringLiteral is built at compile
    // time. The binary under test is therefore fixed when the test is built, not looked up at run
    // time.
    return cli::run(QStringLiteral(KX_CLI_PATH), args, QString(), input);
}

// The directory and the slash are joined by literal concatenation, so KX_SAMPLES_DIR must be a
// string literal too. The name is appended as Latin-1.
QString sample(const char *name)
{
    return QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(name);
}

// Same construction as sample(), for the second data folder. Some tests below spell out
// KX_DEMO_SPECTRA_DIR themselves instead of calling this.
QString demo(const char *name)
{
    return QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + QLatin1String(name);
}

// The data lines of a sample file as "energy absorption" text, each
// changed by `change` (energy, absorption) -> line; comment lines dropped.
template<typename Change> QByteArray rewritten(const QString &path, Change change)
{
    QFile in(path);
    // An unreadable file gives the same empty result as a file without data rows. writeFile() then
    // still succeeds with zero bytes, so the trouble shows up in the later checks on exit code or
    // rows.
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray out;
    for (const QByteArray &line : in.readAll().split('\n')) {
        // simplified() trims the line and turns tabs and runs of blanks into one space, so
        // splitting at a space gives clean fields. An empty line becomes a single empty item and
        // falls to the size check below.
        const QList<QByteArray> items = line.simplified().split(' ');
        if (line.startsWith('#') || items.size() < 2)
            continue;
        // The text is appended as it comes, so `change` must supply its own newline. It may also
        // return an empty array to drop the row, which is how normalizeShortScan cuts its range.
        out += change(items.at(0).toDouble(), items.at(1).toDouble());
    }
    return out;
}

// True means that the file opened and accepted every byte; existing content is replaced. The QFile
// is closed as the function returns, so the data is on disk before a test starts the process that
// reads it.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Qt Test runs the private slots in the order declared here; a slot ending in _data is not a test
// but fills the rows for the slot of the same name. The class has no fields, and files are made in
// a QTemporaryDir local to each test, so no test depends on an earlier one. The exit codes checked
// throughout are 0 for success, 1 when an input failed and 2 for a usage error.
class TstSpectraCli : public QObject
{
    Q_OBJECT

private slots:
    void normalizeSamples();
    void normalizeWithEdgeEnergy();
    void normalizeWritesEveryInput();
    void compareReadsStandardInput();
    void conventions_data();
    void conventions();
    void normalizeWrites();
    void normalizeBadInput();
    void usageErrors_data();
    void usageErrors();
    void compareRanksCopyFirst();
    void compareAlign();
    void compareBadTarget();
    void compareExactCopy();
    void nonFiniteLineAndRepeatedRow_data();
    void nonFiniteLineAndRepeatedRow();
    void helpNamesCommands();
    void normalizeByColumnLabels_data();
    void normalizeByColumnLabels();
    void normalizeShortScan();
    void compareDerivative();
    void compareDerivativeBound();
    void comparePearson();
    void normalizeRefusesAndGuards();
    void compareNoDataInWindow();
    void newUsageErrors_data();
    void newUsageErrors();
    void normalizeSettings();
    void normalizeElement();
    void calibrate();
    void merge();
};

void TstSpectraCli::normalizeSamples()
{
    // The order matters: points, edges, names and absorption below are parallel lists indexed like
    // this one. A new sample needs an entry in each of them, and the row count and loop bound
    // changed.
    const QStringList files = {sample("pf_bl12c_hg_l3.9809"), sample("cu_foil_k.xmu"), sample("fe3c_k.xdi"),
                               sample("sno2_sn_l3.dat")};
    const Run r = run(QStringList{QStringLiteral("normalize")} + files);
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.lines();
    // One header line and one row per input file, in the order the files were given.
    QCOMPARE(lines.size(), 5);
    // The other normalize tests pick fields by their position in this header: 2 is e0, 5
    // normalised, 6 the edge, 7 the method, 8 the absorption, 9 the guard, 10 the reason and 11
    // the pre-edge line. A column inserted anywhere but at the end shifts those indexes.
    QCOMPARE(lines.first(),
             QStringLiteral("file\tpoints\te0_eV\tpre_ok\tpost_ok\tnormalised\tedge\tmethod\tabsorption"
                            "\tguard\treason\tpre_line\tpost_line"));
    const QList<int> points = {818, 612, 348, 208};
    const QList<double> edges = {12284, 8979, 7112, 3929};
    const QStringList names = {QStringLiteral("Hg L3"), QStringLiteral("Cu K"), QStringLiteral("Fe K"),
                               QStringLiteral("Sn L3")};
    // The text names both the column's label and its number counted from 1, except for the 9809
    // file, whose absorption is computed from detector channels.
    const QStringList absorption = {QStringLiteral("9809 channels"), QStringLiteral("mu (column 2)"),
                                    QStringLiteral("mutrans (column 2)"), QStringLiteral("mu (column 2)")};
    for (int i = 0; i < 4; ++i) {
        const QStringList f = lines.at(i + 1).split(QLatin1Char('\t'));
        // Checked before the at() calls below, which assert on an index out of range.
        QCOMPARE(f.size(), 13);
        QCOMPARE(f.at(0), files.at(i));
        QCOMPARE(f.at(1).toInt(), points.at(i));
        // The list holds nominal edge energies, while the program reports the e0 it finds in the
        // measured curve, so 15 eV of difference is allowed. For copper, anything from 8964 to
        // 8994 passes.
        QVERIFY2(qAbs(f.at(2).toDouble() - edges.at(i)) <= 15, qPrintable(lines.at(i + 1)));
        QCOMPARE(f.at(3), QStringLiteral("true"));
        QCOMPARE(f.at(4), QStringLiteral("true"));
        QCOMPARE(f.at(5), QStringLiteral("true"));
        QCOMPARE(f.at(6), names.at(i));
        QCOMPARE(f.at(7), QStringLiteral("adaptive"));
        QCOMPARE(f.at(8), absorption.at(i));
        // A line that is not a Victoreen curve says why in the reason.
        QVERIFY(QStringList({"victoreen", "line", "level"}).contains(f.at(11)));
        // Comparing the two booleans tests both directions: a plain line or level without a reason
        // fails, and so does a Victoreen curve that gives one.
        QCOMPARE(f.at(10).contains(QLatin1String("pre-edge line")), f.at(11) != QLatin1String("victoreen"));
    }
}

void TstSpectraCli::normalizeWithEdgeEnergy()
{
    // The option is given as two arguments here and as --edge-energy=20000 further down, so both
    // spellings are covered.
    const Run r = run({QStringLiteral("normalize"), QStringLiteral("--edge-energy"), QStringLiteral("8979"),
                       sample("cu_foil_k.xmu")});
    QCOMPARE(r.exitCode, 0);
    // value(1) gives an empty string when there is no second line. The split then has one field
    // and the size check fails cleanly, before at() is reached.
    const QStringList f = r.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(f.size(), 13);
    QVERIFY(qAbs(f.at(2).toDouble() - 8979) <= 15);
    QCOMPARE(f.at(5), QStringLiteral("true"));
    QCOMPARE(f.at(6), QStringLiteral("Cu K"));

    // A window far from the edge finds no edge there: the row says so, and
    // so does standard error, once; the input failed.
    const Run far = run({QStringLiteral("normalize"), QStringLiteral("--edge-energy=20000"), sample("cu_foil_k.xmu")});
    // A spectrum that was read but not normalised still gets its row in the table, yet counts as a
    // failed input. normalizeBadInput shows the other case, where an unreadable file gets no row.
    QCOMPARE(far.exitCode, 1);
    const QStringList g = far.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(g.value(5), QStringLiteral("false"));
    // The whole of standard error is compared, not searched, which is what proves that the message
    // appears once. The reason is taken from the row itself, so the two outputs must use the same
    // words.
    QCOMPARE(far.errText(),
             QStringLiteral("kestix-xafs normalize: ") + sample("cu_foil_k.xmu") +
                 QStringLiteral(": not normalised: ") + g.value(10) + QLatin1Char('\n'));
}

// The columns of the data lines of a text file (comment lines dropped).
QList<QList<QByteArray>> dataColumns(const QByteArray &text)
{
    QList<QList<QByteArray>> rows;
    for (const QByteArray &line : text.split('\n')) {
        // Trimming first means that an indented comment line is dropped as well, and that the
        // empty piece after the last newline does not become a row.
        const QByteArray t = line.simplified();
        if (t.isEmpty() || t.startsWith('#'))
            continue;
        rows << t.split(t.contains('\t') ? '\t' : ' ');
    }
    return rows;
}

QByteArray fileBytes(const QString &path)
{
    // A missing file and an empty one both give an empty array. Callers notice through their next
    // check, such as startsWith, contains or the number of rows.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// normalize --write: an XDI file per input, in full precision, into a
// folder it creates.
void TstSpectraCli::normalizeWrites()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Neither of the two levels exists yet, so the command has to create the whole path and not
    // just the last folder.
    const QString out = dir.filePath(QStringLiteral("new/deeper"));
    const Run r = run({QStringLiteral("normalize"), QStringLiteral("--write"), out, sample("cu_foil_k.xmu")});
    QCOMPARE(r.exitCode, 0);
    // The output name keeps the input's full name with its extension and adds .norm.xdi.
    const QByteArray xdi = fileBytes(out + QStringLiteral("/cu_foil_k.xmu.norm.xdi"));
    QVERIFY(xdi.startsWith("# XDI/1.0 kestixXAFS/"));
    const QList<QByteArray> lines = xdi.split('\n');
    // contains() on the list compares whole lines, so a field with extra text after the expected
    // value does not match.
    for (const char *field : {"# Column.1: energy eV", "# Column.2: norm", "# Column.3: mu", "# Element.symbol: Cu",
                              "# Element.edge: K", "# kestixXAFS.method: adaptive",
                              "# kestixXAFS.pre_edge_line: victoreen", "# kestixXAFS.shift_eV: 0", "# ///", "#----"})
        QVERIFY2(lines.contains(QByteArray(field)), field);
    // The fitted regions lie within the data's energies (the pre-edge one
    // starts at the first point, the post-edge one ends at the last).
    const QList<QList<QByteArray>> input = dataColumns(fileBytes(sample("cu_foil_k.xmu")));
    // first() and last() below need at least one row; without this check an unreadable sample
    // would stop the test program instead of failing the test.
    QVERIFY(!input.isEmpty());
    const double first = input.first().at(0).toDouble();
    const double last = input.last().at(0).toDouble();
    bool hasStep = false;
    int regions = 0;
    for (const QByteArray &line : lines) {
        if (line.startsWith("# kestixXAFS.edge_step: ")) {
            // 24 is the length of the prefix just matched, so mid() leaves the number alone. A
            // renamed field needs a new offset here.
            hasStep = line.mid(24).toDouble() > 0;
        }
        if (line.startsWith("# kestixXAFS.pre_edge_eV: ") || line.startsWith("# kestixXAFS.post_edge_eV: ")) {
            // The two prefixes differ in length, so the value is found from the colon: two
            // characters further on, past the colon and the space. It holds the two ends of the
            // region separated by one space.
            const QList<QByteArray> ends = line.mid(line.indexOf(':') + 2).split(' ');
            QCOMPARE(ends.size(), 2);
            const double from = ends.at(0).toDouble();
            const double to = ends.at(1).toDouble();
            QVERIFY2(first <= from && from < to && to <= last, line.constData());
            // Only one end of each region is pinned to the data: the pre-edge region must begin at
            // the first energy and the post-edge region must stop at the last. Exact equality
            // works because the energies are written in full precision.
            QVERIFY2(line.startsWith("# kestixXAFS.pre") ? from == first : to == last, line.constData());
            ++regions;
        }
    }
    // These two checks guard the loop above, which would pass without testing anything if the
    // header lines were absent. The count of 2 also means that neither region may be written
    // twice.
    QVERIFY(hasStep);
    QCOMPARE(regions, 2);
    // The copper foil's e0 is its main edge: within 2 eV of the tabulated
    // Cu K edge (8979 eV).
    bool hasE0 = false;
    for (const QByteArray &line : lines) {
        if (line.startsWith("# kestixXAFS.e0_eV: ")) {
            // 20 is the length of the matched prefix. The tolerance is tighter than the 15 eV in
            // normalizeSamples because here e0 must sit on the main edge, not merely near it.
            QVERIFY2(qAbs(line.mid(20).toDouble() - 8979.0) <= 2.0, line.constData());
            hasE0 = true;
        }
    }
    QVERIFY(hasE0);

    // Energies and absorption read back as the very numbers of the input.
    const QList<QList<QByteArray>> written = dataColumns(xdi);
    // Both counts are the 612 points that normalizeSamples expects for this file, so no row was
    // lost or added and the rows can be compared pairwise.
    QCOMPARE(written.size(), 612);
    QCOMPARE(input.size(), 612);
    for (qsizetype i = 0; i < written.size(); ++i) {
        QCOMPARE(written.at(i).size(), 3);
        // Plain == is used on purpose, since QCOMPARE accepts doubles that differ by a tiny
        // relative amount. The written columns are energy, norm and mu, so mu is column 2 there
        // and column 1 in the input.
        QVERIFY(written.at(i).at(0).toDouble() == input.at(i).at(0).toDouble());
        QVERIFY(written.at(i).at(2).toDouble() == input.at(i).at(1).toDouble());
    }
    // Far above the edge the normalised curve is near 1.
    QVERIFY(qAbs(written.last().at(1).toDouble() - 1.0) < 0.3);
}

// Two inputs of one file name never land in one file; standard input is
// written as stdin.
void TstSpectraCli::normalizeWritesEveryInput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b")));
    // Two different elements are used so that the header of each output tells which input it came
    // from.
    const QByteArray cu = fileBytes(sample("cu_foil_k.xmu"));
    const QByteArray fe = fileBytes(demo("fe3c_rt.xdi"));
    // Both inputs are called s.dat and differ only in their folder, which the output name does not
    // carry.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a/s.dat")), cu));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("b/s.dat")), fe));
    const QString out = dir.filePath(QStringLiteral("out"));
    const Run r =
        run({QStringLiteral("normalize"), QStringLiteral("--write"), out, dir.filePath(QStringLiteral("a/s.dat")),
             dir.filePath(QStringLiteral("b/s.dat")), QStringLiteral("-")},
            cu);
    // The process must have ended by itself; a program still waiting for more standard input would
    // fail here.
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    const QStringList names = QDir(out).entryList(QDir::Files, QDir::Name);
    // The list is sorted by name and '-' comes before '.', so the second file's s.dat-2 stands
    // ahead of the first file's plain s.dat.
    QCOMPARE(names, (QStringList{"s.dat-2.norm.xdi", "s.dat.norm.xdi", "stdin.norm.xdi"}));
    // The first input keeps the plain name and the later one gets the number: copper was given
    // first, iron second.
    QVERIFY(fileBytes(out + QStringLiteral("/s.dat.norm.xdi")).contains("# Element.symbol: Cu"));
    QVERIFY(fileBytes(out + QStringLiteral("/s.dat-2.norm.xdi")).contains("# Element.symbol: Fe"));
    QVERIFY(fileBytes(out + QStringLiteral("/stdin.norm.xdi")).contains("# kestixXAFS.source: stdin\n"));
    // The rows of the table name what was read, standard input as "-".
    const QStringList lines = r.lines();
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines.at(3).startsWith(QStringLiteral("-\t612\t")));
    // section from field 1 to the end leaves out the file name. The first input and standard input
    // had the same bytes, so the rest of their rows must be identical.
    QCOMPARE(lines.at(3).section(QLatin1Char('\t'), 1), lines.at(1).section(QLatin1Char('\t'), 1));
}

void TstSpectraCli::normalizeBadInput()
{
    QTemporaryDir dir;
    const QString oneLine = dir.filePath(QStringLiteral("one.dat"));
    QFile f(oneLine);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One data row is a readable table but not a spectrum, so this input has to fail for a
    // different reason than the missing file.
    f.write("# only one point\n1 2\n");
    // Closing writes out the buffered bytes; the QFile stays in scope, so without this the process
    // could see an empty file.
    f.close();
    const QString missing = dir.filePath(QStringLiteral("missing.dat"));
    // The good file comes last on purpose: its row shows that three failed inputs in front of it
    // do not stop the run.
    const Run r = run({QStringLiteral("normalize"), missing, oneLine, dir.path(), sample("cu_foil_k.xmu")});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.lines().size(), 2); // header and the good file
    QVERIFY(r.errText().contains(missing + QStringLiteral(": no such file")));
    QVERIFY2(r.errText().contains(oneLine + QStringLiteral(": too few data lines for a spectrum")),
             qPrintable(r.errText()));
    // A folder gets its own message, so it must be told apart from a file that does not exist.
    QVERIFY(r.errText().contains(dir.path() + QStringLiteral(": is a directory")));
}

void TstSpectraCli::usageErrors_data()
{
    // The names x, y and d stand for files no test creates. Since the expected exit code is 2 and
    // not 1, the arguments must be refused before any file is opened.
    QTest::addColumn<QStringList>("args");
    QTest::newRow("normalize without files") << QStringList{"normalize"};
    QTest::newRow("unknown option") << QStringList{"normalize", "--frobnicate", "x"};
    QTest::newRow("edge energy not a number") << QStringList{"normalize", "--edge-energy", "abc", "x"};
    // The option is the last argument, so there is nothing left to take as its value.
    QTest::newRow("edge energy missing") << QStringList{"normalize", "x", "--edge-energy"};
    // "-5" must be taken as the value of the option and then refused for its range, not mistaken
    // for another option.
    QTest::newRow("edge energy not positive") << QStringList{"normalize", "--edge-energy", "-5", "x"};
    QTest::newRow("compare without files") << QStringList{"compare"};
    QTest::newRow("compare with target only") << QStringList{"compare", "x"};
    // --write is a valid option of normalize, so this fails only if each command checks its own
    // list of options.
    QTest::newRow("compare option of normalize") << QStringList{"compare", "--write", "d", "x", "y"};
    QTest::newRow("align with a value") << QStringList{"compare", "--align=yes", "x", "y"};
    QTest::newRow("threshold not finite") << QStringList{"compare", "--threshold", "inf", "x", "y"};
}

void TstSpectraCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = run(args);
    QCOMPARE(r.exitCode, 2);
    QVERIFY(!r.err.isEmpty());
    // Standard output stays empty, so a caller that pipes the table gets nothing rather than half
    // a result.
    QVERIFY(r.out.isEmpty());
}

void TstSpectraCli::compareRanksCopyFirst()
{
    // A rescaled copy of the target has the same shape: angle 0 (rounding
    // may leave a trace), rank 1.
    QTemporaryDir dir;
    QFile in(sample("cu_foil_k.xmu"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray scaled;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QList<QByteArray> items = line.simplified().split(' ');
        if (line.startsWith('#') || items.size() < 2)
            continue;
        // The energy text is copied unchanged and only the absorption is multiplied by 3. 17
        // significant digits are enough to give back the same double, so printing adds no error of
        // its own.
        scaled += items.at(0) + ' ' + QByteArray::number(items.at(1).toDouble() * 3.0, 'g', 17) + '\n';
    }
    const QString copy = dir.filePath(QStringLiteral("copy.dat"));
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(scaled);
    // The file must be closed before the process reads it, since `out` lives until the end of the
    // test.
    out.close();

    const Run r = run({QStringLiteral("compare"), sample("cu_foil_k.xmu"), copy, sample("fe3c_k.xdi"),
                       dir.filePath(QStringLiteral("missing.dat"))});
    QCOMPARE(r.exitCode, 1); // one input could not be read
    const QStringList lines = r.lines();
    // The header and three candidates. The missing file has a row here, with its reason in the
    // status column, whereas normalize leaves such a file out of its table.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("rank\tangle_deg\tshift_eV\tfile\tstatus"));
    const QStringList first = lines.at(1).split(QLatin1Char('\t'));
    QCOMPARE(first.at(0), QStringLiteral("1"));
    // The angle treats the curves as vectors, and the length of a vector does not change its
    // direction, so a factor of 3 must vanish.
    QVERIFY2(qAbs(first.at(1).toDouble()) < 1e-3, qPrintable(r.outText()));
    // Without an align option the shift is reported as a plain 0, not as an empty field.
    QCOMPARE(first.at(2), QStringLiteral("0"));
    QCOMPARE(first.at(3), copy);
    QCOMPARE(first.at(4), QStringLiteral("ranked"));
    // Iron has no point in the copper window: no rank, no angle, the reason.
    const QStringList second = lines.at(2).split(QLatin1Char('\t'));
    // QString() is null, but Qt compares a null string equal to an empty one, so this checks for
    // an empty field between two tabs.
    QCOMPARE(second.at(0), QString());
    QCOMPARE(second.at(1), QString());
    QCOMPARE(second.at(3), sample("fe3c_k.xdi"));
    QCOMPARE(second.at(4), QStringLiteral("no data in the comparison window"));
    const QStringList third = lines.at(3).split(QLatin1Char('\t'));
    QCOMPARE(third.at(0), QString());
    QCOMPARE(third.at(1), QString());
    QCOMPARE(third.at(4), QStringLiteral("no such file"));
    QVERIFY(r.errText().contains(QStringLiteral("missing.dat: no such file")));
}

void TstSpectraCli::compareAlign()
{
    // The same file measured 4 eV higher is aligned back onto the target.
    QTemporaryDir dir;
    QFile in(sample("cu_foil_k.xmu"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray moved;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QList<QByteArray> items = line.simplified().split(' ');
        if (line.startsWith('#') || items.size() < 2)
            continue;
        // Only the energy changes, by +4 eV; the absorption text is passed through as it was read.
        moved += QByteArray::number(items.at(0).toDouble() + 4.0, 'g', 17) + ' ' + items.at(1) + '\n';
    }
    const QString copy = dir.filePath(QStringLiteral("moved.dat"));
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(moved);
    out.close();

    const Run plain = run({QStringLiteral("compare"), sample("cu_foil_k.xmu"), copy});
    QCOMPARE(plain.exitCode, 0);
    const QStringList p = plain.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(p.value(2), QStringLiteral("0"));
    // This makes the aligned run meaningful: unaligned, the 4 eV must cost more than one degree,
    // so the tiny angle further down can only come from the alignment.
    QVERIFY(p.value(1).toDouble() > 1.0);

    const Run aligned = run({QStringLiteral("compare"), QStringLiteral("--align"), sample("cu_foil_k.xmu"), copy});
    QCOMPARE(aligned.exitCode, 0);
    const QStringList a = aligned.lines().value(1).split(QLatin1Char('\t'));
    // The sign is part of the contract: a file whose energies lie above the target's has a
    // positive shift. The text is compared, so 3.99 would fail here, unlike in compareDerivative,
    // which allows 0.1 eV.
    QCOMPARE(a.value(2), QStringLiteral("4"));
    QVERIFY2(a.value(1).toDouble() < 1e-3, qPrintable(aligned.outText()));
}

void TstSpectraCli::compareBadTarget()
{
    QTemporaryDir dir;
    // Without a target there is nothing to rank against, so the run ends with no table at all. A
    // missing candidate, as in compareRanksCopyFirst, costs only its own rank.
    const Run r = run({QStringLiteral("compare"), dir.filePath(QStringLiteral("none.dat")), sample("cu_foil_k.xmu")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.errText().contains(QStringLiteral("none.dat: no such file")));
    QVERIFY(r.out.isEmpty());

    // The window runs from e0 minus --before to e0 plus --after. With -10 for both, an e0 of 8979
    // gives 8989 to 8969, an upside-down range that holds no point even of the target. Negative
    // values are accepted as such, so this is exit code 1 and not a usage error.
    const Run empty =
        run({QStringLiteral("compare"), QStringLiteral("--before"), QStringLiteral("-10"), QStringLiteral("--after"),
             QStringLiteral("-10"), sample("cu_foil_k.xmu"), sample("fe3c_k.xdi")});
    QCOMPARE(empty.exitCode, 1);
    QVERIFY(empty.errText().contains(QStringLiteral("no data in the comparison window")));
}

// A replicate of the target (here an exact copy) has angle 0 and ranks
// first; with this window rounding puts the cosine just above 1.
void TstSpectraCli::compareExactCopy()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("c.xmu"));
    // QFile::copy refuses to overwrite and returns false, so it relies on the folder being fresh.
    QVERIFY(QFile::copy(sample("cu_foil_k.xmu"), copy));
    const Run r = run({QStringLiteral("compare"), QStringLiteral("--before"), QStringLiteral("70"),
                       sample("cu_foil_k.xmu"), copy, sample("fe3c_k.xdi")});
    // The iron file has no data in the window but was read, and that is not a failed input for
    // compare. Only files that cannot be read turn the exit code into 1.
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.lines();
    QCOMPARE(lines.size(), 3);
    // The angle must print as exactly 0. std::acos gives nan for an argument even slightly above
    // 1, so the cosine has to be limited to 1 before the angle is taken.
    QCOMPARE(lines.at(1), QStringLiteral("1\t0\t0\t") + copy + QStringLiteral("\tranked"));
    QVERIFY(lines.at(2).endsWith(QLatin1String("\tno data in the comparison window")));
}

// Copies the text and inserts one line in front of the first data row whose energy is above
// afterEv. Comment lines are passed over, and if no row lies above afterEv nothing is inserted.
// With 9000 and "nan 0.5", the new line lands directly before the first row above 9000 eV.
static QByteArray withExtraLine(const QByteArray &text, double afterEv, const QByteArray &line)
{
    QByteArray out;
    bool done = false;
    for (const QByteArray &l : text.split('\n')) {
        const QList<QByteArray> items = l.simplified().split(' ');
        // `done` keeps the insertion to a single place; without it each row above the limit would
        // get the extra line.
        if (!done && !l.startsWith('#') && items.size() >= 2 && items.at(0).toDouble() > afterEv) {
            out += (line.isEmpty() ? l : line) + '\n'; // empty: the row itself, repeated
            done = true;
        }
        // The original line is kept in either case, which is why repeating it means adding `l`
        // once more above. A text that ends in a newline comes out with one more empty line at its
        // end.
        out += l + '\n';
    }
    return out;
}

// Faults of real files: a line with a nan, and one data row written twice.
// Either file is still the target's copper foil: "Cu K", rank 1, angle
// about 0, ahead of the iron sample.
void TstSpectraCli::nonFiniteLineAndRepeatedRow_data()
{
    QTest::addColumn<QByteArray>("line"); // empty: the first row above 9050 eV repeated
    QTest::addColumn<double>("after");
    QTest::newRow("nan energy") << QByteArray("nan 0.5") << 9000.0;
    QTest::newRow("nan absorption") << QByteArray("9100.1 nan") << 9100.0;
    QTest::newRow("repeated row") << QByteArray() << 9050.0;
}

void TstSpectraCli::nonFiniteLineAndRepeatedRow()
{
    QFETCH(QByteArray, line);
    QFETCH(double, after);
    QFile in(sample("cu_foil_k.xmu"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("faulty.xmu"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(withExtraLine(in.readAll(), after, line));
    // Needed before the first run, because both runs read this file while `out` is still in scope.
    out.close();

    const Run n = run({QStringLiteral("normalize"), path});
    // The faulty line must not fail the input: it is a flaw in one row, so the spectrum still
    // normalises and the exit code stays 0.
    QCOMPARE(n.exitCode, 0);
    const QStringList f = n.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(f.value(5), QStringLiteral("true"));
    QCOMPARE(f.value(6), QStringLiteral("Cu K"));

    const Run c = run({QStringLiteral("compare"), sample("cu_foil_k.xmu"), path, sample("fe3c_k.xdi")});
    QCOMPARE(c.exitCode, 0);
    const QStringList first = c.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(first.value(3), path);
    // Looser than the 1e-3 used for clean copies, leaving room for the small effect of the added
    // row, but far below what another spectrum would give.
    QVERIFY2(first.value(1).toDouble() < 0.5, qPrintable(c.outText()));
}

void TstSpectraCli::helpNamesCommands()
{
    const Run r = run({QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    // The expected texts contain default values such as 50, 150, 0.9 and 20 as well as option
    // names, so a changed default or a reworded usage line has to be changed here too.
    QVERIFY(r.outText().contains(
        QStringLiteral("normalize [--edge-energy EV] [--write DIR] [--columns labels|first-two]")));
    QVERIFY(r.outText().contains(QStringLiteral("compare [--edge-energy EV] [--before 50] [--after 150] [--align]")));
    QVERIFY(r.outText().contains(QStringLiteral("--threshold 0.9")));
    QVERIFY(r.outText().contains(QStringLiteral("[--normalisation adaptive|fallback|strict] [--strict]")));
    QVERIFY(r.outText().contains(QStringLiteral("calibrate (--reference FILE | --to-edge)")));
    QVERIFY(r.outText().contains(QStringLiteral("merge --output FILE")));
    QVERIFY(r.outText().contains(QStringLiteral("[--align-method first-peak|derivative] [--max-shift 20]")));
    // The overview gives each command's summary; its own help the details.
    QVERIFY(r.outText().contains(QStringLiteral("kestix-xafs COMMAND --help")));
    const Run compare = run({QStringLiteral("compare"), QStringLiteral("--help")});
    QVERIFY(compare.outText().contains(QStringLiteral("--metric pearson: the angle between the curves minus their")));
}

// Files whose second column is no absorption: by their labels (default)
// and as before (--columns first-two).
void TstSpectraCli::normalizeByColumnLabels_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("edge"); // by labels
    QTest::addColumn<QString>("absorption");
    QTest::addColumn<QString>("firstTwoEdge"); // "-": not normalised that way
    // The trap in this file: its first two columns do normalise, but give an edge named Yb L3, so
    // the exit code alone would not show that the wrong column was used.
    QTest::newRow("cu_metal_rt.xdi") << demo("cu_metal_rt.xdi") << "Cu K"
                                     << "mutrans (column 4)"
                                     << "Yb L3";
    // The columns are listed in the order of the formula, so i0 is column 4 and itrans column 3
    // here, while the selenium and vanadium files have them the other way round. Swapping the two
    // would flip the sign of the logarithm and turn the edge upside down.
    QTest::newRow("pt_metal_rt.xdi") << demo("pt_metal_rt.xdi") << "Pt L3"
                                     << "ln(i0/itrans) (columns 4, 3)"
                                     << "-";
    QTest::newRow("se_na2so4_rt.xdi") << demo("se_na2so4_rt.xdi") << "Se K"
                                      << "ln(i0/itrans) (columns 3, 4)"
                                      << "-";
    QTest::newRow("v_foil.xdi") << demo("v_foil.xdi") << "V K"
                                << "ln(i0/i1) (columns 3, 4)"
                                << "-";
    // The absorption is already column 2 in this file, so both ways of choosing columns must agree
    // on the edge.
    QTest::newRow("fe3c_rt.xdi, edge from its header") << demo("fe3c_rt.xdi") << "Fe K"
                                                       << "mutrans (column 2)"
                                                       << "Fe K";
}

void TstSpectraCli::normalizeByColumnLabels()
{
    QFETCH(QString, file);
    QFETCH(QString, edge);
    QFETCH(QString, absorption);
    QFETCH(QString, firstTwoEdge);
    const Run r = run({QStringLiteral("normalize"), file});
    QCOMPARE(r.exitCode, 0);
    const QStringList f = r.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(f.size(), 13);
    QCOMPARE(f.at(5), QStringLiteral("true"));
    QCOMPARE(f.at(6), edge);
    QCOMPARE(f.at(7), QStringLiteral("adaptive"));
    QCOMPARE(f.at(8), absorption);

    // The same file again, now ignoring its labels, to compare with the result by labels.
    const Run old = run({QStringLiteral("normalize"), QStringLiteral("--columns=first-two"), file});
    // A file that does not normalise so is a failed input.
    QCOMPARE(old.exitCode, firstTwoEdge == QLatin1String("-") ? 1 : 0);
    const QStringList g = old.lines().value(1).split(QLatin1Char('\t'));
    // No label is shown in this mode, just the column number, and the field is filled even when
    // the spectrum is not normalised.
    QCOMPARE(g.value(8), QStringLiteral("column 2"));
    if (firstTwoEdge == QLatin1String("-")) {
        QCOMPARE(g.value(5), QStringLiteral("false"));
        // The method stays empty when no method succeeded, so an empty field goes with "false" in
        // column 5.
        QCOMPARE(g.value(7), QString());
    } else {
        QCOMPARE(g.value(6), firstTwoEdge);
    }
}

// The copper foil sample cut to 30 eV below and 100 eV above its edge:
// normalised by default (the adaptive lines) and by the short-scan method
// with --normalisation fallback, not normalised with --strict.
void TstSpectraCli::normalizeShortScan()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("short.dat"));
    QVERIFY(writeFile(path, rewritten(sample("cu_foil_k.xmu"), [](double e, double y) {
                          // With the edge at 8979 eV this keeps 33 eV below and 98 eV above. Rows
                          // outside return an empty array, which rewritten() appends as nothing.
                          return e >= 8946 && e <= 9077
                              ? QByteArray::number(e, 'g', 17) + ' ' + QByteArray::number(y, 'g', 17) + '\n'
                              : QByteArray();
                      })));
    const Run r = run({QStringLiteral("normalize"), path});
    QCOMPARE(r.exitCode, 0);
    const QStringList f = r.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(f.value(5), QStringLiteral("true"));
    QCOMPARE(f.value(6), QStringLiteral("Cu K"));
    QCOMPARE(f.value(7), QStringLiteral("adaptive"));
    QCOMPARE(f.value(11), QStringLiteral("line")); // 13 eV of pre-edge: no Victoreen curve

    // The same short file is run three times, so the differing method and exit code can only come
    // from the options.
    const Run fallback = run({QStringLiteral("normalize"), QStringLiteral("--normalisation=fallback"), path});
    QCOMPARE(fallback.exitCode, 0);
    QCOMPARE(fallback.lines().value(1).split(QLatin1Char('\t')).value(7), QStringLiteral("short-scan"));

    const Run strict = run({QStringLiteral("normalize"), QStringLiteral("--strict"), path});
    // The strict run refuses what the other two accept, and a refused spectrum makes the input
    // count as failed.
    QCOMPARE(strict.exitCode, 1);
    const QStringList g = strict.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(g.value(5), QStringLiteral("false"));
    QCOMPARE(g.value(7), QString());
}

// The sample measured 4 eV higher, with a gain: aligned back by the
// derivative, ranked first by either metric.
void TstSpectraCli::compareDerivative()
{
    QTemporaryDir dir;
    const QString moved = dir.filePath(QStringLiteral("moved.dat"));
    // The gain of 1.5 must drop out in the normalisation, and the 4 eV must be found by the
    // alignment.
    QVERIFY(writeFile(moved, rewritten(sample("cu_foil_k.xmu"), [](double e, double y) {
                          return QByteArray::number(e + 4.0, 'g', 17) + ' ' + QByteArray::number(1.5 * y, 'g', 17) +
                              '\n';
                      })));
    // Iron is listed ahead of the moved copy, so the copy reaches the first row by its rank and
    // not by the order of the arguments.
    for (const QString &metric : {QStringLiteral("angle"), QStringLiteral("pearson")}) {
        const Run r = run({QStringLiteral("compare"), QStringLiteral("--align-method"), QStringLiteral("derivative"),
                           QStringLiteral("--metric=") + metric, sample("cu_foil_k.xmu"), sample("fe3c_k.xdi"), moved});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.lines();
        // The header is the same for both metrics: the angle column keeps its name for pearson as
        // well.
        QCOMPARE(lines.value(0), QStringLiteral("rank\tangle_deg\tshift_eV\tfile\tstatus"));
        const QStringList first = lines.value(1).split(QLatin1Char('\t'));
        QCOMPARE(first.value(3), moved);
        // The shift is fitted from the curves, so it is checked within 0.1 eV instead of as exact
        // text.
        QVERIFY2(qAbs(first.value(2).toDouble() - 4.0) < 0.1, qPrintable(r.outText()));
        QVERIFY2(first.value(1).toDouble() < 0.2, qPrintable(r.outText()));
        // Standard error must be empty, which also means that the warning about reaching the
        // bound, tested in compareDerivativeBound, is not given for a normal shift.
        QVERIFY(r.err.isEmpty());
    }
}

// A copy moved 8 eV with a bound of 2 eV: the file is named on standard
// error, the ranking is still given.
void TstSpectraCli::compareDerivativeBound()
{
    QTemporaryDir dir;
    const QString moved = dir.filePath(QStringLiteral("far.dat"));
    QVERIFY(writeFile(moved, rewritten(sample("cu_foil_k.xmu"), [](double e, double y) {
                          return QByteArray::number(e + 8.0, 'g', 17) + ' ' + QByteArray::number(y, 'g', 17) + '\n';
                      })));
    const Run r = run({QStringLiteral("compare"), QStringLiteral("--align-method=derivative"),
                       QStringLiteral("--max-shift"), QStringLiteral("2"), sample("cu_foil_k.xmu"), moved});
    // Reaching the bound is a warning and not a failure: the best shift of 8 eV cannot be reached
    // within 2 eV, but the file is still compared at the bound.
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.errText().contains(moved + QStringLiteral(": the best shift is the bound of 2 eV")),
             qPrintable(r.errText()));
    QCOMPARE(r.lines().size(), 2);
}

// A rescaled copy is the same shape for the centred angle too; the other
// sample is far from it.
void TstSpectraCli::comparePearson()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.dat"));
    QVERIFY(writeFile(copy, rewritten(sample("cu_foil_k.xmu"), [](double e, double y) {
                          return QByteArray::number(e, 'g', 17) + ' ' + QByteArray::number(3.0 * y, 'g', 17) + '\n';
                      })));
    // The glass file is given before the copy, so the copy must be moved to the front by the
    // ranking.
    const Run r = run({QStringLiteral("compare"), QStringLiteral("--metric"), QStringLiteral("pearson"),
                       sample("cu_foil_k.xmu"), QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_romanglass.xdi"), copy});
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.lines();
    QCOMPARE(lines.size(), 3);
    const QStringList first = lines.at(1).split(QLatin1Char('\t'));
    QCOMPARE(first.value(3), copy);
    // This angle is the arc cosine of the Pearson correlation. Multiplying one curve by 3
    // multiplies both the covariance and that curve's deviation by 3, so the correlation stays 1
    // and the angle 0.
    QVERIFY(first.value(1).toDouble() < 1e-3);
    // Copper in glass against the foil: another shape.
    QVERIFY(lines.at(2).split(QLatin1Char('\t')).value(1).toDouble() > 10.0);
}

void TstSpectraCli::normalizeRefusesAndGuards()
{
    // A binary file and prose are refused: named on standard error, exit
    // 1. The copper foil, whose lines cross far above the edge, is read and
    // (by the standard method with its short-scan fallback) flattened above
    // e0; a CSV copy of it reads the same.
    QTemporaryDir dir;
    const QString binary = dir.filePath(QStringLiteral("scan.bin"));
    // The length is given because the data contains zero bytes; built from the pointer alone, the
    // array would end at the first of them, after three bytes. The start is that of a gzip file,
    // hence the message about gzip expected below.
    QVERIFY(writeFile(binary, QByteArray("\x1f\x8b\x08\0\0\0\0\0\0\x03garbage", 18)));
    const QString csv = dir.filePath(QStringLiteral("cu.csv"));
    QVERIFY(writeFile(csv, rewritten(sample("cu_foil_k.xmu"), [](double e, double y) {
                          return QByteArray::number(e, 'g', 17) + ',' + QByteArray::number(y, 'g', 17) + '\n';
                      })));
    const QString readme = QStringLiteral(KX_DEMO_SPECTRA_DIR "/README.md");
    const Run r = run({QStringLiteral("normalize"), QStringLiteral("--normalisation"), QStringLiteral("fallback"),
                       binary, readme, sample("cu_foil_k.xmu"), csv});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.errText().contains(binary + QStringLiteral(": damaged gzip data")), qPrintable(r.errText()));
    QVERIFY2(r.errText().contains(readme + QStringLiteral(": not a table of numbers")), qPrintable(r.errText()));
    const QStringList lines = r.lines();
    // The header and the two readable files. The refused ones appear on standard error and leave
    // no row.
    QCOMPARE(lines.size(), 3);
    for (int i = 1; i < 3; ++i) {
        const QStringList f = lines.at(i).split(QLatin1Char('\t'));
        QCOMPARE(f.value(5), QStringLiteral("true"));
        // The guard changes the curve but is no failure: the row still says normalised and the
        // reason stays empty.
        QCOMPARE(f.value(9), QStringLiteral("flattened above e0"));
        QCOMPARE(f.value(10), QString());
    }
    // Points, e0, fits, edge and method alike (the original names its mu column).
    QCOMPARE(lines.at(1).section(QLatin1Char('\t'), 1, 7), lines.at(2).section(QLatin1Char('\t'), 1, 7));
    // The adaptive curve needs no guard; a scan of 100 points that ends
    // before its post-edge line can be fitted says why it is not normalised.
    const Run fe = run({QStringLiteral("normalize"), sample("cu_foil_k.xmu"),
                        QStringLiteral(KX_DEMO_SPECTRA_DIR "/fe_xanes_8ch.xdi")});
    QCOMPARE(fe.exitCode, 1);
    // Matched at the end of the text because the full path stands in front of the name. It also
    // means that nothing may be reported after this message.
    QVERIFY2(fe.errText().endsWith(QStringLiteral("fe_xanes_8ch.xdi: not normalised: post-edge line failed\n")),
             qPrintable(fe.errText()));
    // "none" says that a normalised curve needed no guard, while the row that was not normalised,
    // checked below, has an empty field.
    QCOMPARE(fe.lines().value(1).split(QLatin1Char('\t')).value(9), QStringLiteral("none"));
    const QStringList xanes = fe.lines().value(2).split(QLatin1Char('\t'));
    QCOMPARE(xanes.value(5), QStringLiteral("false"));
    QCOMPARE(xanes.value(9), QString());
    QCOMPARE(xanes.value(10), QStringLiteral("post-edge line failed"));
}

void TstSpectraCli::compareNoDataInWindow()
{
    // An Fe K target against an Sn L3 file: no angle, the reason.
    const Run r =
        run({QStringLiteral("compare"), QStringLiteral(KX_DEMO_SPECTRA_DIR "/feo_rt1.xdi"),
             QStringLiteral(KX_DEMO_SPECTRA_DIR "/fe2o3_rt1.xmu"), QStringLiteral(KX_DEMO_SPECTRA_DIR "/sno2_l3.dat")});
    // As in compareExactCopy, a readable file without data in the window loses its rank but does
    // not fail the run.
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.lines();
    QCOMPARE(lines.size(), 3);
    // Only the rank and the status are fixed for the second iron file. Its angle is left open,
    // since it is a different scan and not a copy.
    QVERIFY(lines.at(1).startsWith(QLatin1String("1\t")));
    QVERIFY(lines.at(1).endsWith(QLatin1String("\tranked")));
    const QStringList tin = lines.at(2).split(QLatin1Char('\t'));
    QCOMPARE(tin.value(0), QString());
    QCOMPARE(tin.value(1), QString());
    QVERIFY(tin.value(3).endsWith(QLatin1String("sno2_l3.dat")));
    QCOMPARE(tin.value(4), QStringLiteral("no data in the comparison window"));
}

void TstSpectraCli::newUsageErrors_data()
{
    // As in usageErrors_data, but with the text the user must see. Each row gives a fragment that
    // has to occur in standard error, so a changed wording must be changed here as well.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("columns") << QStringList{"normalize", "--columns", "all", "x"}
                             << "--columns must be labels or first-two";
    QTest::newRow("columns missing") << QStringList{"normalize", "x", "--columns"} << "--columns needs a value";
    QTest::newRow("strict with a value") << QStringList{"normalize", "--strict=yes", "x"} << "--strict takes no value";
    QTest::newRow("metric") << QStringList{"compare", "--metric", "cosine", "x", "y"}
                            << "--metric must be angle or pearson";
    QTest::newRow("align method") << QStringList{"compare", "--align-method=best", "x", "y"}
                                  << "--align-method must be first-peak or derivative";
    QTest::newRow("negative bound") << QStringList{"compare", "--max-shift", "-1", "x", "y"}
                                    << "--max-shift must be 0 eV or more";
    // Real sample files are named here, so a run that missed the limit would go on to do the
    // alignment with the huge bound. 1e9 is a valid finite number and fails only for being above
    // 1000000.
    QTest::newRow("bound too wide")
        << QStringList{"compare", "--align-method",        "derivative",        "--max-shift",
                       "1e9",     sample("cu_foil_k.xmu"), sample("fe3c_k.xdi")}
        << "--max-shift must be 1000000 eV or less";
    QTest::newRow("bound not a number") << QStringList{"compare", "--max-shift", "wide", "x", "y"} << "needs a number";
    QTest::newRow("metric is no normalize option")
        << QStringList{"normalize", "--metric", "pearson", "x"} << "unknown option '--metric'";
    // The value starts with a dash and lacks the colon. The message must be about the LO:HI form,
    // so "-150" has to be taken as the value and not as an unknown option.
    QTest::newRow("pre without a colon") << QStringList{"normalize", "--pre", "-150", "x"}
                                         << "--pre needs LO:HI in eV relative to e0";
    // lcf and plot take these normalisation settings too, so this row and the next test that they
    // are checked there as they are for normalize.
    QTest::newRow("post the wrong way round")
        << QStringList{"lcf", "--post", "800:50", "x", "y"} << "--post 800:50: LO must be below HI";
    // Zero itself is refused, because normalising divides the curve by the edge step.
    QTest::newRow("step not above 0") << QStringList{"plot", "--output", "p.png", "--step", "0", "x"}
                                      << "--step must be above 0";
    QTest::newRow("e0 not a number") << QStringList{"compare", "--e0", "edge", "x", "y"} << "--e0 needs a number";
    QTest::newRow("unknown element") << QStringList{"normalize", "--element", "Xx", "x"}
                                     << "--element: 'Xx' is not an element";
    QTest::newRow("normalisation") << QStringList{"normalize", "--normalisation", "loose", "x"}
                                   << "--normalisation must be adaptive or fallback or strict";
    QTest::newRow("edge naming") << QStringList{"normalize", "--edge-naming", "nearest", "x"}
                                 << "--edge-naming must be preferred or lowest";
    // Exactly one of the two targets must be given. Naming neither and naming both, in the next
    // row, lead to the same message.
    QTest::newRow("calibrate to nothing")
        << QStringList{"calibrate", "x"} << "give either --reference FILE or --to-edge";
    QTest::newRow("calibrate to both") << QStringList{"calibrate", "--to-edge", "--reference", "r", "x"}
                                       << "give either --reference FILE or --to-edge";
    QTest::newRow("merge without output") << QStringList{"merge", "x", "y"} << "--output FILE is required";
    QTest::newRow("merge one file") << QStringList{"merge", "--output", "m.xdi", "x"} << "needs at least two scans";
    QTest::newRow("merge deviation") << QStringList{"merge", "--output", "m.xdi", "--max-deviation", "0", "x", "y"}
                                     << "--max-deviation needs a number above 0";
}

void TstSpectraCli::newUsageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = run(args);
    // The usage error must win over the missing files x and y, which would otherwise give exit
    // code 1.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errText().contains(message), qPrintable(r.errText()));
    QVERIFY(r.out.isEmpty());
}

// compare - FILE: the target from standard input; a second - gets nothing.
void TstSpectraCli::compareReadsStandardInput()
{
    // Standard input can be read to its end only once. The first - takes it as the target, so the
    // second one has nothing left and must be reported instead of being compared as an empty file.
    const Run r = run({QStringLiteral("compare"), QStringLiteral("-"), sample("cu_foil_k.xmu"), QStringLiteral("-")},
                      fileBytes(sample("cu_foil_k.xmu")));
    // A second attempt to read must not leave the process waiting.
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 1); // the second - could not be read
    const QStringList lines = r.lines();
    // The target and the file hold the same bytes, so the angle and the shift are exactly 0
    // although one of them came through a pipe.
    QCOMPARE(lines.value(1), QStringLiteral("1\t0\t0\t") + sample("cu_foil_k.xmu") + QStringLiteral("\tranked"));
    QVERIFY(r.errText().contains(QStringLiteral("compare: -: standard input was read already")));
}

void TstSpectraCli::conventions_data()
{
    // An empty outStart or absent means that this part is not checked in that row. The code column
    // also decides what is expected of standard error.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("outStart"); // start of stdout
    QTest::addColumn<QString>("absent");   // what stdout must not hold
    // KX_VERSION is joined to its neighbours by the compiler, so it must be a string literal. The
    // newline after it makes sure that nothing follows the version on that line.
    QTest::newRow("--version") << QStringList{"--version"} << 0 << "kestix-xafs " KX_VERSION "\n"
                               << "Usage";
    QTest::newRow("overview") << QStringList{"--help"} << 0 << "Usage: kestix-xafs COMMAND"
                              << "";
    // The absent text is a piece of another command's help, so the row fails if the command prints
    // the overview instead of its own page.
    QTest::newRow("normalize --help") << QStringList{"normalize", "--help"} << 0
                                      << "Usage: kestix-xafs normalize [--edge-energy EV]"
                                      << "compare [";
    QTest::newRow("normalize -h") << QStringList{"normalize", "-h"} << 0
                                  << "Usage: kestix-xafs normalize [--edge-energy EV]"
                                  << "zip-list";
    // -h counts even after the file arguments, and the files are then not opened: x and y do not
    // exist, yet the exit code is 0.
    QTest::newRow("compare -h after files")
        << QStringList{"compare", "x", "y", "-h"} << 0 << "Usage: kestix-xafs compare [--edge-energy EV]"
        << "normalize [";
    QTest::newRow("lcf --help") << QStringList{"lcf", "--help"} << 0 << "Usage: kestix-xafs lcf [--edge-energy EV]"
                                << "compare [";
    QTest::newRow("search --help") << QStringList{"search", "--help"} << 0 << "Usage: kestix-xafs search"
                                   << "plot --output";
    QTest::newRow("plot --help") << QStringList{"plot", "--help"} << 0 << "Usage: kestix-xafs plot --output FILE"
                                 << "search [";
    QTest::newRow("zip-list --help") << QStringList{"zip-list", "--help"} << 0 << "Usage: kestix-xafs zip-list"
                                     << "normalize";
    // Usage shown after an error belongs on standard error, so the word must not occur on standard
    // output.
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << ""
                                     << "Usage";
    QTest::newRow("no command") << QStringList{} << 2 << ""
                                << "Usage";
}

// --version, --help and -h of each command, usage errors: what the help says.
void TstSpectraCli::conventions()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, outStart);
    QFETCH(QString, absent);
    const Run r = run(args);
    QCOMPARE(r.exitCode, code);
    // The failure message is cut to 200 characters, enough to show the wrong beginning without
    // printing a whole help page.
    QVERIFY2(outStart.isEmpty() || r.outText().startsWith(outStart), qPrintable(r.outText().left(200)));
    if (!absent.isEmpty())
        QVERIFY2(!r.outText().contains(absent), qPrintable(absent));
    // Help that was asked for leaves standard error empty, and an error must say something there.
    if (code == 0)
        QVERIFY(r.err.isEmpty());
    else
        QVERIFY(!r.err.isEmpty());
}

// --e0, --pre, --post and --step fix the normalisation of every file and
// the XDI output records them.
void TstSpectraCli::normalizeSettings()
{
    QTemporaryDir dir;
    const Run r = run({QStringLiteral("normalize"), QStringLiteral("--e0"), QStringLiteral("8980"),
                       QStringLiteral("--pre=-150:-30"), QStringLiteral("--post"), QStringLiteral("60:700"),
                       QStringLiteral("--step"), QStringLiteral("2.5"), QStringLiteral("--write"), dir.path(),
                       sample("cu_foil_k.xmu")});
    QCOMPARE(r.exitCode, 0);
    const QStringList f = r.lines().value(1).split(QLatin1Char('\t'));
    // Compared as exact text, without a tolerance: a given e0 is used as it is and no longer
    // searched for in the curve.
    QCOMPARE(f.value(2), QStringLiteral("8980"));
    QCOMPARE(f.value(5), QStringLiteral("true"));
    const QByteArray xdi = fileBytes(dir.filePath(QStringLiteral("cu_foil_k.xmu.norm.xdi")));
    const QList<QByteArray> lines = xdi.split('\n');
    // The fitted region is written as absolute energies and the settings as given, relative to e0:
    // with e0 at 8980, -150:-30 becomes 8830 to 8950. The _set fields keep the user's input apart
    // from the values the fit used.
    for (const char *field :
         {"# kestixXAFS.e0_eV: 8980", "# kestixXAFS.edge_step: 2.5", "# kestixXAFS.pre_edge_eV: 8830 8950",
          "# kestixXAFS.e0_set_eV: 8980", "# kestixXAFS.pre_edge_set_eV: -150 -30",
          "# kestixXAFS.post_edge_set_eV: 60 700", "# kestixXAFS.edge_step_set: 2.5"})
        QVERIFY2(lines.contains(QByteArray(field)), field);
}

// The element the user names picks among edges that are near: the iron
// sample is Fe K by its header, Nd L1 (14 eV up) when Nd is named; an
// element without an edge near leaves it unnamed and says so.
void TstSpectraCli::normalizeElement()
{
    // The run without the option is the baseline, showing that the named element, and not the
    // file, changes the result below.
    const Run r = run({QStringLiteral("normalize"), demo("fe3c_rt.xdi")});
    QCOMPARE(r.lines().value(1).split(QLatin1Char('\t')).value(6), QStringLiteral("Fe K"));
    const Run nd =
        run({QStringLiteral("normalize"), QStringLiteral("--element"), QStringLiteral("nd"), demo("fe3c_rt.xdi")});
    // The symbol is given in lower case and must still be understood; the output has the usual
    // spelling, Nd.
    QCOMPARE(nd.exitCode, 0);
    QCOMPARE(nd.lines().value(1).split(QLatin1Char('\t')).value(6), QStringLiteral("Nd L1"));
    const Run none =
        run({QStringLiteral("normalize"), QStringLiteral("--element"), QStringLiteral("Cu"), demo("fe3c_rt.xdi")});
    // No copper edge lies within 100 eV of the iron edge, so the input fails. The row is still
    // printed, with an empty edge field instead of falling back to Fe K.
    QCOMPARE(none.exitCode, 1);
    QVERIFY2(none.errText().contains(demo("fe3c_rt.xdi") + QStringLiteral(": no tabulated edge of Cu within 100 eV")),
             qPrintable(none.errText()));
    QCOMPARE(none.lines().value(1).split(QLatin1Char('\t')).value(6), QString());
}

// The foil sample moved up by 3 eV, calibrated back onto the sample and onto
// the tabulated Cu K edge; an iron file is too far from the copper one.
void TstSpectraCli::calibrate()
{
    QTemporaryDir dir;
    const QString moved = dir.filePath(QStringLiteral("moved.dat"));
    QVERIFY(writeFile(moved, rewritten(sample("cu_foil_k.xmu"), [](double e, double y) {
                          return QByteArray::number(e + 3.0, 'g', 17) + ' ' + QByteArray::number(y, 'g', 17) + '\n';
                      })));
    const QString out = dir.filePath(QStringLiteral("out"));
    const Run r = run({QStringLiteral("calibrate"), QStringLiteral("--reference"), sample("cu_foil_k.xmu"),
                       QStringLiteral("--write"), out, moved, sample("fe3c_k.xdi")});
    // The iron file causes the failure. The copper file before it is calibrated and written all
    // the same, as the checks below show.
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.lines().value(0), QStringLiteral("file\te0_eV\ttarget_eV\tshift_eV\tstatus"));
    const QStringList f = r.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(f.value(0), moved);
    // The shift is e0 minus the target, so a file measured too high has a positive value, here
    // about 3, and that amount is subtracted from its energies.
    QVERIFY2(qAbs(f.value(3).toDouble() - 3.0) < 0.1, qPrintable(r.outText()));
    QCOMPARE(f.value(4), QStringLiteral("calibrated"));
    QVERIFY2(r.errText().contains(sample("fe3c_k.xdi") + QStringLiteral(": the edges lie ")), qPrintable(r.errText()));
    // Written with calibrated energies: the first point 3 eV down again.
    const QByteArray xdi = fileBytes(out + QStringLiteral("/moved.dat.norm.xdi"));
    QVERIFY(xdi.contains("# kestixXAFS.calibration_shift_eV: "));
    // The newlines on both sides make this match a complete header line, so the reference path
    // must be the whole value.
    QVERIFY(xdi.contains("\n# kestixXAFS.calibrated_to: " + sample("cu_foil_k.xmu").toUtf8() + '\n'));
    const QList<QList<QByteArray>> written = dataColumns(xdi);
    const QList<QList<QByteArray>> input = dataColumns(fileBytes(sample("cu_foil_k.xmu")));
    QVERIFY(!written.isEmpty() && !input.isEmpty());
    // The input of the comparison is the unshifted sample. The same 0.1 eV is allowed as for the
    // shift, since the written energies carry its error.
    QVERIFY(qAbs(written.first().at(0).toDouble() - input.first().at(0).toDouble()) < 0.1);

    const Run edge = run({QStringLiteral("calibrate"), QStringLiteral("--to-edge"), moved});
    QCOMPARE(edge.exitCode, 0);
    const QStringList g = edge.lines().value(1).split(QLatin1Char('\t'));
    QCOMPARE(g.value(2), QStringLiteral("8979"));
    // Checks that the printed columns agree with each other: an e0 of 8982 must come with a shift
    // of 3. QCOMPARE allows the tiny rounding error of the subtraction.
    QCOMPARE(g.value(3).toDouble(), g.value(1).toDouble() - 8979.0);
}

// Four copies of the foil sample, one of them 2 eV off: merged from the
// other three, the odd one named; the merge reads back as a spectrum.
void TstSpectraCli::merge()
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        const QString path = dir.filePath(QStringLiteral("scan%1.dat").arg(i));
        // The third scan, index 2, is the odd one. The checks on the used column and on the
        // header's file lists below rely on this index.
        const double shift = i == 2 ? 2.0 : 0.0;
        // The size grows from 0.001 for the first scan to 0.004 for the fourth, so that no two
        // scans are identical. The good ones then show some scatter against which the shifted one
        // can be judged.
        const double wobble = 1e-3 * (i + 1);
        QVERIFY(writeFile(path, rewritten(sample("cu_foil_k.xmu"), [shift, wobble](double e, double y) {
                              return QByteArray::number(e + shift, 'g', 17) + ' ' +
                                  QByteArray::number(y + wobble * std::sin(e), 'g', 17) + '\n';
                          })));
        files << path;
    }
    const QString merged = dir.filePath(QStringLiteral("merged.xdi"));
    const Run r = run(QStringList{QStringLiteral("merge"), QStringLiteral("--output"), merged} + files);
    // Leaving a scan out is reported on standard error but is not a failure, so the exit code
    // stays 0.
    QCOMPARE(r.exitCode, 0);
    const QStringList lines = r.lines();
    QCOMPARE(lines.value(0), QStringLiteral("file\tused\tdeviation\tnoise\tratio\tnote"));
    // The header and one row per scan: the scan left out keeps its row, marked false in the used
    // column.
    QCOMPARE(lines.size(), 5);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(lines.at(i + 1).split(QLatin1Char('\t')).value(1),
                 i == 2 ? QStringLiteral("false") : QStringLiteral("true"));
    QVERIFY2(r.errText().contains(files.at(2) + QStringLiteral(": deviates ")), qPrintable(r.errText()));
    QVERIFY(r.errText().contains(QStringLiteral("left out")));
    const QByteArray xdi = fileBytes(merged);
    QVERIFY(xdi.contains("# kestixXAFS.merged: absorption"));
    QVERIFY(xdi.contains("# kestixXAFS.merge_left_out: " + files.at(2).toUtf8()));
    // The used scans are listed in the order given, separated by spaces. Matching the line to its
    // end proves that the scan left out is not among them.
    QVERIFY(xdi.contains("\n# kestixXAFS.merged_from: " +
                         QStringList{files.at(0), files.at(1), files.at(3)}.join(QLatin1Char(' ')).toUtf8() + '\n'));
    // The round trip: the merged file has to be accepted as an ordinary input, with its columns
    // recognised and the copper edge found.
    const Run back = run({QStringLiteral("normalize"), merged});
    QCOMPARE(back.exitCode, 0);
    QCOMPARE(back.lines().value(1).split(QLatin1Char('\t')).value(6), QStringLiteral("Cu K"));

    // Files that cannot be merged: nothing written.
    const QString none = dir.filePath(QStringLiteral("none.xdi"));
    // Copper near 8979 eV and iron near 7112 eV share no energy range, so there is no common grid
    // on which to average them.
    const Run bad = run({QStringLiteral("merge"), QStringLiteral("--output"), none, files.at(0), demo("fe3c_rt.xdi")});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY2(bad.errText().contains(QStringLiteral("no energies in common: nothing written")),
             qPrintable(bad.errText()));
    // The output must not exist even as an empty file, so it may be created only once the merge
    // has succeeded.
    QVERIFY(!QFile::exists(none));
}

// The tests only start processes and read files, so a QCoreApplication without a GUI is enough.
// The moc include after it is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_GUILESS_MAIN(TstSpectraCli)
#include "tst_spectra_cli.moc"
