// Similarity ranking: grid, sampling, angles, sort, selection.
#include "spectrum/compare.h"
#include "spectrum/ranking.h"
#include "tests/spectrum/synthetic.h"

#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A spectrum whose normalised curve is given directly (normalise() then
// keeps it as it is).
XafsSpectrum withNormalisedCurve(const QList<QPointF> &curve)
{
    XafsSpectrum s;
    for (const QPointF &p : curve) {
        s.addPoint(p.x(), p.y());
        s.norm.addPoint(p.x(), p.y());
    }
    s.normalised = true;
    s.linesOk = true;
    return s;
}

bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

XafsSpectrum withWiggle(double wiggle, double scale = 1.0)
{
    SyntheticEdge p;
    p.wiggle = wiggle;
    p.scale = scale;
    return makeEdgeSpectrum(p);
}

// A demo spectrum read as the window reads a dropped file, set up as a
// work of the edge `edgeEv` (window +-100 eV).
XafsSpectrum demo(const char *file, double edgeEv, const QString &dir = QStringLiteral(KX_DEMO_SPECTRA_DIR))
{
    XafsSpectrum s;
    s.setColumnRule(ColumnRule::Labels);
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    s.readFile(dir + QLatin1Char('/') + QLatin1String(file));
    s.setEdgeWindow(edgeEv, 100, 100);
    s.normalise();
    return s;
}

// Only the points of `s` from `from` to `to` eV, moved by `shift` eV, set up
// at the edge as a fresh work.
XafsSpectrum cut(const XafsSpectrum &s, double from, double to, double edgeEv, double shift = 0.0)
{
    XafsSpectrum c;
    for (const QPointF &p : s.points)
        if (p.x() >= from && p.x() <= to)
            c.addPoint(p.x() + shift, p.y());
    c.valid = true;
    c.setNormalisationMode(NormalisationMode::ShortScanFallback);
    c.setEdgeWindow(edgeEv, 100, 100);
    c.normalise();
    return c;
}

// The angle of two normalised curves over the grid energies where both have
// measured points, summed in grid order: the rule written out plainly.
double plainAngle(const XafsSpectrum &t, const XafsSpectrum &q, const QList<double> &grid, bool centred,
                  int *points = nullptr)
{
    QList<double> r;
    QList<double> v;
    for (double e : grid) {
        const bool inT = e + t.dx >= t.norm.minX && e + t.dx <= t.norm.maxX;
        const bool inQ = e + q.dx >= q.norm.minX && e + q.dx <= q.norm.maxX;
        if (inT && inQ) {
            r.append(t.norm.valueAt(e + t.dx));
            v.append(q.norm.valueAt(e + q.dx));
        }
    }
    if (points)
        *points = int(r.size());
    if (centred) {
        double sr = 0.0;
        double sv = 0.0;
        for (int k = 0; k < r.size(); ++k) {
            sr += r[k];
            sv += v[k];
        }
        for (int k = 0; k < r.size(); ++k) {
            r[k] -= sr / double(r.size());
            v[k] -= sv / double(v.size());
        }
    }
    double tt = 0.0;
    double qq = 0.0;
    double tq = 0.0;
    for (int k = 0; k < r.size(); ++k) {
        tt += r[k] * r[k];
        qq += v[k] * v[k];
        tq += r[k] * v[k];
    }
    const double cosine = std::clamp(tq / std::sqrt(qq) / std::sqrt(tt), -1.0, 1.0);
    return std::acos(cosine) / 3.141592653589793 * 180.0;
}

} // namespace

class TstCompare : public QObject
{
    Q_OBJECT

private slots:
    void gridFrom8950();
    void gridEdgeCases();
    void sampleMatchesValueAt();
    void angles();
    void formatAngles_data();
    void formatAngles();
    void scaledCopyHasAngleZero();
    void exactCopyHasAngleZero_data();
    void exactCopyHasAngleZero();
    void rankingOrderAndTopThree();
    void thresholdSelection();
    void sortPutsNaNLast();
    void sortKeepsEqualAnglesInOrder();
    void targetNotNormalised();
    void targetNormAbnormal();
    void skippedSpectra();
    void shiftsAreApplied();
    void pearsonMatchesPlainFormula();
    void pearsonIgnoresLevelAndScale();
    void angleMetricIsTheSpecifiedOne();
    void pearsonFlatCurves();
    void centreSubtractsMean();
    void otherElementHasNoData();
    void overlapOnly_data();
    void overlapOnly();
    void wholeWindowIsBitForBit_data();
    void wholeWindowIsBitForBit();
    void derivativeAlignsShortScan();
};

