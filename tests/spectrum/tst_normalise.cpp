// Edge normalisation: line fits, edge search, derivative peaks, samples.
#include "spectrum/normalise.h"
#include "spectrum/spectrum.h"
#include "tests/spectrum/synthetic.h"

#include <QFile>
#include <QtTest>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

XafsSpectrum fromPoints(const QList<QPointF> &points)
{
    XafsSpectrum s;
    for (const QPointF &p : points)
        s.addPoint(p.x(), p.y());
    return s;
}

double victoreen(double e, double a, double b, double c)
{
    const double l = 12398.424360742056 / e;
    return a + l * l * l * (b + c * l);
}

// The normalisation rules written plainly, one step after the other, with
// a solver and a smoothing of their own, to hold the library's version to
// the same numbers. A point whose energy or absorption is not finite takes
// no part in smoothing or fits, and a segment of zero width has no slope.
struct Reference
{
    bool ok = false;
    double e0 = 0.0;
    double pre[3] = {0, 0, 0};
    double post[3] = {0, 0, 0};
    double preRms = 0.0;
    double postRms = 0.0;
    QList<QPointF> norm;
    bool flatBelow = false; // a side where the lines come within a quarter of the step
    bool flatAbove = false;
};

const double kHc = 12398.424360742056;

// The mean of the finite y of points j - h .. j + h for every j, by the
// running sum the smoothing rule prescribes; NaN for a window without any.
QList<double> referenceSmooth(const QList<QPointF> &pts, int h)
{
    const int n = int(pts.size());
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i <= h && i < n; ++i) {
        if (std::isfinite(pts[i].y())) {
            sum += pts[i].y();
            ++count;
        }
    }
    QList<double> out;
    for (int j = 0; j < n; ++j) {
        out.append(count > 0 ? sum / double(count) : std::numeric_limits<double>::quiet_NaN());
        if (j - h >= 0 && std::isfinite(pts[j - h].y())) {
            sum -= pts[j - h].y();
            --count;
        }
        if (j + h + 1 < n && std::isfinite(pts[j + h + 1].y())) {
            sum += pts[j + h + 1].y();
            ++count;
        }
    }
    return out;
}

// Solves the 3 x 3 system a x = b by LU decomposition with partial
// pivoting, kept in place (multipliers below, U on and above the diagonal
// of the permuted rows), then forward and back substitution, as the
// numeric toolkit's rules give the steps. False when a pivot or diagonal
// element is exactly 0; the unknowns come back in order.
bool referenceSolve(const double (&a)[3][3], const double (&b)[3], double (&x)[3])
{
    double m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = a[i][j];
    int perm[3] = {0, 1, 2};
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        double best = 0.0;
        int p = i;
        for (int j = i; j < 3; ++j) {
            if (std::fabs(m[perm[j]][i]) > best) {
                best = std::fabs(m[perm[j]][i]);
                p = j;
            }
        }
        std::swap(perm[i], perm[p]);
        const double pivot = m[perm[i]][i];
        if (pivot == 0.0) {
            ok = false;
            continue;
        }
        for (int k = i + 1; k < 3; ++k) {
            const double f = m[perm[k]][i] / pivot;
            m[perm[k]][i] = f;
            for (int c = i + 1; c < 3; ++c)
                m[perm[k]][c] -= m[perm[i]][c] * f;
        }
    }
    // L y = P b; L has a unit diagonal.
    double y[3] = {b[0], b[1], b[2]};
    for (int i = 1; i < 3; ++i) {
        const double t = y[perm[i - 1]];
        for (int j = i; j < 3; ++j)
            y[perm[j]] -= t * m[perm[j]][i - 1];
    }
    // U x = y.
    double z[3] = {y[0], y[1], y[2]};
    for (int j = 2; j >= 0; --j) {
        const double d = m[perm[j]][j];
        if (d == 0.0) {
            ok = false;
            if (j == 0)
                break;
            continue;
        }
        const double t = z[perm[j]] / d;
        z[perm[j]] = t;
        for (int i = j - 1; i >= 0; --i)
            z[perm[i]] -= t * m[perm[i]][j];
    }
    for (int j = 0; j < 3; ++j)
        x[j] = z[perm[j]];
    return ok;
}

bool usable(const QPointF &p, double dx)
{
    return std::isfinite(p.x() - dx) && std::isfinite(p.y());
}

bool referenceFit(const XafsSpectrum &s, double from, double to, double (&coef)[3], double &rms)
{
    if (s.points.size() <= 3)
        return false;
    double n = 0, s3 = 0, s4 = 0, s6 = 0, s7 = 0, s8 = 0, y0 = 0, y3 = 0, y4 = 0;
    for (const QPointF &p : s.points) {
        const double e = p.x() - s.dx;
        if (!usable(p, s.dx))
            continue;
        if (e >= to)
            break;
        if (e < from)
            continue;
        const double l = kHc / e;
        const double l3 = l * l * l;
        const double l4 = l3 * l;
        const double l6 = l3 * l3;
        n += 1;
        s3 += l3;
        s4 += l4;
        s6 += l6;
        s7 += l6 * l;
        s8 += l4 * l4;
        y0 += p.y();
        y3 += l3 * p.y();
        y4 += l4 * p.y();
    }
    const double a[3][3] = {{n, s3, s4}, {s3, s6, s7}, {s4, s7, s8}};
    const double b[3] = {y0, y3, y4};
    const bool solved = referenceSolve(a, b, coef);
    double sum = 0;
    int count = 0;
    for (const QPointF &p : s.points) {
        const double e = p.x() - s.dx;
        if (usable(p, s.dx) && e >= from && e <= to) {
            const double l = kHc / e;
            const double r = p.y() - (coef[0] + l * l * l * (coef[1] + coef[2] * l));
            sum += r * r;
            ++count;
        }
    }
    rms = count ? std::sqrt(sum / count) : 1.0;
    return solved && std::isfinite(coef[0]) && std::isfinite(coef[1]) && std::isfinite(coef[2]);
}

