// XDI files as kestixXAFS writes them: the header writer held to a text
// written here, the measurement fields carried from an input (and those a
// reader would warn about left out), and the headers of the files
// normalize --write and lcf --write make, compared line by line with
// headers written here (the numbers the methods compute as <number>). The
// files are the same bytes under any locale.
#include "spectrum/xdi.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// KX_CLI_PATH has to expand to a string literal, since QStringLiteral builds its text when
// compiling. Each program run below starts this executable.
const QString kCli = QStringLiteral(KX_CLI_PATH);

// The folder macro and the slash are joined as adjacent literals. The path comes back unchanged in
// the expected source, component and merged_from lines, so the tests pass it to the program and
// compare it in the same form.
QString sample(const char *name)
{
    return QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(name);
}

// A file that can't be opened gives empty bytes and no failure of its own. Two unreadable files
// would therefore compare as equal, so a comparison of two files needs another check that one of
// them has content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The header lines of an XDI text (those starting with '#').
QStringList headerLines(const QByteArray &text)
{
    // Splitting at '\n' alone leaves a carriage return at the end of its line, where lineMatches
    // would refuse it. The "# ///", "#----" and column label lines begin with '#' too and are
    // kept; data lines are dropped.
    QStringList lines;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith('#'))
            lines << QString::fromUtf8(line);
    }
    return lines;
}

// Whether `line` is `expected`, where "<number>" in `expected` stands for
// one number, "<numbers>" for two separated by a blank and "<form>" for the
// form of a line (victoreen, line, level).
bool lineMatches(const QString &line, const QString &expected)
{
    // An optional minus, digits with a point, and an optional lower case exponent: "8979.5" and
    // "-2e-07" fit, while "nan", "inf" and a decimal comma such as "8979,5" do not.
    const QString number = QStringLiteral("-?[0-9.]+(e[-+]?[0-9]+)?");
    // The closing '>' belongs to each key, so "<number>" can't be mistaken for the beginning of
    // "<numbers>" and the order of the entries is free. The brackets around the three forms keep
    // their '|' from splitting the whole pattern into alternatives.
    const QList<QPair<QString, QString>> placeholders = {
        {QStringLiteral("<numbers>"), number + QLatin1Char(' ') + number},
        {QStringLiteral("<number>"), number},
        {QStringLiteral("<form>"), QStringLiteral("(victoreen|line|level)")}};
    QString pattern;
    QString rest = expected;
    // Each round copies the text before the next '<' with its special characters escaped, then
    // adds the pattern for what stands there. For "# kestixXAFS.pre_edge_eV: <numbers>" that is
    // the escaped name, two number patterns with a blank between them, and an empty rest. At least
    // one character is consumed per round, so the loop ends.
    for (qsizetype at; (at = rest.indexOf(QLatin1Char('<'))) >= 0;) {
        pattern += QRegularExpression::escape(rest.left(at));
        // The default for a '<' that begins no placeholder: it is taken as itself, one character
        // long.
        qsizetype taken = 1;
        QString part = QStringLiteral("<");
        for (const auto &p : placeholders) {
            if (rest.mid(at).startsWith(p.first)) {
                taken = p.first.size();
                part = p.second;
                break;
            }
        }
        pattern += part;
        rest = rest.mid(at + taken);
    }
    pattern += QRegularExpression::escape(rest);
    // Both anchors are needed: without them a line with extra text before or after the expected
    // part would still match.
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$')).match(line).hasMatch();
}

// The first lines of a normalised spectrum's header: the version, the
// columns named `norm` and `mu`, the element and edge.
QStringList headerStart(const QString &norm, const QString &mu, const QString &element, const QString &edge)
{
    // The order is part of the expectation, since compareHeader goes by position. The column names
    // depend on the measurement: normtrans and mutrans where it is known to be transmission, norm
    // and mu where the input doesn't tell.
    return {QStringLiteral("# XDI/1.0 kestixXAFS/" KX_VERSION),
            QStringLiteral("# Column.1: energy eV"),
            QStringLiteral("# Column.2: ") + norm,
            QStringLiteral("# Column.3: ") + mu,
            QStringLiteral("# Element.symbol: ") + element,
            QStringLiteral("# Element.edge: ") + edge};
}

