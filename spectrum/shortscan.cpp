// The short-scan normalisation: what XANES work does when a scan holds too
// few points 50 eV below or above its edge for the standard Victoreen lines
// (quick scans; S, P and Cl K edges; XANES-only scans).
//
// It runs only after the standard fit failed because a region held fewer
// than 3 points (what a Victoreen curve needs), when the standard lines
// run together near the edge (linesStayApart), which a Victoreen curve
// through the 3 points of a short region can do, or when a standard line
// rests on fewer than 5 points (linesDetermined), so few that the Victoreen
// curve follows them exactly, noise and all; every other spectrum the
// standard method normalises keeps that result. Steps:
//   1. A spectrum of 3 points or fewer, or whose energies do not ascend,
//      stays unnormalised.
//   2. A side whose standard line was fitted over at least 5 points and
//      150 eV keeps it.
//   3. Pre-edge, otherwise: the points from the far end of the standard
//      region (the start, or the strong derivative peak that ends it) up to
//      15 eV below the edge, or 10 eV when that leaves fewer than 2 points.
//      Their straight line when they span 10 eV or more and its slope
//      stands out of its standard error (3 times), else their mean level.
//   4. Post-edge, otherwise: the points from a third of the way to the end
//      of the data (15 to 50 eV above the edge, as far from the edge's own
//      structure as the scan allows) to the far end above. Their straight
//      line when they span 80 eV or more; else the pre-edge line moved up
//      onto them (over a short range the background falls above the edge
//      as it does below).
//   5. A pre-edge left at a mean level takes the post-edge line's course
//      instead, moved down onto its points, when that line was fitted over
//      a long range (kept, or straight over 80 eV): a few eV below the edge
//      cannot show how steeply the background falls, the post-edge can.
//   6. The edge step (post-edge minus pre-edge line at e0) must stand clear
//      of the noise, 10 times the noise level of the points, so that a flat
//      noisy scan is not taken for an edge; and the new lines must stay
//      apart near the edge.
// At least 2 points are needed on either side. Lines are the LineFit kinds
// the viewer draws: a mean level is a straight line of slope 0.
#include "spectrum/normalise.h"
#include "spectrum/spectrum.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kVictoreenTerms = 3;              // fewer points leave a Victoreen fit undetermined
constexpr int kMinKeptPoints = 5;               // a standard line over fewer points is redone
constexpr double kMinKeptSpan = 150.0;          // eV; and over a shorter range
constexpr double kPreEdgeGaps[] = {15.0, 10.0}; // eV below the edge; the first that leaves 2 points
constexpr double kMinSlopedPreSpan = 10.0;      // eV; a shorter pre-edge region gets a mean level
constexpr double kSlopeSignificance = 3.0;      // a slope counts when this many standard errors
constexpr double kMinPostGap = 15.0;            // eV above the edge
constexpr double kMaxPostGap = 50.0;            // eV above the edge
constexpr double kMinSlopedPostSpan = 80.0;     // eV; a shorter post-edge region follows the pre-edge line
constexpr double kMinStepToNoise = 10.0;        // edge step over the noise level
constexpr double kApartRange = 150.0;           // eV above the edge where the lines must stay apart
constexpr double kMinGapToStep = 0.25;          // the smallest gap there, over the edge step

// Whether a standard line was fitted over enough of the spectrum to be
// kept: at least 5 points over at least 150 eV.
bool keepsStandardLine(const XafsSpectrum &s, const LineFit &line, bool ok)
{
    if (!ok)
        return false;
    const FitRegion r = regionOf(s, line.from, line.to);
    return r.points >= kMinKeptPoints && r.span() >= kMinKeptSpan;
}

// The mean of y - base(E) over [from, to), and how many points it took.
double meanAbove(const XafsSpectrum &s, const LineFit &base, double from, double to, int &n)
{
    double sum = 0.0;
    n = 0;
    for (const QPointF &p : s.points) {
        const double energy = p.x() - s.dx;
        if (isFinitePoint(energy, p.y()) && energy >= from && energy < to) {
            sum += p.y() - base.valueAt(energy);
            ++n;
        }
    }
    return n > 0 ? sum / n : 0.0;
}

