// The adaptive normalisation (NormalisationMode::Adaptive): the steps of
// the standard method, each made to hold on real scans.
//
//   1. e0 is the first strong inflection of the rise in the search window
//      (findMainEdgeIndex), not the steepest point anywhere in it: a
//      two-step metal edge (Ni, Fe) has its edge at the first rise.
//   2. The pre-edge region runs from the start of the data (or the strong
//      derivative peak that ends it, as in the standard method) up to 50 eV
//      below e0; when the scan starts less than 160 eV below e0 the region
//      reaches closer, up to 20 eV below it, so that it is 110 eV wide where
//      the scan allows (the gap is 50 eV less the shortfall, at least 20),
//      wide enough for a Victoreen curve at any point spacing up to 10 eV.
//      The post-edge region is the standard one, 50 eV above e0 on.
//   3. Each line takes the form its points support: the Victoreen curve
//      a + l^3 (b + c l) needs at least 10 points over at least 100 eV and
//      a fitted value at e0 no more uncertain than 3 times the deviation of
//      one point (extrapolationError); else a straight line, when its points
//      span 10 eV or more and its slope stands out of its standard error 3
//      times; else their mean level. (A Victoreen curve through 10 points
//      over 45 eV is 10 times as uncertain at e0 as one point and 41 times
//      at +80 eV: it follows the noise.)
//   4. Where a line cannot be fitted, or the lines run together near the
//      edge, or rest on fewer than 5 points, the short-scan method takes
//      over (shortscan.cpp), as NormalisationMode::ShortScanFallback does.
//   5. The curve (fillFlattened) is the flattened one: below e0 the rise
//      over the pre-edge line in units of the edge step, (y - pre) / step;
//      above it the same with the post-edge line's course taken out,
//      1 + (y - post) / step. The two agree at e0. No line divides the curve
//      where it is extrapolated (the post-edge line below the edge, the
//      pre-edge line far above it), so no decision hangs on where they meet
//      and noise cannot flip one; the only divisor is the step, which must
//      be positive, so the curve has no pole. (The standard form
//      (y - pre) / (post - pre) needs a guard where the lines come close,
//      which flips with noise on about one spectrum in eight; the flattened
//      curve also ranks noisy copies of replicate foils more surely.)
#include "spectrum/normalise.h"
#include "spectrum/spectrum.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr double kEdgeGap = 50.0;            // eV between e0 and the standard regions
constexpr double kMinPreGap = 20.0;          // eV; the closest a pre-edge region comes to e0
constexpr double kPreSpanWanted = 110.0;     // eV a pre-edge region spans where the scan allows
constexpr int kVictoreenMinPoints = 10;      // a Victoreen curve needs as many points
constexpr double kVictoreenMinSpan = 100.0;  // eV, and a span as wide (first to last point)
constexpr double kVictoreenMaxError = 3.0;   // its uncertainty at e0, over one point's deviation
constexpr double kMinSlopedSpan = 10.0;      // eV; a narrower region gets a level

// The pre-edge region's end below e0 (a gap in eV): 50 eV, or closer when
// the data start less than 160 eV below e0.
double preEdgeGap(const XafsSpectrum &s, double below)
{
    double first = DBL_MAX;
    for (const QPointF &p : s.points) {
        const double energy = p.x() - s.dx;
        if (isFinitePoint(energy, p.y()) && energy >= below) {
            first = energy;
            break;
        }
    }
    const double reach = s.e0 - first;
    return std::clamp(reach - kPreSpanWanted, kMinPreGap, kEdgeGap);
}

QString shortNumber(double v)
{
    return QString::number(v, 'g', 3);
}

// Fits `line` over [from, to) in the form its points support (see the top
// of this file); `side` names it in the note on why it is not a Victoreen
// curve. False when no form can be fitted.
bool fitSupportedLine(LineFit &line, const XafsSpectrum &s, double from, double to, const QString &side,
                      QStringList &notes)
{
    const FitRegion r = regionOf(s, from, to);
    QString why;
    if (r.points < kVictoreenMinPoints || r.span() < kVictoreenMinSpan) {
        why = QStringLiteral("%1 points over %2 eV (a Victoreen curve needs %3 over %4 eV)")
                  .arg(r.points)
                  .arg(shortNumber(r.span()))
                  .arg(kVictoreenMinPoints)
                  .arg(shortNumber(kVictoreenMinSpan));
    } else {
        const double error = extrapolationError(s, from, to, LineFit::Victoreen, s.e0);
        if (error > kVictoreenMaxError)
            why = QStringLiteral("a Victoreen curve would be %1 times as uncertain at e0 as one point")
                      .arg(shortNumber(error));
        else if (line.fit(s, from, to, LineFit::Victoreen))
            return true;
        else
            why = QStringLiteral("the Victoreen fit failed");
    }
    LineFit straight;
    if (r.points >= 3 && r.span() >= kMinSlopedSpan && straight.fit(s, from, to, LineFit::Straight) &&
        slopeIsSignificant(straight, s, from, to)) {
        line = straight;
        notes << QStringLiteral("%1 line straight: %2").arg(side, why);
        return true;
    }
    if (fitLevel(line, s, from, to)) {
        notes << QStringLiteral("%1 line level: %2, no significant slope").arg(side, why);
        return true;
    }
    line.kind = LineFit::Victoreen;
    line.from = from;
    line.to = to;
    line.ok = false;
    return false;
}

} // namespace

