// Short-scan normalisation: the standard results stay, short scans cut from
// real long scans normalise with a post-edge level near the standard's, and
// what no method can help stays unnormalised.
#include "spectrum/normalise.h"
#include "spectrum/spectrum.h"
#include "tests/spectrum/synthetic.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

bool sameLine(const LineFit &a, const LineFit &b)
{
    return a.kind == b.kind && sameBits(a.a, b.a) && sameBits(a.b, b.b) && sameBits(a.c, b.c) &&
        sameBits(a.slope, b.slope) && sameBits(a.rms, b.rms) && a.count == b.count && sameBits(a.from, b.from) &&
        sameBits(a.to, b.to);
}

// The long scans of the demo data and the samples with their tabulated
// edge energies (eV).
struct LongScan
{
    const char *dir;
    const char *file;
    double edge;
};

const LongScan kLongScans[] = {
    {KX_DEMO_SPECTRA_DIR, "cu_10k.xmu", 8979},        {KX_DEMO_SPECTRA_DIR, "cu_50k.xmu", 8979},
    {KX_DEMO_SPECTRA_DIR, "cu_150k.xmu", 8979},       {KX_DEMO_SPECTRA_DIR, "cu_rt01.xmu", 8979},
    {KX_DEMO_SPECTRA_DIR, "cu_metal_rt.xdi", 8979},   {KX_DEMO_SPECTRA_DIR, "cu_romanglass.xdi", 8979},
    {KX_DEMO_SPECTRA_DIR, "fe2o3_rt1.xmu", 7112},     {KX_DEMO_SPECTRA_DIR, "fe3c_rt.xdi", 7112},
    {KX_DEMO_SPECTRA_DIR, "feo_rt1.xdi", 7112},       {KX_DEMO_SPECTRA_DIR, "mn_cpmnco3.dat", 6539},
    {KX_DEMO_SPECTRA_DIR, "ni_metal_rt.xdi", 8333},   {KX_DEMO_SPECTRA_DIR, "pt_metal_rt.xdi", 11564},
    {KX_DEMO_SPECTRA_DIR, "se_na2so4_rt.xdi", 12658}, {KX_DEMO_SPECTRA_DIR, "sno2_l3.dat", 3929},
    {KX_DEMO_SPECTRA_DIR, "v_foil.xdi", 5465},        {KX_DEMO_SPECTRA_DIR, "pf_bl12c_hg_l3.9809", 12284},
    {KX_SAMPLES_DIR, "cu_foil_k.xmu", 8979},          {KX_SAMPLES_DIR, "sno2_sn_l3.dat", 3929},
};

XafsSpectrum readLong(const LongScan &scan)
{
    XafsSpectrum s;
    s.setColumnRule(ColumnRule::Labels);
    s.readFile(QStringLiteral("%1/%2").arg(QLatin1String(scan.dir), QLatin1String(scan.file)));
    s.setEdgeWindow(scan.edge, 100, 100);
    return s;
}

// The points from e0 - below to e0 + above.
XafsSpectrum cut(const XafsSpectrum &s, double e0, double below, double above)
{
    XafsSpectrum c;
    for (const QPointF &p : s.points)
        if (p.x() >= e0 - below && p.x() <= e0 + above)
            c.addPoint(p.x(), p.y());
    c.valid = true;
    c.setEdgeWindow(s.edgeEnergy, s.searchBelow, s.searchAbove);
    return c;
}

// The post-edge level of a short-scan normalisation as the standard one of
// the long scan sees it: the long scan's post-edge line, mapped by the short
// scan's lines, averaged over the short scan's points from 15 eV above the
// edge (1 when the two agree).
double postEdgeLevel(const XafsSpectrum &shortScan, const XafsSpectrum &longScan)
{
    double sum = 0.0;
    int n = 0;
    for (const QPointF &p : shortScan.points) {
        if (p.x() < shortScan.e0 + 15)
            continue;
        const double pre = shortScan.preLine.valueAt(p.x());
        sum += (longScan.postLine.valueAt(p.x()) - pre) / (shortScan.postLine.valueAt(p.x()) - pre);
        ++n;
    }
    return n > 0 ? sum / n : 0.0;
}