void TstCompare::gridFrom8950()
{
    const QList<double> grid = comparisonGrid(9000, 50, 150);
    QCOMPARE(grid.size(), 667);
    QCOMPARE(grid.first(), 8950.0);
    for (int k = 1; k < grid.size(); ++k)
        QVERIFY(sameDouble(grid[k], grid[k - 1] + 0.3)); // repeated addition
    QVERIFY(grid.last() <= 9150.0);
    QVERIFY(grid.last() + 0.3 > 9150.0);
    QVERIFY(qAbs(grid.last() - 9149.8) < 1e-6);
}

void TstCompare::gridEdgeCases()
{
    QVERIFY(comparisonGrid(9000, -10, -10).isEmpty()); // start > end
    QCOMPARE(comparisonGrid(9000, 0, 0), QList<double>{9000.0});
    QVERIFY(comparisonGrid(std::nan(""), 50, 150).isEmpty());
    // So far from zero that adding 0.3 changes nothing: the grid ends.
    const QList<double> far = comparisonGrid(1e17, 0, 100);
    QCOMPARE(far.size(), 1);
}

void TstCompare::sampleMatchesValueAt()
{
    QRandomGenerator rng(99);
    const QList<double> grid = comparisonGrid(9000, 60, 160);
    QList<double> out(grid.size());
    for (int round = 0; round < 400; ++round) {
        Spectrum s;
        const int n = int(rng.bounded(40));
        double x = 8900 + rng.bounded(200.0);
        const int kind = round % 4; // 0 ascending, 1 with repeats, 2 unordered, 3 sparse
        for (int i = 0; i < n; ++i) {
            s.addPoint(x, rng.bounded(2.0) - 0.5);
            if (kind == 0)
                x += 0.01 + rng.bounded(10.0);
            else if (kind == 1)
                x += rng.bounded(3) == 0 ? 0.0 : rng.bounded(8.0);
            else if (kind == 2)
                x = 8900 + rng.bounded(300.0);
            else
                x += 50 + rng.bounded(100.0);
        }
        s.dx = round % 3 == 0 ? 0.0 : rng.bounded(20.0) - 10.0;
        sampleOnGrid(s, grid, out.data());
        for (int k = 0; k < grid.size(); ++k)
            QVERIFY2(sameDouble(out[k], s.valueAt(grid[k] + s.dx)),
                     qPrintable(QStringLiteral("round %1 point %2").arg(round).arg(k)));
    }
    Spectrum nanShift;
    nanShift.addPoint(1, 1);
    nanShift.addPoint(2, 3);
    nanShift.dx = std::nan("");
    sampleOnGrid(nanShift, grid, out.data());
    QVERIFY(std::isnan(out[0]));
}

void TstCompare::angles()
{
    QCOMPARE(angleBetween(2, 2, 1), 0.0);
    QCOMPARE(angleBetween(0, 1, 1), 90.0);
    QCOMPARE(angleBetween(-1, 1, 1), 180.0);
    QVERIFY(qAbs(angleBetween(0.5, 1, 1) - 60.0) < 1e-12);
    // Rounding can push the cosine past +-1: clamped, not NaN.
    QCOMPARE(angleBetween(1.0000001, 1, 1), 0.0);
    QCOMPARE(angleBetween(-1.0000001, 1, 1), 180.0);
    QVERIFY(std::isnan(angleBetween(std::nan(""), 1, 1))); // a NaN on the grid stays NaN
}

void TstCompare::formatAngles_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0.000";
    QTest::newRow("rounded") << 12.34567 << "12.346";
    QTest::newRow("wide") << 123.4 << "123.400";
    QTest::newRow("nan") << std::acos(1.0000001) << " nan";
}

void TstCompare::formatAngles()
{
    QFETCH(double, angle);
    QFETCH(QString, text);
    QCOMPARE(formatAngle(angle), text);
}

