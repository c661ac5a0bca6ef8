// Column-aware reading: labels from XDI headers and comment lines, the
// choice of the absorption column, and the real files read by it.
#include "spectrum/columns.h"
#include "spectrum/spectrum.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QtTest>

#include <cmath>
#include <cstring>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// needs the contents has to check for that.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString demo(const QString &name)
{
    return QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + name;
}

// The rule is set before the bytes are read because it decides which columns become points. A
// fresh spectrum would read by the first two.
XafsSpectrum readBy(ColumnRule rule, const QByteArray &bytes)
{
    XafsSpectrum s;
    s.setColumnRule(rule);
    s.readData(bytes);
    return s;
}

// Stricter than ==, and than QCOMPARE, which allows doubles a small difference: 0.0 and -0.0 count
// as different here, and a NaN equals a NaN with the same bits.
bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The sizes are compared first, which keeps the index valid in both lists. Two empty lists count
// as the same, so callers make sure that something was read.
bool samePoints(const QList<QPointF> &a, const QList<QPointF> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameBits(a[i].x(), b[i].x()) || !sameBits(a[i].y(), b[i].y()))
            return false;
    return true;
}

// The items of the first data line of a file (not a comment, not blank),
// split at white space: an independent look at the numbers.
QStringList firstDataLine(const QByteArray &bytes)
{
    for (const QByteArray &line : bytes.split('\n')) {
        // Trimming also removes the carriage return of a Windows line end and leading blanks,
        // which would otherwise give an empty first item in the split below.
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        return text.split(QRegularExpression(QStringLiteral("\\s+")));
    }
    // No data line at all; the empty list then fails the caller's check of the size.
    return {};
}

// Builds by hand what the reader would find in a comment line, so the choice can be tested without
// a file. Units and dataColumns must match the labels in number: one empty unit per label, and as
// many data columns as labels.
ColumnLabels commentLabels(const QStringList &labels)
{
    ColumnLabels l;
    l.origin = LabelOrigin::CommentLine;
    l.labels = labels;
    for (qsizetype i = 0; i < labels.size(); ++i)
        l.units.append(QString());
    l.dataColumns = int(labels.size());
    return l;
}

} // namespace

// The tests go from the parts to the whole. choice() feeds labels straight to chooseColumns(), the
// header and comment tests feed bytes to findColumnLabels(), and the later ones read complete
// files through XafsSpectrum. Several compare the label rule with the two-column rule on the same
// bytes, so a change to either rule can show up here.
class TstColumns : public QObject
{
    Q_OBJECT

private slots:
    void choice_data();
    void choice();
    void labelKeys_data();
    void labelKeys();
    void xdiHeader();
    void xdiHeaderFieldsChecked_data();
    void xdiHeaderFieldsChecked();
    void commentLine_data();
    void commentLine();
    void energyInKeV();
    void demoFiles_data();
    void demoFiles();
    void secondColumnFilesReadAsToday_data();
    void secondColumnFilesReadAsToday();
    void ratioFromTheRawColumns_data();
    void ratioFromTheRawColumns();
    void badRowsLeftOut();
    void ambiguousLabelsLogged();
    void firstTwoRuleIgnoresLabels();
    void utf8HeaderReadsAsAscii();
    void ruleChangeMarksStale();
};