Reference referenceNormalise(XafsSpectrum s)
{
    Reference r;
    const QList<double> sm = referenceSmooth(s.points, 5);
    const qsizetype n = s.points.size();
    QList<double> d(n, 0.0);
    for (qsizetype i = 1; i + 1 < n; ++i) {
        QList<double> slopes;
        for (qsizetype k : {i - 1, i}) {
            const double width = s.points[k + 1].x() - s.points[k].x();
            if (width != 0)
                slopes.append((sm[k + 1] - sm[k]) / width);
        }
        d[i] = slopes.size() == 2 ? (slopes[0] + slopes[1]) * 0.5 : slopes.size() == 1 ? slopes[0] : 0.0;
    }
    QList<qsizetype> peakIndex;
    QList<double> peakValue;
    for (int pass = 0; pass < 5; ++pass) {
        qsizetype index = -1;
        double best = DBL_MIN;
        for (qsizetype k = 0; k < n; ++k) {
            bool far = true;
            for (qsizetype q : peakIndex)
                if (q >= 0 && qAbs((s.points[k].x() - s.dx) - (s.points[q].x() - s.dx)) < 20)
                    far = false;
            if (far && d[k] > best) {
                best = d[k];
                index = k;
            }
        }
        peakIndex.append(index);
        peakValue.append(index >= 0 ? best : DBL_MIN);
    }
    double lower = DBL_MIN, upper = DBL_MAX;
    if (s.edgeEnergy > 0) {
        if (s.searchBelow > 0)
            lower = s.edgeEnergy - s.searchBelow;
        if (s.searchAbove > 0)
            upper = s.edgeEnergy + s.searchAbove;
    }
    double best = DBL_MIN;
    qsizetype edge = -1;
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double e = s.points[i].x() - s.dx;
        if (e >= lower && e <= upper && d[i] > best) {
            best = d[i];
            edge = i;
        }
    }
    if (edge < 0)
        return r;
    r.e0 = s.points[edge].x();
    double t = DBL_MIN, u = DBL_MAX;
    qsizetype ti = -1, ui = std::numeric_limits<qsizetype>::max();
    for (int q = 0; q < 5; ++q) {
        if (peakIndex[q] < 0 || !(peakValue[q] > 0.5 * best))
            continue;
        const double p = s.points[peakIndex[q]].x() - s.dx;
        if (r.e0 - 50 > p && peakIndex[q] > ti) {
            t = p;
            ti = peakIndex[q];
        }
        if (r.e0 + 50 < p && peakIndex[q] < ui) {
            u = p;
            ui = peakIndex[q];
        }
    }
    const bool preOk = referenceFit(s, t, r.e0 - 50, r.pre, r.preRms);
    const bool postOk = referenceFit(s, r.e0 + 50, u, r.post, r.postRms);
    r.ok = preOk && postOk;
    if (!r.ok)
        return r;
    const auto line = [](const double(&k)[3], double x) {
        const double l = kHc / x;
        return k[0] + l * l * l * (k[1] + k[2] * l);
    };
    // The plain form, except on a side of e0 where, at some point, the gap
    // between the lines is below a quarter of the edge step: that side is
    // divided by the step (flattened).
    const double step = line(r.post, r.e0) - line(r.pre, r.e0);
    for (const QPointF &p : s.points) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || p.x() == r.e0)
            continue;
        const bool close = !(line(r.post, p.x()) - line(r.pre, p.x()) >= 0.25 * step);
        (p.x() < r.e0 ? r.flatBelow : r.flatAbove) |= close;
    }
    for (const QPointF &p : s.points) {
        const double pre = line(r.pre, p.x());
        const double post = line(r.post, p.x());
        double y = (p.y() - pre) / (post - pre);
        if (r.flatBelow && p.x() < r.e0)
            y = (p.y() - pre) / step;
        if (r.flatAbove && p.x() > r.e0)
            y = 1.0 + (p.y() - post) / step;
        r.norm.append(QPointF(p.x(), y));
    }
    return r;
}

// The points of `s` with one change at the point `at` (from the end when
// negative): "nan energy" and "nan absorption" insert a point there, "inf
// absorption" sets its y, "repeated energy" repeats it.
XafsSpectrum damaged(const XafsSpectrum &s, const QString &damage, qsizetype at)
{
    QList<QPointF> pts = s.points;
    if (at < 0)
        at += pts.size();
    if (damage == QLatin1String("nan energy"))
        pts.insert(at, QPointF(std::nan(""), 0.5));
    else if (damage == QLatin1String("nan absorption"))
        pts.insert(at, QPointF(pts[at].x() - 0.01, std::nan("")));
    else if (damage == QLatin1String("inf absorption"))
        pts[at].setY(HUGE_VAL);
    else if (damage == QLatin1String("repeated energy"))
        pts.insert(at, pts[at]);
    XafsSpectrum out;
    for (const QPointF &p : pts)
        out.addPoint(p.x(), p.y());
    out.dx = s.dx;
    out.valid = s.valid;
    return out;
}

// The lines of `text` with `line` inserted before the first data line whose
// energy is above `energy`.
QByteArray withLineAfter(const QByteArray &text, double energy, const QByteArray &line)
{
    QByteArray out;
    bool done = false;
    for (const QByteArray &l : text.split('\n')) {
        const QList<QByteArray> items = l.simplified().split(' ');
        if (!done && !l.startsWith('#') && items.size() >= 2 && items[0].toDouble() > energy) {
            out += line + '\n';
            done = true;
        }
        out += l + '\n';
    }
    return out;
}

