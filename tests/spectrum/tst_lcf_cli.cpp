// kestix-xafs lcf and pca, run as a process on synthetic spectra written as files.
#include "tests/cli/clirunner.h"
#include "tests/spectrum/synthetic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// kestix-xafs run in `dir`.
using Run = cli::Result;

// File names among the arguments are relative, so the process finds them only because `dir` is
// where it runs. KX_CLI_PATH has to expand to a string literal, as QStringLiteral works at compile
// time.
Run run(const QStringList &args, const QString &dir)
{
    return cli::run(QStringLiteral(KX_CLI_PATH), args, dir);
}

// Moves the edge, peak and wiggle with `i`, so that the references differ in shape and a fit can
// tell them apart. Variant 0 has its edge at 9000 and its peak at 9004; variant 1 has them at
// 9001.5 and 9008.5, variant 2 at 9003 and 9013. The fields not set here, `first` and `last` among
// them, keep the same defaults in each variant, and the mixtures rely on that to add points by
// index.
SyntheticEdge edgeVariant(int i)
{
    SyntheticEdge p;
    p.edge = 9000.0 + 1.5 * i;
    p.peakAt = p.edge + 4.0 + 3.0 * i;
    p.peakHeight = 0.2 + 0.15 * i;
    p.peakWidth = 3.0 + i;
    p.wiggle = 0.05 * (i + 1);
    return p;
}

// False if the file cannot be opened or takes fewer bytes than the text has; callers wrap it in
// QVERIFY so that a bad fixture stops the test there.
bool writeSpectrum(const QString &path, const XafsSpectrum &s)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QByteArray text = "# energy mu\n";
    // 17 significant digits bring back the same double when read, so rounding in the file adds
    // nothing to the differences the tests measure.
    for (const QPointF &p : s.points)
        text += QByteArray::number(p.x(), 'g', 17) + ' ' + QByteArray::number(p.y(), 'g', 17) + '\n';
    return f.write(text) == text.size();
}

} // namespace

// Qt Test calls initTestCase first, then the other slots in the order declared. The files written
// there into `dir` are the inputs the later slots share, so changing one of them affects several
// tests. Each test starts the program anew and judges it by exit code, standard output, standard
// error and, with --write, the files it leaves.
class TstLcfCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void twoPhaseMixture();
    void topCombinations();
    void exitCodes_data();
    void exitCodes();
    void writesTheFit();
    void helpNamesTheRule();
    void groupsNamedAndReported();
    void principalComponents();

private:
    // Lives as long as the test object and is removed with its contents when that is destroyed.
    // Files added by one slot, such as same0.dat, stay there for the slots after it.
    QTemporaryDir dir;
};

// Writes ref0.dat to ref2.dat, a mixture with known weights, and three files meant to be turned
// down: one with another edge, one with a single line and one with binary data.
void TstLcfCli::initTestCase()
{
    QVERIFY(dir.isValid());
    QList<XafsSpectrum> refs;
    for (int i = 0; i < 3; ++i) {
        refs.append(makeEdgeSpectrum(edgeVariant(i)));
        QVERIFY(writeSpectrum(dir.filePath(QStringLiteral("ref%1.dat").arg(i)), refs.last()));
    }
    // 0.3 of ref0 and 0.7 of ref1, point by point: the same background and
    // edge step, so the mixture normalises to the mixture of the curves.
    XafsSpectrum mix;
    // Takes the energy from ref0 alone, which holds only while point k has the same energy in both
    // references.
    for (qsizetype k = 0; k < refs.at(0).points.size(); ++k)
        mix.addPoint(refs.at(0).points.at(k).x(),
                     0.3 * refs.at(0).points.at(k).y() + 0.7 * refs.at(1).points.at(k).y());
    QVERIFY(writeSpectrum(dir.filePath(QStringLiteral("mix.dat")), mix));
    // A reference of another edge: no data in the fit range.
    SyntheticEdge other;
    // The energies from 6900 to 7500 do not reach the edges near 9000 of the other references.
    other.edge = 7112;
    other.first = 6900;
    other.last = 7500;
    QVERIFY(writeSpectrum(dir.filePath(QStringLiteral("other.dat")), makeEdgeSpectrum(other)));
    // `one` and `binary` are closed by their destructors at the end of this function, which puts
    // the buffered bytes on disk before a test starts the program.
    QFile one(dir.filePath(QStringLiteral("oneline.dat")));
    QVERIFY(one.open(QIODevice::WriteOnly));
    one.write("9000 1\n");
    QFile binary(dir.filePath(QStringLiteral("scan.bin")));
    QVERIFY(binary.open(QIODevice::WriteOnly));
    // The length is given because the text holds a zero byte: 7 bytes of "9000 1\n", 3 control
    // bytes, a space and 7 bytes of "9001 2\n" make 18. Without it QByteArray would stop at the
    // zero, and the file would be plain text of one line.
    binary.write(QByteArray("9000 1\n\0\x01\x02 9001 2\n", 18));
}