void TstColumns::choice_data()
{
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("source"); // AbsorptionSource
    // For a ratio this is the column of the transmitted or fluorescence signal. Indices count from
    // 0 here, while the descriptions tested further down count from 1.
    QTest::addColumn<int>("column"); // absorption (named) or signal column, 0-based
    QTest::addColumn<int>("i0");
    QTest::addColumn<bool>("fallback"); // read by the first two columns for a reason
    // The table carries the enum as int, and choice() casts the result the same way before
    // comparing.
    const int firstTwo = int(AbsorptionSource::FirstTwo);
    const int named = int(AbsorptionSource::NamedColumn);
    const int trans = int(AbsorptionSource::Transmission);
    const int fluor = int(AbsorptionSource::Fluorescence);
    // mu already is the second column, so this counts as the first two columns, but by choice and
    // not as a fallback. The i0 column plays no part.
    QTest::newRow("energy mu i0") << QStringList{"energy", "mu", "i0"} << firstTwo << 1 << -1 << false;
    // An absorption label in the second column settles the choice, even with another one after it.
    // Compare the row with two mu columns, where neither is second.
    QTest::newRow("mufluor in column 2 before mutrans")
        << QStringList{"energy", "mufluor", "mutrans", "i0"} << firstTwo << 1 << -1 << false;
    QTest::newRow("mutrans in column 4") << QStringList{"energy", "i0", "itrans", "mutrans"} << named << 3 << -1
                                         << false;
    QTest::newRow("xmu, upper case") << QStringList{"E", "I0", "XMU"} << named << 2 << -1 << false;
    // murefer counts only when no other absorption column is named, so the later mufluor at index
    // 3 wins. The next row shows it taken for want of another.
    QTest::newRow("mufluor before murefer")
        << QStringList{"energy", "i0", "murefer", "mufluor"} << named << 3 << -1 << false;
    QTest::newRow("murefer alone") << QStringList{"energy", "time", "murefer"} << named << 2 << -1 << false;
    // The order in the file does not matter: the signal is at index 2 and i0 behind it at index 3.
    // The next row has them the other way round.
    QTest::newRow("itrans and i0") << QStringList{"energy", "time", "itrans", "i0"} << trans << 2 << 3 << false;
    QTest::newRow("i0 and i1") << QStringList{"energy", "count_time", "i0", "i1"} << trans << 3 << 2 << false;
    // Matching ignores case but needs the whole label: T and Energy_readback are passed over, and
    // IT at index 4 is taken with I0 at index 3.
    QTest::newRow("I0 and IT") << QStringList{"Energy", "Energy_readback", "T", "I0", "IT"} << trans << 4 << 3 << false;
    // Both ratios are possible here. I1 at index 2 is preferred to If at index 3.
    QTest::newRow("transmission before fluorescence") << QStringList{"E", "I0", "I1", "If"} << trans << 2 << 1 << false;
    QTest::newRow("ifluor over i0") << QStringList{"energy", "time", "i0", "ifluor"} << fluor << 3 << 2 << false;
    QTest::newRow("if over i0") << QStringList{"energy", "if", "i0"} << fluor << 1 << 2 << false;
    // Two candidates and neither in the second column: the choice is not guessed. The first two
    // columns are read, here i0 as the absorption, and a reason is recorded.
    QTest::newRow("two mu columns") << QStringList{"energy", "i0", "mutrans", "mu"} << firstTwo << 1 << -1 << true;
    QTest::newRow("two transmitted columns") << QStringList{"energy", "i0", "it", "i1"} << firstTwo << 1 << -1 << true;
    // A doubled i0 is as ambiguous as a doubled signal, although itrans is there only once.
    QTest::newRow("two i0 columns") << QStringList{"energy", "i0", "i0", "itrans"} << firstTwo << 1 << -1 << true;
    QTest::newRow("no absorption named") << QStringList{"energy", "time", "counts"} << firstTwo << 1 << -1 << true;
    // A signal without i0 gives no ratio, so this falls back too and does not take itrans as the
    // absorption.
    QTest::newRow("itrans without i0") << QStringList{"energy", "time", "itrans"} << firstTwo << 1 << -1 << true;
    // The first column is the energy whatever its label says, so mu is not considered there and i0
    // alone names no absorption.
    QTest::newRow("energy column never absorption") << QStringList{"mu", "time", "i0"} << firstTwo << 1 << -1 << true;
}

