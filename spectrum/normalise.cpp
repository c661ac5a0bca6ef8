// Edge normalisation: the edge is the steepest point of the smoothed
// spectrum inside the search window; a Victoreen line is fitted from the
// start (or the nearest strong derivative peak below) up to 50 eV below
// the edge, another from 50 eV above the edge to the end (or the nearest
// strong peak above), and every y becomes (y - pre) / (post - pre).
//
// A point whose energy or absorption is not finite takes no part: its
// derivative is no peak, and the fits pass over it.
#include "spectrum/spectrum.h"

#include "spectrum/matrixkit.h"
#include "spectrum/normalise.h"

#include <cfloat>
#include <climits>
#include <limits>
#include <cmath>
#include <vector>

namespace {

constexpr double kPeakSeparation = 20.0; // eV
constexpr double kPeakStrength = 0.5;    // of the edge's derivative
constexpr double kEdgeGap = 50.0;        // eV between edge and fit regions

} // namespace

bool solveNormalEquations(int n, const double (&rows)[3][4], double (&unknowns)[3])
{
    double aStore[3][3];
    double lStore[3][3];
    double uStore[3][3];
    double *a[3] = {aStore[0], aStore[1], aStore[2]};
    double *l[3] = {lStore[0], lStore[1], lStore[2]};
    double *u[3] = {uStore[0], uStore[1], uStore[2]};
    double rhs[3];
    double y[3];
    double x[3];
    int perm[3];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            aStore[i][j] = rows[i][j];
        rhs[i] = rows[i][n];
    }
    const MatrixKit kit;
    const bool lu = kit.luDecompose(n, a, l, u, perm);
    const bool forward = kit.forwardSubstitute(n, l, rhs, y, perm);
    const bool back = kit.backSubstitute(n, u, y, x, perm);
    for (int j = 0; j < n; ++j)
        unknowns[j] = x[perm[j]];
    return lu && forward && back;
}

namespace {

// Whether point k lies at least 20 eV (shown energy) from every peak found
// by the passes before `pass`.
bool apartFromPeaks(const QList<QPointF> &points, qsizetype k, double dx, const DerivativePeak *peaks, int pass)
{
    const double shown = points[k].x() - dx;
    for (int q = 0; q < pass; ++q) {
        if (peaks[q].index >= 0 && std::fabs(shown - (points[peaks[q].index].x() - dx)) < kPeakSeparation)
            return false;
    }
    return true;
}

} // namespace

void smoothedDerivative(const QList<QPointF> &points, const double *s, double *out)
{
    const qsizetype n = points.size();
    if (n == 0)
        return;
    // The slope of segment i (points i and i + 1) goes to out[i] first; each
    // interior point then takes the mean of its two segments' slopes.
    for (qsizetype i = 0; i + 1 < n; ++i)
        out[i] = (s[i + 1] - s[i]) / (points[i + 1].x() - points[i].x());
    double left = n > 1 ? out[0] : 0.0;
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double right = out[i];
        const bool hasLeft = points[i].x() - points[i - 1].x() != 0;
        const bool hasRight = points[i + 1].x() - points[i].x() != 0;
        if (hasLeft && hasRight)
            out[i] = (left + right) * 0.5;
        else if (hasLeft)
            out[i] = left;
        else if (hasRight)
            out[i] = right;
        else
            out[i] = 0.0;
        left = right;
    }
    out[0] = 0.0;
    out[n - 1] = 0.0;
}

void findDerivativePeaks(const QList<QPointF> &points, const double *deriv, double dx,
                         DerivativePeak (&peaks)[kDerivativePeaks])
{
    const qsizetype n = points.size();
    for (int pass = 0; pass < kDerivativePeaks; ++pass) {
        double best = DBL_MIN;
        qsizetype index = -1;
        for (qsizetype k = 0; k < n; ++k) {
            if (deriv[k] > best && apartFromPeaks(points, k, dx, peaks, pass)) {
                best = deriv[k];
                index = k;
            }
        }
        peaks[pass].index = index;
        peaks[pass].value = index >= 0 ? best : DBL_MIN;
    }
}

qsizetype findEdgeIndex(const QList<QPointF> &points, const double *deriv, double dx, double fromEv, double toEv)
{
    double best = DBL_MIN;
    qsizetype edge = -1;
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const double shown = points[i].x() - dx;
        if (shown >= fromEv && shown <= toEv && deriv[i] > best) {
            best = deriv[i];
            edge = i;
        }
    }
    return edge;
}

