// The adaptive normalisation: lines the data support, a pre-edge region
// that reaches closer to the edge when the scan starts late, e0 on the main
// edge, a curve that noise cannot flip, and the settings a user fixes.
#include "spectrum/normalise.h"
#include "spectrum/spectrum.h"
#include "tests/spectrum/synthetic.h"

#include <QtTest>

#include <cmath>
#include <random>

namespace {

bool normaliseAt(XafsSpectrum &s, double edgeEv, NormalisationMode mode = NormalisationMode::Adaptive)
{
    s.setNormalisationMode(mode);
    s.setEdgeWindow(edgeEv, 100, 100);
    return s.normalise();
}

// The edge step as the lines give it.
double stepOf(const XafsSpectrum &s)
{
    return s.postLine.valueAt(s.e0) - s.preLine.valueAt(s.e0);
}

} // namespace

class TstAdaptive : public QObject
{
    Q_OBJECT

private slots:
    void lineForms_data();
    void lineForms();
    void shortPreEdgeStepsSurviveNoise();
    void twoStepEdgeTakesTheFirstRise_data();
    void twoStepEdgeTakesTheFirstRise();
    void preEdgePeakIsNoEdge();
    void curveIsFlattenedAndNoiseFlipsNothing();
    void crossingLinesLeaveNoPole();
    void fixedSettings();
    void settingsMarkStale();
};

void TstAdaptive::lineForms_data()
{
    // Synthetic edges at 9000 eV (step 1 on a Victoreen background of 0.2)
    // with 0.1 % noise, 1 eV steps from 8950 eV on and `preStep` below; the
    // pre-edge line and where its region ends below e0.
    QTest::addColumn<double>("first"); // eV, first energy
    QTest::addColumn<double>("preStep");
    QTest::addColumn<QString>("form");
    QTest::addColumn<double>("gap"); // the pre-edge region ends this far below e0
    QTest::newRow("200 eV below: Victoreen, 50 eV gap") << 8800.0 << 1.0 << "victoreen" << 50.0;
    QTest::newRow("140 eV below: Victoreen over 110 eV, 30 eV gap") << 8860.0 << 1.0 << "victoreen" << 30.0;
    QTest::newRow("125 eV below: Victoreen over 104 eV, 20 eV gap") << 8875.0 << 1.0 << "victoreen" << 20.0;
    QTest::newRow("120 eV below: 99 eV, a straight line") << 8880.0 << 1.0 << "line" << 20.0;
    QTest::newRow("70 eV below: a straight line, 20 eV gap") << 8930.0 << 1.0 << "line" << 20.0;
    QTest::newRow("200 eV below, sparse: 8 points, a straight line") << 8800.0 << 20.0 << "line" << 50.0;
}

void TstAdaptive::lineForms()
{
    QFETCH(double, first);
    QFETCH(double, preStep);
    QFETCH(QString, form);
    QFETCH(double, gap);
    XafsSpectrum s;
    std::mt19937 rng(7);
    std::normal_distribution<double> gauss(0.0, 0.001);
    for (double e = first; e <= 9600; e += e < 8950 ? preStep : 1.0) {
        const double y = 0.2 * std::pow(9000.0 / e, 3) + 1.0 / (1.0 + std::exp(-(e - 9000) / 1.5));
        s.addPoint(e, y + gauss(rng));
    }
    s.valid = true;
    QVERIFY(normaliseAt(s, 9000));
    QCOMPARE(s.normalisationMethod(), NormalisationMethod::Adaptive);
    QCOMPARE(s.preLine.formName(), form);
    QCOMPARE(s.postLine.formName(), QStringLiteral("victoreen"));
    QVERIFY2(qAbs(s.preLine.to - (s.e0 - gap)) < 1e-9, qPrintable(QString::number(s.e0 - s.preLine.to)));
    QCOMPARE(s.lineNotes().startsWith(QLatin1String("pre-edge line straight: ")), form == QLatin1String("line"));
    // Whichever form, the step is the synthetic one.
    QVERIFY2(qAbs(stepOf(s) - 1.0) < 0.02, qPrintable(QString::number(stepOf(s))));
}

