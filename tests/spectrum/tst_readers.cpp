// Data-file readers: the 9809 beamline format, two columns, the sample files.
#include "comLib/textutil.h"
#include "spectrum/reader9809.h"
#include "spectrum/spectrum.h"
#include "spectrum/textlines.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Gives an empty array when the file cannot be opened, without a message, so callers check
// isEmpty() before they use the bytes.
QByteArray readSample(const char *name)
{
    QFile f(QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// A small 9809 file; `afterMono` is the line that follows the Mono line.
QByteArray small9809(const QByteArray &firstLine, const QByteArray &afterMono, const QByteArray &modes)
{
    // With one-line arguments the header is 15 lines, the Offset line being the 15th. Three rows
    // of five numbers follow, with a short row before the last. Other tests rely on these counts,
    // on the two blocks and on the text "   9.44433" that starts the first row, so a change here
    // means changing them too.
    return firstLine +
        "\n"
        " G:test  07.05.12 23:28 - 07.05.12 23:55\n"
        " a comment line\n"
        " Ring :   2.5 GeV   348.8 mA -  342.8 mA\n"
        " Mono :   SI(111)       D=  3.13551 A    Initial angle=  9.25969 deg\n" +
        afterMono +
        "\n"
        " Param file : A:hgk16   angle axis(1)   Block =    2\n"
        "\n"
        " Block      Init-Eng  final-Eng      Step/eV     Time/s       Num\n"
        "     1       12049.00  12150.00         6.00       1.00        17\n"
        "     2       12150.00  12320.00          .35       1.50       486\n"
        " Ortec(-1)     NDCH = 3\n"
        "  Angle(c)  Angle(o)    time/s         2         3\n"
        "      Mode         0         0         " +
        modes +
        "\n"
        "    Offset         0         0   826.150   652.975\n"
        "   9.44433   9.44420      1.00    252916    592687\n"
        "   9.43958   9.43960      1.00    256349    604260\n"
        "   short row\n"
        "   9.43483   9.43480      1.00    256429    607846\n";
}

// The two-column rules written plainly with the text utilities, line by
// line (LF, CR LF and CR alone each end a line): the reference the reader
// must agree with. A point that is not finite is no data.
QList<QPointF> referenceColumns(const QByteArray &bytes)
{
    QList<QPointF> out;
    // The CR LF alternative comes first so that the pair is taken as one line end. Taken as two it
    // would give an extra empty line, which the loop below skips.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    for (const QString &line : QString::fromUtf8(bytes).split(lineEnd)) {
        QString first;
        QString second;
        // The comment goes before the items are taken, so a line such as "1 # 2" has a single
        // item. The second takeItem drops its remainder, which is why a third item has no effect.
        const QString rest = takeItem(withoutComment(line), first);
        takeItem(rest, second);
        // Fewer than two items make no point: blank lines, comment lines and single numbers all
        // end here.
        if (first.isEmpty() || second.isEmpty())
            continue;
        // Without an ok flag, text that is no number gives 0, so "energy mu" becomes the point (0,
        // 0). An overflow such as 1e400 gives infinity and is stopped by the isfinite test below.
        const double x = first.toDouble();
        const double y = second.toDouble();
        if (std::isfinite(x) && std::isfinite(y))
            out.append(QPointF(x, y));
    }
    return out;
}

// Stricter than ==, since 0.0 and -0.0 have different bits and count as different. Looser for NaN,
// where one NaN equals another whatever its bits, although == would call them unequal.
bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

// Stops at the first difference and describes it in *why, which stays untouched when the lists
// agree. The pointer must not be null.
bool samePoints(const QList<QPointF> &a, const QList<QPointF> &b, QString *why)
{
    // Besides being a check of its own, equal size keeps b[i] in range in the loop below.
    if (a.size() != b.size()) {
        *why = QStringLiteral("sizes %1 and %2").arg(a.size()).arg(b.size());
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        // The message prints 17 significant digits, enough to tell any two different doubles
        // apart, so a difference in the last bit is visible in it.
        if (!sameDouble(a[i].x(), b[i].x()) || !sameDouble(a[i].y(), b[i].y())) {
            *why = QStringLiteral("point %1: (%2, %3) vs (%4, %5)")
                       .arg(i)
                       .arg(a[i].x(), 0, 'g', 17)
                       .arg(a[i].y(), 0, 'g', 17)
                       .arg(b[i].x(), 0, 'g', 17)
                       .arg(b[i].y(), 0, 'g', 17);
            return false;
        }
    }
    return true;
}

} // namespace

// Qt Test runs the private slots in the order of declaration. A slot named like another with _data
// added is not a test but fills the table whose columns the other fetches with QFETCH, so the two
// names and the column names must change together. The class has no fields: each test builds its
// own spectra and headers, and none depends on an earlier one.
class TstReaders : public QObject
{
    Q_OBJECT

private slots:
    void firstWordAfter_data();
    void firstWordAfter();
    void detection_data();
    void detection();
    void sampleHeader();
    void lineAfterMonoIsNotExamined_data();
    void lineAfterMonoIsNotExamined();
    void headerWithoutOffsetCountsEveryLine();
    void nineEightZeroNineWithoutRowsIsRefused();
    void computeMu_data();
    void computeMu();
    void computeMuKeepsShift();
    void nonFiniteRowsLeftOut_data();
    void nonFiniteRowsLeftOut();
    void columns_data();
    void columns();
    void failedReadKeepsValid();
    void numbers_data();
    void numbers();
    void randomDecimals();
    void columnsMatchReferenceOnSamples();
    void columnsMatchReferenceOnRandomText();
    void rowsSameOnAsciiAndUnicodeText();
    void samples_data();
    void samples();
    void readFileMissing();
    void readFileAsText_data();
    void readFileAsText();
};