void TstColumns::choice()
{
    QFETCH(QStringList, labels);
    QFETCH(int, source);
    QFETCH(int, column);
    QFETCH(int, i0);
    QFETCH(bool, fallback);
    const ColumnChoice c = chooseColumns(commentLabels(labels));
    QCOMPARE(int(c.source), source);
    // A ratio is described by two columns, every other choice by absorptionColumn alone. The -1
    // for i0 in the table's other rows is therefore a filler that is not compared.
    if (c.source == AbsorptionSource::Transmission || c.source == AbsorptionSource::Fluorescence) {
        QCOMPARE(c.signalColumn, column);
        QCOMPARE(c.i0Column, i0);
    } else {
        QCOMPARE(c.absorptionColumn, column);
    }
    // The reason is what tells a fallback from a file whose second column really is the
    // absorption; both have the source FirstTwo.
    QCOMPARE(!c.fallbackReason.isEmpty(), fallback);
    QCOMPARE(c.isFirstTwo(), c.source == AbsorptionSource::FirstTwo);
}

void TstColumns::labelKeys_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("key");
    QTest::newRow("plain") << "MuTrans"
                           << "mutrans";
    // The key is the label in lower case, cut at the first bracket, so Energy(keV) matches energy.
    QTest::newRow("unit in parentheses") << "Energy(keV)"
                                         << "energy";
    QTest::newRow("unit in brackets") << "xmu[norm]"
                                      << "xmu";
    // Nothing stands before the bracket, so cutting would leave an empty key. The label is kept
    // whole and only put in lower case.
    QTest::newRow("only a bracket") << "(keV)"
                                    << "(kev)";
}

void TstColumns::labelKeys()
{
    QFETCH(QString, label);
    QFETCH(QString, key);
    QCOMPARE(labelKey(label), key);
}

void TstColumns::xdiHeader()
{
    // The header mixes forms that are easily misread: a Legend line that looks like a column,
    // channel names after ||, a remark after #, a column without a unit, and no Column.4. The last
    // comment line names five columns as well, but the Column.N lines take precedence over it.
    const QByteArray text = "#XDI/1.1 Epics StepScan File / 2.0\n"
                            "# Legend.Start: Column.N: Name units || EpicsPV\n"
                            "# Column.1: Energy eV  ||  XF:En:Energy.VAL\n"
                            "# Column.2: CountTime counts\n"
                            "# Column.3: I0 counts # ion chamber\n"
                            "# Column.5: IT\n"
                            "# Element.symbol:  Fe\n"
                            "# Element.edge: K || edge\n"
                            "# ------------\n"
                            "# Energy CountTime I0 x IT\n"
                            "7000 0.5 1000 7 100\n"
                            "7010 0.5 1000 7 90\n";
    const ColumnLabels l = findColumnLabels(text);
    QCOMPARE(int(l.origin), int(LabelOrigin::XdiColumns));
    // The missing Column.4 keeps its place as an empty label, so an index stays the column number
    // minus 1 and IT is found at index 4. The x of the comment line is not used to fill the gap.
    QCOMPARE(l.labels, (QStringList{"Energy", "CountTime", "I0", QString(), "IT"}));
    // The unit ends before the ||, and in the I0 line before the remark.
    QCOMPARE(l.units.value(0), QStringLiteral("eV"));
    QCOMPARE(l.units.value(2), QStringLiteral("counts"));
    QCOMPARE(l.units.value(4), QString());
    QCOMPARE(l.dataColumns, 5);
    QCOMPARE(l.element, QStringLiteral("Fe"));
    QCOMPARE(l.edge, QStringLiteral("K"));

    // The same bytes through the whole reader: the labels found above must lead to a ratio of
    // columns 3 and 5, counted from 1.
    XafsSpectrum s = readBy(ColumnRule::Labels, text);
    QCOMPARE(int(s.columnChoice().source), int(AbsorptionSource::Transmission));
    QCOMPARE(s.columnChoice().description, QStringLiteral("ln(I0/IT) (columns 3, 5)"));
    QCOMPARE(s.points.size(), qsizetype(2));
    // Second data row: I0 is 1000 and IT is 90, so the absorption is ln(1000/90), about 2.41.
    QCOMPARE(s.points[1].y(), std::log(1000.0 / 90.0));
    QCOMPARE(s.headerElement(), QStringLiteral("Fe"));
    QCOMPARE(s.headerEdge(), QStringLiteral("K"));
}