// Gives no --edge-energy, so the program has to find the edge itself, and offers two references
// that should not be in the answer: ref2.dat, which is no part of the mixture, and other.dat.
void TstLcfCli::twoPhaseMixture()
{
    // Each file at the tabulated edge within 20 eV of the edge it has, the
    // fit range around the sample's; other.dat (an edge at 7112 eV) has no
    // data there.
    const Run r = run({QStringLiteral("lcf"), QStringLiteral("mix.dat"), QStringLiteral("ref0.dat"),
                       QStringLiteral("ref1.dat"), QStringLiteral("ref2.dat"), QStringLiteral("other.dat")},
                      dir.path());
    // Leaving out a reference for want of data in the range still counts as success; one that
    // cannot be read gives 1, as the rows of exitCodes show.
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.outText().section(QLatin1Char('\n'), 0, 0),
             QStringLiteral(
                 "rank\tr_factor\treduced_chi_square\tn_components\tshift_eV\tfile\tweight\tweight_error\tgroup"));
    QVERIFY2(r.errText().contains(QStringLiteral("other.dat: left out: no data in the fit range")),
             qPrintable(r.errText()));
    const QList<QStringList> rows = r.rows();
    // rows() does not hold the header, so two rows mean two components, one row each, with the
    // values of the whole fit repeated in both.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).at(5), QStringLiteral("ref0.dat"));
    QCOMPARE(rows.at(1).at(5), QStringLiteral("ref1.dat"));
    for (const QStringList &row : rows) {
        QCOMPARE(row.size(), 9);
        QCOMPARE(row.at(8), row.at(5)); // no group: the file alone
        QCOMPARE(row.at(0), QStringLiteral("1"));
        QCOMPARE(row.at(3), QStringLiteral("2"));
        // The mixture was made from unshifted references, so the energy shift found has to be
        // close to zero.
        QVERIFY(std::fabs(row.at(4).toDouble()) < 0.05);
        QVERIFY(row.at(1).toDouble() < 1e-4);
        QVERIFY(row.at(7).toDouble() >= 0);
    }
    // Columns 5 and 6 are the file and its weight: 0.3 for ref0.dat and 0.7 for ref1.dat, as mixed
    // in initTestCase.
    QVERIFY2(std::fabs(rows.at(0).at(6).toDouble() - 0.3) < 0.01, qPrintable(rows.at(0).at(6)));
    QVERIFY(std::fabs(rows.at(1).at(6).toDouble() - 0.7) < 0.01);
}