void TstReaders::firstWordAfter_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("word");
    // The word is what follows the key after any blanks and runs to the next blank or the end:
    // "Points=  818" gives "818".
    QTest::newRow("points") << " BL12C     Transmission( 2)   Repetition=  6     Points=  818"
                            << "Points="
                            << "818";
    QTest::newRow("repetition") << " BL12C     Transmission( 2)   Repetition=  6     Points=  818"
                                << "Repetition="
                                << "6";
    // The key may hold blanks itself and is matched with them. Here "Block = " uses up one blank
    // and the remaining ones before the 6 are skipped.
    QTest::newRow("block") << " Param file : A:hgk16  energy axis(2)  Block =    6"
                           << "Block = "
                           << "6";
    QTest::newRow("missing") << "nothing here"
                             << "Points="
                             << "";
    // A key with nothing behind it gives the same empty word as a key that is not found, so a
    // caller cannot tell the two apart by the result.
    QTest::newRow("key at end") << "Points="
                                << "Points="
                                << "";
    QTest::newRow("case matters") << "points= 5"
                                  << "Points="
                                  << "";
    QTest::newRow("first occurrence") << "a= 1 a= 2"
                                      << "a="
                                      << "1";
}

void TstReaders::firstWordAfter()
{
    QFETCH(QString, line);
    QFETCH(QString, key);
    QFETCH(QString, word);
    // The leading :: is needed: inside the class the plain name finds this test slot and not the
    // free function under test.
    QCOMPARE(::firstWordAfter(line, key), word);
}

void TstReaders::detection_data()
{
    QTest::addColumn<QByteArray>("firstLine");
    QTest::addColumn<bool>("is9809");
    QTest::newRow("plain") << QByteArray("9809 KEK-PF BL12C") << true;
    QTest::newRow("leading blanks") << QByteArray("   \t 9809     KEK-PF   BL12C") << true;
    // The four digits need no blank after them. The test is on how the line starts once leading
    // blanks and tabs are passed over, not on a whole word.
    QTest::newRow("glued text") << QByteArray("98091 more") << true;
    QTest::newRow("9808") << QByteArray("9808 KEK-PF") << false;
    QTest::newRow("later on the line") << QByteArray("x 9809") << false;
}

void TstReaders::detection()
{
    QFETCH(QByteArray, firstLine);
    QFETCH(bool, is9809);
    // Only the first line varies between the rows, so the outcome rests on it: the rest is a
    // complete 9809 text even where the file must not be taken for one.
    const QByteArray bytes = small9809(firstLine, " BL12C  Transmission( 2)   Repetition=  6     Points=  3", "1 2");
    const Header9809 h = parseHeader9809(bytes);
    QCOMPARE(h.is9809, is9809);
    // The title is the first line unchanged, leading blanks included, and it is filled even when
    // the file is not recognised.
    QCOMPARE(h.title, QString::fromLatin1(firstLine));

    XafsSpectrum s;
    // Not a 9809 file, the header is text: more lines of text than of
    // numbers, no table of numbers.
    QCOMPARE(s.readData(bytes), is9809);
    // When the first line is refused the same bytes go through the two-column rules, where the
    // header words would read as points of zeros. The reader has to turn that down and say why.
    if (is9809) {
        QCOMPARE(s.points.size(), 3);
        // The energy comes from the angle: 9.44420 degrees with D = 3.13551 gives about 12049.1,
        // within 1 of the first block's start of 12049.
        QVERIFY(qAbs(s.points.first().x() - 12049.0) < 1.0);
    } else {
        QVERIFY2(s.readProblem().startsWith(QLatin1String("not a table of numbers")), qPrintable(s.readProblem()));
    }
    QCOMPARE(s.valid, is9809);
}