XafsSpectrum fromPoints(const QList<QPointF> &points)
{
    XafsSpectrum s;
    for (const QPointF &p : points)
        s.addPoint(p.x(), p.y());
    return s;
}

} // namespace

class TstShortScan : public QObject
{
    Q_OBJECT

private slots:
    void standardResultsStay_data();
    void standardResultsStay();
    void cutScansNormalise_data();
    void cutScansNormalise();
    void postEdgeLevelOfCutScans_data();
    void postEdgeLevelOfCutScans();
    void noMethodCanHelp_data();
    void noMethodCanHelp();
    void onlyTooFewPointsIsHelped();
    void runTogetherLinesRedone();
    void modeChangeMarksStale();
    void noiseLevelOfWhiteNoise();
    void energiesAscend_data();
    void energiesAscend();
};

// Every file the standard method normalises soundly keeps its result, bit
// for bit, with the fallback allowed: as a dropped file (whole spectrum) and
// as a work of its edge.
void TstShortScan::standardResultsStay_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("window");
    for (const QString &dir : {QStringLiteral(KX_DEMO_SPECTRA_DIR), QStringLiteral(KX_SAMPLES_DIR)}) {
        for (const QString &name : QDir(dir).entryList(QDir::Files, QDir::Name)) {
            if (name.endsWith(QLatin1String(".md")))
                continue;
            for (const bool window : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1/%2%3").arg(QDir(dir).dirName(), name,
                                                                       window ? QStringLiteral(" window") : QString())))
                    << QDir(dir).filePath(name) << window;
        }
    }
}

void TstShortScan::standardResultsStay()
{
    QFETCH(QString, path);
    QFETCH(bool, window);
    for (const ColumnRule rule : {ColumnRule::FirstTwo, ColumnRule::Labels}) {
        XafsSpectrum standard;
        standard.setColumnRule(rule);
        QVERIFY(standard.readFile(path));
        XafsSpectrum fallback = standard;
        fallback.setNormalisationMode(NormalisationMode::ShortScanFallback);
        if (window) {
            standard.normalise();
            standard.setEdgeWindow(standard.e0, 100, 100);
            fallback.setEdgeWindow(standard.e0, 100, 100);
        }
        const bool normalised = standard.normalise();
        if (!normalised || !linesStayApart(standard) || !linesDetermined(standard))
            continue; // not sound: see runTogetherLinesRedone
        QVERIFY(fallback.normalise());
        QCOMPARE(int(fallback.normalisationMethod()), int(NormalisationMethod::Standard));
        QVERIFY(sameBits(fallback.e0, standard.e0));
        QVERIFY(sameLine(fallback.preLine, standard.preLine));
        QVERIFY(sameLine(fallback.postLine, standard.postLine));
        QCOMPARE(fallback.norm.points.size(), standard.norm.points.size());
        for (qsizetype i = 0; i < standard.norm.points.size(); ++i)
            QVERIFY(sameBits(fallback.norm.points[i].y(), standard.norm.points[i].y()));
    }
}

// Every long scan cut to at least 15 eV below and 30 eV above its edge
// fails the standard method and normalises by the short-scan one.
void TstShortScan::cutScansNormalise_data()
{
    QTest::addColumn<int>("scan");
    QTest::addColumn<double>("below");
    QTest::addColumn<double>("above");
    const double cuts[][2] = {{15, 30}, {15, 60}, {20, 45}, {30, 30}, {30, 100}, {40, 40}, {100, 30}, {15, 150}};
    for (int i = 0; i < int(sizeof kLongScans / sizeof kLongScans[0]); ++i)
        for (const auto &c : cuts)
            QTest::newRow(
                qPrintable(QStringLiteral("%1 -%2/+%3").arg(QLatin1String(kLongScans[i].file)).arg(c[0]).arg(c[1])))
                << i << c[0] << c[1];
}