// `base` moved up or down onto the points of [from, to): the same curve
// plus the mean distance of the points from it.
bool fitOffsetLine(LineFit &line, const LineFit &base, const XafsSpectrum &s, double from, double to)
{
    int n = 0;
    const double offset = meanAbove(s, base, from, to, n);
    line = base;
    line.a = base.a + offset;
    line.from = from;
    line.to = to;
    measureResidual(line, s);
    line.ok = n > 0 && std::isfinite(line.a);
    return line.ok;
}

// The pre-edge line from `belowLimit` up to the first of the short gaps
// that leaves 2 points: straight when the points determine its slope (then
// `sloped` is set), else their mean level.
bool fitShortPreEdge(LineFit &line, bool &sloped, const XafsSpectrum &s, double belowLimit)
{
    sloped = false;
    for (const double gap : kPreEdgeGaps) {
        const double to = s.e0 - gap;
        const FitRegion r = regionOf(s, belowLimit, to);
        if (r.points < 2)
            continue;
        LineFit straight;
        if (r.span() >= kMinSlopedPreSpan && straight.fit(s, belowLimit, to, LineFit::Straight) &&
            slopeIsSignificant(straight, s, belowLimit, to)) {
            line = straight;
            sloped = true;
            return true;
        }
        return fitLevel(line, s, belowLimit, to);
    }
    return false;
}

// The post-edge line from a third of the way from the edge to the end of
// the data (at least 15 eV, at most 50 eV above the edge) up to
// `aboveLimit`: a straight line of its own over 80 eV or more (then
// `sloped` is set), else `pre` moved up onto the points.
bool fitShortPostEdge(LineFit &line, bool &sloped, const LineFit &pre, const XafsSpectrum &s, double aboveLimit)
{
    sloped = false;
    const FitRegion all = regionOf(s, s.e0, aboveLimit);
    const double gap = std::clamp((all.last - s.e0) / 3.0, kMinPostGap, kMaxPostGap);
    const double from = s.e0 + gap;
    const FitRegion r = regionOf(s, from, aboveLimit);
    if (r.points < 2)
        return false;
    if (r.span() >= kMinSlopedPostSpan) {
        sloped = line.fit(s, from, aboveLimit, LineFit::Straight);
        return sloped;
    }
    return fitOffsetLine(line, pre, s, from, aboveLimit);
}

} // namespace

FitRegion regionOf(const XafsSpectrum &s, double from, double to)
{
    FitRegion r;
    for (const QPointF &p : s.points) {
        const double energy = p.x() - s.dx;
        if (!isFinitePoint(energy, p.y()) || energy < from || energy >= to)
            continue;
        if (r.points == 0)
            r.first = energy;
        r.last = energy;
        ++r.points;
    }
    return r;
}

bool slopeIsSignificant(const LineFit &line, const XafsSpectrum &s, double from, double to)
{
    // The standard error of the slope: sqrt(sum of squared residuals /
    // (n - 2)) over sqrt(sum of (E - mean E)^2).
    double sumE = 0.0;
    int n = 0;
    for (const QPointF &p : s.points) {
        const double energy = p.x() - s.dx;
        if (isFinitePoint(energy, p.y()) && energy >= from && energy < to) {
            sumE += energy;
            ++n;
        }
    }
    if (n < 3)
        return false;
    const double meanE = sumE / n;
    double spread = 0.0;
    double squares = 0.0;
    for (const QPointF &p : s.points) {
        const double energy = p.x() - s.dx;
        if (isFinitePoint(energy, p.y()) && energy >= from && energy < to) {
            spread += (energy - meanE) * (energy - meanE);
            const double r = p.y() - line.valueAt(energy);
            squares += r * r;
        }
    }
    const double error = std::sqrt(squares / (n - 2)) / std::sqrt(spread);
    return std::fabs(line.slope) > kSlopeSignificance * error;
}