void TstAdaptive::shortPreEdgeStepsSurviveNoise()
{
    // Ten points 100 to 55 eV below the edge with 0.5 % noise: a Victoreen
    // curve through them is ten times as uncertain at e0 as one point, and
    // the standard method's step wanders with the noise; the straight line
    // the adaptive method takes holds it.
    double worstStandard = 0.0;
    double worstAdaptive = 0.0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        XafsSpectrum base;
        std::mt19937 rng(seed);
        std::normal_distribution<double> gauss(0.0, 0.005);
        for (int i = 0; i < 10; ++i)
            base.addPoint(8900.0 + 5.0 * i, 0.2 * std::pow(9000.0 / (8900.0 + 5.0 * i), 3) + gauss(rng));
        for (double e = 8960; e <= 9600; e += 1.0) {
            const double y = 0.2 * std::pow(9000.0 / e, 3) + 1.0 / (1.0 + std::exp(-(e - 9000) / 1.5));
            base.addPoint(e, y + gauss(rng));
        }
        base.valid = true;
        XafsSpectrum standard = base;
        QVERIFY(normaliseAt(standard, 9000, NormalisationMode::Standard));
        QCOMPARE(standard.preLine.count, 10);
        worstStandard = std::max(worstStandard, qAbs(stepOf(standard) - 1.0));
        XafsSpectrum adaptive = base;
        QVERIFY(normaliseAt(adaptive, 9000));
        QVERIFY(adaptive.preLine.formName() != QLatin1String("victoreen"));
        worstAdaptive = std::max(worstAdaptive, qAbs(stepOf(adaptive) - 1.0));
    }
    QVERIFY2(worstAdaptive < 0.02, qPrintable(QString::number(worstAdaptive)));
    QVERIFY2(worstStandard > 2 * worstAdaptive, qPrintable(QString::number(worstStandard)));
}

void TstAdaptive::twoStepEdgeTakesTheFirstRise_data()
{
    // A metal edge in two steps, 0.4 at 9000 eV and 0.6 at 9010 eV, 0.5 eV
    // apart: the second rise is the steeper one, the edge is the first.
    QTest::addColumn<double>("noise");
    QTest::newRow("clean") << 0.0;
    QTest::newRow("0.3 % noise") << 0.003;
}

void TstAdaptive::twoStepEdgeTakesTheFirstRise()
{
    QFETCH(double, noise);
    XafsSpectrum s;
    std::mt19937 rng(3);
    std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
    for (double e = 8800; e <= 9600; e += 0.5) {
        const double y = 0.2 * std::pow(9000.0 / e, 3) + 0.4 / (1.0 + std::exp(-(e - 9000) / 1.0)) +
            0.6 / (1.0 + std::exp(-(e - 9010) / 1.0));
        s.addPoint(e, y + (noise > 0 ? gauss(rng) : 0.0));
    }
    s.valid = true;
    XafsSpectrum standard = s;
    QVERIFY(normaliseAt(standard, 9000, NormalisationMode::Standard));
    QVERIFY2(qAbs(standard.e0 - 9010) < 2, qPrintable(QString::number(standard.e0)));
    QVERIFY(normaliseAt(s, 9000));
    QVERIFY2(qAbs(s.e0 - 9000) < 1, qPrintable(QString::number(s.e0)));
}

void TstAdaptive::preEdgePeakIsNoEdge()
{
    // A strong pre-edge peak 12 eV below the edge, after which the curve
    // falls again: no part of the rise, so not the edge.
    XafsSpectrum s;
    for (double e = 8800; e <= 9600; e += 0.5) {
        const double d = (e - 8988) / 1.5;
        const double y = 0.2 + 0.5 * std::exp(-0.5 * d * d) + 1.0 / (1.0 + std::exp(-(e - 9000) / 1.5));
        s.addPoint(e, y);
    }
    s.valid = true;
    QVERIFY(normaliseAt(s, 9000));
    QVERIFY2(qAbs(s.e0 - 9000) < 1, qPrintable(QString::number(s.e0)));
}

