// The synthetic libraries of the fit benchmarks: references whose edge
// position, white line and oscillations vary with their number, and a
// sample that mixes two of them.
#pragma once

#include "spectrum/spectrum.h"
#include "tests/spectrum/synthetic.h"

#include <QList>

#include <cmath>
#include <memory>
#include <vector>

// Reference i: edge position, white line and oscillations vary with i.
inline XafsSpectrum reference(int i)
{
    SyntheticEdge p;
    p.edge = 9000.0 + 0.37 * (i % 11) - 1.5;
    p.stepWidth = 1.0 + 0.13 * (i % 7);
    p.peakAt = p.edge + 3.0 + 0.9 * (i % 5);
    p.peakHeight = 0.1 + 0.06 * (i % 9);
    p.peakWidth = 2.0 + 0.5 * (i % 4);
    p.wiggle = 0.02 + 0.01 * (i % 6);
    XafsSpectrum s = makeEdgeSpectrum(p);
    s.setEdgeWindow(9000.0, 100, 100);
    s.normaliseWithShift();
    return s;
}

struct Case
{
    std::vector<std::unique_ptr<XafsSpectrum>> refs;
    QList<XafsSpectrum *> library;
    XafsSpectrum sample;
};

// The sample: 0.3 of reference 2 and 0.7 of reference 9, 1 eV apart from them.
inline Case makeCase(int n)
{
    Case c;
    for (int i = 0; i < n; ++i) {
        c.refs.push_back(std::make_unique<XafsSpectrum>(reference(i)));
        c.library.append(c.refs.back().get());
    }
    const XafsSpectrum a = reference(2);
    const XafsSpectrum b = reference(9);
    for (qsizetype k = 0; k < a.points.size(); ++k) {
        const double e = a.points.at(k).x();
        c.sample.addPoint(e - 1.0, 0.3 * a.points.at(k).y() + 0.7 * b.valueAt(e));
    }
    c.sample.valid = true;
    c.sample.setEdgeWindow(9000.0, 100, 100);
    c.sample.normaliseWithShift();
    return c;
}

// Reference i of a large library: every parameter varies continuously with
// i, so that no two references are alike.
inline XafsSpectrum distinctReference(int i)
{
    const auto part = [i](double step) { return std::fmod(double(i) * step, 1.0); };
    SyntheticEdge p;
    p.edge = 8998.5 + 3.0 * part(0.6180339887);
    p.stepWidth = 1.0 + 0.9 * part(0.4142135623);
    p.peakAt = p.edge + 3.0 + 4.0 * part(0.7320508075);
    p.peakHeight = 0.1 + 0.5 * part(0.2360679774);
    p.peakWidth = 2.0 + 2.0 * part(0.3166247903);
    p.wiggle = 0.02 + 0.06 * part(0.1622776601);
    XafsSpectrum s = makeEdgeSpectrum(p);
    s.setEdgeWindow(9000.0, 100, 100);
    s.normaliseWithShift();
    return s;
}