// Checks the header fields one by one against a real file, then the first data row and the energy
// worked out from it.
void TstReaders::sampleHeader()
{
    const QByteArray bytes = readSample("pf_bl12c_hg_l3.9809");
    // Reports a sample that could not be read here, before the many field checks fail in a less
    // obvious way.
    QVERIFY(!bytes.isEmpty());
    Header9809 h;
    const QList<Row9809> rows = read9809(bytes, h);
    QVERIFY(h.is9809);
    QCOMPARE(h.headerLines, 19);
    QCOMPARE(h.title, QStringLiteral("  9809     KEK-PF   BL12C"));
    QCOMPARE(h.started, QStringLiteral("07.05.12 23:28"));
    QCOMPARE(h.ended, QStringLiteral("07.05.12 23:55"));
    QVERIFY(h.comment.startsWith(QLatin1String(" Hg:H2Cys 1:2")));
    QCOMPARE(h.ringEnergy, QStringLiteral("2.5"));
    QCOMPARE(h.ringCurrentStart, QStringLiteral("348.8"));
    QCOMPARE(h.ringCurrentEnd, QStringLiteral("342.8"));
    QCOMPARE(h.monoCrystal, QStringLiteral("SI(111)"));
    QCOMPARE(h.dSpacing, 3.13551);
    QCOMPARE(h.dSpacingUnit, QStringLiteral("A"));
    QCOMPARE(h.initialAngle, 9.25969);
    QCOMPARE(h.initialAngleUnit, QStringLiteral("deg"));
    QCOMPARE(h.repetitions, 6);
    QCOMPARE(h.points, 818);
    QCOMPARE(h.blocks, 6);
    QVERIFY(h.angleAxisNot1); // the line says "energy axis(2)"
    QCOMPARE(h.blockRows.size(), 6);
    // The names speak of angles, but in this file with an energy axis the fields hold the block's
    // energies as written: from 12150 to 12320 in steps of 0.35, which is about 486 points.
    QCOMPARE(h.blockRows.at(1).initAngle, 12150.0);
    QCOMPARE(h.blockRows.at(1).finalAngle, 12320.0);
    QCOMPARE(h.blockRows.at(1).step, 0.35);
    QCOMPARE(h.blockRows.at(1).time, 1.0);
    QCOMPARE(h.blockRows.at(1).count, 486);
    // Names, modes and offsets cover the detector channels alone, two here, while a row's values
    // also hold the two angles and the time in front. Channel i is therefore values[3 + i]: the
    // first is 252916, the second 592687.
    QCOMPARE(h.columnNames, (QStringList{"2", "3"}));
    QCOMPARE(h.modes, (QList<int>{1, 2}));
    QCOMPARE(h.offsets, (QList<double>{826.150, 652.975}));
    QCOMPARE(rows.size(), 818);
    QCOMPARE(rows.first().values, (QList<double>{9.44433, 9.44420, 1.00, 252916, 592687}));
    QVERIFY(rows.first().valid);
    // Bragg's law with the second angle of the row, 9.44420, and not the first, 9.44433. Dividing
    // by 180 and multiplying by pi turns degrees into the radians std::sin takes.
    const double expected = 12398.424360742056 / (2 * 3.13551 * std::sin(9.44420 / 180 * 3.141592653589793));
    // QCOMPARE allows doubles a tiny relative difference, so the reader may order its arithmetic
    // differently from the line above.
    QCOMPARE(rows.first().energy, expected);
}

// Each line starts with a word that opens a real header line further down, and carries figures
// unlike the real ones, such as modes 2 1 against 1 2 or offsets 7 7 against 826.150 and 652.975.
// It still holds Repetition= and Points=.
void TstReaders::lineAfterMonoIsNotExamined_data()
{
    QTest::addColumn<QByteArray>("afterMono");
    QTest::newRow("Mode") << QByteArray(" Mode 0 0 2 1   Repetition=  6     Points=  3");
    QTest::newRow("Param") << QByteArray(" Param   Block =   9   Repetition=  6     Points=  3");
    QTest::newRow("Block") << QByteArray(" Block 1 2 3 4 5  Repetition=  6     Points=  3");
    QTest::newRow("Offset") << QByteArray(" Offset 0 0 7 7  Repetition=  6     Points=  3");
}

void TstReaders::lineAfterMonoIsNotExamined()
{
    QFETCH(QByteArray, afterMono);
    Header9809 h;
    const QList<Row9809> rows = read9809(small9809("9809 x", afterMono, "1 2"), h);
    QVERIFY(h.is9809);
    // The line after Mono does count for these two values: its first word is ignored, but
    // Repetition= and Points= are looked up in it.
    QCOMPARE(h.repetitions, 6);
    QCOMPARE(h.points, 3);
    // The figure comes from the real Param line. The "Param" case offers 9 in the line before,
    // which must not win.
    QCOMPARE(h.blocks, 2);
    QCOMPARE(h.blockRows.size(), 2);
    QCOMPARE(h.blockRows.at(1).time, 1.5);
    QCOMPARE(h.modes, (QList<int>{1, 2}));
    QCOMPARE(h.offsets, (QList<double>{826.150, 652.975}));
    // An early " Offset" line must not end the header: taken for the real one it would give 6 here
    // instead of 15.
    QCOMPARE(h.headerLines, 15);
    QCOMPARE(rows.size(), 3); // the short row is dropped
}

void TstReaders::headerWithoutOffsetCountsEveryLine()
{
    // The last two lines look like data rows, yet without an Offset line nothing marks the end of
    // the header, so they belong to it. The final newline adds no seventh line.
    const QByteArray bytes = "9809 x\nline2\nline3\n Ring : 1 2 3 4 5 6\n 1 2 3 4 5\n 1 2 3 4 5\n";
    Header9809 h;
    const QList<Row9809> rows = read9809(bytes, h);
    QVERIFY(h.is9809);
    QCOMPARE(h.headerLines, 6);
    QVERIFY(rows.isEmpty());
}