// Text from a file never reaches the header fields unless it looks like a
// symbol or an edge name.
void TstColumns::xdiHeaderFieldsChecked_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("edge");
    QTest::newRow("good") << QByteArray("# Element.symbol: Cu\n# Element.edge: L3\n") << "Cu"
                          << "L3";
    // The two fields are checked separately: the symbol with markup is dropped and the edge beside
    // it is kept.
    QTest::newRow("markup") << QByteArray("# Element.symbol: <b>Cu</b>\n# Element.edge: K\n") << ""
                            << "K";
    // Plain letters are not enough, the length counts too: neither Copper nor Kalpha has the form
    // of a symbol or an edge name.
    QTest::newRow("too long") << QByteArray("# Element.symbol: Copper\n# Element.edge: Kalpha\n") << ""
                              << "";
    QTest::newRow("path") << QByteArray("# Element.symbol: ../x\n# Element.edge: /etc\n") << ""
                          << "";
    // The key must match in full. Element.symbolic only begins like the right one, and Scan.edge
    // belongs to another group of fields.
    QTest::newRow("other key") << QByteArray("# Element.symbolic: Cu\n# Scan.edge: K\n") << ""
                               << "";
}

void TstColumns::xdiHeaderFieldsChecked()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, element);
    QFETCH(QString, edge);
    // The tested lines go between the Column.N lines and the data, so the text is a complete XDI
    // file and an empty field can only come from the check of its value or key.
    const QByteArray text = "# XDI/1.0\n# Column.1: energy eV\n# Column.2: mutrans\n" + line + "1 2\n3 4\n";
    const ColumnLabels l = findColumnLabels(text);
    QCOMPARE(l.element, element);
    QCOMPARE(l.edge, edge);
}

void TstColumns::commentLine_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("labels"); // empty: none found
    // The labels are the last comment line before the data, with one word for each of the three
    // numbers in a row. The earlier comment lines do not count.
    QTest::newRow("last comment line") << QByteArray("# a file\n#---\n#  energy   mu   i0\n1 2 3\n4 5 6\n")
                                       << QStringList{"energy", "mu", "i0"};
    // Comment lines without words and blank lines between the labels and the data are passed over.
    QTest::newRow("blank comments skipped")
        << QByteArray("# E I0 I1 If\n#\n# \n\n1 2 3 4\n") << QStringList{"E", "I0", "I1", "If"};
    // Four words over three columns cannot be matched one to one, so no labels are taken, not even
    // the first three. Too few words are treated alike.
    QTest::newRow("too many words") << QByteArray("# energy mu i0 extra\n1 2 3\n") << QStringList{};
    QTest::newRow("too few words") << QByteArray("# energy mu\n1 2 3\n") << QStringList{};
    QTest::newRow("no comment") << QByteArray("1 2\n3 4\n") << QStringList{};
    // Without a data row there is no number of columns to compare the words with.
    QTest::newRow("no data") << QByteArray("# energy mu\n") << QStringList{};
    // The search ends where the data begins, although this line would fit the three columns.
    QTest::newRow("comment after the data start is no label")
        << QByteArray("1 2 3\n# energy mu i0\n4 5 6\n") << QStringList{};
}

void TstColumns::commentLine()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, labels);
    const ColumnLabels l = findColumnLabels(text);
    QCOMPARE(l.labels, labels);
    // An empty list and the origin None go together; a result with one but not the other fails.
    QCOMPARE(int(l.origin), int(labels.isEmpty() ? LabelOrigin::None : LabelOrigin::CommentLine));
}