// Three references taken one or two at a time give 3 + 3 = 6 combinations, enough to fill the four
// ranks asked for.
void TstLcfCli::topCombinations()
{
    const Run r =
        run({QStringLiteral("lcf"), QStringLiteral("--top"), QStringLiteral("4"), QStringLiteral("--max-components"),
             QStringLiteral("2"), QStringLiteral("--edge-energy=9000"), QStringLiteral("mix.dat"),
             QStringLiteral("ref0.dat"), QStringLiteral("ref1.dat"), QStringLiteral("ref2.dat")},
            dir.path());
    QCOMPARE(r.exitCode, 0);
    const QList<QStringList> rows = r.rows();
    // Rank 1 the chosen pair; then the others, each with its rows.
    QStringList ranks;
    for (const QStringList &row : rows) {
        ranks.append(row.at(0));
        // A combination takes one row for each component, so n_components in a row must equal the
        // number of rows with the same rank: a pair at rank 1 gives two rows that both say 2.
        QCOMPARE(row.at(3).toInt(), int(std::count_if(rows.cbegin(), rows.cend(), [&row](const QStringList &o) {
                     return o.at(0) == row.at(0);
                 })));
    }
    QCOMPARE(ranks.first(), QStringLiteral("1"));
    QCOMPARE(ranks.last(), QStringLiteral("4"));
    // Ranks may repeat, as in 1, 1, 2, 2, but must not go down, so the rows of a better
    // combination come first.
    for (qsizetype i = 1; i < ranks.size(); ++i)
        QVERIFY(ranks.at(i).toInt() >= ranks.at(i - 1).toInt());
    // Column 2 is reduced_chi_square. The pair of rank 1 fills rows 0 and 1, so row 2 opens rank
    // 2, and the last rank must not fit better than that. Rank 1 itself stays out of the
    // comparison.
    QVERIFY(rows.last().at(2).toDouble() >= rows.at(2).at(2).toDouble());
}

// Qt Test runs exitCodes once for each row here. In this table 2 stands for a command line that is
// refused, 1 for input that cannot be used and 0 for success. `rows` counts the result rows on
// standard output; it is 1 next to code 1 where a bad reference is reported but the fit is made
// with the others.
void TstLcfCli::exitCodes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // in standard error
    QTest::addColumn<int>("rows");
    const QString mix = QStringLiteral("mix.dat");
    const QString ref = QStringLiteral("ref0.dat");
    QTest::newRow("no reference") << QStringList{mix} << 2 << QStringLiteral("needs a sample") << 0;
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--max-comps"), QStringLiteral("2"), mix, ref} << 2
                                    << QStringLiteral("unknown option '--max-comps'") << 0;
    // 7 is the first value above the upper limit of 6.
    QTest::newRow("7 components") << QStringList{QStringLiteral("--max-components"), QStringLiteral("7"), mix, ref} << 2
                                  << QStringLiteral("--max-components must be a whole number from 1 to 6") << 0;
    QTest::newRow("empty range") << QStringList{QStringLiteral("--fit-from"),
                                                QStringLiteral("10"),
                                                QStringLiteral("--fit-to"),
                                                QStringLiteral("5"),
                                                mix,
                                                ref}
                                 << 2 << QStringLiteral("--fit-to must be above --fit-from") << 0;
    // The -1 has to be read as the value of --max-shift and not as an option of its own, or the
    // message would be the one for unknown options.
    QTest::newRow("negative shift bound") << QStringList{QStringLiteral("--max-shift"), QStringLiteral("-1"), mix, ref}
                                          << 2 << QStringLiteral("--max-shift must be from 0") << 0;
    QTest::newRow("missing sample") << QStringList{QStringLiteral("nothing.dat"), ref} << 1
                                    << QStringLiteral("nothing.dat: no such file") << 0;
    QTest::newRow("sample of one line") << QStringList{QStringLiteral("oneline.dat"), ref} << 1
                                        << QStringLiteral("oneline.dat: too few data lines for a spectrum") << 0;
    // Read as normalize reads it: the reason the file is refused.
    QTest::newRow("binary sample") << QStringList{QStringLiteral("scan.bin"), ref} << 1
                                   << QStringLiteral("scan.bin: not a table of numbers: binary data") << 0;
    // ref0.dat can still be fitted, hence one row in spite of exit code 1. The row for a missing
    // reference expects the same.
    QTest::newRow("binary reference") << QStringList{QStringLiteral("--edge-energy"), QStringLiteral("9000"), mix, ref,
                                                     QStringLiteral("scan.bin")}
                                      << 1 << QStringLiteral("scan.bin: not a table of numbers: binary data") << 1;
    // other.dat ends at 7500, so there is no edge at 9000 to normalise it by.
    QTest::newRow("sample not normalised")
        << QStringList{QStringLiteral("--edge-energy"), QStringLiteral("9000"), QStringLiteral("other.dat"), ref} << 1
        << QStringLiteral("other.dat: the sample does not normalise") << 0;
    // 700 is below 900, so the options pass the check that "empty range" fails. The refusal comes
    // from the data of the sample, hence 1 and not 2.
    QTest::newRow("sample outside the range")
        << QStringList{QStringLiteral("--fit-from"),
                       QStringLiteral("700"),
                       QStringLiteral("--fit-to"),
                       QStringLiteral("900"),
                       mix,
                       ref}
        << 1 << QStringLiteral("mix.dat: the sample covers too little of the fit range") << 0;
    // The same file that twoPhaseMixture only leaves out is the sole reference here, so nothing is
    // left to fit.
    QTest::newRow("no reference in range")
        << QStringList{mix, QStringLiteral("other.dat")} << 1 << QStringLiteral("no reference can take part") << 0;
    QTest::newRow("a reference missing") << QStringList{QStringLiteral("--edge-energy"), QStringLiteral("9000"), mix,
                                                        ref, QStringLiteral("gone.dat")}
                                         << 1 << QStringLiteral("gone.dat: no such file") << 1;
    // Counted over the files given, before any is read: none of these exists.
    QStringList many = {QStringLiteral("--max-components"), QStringLiteral("3"), mix};
    // 300 single references, 300 * 299 / 2 = 44850 pairs and 300 * 299 * 298 / 6 = 4455100 triples
    // make the 4500250 of the message.
    for (int i = 0; i < 300; ++i)
        many.append(QStringLiteral("absent%1.dat").arg(i));
    QTest::newRow("too many combinations") << many << 2
                                           << QStringLiteral("lcf: 4500250 combinations of 1 to 3 out of 300 references,"
                                                             " more than 3000000")
                                           << 0;
    // Zero is the lowest bound allowed, next to the refused -1. The empty message makes exitCodes
    // ask for an empty standard error as well.
    QTest::newRow("no shift") << QStringList{QStringLiteral("--max-shift"),
                                             QStringLiteral("0"),
                                             QStringLiteral("--edge-energy"),
                                             QStringLiteral("9000"),
                                             mix,
                                             ref}
                              << 0 << QString() << 1;
}

