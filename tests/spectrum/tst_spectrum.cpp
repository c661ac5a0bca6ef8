// Spectrum model: point bookkeeping, interpolation, smoothing, export.
#include "spectrum/spectrum.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstring>

// Exercises Spectrum and XafsSpectrum through their public fields and methods: points go in
// through addPoint, which keeps the extents current, and come back out through interpolation,
// smoothing or text export. Qt Test finds the private slots through the meta-object and pairs a
// slot with the table from the slot of the same name ending in _data. Test slots build their own
// spectra and share no state, so none relies on another having run first. Expected values are
// mostly worked out by hand; the batch lookup and the saved file are instead checked against
// valueAt and exportText.
class TstSpectrum : public QObject
{
    Q_OBJECT

private slots:
    void newSpectrumIsEmpty();
    void addPointUpdatesExtents();
    void allNegativeYReportsLargest();
    void clearKeepsShiftAndSmoothed();
    void valueAt_data();
    void valueAt();
    void valueAtSinglePoint();
    void valuesAtMatchesValueAt_data();
    void valuesAtMatchesValueAt();
    void smoothThreePoints();
    void smoothRunningMean();
    void smoothNegativeHalfWidthStaysInside();
    void smoothPassesOverNonFinite_data();
    void smoothPassesOverNonFinite();
    void copyFromSpectrum();
    void setEdgeWindowMarksStale();
    void exportEmpty();
    void exportPoints();
    void saveWritesExport();
    void saveFailsOnBadPath();
};

void TstSpectrum::newSpectrumIsEmpty()
{
    // An empty spectrum holds inverted extents, minimum at DBL_MAX and maximum at -DBL_MAX, so the
    // first point added replaces both. Index -1 means that no point holds the extreme yet.
    const Spectrum s;
    QCOMPARE(s.dx, 0.0);
    QVERIFY(s.points.isEmpty());
    QCOMPARE(s.minX, DBL_MAX);
    QCOMPARE(s.maxX, -DBL_MAX);
    QCOMPARE(s.minY, DBL_MAX);
    QCOMPARE(s.maxY, -DBL_MAX);
    QCOMPARE(s.minYIndex, -1);
    QCOMPARE(s.maxYIndex, -1);
    QVERIFY(s.smoothed.isEmpty());
    QVERIFY(!s.valid);

    const XafsSpectrum x;
    QCOMPARE(x.e0, 0.0);
    QCOMPARE(x.edgeEnergy, -1.0);
    QCOMPARE(x.searchBelow, 50.0);
    QCOMPARE(x.searchAbove, 50.0);
    QVERIFY(!x.normalised && !x.preOk && !x.postOk && !x.linesOk);
    QCOMPARE(x.preLine.a, 0.0);
    QCOMPARE(x.postLine.slope, 0.0);
}

void TstSpectrum::addPointUpdatesExtents()
{
    Spectrum s;
    s.addPoint(5.0, 2.0);
    QCOMPARE(s.minX, 5.0);
    QCOMPARE(s.maxX, 5.0);
    QCOMPARE(s.minYIndex, 0);
    QCOMPARE(s.maxYIndex, 0);
    s.addPoint(3.0, 7.0);
    s.addPoint(9.0, -1.0);
    // The maximum moves only on a strictly larger y, so the first of several equal points keeps
    // the index: 7.0 arrives at index 1 and again at index 3, and maxYIndex stays 1.
    s.addPoint(4.0, 7.0); // equal to the maximum: index stays
    QCOMPARE(s.points.size(), 4);
    QCOMPARE(s.minX, 3.0);
    QCOMPARE(s.maxX, 9.0);
    QCOMPARE(s.minY, -1.0);
    QCOMPARE(s.minYIndex, 2);
    QCOMPARE(s.maxY, 7.0);
    QCOMPARE(s.maxYIndex, 1);
}

// Guards the starting value of the maximum. Were it 0, or DBL_MIN, which is the smallest positive
// normal double, no negative y could exceed it and maxY would never become -0.5.
void TstSpectrum::allNegativeYReportsLargest()
{
    Spectrum s;
    s.addPoint(1, -5);
    s.addPoint(2, -0.5);
    s.addPoint(3, -9);
    QCOMPARE(s.maxY, -0.5);
    QCOMPARE(s.maxYIndex, 1);
    QCOMPARE(s.minY, -9.0);
    QCOMPARE(s.minYIndex, 2);
}