void TstColumns::energyInKeV()
{
    const QByteArray text = "# XDI/1.0\n# Column.1: energy keV\n# Column.2: mutrans\n"
                            "8.9 0.5\n8.95 0.7\n9.0 1.5\n";
    const XafsSpectrum s = readBy(ColumnRule::Labels, text);
    // The unit of Column.1 sets the scale, so 8.9 in the file becomes 8900 eV in the points.
    QCOMPARE(s.columnChoice().energyScale, 1000.0);
    QCOMPARE(s.columnChoice().description, QStringLiteral("mutrans (column 2), energy in keV"));
    QCOMPARE(s.points.size(), qsizetype(3));
    // The expected value is the same product the scale gives, not a rounded 8900. The absorption
    // is not scaled.
    QCOMPARE(s.points[0], QPointF(8.9 * 1000.0, 0.5));
    QCOMPARE(s.points[2], QPointF(9.0 * 1000.0, 1.5));

    // Here the unit stands inside the label of a comment line and not in a field of its own, and
    // it must have the same effect: 9.0 becomes 9000.
    const QByteArray comment = "#  energy(keV)  mu\n8.9 0.5\n9.0 1.5\n";
    QCOMPARE(readBy(ColumnRule::Labels, comment).points[1], QPointF(9000.0, 1.5));
}

// What each real file of the demo collection and the samples reads as
// (see the folders' README files).
void TstColumns::demoFiles_data()
{
    // Each row gives the file, the description of the columns chosen, the number of points, and
    // the element and edge from the header. Empty strings mean that the reader must report none.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("edge");
    const QString d = QStringLiteral(KX_DEMO_SPECTRA_DIR "/");
    const QString t = QStringLiteral(KX_SAMPLES_DIR "/");
    QTest::newRow("cu.xmu") << d + "cu.xmu"
                            << "mu (column 2)" << 612 << ""
                            << "";
    QTest::newRow("cu_10k.xmu") << d + "cu_10k.xmu"
                                << "mu (column 2)" << 612 << ""
                                << "";
    QTest::newRow("cu_50k.xmu") << d + "cu_50k.xmu"
                                << "mu (column 2)" << 620 << ""
                                << "";
    QTest::newRow("cu_150k.xmu") << d + "cu_150k.xmu"
                                 << "mu (column 2)" << 618 << ""
                                 << "";
    // An XDI file does not always give a usable element and edge, so both stay empty here. The
    // absorption is in column 4 and is found by its label.
    QTest::newRow("cu_metal_rt.xdi") << d + "cu_metal_rt.xdi"
                                     << "mutrans (column 4)" << 408 << ""
                                     << "";
    QTest::newRow("cu_romanglass.xdi") << d + "cu_romanglass.xdi"
                                       << "mufluor (column 2)" << 473 << ""
                                       << "";
    QTest::newRow("cu_rt01.xmu") << d + "cu_rt01.xmu"
                                 << "mu (column 2)" << 408 << ""
                                 << "";
    QTest::newRow("fe2o3_rt1.xmu") << d + "fe2o3_rt1.xmu"
                                   << "mu (column 2)" << 412 << ""
                                   << "";
    QTest::newRow("fe3c_rt.xdi") << d + "fe3c_rt.xdi"
                                 << "mutrans (column 2)" << 348 << "Fe"
                                 << "K";
    QTest::newRow("fe_xanes_8ch.xdi") << d + "fe_xanes_8ch.xdi"
                                      << "ln(I0/IT) (columns 5, 6)" << 100 << ""
                                      << "";
    // No absorption label is found, so the description gives only the position of the column.
    QTest::newRow("feo_exafs_pnccat2001.dat") << d + "feo_exafs_pnccat2001.dat"
                                              << "column 2" << 412 << ""
                                              << "";
    QTest::newRow("feo_rt1.xdi") << d + "feo_rt1.xdi"
                                 << "mutrans (column 2)" << 412 << "Fe"
                                 << "K";
    QTest::newRow("feo_xafs.dat") << d + "feo_xafs.dat"
                                  << "mu (column 2)" << 412 << ""
                                  << "";
    // The description shows the label as the file writes it, while the match uses the key without
    // the brackets.
    QTest::newRow("mn_cpmnco3.dat") << d + "mn_cpmnco3.dat"
                                    << "xmu(trans) (column 2)" << 409 << ""
                                    << "";
    QTest::newRow("ni_metal_rt.xdi") << d + "ni_metal_rt.xdi"
                                     << "mutrans (column 2)" << 418 << "Ni"
                                     << "K";
    // Not read by labels at all: the description names the 9809 channel format, which has a source
    // of its own, see secondColumnFilesReadAsToday().
    QTest::newRow("pf_bl12c_hg_l3.9809") << d + "pf_bl12c_hg_l3.9809"
                                         << "9809 channels" << 818 << ""
                                         << "";
    // The i0 column stands behind the signal in this file. The description lists i0 first, as in
    // the formula, hence 4 before 3.
    QTest::newRow("pt_metal_rt.xdi") << d + "pt_metal_rt.xdi"
                                     << "ln(i0/itrans) (columns 4, 3)" << 418 << "Pt"
                                     << "L3";
    QTest::newRow("se_na2so4_rt.xdi") << d + "se_na2so4_rt.xdi"
                                      << "ln(i0/itrans) (columns 3, 4)" << 469 << "Se"
                                      << "K";
    QTest::newRow("sno2_l3.dat") << d + "sno2_l3.dat"
                                 << "mu (column 2)" << 208 << ""
                                 << "";
    QTest::newRow("v_foil.xdi") << d + "v_foil.xdi"
                                << "ln(i0/i1) (columns 3, 4)" << 463 << "V"
                                << "K";
    QTest::newRow("samples/cu_foil_k.xmu") << t + "cu_foil_k.xmu"
                                           << "mu (column 2)" << 612 << ""
                                           << "";
    QTest::newRow("samples/fe3c_k.xdi") << t + "fe3c_k.xdi"
                                        << "mutrans (column 2)" << 348 << "Fe"
                                        << "K";
    QTest::newRow("samples/sno2_sn_l3.dat") << t + "sno2_sn_l3.dat"
                                            << "mu (column 2)" << 208 << ""
                                            << "";
}

