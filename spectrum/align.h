// Peak alignment: every spectrum is shifted so that its first peak above
// the edge (the first maximum of the smoothed normalised curve above a
// threshold) falls where the first spectrum with such a peak has it. The
// viewer gathers the shown works, calls alignSpectra and writes each
// shift text into the work's shift field.
#pragma once

#include "spectrum/spectrum.h"

#include <QList>
#include <QString>

// The first index j (0 .. n - 2) with s[j] > threshold and s[j] >= s[j + 1];
// -1 when there is none.
int firstPeakIndex(const QList<double> &s, double threshold);

struct PeakShift
{
    enum Status {
        NotNormalised,   // keeps its shift
        TooFewPoints,    // one point or none; keeps its shift
        NoPeak,          // never above the threshold with a maximum; keeps its shift
        Reference,       // its peak is the reference; keeps its shift
        Shifted          // gets shift (as shiftText)
    };
    int position = -1;
    Status status = NotNormalised;
    double peakEnergy = 0.0;   // stored energy of the peak point
    double shift = 0.0;        // peakEnergy - reference energy
    QString shiftText;         // shift as written into the shift field ('g', 6)
};

struct PeakAlignment
{
    int reference = -1;              // position of the reference, -1 when none
    double referenceEnergy = 0.0;
    QList<PeakShift> results;        // one per spectrum, in list order
};

// Copies each spectrum's dx into its norm, normalises it and smooths the
// normalised curve; shifts nothing itself.
PeakAlignment alignSpectra(const QList<XafsSpectrum *> &shown, double threshold);

// A shift as the work's shift field shows it: QString::number(shift, 'g', 6).
QString shiftText(double shift);