void TstSpectrum::clearKeepsShiftAndSmoothed()
{
    Spectrum s;
    s.dx = 3.5;
    s.addPoint(1, 1);
    s.addPoint(2, 2);
    s.smooth(5);
    // clear drops the points and resets the extents but leaves dx and the smoothed curve, so
    // afterwards smoothed can hold two values while points is empty.
    s.clear();
    QVERIFY(s.points.isEmpty());
    QCOMPARE(s.minX, DBL_MAX);
    QCOMPARE(s.maxYIndex, -1);
    QCOMPARE(s.dx, 3.5);
    QCOMPARE(s.smoothed.size(), 2);
}

void TstSpectrum::valueAt_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");

    const QList<QPointF> two = {{1, 10}, {2, 20}};
    // Outside the points the nearest segment is extended as a straight line: slope 10 gives 10 -
    // 0.5 * 10 = 5 at x = 0.5.
    QTest::newRow("extrapolate below") << two << 0.5 << 5.0;
    QTest::newRow("extrapolate above") << two << 2.5 << 25.0;
    QTest::newRow("at first") << two << 1.0 << 10.0;
    QTest::newRow("at last") << two << 2.0 << 20.0;
    // Two points at one x have no slope, so their mean stands in, (10 + 30) / 2 = 20, both at that
    // x and away from it. This avoids a division by zero.
    QTest::newRow("same x gives mean") << QList<QPointF>{{1, 10}, {1, 30}} << 1.0 << 20.0;
    QTest::newRow("same x, away") << QList<QPointF>{{1, 10}, {1, 30}} << 7.0 << 20.0;
    const QList<QPointF> five = {{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}};
    // The points lie on x squared but the expected values are linear between neighbours: at 2.5 it
    // is 4 + 0.5 * 5 = 6.5, not 6.25. Beyond the end the last segment's slope of 7 carries on, so
    // x = 5 gives 16 + 7 = 23.
    QTest::newRow("inside first segment") << five << 0.5 << 0.5;
    QTest::newRow("inside middle") << five << 2.5 << 6.5;
    QTest::newRow("on inner point") << five << 3.0 << 9.0;
    QTest::newRow("inside last") << five << 3.75 << 14.25;
    QTest::newRow("below five") << five << -1.0 << -1.0;
    QTest::newRow("above five") << five << 5.0 << 23.0;
    // With no points the lookup yields 0 rather than failing.
    QTest::newRow("empty") << QList<QPointF>{} << 3.0 << 0.0;
}

void TstSpectrum::valueAt()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(double, x);
    QFETCH(double, expected);
    Spectrum s;
    for (const QPointF &p : points)
        s.addPoint(p.x(), p.y());
    QCOMPARE(s.valueAt(x), expected);
}

// A lone point gives a constant curve, since there is no second point to take a slope from.
void TstSpectrum::valueAtSinglePoint()
{
    Spectrum s;
    s.addPoint(4, 42);
    QCOMPARE(s.valueAt(-100), 42.0);
    QCOMPARE(s.valueAt(100), 42.0);
}

// valuesAt gives valueAt's values bit for bit, walking when the points and
// the energies rise and searching each energy otherwise.
void TstSpectrum::valuesAtMatchesValueAt_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QList<double>>("energies");
    const QList<QPointF> rising = {{1, 10}, {2, 20}, {2, 26}, {4, 30}, {7, 0}, {9, 5}};
    // The energies repeat 2, where two points share one x with y 20 and 26, and run past both
    // ends. The row names no expected number; it only demands the choice valueAt makes.
    QTest::newRow("rising, inside and beyond") << rising << QList<double>{-3, 1, 1.5, 2, 2, 3, 4, 6.9, 7, 8.5, 9, 12};
    QTest::newRow("energies fall") << rising << QList<double>{8, 3, 1.2, 5};
    QTest::newRow("points fall") << QList<QPointF>{{5, 1}, {3, 2}, {4, 3}, {1, 4}} << QList<double>{0, 2, 3.5, 6};
    // NaN compares false with every number, so ordering tests on these energies cannot hold
    // throughout; the results must still agree with valueAt.
    QTest::newRow("nan energy") << rising << QList<double>{1.5, std::nan(""), 3};
    QTest::newRow("two points at one energy") << QList<QPointF>{{2, 1}, {2, 3}} << QList<double>{1, 2, 3};
    QTest::newRow("one point") << QList<QPointF>{{2, 7}} << QList<double>{1, 3};
    QTest::newRow("none") << QList<QPointF>{} << QList<double>{1};
}