void TstCompare::scaledCopyHasAngleZero()
{
    XafsSpectrum target = withWiggle(0.05);
    XafsSpectrum copy = withWiggle(0.05, 2.5);
    const QList<XafsSpectrum *> shown = {&target, &copy};
    const SpectrumComparison c = compareSpectra(shown, 0, comparisonGrid(9000, 50, 150));
    QCOMPARE(c.status, SpectrumComparison::Ranked);
    QVERIFY(c.targetNorm > 0);
    QCOMPARE(c.ranking.size(), 1);
    QCOMPARE(c.ranking[0].position, 1);
    // Rounding puts this cosine just above 1: clamped, the angle is 0.
    QCOMPARE(c.ranking[0].angle, 0.0);
    QCOMPARE(formatAngle(c.ranking[0].angle), QStringLiteral("0.000"));
}

void TstCompare::exactCopyHasAngleZero_data()
{
    // Windows in which, for these files, rounding puts the cosine of a
    // spectrum and its exact copy just above 1.
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("edge"); // tabulated edge energy, eV
    QTest::addColumn<double>("before");
    QTest::addColumn<double>("after");
    QTest::newRow("Cu K 70/150") << "cu_foil_k.xmu" << 8979.0 << 70.0 << 150.0;
    QTest::newRow("Cu K 60/100") << "cu_foil_k.xmu" << 8979.0 << 60.0 << 100.0;
    QTest::newRow("Cu K 80/150") << "cu_foil_k.xmu" << 8979.0 << 80.0 << 150.0;
    QTest::newRow("Hg L3 60/150") << "pf_bl12c_hg_l3.9809" << 12284.0 << 60.0 << 150.0;
}

void TstCompare::exactCopyHasAngleZero()
{
    QFETCH(QString, file);
    QFETCH(double, edge);
    QFETCH(double, before);
    QFETCH(double, after);
    const QString path = QStringLiteral(KX_SAMPLES_DIR "/") + file;
    // Both set up as works of that edge, the grid around it.
    XafsSpectrum target;
    XafsSpectrum copy;
    QVERIFY(target.readFile(path) && copy.readFile(path));
    target.setEdgeWindow(edge, 100, 100);
    copy.setEdgeWindow(edge, 100, 100);
    const SpectrumComparison c = compareSpectra({&target, &copy}, 0, comparisonGrid(edge, before, after));
    QCOMPARE(c.status, SpectrumComparison::Ranked);
    QCOMPARE(c.ranking.size(), 1);
    // Angle 0 (to print precision), and a threshold selects the copy.
    QVERIFY2(c.ranking[0].angle >= 0.0 && c.ranking[0].angle < 1e-5,
             qPrintable(QString::number(c.ranking[0].angle, 'g', 17)));
    QCOMPARE(formatAngle(c.ranking[0].angle), QStringLiteral("0.000"));
    QCOMPARE(rankSelection(c.ranking, false, 0, true, 0.001), QList<bool>{true});
}

void TstCompare::rankingOrderAndTopThree()
{
    // The further the oscillation amplitude from the target's, the larger
    // the angle; listed out of order.
    const QList<double> wiggles = {0.30, 0.05, 0.20, 0.12, 0.02, 0.40};
    QList<XafsSpectrum> spectra;
    spectra.append(withWiggle(0.0));
    for (double w : wiggles)
        spectra.append(withWiggle(w));
    QList<XafsSpectrum *> shown;
    for (XafsSpectrum &s : spectra)
        shown.append(&s);
    const SpectrumComparison c = compareSpectra(shown, 0, comparisonGrid(9000, 50, 150));
    QCOMPARE(c.status, SpectrumComparison::Ranked);
    QCOMPARE(c.ranking.size(), 6);
    QVERIFY(c.skipped.isEmpty());
    const QList<int> expectedOrder = {5, 2, 4, 3, 1, 6}; // positions by wiggle 0.02, 0.05, 0.12, 0.20, 0.30, 0.40
    for (int j = 0; j < 6; ++j) {
        QCOMPARE(c.ranking[j].position, expectedOrder[j]);
        QVERIFY(c.ranking[j].angle > 0);
        if (j > 0)
            QVERIFY(c.ranking[j].angle > c.ranking[j - 1].angle);
    }
    const QList<bool> top3 = rankSelection(c.ranking, true, 3, false, 0.8);
    QCOMPARE(top3, (QList<bool>{true, true, true, false, false, false}));
    QCOMPARE(rankSelection(c.ranking, false, 3, false, 0.8), QList<bool>(6, false));
    QCOMPARE(rankSelection(c.ranking, true, 0, false, 0.8), QList<bool>(6, false));
    // Top ranks plus whatever is within the threshold.
    const QList<bool> both = rankSelection(c.ranking, true, 2, true, c.ranking[3].angle);
    QCOMPARE(both, (QList<bool>{true, true, true, true, false, false}));
}

