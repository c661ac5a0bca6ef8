// Energy calibration: the shift that puts a spectrum's edge where a
// reference spectrum (a foil measured alongside) or the table has it. The
// shift becomes the spectrum's calibration (Spectrum::calibrationShiftEv),
// under any alignment a comparison adds later; a fit uses the spectrum at
// its calibration. Shifts follow the spectrum's convention: a point stored
// at x is shown at x - shift, so a spectrum whose edge lies 2 eV above the
// reference's gets a shift of +2 eV.
#pragma once

#include "spectrum/spectrum.h"

#include <QList>
#include <QString>

// The most a calibration moves a spectrum by default, eV: a spectrum whose
// edge lies further from the reference's is of another edge or element.
constexpr double kDefaultCalibrationBoundEv = 20.0;

// The energies around the reference's edge the derivative alignment of a
// calibration compares, eV below and above it.
constexpr double kCalibrationBelowEv = 30.0;
constexpr double kCalibrationAboveEv = 70.0;

struct Calibration
{
    enum class Status {
        Calibrated,             // shiftEv is the new calibration
        NotNormalised,          // the spectrum does not normalise; nothing changed
        ReferenceNotNormalised, // the reference does not normalise; nothing changed
        NoTabulatedEdge,        // no tabulated edge to calibrate to; nothing changed
        NoMatch,                // the derivatives have nothing in common on the window
        BeyondBound             // the edges lie further apart than the bound; nothing changed
    };
    Status status = Status::NotNormalised;
    double edgeEv = 0.0;       // the spectrum's e0 as shown before, eV
    double targetEv = 0.0;     // where it goes: the reference's e0 as shown, or the tabulated edge
    double movedEv = 0.0;      // how far the spectrum moved (the change of its shift)
    double shiftEv = 0.0;      // its calibration shift afterwards
    double agreement = 0.0;    // to a reference: the cosine of the derivatives at the shift found
};

// "calibrated", "not normalised", "the reference does not normalise", "no
// tabulated edge", "no match with the reference", "the edges lie 45.2 eV
// apart (the bound is 20 eV): not calibrated".
QString calibrationText(const Calibration &c, double boundEv = kDefaultCalibrationBoundEv);

// Shifts `s` so that the smoothed derivative of its normalised curve agrees
// best with the reference's on reference e0 - 30 .. + 70 eV (the derivative
// alignment of a comparison, align.h, within +-boundEv); BeyondBound when
// the e0 of the two lie further apart than boundEv. The reference keeps its
// shift.
Calibration calibrateToReference(XafsSpectrum &s, XafsSpectrum &reference,
                                 double boundEv = kDefaultCalibrationBoundEv);

// Shifts `s` so that its e0 (as its normalisation finds it) falls on
// tabulatedEv; NoTabulatedEdge when tabulatedEv is not above 0.
Calibration calibrateToEdge(XafsSpectrum &s, double tabulatedEv, double boundEv = kDefaultCalibrationBoundEv);

// While it lives, every spectrum given is at its calibration alone (dx =
// calibrationShiftEv, the normalised copy with it), as a fit takes the
// spectra: an alignment an earlier comparison added does not move them.
// Their shifts come back when it ends. The lines and normalised curves stay
// as fitted (a shift does not refit them).
class AtCalibration
{
public:
    explicit AtCalibration(const QList<XafsSpectrum *> &spectra);
    ~AtCalibration();
    AtCalibration(const AtCalibration &) = delete;
    AtCalibration &operator=(const AtCalibration &) = delete;

private:
    QList<XafsSpectrum *> m_spectra;
    QList<double> m_shifts;
};
