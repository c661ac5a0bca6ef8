// Steps of edge normalisation that are useful on their own (and to test).
#pragma once

#include <QList>
#include <QPointF>

constexpr int kDerivativePeaks = 5;

struct DerivativePeak
{
    qsizetype index = -1;   // -1: the pass found none
    double value = 0.0;     // derivative there (DBL_MIN when none)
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