void TstCompare::thresholdSelection()
{
    const QList<SpectrumRank> ranking = {{3, 0.5}, {1, 0.8}, {2, 0.81}, {4, std::nan("")}};
    QCOMPARE(rankSelection(ranking, false, 5, true, 0.8), (QList<bool>{true, true, false, false}));
}

void TstCompare::sortPutsNaNLast()
{
    QList<SpectrumRank> r = {{0, std::nan("")}, {1, 3}, {2, std::nan("")}, {3, 1}, {4, 2}};
    sortByAngle(r);
    QCOMPARE(r[0].position, 3);
    QCOMPARE(r[1].position, 4);
    QCOMPARE(r[2].position, 1);
    QVERIFY(std::isnan(r[3].angle));
    QVERIFY(std::isnan(r[4].angle));
    QVERIFY(ranksBefore(1e300, std::nan("")));
    QVERIFY(!ranksBefore(std::nan(""), 1e300));
    QVERIFY(!ranksBefore(std::nan(""), std::nan("")));
    QVERIFY(!ranksBefore(2, 2));
}

void TstCompare::sortKeepsEqualAnglesInOrder()
{
    QList<SpectrumRank> r = {{0, 2}, {1, 1}, {2, 2}, {3, 1}};
    sortByAngle(r);
    // Selection sort with swaps: 1 (pos 1), 1 (pos 3), then the two 2s.
    QCOMPARE(r[0].position, 1);
    QCOMPARE(r[1].position, 3);
    QCOMPARE(r[2].angle, 2.0);
    QCOMPARE(r[3].angle, 2.0);
}

void TstCompare::targetNotNormalised()
{
    XafsSpectrum target;
    target.addPoint(1, 1);
    XafsSpectrum other = withWiggle(0.1);
    const SpectrumComparison c = compareSpectra({&target, &other}, 0, comparisonGrid(9000, 50, 150));
    QCOMPARE(c.status, SpectrumComparison::TargetNotNormalised);
    QVERIFY(c.ranking.isEmpty());
    QVERIFY(!other.normalised); // nothing else was touched
    QCOMPARE(compareSpectra({&other}, 3, comparisonGrid(9000, 50, 150)).status,
             SpectrumComparison::TargetNotNormalised);
}

void TstCompare::targetNormAbnormal()
{
    XafsSpectrum target = withWiggle(0.1);
    XafsSpectrum other = withWiggle(0.1);
    // An empty grid holds no data of the target: nothing is compared.
    const SpectrumComparison c = compareSpectra({&target, &other}, 0, comparisonGrid(9000, 50, -60));
    QCOMPARE(c.status, SpectrumComparison::TargetOutsideWindow);
    QCOMPARE(c.targetPoints, qsizetype(0));
    QCOMPARE(c.targetNorm, 0.0);
    QVERIFY(c.ranking.isEmpty());
}

void TstCompare::skippedSpectra()
{
    XafsSpectrum target = withWiggle(0.1);
    XafsSpectrum tooShort;
    tooShort.addPoint(9000, 1);
    tooShort.addPoint(9001, 2);
    // A spectrum whose normalised curve is zero on the grid.
    XafsSpectrum zero = withWiggle(0.1);
    zero.normalised = true;
    zero.norm.clear();
    for (const QPointF &p : zero.points)
        zero.norm.addPoint(p.x(), 0.0);
    XafsSpectrum good = withWiggle(0.2);
    const SpectrumComparison c = compareSpectra({&tooShort, &target, &zero, &good}, 1, comparisonGrid(9000, 50, 150));
    QCOMPARE(c.status, SpectrumComparison::Ranked);
    QCOMPARE(c.ranking.size(), 1);
    QCOMPARE(c.ranking[0].position, 3);
    QCOMPARE(c.skipped.size(), 2);
    QCOMPARE(c.skipped[0].position, 0);
    QCOMPARE(c.skipped[0].reason, RankSkip::NotNormalised);
    QCOMPARE(c.skipped[1].position, 2);
    QCOMPARE(c.skipped[1].reason, RankSkip::AbnormalNorm);
    QCOMPARE(c.skipped[1].norm, 0.0);
}