void TstLcfCli::exitCodes()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(int, rows);
    const Run r = run(QStringList{QStringLiteral("lcf")} + args, dir.path());
    QCOMPARE(r.exitCode, code);
    // An empty message is contained in any text, so this line proves nothing for a run without
    // errors; the check at the end covers that case.
    QVERIFY2(r.errText().contains(message), qPrintable(r.errText()));
    QCOMPARE(r.rows().size(), rows);
    if (message.isEmpty())
        QVERIFY2(r.err.isEmpty(), qPrintable(r.errText()));
}

// Uses a directory of its own, so that the fits written do not mix with the shared inputs. --top 2
// should give one file for each rank, named after the sample with the rank in the name.
void TstLcfCli::writesTheFit()
{
    QTemporaryDir outDir;
    QVERIFY(outDir.isValid());
    const Run r =
        run({QStringLiteral("lcf"), QStringLiteral("--edge-energy"), QStringLiteral("9000"), QStringLiteral("--top"),
             QStringLiteral("2"), QStringLiteral("--write"), outDir.path(), QStringLiteral("mix.dat"),
             QStringLiteral("ref0.dat"), QStringLiteral("ref1.dat"), QStringLiteral("ref2.dat")},
            dir.path());
    QCOMPARE(r.exitCode, 0);
    for (int rank = 1; rank <= 2; ++rank) {
        QFile f(QDir(outDir.path()).filePath(QStringLiteral("mix.dat.lcf%1.xdi").arg(rank)));
        QVERIFY2(f.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(f.fileName()));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // XDI's first line names the writing program and its version.
        QCOMPARE(lines.first(), QStringLiteral("# XDI/1.0 kestixXAFS/" KX_VERSION));
        QVERIFY(lines.contains(QStringLiteral("# Column.1: energy eV")));
        QVERIFY(lines.contains(QStringLiteral("# kestixXAFS.rank: %1").arg(rank)));
        int data = 0;
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList v = line.split(QLatin1Char('\t'));
            // Columns 0 to 3 are energy, sample, fit and residual, and the components follow from
            // column 4. Five columns are thus the least a fit can have.
            QVERIFY(v.size() >= 5);
            // residual = sample - fit; fit = sum of the components.
            QVERIFY(std::fabs(v.at(3).toDouble() - (v.at(1).toDouble() - v.at(2).toDouble())) < 1e-12);
            // Adds up to the end of the line because the two ranks may have different numbers of
            // components. The bound of 1e-12 also requires the values to be written with nearly
            // all their digits.
            double sum = 0.0;
            for (qsizetype c = 4; c < v.size(); ++c)
                sum += v.at(c).toDouble();
            QVERIFY(std::fabs(sum - v.at(2).toDouble()) < 1e-12);
            ++data;
        }
        // Without this count a file with header lines only would pass, as the checks in the loop
        // would not run.
        QVERIFY(data > 300);
    }
}

