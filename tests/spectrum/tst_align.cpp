// Peak alignment: first-peak search and shifts.
#include "spectrum/align.h"
#include "spectrum/ranking.h"
#include "tests/spectrum/synthetic.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// A normalisable spectrum with a white-line peak at `peak` eV.
XafsSpectrum withPeak(double peak)
{
    SyntheticEdge p;
    p.edge = peak - 15;
    p.first = peak - 215;
    p.last = peak + 585;
    p.points = 801; // 1 eV apart, on whole eV
    p.peakAt = peak;
    p.peakHeight = 0.6;
    p.peakWidth = 5;
    return makeEdgeSpectrum(p);
}

// A spectrum with a white line, a shoulder and oscillations, its energies
// moved by `shift` eV.
XafsSpectrum structured(double shift)
{
    SyntheticEdge p;
    p.edge = 9000 + shift;
    p.first = 8800 + shift;
    p.last = 9600 + shift;
    p.points = 1601;
    p.peakAt = 9012 + shift;
    p.peakHeight = 0.5;
    p.peakWidth = 4;
    p.wiggle = 0.15;
    return makeEdgeSpectrum(p);
}

XafsSpectrum sampleSpectrum(const char *name)
{
    XafsSpectrum s;
    s.readFile(QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(name));
    return s;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

class TstAlign : public QObject
{
    Q_OBJECT

private slots:
    void firstPeak_data();
    void firstPeak();
    void threeSpectra();
    void referenceKeepsItsShift();
    void targetStaysWhereItIs_data();
    void targetStaysWhereItIs();
    void targetWithoutPeakMovesNothing();
    void spectraWithoutPeakAreSkipped();
    void tooFewPoints();
    void shiftText_data();
    void shiftText();
    void derivativeFindsShift_data();
    void derivativeFindsShift();
    void derivativeAlignsShownCurves();
    void derivativeOnPerturbedSample();
    void derivativeBound();
    void derivativeBoundTooWide();
    void derivativeWithoutReference();
    void sampleUniformMatchesValueAt();
    void smoothedDerivativeOfRamp();
    void alignAndCompareMethods();
    void firstPeakBound_data();
    void firstPeakBound();
    void alignmentKeepsCalibration();
};

void TstAlign::firstPeak_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<int>("index");
    QTest::newRow("peak") << QList<double>{0.1, 0.5, 0.95, 1.2, 1.1, 1.3, 1.0} << 0.9 << 3;
    QTest::newRow("rising to the last point") << QList<double>{0.1, 0.95, 0.96, 0.97} << 0.9 << -1;
    QTest::newRow("plateau takes its first point") << QList<double>{0.5, 0.95, 0.95, 0.95, 0.8} << 0.9 << 1;
    QTest::newRow("never above the threshold") << QList<double>{0.1, 0.5, 0.8, 0.7} << 0.9 << -1;
    QTest::newRow("threshold is strict") << QList<double>{0.9, 0.8} << 0.9 << -1;
    QTest::newRow("first point") << QList<double>{0.95, 0.9} << 0.9 << 0;
    QTest::newRow("one value") << QList<double>{5.0} << 0.9 << -1;
    QTest::newRow("none") << QList<double>{} << 0.9 << -1;
}

void TstAlign::firstPeak()
{
    QFETCH(QList<double>, values);
    QFETCH(double, threshold);
    QFETCH(int, index);
    QCOMPARE(firstPeakIndex(values, threshold), index);
}

void TstAlign::threeSpectra()
{
    XafsSpectrum a = withPeak(9000);
    XafsSpectrum b = withPeak(9002);
    XafsSpectrum c = withPeak(8997);
    const PeakAlignment r = alignSpectra({&a, &b, &c}, 0.9);
    QCOMPARE(r.reference, 0);
    QCOMPARE(r.referenceEnergy, 9000.0);
    QCOMPARE(r.results.size(), 3);
    QCOMPARE(r.results[0].status, PeakShift::Reference);
    QCOMPARE(r.results[0].peakEnergy, 9000.0);
    QCOMPARE(r.results[1].status, PeakShift::Shifted);
    QCOMPARE(r.results[1].shift, 2.0);
    QCOMPARE(r.results[1].shiftText, QStringLiteral("2"));
    QCOMPARE(r.results[2].status, PeakShift::Shifted);
    QCOMPARE(r.results[2].shift, -3.0);
    QCOMPARE(r.results[2].shiftText, QStringLiteral("-3"));
    // Nothing is shifted by the computation itself.
    QCOMPARE(b.dx, 0.0);
    QCOMPARE(c.dx, 0.0);
}