QByteArray sampleText(const char *name)
{
    QFile f(QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

} // namespace

class TstNormalise : public QObject
{
    Q_OBJECT

private slots:
    void demoCurves_data();
    void demoCurves();
    void crossingLinesFlattenCopper();
    void shortScanLinesAreGuarded();
    void noEdgeStepIsNotNormalised();
    void victoreenRecoversCoefficients();
    void victoreenUsesShownEnergies();
    void regionBoundsAndCounts();
    void straightLine();
    void straightLineTooFewPoints();
    void victoreenNeedsFourPoints();
    void emptyRegionFails();
    void normaliseSyntheticEdge();
    void linesMapToZeroAndOne();
    void normaliseIsCachedUntilWindowChanges();
    void fitLinesThenNormalise();
    void descendingEnergiesFail();
    void threePointsNeverNormalise();
    void noEdgePointRunsNoFit();
    void edgeWindowChoosesEdge_data();
    void edgeWindowChoosesEdge();
    void peakSeparation_data();
    void peakSeparation();
    void strongPeakLimitsRegion();
    void derivative();
    void samples_data();
    void samples();
    void matchesPlainRules_data();
    void matchesPlainRules();
    void peaksMatchPlainScan();
    void nonFinitePointsTakeNoPart_data();
    void nonFinitePointsTakeNoPart();
    void nonFiniteLinesLeaveSpectrumAsWithout_data();
    void nonFiniteLinesLeaveSpectrumAsWithout();
    void repeatedEnergyKeepsEdge();
};

void TstNormalise::demoCurves_data()
{
    // Every demo and sample spectrum, read as the window and the
    // command-line tool read it, as a dropped file and as a work of its
    // edge; `guarded`: its lines come within a quarter of the edge step.
    QTest::addColumn<QString>("path");
    QTest::addColumn<double>("edge");
    QTest::addColumn<bool>("guarded");
    const struct
    {
        const char *dir;
        const char *file;
        double edge;
        bool guarded;
    } files[] = {
        {KX_DEMO_SPECTRA_DIR, "cu.xmu", 8979, true},
        {KX_DEMO_SPECTRA_DIR, "cu_10k.xmu", 8979, true},
        {KX_DEMO_SPECTRA_DIR, "cu_50k.xmu", 8979, true},
        {KX_DEMO_SPECTRA_DIR, "cu_150k.xmu", 8979, true},
        {KX_DEMO_SPECTRA_DIR, "cu_metal_rt.xdi", 8979, false},
        {KX_DEMO_SPECTRA_DIR, "cu_romanglass.xdi", 8979, false},
        {KX_DEMO_SPECTRA_DIR, "cu_rt01.xmu", 8979, false},
        {KX_DEMO_SPECTRA_DIR, "fe2o3_rt1.xmu", 7112, false},
        {KX_DEMO_SPECTRA_DIR, "fe3c_rt.xdi", 7112, false},
        {KX_DEMO_SPECTRA_DIR, "feo_exafs_pnccat2001.dat", 7112, true},
        {KX_DEMO_SPECTRA_DIR, "feo_rt1.xdi", 7112, false},
        {KX_DEMO_SPECTRA_DIR, "feo_xafs.dat", 7112, false},
        {KX_DEMO_SPECTRA_DIR, "mn_cpmnco3.dat", 6539, false},
        {KX_DEMO_SPECTRA_DIR, "ni_metal_rt.xdi", 8333, false},
        {KX_DEMO_SPECTRA_DIR, "pf_bl12c_hg_l3.9809", 12284, false},
        {KX_DEMO_SPECTRA_DIR, "pt_metal_rt.xdi", 11564, false},
        {KX_DEMO_SPECTRA_DIR, "se_na2so4_rt.xdi", 12658, false},
        {KX_DEMO_SPECTRA_DIR, "sno2_l3.dat", 3929, true},
        {KX_DEMO_SPECTRA_DIR, "v_foil.xdi", 5465, false},
        {KX_SAMPLES_DIR, "cu_foil_k.xmu", 8979, true},
        {KX_SAMPLES_DIR, "fe3c_k.xdi", 7112, false},
        {KX_SAMPLES_DIR, "pf_bl12c_hg_l3.9809", 12284, false},
        {KX_SAMPLES_DIR, "sno2_sn_l3.dat", 3929, true},
    };
    for (const auto &f : files)
        QTest::newRow(f.file) << QStringLiteral("%1/%2").arg(QLatin1String(f.dir), QLatin1String(f.file)) << f.edge
                              << f.guarded;
}

void TstNormalise::demoCurves()
{
    QFETCH(QString, path);
    QFETCH(double, edge);
    QFETCH(bool, guarded);
    for (double window : {-1.0, edge}) {
        XafsSpectrum s;
        s.setColumnRule(ColumnRule::Labels);
        s.setNormalisationMode(NormalisationMode::ShortScanFallback);
        QVERIFY(s.readFile(path));
        s.setEdgeWindow(window, 100, 100);
        QVERIFY(s.normalise());
        QCOMPARE(s.isGuarded(), guarded);
        const double step = s.postLine.valueAt(s.e0) - s.preLine.valueAt(s.e0);
        QVERIFY(step > 0);
        bool closeBelow = false;
        bool closeAbove = false;
        for (const QPointF &p : std::as_const(s.points)) {
            const bool close = s.postLine.valueAt(p.x()) - s.preLine.valueAt(p.x()) < 0.25 * step;
            closeBelow = closeBelow || (close && p.x() < s.e0);
            closeAbove = closeAbove || (close && p.x() > s.e0);
        }
        QCOMPARE(s.flattenedSides() == FlattenedSides::Below || s.flattenedSides() == FlattenedSides::Both, closeBelow);
        QCOMPARE(s.flattenedSides() == FlattenedSides::Above || s.flattenedSides() == FlattenedSides::Both, closeAbove);
        for (qsizetype i = 0; i < s.points.size(); ++i) {
            const QPointF &p = s.points.at(i);
            const double pre = s.preLine.valueAt(p.x());
            const double post = s.postLine.valueAt(p.x());
            const double flat = p.x() < s.e0 ? (p.y() - pre) / step : 1.0 + (p.y() - post) / step;
            const double y = s.norm.points.at(i).y();
            if (!guarded) // the plain form, bit for bit
                QVERIFY2(sameBits(y, (p.y() - pre) / (post - pre)), qPrintable(QString::number(i)));
            // No pole, no spike: the curve stays with the flattened one,
            // which follows the raw data by a constant scale on each side.
            QVERIFY2(qAbs(y - flat) < 0.2,
                     qPrintable(QStringLiteral("%1 eV: %2, flattened %3").arg(p.x()).arg(y).arg(flat)));
        }
    }
}

void TstNormalise::crossingLinesFlattenCopper()
{
    // The copper foil scan whose lines cross far above the edge: the
    // normalised curve went 1.17, 1.48, -1.61, 0.62 at 10,264 to 10,271 eV,
    // where the absorption falls smoothly from 1.988 to 1.983.
    XafsSpectrum s;
    QVERIFY(s.readFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu.xmu")));
    s.setEdgeWindow(8979, 100, 100);
    QVERIFY(s.normalise());
    QCOMPARE(s.flattenedSides(), FlattenedSides::Above);
    int checked = 0;
    for (const QPointF &p : std::as_const(s.norm.points)) {
        if (p.x() >= 10250 && p.x() <= 10290) {
            QVERIFY2(qAbs(p.y() - 1.0) < 0.05, qPrintable(QStringLiteral("%1 eV: %2").arg(p.x()).arg(p.y())));
            ++checked;
        }
    }
    QVERIFY(checked >= 4);
    // Below the edge the lines stay apart: the plain form.
    for (qsizetype i = 0; i < s.points.size() && s.points.at(i).x() < s.e0; ++i) {
        const double pre = s.preLine.valueAt(s.points.at(i).x());
        const double post = s.postLine.valueAt(s.points.at(i).x());
        QVERIFY(sameBits(s.norm.points.at(i).y(), (s.points.at(i).y() - pre) / (post - pre)));
    }
}

void TstNormalise::shortScanLinesAreGuarded()
{
    // A XANES scan from 30 eV below the edge (too short for the standard
    // pre-edge line) whose absorption falls after the edge until it meets
    // the pre-edge level 250 eV above it: the short-scan lines (a level and
    // a straight line) cross there, and the plain form would divide by 0.
    XafsSpectrum s = fallingXanesScan();
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    s.setEdgeWindow(9000, 100, 100);
    QVERIFY(s.normalise());
    QCOMPARE(s.normalisationMethod(), NormalisationMethod::ShortScan);
    QCOMPARE(s.flattenedSides(), FlattenedSides::Above);
    for (const QPointF &p : std::as_const(s.norm.points))
        if (p.x() > 9020)
            QVERIFY2(qAbs(p.y() - 1.0) < 0.02, qPrintable(QStringLiteral("%1 eV: %2").arg(p.x()).arg(p.y())));
}

void TstNormalise::noEdgeStepIsNotNormalised()
{
    // A small rise followed by a deep fall: the post-edge line lies below
    // the pre-edge line at the edge. No form gives a normalised curve.
    XafsSpectrum s;
    for (double e = 8800; e <= 9400; e += 1.0) {
        const double y = 1.0 + 0.2 / (1.0 + std::exp(-(e - 9000) / 0.7)) - 0.8 / (1.0 + std::exp(-(e - 9025) / 4.0));
        s.addPoint(e, y);
    }
    s.valid = true;
    s.setEdgeWindow(9000, 100, 100);
    QVERIFY(!s.normalise());
    QVERIFY(s.linesOk);
    QCOMPARE(s.normalisationProblem(), NormalisationProblem::NoEdgeStep);
    QVERIFY(!s.isGuarded());
    QVERIFY(normalisationProblemText(s.normalisationProblem()).startsWith(QLatin1String("no edge step")));
}

void TstNormalise::victoreenRecoversCoefficients()
{
    XafsSpectrum s;
    for (double e = 5000; e <= 9000; e += 10)
        s.addPoint(e, victoreen(e, 1.0, 0.5, 0.1));
    LineFit f;
    QVERIFY(f.fit(s, 5000, 9000, LineFit::Victoreen));
    QVERIFY(f.ok);
    QCOMPARE(f.kind, int(LineFit::Victoreen));
    QCOMPARE(f.from, 5000.0);
    QCOMPARE(f.to, 9000.0);
    QVERIFY2(qAbs(f.a - 1.0) < 1e-6, qPrintable(QString::number(f.a, 'g', 17)));
    QVERIFY(qAbs(f.b - 0.5) < 1e-6);
    QVERIFY(qAbs(f.c - 0.1) < 1e-6);
    QVERIFY(f.rms < 1e-9);
    QCOMPARE(f.count, 401);
    QVERIFY(qAbs(f.valueAt(7000) - victoreen(7000, 1.0, 0.5, 0.1)) < 1e-9);
}

void TstNormalise::victoreenUsesShownEnergies()
{
    XafsSpectrum s;
    for (double e = 5000; e <= 9000; e += 10)
        s.addPoint(e, e < 7000 ? 1.0 : 5.0);
    s.dx = 2000; // shown energies 3000 .. 7000
    LineFit f;
    QVERIFY(f.fit(s, 3000, 4990, LineFit::Victoreen));
    QVERIFY(qAbs(f.valueAt(4000) - 1.0) < 1e-6);
    QCOMPARE(f.count, 200);
}

void TstNormalise::regionBoundsAndCounts()
{
    XafsSpectrum s;
    for (int i = 0; i < 10; ++i)
        s.addPoint(1000 + i, 2 + 0.5 * (1000 + i));
    LineFit v;
    v.fit(s, 1002, 1005, LineFit::Victoreen);
    QCOMPARE(v.count, 4); // residual includes the upper bound
    LineFit l;
    QVERIFY(l.fit(s, 1002, 1005, LineFit::Straight));
    QCOMPARE(l.count, 3); // straight-line residual excludes it
}

void TstNormalise::straightLine()
{
    XafsSpectrum s;
    for (int i = 0; i < 50; ++i)
        s.addPoint(100 + 2 * i, 3.0 - 0.25 * (100 + 2 * i));
    LineFit f;
    QVERIFY(f.fit(s, 110, 180, LineFit::Straight));
    QCOMPARE(f.kind, int(LineFit::Straight));
    QVERIFY(qAbs(f.slope + 0.25) < 1e-9);
    QVERIFY(qAbs(f.a - 3.0) < 1e-6);
    QVERIFY(f.rms < 1e-9);
    QCOMPARE(f.valueAt(0), f.a);
}

void TstNormalise::straightLineTooFewPoints()
{
    const XafsSpectrum two = fromPoints({{1, 1}, {2, 2}});
    LineFit f;
    QVERIFY(!f.fit(two, 0, 10, LineFit::Straight));
    QVERIFY(!f.ok);

    const XafsSpectrum s = fromPoints({{1, 1}, {2, 7}, {3, 3}, {4, 4}});
    QVERIFY(!f.fit(s, 1.5, 2.5, LineFit::Straight)); // one point in the region
    QCOMPARE(f.slope, 0.0);
    QCOMPARE(f.a, 7.0);
    QVERIFY(!f.fit(s, 10, 20, LineFit::Straight)); // none
    QCOMPARE(f.a, 0.0);
    QCOMPARE(f.count, 0);
    QCOMPARE(f.rms, 1.0);
}

void TstNormalise::victoreenNeedsFourPoints()
{
    const XafsSpectrum s = fromPoints({{1000, 1}, {2000, 2}, {3000, 3}});
    LineFit f;
    f.rms = 42;
    QVERIFY(!f.fit(s, 0, 5000, LineFit::Victoreen));
    QCOMPARE(f.rms, 42.0); // nothing was computed
}

void TstNormalise::emptyRegionFails()
{
    const XafsSpectrum s = fromPoints({{1000, 1}, {2000, 2}, {3000, 3}, {4000, 4}});
    LineFit f;
    QVERIFY(!f.fit(s, 5000, 6000, LineFit::Victoreen));
    QCOMPARE(f.a, 0.0);
    QCOMPARE(f.b, 0.0);
    QCOMPARE(f.c, 0.0);
    QCOMPARE(f.count, 0);
    QCOMPARE(f.rms, 1.0);
}

void TstNormalise::normaliseSyntheticEdge()
{
    SyntheticEdge p;
    p.wiggle = 0.05;
    XafsSpectrum s = makeEdgeSpectrum(p);
    QVERIFY(s.normalise());
    QVERIFY(s.normalised && s.linesOk && s.preOk && s.postOk);
    QVERIFY2(qAbs(s.e0 - 9000) <= 1.0, qPrintable(QString::number(s.e0)));
    QCOMPARE(s.preLine.from, DBL_MIN);
    QCOMPARE(s.preLine.to, s.e0 - 50);
    QCOMPARE(s.postLine.from, s.e0 + 50);
    QCOMPARE(s.postLine.to, DBL_MAX);
    QCOMPARE(s.norm.points.size(), s.points.size());
    for (int i = 0; i < s.points.size(); ++i) {
        const double x = s.points[i].x();
        QCOMPARE(s.norm.points[i].x(), x);
        const double pre = s.preLine.valueAt(x);
        const double post = s.postLine.valueAt(x);
        QCOMPARE(s.norm.points[i].y(), (s.points[i].y() - pre) / (post - pre));
    }
    // Far below the edge about 0, well above it about 1.
    QVERIFY(qAbs(s.norm.valueAt(8850)) < 0.01);
    QVERIFY(qAbs(s.norm.valueAt(9500) - 1) < 0.1);
}

void TstNormalise::linesMapToZeroAndOne()
{
    // Flat before and after a step: the lines are the two levels, so the
    // points on them map to exactly 0 and 1 (up to rounding).
    XafsSpectrum s;
    for (int i = 0; i <= 400; ++i) {
        const double e = 8800 + i;
        s.addPoint(e, e < 9000 ? 0.3 : 1.7);
    }
    QVERIFY(s.normalise());
    for (int i = 0; i <= 400; ++i) {
        const double e = s.points[i].x();
        if (e < s.e0 - 50 || e > s.e0 + 50) {
            const double expected = e < 9000 ? 0.0 : 1.0;
            QVERIFY2(qAbs(s.norm.points[i].y() - expected) < 1e-6, qPrintable(QString::number(e)));
        }
    }
}

void TstNormalise::normaliseIsCachedUntilWindowChanges()
{
    XafsSpectrum s = makeEdgeSpectrum(SyntheticEdge());
    QVERIFY(s.normalise());
    const double e0 = s.e0;
    // Changing the data without a new window changes nothing.
    s.points[400].setY(1000.0);
    QVERIFY(s.normalise());
    QCOMPARE(s.e0, e0);
    QVERIFY(s.norm.points[400].y() < 10);
    s.setEdgeWindow(9000, 100, 100);
    QVERIFY(s.normalise());
    QVERIFY(s.norm.points[400].y() > 10);
}

void TstNormalise::fitLinesThenNormalise()
{
    XafsSpectrum s = makeEdgeSpectrum(SyntheticEdge());
    QVERIFY(s.fitLines());
    QVERIFY(!s.fitLines()); // the lines are current: nothing done
    QVERIFY(s.linesOk);
    QVERIFY(s.normalise()); // uses the current lines
    QVERIFY(s.normalised);
    QCOMPARE(s.norm.points.size(), s.points.size());
}

void TstNormalise::descendingEnergiesFail()
{
    const XafsSpectrum up = makeEdgeSpectrum(SyntheticEdge());
    XafsSpectrum down;
    for (int i = int(up.points.size()) - 1; i >= 0; --i)
        down.addPoint(up.points[i].x(), up.points[i].y());
    QVERIFY(!down.normalise());
    QVERIFY(!down.preOk); // the walk stops at the first point: empty sums
    QCOMPARE(down.preLine.a, 0.0);
    QCOMPARE(down.preLine.b, 0.0);
    QCOMPARE(down.preLine.c, 0.0);
    QVERIFY(!down.normalised);
    QVERIFY(down.norm.points.isEmpty());
}

void TstNormalise::threePointsNeverNormalise()
{
    XafsSpectrum s = fromPoints({{8900, 0.1}, {9000, 0.5}, {9100, 1.0}});
    QVERIFY(!s.normalise());
    QVERIFY(!s.normalised);
    XafsSpectrum one = fromPoints({{9000, 1}});
    QVERIFY(!one.normalise());
    XafsSpectrum none;
    QVERIFY(!none.normalise());
}

void TstNormalise::noEdgePointRunsNoFit()
{
    // A flat curve has no derivative above DBL_MIN.
    XafsSpectrum s;
    for (int i = 0; i < 100; ++i)
        s.addPoint(9000 + i, 1.0);
    s.preOk = true;
    s.postOk = true;
    QVERIFY(!s.fitLines());
    QVERIFY(!s.preOk && !s.postOk && !s.linesOk);
    QCOMPARE(s.preLine.from, 0.0); // no fit ran
    QCOMPARE(s.postLine.to, 0.0);
    QCOMPARE(s.e0, 0.0);
    QVERIFY(!s.normalise());

    // An edge outside the window is no edge either.
    XafsSpectrum t = makeEdgeSpectrum(SyntheticEdge());
    t.setEdgeWindow(20000, 10, 10);
    QVERIFY(!t.normalise());
    QVERIFY(!t.preOk && !t.postOk);
}

void TstNormalise::edgeWindowChoosesEdge_data()
{
    QTest::addColumn<double>("edgeEnergy");
    QTest::addColumn<double>("below");
    QTest::addColumn<double>("above");
    QTest::addColumn<double>("expected");
    QTest::newRow("unknown edge: whole spectrum") << 0.0 << 100.0 << 100.0 << 9000.0;
    QTest::newRow("fresh window") << -1.0 << 50.0 << 50.0 << 9000.0;
    QTest::newRow("around the small edge") << 9300.0 << 50.0 << 50.0 << 9300.0;
    QTest::newRow("unbounded above") << 9280.0 << 10.0 << 0.0 << 9300.0;
    QTest::newRow("unbounded below") << 9100.0 << 0.0 << 10.0 << 9000.0;
}

void TstNormalise::edgeWindowChoosesEdge()
{
    QFETCH(double, edgeEnergy);
    QFETCH(double, below);
    QFETCH(double, above);
    QFETCH(double, expected);
    // A strong edge at 9000 eV and a weaker one at 9300 eV.
    XafsSpectrum s;
    for (int i = 0; i <= 900; ++i) {
        const double e = 8800 + i;
        s.addPoint(e, 1.0 / (1 + std::exp(-(e - 9000) / 1.5)) + 0.3 / (1 + std::exp(-(e - 9300) / 1.5)));
    }
    s.setEdgeWindow(edgeEnergy, below, above);
    s.fitLines();
    QVERIFY2(qAbs(s.e0 - expected) <= 1.0, qPrintable(QString::number(s.e0)));
}

void TstNormalise::peakSeparation_data()
{
    QTest::addColumn<double>("second");
    QTest::addColumn<bool>("bothFound");
    QTest::newRow("20 eV apart") << 9040.0 << true;
    QTest::newRow("19.9 eV apart") << 9039.9 << false;
    QTest::newRow("25 eV apart") << 9045.0 << true;
}

void TstNormalise::peakSeparation()
{
    QFETCH(double, second);
    QFETCH(bool, bothFound);
    const QList<QPointF> points = {{9000, 0}, {9010, 0}, {9020, 0}, {9030, 0}, {second, 0}, {9060, 0}};
    const double deriv[6] = {0, 0, 5, 0, 4, 0};
    DerivativePeak peaks[kDerivativePeaks];
    findDerivativePeaks(points, deriv, 0.0, peaks);
    QCOMPARE(peaks[0].index, qsizetype(2));
    QCOMPARE(peaks[0].value, 5.0);
    if (bothFound) {
        QCOMPARE(peaks[1].index, qsizetype(4));
        QCOMPARE(peaks[1].value, 4.0);
    } else {
        QCOMPARE(peaks[1].index, qsizetype(-1));
        QCOMPARE(peaks[1].value, DBL_MIN);
    }
    for (int q = 2; q < kDerivativePeaks; ++q)
        QCOMPARE(peaks[q].index, qsizetype(-1));

    // Separation is measured on shown energies; a shift moves all alike.
    DerivativePeak shifted[kDerivativePeaks];
    findDerivativePeaks(points, deriv, 7.0, shifted);
    QCOMPARE(shifted[1].index, peaks[1].index);
}

void TstNormalise::strongPeakLimitsRegion()
{
    // A second strong step 150 eV above the edge ends the post-edge region
    // there; a weak one would not.
    for (const double height : {0.8, 0.2}) {
        XafsSpectrum s;
        for (int i = 0; i <= 800; ++i) {
            const double e = 8800 + i;
            s.addPoint(e, 1.0 / (1 + std::exp(-(e - 9000) / 1.5)) + height / (1 + std::exp(-(e - 9150) / 1.5)));
        }
        s.fitLines();
        QVERIFY(qAbs(s.e0 - 9000) <= 1);
        if (height > 0.5)
            QVERIFY2(qAbs(s.postLine.to - 9150) <= 1, qPrintable(QString::number(s.postLine.to)));
        else
            QCOMPARE(s.postLine.to, DBL_MAX);
        QCOMPARE(s.preLine.from, DBL_MIN);
    }
}

void TstNormalise::derivative()
{
    const QList<QPointF> points = {{0, 0}, {1, 1}, {3, 5}, {4, 6}};
    const double s[4] = {0, 1, 5, 6};
    double d[4];
    smoothedDerivative(points, s, d);
    QCOMPARE(d[0], 0.0);
    QCOMPARE(d[1], (1.0 + 2.0) * 0.5);
    QCOMPARE(d[2], (2.0 + 1.0) * 0.5);
    QCOMPARE(d[3], 0.0);

    // Repeated energies: a zero-width segment has no slope; the point
    // takes the other one, or 0 between two of them.
    const QList<QPointF> repeated = {{0, 0}, {1, 1}, {1, 2}, {3, 4}, {3, 4}, {3, 4}, {4, 5}};
    const double r[7] = {0, 1, 2, 4, 4, 4, 5};
    double e[7];
    smoothedDerivative(repeated, r, e);
    QCOMPARE(e[1], 1.0); // left slope only
    QCOMPARE(e[2], 1.0); // right slope only: (4 - 2) / 2
    QCOMPARE(e[3], 1.0);
    QCOMPARE(e[4], 0.0); // between two zero-width segments
    QCOMPARE(e[5], 1.0);
    for (double v : e)
        QVERIFY(std::isfinite(v));
}

void TstNormalise::samples_data()
{
    // Tabulated edge energies (eV) of the sample files.
    QTest::addColumn<QString>("file");
    QTest::addColumn<double>("edge");
    QTest::newRow("Hg L3") << "pf_bl12c_hg_l3.9809" << 12284.0;
    QTest::newRow("Cu K") << "cu_foil_k.xmu" << 8979.0;
    QTest::newRow("Fe K") << "fe3c_k.xdi" << 7112.0;
    QTest::newRow("Sn L3") << "sno2_sn_l3.dat" << 3929.0;
}

void TstNormalise::samples()
{
    QFETCH(QString, file);
    QFETCH(double, edge);
    XafsSpectrum s;
    QVERIFY(s.readFile(QStringLiteral(KX_SAMPLES_DIR "/") + file));
    // As a dropped file: the whole spectrum first.
    QVERIFY(s.normalise());
    QVERIFY2(qAbs(s.e0 - edge) <= 15.0, qPrintable(QStringLiteral("e0 %1").arg(s.e0, 0, 'f', 2)));
    // Then as a work of that edge: +-100 eV around the tabulated energy.
    s.setEdgeWindow(edge, 100, 100);
    QVERIFY(s.normalise());
    QVERIFY(s.preOk && s.postOk);
    QVERIFY2(qAbs(s.e0 - edge) <= 15.0, qPrintable(QStringLiteral("e0 %1").arg(s.e0, 0, 'f', 2)));
    // Normalised: the curve is near 0 below the pre-edge end and near 1
    // 100 eV above the edge (within the oscillations).
    QVERIFY(qAbs(s.norm.valueAt(s.e0 - 60)) < 0.15);
    QVERIFY(qAbs(s.norm.valueAt(s.e0 + 100) - 1.0) < 0.5);
}

void TstNormalise::matchesPlainRules_data()
{
    QTest::addColumn<QString>("file"); // empty: synthetic
    QTest::addColumn<double>("edge");  // window centre, -1 for none
    QTest::addColumn<double>("dx");
    QTest::addColumn<QString>("damage"); // see damaged(); at 3/4 of the points
    QTest::newRow("Hg L3") << "pf_bl12c_hg_l3.9809" << -1.0 << 0.0 << "";
    QTest::newRow("Cu K") << "cu_foil_k.xmu" << -1.0 << 0.0 << "";
    QTest::newRow("Cu K window") << "cu_foil_k.xmu" << 8979.0 << 0.0 << "";
    QTest::newRow("Cu K shifted") << "cu_foil_k.xmu" << 8979.0 << 3.7 << "";
    QTest::newRow("Fe K") << "fe3c_k.xdi" << 7112.0 << 0.0 << "";
    QTest::newRow("Sn L3") << "sno2_sn_l3.dat" << -1.0 << -2.5 << "";
    QTest::newRow("synthetic") << "" << -1.0 << 0.0 << "";
    QTest::newRow("synthetic shifted") << "" << 9000.0 << 12.0 << "";
    QTest::newRow("Cu K nan energy") << "cu_foil_k.xmu" << 8979.0 << 0.0 << "nan energy";
    QTest::newRow("Cu K nan absorption") << "cu_foil_k.xmu" << 8979.0 << 0.0 << "nan absorption";
    QTest::newRow("Hg L3 inf absorption") << "pf_bl12c_hg_l3.9809" << -1.0 << 0.0 << "inf absorption";
    QTest::newRow("Cu K repeated energy") << "cu_foil_k.xmu" << -1.0 << 0.0 << "repeated energy";
    QTest::newRow("synthetic nan energy") << "" << 9000.0 << 0.0 << "nan energy";
}

void TstNormalise::matchesPlainRules()
{
    QFETCH(QString, file);
    QFETCH(double, edge);
    QFETCH(double, dx);
    QFETCH(QString, damage);
    XafsSpectrum s;
    if (file.isEmpty()) {
        SyntheticEdge p;
        p.wiggle = 0.07;
        p.peakAt = 9012;
        p.peakHeight = 0.4;
        s = makeEdgeSpectrum(p);
    } else {
        QVERIFY(s.readFile(QStringLiteral(KX_SAMPLES_DIR "/") + file));
    }
    if (!damage.isEmpty())
        s = damaged(s, damage, s.points.size() * 3 / 4);
    s.setEdgeWindow(edge, 100, 100);
    s.dx = dx;
    const Reference r = referenceNormalise(s);
    QVERIFY(r.ok);
    QVERIFY(s.normalise());
    QVERIFY(sameBits(s.e0, r.e0));
    QVERIFY(sameBits(s.preLine.a, r.pre[0]) && sameBits(s.preLine.b, r.pre[1]) && sameBits(s.preLine.c, r.pre[2]));
    QVERIFY(sameBits(s.postLine.a, r.post[0]) && sameBits(s.postLine.b, r.post[1]) &&
            sameBits(s.postLine.c, r.post[2]));
    QVERIFY(sameBits(s.preLine.rms, r.preRms));
    QVERIFY(sameBits(s.postLine.rms, r.postRms));
    QCOMPARE(s.norm.points.size(), r.norm.size());
    QCOMPARE(s.isGuarded(), r.flatBelow || r.flatAbove);
    for (int i = 0; i < r.norm.size(); ++i)
        QVERIFY2(sameBits(s.norm.points[i].y(), r.norm[i].y()), qPrintable(QString::number(i)));
    // Extents of the normalised copy as addPoint would leave them.
    Spectrum expected;
    for (const QPointF &p : r.norm)
        expected.addPoint(p.x(), p.y());
    QCOMPARE(s.norm.minYIndex, expected.minYIndex);
    QCOMPARE(s.norm.maxYIndex, expected.maxYIndex);
    QVERIFY(sameBits(s.norm.minY, expected.minY) && sameBits(s.norm.maxX, expected.maxX));
}

void TstNormalise::peaksMatchPlainScan()
{
    // Derivatives with ties, repeated maxima, NaN, negative and DBL_MIN
    // values, over energies in any order, against five plain passes.
    QRandomGenerator rng(2024);
    const double pool[] = {0.0, 1.0, 2.0, 3.0, 3.0, -1.0, DBL_MIN, std::numeric_limits<double>::quiet_NaN(), 0.5};
    for (int round = 0; round < 400; ++round) {
        const int n = int(rng.bounded(300));
        QList<QPointF> points;
        std::vector<double> deriv(size_t(n) + 1);
        for (int i = 0; i < n; ++i) {
            const double x = round % 3 == 0 ? 9000.0 + rng.bounded(400.0) : 9000.0 + i * rng.bounded(3.0);
            points.append(QPointF(x, 0.0));
            deriv[size_t(i)] = round % 2 ? pool[rng.bounded(int(sizeof pool / sizeof pool[0]))] : rng.bounded(10.0);
        }
        const double dx = round % 4 == 1 ? 3.5 : 0.0;
        DerivativePeak plain[kDerivativePeaks];
        for (int pass = 0; pass < kDerivativePeaks; ++pass) {
            double best = DBL_MIN;
            qsizetype index = -1;
            for (int k = 0; k < n; ++k) {
                if (!(deriv[size_t(k)] > best))
                    continue;
                bool apart = true;
                for (int q = 0; q < pass; ++q) {
                    if (plain[q].index >= 0 &&
                        std::fabs((points[k].x() - dx) - (points[plain[q].index].x() - dx)) < 20.0)
                        apart = false;
                }
                if (apart) {
                    best = deriv[size_t(k)];
                    index = k;
                }
            }
            plain[pass].index = index;
            plain[pass].value = index >= 0 ? best : DBL_MIN;
        }
        DerivativePeak peaks[kDerivativePeaks];
        findDerivativePeaks(points, deriv.data(), dx, peaks);
        for (int pass = 0; pass < kDerivativePeaks; ++pass) {
            QVERIFY2(peaks[pass].index == plain[pass].index,
                     qPrintable(QStringLiteral("round %1 pass %2: %3 vs %4")
                                    .arg(round)
                                    .arg(pass)
                                    .arg(peaks[pass].index)
                                    .arg(plain[pass].index)));
            QCOMPARE(peaks[pass].value, plain[pass].value);
        }
    }
}

// A point added with a non-finite energy or absorption (not from a reader,
// which leaves such rows out) takes no part: the lines stay finite and only
// that point's normalised value is not.
void TstNormalise::nonFinitePointsTakeNoPart_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("at"); // from the end when negative
    QTest::newRow("nan energy above the edge") << "nan energy" << -150;
    QTest::newRow("nan energy below the edge") << "nan energy" << 20;
    QTest::newRow("nan absorption above the edge") << "nan absorption" << -150;
    QTest::newRow("inf absorption below the edge") << "inf absorption" << 20;
}

void TstNormalise::nonFinitePointsTakeNoPart()
{
    QFETCH(QString, damage);
    QFETCH(int, at);
    XafsSpectrum clean;
    QVERIFY(clean.readFile(QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu")));
    XafsSpectrum s = damaged(clean, damage, at);
    s.setEdgeWindow(8979, 100, 100);
    QVERIFY(s.normalise());
    for (const double v : {s.preLine.a, s.preLine.b, s.preLine.c, s.postLine.a, s.postLine.b, s.postLine.c})
        QVERIFY(std::isfinite(v));
    int nonFinite = 0;
    for (int i = 0; i < s.points.size(); ++i) {
        if (std::isfinite(s.points[i].x()) && std::isfinite(s.points[i].y()))
            QVERIFY2(std::isfinite(s.norm.points[i].y()), qPrintable(QString::number(i)));
        else
            ++nonFinite;
    }
    QCOMPARE(nonFinite, 1);
    QVERIFY(qAbs(s.norm.valueAt(s.e0 + 100) - 1.0) < 0.5);
    // The edge is where it is without the damage.
    clean.setEdgeWindow(8979, 100, 100);
    QVERIFY(clean.normalise());
    QCOMPARE(s.e0, clean.e0);
}

// A data line whose energy or absorption is not finite is left out by the
// reader: the spectrum reads, normalises and compares as without that line.
void TstNormalise::nonFiniteLinesLeaveSpectrumAsWithout_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<double>("after"); // inserted before the first data line above this energy
    QTest::newRow("nan energy above the edge") << QByteArray("nan 0.5") << 9200.0;
    QTest::newRow("nan energy below the edge") << QByteArray("nan 0.5") << 8850.0;
    QTest::newRow("nan absorption") << QByteArray("9205.5 nan") << 9205.0;
    QTest::newRow("inf absorption") << QByteArray("8902.5 inf") << 8902.0;
    QTest::newRow("overflowing absorption") << QByteArray("9010.5 1e400") << 9010.0;
}

void TstNormalise::nonFiniteLinesLeaveSpectrumAsWithout()
{
    QFETCH(QByteArray, line);
    QFETCH(double, after);
    const QByteArray clean = sampleText("cu_foil_k.xmu");
    QVERIFY(!clean.isEmpty());
    XafsSpectrum expected;
    XafsSpectrum s;
    QVERIFY(expected.readData(clean));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("1 lines left out")));
    QVERIFY(s.readData(withLineAfter(clean, after, line)));
    QCOMPARE(s.points, expected.points);
    for (XafsSpectrum *t : {&expected, &s}) {
        t->setEdgeWindow(8979, 100, 100);
        QVERIFY(t->normalise());
    }
    QVERIFY(sameBits(s.e0, expected.e0));
    QCOMPARE(s.norm.points, expected.norm.points);
}