void TstColumns::demoFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, description);
    QFETCH(int, points);
    QFETCH(QString, element);
    QFETCH(QString, edge);
    XafsSpectrum s;
    // Must come before readFile(), since a fresh spectrum reads by the first two columns.
    s.setColumnRule(ColumnRule::Labels);
    QVERIFY(s.readFile(path));
    QCOMPARE(s.columnChoice().description, description);
    QCOMPARE(s.points.size(), qsizetype(points));
    QCOMPARE(s.headerElement(), element);
    QCOMPARE(s.headerEdge(), edge);
}

// Every file whose second column is its absorption reads exactly the
// points the two-column rule reads.
void TstColumns::secondColumnFilesReadAsToday_data()
{
    QTest::addColumn<QString>("path");
    // The rows come from the folders as they are at run time, so a spectrum added there is tested
    // without a change here. A file that is no spectrum must be left out like the .md files.
    for (const QString &dir : {QStringLiteral(KX_DEMO_SPECTRA_DIR), QStringLiteral(KX_SAMPLES_DIR)}) {
        for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
            if (name.endsWith(QLatin1String(".md")))
                continue;
            // The folder's name in front keeps rows apart when both folders hold a file of the
            // same name.
            QTest::newRow(qPrintable(QDir(dir).dirName() + QLatin1Char('/') + name)) << QDir(dir).filePath(name);
        }
    }
}

void TstColumns::secondColumnFilesReadAsToday()
{
    QFETCH(QString, path);
    const QByteArray bytes = fileBytes(path);
    // Without this check an unreadable file would give two empty readings, which count as the same
    // points.
    QVERIFY(!bytes.isEmpty());
    const XafsSpectrum labels = readBy(ColumnRule::Labels, bytes);
    const XafsSpectrum firstTwo = readBy(ColumnRule::FirstTwo, bytes);
    const AbsorptionSource source = labels.columnChoice().source;
    // These two sources take the second column as the absorption, so both rules must agree to the
    // last bit. For any other source the points must differ, which shows that the labels had an
    // effect.
    if (source == AbsorptionSource::FirstTwo || source == AbsorptionSource::Channels9809)
        QVERIFY(samePoints(labels.points, firstTwo.points));
    else
        QVERIFY(!samePoints(labels.points, firstTwo.points));
}

