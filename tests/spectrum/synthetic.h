// Synthetic absorption spectra for the spectrum tests and benchmarks: a
// smooth pre-edge background, a step at the edge, an optional white-line
// peak and decaying oscillations above the edge.
#pragma once

#include "spectrum/spectrum.h"

#include <algorithm>
#include <cmath>

struct SyntheticEdge
{
    double edge = 9000.0;  // eV, centre of the step
    double first = 8800.0; // first energy
    double last = 9600.0;  // last energy
    int points = 801;
    double stepWidth = 1.5; // eV
    double stepHeight = 1.0;
    double background = 0.2; // pre-edge level at the edge
    double peakAt = 0.0;     // white-line peak energy (0: none)
    double peakHeight = 0.0;
    double peakWidth = 5.0;
    double wiggle = 0.0; // amplitude of the oscillations above the edge
    double scale = 1.0;  // factor on every y
};

inline XafsSpectrum makeEdgeSpectrum(const SyntheticEdge &p)
{
    XafsSpectrum s;
    s.points.reserve(p.points);
    for (int i = 0; i < p.points; ++i) {
        const double e = p.points > 1 ? p.first + (p.last - p.first) * i / (p.points - 1) : p.first;
        const double l = 12398.424360742056 / e;
        const double l0 = 12398.424360742056 / p.edge;
        double y = p.background * (l * l * l) / (l0 * l0 * l0);
        y += p.stepHeight / (1.0 + std::exp(-(e - p.edge) / p.stepWidth));
        if (p.peakHeight != 0.0) {
            const double d = (e - p.peakAt) / p.peakWidth;
            y += p.peakHeight * std::exp(-0.5 * d * d);
        }
        if (p.wiggle != 0.0 && e > p.edge + 10.0)
            y += p.wiggle * std::sin((e - p.edge) / 15.0) * std::exp(-(e - p.edge) / 300.0);
        s.addPoint(e, y * p.scale);
    }
    s.valid = true;
    return s;
}

// A XANES scan from 30 eV below an edge at 9000 eV whose absorption falls
// after the edge until it meets the pre-edge level 250 eV above it, in
// 0.5 eV steps: fitted lines cross there.
inline XafsSpectrum fallingXanesScan()
{
    XafsSpectrum s;
    for (double e = 8970; e <= 9300; e += 0.5) {
        const double rise = 1.0 / (1.0 + std::exp(-(e - 9000) / 1.5));
        s.addPoint(e, 0.3 + rise * (1.0 - 0.004 * std::max(0.0, e - 9000)));
    }
    s.valid = true;
    return s;
}

// The i-th of a family of edges near 9000 eV with one step and background
// that differ in edge position, white line and oscillations: a point-by-
// point mixture of them normalises to the mixture of their normalised
// curves, as a linear-combination fit needs.
inline SyntheticEdge mixtureEdge(int i)
{
    SyntheticEdge p;
    p.edge = 9000.0 + 1.5 * i;
    p.peakAt = p.edge + 4.0 + 3.0 * i;
    p.peakHeight = 0.2 + 0.15 * i;
    p.peakWidth = 3.0 + i;
    p.wiggle = 0.05 * (i + 1);
    return p;
}