void TstAlign::referenceKeepsItsShift()
{
    // Peaks are taken at stored energies; shifts already there do not count.
    XafsSpectrum a = withPeak(9000);
    a.dx = 4;
    XafsSpectrum b = withPeak(9002);
    b.dx = -7;
    const PeakAlignment r = alignSpectra({&a, &b}, 0.9);
    QCOMPARE(r.results[0].status, PeakShift::Reference);
    QCOMPARE(r.results[0].peakEnergy, 9000.0);
    QCOMPARE(r.results[1].shift, 2.0);
    QCOMPARE(a.norm.dx, 4.0); // copied before normalising
    QCOMPARE(b.norm.dx, -7.0);
}

void TstAlign::targetStaysWhereItIs_data()
{
    // Peaks at 9000, 9002 and 8997 eV; the target is one of them, with a
    // shift of its own (shown at its stored energy less that shift).
    QTest::addColumn<int>("target");
    QTest::addColumn<double>("targetShift");
    QTest::newRow("first, unshifted") << 0 << 0.0;
    QTest::newRow("second, unshifted") << 1 << 0.0;
    QTest::newRow("third, moved by hand") << 2 << 4.29;
}

void TstAlign::targetStaysWhereItIs()
{
    QFETCH(int, target);
    QFETCH(double, targetShift);
    const double peaks[] = {9000, 9002, 8997};
    XafsSpectrum a = withPeak(peaks[0]);
    XafsSpectrum b = withPeak(peaks[1]);
    XafsSpectrum c = withPeak(peaks[2]);
    QList<XafsSpectrum *> shown = {&a, &b, &c};
    shown.at(target)->dx = targetShift;
    const PeakAlignment r = alignSpectra(shown, 0.9, target);
    QCOMPARE(r.reference, target);
    QCOMPARE(r.results[target].status, PeakShift::Reference);
    const double shownPeak = peaks[target] - targetShift;
    for (int p = 0; p < 3; ++p) {
        if (p == target)
            continue;
        QCOMPARE(r.results[p].status, PeakShift::Shifted);
        // Shown at its stored peak less the new shift: on the target's peak.
        QVERIFY(qAbs((peaks[p] - r.results[p].shift) - shownPeak) < 1e-9);
    }
    QCOMPARE(shown.at(target)->dx, targetShift);
}

void TstAlign::targetWithoutPeakMovesNothing()
{
    SyntheticEdge flat; // plain step, no peak above 1.3
    XafsSpectrum target = makeEdgeSpectrum(flat);
    XafsSpectrum a = withPeak(9001);
    XafsSpectrum b = withPeak(8999);
    const PeakAlignment r = alignSpectra({&a, &target, &b}, 1.3, 1);
    QCOMPARE(r.reference, -1);
    QCOMPARE(r.results[1].status, PeakShift::NoPeak);
    QCOMPARE(r.results[0].status, PeakShift::NoTargetPeak);
    QCOMPARE(r.results[2].status, PeakShift::NoTargetPeak);
    // Without a target the first spectrum with a peak is the reference.
    QCOMPARE(alignSpectra({&a, &target, &b}, 1.3).reference, 0);
}

void TstAlign::spectraWithoutPeakAreSkipped()
{
    XafsSpectrum notNormalised;
    notNormalised.addPoint(9000, 1);
    notNormalised.addPoint(9001, 2);
    notNormalised.addPoint(9002, 3);
    SyntheticEdge flat; // plain step, never above 1.3 once normalised
    XafsSpectrum noPeak = makeEdgeSpectrum(flat);
    XafsSpectrum a = withPeak(9001);
    XafsSpectrum b = withPeak(8999);
    const PeakAlignment r = alignSpectra({&notNormalised, &noPeak, &a, &b}, 1.3);
    QCOMPARE(r.results[0].status, PeakShift::NotNormalised);
    QCOMPARE(r.results[1].status, PeakShift::NoPeak);
    QCOMPARE(r.reference, 2);
    QCOMPARE(r.results[2].status, PeakShift::Reference);
    QCOMPARE(r.results[3].status, PeakShift::Shifted);
    QCOMPARE(r.results[3].shift, -2.0);
    QVERIFY(r.results[1].shiftText.isEmpty());
}