void TstCompare::shiftsAreApplied()
{
    // A copy measured 3 eV higher compares as identical once shifted back;
    // grid points past the ends of a spectrum use its end segments.
    XafsSpectrum target = withWiggle(0.1);
    SyntheticEdge p;
    p.wiggle = 0.1;
    p.edge = 9003;
    p.first = 8803;
    p.last = 9603;
    XafsSpectrum moved = makeEdgeSpectrum(p);
    XafsSpectrum unshifted = makeEdgeSpectrum(p);
    // Normalised before the shift is set, as after reading and alignment.
    QVERIFY(moved.normalise());
    moved.dx = 3;
    const SpectrumComparison c = compareSpectra({&target, &unshifted, &moved}, 0, comparisonGrid(9000, 300, 700));
    QCOMPARE(c.ranking.size(), 2);
    QCOMPARE(c.ranking[0].position, 2);
    QVERIFY(c.ranking[0].angle < 1e-3);
    QVERIFY(c.ranking[1].angle > 1.0);
    QCOMPARE(moved.norm.dx, 3.0);
}

// The centred angle against the correlation coefficient written out here
// in the plain two-pass form, in degrees.
void TstCompare::pearsonMatchesPlainFormula()
{
    XafsSpectrum target = withWiggle(0.05);
    XafsSpectrum other = withWiggle(0.2, 2.0);
    SyntheticEdge shifted;
    shifted.edge = 9004;
    shifted.wiggle = 0.1;
    XafsSpectrum moved = makeEdgeSpectrum(shifted);
    const QList<XafsSpectrum *> shown = {&target, &other, &moved};
    const QList<double> grid = comparisonGrid(9000, 50, 150);
    const SpectrumComparison c = compareSpectra(shown, 0, grid, SimilarityMetric::Pearson);
    QCOMPARE(int(c.status), int(SpectrumComparison::Ranked));
    QCOMPARE(c.ranking.size(), 2);
    for (const SpectrumRank &r : c.ranking) {
        const XafsSpectrum &q = *shown.at(r.position);
        double mt = 0, mq = 0;
        for (double e : grid) {
            mt += target.norm.valueAt(e + target.dx);
            mq += q.norm.valueAt(e + q.dx);
        }
        mt /= grid.size();
        mq /= grid.size();
        double st = 0, sq = 0, stq = 0;
        for (double e : grid) {
            const double a = target.norm.valueAt(e + target.dx) - mt;
            const double b = q.norm.valueAt(e + q.dx) - mq;
            st += a * a;
            sq += b * b;
            stq += a * b;
        }
        const double expected = std::acos(stq / std::sqrt(st * sq)) * 180.0 / 3.141592653589793;
        QVERIFY2(qAbs(r.angle - expected) < 1e-9, qPrintable(QStringLiteral("%1 %2").arg(r.angle).arg(expected)));
    }
    // The plain angle of the same spectra is another number.
    const SpectrumComparison plain = compareSpectra(shown, 0, grid);
    QVERIFY(qAbs(plain.ranking.first().angle - c.ranking.first().angle) > 1e-3);
}

// A curve that is the target's times a factor plus a level has the same
// shape for the centred angle (0), not for the plain angle; the plain angle
// of a curve that differs only far below the post-edge is small because
// the post-edge near 1 dominates it.
void TstCompare::pearsonIgnoresLevelAndScale()
{
    QList<QPointF> t;
    QList<QPointF> q;
    QList<QPointF> r;
    for (int i = 0; i <= 400; ++i) {
        const double e = 8900 + i;
        const double y = 1.0 / (1.0 + std::exp(-(e - 9000) / 3.0)) + 0.2 * std::exp(-std::pow((e - 9012) / 4.0, 2));
        t.append(QPointF(e, y));
        q.append(QPointF(e, 0.3 + 1.7 * y));
        r.append(QPointF(e, y + 0.3 * std::exp(-std::pow((e - 9040) / 8.0, 2))));
    }
    XafsSpectrum target = withNormalisedCurve(t);
    XafsSpectrum affine = withNormalisedCurve(q);
    XafsSpectrum feature = withNormalisedCurve(r);
    const QList<XafsSpectrum *> shown = {&target, &affine, &feature};
    const QList<double> grid = comparisonGrid(9000, 50, 150);
    const SpectrumComparison pearson = compareSpectra(shown, 0, grid, SimilarityMetric::Pearson);
    QCOMPARE(pearson.ranking.first().position, 1);
    QVERIFY(pearson.ranking.first().angle < 1e-5);
    const SpectrumComparison angle = compareSpectra(shown, 0, grid, SimilarityMetric::Angle);
    QCOMPARE(angle.ranking.first().position, 2); // the level moves the plain angle more
    QVERIFY(angle.ranking.last().angle > 1.0);
}