void TstSpectrum::valuesAtMatchesValueAt()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QList<double>, energies);
    Spectrum s;
    for (const QPointF &p : points)
        s.addPoint(p.x(), p.y());
    // Sized beforehand because valuesAt writes through a bare pointer, one double for each energy.
    QList<double> out(energies.size());
    s.valuesAt(energies.constData(), energies.size(), out.data());
    for (qsizetype k = 0; k < energies.size(); ++k) {
        const double expected = s.valueAt(energies[k]);
        // Compares bytes because QCOMPARE on doubles tolerates small relative differences. Two
        // NaNs may differ in their bits, so they are accepted as equal separately.
        QVERIFY2(std::memcmp(&out[k], &expected, sizeof expected) == 0 || (std::isnan(out[k]) && std::isnan(expected)),
                 qPrintable(QStringLiteral("%1: %2 vs %3").arg(energies[k]).arg(out[k]).arg(expected)));
    }
}

void TstSpectrum::smoothThreePoints()
{
    Spectrum s;
    s.addPoint(1, 1);
    s.addPoint(2, 2);
    s.addPoint(3, 6);
    // The half-width exceeds the data, so each window is cut to all three points and gives (1 + 2
    // + 6) / 3 = 3.
    s.smooth(5);
    QCOMPARE(s.smoothed.size(), 3);
    for (double v : s.smoothed)
        QCOMPARE(v, 3.0);
}

void TstSpectrum::smoothRunningMean()
{
    Spectrum s;
    for (int i = 0; i < 20; ++i)
        s.addPoint(i, i * i);
    s.smooth(2);
    QCOMPARE(s.smoothed.size(), 20);
    // Recomputes each mean directly, with the window cut at both ends and divided by the points
    // really in it: j = 0 averages 0, 1 and 4 to 5/3. The tolerance leaves room for rounding when
    // sums are built in another order.
    for (int j = 0; j < 20; ++j) {
        double sum = 0;
        int count = 0;
        for (int k = qMax(0, j - 2); k <= qMin(19, j + 2); ++k) {
            sum += k * k;
            ++count;
        }
        QVERIFY2(qAbs(s.smoothed.at(j) - sum / count) < 1e-9, qPrintable(QString::number(j)));
    }
    Spectrum empty;
    empty.smooth(5);
    QVERIFY(empty.smoothed.isEmpty());
}

void TstSpectrum::smoothNegativeHalfWidthStaysInside()
{
    Spectrum s;
    s.addPoint(1, 4);
    s.addPoint(2, 8);
    // A negative half-width acts like 0: each window holds just its own point, so the y values
    // come back unchanged.
    s.smooth(-3);
    QCOMPARE(s.smoothed, (QList<double>{4, 8}));
}

// A y that is not finite is passed over: the windows that hold it take the
// mean of their other values, and nothing spreads to later windows.
void TstSpectrum::smoothPassesOverNonFinite_data()
{
    QTest::addColumn<double>("bad");
    QTest::newRow("NaN") << std::nan("");
    QTest::newRow("inf") << HUGE_VAL;
    QTest::newRow("-inf") << -HUGE_VAL;
}

void TstSpectrum::smoothPassesOverNonFinite()
{
    QFETCH(double, bad);
    Spectrum s;
    // The bad value sits at index 2, so windows 1 to 3 contain it. Window 2 becomes (2 + 4) / 2 =
    // 3, and window 4 is the first clear one after it, 28 / 3. In a running sum, a NaN or infinity
    // once added could not be subtracted out again.
    const QList<double> y = {1, 2, bad, 4, 8, 16, 32, 64};
    for (int i = 0; i < y.size(); ++i)
        s.addPoint(i, y[i]);
    s.smooth(1);
    // Windows of three: the mean of the finite values of each.
    const QList<double> expected = {1.5, 1.5, 3.0, 6.0, 28.0 / 3, 56.0 / 3, 112.0 / 3, 48.0};
    QCOMPARE(s.smoothed.size(), expected.size());
    for (int j = 0; j < expected.size(); ++j)
        QVERIFY2(qAbs(s.smoothed[j] - expected[j]) < 1e-12, qPrintable(QString::number(j)));

    // A window of non-finite values only has no mean.
    Spectrum t;
    t.addPoint(0, bad);
    t.addPoint(1, bad);
    t.addPoint(2, 3);
    // Half-width 0 leaves the two bad points with no finite value to average, so they give NaN,
    // while the third keeps its 3.
    t.smooth(0);
    QVERIFY(std::isnan(t.smoothed[0]) && std::isnan(t.smoothed[1]));
    QCOMPARE(t.smoothed[2], 3.0);
}