// The computed absorption against the numbers of the first data line,
// split here by plain white space.
void TstColumns::ratioFromTheRawColumns_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("i0");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("named"); // the signal column is the absorption itself
    // The signal column is the absorption itself, so i0 is not used and -1 only fills the table.
    // Indices count from 0: 3 is the column 4 of demoFiles_data().
    QTest::newRow("cu_metal_rt.xdi") << "cu_metal_rt.xdi" << -1 << 3 << true;
    // i0 at index 3 and the signal at index 2, the reverse of the rows below.
    QTest::newRow("pt_metal_rt.xdi") << "pt_metal_rt.xdi" << 3 << 2 << false;
    QTest::newRow("se_na2so4_rt.xdi") << "se_na2so4_rt.xdi" << 2 << 3 << false;
    QTest::newRow("v_foil.xdi") << "v_foil.xdi" << 2 << 3 << false;
    QTest::newRow("fe_xanes_8ch.xdi") << "fe_xanes_8ch.xdi" << 4 << 5 << false;
}

void TstColumns::ratioFromTheRawColumns()
{
    QFETCH(QString, file);
    QFETCH(int, i0);
    QFETCH(int, signal);
    QFETCH(bool, named);
    const QByteArray bytes = fileBytes(demo(file));
    const QStringList items = firstDataLine(bytes);
    // signal is an index, so the line needs more items than its value. This also catches a file
    // that was not read, for which the list is empty.
    QVERIFY(items.size() > signal);
    const XafsSpectrum s = readBy(ColumnRule::Labels, bytes);
    QVERIFY(!s.points.isEmpty());
    // The first energy is taken over unscaled, so these files must be in eV.
    QCOMPARE(s.points[0].x(), items[0].toDouble());
    // Only the branch that applies is evaluated, so the -1 for i0 never reaches the list when the
    // column is named.
    const double expected =
        named ? items[signal].toDouble() : std::log(items[i0].toDouble() / items[signal].toDouble());
    QCOMPARE(s.points[0].y(), expected);
}

// A row whose ratio has no logarithm (i0 or itrans not positive) or whose
// line is short is no data: it is left out, with a debug line, and the
// rest reads.
void TstColumns::badRowsLeftOut()
{
    // The labels ask for ln(i0/itrans) from columns 4 and 3, so a row needs four items. The i0 of
    // 0 and of -5 have no finite logarithm, which makes two lines left out; the row at 7020 has
    // three items, which makes one.
    const QByteArray text = "# energy time i0 itrans\n"
                            "7000 1 100 50\n"
                            "7010 1 0 50\n"
                            "7020 1 100\n"
                            "7030 1 -5 50\n"
                            "7040 1 100 25\n";
    // Announced before the read because the message appears during it. Qt Test also fails the test
    // when an announced message does not come, so this checks the counts as well.
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QStringLiteral("2 lines left out, energy or absorption not finite")));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("1 lines left out, fewer than 4 items")));
    const XafsSpectrum s = readBy(ColumnRule::Labels, text);
    QVERIFY(s.valid);
    // Only the first and last rows remain, in the order of the file: 100/50 gives ln 2 and 100/25
    // gives ln 4.
    QCOMPARE(s.points, (QList<QPointF>{{7000, std::log(2.0)}, {7040, std::log(4.0)}}));
}