void TstReaders::nineEightZeroNineWithoutRowsIsRefused()
{
    // A 9809 header without data rows is no spectrum: refused, with the
    // header read (no points) and valid as it was.
    XafsSpectrum s;
    // A point from before shows that a refused read still clears the old points. A file that
    // cannot be opened behaves otherwise, see readFileMissing.
    s.addPoint(1, 1);
    QVERIFY(!s.readData("9809\nb\nc\n Mode 0 0 1 2\n Offset 0 0 0 0\n"));
    QVERIFY(!s.valid);
    QVERIFY(s.points.isEmpty());
    // With no points there is no smallest y to point at, and the index says so with -1. Code that
    // uses it has to check before indexing.
    QCOMPARE(s.minYIndex, -1);
    QCOMPARE(s.readProblem(), QStringLiteral("not a table of numbers: no data lines"));
}

void TstReaders::computeMu_data()
{
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("expected"); // NaN: the row is left out

    const double leftOut = std::nan("");
    QTest::newRow("transmission") << QList<int>{1, 2} << QList<double>{0, 9, 1, 100, 10} << std::log(100.0 / 10.0);
    QTest::newRow("later I0 of two") << QList<int>{1, 1, 2} << QList<double>{0, 9, 1, 50, 100, 10}
                                     << std::log(100.0 / 10.0);
    QTest::newRow("earlier I of two") << QList<int>{1, 2, 2} << QList<double>{0, 9, 1, 100, 10, 50}
                                      << std::log(100.0 / 10.0);
    QTest::newRow("I = 0") << QList<int>{1, 2} << QList<double>{0, 9, 1, 100, 0} << 0.0;
    QTest::newRow("negative I") << QList<int>{1, 2} << QList<double>{0, 9, 1, 100, -4} << 0.0;
    // Fluorescence channels are added up before the division: (3 + 2) / 10 = 0.5.
    QTest::newRow("fluorescence") << QList<int>{1, 3, 3} << QList<double>{0, 9, 1, 10, 3, 2} << 0.5;
    // Both kinds in one row are summed: ln(100 / 10) + 20 / 100, about 2.503.
    QTest::newRow("both") << QList<int>{1, 2, 3} << QList<double>{0, 9, 1, 100, 10, 20}
                          << std::log(100.0 / 10.0) + 20.0 / 100.0;
    // Here the division by I0 gives no finite value, so the row is dropped rather than set to 0.
    // The next row does the same through the logarithm of an infinite ratio.
    QTest::newRow("I0 = 0 with fluorescence") << QList<int>{1, 3} << QList<double>{0, 9, 1, 0, 5} << leftOut;
    QTest::newRow("I0 infinite") << QList<int>{1, 2} << QList<double>{0, 9, 1, HUGE_VAL, 10} << leftOut;
    // A NaN count does not drop the row: the fluorescence part adds nothing and the result is 0.
    // Compare the infinite I0 above, where the row goes.
    QTest::newRow("NaN fluorescence") << QList<int>{1, 3} << QList<double>{0, 9, 1, 10, std::nan("")} << 0.0;
    // Without a mode 1 the first channel serves as I0, so the 100 is used although its mode is 0.
    QTest::newRow("no I0 mode: channel 0")
        << QList<int>{0, 2} << QList<double>{0, 9, 1, 100, 10} << std::log(100.0 / 10.0);
    QTest::newRow("ignored modes") << QList<int>{1, 7, 2} << QList<double>{0, 9, 1, 100, 5, 10}
                                   << std::log(100.0 / 10.0);
    QTest::newRow("I channel beyond row") << QList<int>{1, 2} << QList<double>{0, 9, 1, 100} << 0.0;
    QTest::newRow("fluorescence beyond row adds 0") << QList<int>{1, 3, 3} << QList<double>{0, 9, 1, 10, 3} << 0.3;
}

void TstReaders::computeMu()
{
    QFETCH(QList<int>, modes);
    QFETCH(QList<double>, values);
    QFETCH(double, expected);
    Row9809 row;
    row.values = values;
    // The energy is handed over ready-made and has to come out unchanged as x; computeMu9809 does
    // not work it out again from the angles in the values.
    row.energy = 12345.0;
    row.valid = true;
    XafsSpectrum s;
    s.addPoint(1, 2); // cleared first
    // The expected message has to be announced before the call that writes it. Qt Test also fails
    // the test if the message does not come, so this checks the count of dropped rows as well.
    if (std::isnan(expected))
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("1 9809 rows left out")));
    s.computeMu9809({row}, modes);
    if (std::isnan(expected)) {
        QVERIFY(s.points.isEmpty());
        // The index must go back to -1, since the point added above had set a maximum that no
        // longer exists.
        QCOMPARE(s.maxYIndex, -1);
        return;
    }
    QCOMPARE(s.points.size(), 1);
    QCOMPARE(s.points.first().x(), 12345.0);
    QCOMPARE(s.points.first().y(), expected);
    QCOMPARE(s.maxYIndex, 0);
}

void TstReaders::computeMuKeepsShift()
{
    XafsSpectrum s;
    // computeMu9809 replaces the points but leaves dx alone. readColumns does not: it sets dx back
    // to 0, as the columns test checks.
    s.dx = 4.0;
    Row9809 row;
    row.values = {0, 9, 1, 100, 10};
    // The same row twice gives two points: equal energies are not merged.
    s.computeMu9809({row, row}, {1, 2});
    QCOMPARE(s.dx, 4.0);
    QCOMPARE(s.points.size(), 2);
}

