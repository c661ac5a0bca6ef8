// Analytic normalised-looking curves for the fitting and PCA tests: a
// logistic step, Gaussian peaks, and five curves around an edge at 9000 eV
// that differ in edge position, white line and oscillations.
#pragma once

#include "spectrum/spectrum.h"

#include <QList>

#include <cmath>
#include <functional>
#include <random>

using Curve = std::function<double(double)>;

inline double logistic(double e, double at, double width)
{
    return 1.0 / (1.0 + std::exp(-(e - at) / width));
}

inline double gauss(double e, double at, double width)
{
    const double d = (e - at) / width;
    return std::exp(-0.5 * d * d);
}

inline QList<Curve> curves()
{
    return {
        [](double e) { return logistic(e, 9000, 1.5) + 0.5 * gauss(e, 9005, 3); },
        [](double e) { return logistic(e, 9003, 2.0) + 0.3 * gauss(e, 9015, 4); },
        [](double e) { return logistic(e, 8998, 1.0) + 0.2 * std::sin((e - 9000) / 8) * logistic(e, 9000, 2); },
        [](double e) { return logistic(e, 9006, 3.0) + 0.6 * gauss(e, 9010, 2) - 0.1 * gauss(e, 9040, 10); },
        [](double e) { return logistic(e, 9001, 1.2) + 0.15 * std::cos((e - 9000) / 12) * logistic(e, 9004, 3); },
    };
}

// A spectrum whose normalised curve is f from `first` to `last` eV every
// `spacing` eV, with Gaussian noise of that sigma when noise > 0 (normalise()
// keeps the curve).
inline XafsSpectrum spectrumOfCurve(const Curve &f, double first = 8900, double last = 9200, double spacing = 0.2,
                                    double noise = 0.0, unsigned seed = 1)
{
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, noise > 0 ? noise : 1.0);
    XafsSpectrum s;
    const int n = int(std::floor((last - first) / spacing + 1e-9)) + 1;
    for (int i = 0; i < n; ++i) {
        const double e = first + i * spacing;
        const double y = f(e) + (noise > 0 ? normal(rng) : 0.0);
        s.addPoint(e, y);
        s.norm.addPoint(e, y);
    }
    s.valid = true;
    s.normalised = true;
    s.linesOk = true;
    return s;
}