void TstCompare::angleMetricIsTheSpecifiedOne()
{
    XafsSpectrum a = withWiggle(0.05);
    XafsSpectrum b = withWiggle(0.2, 2.0);
    XafsSpectrum c = withWiggle(0.1, 0.5);
    const QList<XafsSpectrum *> shown = {&a, &b, &c};
    const QList<double> grid = comparisonGrid(9000, 50, 150);
    const SpectrumComparison specified = compareSpectra(shown, 0, grid);
    const SpectrumComparison chosen = compareSpectra(shown, 0, grid, SimilarityMetric::Angle);
    QCOMPARE(chosen.ranking.size(), specified.ranking.size());
    for (int i = 0; i < specified.ranking.size(); ++i) {
        QCOMPARE(chosen.ranking[i].position, specified.ranking[i].position);
        QVERIFY(sameDouble(chosen.ranking[i].angle, specified.ranking[i].angle));
    }
    QVERIFY(sameDouble(chosen.targetNorm, specified.targetNorm));
}

// A curve flat on the grid has no centred vector: a flat target is
// abnormal, a flat spectrum is skipped, each with a centred norm of 0.
void TstCompare::pearsonFlatCurves()
{
    QList<QPointF> flat;
    QList<QPointF> edge;
    for (int i = 0; i <= 100; ++i) {
        flat.append(QPointF(8900 + 4 * i, 1.0));
        edge.append(QPointF(8900 + 4 * i, i > 25 ? 1.0 : 0.0));
    }
    XafsSpectrum f = withNormalisedCurve(flat);
    XafsSpectrum e = withNormalisedCurve(edge);
    const QList<double> grid = comparisonGrid(9050, 50, 150);
    const SpectrumComparison targetFlat = compareSpectra({&f, &e}, 0, grid, SimilarityMetric::Pearson);
    QCOMPARE(int(targetFlat.status), int(SpectrumComparison::TargetNormAbnormal));
    QCOMPARE(targetFlat.targetNorm, 0.0);
    // The plain angle ranks it: its norm is that of a vector of ones.
    QCOMPARE(int(compareSpectra({&f, &e}, 0, grid).status), int(SpectrumComparison::Ranked));
    const SpectrumComparison otherFlat = compareSpectra({&e, &f}, 0, grid, SimilarityMetric::Pearson);
    QCOMPARE(int(otherFlat.status), int(SpectrumComparison::Ranked));
    QVERIFY(otherFlat.ranking.isEmpty());
    QCOMPARE(otherFlat.skipped.size(), 1);
    QCOMPARE(int(otherFlat.skipped.first().reason), int(RankSkip::AbnormalNorm));
    QCOMPARE(otherFlat.skipped.first().norm, 0.0);
}

void TstCompare::centreSubtractsMean()
{
    double v[4] = {1, 2, 3, 6};
    centre(v, 4);
    QCOMPARE(v[0], -2.0);
    QCOMPARE(v[3], 3.0);
    centre(v, 0); // nothing to do
    QCOMPARE(v[0], -2.0);
}

