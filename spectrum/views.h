// Curves the chart shows in place of a spectrum: its first derivative and
// its difference from a target. Both are plain point lists (Spectrum) at
// the curve's own stored energies, so that they are drawn, shifted and
// stacked exactly as the curve would be. Qt Core only.
//
// Energies are in eV; a point with stored energy x is shown at x - shiftEv.
#pragma once

#include "spectrum/spectrum.h"

// dy/dE at every point of `curve`, in y units per eV, taken over the
// points in order of energy (a point of an energy already seen, or with a
// value that is not finite, is passed over). Three points each: at an
// inner point the parabola through it and its two neighbours, at the ends
// the one through the first (last) three points, so that the derivative of
// a parabola is exact on any spacing; two points give their slope, one or
// none no curve. The result keeps curve.dx.
Spectrum derivativeOf(const Spectrum &curve);

// curve - target at each point of `curve` whose shown energy lies within
// the target's shown energies (the target is interpolated linearly there,
// never extrapolated): the difference at the curve's stored energies. The
// result keeps curve.dx; it has no points when the two share no energies.
Spectrum differenceFrom(const Spectrum &curve, double curveShiftEv, const Spectrum &target, double targetShiftEv);