// One data row repeated (as some acquisition programs write a point twice)
// must not make an infinite derivative that takes the edge.
void TstNormalise::repeatedEnergyKeepsEdge()
{
    const QByteArray clean = sampleText("cu_foil_k.xmu");
    XafsSpectrum expected;
    QVERIFY(expected.readData(clean));
    qsizetype at = 0;
    while (expected.points[at].x() <= 9050)
        ++at;
    const QPointF row = expected.points[at];
    const QByteArray line = QByteArray::number(row.x(), 'g', 17) + ' ' + QByteArray::number(row.y(), 'g', 17);
    XafsSpectrum s;
    QVERIFY(s.readData(withLineAfter(clean, 9050, line)));
    QCOMPARE(s.points.size(), expected.points.size() + 1);
    QCOMPARE(s.points[at], s.points[at + 1]);
    // As a dropped file: the whole spectrum is searched.
    QVERIFY(expected.normalise());
    QVERIFY(s.normalise());
    QCOMPARE(s.e0, expected.e0);
    QVERIFY2(qAbs(s.e0 - 8979) < 15, qPrintable(QString::number(s.e0)));
    QCOMPARE(s.preLine.to, expected.preLine.to);
    QVERIFY(qAbs(s.norm.valueAt(9300) - expected.norm.valueAt(9300)) < 0.01);
}

QTEST_APPLESS_MAIN(TstNormalise)
#include "tst_normalise.moc"
