/*
 * Optionally shifts the given spectra in place, then compares them with the one at the target
 * position. The alignment functions hand back a status and a shift text for each position; the
 * texts are written into the spectra first, so the comparison sees the shifted ones.
 */
#include "spectrum/ranking.h"

namespace {

// Sets a spectrum's shift as the shift field does: from its text. The new
// shift is the spectrum's alignment on top of its calibration (dx less
// calibrationShiftEv), which stays.
void setShift(XafsSpectrum *s, const QString &text)
{
    // The normalised copy has a shift of its own, so both are set together; text that is no number
    // gives 0.
    s->dx = text.toDouble();
    s->norm.dx = s->dx;
}

void alignFirstPeaks(const QList<XafsSpectrum *> &shown, int target, double threshold, double maxShiftEv,
                     QList<QPair<int, QString>> *notAligned)
{
    const PeakAlignment a = alignSpectra(shown, threshold, target, maxShiftEv);
    for (const PeakShift &p : a.results) {
        if (p.status == PeakShift::Shifted)
            setShift(shown.at(p.position), p.shiftText);
        else if (p.status == PeakShift::BeyondBound && notAligned)
            notAligned->append({p.position, peakShiftNote(p, target >= 0)});
    }
}

void alignDerivatives(const QList<XafsSpectrum *> &shown, int target, double maxShiftEv, const QList<double> &grid,
                      QList<int> *atBound)
{
    const DerivativeAlignment a = alignByDerivative(shown, target, grid, maxShiftEv);
    for (const DerivativeShift &d : a.results) {
        if (d.status != DerivativeShift::Status::Shifted)
            continue;
        setShift(shown.at(d.position), d.shiftText);
        // A shift at the bound has already been applied above; its position is only reported.
        if (d.atBound && atBound)
            atBound->append(d.position);
    }
}

} // namespace

SpectrumComparison alignAndCompare(const QList<XafsSpectrum *> &shown, int target, const CompareMethods &methods,
                                   const QList<double> &grid, QList<int> *atBound,
                                   QList<QPair<int, QString>> *notAligned)
{
    // The threshold serves the first-peak method only. Each method fills its own list, appending
    // without clearing it.
    if (methods.align && methods.alignMethod == AlignMethod::FirstPeak)
        alignFirstPeaks(shown, target, methods.alignThreshold, methods.maxShiftEv, notAligned);
    else if (methods.align)
        alignDerivatives(shown, target, methods.maxShiftEv, grid, atBound);
    return compareSpectra(shown, target, grid, methods.metric);
}