void TstAlign::tooFewPoints()
{
    XafsSpectrum one;
    one.addPoint(9000, 1);
    one.normalised = true; // a normalised copy of a single point
    one.norm.addPoint(9000, 1);
    const PeakAlignment r = alignSpectra({&one}, 0.9);
    QCOMPARE(r.results[0].status, PeakShift::TooFewPoints);
    QCOMPARE(r.reference, -1);
    QVERIFY(alignSpectra({}, 0.9).results.isEmpty());
}

void TstAlign::shiftText_data()
{
    QTest::addColumn<double>("shift");
    QTest::addColumn<QString>("text");
    QTest::newRow("whole") << 2.0 << "2";
    QTest::newRow("six digits") << 1.23456789 << "1.23457";
    QTest::newRow("negative") << -0.35 << "-0.35";
    QTest::newRow("large") << 1234567.0 << "1.23457e+06";
}

void TstAlign::shiftText()
{
    QFETCH(double, shift);
    QFETCH(QString, text);
    QCOMPARE(::shiftText(shift), text);
}

void TstAlign::derivativeFindsShift_data()
{
    QTest::addColumn<double>("shift");
    QTest::newRow("none") << 0.0;
    QTest::newRow("+3.7 eV") << 3.7;
    QTest::newRow("-2.1 eV") << -2.1;
    QTest::newRow("+0.1 eV, below the step") << 0.1;
    QTest::newRow("+12.3 eV") << 12.3;
    QTest::newRow("-19.6 eV") << -19.6;
}

void TstAlign::derivativeFindsShift()
{
    QFETCH(double, shift);
    XafsSpectrum reference = structured(0);
    XafsSpectrum moved = structured(shift);
    const QList<double> grid = comparisonGrid(9000, 50, 150);
    const DerivativeAlignment a = alignByDerivative({&reference, &moved}, 0, grid);
    QCOMPARE(a.reference, 0);
    QCOMPARE(a.results.size(), 2);
    QCOMPARE(int(a.results[0].status), int(DerivativeShift::Status::Reference));
    const DerivativeShift &d = a.results[1];
    QCOMPARE(int(d.status), int(DerivativeShift::Status::Shifted));
    QVERIFY2(qAbs(d.found - shift) < 0.05, qPrintable(QString::number(d.found)));
    QCOMPARE(d.shift, d.found);
    QCOMPARE(d.shiftText, ::shiftText(d.shift));
    QVERIFY(!d.atBound);
    QVERIFY(d.agreement > 0.99);
    QCOMPARE(moved.dx, 0.0); // nothing shifted by the computation
}

// Shifts are found between the shown curves: a spectrum shifted by hand
// already is moved on from there, and the reference's own shift counts.
void TstAlign::derivativeAlignsShownCurves()
{
    XafsSpectrum reference = structured(1.0);
    reference.dx = 1.0; // shown where structured(0) is
    XafsSpectrum moved = structured(6.0);
    moved.dx = 2.0; // shown 4 eV above the reference
    const DerivativeAlignment a = alignByDerivative({&reference, &moved}, 0, comparisonGrid(9000, 50, 150));
    const DerivativeShift &d = a.results[1];
    QVERIFY2(qAbs(d.found - 4.0) < 0.05, qPrintable(QString::number(d.found)));
    QVERIFY2(qAbs(d.shift - 6.0) < 0.05, qPrintable(QString::number(d.shift)));
    QCOMPARE(reference.dx, 1.0);
}

// The copper foil sample moved by 2.5 eV, scaled by 1.7, on a sloped
// background with 1 % noise (fixed seed) against the sample itself.
void TstAlign::derivativeOnPerturbedSample()
{
    XafsSpectrum reference = sampleSpectrum("cu_foil_k.xmu");
    reference.setEdgeWindow(8979, 100, 100);
    QVERIFY(reference.normalise());
    const double step = reference.postLine.valueAt(reference.e0) - reference.preLine.valueAt(reference.e0);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 0.01 * step);
    XafsSpectrum copy;
    for (const QPointF &p : std::as_const(reference.points))
        copy.addPoint(p.x() + 2.5, 1.7 * (p.y() + 0.2 * step + 0.0005 * step * (p.x() - 8979) + noise(rng)));
    copy.setEdgeWindow(8979, 100, 100);
    QVERIFY(copy.normalise());
    const DerivativeAlignment a = alignByDerivative({&reference, &copy}, 0, comparisonGrid(8979, 50, 150));
    QCOMPARE(int(a.results[1].status), int(DerivativeShift::Status::Shifted));
    QVERIFY2(qAbs(a.results[1].found - 2.5) < 0.3, qPrintable(QString::number(a.results[1].found)));
}