double edgeEstimateEv(const XafsSpectrum &s)
{
    const size_t n = size_t(s.points.size());
    std::vector<double> smoothed(n);
    std::vector<double> deriv(n);
    movingMean(s.points, kSmoothHalfWidth, smoothed.data());
    smoothedDerivative(s.points, smoothed.data(), deriv.data());
    const qsizetype edge = findEdgeIndex(s.points, deriv.data(), s.dx, DBL_MIN, DBL_MAX);
    return edge >= 0 ? s.points[edge].x() - s.dx : std::numeric_limits<double>::quiet_NaN();
}

bool LineFit::fit(const XafsSpectrum &s, double fromE, double toE, int fitKind)
{
    kind = fitKind;
    from = fromE;
    to = toE;
    ok = kind == Straight ? fitStraight(s) : fitVictoreen(s);
    return ok;
}

bool LineFit::fitVictoreen(const XafsSpectrum &s)
{
    if (s.points.size() <= 3)
        return false;

    // Normal equations of the points from `from` up to the first at or
    // above `to`.
    double num = 0.0, s3 = 0.0, s4 = 0.0, s6 = 0.0, s7 = 0.0, s8 = 0.0;
    double sy = 0.0, sy3 = 0.0, sy4 = 0.0;
    forEachFitPoint(s, from, to, [&](double energy, double y) {
        const double l = hcEvA / energy;
        const double l3 = l * l * l;
        const double l4 = l3 * l;
        const double l6 = l3 * l3;
        num += 1.0;
        s3 += l3;
        s4 += l4;
        s6 += l6;
        s7 += l6 * l;
        s8 += l4 * l4;
        sy += y;
        sy3 += l3 * y;
        sy4 += l4 * y;
    });
    const double rows[3][4] = {{num, s3, s4, sy}, {s3, s6, s7, sy3}, {s4, s7, s8, sy4}};
    double unknowns[3];
    const bool solved = solveNormalEquations(3, rows, unknowns);
    a = unknowns[0];
    b = unknowns[1];
    c = unknowns[2];

    // Residual over every point in [from, to], upper bound included.
    double sum = 0.0;
    int used = 0;
    for (const QPointF &p : s.points) {
        const double energy = p.x() - s.dx;
        if (isFinitePoint(energy, p.y()) && energy >= from && energy <= to) {
            const double r = p.y() - valueAt(energy);
            sum += r * r;
            ++used;
        }
    }
    count = used;
    rms = used > 0 ? std::sqrt(sum / used) : 1.0;
    return solved && std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

bool LineFit::fitStraight(const XafsSpectrum &s)
{
    if (s.points.size() <= 2)
        return false;

    double m = 0.0, sx = 0.0, sxx = 0.0, sxy = 0.0, sy = 0.0;
    forEachFitPoint(s, from, to, [&](double energy, double y) {
        m += 1.0;
        sx += energy;
        sxx += energy * energy;
        sxy += energy * y;
        sy += y;
    });
    bool solved = false;
    if (m < 2.0) {
        slope = 0.0;
        a = sy;
    } else {
        const double rows[3][4] = {{sxx, sx, sxy, 0.0}, {sx, m, sy, 0.0}, {0.0, 0.0, 0.0, 0.0}};
        double unknowns[3];
        solved = solveNormalEquations(2, rows, unknowns);
        slope = unknowns[0];
        a = unknowns[1];
    }

    // Residual over [from, to), upper bound excluded.
    measureResidual(*this, s);
    return solved && std::isfinite(a) && std::isfinite(slope);
}

void measureResidual(LineFit &line, const XafsSpectrum &s)
{
    double sum = 0.0;
    int used = 0;
    for (const QPointF &p : s.points) {
        const double energy = p.x() - s.dx;
        if (isFinitePoint(energy, p.y()) && energy >= line.from && energy < line.to) {
            const double r = p.y() - line.valueAt(energy);
            sum += r * r;
            ++used;
        }
    }
    line.count = used;
    line.rms = used > 0 ? std::sqrt(sum / used) : 1.0;
}

// The edge search window on shown energies: edgeEnergy - searchBelow to
// edgeEnergy + searchAbove, each side unbounded when its extent is <= 0,
// the whole spectrum when edgeEnergy <= 0.
void edgeSearchWindow(const XafsSpectrum &s, double &lower, double &upper)
{
    lower = DBL_MIN;
    upper = DBL_MAX;
    if (s.edgeEnergy > 0) {
        if (s.searchBelow > 0)
            lower = s.edgeEnergy - s.searchBelow;
        if (s.searchAbove > 0)
            upper = s.edgeEnergy + s.searchAbove;
    }
}

// Where the fit regions end (shown energies): at the nearest derivative
// peaks stronger than half the edge's slope more than 50 eV below and above
// the edge; DBL_MIN and DBL_MAX when there are none.
void regionLimits(const XafsSpectrum &s, const DerivativePeak (&peaks)[kDerivativePeaks], double edgeSlope,
                  double &below, double &above)
{
    below = DBL_MIN;
    above = DBL_MAX;
    qsizetype belowIndex = -1;
    qsizetype aboveIndex = LLONG_MAX;
    for (const DerivativePeak &peak : peaks) {
        if (peak.index < 0 || !(peak.value > kPeakStrength * edgeSlope))
            continue;
        const double p = s.points[peak.index].x() - s.dx;
        if (s.e0 - kEdgeGap > p && peak.index > belowIndex) {
            below = p;
            belowIndex = peak.index;
        }
        if (s.e0 + kEdgeGap < p && peak.index < aboveIndex) {
            above = p;
            aboveIndex = peak.index;
        }
    }
}

bool XafsSpectrum::fitLines()
{
    if (linesOk)
        return false;
    m_normalisationMethod = NormalisationMethod::Standard;
    m_problem = NormalisationProblem::None;
    m_lineNotes.clear();
    return m_normalisationMode == NormalisationMode::Adaptive ? fitAdaptiveLines() : fitStandardLines();
}

bool XafsSpectrum::refuseEdge()
{
    // No point qualifies as the edge: nothing to fit.
    m_problem = NormalisationProblem::NoEdge;
    preOk = false;
    postOk = false;
    linesOk = false;
    return false;
}

bool XafsSpectrum::locateEdge(bool firstInflection, double &below, double &above)
{
    const size_t n = size_t(points.size());
    smooth(kSmoothHalfWidth);
    std::vector<double> deriv(n);
    smoothedDerivative(points, smoothed.constData(), deriv.data());
    DerivativePeak peaks[kDerivativePeaks];
    findDerivativePeaks(points, deriv.data(), dx, peaks);

    double lower = DBL_MIN;
    double upper = DBL_MAX;
    edgeSearchWindow(*this, lower, upper);
    const qsizetype steepest = findEdgeIndex(points, deriv.data(), dx, lower, upper);
    if (steepest < 0 && !m_parameters.hasE0())
        return refuseEdge();
    // A fixed e0 replaces the edge found; the steepest point still sets how
    // strong a peak must be to end a region.
    if (m_parameters.hasE0()) {
        e0 = m_parameters.e0Ev + dx;
    } else if (firstInflection) {
        std::vector<double> fine(n);
        std::vector<double> fineDeriv(n);
        movingMean(points, kFineHalfWidth, fine.data());
        smoothedDerivative(points, fine.data(), fineDeriv.data());
        e0 = points[findMainEdgeIndex(points, deriv.data(), fineDeriv.data(), dx, lower, upper)].x();
    } else {
        e0 = points[steepest].x();
    }
    const double edgeSlope = steepest >= 0 ? deriv[size_t(steepest)] : DBL_MAX;
    regionLimits(*this, peaks, edgeSlope, below, above);
    return true;
}

bool XafsSpectrum::useFixedRegions(double &preFrom, double &preTo, double &postFrom, double &postTo) const
{
    if (m_parameters.hasPre()) {
        preFrom = e0 + m_parameters.preFromEv;
        preTo = e0 + m_parameters.preToEv;
    }
    if (m_parameters.hasPost()) {
        postFrom = e0 + m_parameters.postFromEv;
        postTo = e0 + m_parameters.postToEv;
    }
    return m_parameters.hasPre() || m_parameters.hasPost();
}

bool XafsSpectrum::fitStandardLines()
{
    double below = DBL_MIN;
    double above = DBL_MAX;
    if (!locateEdge(false, below, above))
        return false;
    double preFrom = below;
    double preTo = e0 - kEdgeGap;
    double postFrom = e0 + kEdgeGap;
    double postTo = above;
    const bool fixedRegions = useFixedRegions(preFrom, preTo, postFrom, postTo);
    preOk = preLine.fit(*this, preFrom, preTo, LineFit::Victoreen);
    postOk = postLine.fit(*this, postFrom, postTo, LineFit::Victoreen);
    linesOk = preOk && postOk;
    // Regions the user fixed are fitted as they are.
    if (fixedRegions)
        return linesOk;
    // The short-scan method redoes a fit that failed, one whose lines run
    // together near the edge (a Victoreen curve through the 3 points of a
    // short region can bend across the other line) and one with a line
    // over fewer than 5 points; when it cannot help, the standard result
    // stands.
    if (m_normalisationMode == NormalisationMode::ShortScanFallback &&
        (!linesOk || !linesStayApart(*this) || !linesDetermined(*this)) && fitShortScanLines(below, above))
        linesOk = true;
    return linesOk;
}

namespace {

// Whether, at some point on the given side of e0 (stored energies, as the
// lines are evaluated), the gap between the lines comes below
// kGuardGapToStep of the edge step. Points that are not data are passed over.
bool linesMeet(const XafsSpectrum &s, double step, bool above)
{
    for (const QPointF &p : s.points) {
        if (!isFinitePoint(p.x(), p.y()) || (above ? p.x() <= s.e0 : p.x() >= s.e0))
            continue;
        const double gap = s.postLine.valueAt(p.x()) - s.preLine.valueAt(p.x());
        if (!(gap >= kGuardGapToStep * step))
            return true;
    }
    return false;
}

FlattenedSides sidesOf(bool below, bool above)
{
    if (below && above)
        return FlattenedSides::Both;
    if (below)
        return FlattenedSides::Below;
    return above ? FlattenedSides::Above : FlattenedSides::None;
}

NormalisationProblem lineProblem(bool preOk, bool postOk)
{
    if (!preOk && !postOk)
        return NormalisationProblem::BothLinesFailed;
    return preOk ? NormalisationProblem::PostLineFailed : NormalisationProblem::PreLineFailed;
}

} // namespace

bool XafsSpectrum::normalise()
{
    if (normalised)
        return true;
    m_flattened = FlattenedSides::None;
    // fitLines answers false without doing anything when the lines are
    // already current (the viewer fits them before drawing); current lines
    // are used as they are.
    if (!linesOk && !fitLines()) {
        if (m_problem == NormalisationProblem::None)
            m_problem = lineProblem(preOk, postOk);
        return false;
    }
    // The edge step: without a rise from the pre-edge to the post-edge line
    // at the edge no form gives a normalised curve (a fixed step stands for
    // the rise the user sees).
    const double step = postLine.valueAt(e0) - preLine.valueAt(e0);
    if (m_parameters.hasStep() && m_parameters.edgeStep > 0 && std::isfinite(step))
        fillFlattened(m_parameters.edgeStep);
    else if (!(step > 0) || !std::isfinite(step)) {
        m_problem = NormalisationProblem::NoEdgeStep;
        return false;
    } else if (m_normalisationMode == NormalisationMode::Adaptive)
        fillFlattened(step);
    else
        fillPlainOrGuarded(step);
    m_problem = NormalisationProblem::None;
    normalised = true;
    return true;
}

void XafsSpectrum::fillFlattened(double step)
{
    // Below e0 the rise over the pre-edge line, above it the same with the
    // post-edge line's course taken out (from its value at e0 on), both over
    // `step`: at e0 the two agree. With the fitted step this is
    // 1 + (y - post) / step above e0.
    m_flattened = FlattenedSides::None;
    const double fittedStep = postLine.valueAt(e0) - preLine.valueAt(e0);
    norm.clear();
    norm.points.reserve(points.size());
    for (const QPointF &p : std::as_const(points)) {
        const double y = p.x() <= e0 ? (p.y() - preLine.valueAt(p.x())) / step
                                     : (p.y() - postLine.valueAt(p.x()) + fittedStep) / step;
        norm.addPoint(p.x(), y);
    }
}

void XafsSpectrum::fillPlainOrGuarded(double step)
{
    const bool flatBelow = linesMeet(*this, step, false);
    const bool flatAbove = linesMeet(*this, step, true);

    // The lines are evaluated at the stored energies.
    norm.clear();
    norm.points.reserve(points.size());
    for (const QPointF &p : std::as_const(points)) {
        const double pre = preLine.valueAt(p.x());
        const double post = postLine.valueAt(p.x());
        double y;
        if (flatBelow && p.x() < e0)
            y = (p.y() - pre) / step;
        else if (flatAbove && p.x() > e0)
            y = 1.0 + (p.y() - post) / step;
        else
            y = (p.y() - pre) / (post - pre);
        norm.addPoint(p.x(), y);
    }
    m_flattened = sidesOf(flatBelow, flatAbove);
}
