// Steps of edge normalisation that are useful on their own (and to test).
#pragma once

#include <QList>
#include <QPointF>

class LineFit;
class XafsSpectrum;

constexpr int kDerivativePeaks = 5;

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