void TstSpectrum::copyFromSpectrum()
{
    Spectrum s;
    s.dx = 2;
    s.addPoint(1, 5);
    s.addPoint(2, 3);
    s.smooth(5);
    s.valid = true;
    // Building from a Spectrum takes over the shift, points, extents and smoothed curve, but valid
    // starts out false even though the source had it set.
    const XafsSpectrum x(s);
    QCOMPARE(x.dx, 2.0);
    QCOMPARE(x.points, s.points);
    QCOMPARE(x.minY, 3.0);
    QCOMPARE(x.maxYIndex, 0);
    QCOMPARE(x.smoothed, s.smoothed);
    QVERIFY(!x.valid);
}

void TstSpectrum::setEdgeWindowMarksStale()
{
    XafsSpectrum x;
    x.normalised = true;
    x.linesOk = true;
    // Changing the edge or its search range clears normalised and linesOk, because results derived
    // from the old window no longer apply.
    x.setEdgeWindow(8979, 100, 120);
    QCOMPARE(x.edgeEnergy, 8979.0);
    QCOMPARE(x.searchBelow, 100.0);
    QCOMPARE(x.searchAbove, 120.0);
    QVERIFY(!x.normalised);
    QVERIFY(!x.linesOk);
}

void TstSpectrum::exportEmpty()
{
    const XafsSpectrum x;
    const QByteArray text = x.exportText(QString());
    // An empty title still leaves the space after "Spectrum", and the empty extents are printed as
    // they stand, DBL_MAX at six significant digits.
    QCOMPARE(text,
             QByteArray("## -2407- Spectrum \n"
                        "## points : 0\n"
                        "##   Min  : -1 1.79769e+308 1.79769e+308\n"
                        "##   Max  : -1 -1.79769e+308 -1.79769e+308\n"
                        "##   dx   : 0\n"
                        "##   x, y, shifted-y\n"));
}

void TstSpectrum::exportPoints()
{
    XafsSpectrum x;
    x.addPoint(8979.123456, 1.5);
    x.addPoint(8980.5, 2.5);
    x.addPoint(8982.0, 0.25);
    x.dx = 0.5;
    const QByteArray text = x.exportText(QStringLiteral("Cu foil"));
    const QList<QByteArray> lines = text.split('\n');
    QCOMPARE(lines.size(), 10); // 9 lines and the empty rest after the last newline
    QCOMPARE(lines.at(0), QByteArray("## -2407- Spectrum Cu foil"));
    QCOMPARE(lines.at(1), QByteArray("## points : 3"));
    // The header gives the index of the extreme y, then the x limit less dx, then the y:
    // 8979.123456 - 0.5 prints as 8978.62. The x column in the rows below stays unshifted.
    QCOMPARE(lines.at(2), QByteArray("##   Min  : 2 8978.62 0.25"));
    QCOMPARE(lines.at(3), QByteArray("##   Max  : 1 8981.5 2.5"));
    QCOMPARE(lines.at(4), QByteArray("##   dx   : 0.5"));
    QCOMPARE(lines.at(5), QByteArray("##   x, y, shifted-y"));
    // The shifted curve is sampled at x + dx.
    QCOMPARE(lines.at(6), QByteArray("8979.12\t1.5\t") + QByteArray::number(x.valueAt(8979.623456), 'g', 6));
    QCOMPARE(lines.at(7), QByteArray("8980.5\t2.5\t") + QByteArray::number(x.valueAt(8981.0), 'g', 6));
    // Sampling at 8982.5 lies past the last point, so the shifted value is extrapolated: slope
    // -1.5 gives 0.25 - 0.75 = -0.5.
    QCOMPARE(lines.at(8), QByteArray("8982\t0.25\t") + QByteArray::number(x.valueAt(8982.5), 'g', 6));
    QCOMPARE(lines.at(9), QByteArray());
}

void TstSpectrum::saveWritesExport()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    XafsSpectrum x;
    x.addPoint(1, 2);
    x.addPoint(3, 4);
    const QString path = dir.filePath(QStringLiteral("out.dat"));
    QVERIFY(x.save(path, QStringLiteral("t")));
    QFile f(path);
    // Opened without the Text flag, so the bytes are compared with no line-ending translation.
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), x.exportText(QStringLiteral("t")));
}

void TstSpectrum::saveFailsOnBadPath()
{
    QTemporaryDir dir;
    XafsSpectrum x;
    x.addPoint(1, 2);
    // The parent folders do not exist and save does not create them; it reports the failure by
    // returning false.
    QVERIFY(!x.save(dir.filePath(QStringLiteral("missing/dir/out.dat")), QString()));
}

// Runs the tests without creating an application object, so code that needs one or an event loop
// cannot be tested here as it stands. The moc include after it is required because the Q_OBJECT
// class is defined in a source file.
QTEST_APPLESS_MAIN(TstSpectrum)
#include "tst_spectrum.moc"
