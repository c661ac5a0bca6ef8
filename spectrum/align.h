// Peak alignment: every spectrum is shifted so that its first peak above
// the edge (the first maximum of the smoothed normalised curve above a
// threshold) falls where the first spectrum with such a peak has it, unless
// that moves it by more than a bound (20 eV by default): a spectrum whose
// peak lies further from the reference's is of another edge or badly
// calibrated, and keeps its shift. The viewer gathers the shown works,
// calls alignSpectra and writes each shift text into the work's shift
// field.
//
// A shift an alignment sets is the spectrum's alignment: it goes on top of
// its calibration (Spectrum::calibrationShiftEv), which it never changes.
#pragma once

#include "spectrum/spectrum.h"

#include <QList>
#include <QString>

// The most an alignment moves a spectrum by default, eV: the bound of the
// first-peak alignment and the range alignByDerivative looks in.
constexpr double kDefaultMaxShiftEv = 20.0;

// The first index j (0 .. n - 2) with s[j] > threshold and s[j] >= s[j + 1];
// -1 when there is none.
int firstPeakIndex(const QList<double> &s, double threshold);

struct PeakShift
{
    enum Status {
        NotNormalised, // keeps its shift
        TooFewPoints,  // one point or none; keeps its shift
        NoPeak,        // never above the threshold with a maximum; keeps its shift
        Reference,     // its peak is the reference; keeps its shift
        Shifted,       // gets shift (as shiftText)
        NoTargetPeak,  // has a peak, but the chosen target has none; keeps its shift
        BeyondBound    // its peak lies further than the bound from the reference's; keeps its shift
    };
    int position = -1;
    Status status = NotNormalised;
    double peakEnergy = 0.0; // stored energy of the peak point
    double shift = 0.0;      // peakEnergy - reference energy
    QString shiftText;       // shift as written into the shift field ('g', 6)
    double distance = 0.0;   // BeyondBound: its shown peak less the reference's, eV
};

// The note of a spectrum the alignment left where it was because of the
// bound: "peak 4437.5 eV from the target's: not aligned" (the reference's
// without a target); empty for any other status.
QString peakShiftNote(const PeakShift &item, bool toTarget);

struct PeakAlignment
{
    int reference = -1; // position of the reference, -1 when none
    double referenceEnergy = 0.0;
    QList<PeakShift> results; // one per spectrum, in list order
};

// Copies each spectrum's dx into its norm, normalises it and smooths the
// normalised curve; shifts nothing itself.
//
// Without a target (target < 0) the reference is the first spectrum with a
// peak. With one, the target is the reference and is never moved: the
// others are shifted so that their peaks fall where the target shows its
// peak (its stored peak energy less its own shift); when the target has no
// peak (or does not normalise) nothing is shifted. A spectrum that would
// move by more than maxShiftEv is BeyondBound; a bound that is not finite
// (infinity) bounds nothing.
PeakAlignment alignSpectra(const QList<XafsSpectrum *> &shown, double threshold, int target = -1,
                           double maxShiftEv = kDefaultMaxShiftEv);

// A shift as the work's shift field shows it: QString::number(shift, 'g', 6).
QString shiftText(double shift);

// Derivative alignment: each spectrum is shifted so that the smoothed
// derivative of its normalised curve agrees best with the reference's over
// the comparison window. Sturdier than the first peak on noisy data or
// sloped, rescaled spectra, since it weighs the whole edge and every feature
// in the window rather than one point.
//
// For every spectrum q (not the reference), with h the grid step:
//   1. The normalised curves of reference and q are sampled at step h
//      (shown energies) and smoothed by a moving mean of 2 * 5 + 1 samples
//      (about 3 eV), twice; their derivatives are central differences.
//   2. Every shift s = k h with |s| <= maxShiftEv is scored by the cosine
//      between the reference's derivative on the window and q's at the
//      window's energies + s, both taken at every 6th window energy (the
//      smoothed derivatives hold next to nothing finer than that).
//      Only the window energies where both curves have measured points
//      under the whole smoothing window count (never values extrapolated
//      beyond a spectrum's ends); a shift whose overlap is too small by the
//      rule of the comparison (compare.h: kMinOverlapPoints,
//      kMinOverlapFraction) is not taken. Where both cover the window and
//      the shifts, this is the whole window.
//   3. The best k is refined by the vertex of the parabola through its
//      neighbours' scores (at most half a step either way).
//   4. q's shift becomes its current shift + s: q's shown curve then falls
//      on the reference's.

// How spectra are aligned before a comparison.
enum class AlignMethod {
    FirstPeak, // the first peak above a threshold (alignSpectra)
    Derivative // the smoothed derivatives (alignByDerivative)
};

// The most whole steps alignByDerivative tries either way (as many as the
// points comparisonGrid makes at most, 1.26 MeV at 0.3 eV). A wider bound
// is no shift a scan can have and would take gigabytes of scores, so it
// aligns nothing, as a bound that is not finite does.
constexpr int kMaxShiftSteps = 1 << 22;

struct DerivativeShift
{
    enum class Status {
        NotNormalised, // keeps its shift
        Flat,          // no derivative on the window (or no window); keeps its shift
        Reference,     // keeps its shift
        Shifted        // gets shift (as shiftText)
    };
    int position = -1;
    Status status = Status::NotNormalised;
    double found = 0.0;     // eV the curve moved, within +-maxShiftEv
    double shift = 0.0;     // the new shift: the old one + found
    QString shiftText;      // shift as written into the shift field ('g', 6)
    double agreement = 0.0; // the cosine at the best whole step
    bool atBound = false;   // the best shift is the bound itself: likely no match
};

struct DerivativeAlignment
{
    int reference = -1;             // -1 when the reference does not normalise or is flat
    QList<DerivativeShift> results; // one per spectrum, in list order
};

// Aligns every spectrum of `shown` to shown[reference] on the energies of
// `grid` (its first energy and the step between its first two). Copies each
// spectrum's dx into its norm and normalises it; shifts nothing itself.
DerivativeAlignment alignByDerivative(const QList<XafsSpectrum *> &shown, int reference, const QList<double> &grid,
                                      double maxShiftEv = kDefaultMaxShiftEv);

// The samples of a curve at start + i * step, i = 0 .. count - 1, as
// Spectrum::valueAt gives them when the curve's energies rise (on others,
// the line of a segment near each energy).
void sampleUniform(const Spectrum &s, double start, double step, qsizetype count, double *out);

// The smoothed derivative alignByDerivative compares, of samples f taken at
// even steps: a moving mean of 2h + 1 samples applied twice, then central
// differences (in units of one step), at the samples from .. to - 1 into
// out[0 .. to - from - 1]. Every window there must be whole: from >= 2h + 1
// and to <= (samples in f) - 2h - 1, with from < to; `differences` is
// scratch of at least to + h values.
void derivativeInside(const double *f, qsizetype from, qsizetype to, int h, double *differences, double *out);