void TstAlign::derivativeBound()
{
    // One step, no oscillations: the agreement grows all the way to the
    // true shift, so for one beyond the bound it is best at the bound.
    const auto step = [](double shift) {
        SyntheticEdge p;
        p.edge = 9000 + shift;
        p.first = 8800 + shift;
        p.last = 9600 + shift;
        p.points = 801;
        return makeEdgeSpectrum(p);
    };
    XafsSpectrum reference = step(0);
    XafsSpectrum far = step(30);
    XafsSpectrum near = step(14);
    const QList<double> grid = comparisonGrid(9000, 50, 150);
    const DerivativeAlignment a = alignByDerivative({&reference, &far, &near}, 0, grid, 15.0);
    QVERIFY(a.results[1].atBound);
    QVERIFY(qAbs(a.results[1].found) <= 15.0 + 1e-9);
    QVERIFY(!a.results[2].atBound);
    QVERIFY2(qAbs(a.results[2].found - 14) < 0.05, qPrintable(QString::number(a.results[2].found)));
    // A bound of 0 tries the one shift 0.
    const DerivativeAlignment none = alignByDerivative({&reference, &near}, 0, grid, 0.0);
    QCOMPARE(none.results[1].found, 0.0);
}

// A bound of more steps than alignByDerivative tries aligns nothing, as a
// bound that is not finite does, instead of asking for buffers of that size.
void TstAlign::derivativeBoundTooWide()
{
    XafsSpectrum reference = structured(0);
    XafsSpectrum moved = structured(3);
    moved.dx = 0.5;
    const QList<double> grid = comparisonGrid(9000, 50, 150);
    QList<double> wholeEv; // 1 eV steps: a bound of n eV is n steps
    for (int e = 8950; e <= 9150; ++e)
        wholeEv.append(e);
    const QList<QPair<QList<double>, double>> cases = {
        {grid, 1e9}, {grid, 1e300}, {grid, HUGE_VAL}, {wholeEv, double(kMaxShiftSteps) + 1.0}};
    for (const auto &[window, bound] : cases) {
        const DerivativeAlignment a = alignByDerivative({&reference, &moved}, 0, window, bound);
        QCOMPARE(a.reference, -1);
        QCOMPARE(a.results.size(), 2);
        QCOMPARE(int(a.results[0].status), int(DerivativeShift::Status::Flat));
        QCOMPARE(int(a.results[1].status), int(DerivativeShift::Status::Flat));
        QCOMPARE(a.results[1].shift, 0.5); // keeps its shift
        QVERIFY(a.results[1].shiftText.isEmpty());
        QCOMPARE(moved.dx, 0.5);
    }
    // Far below the limit the bound is only a bound.
    const DerivativeAlignment wide = alignByDerivative({&reference, &moved}, 0, grid, 1000.0);
    QCOMPARE(wide.reference, 0);
    QCOMPARE(int(wide.results[1].status), int(DerivativeShift::Status::Shifted));
    QVERIFY2(qAbs(wide.results[1].found - 2.5) < 0.05, qPrintable(QString::number(wide.results[1].found)));
}