// What the normalisation found, as every normalised spectrum's header says it.
QStringList normalisationFields()
{
    // The shift line that follows these is left to the callers, because its value differs: exactly
    // 0 after normalize and merge, a computed number after calibrate.
    return {"# kestixXAFS.e0_eV: <number>",        "# kestixXAFS.edge_step: <number>",
            "# kestixXAFS.pre_edge_eV: <numbers>", "# kestixXAFS.post_edge_eV: <numbers>",
            "# kestixXAFS.method: adaptive",       "# kestixXAFS.pre_edge_line: <form>",
            "# kestixXAFS.post_edge_line: <form>"};
}

// The measurement fields of the iron sample's header, as every file
// written from it carries them.
QStringList fe3cFields()
{
    // The values are expected as text, not as numbers written anew: the bare point of "7112.", the
    // last zero of "3.13550" and the two blanks in "15cm  N2" would be lost if a value were parsed
    // and formatted again.
    return {"# Scan.edge_energy: 7112.",
            "# Mono.name: Si 111",
            "# Mono.d_spacing: 3.13550",
            "# Beamline.name: 13-BM-D",
            "# Beamline.collimation: none",
            "# Beamline.focusing: no",
            "# Beamline.harmonic_rejection: detuned 50%",
            "# Facility.name: APS",
            "# Facility.energy: 7.00 GeV",
            "# Facility.xray_source: APS bending magnet",
            "# Scan.start_time: 2002-03-16T18:27:34",
            "# Detector.I0: 15cm  N2",
            "# Detector.I1: 15cm  N2",
            "# Sample.name: Fe3C",
            "# Sample.prep: powder on tape, 6 layers"};
}

// QCOMPARE and QVERIFY2 return from this function only, not from the test that called it, though
// the failure is recorded. Call it as the last step of a test, as is done below, or the test goes
// on after a mismatch.
void compareHeader(const QStringList &lines, const QStringList &expected)
{
    // The sizes come first because a failure here returns before the loop, which would otherwise
    // read past the end of a shorter `expected`.
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lineMatches(lines.at(i), expected.at(i)), qPrintable(lines.at(i) + " <> " + expected.at(i)));
}

// The result of one program run, with both output channels kept apart.
struct Run
{
    // -1 marks a run that crashed, for which QProcess has no meaningful exit code. A test that
    // expects 0 then fails.
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the program to its end and collects what it wrote. The arguments go to it as a list without
// a shell, so blanks and colons in folder names need no quoting.
Run runCli(const QStringList &args, const QByteArray &input = QByteArray(),
           const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    // The environment counts only for a process started afterwards, so it is set before start().
    p.setProcessEnvironment(env);
    p.start(kCli, args);
    p.write(input);
    // Tells the program that its input has ended, once the written bytes are through. Without it a
    // run that reads "-" would keep waiting for more until the time limit below.
    p.closeWriteChannel();
    // There is no event loop here: this call also moves the input and output along while it waits,
    // for at most 60 seconds.
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

} // namespace

// The slots share one temporary folder, removed with the test object. Each run writes into a
// subfolder of its own (norm- or own- with the row's name, lcf, c, d), so a listing of that
// subfolder shows the files of that run alone.
class TestXdi : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    // Fixes the order of the parts: version, columns, element and edge, carried fields, the
    // program's own fields, then "# ///", the comments, "#----" and the column labels. A column
    // without a unit, like normfluor, ends right after its name.
    void headerText()
    {
        XdiHeader h;
        h.columns = {{QStringLiteral("energy"), QStringLiteral("eV")}, {QStringLiteral("normfluor"), QString()}};
        h.element = QStringLiteral("Cu");
        h.edge = QStringLiteral("K");
        h.metadata = {{QStringLiteral("Mono"), QStringLiteral("d_spacing"), QStringLiteral("3.13550")}};
        // A tab and a newline inside a value must come out as the two characters \t and \n. A raw
        // newline would break the field in two, and its second half would begin without '#', like
        // a data line.
        h.ownFields = {{QStringLiteral("source"), QStringLiteral("a\tb\nc.dat")},
                       {QStringLiteral("e0_eV"), QStringLiteral("8979.5")}};
        h.comments = {QStringLiteral("one line")};
        QCOMPARE(QString::fromUtf8(xdiHeaderText(h)),
                 QStringLiteral("# XDI/1.0 kestixXAFS/" KX_VERSION "\n"
                                "# Column.1: energy eV\n"
                                "# Column.2: normfluor\n"
                                "# Element.symbol: Cu\n"
                                "# Element.edge: K\n"
                                "# Mono.d_spacing: 3.13550\n"
                                "# kestixXAFS.source: a\\tb\\nc.dat\n"
                                "# kestixXAFS.e0_eV: 8979.5\n"
                                "# ///\n"
                                "# one line\n"
                                "#----\n"
                                "# energy normfluor\n"));
        // Data values are separated by tabs and written in a short form: 0.1 stays 0.1, and -2e-7
        // gets a two-digit exponent, -2e-07.
        QCOMPARE(xdiDataLine({8979.5, 0.1, -2e-7}), QByteArray("8979.5\t0.1\t-2e-07\n"));
    }