void TstShortScan::cutScansNormalise()
{
    QFETCH(int, scan);
    QFETCH(double, below);
    QFETCH(double, above);
    XafsSpectrum full = readLong(kLongScans[scan]);
    QVERIFY(full.normalise());
    XafsSpectrum strict = cut(full, full.e0, below, above);
    QVERIFY(!strict.normalise());
    XafsSpectrum s = cut(full, full.e0, below, above);
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    QVERIFY(s.normalise());
    QCOMPARE(int(s.normalisationMethod()), int(NormalisationMethod::ShortScan));
    QVERIFY(s.preOk && s.postOk && s.linesOk);
    QCOMPARE(s.e0, full.e0);
    QVERIFY(linesStayApart(s));
    // The normalised curve starts near 0 and rises across the edge. (How
    // near 1 it ends depends on how much lies above the edge; see
    // postEdgeLevelOfCutScans.)
    QVERIFY2(qAbs(s.norm.points.first().y()) < 0.2, qPrintable(QString::number(s.norm.points.first().y())));
    QVERIFY(s.norm.valueAt(s.e0 + 15) > 0.5);
}

// Cut to an XANES scan with a short pre-edge (15 to 40 eV) and 150 or
// 200 eV above the edge, the short-scan post-edge level lies within 5 % of
// the standard method's on the whole scan.
void TstShortScan::postEdgeLevelOfCutScans_data()
{
    QTest::addColumn<int>("scan");
    QTest::addColumn<double>("below");
    QTest::addColumn<double>("above");
    for (int i = 0; i < int(sizeof kLongScans / sizeof kLongScans[0]); ++i)
        for (const double below : {15.0, 20.0, 30.0, 40.0})
            for (const double above : {150.0, 200.0})
                QTest::newRow(qPrintable(
                    QStringLiteral("%1 -%2/+%3").arg(QLatin1String(kLongScans[i].file)).arg(below).arg(above)))
                    << i << below << above;
}

void TstShortScan::postEdgeLevelOfCutScans()
{
    QFETCH(int, scan);
    QFETCH(double, below);
    QFETCH(double, above);
    XafsSpectrum full = readLong(kLongScans[scan]);
    QVERIFY(full.normalise());
    XafsSpectrum s = cut(full, full.e0, below, above);
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    QVERIFY(s.normalise());
    const double level = postEdgeLevel(s, full);
    QVERIFY2(qAbs(level - 1.0) <= 0.05, qPrintable(QString::number(level)));
}

// What the short-scan method cannot help stays unnormalised.
void TstShortScan::noMethodCanHelp_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<QString>("file"); // instead of points, a demo file read by its labels
    SyntheticEdge p;
    p.first = 8970;
    p.last = 9060;
    p.points = 91;
    const QList<QPointF> shortScan = makeEdgeSpectrum(p).points;
    QList<QPointF> descending(shortScan.rbegin(), shortScan.rend());
    QList<QPointF> flat;
    for (int i = 0; i < 91; ++i)
        flat.append(QPointF(8970 + i, 0.7));
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 0.01);
    QList<QPointF> noisyFlat;
    for (int i = 0; i < 91; ++i)
        noisyFlat.append(QPointF(8970 + i, 0.7 + noise(rng)));
    QTest::newRow("three points") << QList<QPointF>{{8990, 0.1}, {9000, 0.6}, {9010, 1.1}} << QString();
    QTest::newRow("descending energies") << descending << QString();
    QTest::newRow("flat") << flat << QString();
    QTest::newRow("flat with noise") << noisyFlat << QString();
    QTest::newRow("none") << QList<QPointF>{} << QString();
    // A scan that ends 3 eV below the Fe K edge: no edge in it.
    QTest::newRow("fe_xanes_8ch.xdi") << QList<QPointF>{} << QStringLiteral("fe_xanes_8ch.xdi");
}

void TstShortScan::noMethodCanHelp()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(QString, file);
    XafsSpectrum s = fromPoints(points);
    if (!file.isEmpty()) {
        s.setColumnRule(ColumnRule::Labels);
        QVERIFY(s.readFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + file));
        s.setEdgeWindow(7112, 100, 100);
    }
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    QVERIFY(!s.normalise());
    QVERIFY(!s.linesOk);
    QCOMPARE(int(s.normalisationMethod()), int(NormalisationMethod::Standard));
}