void TstAlign::derivativeWithoutReference()
{
    XafsSpectrum notNormalised;
    for (int i = 0; i < 3; ++i)
        notNormalised.addPoint(9000 + i, i);
    XafsSpectrum a = structured(0);
    a.dx = 0.5;
    XafsSpectrum b = structured(2);
    const QList<double> grid = comparisonGrid(9000, 50, 150);

    const DerivativeAlignment noRef = alignByDerivative({&notNormalised, &a, &b}, 0, grid);
    QCOMPARE(noRef.reference, -1);
    QCOMPARE(int(noRef.results[0].status), int(DerivativeShift::Status::NotNormalised));
    QCOMPARE(int(noRef.results[1].status), int(DerivativeShift::Status::Flat));
    QCOMPARE(noRef.results[1].shift, 0.5); // keeps its shift
    QVERIFY(noRef.results[1].shiftText.isEmpty());

    const DerivativeAlignment withRef = alignByDerivative({&a, &notNormalised, &b}, 0, grid);
    QCOMPARE(withRef.reference, 0);
    QCOMPARE(int(withRef.results[1].status), int(DerivativeShift::Status::NotNormalised));
    QCOMPARE(int(withRef.results[2].status), int(DerivativeShift::Status::Shifted));

    QCOMPARE(alignByDerivative({&a, &b}, 0, {9000.0}).reference, -1); // no window
    QCOMPARE(alignByDerivative({&a, &b}, 5, grid).reference, -1);
    QVERIFY(alignByDerivative({}, 0, grid).results.isEmpty());
}

// On rising energies the samples are valueAt's, bit for bit, inside, at
// the points and beyond both ends.
void TstAlign::sampleUniformMatchesValueAt()
{
    QRandomGenerator rng(17);
    std::vector<double> out(600);
    for (int round = 0; round < 300; ++round) {
        Spectrum s;
        const int n = int(rng.bounded(1, 60));
        double x = 8900 + rng.bounded(100.0);
        for (int i = 0; i < n; ++i) {
            s.addPoint(x, rng.bounded(2.0) - 0.5);
            x += round % 3 == 0 ? (rng.bounded(4) == 0 ? 0.0 : rng.bounded(5.0)) : 0.3 * (1 + int(rng.bounded(4)));
        }
        const double start = 8850 + rng.bounded(100.0);
        const double step = round % 2 ? 0.3 : 0.05 + rng.bounded(2.0);
        sampleUniform(s, start, step, 600, out.data());
        for (int i = 0; i < 600; ++i)
            QVERIFY2(sameBits(out[size_t(i)], s.valueAt(start + double(i) * step)),
                     qPrintable(QStringLiteral("round %1 sample %2").arg(round).arg(i)));
    }
    Spectrum empty;
    sampleUniform(empty, 0, 1, 3, out.data());
    QCOMPARE(out[2], 0.0);
}

// Inside the data, where every window is whole, the smoothed derivative of
// a ramp is its slope, and that of a parabola is its exact derivative: a
// moving mean only adds a constant to it, and the central difference of a
// parabola is exact.
void TstAlign::smoothedDerivativeOfRamp()
{
    double ramp[40];
    double parabola[40];
    for (int i = 0; i < 40; ++i) {
        ramp[i] = 2.0 * i + 1.0;
        parabola[i] = 0.5 * i * i;
    }
    double differences[40];
    double d[18];
    derivativeInside(ramp, 11, 29, 5, differences, d);
    for (int i = 11; i < 29; ++i)
        QVERIFY2(qAbs(d[i - 11] - 2.0) < 1e-12, qPrintable(QString::number(i)));
    derivativeInside(parabola, 11, 29, 5, differences, d);
    for (int i = 11; i < 29; ++i)
        QVERIFY2(qAbs(d[i - 11] - i) < 1e-12, qPrintable(QString::number(i)));
}

// What compare does with each choice: nothing before ranking, the shifts of
// the first peak as the viewer's alignment gives them, or the derivative
// shifts, each set through its text.
void TstAlign::alignAndCompareMethods()
{
    const QList<double> grid = comparisonGrid(9012, 50, 150);
    XafsSpectrum a = withPeak(9012);
    XafsSpectrum b = withPeak(9015);
    CompareMethods methods;
    SpectrumComparison c = alignAndCompare({&a, &b}, 0, methods, grid);
    QCOMPARE(b.dx, 0.0);
    const SpectrumComparison plain = compareSpectra({&a, &b}, 0, grid);
    QVERIFY(sameBits(c.ranking.first().angle, plain.ranking.first().angle));

    methods.align = true;
    c = alignAndCompare({&a, &b}, 0, methods, grid);
    QCOMPARE(b.dx, 3.0);
    QCOMPARE(b.norm.dx, 3.0);
    QVERIFY(c.ranking.first().angle < 1e-3);

    b.dx = 0.0;
    methods.alignMethod = AlignMethod::Derivative;
    methods.metric = SimilarityMetric::Pearson;
    QList<int> atBound;
    c = alignAndCompare({&a, &b}, 0, methods, grid, &atBound);
    QVERIFY2(qAbs(b.dx - 3.0) < 0.05, qPrintable(QString::number(b.dx)));
    QCOMPARE(b.dx, ::shiftText(b.dx).toDouble());
    QVERIFY(atBound.isEmpty());
    QVERIFY(c.ranking.first().angle < 0.5);

    b.dx = 0.0;
    methods.maxShiftEv = 2.0;
    alignAndCompare({&a, &b}, 0, methods, grid, &atBound);
    QCOMPARE(atBound, QList<int>{1});
}