void TstCompare::otherElementHasNoData()
{
    // An Fe K target against Sn L3 (3.9 to 4.2 keV) and Ni K files: no
    // point of theirs lies in the Fe window, so they get no angle.
    XafsSpectrum target = demo("feo_rt1.xdi", 7112);
    XafsSpectrum tin = demo("sno2_l3.dat", 3929);
    XafsSpectrum nickel = demo("ni_metal_rt.xdi", 8333);
    XafsSpectrum iron = demo("fe2o3_rt1.xmu", 7112);
    const QList<double> grid = comparisonGrid(7112, 50, 150);
    for (SimilarityMetric metric : {SimilarityMetric::Angle, SimilarityMetric::Pearson}) {
        const SpectrumComparison c = compareSpectra({&target, &tin, &nickel, &iron}, 0, grid, metric);
        QCOMPARE(c.status, SpectrumComparison::Ranked);
        QCOMPARE(c.targetPoints, qsizetype(grid.size()));
        QCOMPARE(c.ranking.size(), 1);
        QCOMPARE(c.ranking.first().position, 3);
        QCOMPARE(c.skipped.size(), 2);
        for (const RankSkip &skip : c.skipped) {
            QCOMPARE(skip.reason, RankSkip::OutsideWindow);
            QCOMPARE(skip.overlap, qsizetype(0));
            QCOMPARE(rankSkipText(skip, c.targetPoints), QStringLiteral("no data in the comparison window"));
        }
    }
}

void TstCompare::overlapOnly_data()
{
    // A short XANES scan cut from a long Cu K scan, against the long one:
    // compared only where both have data, never on extrapolated lines.
    QTest::addColumn<double>("from"); // eV from the edge
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("ranked");
    QTest::addColumn<bool>("centred");
    QTest::newRow("-30 .. +50, angle") << -30.0 << 50.0 << true << false;
    QTest::newRow("-30 .. +50, pearson") << -30.0 << 50.0 << true << true;
    QTest::newRow("-15 .. +45, angle") << -15.0 << 45.0 << true << false;
    QTest::newRow("only 9.5 eV in the window") << 140.0 << 400.0 << false << false;
    QTest::newRow("a quarter of the window less a little") << 103.0 << 400.0 << false << false;
    QTest::newRow("a quarter of the window and more") << 97.0 << 400.0 << true << false;
}

void TstCompare::overlapOnly()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, ranked);
    QFETCH(bool, centred);
    XafsSpectrum whole = demo("cu_rt01.xmu", 8979);
    // The long scan's own normalised curve over the cut (a cut without its
    // edge would not normalise by itself).
    QList<QPointF> curve;
    for (const QPointF &p : std::as_const(whole.norm.points))
        if (p.x() >= whole.e0 + from && p.x() <= whole.e0 + to)
            curve.append(p);
    XafsSpectrum part = withNormalisedCurve(curve);
    const QList<double> grid = comparisonGrid(8979, 50, 150);
    const SpectrumComparison c =
        compareSpectra({&whole, &part}, 0, grid, centred ? SimilarityMetric::Pearson : SimilarityMetric::Angle);
    QCOMPARE(c.status, SpectrumComparison::Ranked);
    int points = 0;
    const double expected = plainAngle(whole, part, grid, centred, &points);
    if (!ranked) {
        QCOMPARE(c.ranking.size(), 0);
        QCOMPARE(c.skipped.size(), 1);
        QCOMPARE(c.skipped.first().reason, RankSkip::OutsideWindow);
        QCOMPARE(c.skipped.first().overlap, qsizetype(points));
        QVERIFY(rankSkipText(c.skipped.first(), c.targetPoints).startsWith(QLatin1String("too little data")));
        return;
    }
    QCOMPARE(c.ranking.size(), 1);
    QCOMPARE(c.ranking.first().overlapTo - c.ranking.first().overlapFrom, qsizetype(points));
    QVERIFY2(qAbs(c.ranking.first().angle - expected) < 1e-9,
             qPrintable(QStringLiteral("%1 vs %2").arg(c.ranking.first().angle).arg(expected)));
    // The same curve where both have data: angle 0.
    QVERIFY2(c.ranking.first().angle < 1e-6, qPrintable(QString::number(c.ranking.first().angle)));
}

