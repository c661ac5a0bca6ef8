// Identifying a sample in one step: the sample's spectrum against the
// spectra of the works a search at its edge read, ranked by similarity and
// the best of them fitted as a linear combination. The window's "Identify"
// and `kestix-xafs identify` both call identifySample, so they rank and fit
// alike; what each does around it (reading the sample, naming its edge,
// searching the repository at that edge, showing the result) is theirs.
//
// The steps:
//   1. Alignment: every reference is shifted onto the sample by its smoothed
//      derivative over the comparison window (at most the alignment bound
//      away); the sample itself never moves.
//   2. Ranking: every reference is compared with the sample over the part
//      of the window both cover, by the angle between the centred curves
//      (each minus its mean, so the flat post-edge that every normalised
//      curve shares weighs nothing and the edge's shape and features
//      decide). Smaller angles rank first.
//   3. Fit: the best `top` ranked references are fitted as a linear
//      combination of up to the fit's number of components (spectrum/lcf.h:
//      the component rule, the calibrated errors and the library report
//      that groups references the sample cannot tell apart).
// Each step's method is a setting (IdentifySettings); the defaults are the
// ones above.
#pragma once

#include "spectrum/lcf.h"
#include "spectrum/ranking.h"
#include "spectrum/spectrum.h"

#include <QList>
#include <QString>

// References fitted by default: the best five ranked.
constexpr int kIdentifyDefaultTop = 5;

struct IdentifySettings
{
    IdentifySettings();

    CompareMethods ranking; // alignment (on by default, by derivative) and similarity (centred)
    double beforeEv = 50.0; // the comparison window: edge - beforeEv .. edge + afterEv
    double afterEv = 150.0;
    int top = kIdentifyDefaultTop; // the best ranked references fitted
    bool fit = true;               // false: rank only
    LcfSettings fitSettings;       // the fit (its range relative to the edge, components, shift bound)
};

struct IdentifyResult
{
    enum class Status {
        Identified,          // ranked (and, when asked, fitted)
        SampleNotNormalised, // the sample does not normalise
        SampleOutsideWindow, // the sample has too little data in the comparison window (or an abnormal norm)
        NoReferences         // no reference given, or none could be ranked
    };
    Status status = Status::NoReferences;
    double edgeEv = 0.0;           // the edge the window and the fit range are centred on
    SpectrumComparison comparison; // positions are into the references given
    // The references fitted (positions into the references given), best
    // ranked first; the fit's reference indices are into this list.
    QList<int> fitted;
    bool fitRan = false;
    LcfResult fit;
};

// Ranks `references` against `sample` and fits the best ones, centred on
// `edgeEv` (the sample's edge energy). Aligning shifts the references (their
// dx), as Compare does in the viewer; comparing and fitting normalise each
// spectrum at its shift. `fitControl` lets a window show the fit's progress
// and stop it.
IdentifyResult identifySample(XafsSpectrum &sample, const QList<XafsSpectrum *> &references, double edgeEv,
                              const IdentifySettings &settings = IdentifySettings(),
                              const LcfControl &fitControl = LcfControl());

// The names of the methods of `settings`, for a report line ("derivative
// alignment, centred similarity").
QString identifyMethodsText(const IdentifySettings &settings);