void TstAlign::firstPeakBound_data()
{
    // A target with its peak at 9000 eV and another spectrum whose peak
    // lies `peak` eV up, against a bound of 20 eV (the default) or `bound`.
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("bound");
    QTest::addColumn<bool>("aligned");
    QTest::newRow("19.5 eV: aligned") << 9019.5 << kDefaultMaxShiftEv << true;
    QTest::newRow("20 eV: aligned") << 9020.0 << kDefaultMaxShiftEv << true;
    QTest::newRow("21 eV: not aligned") << 9021.0 << kDefaultMaxShiftEv << false;
    QTest::newRow("-25 eV: not aligned") << 8975.0 << kDefaultMaxShiftEv << false;
    QTest::newRow("another edge, 4437.5 eV up") << 13437.5 << kDefaultMaxShiftEv << false;
    QTest::newRow("21 eV with a bound of 25") << 9021.0 << 25.0 << true;
    QTest::newRow("unbounded") << 13437.5 << qInf() << true;
}

void TstAlign::firstPeakBound()
{
    QFETCH(double, peak);
    QFETCH(double, bound);
    QFETCH(bool, aligned);
    XafsSpectrum target = withPeak(9000);
    XafsSpectrum other = withPeak(peak);
    other.dx = 0.5; // a shift of its own, which stays when it is not aligned
    const PeakAlignment r = alignSpectra({&target, &other}, 0.9, 0, bound);
    const PeakShift &item = r.results.at(1);
    QCOMPARE(item.status, aligned ? PeakShift::Shifted : PeakShift::BeyondBound);
    QCOMPARE(peakShiftNote(item, true).isEmpty(), aligned);
    if (!aligned) {
        QCOMPARE(item.distance, peak - 0.5 - 9000);
        QCOMPARE(peakShiftNote(item, true),
                 QStringLiteral("peak %1 eV from the target's: not aligned").arg(QString::number(item.distance, 'g', 6)));
    }
    // Through compare: the spectrum beyond the bound keeps its shift, and
    // its note names it by position.
    CompareMethods methods;
    methods.align = true;
    methods.maxShiftEv = bound;
    QList<QPair<int, QString>> notAligned;
    alignAndCompare({&target, &other}, 0, methods, comparisonGrid(9000, 50, 150), nullptr, &notAligned);
    QCOMPARE(other.dx, aligned ? peak - 9000 : 0.5);
    QCOMPARE(notAligned.size(), aligned ? 0 : 1);
}

void TstAlign::alignmentKeepsCalibration()
{
    // A calibrated spectrum (1.5 eV) aligned onto the target by 3 eV more:
    // its shift is 4.5 eV, its calibration still 1.5 eV, the alignment 3.
    XafsSpectrum target = withPeak(9000);
    XafsSpectrum other = withPeak(9004.5);
    other.setCalibrationShift(1.5);
    QCOMPARE(other.dx, 1.5);
    CompareMethods methods;
    methods.align = true;
    alignAndCompare({&target, &other}, 0, methods, comparisonGrid(9000, 50, 150));
    QCOMPARE(other.dx, 4.5);
    QCOMPARE(other.calibrationShiftEv, 1.5);
    QCOMPARE(other.alignmentShiftEv(), 3.0);
    // A new calibration keeps the alignment on top of it.
    other.setCalibrationShift(2.0);
    QCOMPARE(other.dx, 5.0);
    QCOMPARE(other.alignmentShiftEv(), 3.0);
    other.setAlignmentShift(0.0);
    QCOMPARE(other.dx, 2.0);
}

QTEST_APPLESS_MAIN(TstAlign)
#include "tst_align.moc"