// A line or row whose energy or absorption is not finite is left out with
// a debug message, and the rest of the spectrum is read as without it.
void TstReaders::nonFiniteRowsLeftOut_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("without"); // the same data without the bad rows
    QTest::addColumn<QString>("message");
    QTest::newRow("nan energy") << QByteArray("1 2\nnan 0.5\n3 4\n") << QByteArray("1 2\n3 4\n") << "1 lines left out";
    QTest::newRow("NaN absorption") << QByteArray("1 2\n2 NaN\n3 4\n") << QByteArray("1 2\n3 4\n")
                                    << "1 lines left out";
    QTest::newRow("inf and -inf") << QByteArray("1 2\n2 inf\n-inf 3\n3 4\n") << QByteArray("1 2\n3 4\n")
                                  << "2 lines left out";
    // Numbers too large for a double turn into infinities when read, 1e400 as well as -1e999, and
    // are left out like a written inf.
    QTest::newRow("overflow") << QByteArray("1 2\n2 1e400\n3 4\n-1e999 5\n") << QByteArray("1 2\n3 4\n")
                              << "2 lines left out";
    // The quotes are taken off before the item is read, so this is NaN and not text that would
    // give 0.
    QTest::newRow("quoted nan") << QByteArray("1 2\n\"nan\" 3\n3 4\n") << QByteArray("1 2\n3 4\n")
                                << "1 lines left out";
    // The two bytes of the accented letter make the text non-ASCII, so the rule is checked for
    // such input too.
    QTest::newRow("UTF-8 text") << QByteArray("1 2 # \xc3\xa9\nnan 3\n3 4\n") << QByteArray("1 2 # \xc3\xa9\n3 4\n")
                                << "1 lines left out";
    // Keeps the header and cuts the text just before its first data row, so that the cases can add
    // rows of their own. The same text is built twice because the cut position is searched in it.
    // Modes 1 3 make the second channel fluorescence.
    const QByteArray header9809 =
        small9809("9809 x", " BL12C  Fluorescence   Repetition=  6     Points=  3", "1 3")
            .left(small9809("9809 x", " BL12C  Fluorescence   Repetition=  6     Points=  3", "1 3")
                      .indexOf("   9.44433"));
    // I0 = 0 in a fluorescence row, an angle that is no number.
    QTest::newRow("9809 I0 = 0") << header9809 +
            "   9.44433   9.44420 1.00 252916 592687\n"
            "   9.43958   9.43960 1.00      0 604260\n"
            "   9.43483   9.43480 1.00 256429 607846\n"
                                 << header9809 +
            "   9.44433   9.44420 1.00 252916 592687\n"
            "   9.43483   9.43480 1.00 256429 607846\n"
                                 << "1 9809 rows left out";
    // An angle that is NaN gives an energy that is NaN, so here the x of the point is at fault,
    // where in the case above it is the division by I0 = 0.
    QTest::newRow("9809 nan angle") << header9809 +
            "   9.44433   9.44420 1.00 252916 592687\n"
            "   9.43958   nan     1.00 256349 604260\n"
            "   9.43483   9.43480 1.00 256429 607846\n"
                                    << header9809 +
            "   9.44433   9.44420 1.00 252916 592687\n"
            "   9.43483   9.43480 1.00 256429 607846\n"
                                    << "1 9809 rows left out";
}

void TstReaders::nonFiniteRowsLeftOut()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, without);
    QFETCH(QString, message);
    XafsSpectrum s;
    // Announced once and before the first read: the message belongs to the bytes with bad rows,
    // and the clean read of the comparison data is expected to stay quiet. The text is escaped
    // because it is meant literally, and it may match any part of the message.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(message)));
    QVERIFY(s.readData(bytes));
    XafsSpectrum expected;
    QVERIFY(expected.readData(without));
    QString why;
    QVERIFY2(samePoints(s.points, expected.points, &why), qPrintable(why));
    // Two empty lists would also agree, so this makes sure there was something to compare.
    QVERIFY(s.points.size() >= 2);
    // The extremes must show no trace of a dropped row. The indices count kept points, so a bad
    // row in the middle must not shift them.
    QCOMPARE(s.minYIndex, expected.minYIndex);
    QCOMPARE(s.maxYIndex, expected.maxYIndex);
    QCOMPARE(s.maxX, expected.maxX);
}