void TstColumns::ambiguousLabelsLogged()
{
    // The messages below are debug output of this category. They must be switched on, because an
    // expected message that does not come fails the test.
    QLoggingCategory::setFilterRules(QStringLiteral("kx.spectrum.columns.debug=true"));
    const QByteArray text = "# energy i0 mutrans mu\n1 2 3 4\n5 6 7 8\n";
    // The message gives the columns counted from 1: mutrans is 3 and mu is 4.
    QTest::ignoreMessage(
        QtDebugMsg, QRegularExpression(QStringLiteral("first two columns read: 2 columns for mutrans/mu/xmu: 3, 4")));
    const XafsSpectrum s = readBy(ColumnRule::Labels, text);
    // The fallback reads i0 in column 2 as the absorption, so the points are (1, 2) and (5, 6) and
    // hold neither of the mu columns.
    QCOMPARE(s.points, (QList<QPointF>{{1, 2}, {5, 6}}));
    // The counterpart without ambiguity: with mu gone, column 3 is chosen and the message says so
    // instead of giving a reason for a fallback.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("absorption read as mutrans \\(column 3\\)")));
    readBy(ColumnRule::Labels, "# energy i0 mutrans\n1 2 3\n5 6 7\n");
    // The rules hold for the whole process, so they are cleared for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
}

void TstColumns::firstTwoRuleIgnoresLabels()
{
    // By labels this file gives a ratio of columns 4 and 3 and the header fields Pt and L3, so
    // each check below would fail if the labels were used.
    const QByteArray bytes = fileBytes(demo(QStringLiteral("pt_metal_rt.xdi")));
    const XafsSpectrum s = readBy(ColumnRule::FirstTwo, bytes);
    QCOMPARE(int(s.columnRule()), int(ColumnRule::FirstTwo));
    QCOMPARE(s.columnChoice().description, QStringLiteral("column 2"));
    // The two-column rule does not take the element and edge from the header either.
    QVERIFY(s.headerElement().isEmpty());
    QVERIFY(s.headerEdge().isEmpty());
    QCOMPARE(s.points[0], QPointF(11364.0, 1.0)); // energy, time
    // A fresh spectrum reads by the first two columns.
    XafsSpectrum fresh;
    QCOMPARE(int(fresh.columnRule()), int(ColumnRule::FirstTwo));
}

// A file with a non-ASCII comment is read through the decoded text: the
// same points as the ASCII file.
void TstColumns::utf8HeaderReadsAsAscii()
{
    const QByteArray ascii = fileBytes(demo(QStringLiteral("se_na2so4_rt.xdi")));
    QByteArray utf8 = ascii;
    // The degree sign is written as its two UTF-8 bytes. The literal is split after it because C
    // is a hexadecimal digit and would otherwise be read as part of the escape.
    utf8.replace("# room temperature",
                 "# room temperature, 25 \xc2\xb0"
                 "C");
    // Makes sure the comment was found and replaced; otherwise the test would compare the file
    // with itself.
    QVERIFY(utf8 != ascii);
    const XafsSpectrum a = readBy(ColumnRule::Labels, ascii);
    const XafsSpectrum u = readBy(ColumnRule::Labels, utf8);
    QCOMPARE(u.columnChoice().description, a.columnChoice().description);
    // Compared bit by bit: decoding the text must not change how a number is converted.
    QVERIFY(samePoints(u.points, a.points));
}

void TstColumns::ruleChangeMarksStale()
{
    XafsSpectrum s;
    QVERIFY(s.readFile(demo(QStringLiteral("cu_rt01.xmu"))));
    // Sets both flags, so the checks below show what the change of rule does to them.
    QVERIFY(s.normalise());
    s.setColumnRule(ColumnRule::FirstTwo); // unchanged: nothing happens
    QVERIFY(s.normalised && s.linesOk);
    s.setColumnRule(ColumnRule::Labels);
    // The flags are cleared by the change of rule itself, although this file has its absorption in
    // column 2 under either rule. The normalisation has to be done again before it is used.
    QVERIFY(!s.normalised && !s.linesOk);
}

// Runs without an application object; these tests need only files, byte arrays and the log.
QTEST_APPLESS_MAIN(TstColumns)
#include "tst_columns.moc"