void TstAdaptive::curveIsFlattenedAndNoiseFlipsNothing()
{
    // The copper foil whose lines cross far above the edge (the standard
    // method flattens its side above e0), and twenty copies with 0.5 %
    // noise: the adaptive curve is the flattened one, (y - pre) / step
    // below e0 and 1 + (y - post) / step above, for the original and every
    // copy alike, and the copies stay within the noise of the original.
    XafsSpectrum original;
    QVERIFY(original.readFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu.xmu")));
    XafsSpectrum fallback = original;
    QVERIFY(normaliseAt(fallback, 8979, NormalisationMode::ShortScanFallback));
    QCOMPARE(fallback.flattenedSides(), FlattenedSides::Above);
    QVERIFY(normaliseAt(original, 8979));
    const double step = stepOf(original);
    QVERIFY(step > 0);
    for (int round = 0; round <= 20; ++round) {
        XafsSpectrum s;
        std::mt19937 rng(100 + round);
        std::normal_distribution<double> gauss(0.0, 0.005 * step);
        for (const QPointF &p : std::as_const(original.points))
            s.addPoint(p.x(), p.y() + (round > 0 ? gauss(rng) : 0.0));
        s.valid = true;
        QVERIFY(normaliseAt(s, 8979));
        QCOMPARE(s.flattenedSides(), FlattenedSides::None);
        QVERIFY(!s.isGuarded());
        const double own = stepOf(s);
        double squares = 0.0;
        int n = 0;
        for (qsizetype i = 0; i < s.points.size(); ++i) {
            const QPointF &p = s.points.at(i);
            const double expected = p.x() <= s.e0 ? (p.y() - s.preLine.valueAt(p.x())) / own
                                                  : 1.0 + (p.y() - s.postLine.valueAt(p.x())) / own;
            QVERIFY(qAbs(s.norm.points.at(i).y() - expected) < 1e-12);
            if (p.x() >= 8949 && p.x() <= 9059) {
                const double d = s.norm.points.at(i).y() - original.norm.valueAt(p.x());
                squares += d * d;
                ++n;
            }
        }
        QVERIFY(n > 50);
        QVERIFY2(std::sqrt(squares / n) < 0.01, qPrintable(QString::number(std::sqrt(squares / n))));
    }
}

void TstAdaptive::crossingLinesLeaveNoPole()
{
    // The XANES scan whose absorption falls after the edge until it meets
    // the pre-edge level 250 eV above it: the lines cross there, and the
    // curve still has no pole (it is divided by the step alone).
    XafsSpectrum s = fallingXanesScan();
    QVERIFY(normaliseAt(s, 9000));
    for (const QPointF &p : std::as_const(s.norm.points)) {
        QVERIFY(std::isfinite(p.y()));
        if (p.x() > 9020)
            QVERIFY2(qAbs(p.y() - 1.0) < 0.02, qPrintable(QStringLiteral("%1 eV: %2").arg(p.x()).arg(p.y())));
    }
}

void TstAdaptive::fixedSettings()
{
    SyntheticEdge p;
    p.wiggle = 0.05;
    const XafsSpectrum base = makeEdgeSpectrum(p);
    for (NormalisationMode mode : {NormalisationMode::Adaptive, NormalisationMode::Standard}) {
        XafsSpectrum s = base;
        NormalisationParameters set;
        set.e0Ev = 9003.0;
        set.preFromEv = -180.0;
        set.preToEv = -40.0;
        set.postFromEv = 60.0;
        set.postToEv = 500.0;
        s.setNormalisationParameters(set);
        QVERIFY(normaliseAt(s, 9000, mode));
        QCOMPARE(s.e0, 9003.0);
        QCOMPARE(s.preLine.from, 9003.0 - 180.0);
        QCOMPARE(s.preLine.to, 9003.0 - 40.0);
        QCOMPARE(s.postLine.from, 9003.0 + 60.0);
        QCOMPARE(s.postLine.to, 9003.0 + 500.0);
        const double fitted = stepOf(s);
        QCOMPARE(s.edgeStep(), fitted);

        // A fixed step of twice the fitted one halves the curve at the
        // edge and keeps the post-edge line at half: flattened with it.
        set.edgeStep = 2.0 * fitted;
        s.setNormalisationParameters(set);
        QVERIFY(s.normaliseWithShift());
        QCOMPARE(s.edgeStep(), 2.0 * fitted);
        for (qsizetype i = 0; i < s.points.size(); ++i) {
            const QPointF &q = s.points.at(i);
            const double expected = q.x() <= s.e0 ? (q.y() - s.preLine.valueAt(q.x())) / (2.0 * fitted)
                                                  : (q.y() - s.postLine.valueAt(q.x()) + fitted) / (2.0 * fitted);
            QVERIFY(qAbs(s.norm.points.at(i).y() - expected) < 1e-12);
        }
        QVERIFY(qAbs(s.norm.valueAt(9550) - 0.5) < 0.05);
    }
}

void TstAdaptive::settingsMarkStale()
{
    XafsSpectrum s = makeEdgeSpectrum(SyntheticEdge());
    QVERIFY(normaliseAt(s, 9000));
    NormalisationParameters same;
    s.setNormalisationParameters(same); // nothing set, as before: still current
    QVERIFY(s.normalised);
    NormalisationParameters e0;
    e0.e0Ev = 9001.0;
    s.setNormalisationParameters(e0);
    QVERIFY(!s.normalised && !s.linesOk);
    QVERIFY(s.normalise());
    QCOMPARE(s.e0, 9001.0);
}

QTEST_APPLESS_MAIN(TstAdaptive)
#include "tst_adaptive.moc"