void TstCompare::wholeWindowIsBitForBit_data()
{
    // Every demo and sample spectrum as the target, against the others of
    // its edge (and a shifted copy of itself): where both cover the whole
    // window, the plain sums over the whole grid, bit for bit.
    QTest::addColumn<QStringList>("files"); // target first; demo/ or samples/
    QTest::addColumn<double>("edge");
    QTest::addColumn<bool>("centred");
    const QStringList copper = {
        "demo/cu.xmu",          "demo/cu_10k.xmu",  "demo/cu_50k.xmu",        "demo/cu_150k.xmu",
        "demo/cu_metal_rt.xdi", "demo/cu_rt01.xmu", "demo/cu_romanglass.xdi", "samples/cu_foil_k.xmu"};
    const QStringList iron = {"demo/fe2o3_rt1.xmu",
                              "demo/fe3c_rt.xdi",
                              "demo/feo_rt1.xdi",
                              "demo/feo_xafs.dat",
                              "demo/feo_exafs_pnccat2001.dat",
                              "samples/fe3c_k.xdi"};
    const struct
    {
        QStringList files;
        double edge;
    } groups[] = {
        {copper, 8979},
        {iron, 7112},
        {{"demo/pf_bl12c_hg_l3.9809", "samples/pf_bl12c_hg_l3.9809"}, 12284},
        {{"demo/sno2_l3.dat", "samples/sno2_sn_l3.dat"}, 3929},
        {{"demo/ni_metal_rt.xdi"}, 8333},
        {{"demo/pt_metal_rt.xdi"}, 11564},
        {{"demo/se_na2so4_rt.xdi"}, 12658},
        {{"demo/v_foil.xdi"}, 5465},
        {{"demo/mn_cpmnco3.dat"}, 6539},
    };
    for (const auto &g : groups) {
        for (int t = 0; t < g.files.size(); ++t) {
            QStringList files = g.files;
            files.move(t, 0);
            for (bool centred : {false, true})
                QTest::addRow("%s, %s", qPrintable(files.first()), centred ? "pearson" : "angle")
                    << files << g.edge << centred;
        }
    }
}

void TstCompare::wholeWindowIsBitForBit()
{
    QFETCH(QStringList, files);
    QFETCH(double, edge);
    QFETCH(bool, centred);
    std::vector<XafsSpectrum> spectra;
    for (const QString &f : files) {
        const QString dir =
            f.startsWith(QLatin1String("demo/")) ? QStringLiteral(KX_DEMO_SPECTRA_DIR) : QStringLiteral(KX_SAMPLES_DIR);
        spectra.push_back(demo(qPrintable(f.section(QLatin1Char('/'), 1)), edge, dir));
        QVERIFY2(spectra.back().normalised, qPrintable(f));
    }
    spectra.push_back(spectra.front());
    spectra.back().dx = 1.7;
    QList<XafsSpectrum *> shown;
    for (XafsSpectrum &s : spectra)
        shown.append(&s);
    const QList<double> grid = comparisonGrid(edge, 50, 150);
    const SpectrumComparison c =
        compareSpectra(shown, 0, grid, centred ? SimilarityMetric::Pearson : SimilarityMetric::Angle);
    QCOMPARE(c.status, SpectrumComparison::Ranked);
    int whole = 0;
    for (const SpectrumRank &r : c.ranking) {
        int points = 0;
        const double expected = plainAngle(*shown.at(0), *shown.at(r.position), grid, centred, &points);
        if (points != int(grid.size()))
            continue; // not covering the whole window: checked elsewhere
        ++whole;
        QVERIFY2(
            sameDouble(r.angle, expected),
            qPrintable(
                QStringLiteral("%1: %2 vs %3").arg(r.position).arg(r.angle, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }
    QVERIFY(whole >= 1); // at least the shifted copy
}

void TstCompare::derivativeAlignsShortScan()
{
    // A short XANES scan 2 eV off its long original: the derivative
    // alignment scores the shifts only where both have data and finds it.
    XafsSpectrum whole = demo("cu_rt01.xmu", 8979);
    XafsSpectrum part = cut(whole, whole.e0 - 30, whole.e0 + 50, 8979, 2.0);
    QVERIFY(part.normalised);
    CompareMethods methods;
    methods.align = true;
    methods.alignMethod = AlignMethod::Derivative;
    methods.metric = SimilarityMetric::Pearson;
    const SpectrumComparison c = alignAndCompare({&whole, &part}, 0, methods, comparisonGrid(8979, 50, 150));
    QCOMPARE(c.ranking.size(), 1);
    QVERIFY2(qAbs(part.dx - 2.0) < 0.3, qPrintable(QString::number(part.dx)));
    QCOMPARE(whole.dx, 0.0);
    QVERIFY2(c.ranking.first().angle < 3.0, qPrintable(QString::number(c.ranking.first().angle)));
}

QTEST_APPLESS_MAIN(TstCompare)
#include "tst_compare.moc"
