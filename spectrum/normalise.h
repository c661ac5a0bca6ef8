// Steps of edge normalisation that are useful on their own (and to test).
#pragma once

#include "spectrum/spectrum.h"

#include <QList>
#include <QPointF>

constexpr int kDerivativePeaks = 5;
constexpr int kSmoothHalfWidth = 5; // points, of the smoothing before the derivative

struct DerivativePeak
{
    qsizetype index = -1; // -1: the pass found none
    double value = 0.0;   // derivative there (DBL_MIN when none)
};

// Derivative of the smoothed values `s` over the points' stored energies,
// one value per point, 0 at both ends: the mean of the slopes to the left
// and right neighbours. A segment of zero width (a repeated energy) has no
// slope and is passed over; a point between two such segments gets 0.
void smoothedDerivative(const QList<QPointF> &points, const double *s, double *out);

// Five passes; each takes the first point with the largest derivative
// above DBL_MIN among the points at least 20 eV (shown energy, x - dx)
// from the peaks of the earlier passes.
void findDerivativePeaks(const QList<QPointF> &points, const double *deriv, double dx,
                         DerivativePeak (&peaks)[kDerivativePeaks]);

// The edge: the first interior point (1 .. n - 2) with the largest
// derivative above DBL_MIN whose shown energy lies in [fromEv, toEv];
// -1 when there is none.
qsizetype findEdgeIndex(const QList<QPointF> &points, const double *deriv, double dx, double fromEv, double toEv);

// The edge the adaptive method takes: the first strong inflection of the
// rise rather than the steepest point anywhere. Among the local maxima of
// `deriv` (the derivative of the smoothed curve, as findEdgeIndex reads it)
// on the rise to the steepest point in [fromEv, toEv] (the points before it
// where the smoothed curve keeps rising, deriv > 0), the lowest in energy
// that reaches kMainEdgeStrength of the steepest slope (the steepest point
// itself when none does); then, within kSmoothHalfWidth
// points of it, the point where `fineDeriv` (the derivative of a curve
// smoothed over kFineHalfWidth points only) is largest. -1 when no point
// qualifies.
constexpr double kMainEdgeStrength = 0.6;
constexpr int kFineHalfWidth = 2;
qsizetype findMainEdgeIndex(const QList<QPointF> &points, const double *deriv, const double *fineDeriv, double dx,
                            double fromEv, double toEv);

// Calls f(energy, y) for each point LineFit::fit takes from `s` over
// [from, to) (shown energies): in order, up to the first point at or above
// `to`, passing over the points below `from` and those that are not data.
template<typename F> void forEachFitPoint(const XafsSpectrum &s, double from, double to, F &&f)
{
    for (const QPointF &p : s.points) {
        const double energy = p.x() - s.dx;
        if (!isFinitePoint(energy, p.y()))
            continue;
        if (energy >= to)
            break;
        if (energy >= from)
            f(energy, p.y());
    }
}

// A first estimate of the edge of `s` to name it by, before its edge
// window is known: the shown energy of the steepest point of the smoothed
// curve over the whole scan (findEdgeIndex with no window); NaN when no
// point qualifies. Fits nothing and changes nothing.
double edgeEstimateEv(const XafsSpectrum &s);

// Solves the n x n normal equations (n <= 3, each row followed by its right
// side) with the LU routines; the unknowns come back in order. True when
// every step succeeded; the unknowns are written in any case.
bool solveNormalEquations(int n, const double (&rows)[3][4], double (&unknowns)[3]);

// The edge search window of `s` on shown energies (see fitLines).
void edgeSearchWindow(const XafsSpectrum &s, double &lower, double &upper);

// Where the fit regions of `s` end (shown energies), from the derivative
// peaks stronger than half of `edgeSlope` more than 50 eV below and above
// s.e0; DBL_MIN and DBL_MAX when there are none.
void regionLimits(const XafsSpectrum &s, const DerivativePeak (&peaks)[kDerivativePeaks], double edgeSlope,
                  double &below, double &above);

// The usable points (finite energy and absorption) of `s` whose shown
// energy lies in [from, to), and the energies of the first and last.
struct FitRegion
{
    int points = 0;
    double first = 0.0;
    double last = 0.0;
    double span() const { return last - first; }
};
FitRegion regionOf(const XafsSpectrum &s, double from, double to);

// How far the fitted value of a line of `kind` over the points of `s` in
// [from, to) (the points LineFit::fit takes) is uncertain at the shown
// energy atEv, in units of the deviation of one point: sqrt(x' (X'X)^-1 x)
// for the design X of the points and x of atEv. Large where the line is
// extrapolated far or its terms are nearly dependent; infinite when the
// points do not determine it.
double extrapolationError(const XafsSpectrum &s, double from, double to, int kind, double atEv);

// Whether the slope of the straight line `line`, fitted over [from, to),
// stands out of its standard error 3 times.
bool slopeIsSignificant(const LineFit &line, const XafsSpectrum &s, double from, double to);

// A constant level over [from, to): the mean of the points (a straight
// line of slope 0); false when there are none.
bool fitLevel(LineFit &line, const XafsSpectrum &s, double from, double to);

// True when the finite energies of the points never decrease.
bool energiesAscend(const QList<QPointF> &points);

// The deviation of the point-to-point noise of y: the median distance of
// each point from the straight line through its two neighbours, scaled to
// the deviation of white noise. 0 for fewer than 3 usable points.
double noiseLevel(const QList<QPointF> &points);

// Whether the pre-edge and post-edge lines of `s` stay apart near the edge:
// the edge step (post minus pre at e0) is positive and, at every point from
// e0 to 150 eV above it (stored energies, as normalise evaluates them), the
// gap between the lines is at least a quarter of that step. Where they run
// together the normalised curve grows without bound or turns over.
bool linesStayApart(const XafsSpectrum &s);

// Whether each line of `s` was fitted over at least 5 points: a Victoreen
// curve through 3 or 4 points follows them exactly, noise and all, and
// says nothing of the background beyond them.
bool linesDetermined(const XafsSpectrum &s);

// Sets line.rms to the root-mean-square of y - line(E) over the points of
// `s` with finite energy and absorption whose shown energy E lies in
// [line.from, line.to) (1 when there are none), and line.count to their
// number.
void measureResidual(LineFit &line, const XafsSpectrum &s);