qsizetype findMainEdgeIndex(const QList<QPointF> &points, const double *deriv, const double *fineDeriv, double dx,
                            double fromEv, double toEv)
{
    const qsizetype steepest = findEdgeIndex(points, deriv, dx, fromEv, toEv);
    if (steepest < 0)
        return -1;
    const auto inside = [&](qsizetype i) {
        const double shown = points[i].x() - dx;
        return i >= 1 && i + 1 < points.size() && shown >= fromEv && shown <= toEv;
    };
    // The rise: the points before the steepest one down to where the
    // smoothed curve last stopped rising. A maximum before that is a
    // pre-edge peak, not part of the edge.
    qsizetype riseStart = steepest;
    while (riseStart > 1 && inside(riseStart - 1) && deriv[riseStart - 1] > 0)
        --riseStart;
    const double strong = kMainEdgeStrength * deriv[steepest];
    qsizetype peak = steepest;
    for (qsizetype i = riseStart; i < steepest; ++i) {
        if (deriv[i] >= strong && deriv[i] >= deriv[i - 1] && deriv[i] > deriv[i + 1]) {
            peak = i;
            break;
        }
    }
    qsizetype edge = peak;
    for (qsizetype i = peak - kSmoothHalfWidth; i <= peak + kSmoothHalfWidth; ++i) {
        if (inside(i) && fineDeriv[i] > fineDeriv[edge])
            edge = i;
    }
    return edge;
}

double extrapolationError(const XafsSpectrum &s, double from, double to, int kind, double atEv)
{
    // The normal matrix X'X of the fit's points (the walk of LineFit::fit).
    const int n = kind == LineFit::Straight ? 2 : 3;
    double m[3][3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    const auto terms = [kind](double energy, double (&t)[3]) {
        if (kind == LineFit::Straight) {
            t[0] = 1.0;
            t[1] = energy;
            t[2] = 0.0;
            return;
        }
        const double l = LineFit::hcEvA / energy;
        t[0] = 1.0;
        t[1] = l * l * l;
        t[2] = t[1] * l;
    };
    forEachFitPoint(s, from, to, [&](double energy, double) {
        double t[3];
        terms(energy, t);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                m[i][j] += t[i] * t[j];
    });
    double x[3];
    terms(atEv, x);
    double rows[3][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            rows[i][j] = m[i][j];
        rows[i][n] = x[i];
    }
    double z[3] = {0, 0, 0};
    if (!solveNormalEquations(n, rows, z))
        return HUGE_VAL;
    double variance = 0.0;
    for (int i = 0; i < n; ++i)
        variance += x[i] * z[i];
    return variance >= 0 && std::isfinite(variance) ? std::sqrt(variance) : HUGE_VAL;
}

bool XafsSpectrum::fitAdaptiveLines()
{
    m_normalisationMethod = NormalisationMethod::Adaptive;
    double below = DBL_MIN;
    double above = DBL_MAX;
    if (!locateEdge(true, below, above))
        return false;
    double preFrom = below;
    double preTo = e0 - preEdgeGap(*this, below);
    double postFrom = e0 + kEdgeGap;
    double postTo = above;
    const bool fixedRegions = useFixedRegions(preFrom, preTo, postFrom, postTo);
    QStringList notes;
    preOk = fitSupportedLine(preLine, *this, preFrom, preTo, QStringLiteral("pre-edge"), notes);
    postOk = fitSupportedLine(postLine, *this, postFrom, postTo, QStringLiteral("post-edge"), notes);
    linesOk = preOk && postOk;
    m_lineNotes = notes.join(QStringLiteral("; "));
    if (!fixedRegions && (!linesOk || !linesStayApart(*this) || !linesDetermined(*this)) &&
        fitShortScanLines(below, above)) {
        m_lineNotes.clear();
        linesOk = true;
    }
    return linesOk;
}
