// Compare as a whole: optionally align the spectra, then rank them against
// a target, with the alignment and the similarity measure chosen.
#pragma once

#include "spectrum/align.h"
#include "spectrum/compare.h"

#include <QList>
#include <QPair>
#include <QString>

// How spectra are aligned and ranked. The defaults are what the viewer's
// Compare does without "Auto Align Peaks": no alignment, the angle.
struct CompareMethods
{
    bool align = false;
    AlignMethod alignMethod = AlignMethod::FirstPeak;
    double alignThreshold = 0.9;            // first peak: normalised level
    double maxShiftEv = kDefaultMaxShiftEv; // either alignment: the most it moves a spectrum
    SimilarityMetric metric = SimilarityMetric::Angle;
};

// With `align`, shifts the spectra first: by the first peak as the viewer's
// alignment does with a target (onto the target's peak; nothing when the
// target has none; the target itself never moves), or by the derivative
// to shown[target] over `grid`. Each shift goes through its text as the
// work's shift field holds it. Then ranks against shown[target] on `grid`
// with the metric. The positions of spectra whose derivative shift is the
// bound itself (likely no match) go to `atBound`; the notes of spectra the
// first-peak alignment left where they were ("peak 4437.5 eV from the
// target's: not aligned"), by position, to `notAligned`.
SpectrumComparison alignAndCompare(const QList<XafsSpectrum *> &shown, int target, const CompareMethods &methods,
                                   const QList<double> &grid, QList<int> *atBound = nullptr,
                                   QList<QPair<int, QString>> *notAligned = nullptr);