// A pre-edge region of 3 points whose wavelength powers overflow fails the
// Victoreen fit for another reason than too few points: no fallback. The
// same scan without them has no pre-edge region: the short-scan lines.
void TstShortScan::onlyTooFewPointsIsHelped()
{
    SyntheticEdge p;
    p.first = 8970;
    p.last = 9300;
    p.points = 331;
    const XafsSpectrum shortScan = makeEdgeSpectrum(p);
    XafsSpectrum s;
    for (const double e : {1e-100, 2e-100, 3e-100})
        s.addPoint(e, 0.1);
    for (const QPointF &q : shortScan.points)
        s.addPoint(q.x(), q.y());
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    QVERIFY(!s.normalise());
    QVERIFY(!s.preOk && s.postOk);

    XafsSpectrum t = shortScan;
    t.setNormalisationMode(NormalisationMode::ShortScanFallback);
    QVERIFY(t.normalise());
    QCOMPARE(int(t.normalisationMethod()), int(NormalisationMethod::ShortScan));
}

// cu_romanglass.xdi starts 55 eV below its edge: the standard pre-edge
// Victoreen curve goes through its 3 first points and bends across the
// post-edge line about 100 eV above the edge. The standard method reports
// success; the fallback redoes the pre-edge line.
void TstShortScan::runTogetherLinesRedone()
{
    XafsSpectrum standard;
    standard.setColumnRule(ColumnRule::Labels);
    QVERIFY(standard.readFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_romanglass.xdi")));
    standard.setEdgeWindow(8979, 100, 100);
    XafsSpectrum fallback = standard;
    fallback.setNormalisationMode(NormalisationMode::ShortScanFallback);
    QVERIFY(standard.normalise());
    QVERIFY(!linesStayApart(standard));
    QVERIFY(!linesDetermined(standard));
    QCOMPARE(standard.preLine.count, 3);
    QVERIFY(fallback.normalise());
    QCOMPARE(int(fallback.normalisationMethod()), int(NormalisationMethod::ShortScan));
    QVERIFY(linesStayApart(fallback));
    QVERIFY(linesDetermined(fallback));
    QCOMPARE(fallback.e0, standard.e0);
    QVERIFY(sameLine(fallback.postLine, standard.postLine)); // long enough to keep
    for (const QPointF &p : std::as_const(fallback.norm.points))
        if (p.x() > fallback.e0 + 30)
            QVERIFY2(p.y() > 0.5 && p.y() < 1.5, qPrintable(QStringLiteral("%1 %2").arg(p.x()).arg(p.y())));
}

void TstShortScan::modeChangeMarksStale()
{
    XafsSpectrum full = readLong(kLongScans[0]);
    QVERIFY(full.normalise());
    XafsSpectrum s = cut(full, full.e0, 30, 60);
    QVERIFY(!s.normalise());
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    QVERIFY(s.normalise());
    QVERIFY(s.normalised);
    s.setNormalisationMode(NormalisationMode::ShortScanFallback); // unchanged
    QVERIFY(s.normalised);
    s.setNormalisationMode(NormalisationMode::Standard);
    QVERIFY(!s.normalised && !s.linesOk);
    QVERIFY(!s.normalise());
}

void TstShortScan::noiseLevelOfWhiteNoise()
{
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.02);
    QList<QPointF> points;
    double e = 8000;
    for (int i = 0; i < 2000; ++i) {
        e += 1.0 + 0.5 * (i % 3); // uneven steps
        points.append(QPointF(e, 0.001 * e + std::sin(e / 50.0) + noise(rng)));
    }
    const double level = noiseLevel(points);
    QVERIFY2(qAbs(level - 0.02) < 0.002, qPrintable(QString::number(level)));
    QCOMPARE(noiseLevel({{1, 1}, {2, 2}}), 0.0);
}

void TstShortScan::energiesAscend_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<bool>("ascend");
    QTest::newRow("rising") << QList<QPointF>{{1, 0}, {2, 0}, {3, 0}} << true;
    QTest::newRow("repeated") << QList<QPointF>{{1, 0}, {2, 0}, {2, 0}, {3, 0}} << true;
    QTest::newRow("a step back") << QList<QPointF>{{1, 0}, {3, 0}, {2, 0}} << false;
    QTest::newRow("nan passed over") << QList<QPointF>{{1, 0}, {std::nan(""), 0}, {2, 0}} << true;
    QTest::newRow("none") << QList<QPointF>{} << true;
}

void TstShortScan::energiesAscend()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(bool, ascend);
    QCOMPARE(::energiesAscend(points), ascend);
}

QTEST_APPLESS_MAIN(TstShortScan)
#include "tst_shortscan.moc"