bool fitLevel(LineFit &line, const XafsSpectrum &s, double from, double to)
{
    LineFit zero;
    zero.kind = LineFit::Straight;
    return fitOffsetLine(line, zero, s, from, to);
}

bool energiesAscend(const QList<QPointF> &points)
{
    double previous = -HUGE_VAL;
    for (const QPointF &p : points) {
        if (!std::isfinite(p.x()))
            continue;
        if (p.x() < previous)
            return false;
        previous = p.x();
    }
    return true;
}

double noiseLevel(const QList<QPointF> &points)
{
    // Each point against the straight line through its neighbours: for
    // white noise of deviation sigma this residual has deviation
    // sigma * sqrt(1 + w^2 + (1 - w)^2), about 1.22 sigma at even steps; the
    // median absolute value is 0.6745 of a deviation.
    std::vector<double> residuals;
    residuals.reserve(size_t(points.size()));
    for (qsizetype i = 1; i + 1 < points.size(); ++i) {
        const QPointF &a = points[i - 1];
        const QPointF &b = points[i];
        const QPointF &c = points[i + 1];
        const double width = c.x() - a.x();
        if (!(width > 0) || !std::isfinite(a.y()) || !std::isfinite(b.y()) || !std::isfinite(c.y()))
            continue;
        const double w = (b.x() - a.x()) / width;
        const double r = b.y() - (a.y() + (c.y() - a.y()) * w);
        residuals.push_back(std::fabs(r) / std::sqrt(1.0 + w * w + (1.0 - w) * (1.0 - w)));
    }
    if (residuals.empty())
        return 0.0;
    const auto middle = residuals.begin() + std::ptrdiff_t(residuals.size() / 2);
    std::nth_element(residuals.begin(), middle, residuals.end());
    return *middle / 0.6744897501960817;
}

bool linesStayApart(const XafsSpectrum &s)
{
    const double step = s.postLine.valueAt(s.e0) - s.preLine.valueAt(s.e0);
    if (!(step > 0) || !std::isfinite(step))
        return false;
    for (const QPointF &p : s.points) {
        if (!(p.x() >= s.e0 && p.x() <= s.e0 + kApartRange))
            continue;
        if (!(s.postLine.valueAt(p.x()) - s.preLine.valueAt(p.x()) >= kMinGapToStep * step))
            return false;
    }
    return true;
}

bool linesDetermined(const XafsSpectrum &s)
{
    return regionOf(s, s.preLine.from, s.preLine.to).points >= kMinKeptPoints &&
        regionOf(s, s.postLine.from, s.postLine.to).points >= kMinKeptPoints;
}

bool XafsSpectrum::fitShortScanLines(double belowLimit, double aboveLimit)
{
    if (points.size() <= 3 || !energiesAscend(points))
        return false;
    // Only a failure for too few points is helped.
    if (!preOk && regionOf(*this, preLine.from, preLine.to).points >= kVictoreenTerms)
        return false;
    if (!postOk && regionOf(*this, postLine.from, postLine.to).points >= kVictoreenTerms)
        return false;

    LineFit pre = preLine;
    LineFit post = postLine;
    bool preSloped = keepsStandardLine(*this, pre, preOk);
    if (!preSloped && !fitShortPreEdge(pre, preSloped, *this, belowLimit))
        return false;
    bool postSloped = keepsStandardLine(*this, post, postOk);
    if (!postSloped && !fitShortPostEdge(post, postSloped, pre, *this, aboveLimit))
        return false;
    if (!preSloped && postSloped && !fitOffsetLine(pre, post, *this, pre.from, pre.to))
        return false;

    const double step = post.valueAt(e0) - pre.valueAt(e0);
    if (!std::isfinite(step) || !(step > kMinStepToNoise * noiseLevel(points)))
        return false;
    const LineFit standardPre = preLine;
    const LineFit standardPost = postLine;
    preLine = pre;
    postLine = post;
    if (!linesStayApart(*this)) {
        preLine = standardPre;
        postLine = standardPost;
        return false;
    }
    preOk = true;
    postOk = true;
    m_normalisationMethod = NormalisationMethod::ShortScan;
    return true;
}