    // Each row holds the bytes of a whole file and the fields expected from it, in order, with the
    // family and key as they are to be written.
    void carriedMetadata_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("fields"); // "Family.key: value"
        QTest::addColumn<int>("measurement");
        // Column and Element fields are not carried, as the writer makes its own. The d_spacing
        // loses its unit ("3.1355 A" becomes "3.1355") while GeV, mA and K stay. Beamline.name
        // stands after "# ///", where the fields have ended, and is not read.
        QTest::newRow("dictionary fields in their forms")
            << QByteArray("# XDI/1.0 GSE/1.0\n# Column.1: energy eV\n# Element.symbol: Fe\n# Mono.name: Si 111\n"
                          "# Mono.d_spacing: 3.1355 A\n# Facility.energy: 7.00 GeV\n# Facility.current: 100 mA\n"
                          "# Sample.temperature: 10 K\n# Scan.start_time: 2002-03-16T18:27:34\n"
                          "# Detector.I0: N2\n# ///\n# Beamline.name: after the header\n#----\n# energy mu\n"
                          "1 2\n")
            << QStringList{"Mono.name: Si 111",
                           "Mono.d_spacing: 3.1355",
                           "Facility.energy: 7.00 GeV",
                           "Facility.current: 100 mA",
                           "Sample.temperature: 10 K",
                           "Scan.start_time: 2002-03-16T18:27:34",
                           "Detector.I0: N2"}
            << int(Measurement::Unknown);
        // A reader warns about these: they stay out.
        QTest::newRow("forms a reader warns about")
            << QByteArray("# XDI/1.0\n# Sample.temperature: room temperature\n# Scan.start_time: yesterday\n"
                          "# Scan.end_time: 2002-13-40T10:00:00\n# Facility.current: lots\n"
                          "# Mono.d_spacing: unknown\n# GSE.EXTRA: 1\n# Mono.bad-key: 1\n# Sample.name:\n"
                          "#----\n1 2\n")
            << QStringList{} << int(Measurement::Unknown);
        // Other spellings are brought to the dictionary's: Monochromator.dspacing becomes
        // Mono.d_spacing, and of its value just the leading number 3.13477 is kept. The family is
        // matched whatever its case and written as Mono, but the key NAME stays as it was.
        QTest::newRow("monochromator written out")
            << QByteArray("# XDI/1.0\n# Monochromator.dspacing: 3.13477  ||  13IDE:En:dspace.VAL\n"
                          "# mono.NAME: Si(111)\n#----\n1 2\n")
            << QStringList{"Mono.d_spacing: 3.13477", "Mono.NAME: Si(111)"} << int(Measurement::Unknown);
        // The field alone would be good enough to carry; it is the missing "# XDI/" first line
        // that keeps it out.
        QTest::newRow("not an XDI file") << QByteArray("# Mono.d_spacing: 3.1\n1 2\n") << QStringList{}
                                         << int(Measurement::Unknown);
        // A format without "Family.key" lines: facility, beamline and monochromator are taken from
        // its own header. It is the one row here whose measurement is known, which is what gives
        // its normalised file the normtrans and mutrans columns.
        QTest::newRow("9809 header") << fileBytes(sample("pf_bl12c_hg_l3.9809"))
                                     << QStringList{"Facility.name: KEK-PF", "Beamline.name: BL12C",
                                                    "Mono.name: SI(111)", "Mono.d_spacing: 3.13551"}
                                     << int(Measurement::Transmission);
    }

    void carriedMetadata()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, fields);
        QFETCH(int, measurement);
        const XdiMetadata m = dataFileMetadata(input);
        QStringList got;
        // The three-argument arg() fills all the places in one pass, so a percent sign followed by
        // a digit inside a value is not taken for a further place.
        for (const XdiField &f : m.fields)
            got << QStringLiteral("%1.%2: %3").arg(f.family, f.key, f.value);
        QCOMPARE(got, fields);
        // Compared as int because the column was declared as int, which QtTest can store and print
        // without knowing the enum.
        QCOMPARE(int(m.measurement), measurement);
    }

    void normalizeHeaders_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("header");
        // The shift is exactly 0, since normalize is run without one. "# ///" directly followed by
        // "#----" means that no comment lines are expected.
        const QStringList tail = normalisationFields() + QStringList{"# kestixXAFS.shift_eV: 0", "# ///", "#----"};
        // The written name is the input's full name, extension included, with ".norm.xdi" added.
        QTest::newRow("XDI input: its fields carried")
            << sample("fe3c_k.xdi") << "fe3c_k.xdi.norm.xdi"
            << headerStart("normtrans", "mutrans", "Fe", "K") + fe3cFields() +
                QStringList{"# kestixXAFS.program: kestix-xafs normalize",
                            "# kestixXAFS.source: " + sample("fe3c_k.xdi")} +
                tail + QStringList{"# energy normtrans mutrans"};
        // The four carried fields are the ones the "9809 header" row of carriedMetadata expects,
        // here followed through the program into the file.
        QTest::newRow("9809 input: its monochromator")
            << sample("pf_bl12c_hg_l3.9809") << "pf_bl12c_hg_l3.9809.norm.xdi"
            << headerStart("normtrans", "mutrans", "Hg", "L3") +
                QStringList{"# Facility.name: KEK-PF",
                            "# Beamline.name: BL12C",
                            "# Mono.name: SI(111)",
                            "# Mono.d_spacing: 3.13551",
                            "# kestixXAFS.program: kestix-xafs normalize",
                            "# kestixXAFS.source: " + sample("pf_bl12c_hg_l3.9809")} +
                tail + QStringList{"# energy normtrans mutrans"};
        // Plain columns say nothing of the monochromator or the measurement.
        QTest::newRow("standard input: named stdin") << "-"
                                                     << "stdin.norm.xdi"
                                                     << headerStart("norm", "mu", "Cu", "K") +
                QStringList{"# kestixXAFS.program: kestix-xafs normalize", "# kestixXAFS.source: stdin"} + tail +
                QStringList{"# energy norm mu"};
    }

    void normalizeHeaders()
    {
        QFETCH(QString, input);
        QFETCH(QString, written);
        QFETCH(QStringList, header);
        // The folder is not created here: the command has to make it, or the listing below comes
        // out empty.
        const QString dir = tmp.filePath(QStringLiteral("norm-%1").arg(QTest::currentDataTag()));
        // For "-" the copper foil's bytes go in through standard input, so the program sees no
        // file name and must call the source stdin. The other rows get empty input.
        const Run r = runCli({QStringLiteral("normalize"), QStringLiteral("--write"), dir, input},
                             input == QLatin1String("-") ? fileBytes(sample("cu_foil_k.xmu")) : QByteArray());
        QCOMPARE(r.code, 0);
        // Exactly one file with the expected name: any further file in the folder fails the test.
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{written});
        compareHeader(headerLines(fileBytes(QDir(dir).filePath(written))), header);
    }

    // The files calibrate --write and merge --output make: the normalised
    // spectrum's header with their own fields; a merge of transmission
    // scans keeps their dictionary column names.
    void calibrateAndMergeHeaders_data()
    {
        QTest::addColumn<QStringList>("args"); // DIR stands for the folder written into
        QTest::addColumn<QString>("written");
        QTest::addColumn<QStringList>("header");
        const QString cu = sample("cu_foil_k.xmu");
        const QString fe = sample("fe3c_k.xdi");
        // The shift is a computed number here, not 0, and two more fields tell how far and to what
        // the scan was calibrated. The target "Cu K (8979 eV)" is compared as exact text.
        QTest::newRow("calibrate to the edge")
            << QStringList{"calibrate", "--to-edge", "--write", "DIR", cu} << "cu_foil_k.xmu.norm.xdi"
            << headerStart("norm", "mu", "Cu", "K") +
                QStringList{"# kestixXAFS.program: kestix-xafs calibrate", "# kestixXAFS.source: " + cu} +
                normalisationFields() +
                QStringList{"# kestixXAFS.shift_eV: <number>",
                            "# kestixXAFS.calibration_shift_eV: <number>",
                            "# kestixXAFS.calibrated_to: Cu K (8979 eV)",
                            "# ///",
                            "#----",
                            "# energy norm mu"};
        // The same scan is merged with itself, so the carried fields agree in both and all of them
        // are expected to stay. The source line only counts the scans; their paths stand in
        // merged_from, separated by a blank.
        QTest::newRow("merge of transmission scans")
            << QStringList{"merge", "--output", "DIR/merged.xdi", fe, fe} << "merged.xdi"
            << headerStart("normtrans", "mutrans", "Fe", "K") + fe3cFields() +
                QStringList{"# kestixXAFS.program: kestix-xafs merge", "# kestixXAFS.source: merge of 2 scans"} +
                normalisationFields() +
                QStringList{"# kestixXAFS.shift_eV: 0",
                            "# kestixXAFS.merged: absorption",
                            "# kestixXAFS.merged_from: " + fe + ' ' + fe,
                            "# ///",
                            "#----",
                            "# energy normtrans mutrans"};
    }

    void calibrateAndMergeHeaders()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, written);
        QFETCH(QStringList, header);
        const QString dir = tmp.filePath(QStringLiteral("own-%1").arg(QTest::currentDataTag()));
        // Made beforehand, unlike in normalizeHeaders, because merge is given the path of a file
        // inside the folder.
        QVERIFY(QDir().mkpath(dir));
        // The text is replaced anywhere in an argument, so "DIR/merged.xdi" becomes a path in this
        // row's folder. It follows that "DIR" in capitals must not occur in the samples' own
        // paths.
        for (QString &a : args)
            a.replace(QLatin1String("DIR"), dir);
        const Run r = runCli(args);
        QCOMPARE(r.code, 0);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{written});
        compareHeader(headerLines(fileBytes(QDir(dir).filePath(written))), header);
    }

    // The fit of a sample read from standard input: "stdin" in its name and
    // its header, the sample's element and edge, the fit range's energies.
    void lcfHeader()
    {
        const QString dir = tmp.filePath(QStringLiteral("lcf"));
        // One spectrum serves as sample, through standard input, and as the single reference, by
        // its path. With one reference there is one combination to fit, hence one file, with rank
        // 1 in its name and its header.
        const Run r = runCli(
            {QStringLiteral("lcf"), QStringLiteral("--write"), dir, QStringLiteral("-"), sample("cu_foil_k.xmu")},
            fileBytes(sample("cu_foil_k.xmu")));
        QCOMPARE(r.code, 0);
        QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{QStringLiteral("stdin.lcf1.xdi")});
        // The formula among the comment lines holds '*', '(' and '+', which lineMatches escapes,
        // so it is compared literally. The component line mixes an exact path with three
        // placeholders.
        compareHeader(
            headerLines(fileBytes(QDir(dir).filePath(QStringLiteral("stdin.lcf1.xdi")))),
            {"# XDI/1.0 kestixXAFS/" KX_VERSION,
             "# Column.1: energy eV",
             "# Column.2: sample",
             "# Column.3: fit",
             "# Column.4: residual",
             "# Column.5: component_1",
             "# Element.symbol: Cu",
             "# Element.edge: K",
             "# kestixXAFS.program: kestix-xafs lcf",
             "# kestixXAFS.sample: stdin",
             "# kestixXAFS.rank: 1",
             "# kestixXAFS.edge_energy_eV: <number>",
             "# kestixXAFS.fit_range_sample_eV: <numbers>",
             "# kestixXAFS.r_factor: <number>",
             "# kestixXAFS.chi_square: <number>",
             "# kestixXAFS.reduced_chi_square: <number>",
             "# kestixXAFS.points: <number>",
             "# kestixXAFS.oversampling: <number>",
             "# kestixXAFS.weight_sum: <number>",
             "# kestixXAFS.component_1: " + sample("cu_foil_k.xmu") + " weight <number> +- <number> shift_eV <number>",
             "# ///",
             "# sample(E) ~ sum of weight * reference(E + shift), E the sample's energy",
             "#----",
             "# energy sample fit residual component_1"});
    }

    // The same bytes, table and files, whatever the locale says of numbers.
    void sameBytesUnderAnyLocale()
    {
        // The German locale is built into the temporary folder, so the test doesn't depend on
        // which locales the machine has installed.
        const QString locales = tmp.filePath(QStringLiteral("locales"));
        QVERIFY(QDir().mkpath(locales));
        QProcess def;
        def.start(QStringLiteral("localedef"),
                  {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"),
                   locales + QStringLiteral("/de_DE.UTF-8")});
        // A localedef that can't be started also fails here, because waitForFinished then returns
        // false.
        QVERIFY2(def.waitForFinished(60000) && def.exitCode() == 0, def.readAllStandardError().constData());
        QProcessEnvironment german = QProcessEnvironment::systemEnvironment();
        // LOCPATH tells the C library to look for locales in this folder; without it the name
        // below might not be found, and the run would fall back to the C locale and prove nothing.
        german.insert(QStringLiteral("LOCPATH"), locales);
        german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
        german.insert(QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8"));
        QProcessEnvironment plain = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides LANG and the single LC_ variables, so this run has a decimal point
        // whatever the machine's settings are.
        plain.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        const QString input = sample("fe3c_k.xdi");
        // Both runs read the same path, which the header repeats, but write to different folders.
        // The comparison therefore also requires that neither the table nor the file names the
        // folder written into.
        const Run c =
            runCli({QStringLiteral("normalize"), QStringLiteral("--write"), tmp.filePath("c"), input}, {}, plain);
        const Run d =
            runCli({QStringLiteral("normalize"), QStringLiteral("--write"), tmp.filePath("d"), input}, {}, german);
        QCOMPARE(c.code, 0);
        QCOMPARE(d.code, 0);
        QCOMPARE(d.out, c.out);
        // e0 (a decimal point where it has a fraction) and the edge step
        // with a decimal point, as the C locale writes them.
        const QByteArray e0 = c.out.split('\n').value(1).split('\t').value(2);
        // The fraction is optional: "7112" and "7112.5" pass, "7112,5" does not.
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+(\\.[0-9]+)?$")).match(QString::fromLatin1(e0)).hasMatch(),
                 e0.constData());
        const QString name = QStringLiteral("/fe3c_k.xdi.norm.xdi");
        const QStringList header = headerLines(fileBytes(tmp.filePath("c") + name));
        // The count is checked before first() is used, which needs a list that isn't empty. It
        // also shows that the file from the plain run was readable, so the last comparison can't
        // be one of two empty results.
        const QStringList step = header.filter(QStringLiteral("# kestixXAFS.edge_step: "));
        QCOMPARE(step.size(), 1);
        // Here the fraction is required, so the value does show which decimal sign was used.
        QVERIFY2(QRegularExpression(QStringLiteral("^# kestixXAFS.edge_step: [0-9]+\\.[0-9]+$"))
                     .match(step.first())
                     .hasMatch(),
                 qPrintable(step.first()));
        QCOMPARE(fileBytes(tmp.filePath("d") + name), fileBytes(tmp.filePath("c") + name));
    }
};

// These tests need no widgets, so they run on a QCoreApplication and without a display.
QTEST_GUILESS_MAIN(TestXdi)
#include "tst_xdi.moc"