void TstReaders::columns_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<bool>("result");

    QTest::newRow("numbers and hash comment")
        << QByteArray("1 2 # note\n3 4\n") << QList<QPointF>{{1, 2}, {3, 4}} << true;
    QTest::newRow("comment-only and single-number lines give none")
        << QByteArray("# 5 6\n5\n   \n1 2\n3 4\n") << QList<QPointF>{{1, 2}, {3, 4}} << true;
    // A hash inside quotes does not start a comment. The item a#b is then no number and reads as
    // 0, with 7 as y.
    QTest::newRow("quoted first item keeps its hash")
        << QByteArray("\"a#b\" 7\n1 2\n") << QList<QPointF>{{0, 7}, {1, 2}} << true;
    // The apostrophe is never closed. Its effect ends with the line: on the next one "# z" is a
    // comment again and the point is read as usual.
    QTest::newRow("apostrophe quotes the hash")
        << QByteArray("1 2 'x # y\n3 4 # z\n") << QList<QPointF>{{1, 2}, {3, 4}} << true;
    // Quotes hold "1 2" together as one item. It is no number as a whole, so x is 0, and y is the
    // 3 after it and not the 2.
    QTest::newRow("quoted item with a blank")
        << QByteArray("\"1 2\" 3\n4 5\n") << QList<QPointF>{{0, 3}, {4, 5}} << true;
    QTest::newRow("exponents, tabs, CRLF")
        << QByteArray("1e3\t2.5E-3\r\n.2e4  -3\r\n") << QList<QPointF>{{1000, 0.0025}, {2000, -3}} << true;
    QTest::newRow("signs and bare points") << QByteArray("+1 -2\n.5 5.\n") << QList<QPointF>{{1, -2}, {0.5, 5}} << true;
    // A heading of two words is not skipped but becomes the point (0, 0), and it counts towards
    // the two points a successful read needs.
    QTest::newRow("text gives zeros") << QByteArray("energy mu\n1 2\n") << QList<QPointF>{{0, 0}, {1, 2}} << true;
    QTest::newRow("third item ignored") << QByteArray("1 2 3\n4 5 x\n") << QList<QPointF>{{1, 2}, {4, 5}} << true;
    QTest::newRow("UTF-8 comment") << QByteArray("1 2 # \xc3\xa9nergie\n3 4\n") << QList<QPointF>{{1, 2}, {3, 4}}
                                   << true;
    // The literal is split on purpose: written in one piece, the digit 1 would be read as part of
    // the hex escape before it.
    QTest::newRow("byte-order mark") << QByteArray("\xef\xbb\xbf"
                                                   "1 2\n3 4\n")
                                     << QList<QPointF>{{1, 2}, {3, 4}} << true;
    QTest::newRow("no final newline") << QByteArray("1 2\n3 4") << QList<QPointF>{{1, 2}, {3, 4}} << true;
    // Fewer than two points make the read fail, but the one point found stays in the list.
    QTest::newRow("one point is too few") << QByteArray("# x\n1 2\n7\n") << QList<QPointF>{{1, 2}} << false;
    QTest::newRow("empty") << QByteArray() << QList<QPointF>{} << false;
}

void TstReaders::columns()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QPointF>, points);
    QFETCH(bool, result);
    Spectrum s;
    // The shift, the point and the smoothed values are there so that the checks below can tell a
    // reset from a field that was merely empty. This holds for failed reads as well, since the
    // table has both.
    s.dx = 5;
    s.addPoint(100, 100);
    s.smoothed = {1, 2, 3};
    QCOMPARE(s.readColumns(bytes), result);
    QCOMPARE(s.points, points);
    QCOMPARE(s.dx, 0.0);
    QVERIFY(s.smoothed.isEmpty());
    // With no points minX keeps the starting value of a minimum search, DBL_MAX, so it must not be
    // used as an energy.
    if (points.isEmpty())
        QCOMPARE(s.minX, DBL_MAX);
    else
        QCOMPARE(s.minX, std::min_element(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) {
                             return a.x() < b.x();
                         })->x());
}

void TstReaders::failedReadKeepsValid()
{
    XafsSpectrum s;
    // A failed read neither sets nor clears valid, so after it valid may still be true from before
    // while the points are already the new ones. Callers have to go by the result of readData.
    s.valid = true;
    QVERIFY(!s.readData("1 2\n"));
    QVERIFY(s.valid);
    QCOMPARE(s.points.size(), 1);
    XafsSpectrum t;
    QVERIFY(!t.readData("nothing\n"));
    QVERIFY(!t.valid);
    // A refused read does not spoil the object: the next good one sets valid.
    QVERIFY(t.readData("1 2\n3 4\n"));
    QVERIFY(t.valid);
}

void TstReaders::numbers_data()
{
    QTest::addColumn<QByteArray>("text");
    // Grouped roughly by difficulty: plain forms, signed zero, overflow and underflow, subnormal
    // values such as 1e-310, names such as inf and nan, then text that is no full number.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it tests rounding.
    for (const char *t : {"0",
                          "-0",
                          "0.000",
                          "00012",
                          "1",
                          "-1",
                          "1.5",
                          ".5",
                          "-.5",
                          "5.",
                          "1.e5",
                          "1e5",
                          "1E+05",
                          "1e-05",
                          ".8786204E+04",
                          "3.868797199999999975e+03",
                          "-0.69530319E-01",
                          "1e400",
                          "-1e400",
                          "1e-400",
                          "1e-310",
                          "2.2250738585072014e-308",
                          "1.7976931348623157e308",
                          "+1",
                          "+.5",
                          "inf",
                          "-inf",
                          "nan",
                          "NaN",
                          "Infinity",
                          "0x10",
                          "1.5e",
                          "1,5",
                          "1d5",
                          "--1",
                          "-",
                          ".",
                          "e5",
                          "1e",
                          "1e+",
                          "12345678901234567890123456789012345678901234567890",
                          "1..2",
                          "0.1e-0000000000000000000000000000000000000003",
                          "9007199254740993",
                          "1_0"})
        QTest::newRow(t) << QByteArray(t);
}