// QFile::copy does not overwrite, so an existing same0.dat is accepted too.
void TstLcfCli::groupsNamedAndReported()
{
    // ref0.dat twice under two names: one group, one choice, named in the
    // group column and in the report.
    QVERIFY(QFile::copy(dir.filePath(QStringLiteral("ref0.dat")), dir.filePath(QStringLiteral("same0.dat"))) ||
            QFile::exists(dir.filePath(QStringLiteral("same0.dat"))));
    // same0.dat comes after ref1.dat on the command line, yet it has to be listed with ref0.dat,
    // the first file of its group.
    const Run r = run({QStringLiteral("lcf"), QStringLiteral("--report"), QStringLiteral("--edge-energy=9000"),
                       QStringLiteral("mix.dat"), QStringLiteral("ref0.dat"), QStringLiteral("ref1.dat"),
                       QStringLiteral("same0.dat"), QStringLiteral("ref2.dat")},
                      dir.path());
    QCOMPARE(r.exitCode, 0);
    // A blank line parts the fit from the report. The split takes away the line end of the last
    // fit row, so three lines are the header and two components.
    const QStringList sections = r.outText().split(QStringLiteral("\n\n"));
    QCOMPARE(sections.size(), 2);
    const QStringList fit = sections.at(0).split(QLatin1Char('\n'));
    QCOMPARE(fit.size(), 3);
    QCOMPARE(fit.at(1).section(QLatin1Char('\t'), 8), QStringLiteral("ref0.dat | same0.dat"));
    QCOMPARE(fit.at(2).section(QLatin1Char('\t'), 8), QStringLiteral("ref1.dat"));
    const QStringList report = sections.at(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(report.size(), 2);
    QCOMPARE(report.at(0), QStringLiteral("report\tfile\tof\tshift_eV\trms\tnoise"));
    // same0.dat is a copy, so its shift against ref0.dat is exactly 0. The rms and noise after it
    // are not compared.
    QVERIFY2(report.at(1).startsWith(QStringLiteral("group\tsame0.dat\tref0.dat\t0\t")), qPrintable(report.at(1)));
}

void TstLcfCli::principalComponents()
{
    // Five mixtures of the three references: three components; ref1
    // belongs, the other edge's reference is left out of the targets.
    QList<XafsSpectrum> refs;
    for (int i = 0; i < 3; ++i)
        refs.append(makeEdgeSpectrum(edgeVariant(i)));
    // One row for each mixture, one column for each reference. Each row adds up to 1, which keeps
    // the common background and edge step at full size.
    const QList<QList<double>> fractions = {
        {0.2, 0.3, 0.5}, {0.6, 0.3, 0.1}, {0.1, 0.8, 0.1}, {0.4, 0.4, 0.2}, {0.3, 0.1, 0.6}};
    QStringList files;
    for (int m = 0; m < fractions.size(); ++m) {
        XafsSpectrum mix;
        for (qsizetype k = 0; k < refs.at(0).points.size(); ++k) {
            double y = 0.0;
            for (int i = 0; i < 3; ++i)
                y += fractions.at(m).at(i) * refs.at(i).points.at(k).y();
            mix.addPoint(refs.at(0).points.at(k).x(), y);
        }
        files.append(QStringLiteral("pcamix%1.dat").arg(m));
        QVERIFY(writeSpectrum(dir.filePath(files.last()), mix));
    }
    QTemporaryDir outDir;
    // Normalised by the standard method, whose curves of these mixtures are
    // three components and a little: under the adaptive (flattened) form
    // with one e0 they are exactly three, and the fourth eigenvalue is
    // round-off, which the IND rule does not tell from a component.
    const Run r = run(QStringList{QStringLiteral("pca"), QStringLiteral("--edge-energy"), QStringLiteral("9000"),
                                  QStringLiteral("--normalisation"), QStringLiteral("fallback"),
                                  QStringLiteral("--target"), QStringLiteral("ref1.dat"), QStringLiteral("--target"),
                                  QStringLiteral("other.dat"), QStringLiteral("--write"), outDir.path()} +
                          files,
                      dir.path());
    QCOMPARE(r.exitCode, 1); // other.dat (another edge) does not normalise at 9000 eV
    QVERIFY2(r.errText().contains(QStringLiteral("other.dat: left out: not normalised")),
             qPrintable(r.errText()));
    // The components come first, then the targets, with a blank line between.
    const QStringList sections = r.outText().split(QStringLiteral("\n\n"));
    QCOMPARE(sections.size(), 2);
    const QStringList components = sections.at(0).split(QLatin1Char('\n'));
    QCOMPARE(components.first(),
             QStringLiteral("component\teigenvalue\tvariance\tcumulative\tind\tf_p_value\tsuggested"));
    QCOMPARE(components.size(), 6);
    QVERIFY2(components.at(3).endsWith(QLatin1String("ind")) || components.at(3).endsWith(QLatin1String("ind,f")),
             qPrintable(sections.at(0)));
    const QStringList target = sections.at(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header and ref1.dat only: a target left out gets no row.
    QCOMPARE(target.size(), 2);
    const QStringList cells = target.at(1).split(QLatin1Char('\t'));
    QCOMPARE(cells.at(0), QStringLiteral("ref1.dat"));
    QCOMPARE(cells.at(1), QStringLiteral("3"));
    QVERIFY2(cells.at(2).toDouble() < 1e-6, qPrintable(target.at(1)));
    QVERIFY(QFile::exists(QDir(outDir.path()).filePath(QStringLiteral("components.tsv"))));
    QVERIFY(QFile::exists(QDir(outDir.path()).filePath(QStringLiteral("targets.tsv"))));

    // Both files are readable, so their number, one below the least of three, is the only reason
    // to refuse, and that counts as a command line error.
    const Run few = run({QStringLiteral("pca"), QStringLiteral("ref0.dat"), QStringLiteral("ref1.dat")}, dir.path());
    QCOMPARE(few.exitCode, 2);
    QVERIFY(few.errText().contains(QStringLiteral("pca: needs at least three spectra")));
}

// Compares pieces of the help text literally, so a change of wording there needs a change here.
void TstLcfCli::helpNamesTheRule()
{
    // The overview names the command; its own help gives the rule.
    const Run overview = run({QStringLiteral("--help")}, dir.path());
    QCOMPARE(overview.exitCode, 0);
    QVERIFY(overview.outText().contains(QStringLiteral("  lcf [--edge-energy EV]")));
    const Run r = run({QStringLiteral("lcf"), QStringLiteral("--help")}, dir.path());
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.outText().contains(QStringLiteral("Hamilton test")));
    QVERIFY(r.outText().contains(QStringLiteral("1 % level")));
    // The line break and indent are part of the text looked for: wrapping this paragraph of the
    // help differently makes the test fail.
    QVERIFY(r.outText().contains(QStringLiteral("at\n  least 0.05")));
}

QTEST_GUILESS_MAIN(TstLcfCli)
#include "tst_lcf_cli.moc"