void TstReaders::numbers()
{
    QFETCH(QByteArray, text);
    const double qt = QString::fromLatin1(text).toDouble();
    // As an item of a line, alone or followed by white space or a comment:
    // the value QString gives, and the scan ends after the item.
    for (const QByteArray &after : {QByteArray(), QByteArray(" 7"), QByteArray("\t#x")}) {
        // The blank in front makes the scan skip white space first. For the text 1e5 followed by "
        // 7" the line is " 1e5 7" and the scan must stop at index 4, right behind the item.
        const QByteArray line = " " + text + after;
        const char *p = line.constData();
        // Starts at a value other than 0, so that a scan that leaves it unset does not pass for
        // one that read 0.
        double value = -1;
        QVERIFY(kxtext::nextNumber(p, line.constData() + line.size(), value, kxtext::ItemEnd::SpaceCommentOrQuote));
        QVERIFY2(sameDouble(value, qt), qPrintable(QString::fromLatin1(line)));
        QCOMPARE(p, line.constData() + 1 + text.size());
    }
}

// Random decimals of every length and exponent read as QString reads them,
// bit for bit: the exact fast path and the general one agree.
void TstReaders::randomDecimals()
{
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator rng(2024);
    for (int i = 0; i < 200000; ++i) {
        QByteArray text;
        if (rng.bounded(4) == 0)
            text += rng.bounded(2) ? '-' : '+';
        // Up to 19 digits before the point and 19 after it go well beyond what a double holds
        // exactly. None at all is possible too, which yields texts such as "-", "." or "e5" that
        // are no numbers.
        const int whole = int(rng.bounded(20));
        for (int k = 0; k < whole; ++k)
            text += char('0' + rng.bounded(10));
        if (rng.bounded(2)) {
            text += '.';
            const int fraction = int(rng.bounded(20));
            for (int k = 0; k < fraction; ++k)
                text += char('0' + rng.bounded(10));
        }
        if (rng.bounded(3) == 0)
            text += QByteArray(rng.bounded(2) ? "e" : "E") + (rng.bounded(2) ? "-" : "") +
                QByteArray::number(rng.bounded(40));
        const QByteArray line = text + " 1";
        const char *p = line.constData();
        double value = -1;
        const kxtext::Item item = kxtext::nextValue(p, line.constData() + line.size(), value);
        bool ok = false;
        const double qt = QString::fromLatin1(text).toDouble(&ok);
        // With an empty text the scan would take the 1 behind it as its item, and there would be
        // nothing to compare it with.
        if (text.isEmpty())
            continue;
        QVERIFY2(sameDouble(value, qt), text.constData());
        QVERIFY2((item == kxtext::Item::Number) == (ok || std::isinf(qt)), text.constData());
    }
}

void TstReaders::columnsMatchReferenceOnSamples()
{
    for (const char *name : {"cu_foil_k.xmu", "fe3c_k.xdi", "sno2_sn_l3.dat"}) {
        const QByteArray bytes = readSample(name);
        QVERIFY(!bytes.isEmpty());
        Spectrum s;
        // Compares the fast reader with the plain reference on real files, headers included:
        // whatever the rules make of their text lines, both must make the same of it.
        QVERIFY(s.readColumns(bytes));
        QString why;
        QVERIFY2(samePoints(s.points, referenceColumns(bytes), &why), qPrintable(QLatin1String(name) + ": " + why));
    }
}

void TstReaders::columnsMatchReferenceOnRandomText()
{
    // Random lines from the characters that matter to the rules.
    static const char pool[] = "0123456789012345678901234567890123456789..--+eE     \t\t\r\n\n\n\n#\"'aifnx\v\f";
    // A fixed seed again, so a failing round comes back in the next run; the message gives its
    // bytes in hex because control characters would not show.
    QRandomGenerator rng(4711);
    int points = 0;
    // Both readers report unbalanced quotes on the debug output; keep it quiet.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes;
        const int length = int(rng.bounded(200));
        // The - 1 keeps the terminating zero of the array out of the choice. Characters repeated
        // in the pool come up more often, which is how digits and line ends get their share.
        for (int i = 0; i < length; ++i)
            bytes.append(pool[rng.bounded(int(sizeof pool - 1))]);
        Spectrum s;
        // The result is not checked, because random text often holds fewer than two points. The
        // points themselves have to agree in either case.
        s.readColumns(bytes);
        QString why;
        // The reference writes its own diagnostics for unbalanced quotes.
        QVERIFY2(samePoints(s.points, referenceColumns(bytes), &why),
                 qPrintable(QStringLiteral("[%1]: %2").arg(QString::fromLatin1(bytes.toHex()), why)));
        points += int(s.points.size());
    }
    // Later tests such as readFileMissing expect messages through Qt Test's own handler, so it has
    // to be back in place.
    qInstallMessageHandler(previous);
    QVERIFY(points > 1000); // the text did exercise the number path
}

void TstReaders::rowsSameOnAsciiAndUnicodeText()
{
    const QByteArray ascii = readSample("pf_bl12c_hg_l3.9809");
    QVERIFY(!ascii.isEmpty());
    // The same file with a non-ASCII comment line takes the decoding route.
    QByteArray unicode = ascii;
    // The insertion goes into the comment line of the header, so no number and no line count
    // changes and the rows must come out equal.
    const qsizetype at = unicode.indexOf("Hg:H2Cys");
    QVERIFY(at > 0);
    unicode.insert(at, "\xc3\xa9 ");
    Header9809 h1;
    Header9809 h2;
    const QList<Row9809> a = read9809(ascii, h1);
    const QList<Row9809> b = read9809(unicode, h2);
    QCOMPARE(a.size(), b.size());
    for (int i = 0; i < a.size(); ++i) {
        // Headers are not compared, as the comment now differs. Values and energies are, and then
        // the finished points through readData.
        QCOMPARE(a[i].values, b[i].values);
        QCOMPARE(a[i].energy, b[i].energy);
    }
    XafsSpectrum s1;
    XafsSpectrum s2;
    QVERIFY(s1.readData(ascii));
    QVERIFY(s2.readData(unicode));
    QCOMPARE(s1.points, s2.points);
}

void TstReaders::samples_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("points");
    QTest::addColumn<double>("firstX");
    QTest::addColumn<double>("firstY"); // NaN: not checked
    // The y is ln(I0 / I) of the first row, about -0.85, from the counts that sampleHeader checks
    // too.
    QTest::newRow("9809") << "pf_bl12c_hg_l3.9809" << 818 << 12049.0 << std::log(252916.0 / 592687.0);
    QTest::newRow("xmu") << "cu_foil_k.xmu" << 612 << 8786.204 << 1.013661;
    QTest::newRow("xdi") << "fe3c_k.xdi" << 348 << 6962.0 << -0.069530319;
    QTest::newRow("dat") << "sno2_sn_l3.dat" << 208 << 3868.7972 << 3.921913842121395148e-03;
}

void TstReaders::samples()
{
    QFETCH(QString, file);
    QFETCH(int, points);
    QFETCH(double, firstX);
    QFETCH(double, firstY);
    XafsSpectrum s;
    QVERIFY(s.readFile(QStringLiteral(KX_SAMPLES_DIR "/") + file));
    QVERIFY(s.valid);
    QCOMPARE(s.points.size(), points);
    // The x has a wide margin because the table gives the 9809 file's nominal start, 12049.0,
    // while the energy from the angle is about 12049.1. The y is compared to 1e-9.
    QVERIFY2(qAbs(s.points.first().x() - firstX) < 0.5, qPrintable(QString::number(s.points.first().x(), 'g', 10)));
    QVERIFY(qAbs(s.points.first().y() - firstY) < 1e-9);
    for (const QPointF &p : s.points)
        QVERIFY(std::isfinite(p.x()) && std::isfinite(p.y()));
}

void TstReaders::readFileMissing()
{
    XafsSpectrum s;
    // A file that cannot be opened leaves the spectrum as it was: the point must still be there
    // afterwards.
    s.addPoint(1, 2);
    const QString path = QStringLiteral(KX_TEST_DATA_DIR "/no-such-file.dat");
    // Given as plain text and not as a pattern, the message has to match in full, path included.
    QTest::ignoreMessage(
        QtDebugMsg,
        qPrintable(QStringLiteral("XafsSpectrum:: can't open ") + path + QStringLiteral(" : no such file")));
    QVERIFY(!s.readFile(path));
    QCOMPARE(s.points.size(), 1);
    QVERIFY(!s.valid);
}

// A file reads as its bytes do, whatever its line ends: LF, CR LF and a
// CR alone each end a line.
void TstReaders::readFileAsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QPointF>>("points");
    const QList<QPointF> three{{1, 2}, {3, 4}, {5, 6}};
    QTest::newRow("crlf") << QByteArray("1 2\r\n3 4\r\n5 6\r\n") << three;
    QTest::newRow("cr only") << QByteArray("1 2\r3 4\r5 6\r") << three;
    // The lines are "1", "5 2", "3 4", "5", an empty one and "7 8". The lone 1 and 5 make no
    // points, and a CR must not join them to what follows.
    QTest::newRow("cr inside an item") << QByteArray("1\r5 2\n3 4\r5\n\r7 8\n")
                                       << QList<QPointF>{{5, 2}, {3, 4}, {7, 8}};
    // CR CR LF is two line ends, not three. The 3 and the 4 fall on separate lines with an empty
    // one between them, so neither makes a point.
    QTest::newRow("cr runs") << QByteArray("\r\r1 2\r\r\n3\r\r 4\n5 6") << QList<QPointF>{{1, 2}, {5, 6}};
    QTest::newRow("no cr") << QByteArray("1 2\n3 4\n5 6") << three;
    QTest::newRow("mixed") << QByteArray("1 2\r\n3 4\r5 6\n") << three;
}

void TstReaders::readFileAsText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QPointF>, points);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("text.dat"));
    QFile out(path);
    // Opened without the Text flag, so the line ends reach the disk exactly as the table gives
    // them on every platform.
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(bytes), bytes.size());
    // Closing writes out what is still buffered; without it readFile could find the file empty or
    // incomplete.
    out.close();
    XafsSpectrum fromFile;
    QVERIFY(fromFile.readFile(path));
    QCOMPARE(fromFile.points, points);
    // The same bytes without a file must give the same points, which shows that opening the file
    // does not change its line ends.
    XafsSpectrum fromBytes;
    QVERIFY(fromBytes.readData(bytes));
    QCOMPARE(fromBytes.points, points);
}

// The tests need no application object, so the variant without one is used. The moc file is
// included because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_APPLESS_MAIN(TstReaders)
#include "tst_readers.moc"
