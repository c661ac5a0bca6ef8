/*
 * Moves a spectrum in energy so that its edge lands on a reference's edge or on a tabulated one.
 * Both ways normalise first, because the edge comes from the normalisation, refuse edges further
 * apart than the bound, and end in one shared step that adds the move to the calibration and fills
 * in the result. A separate scope guard puts spectra at their calibration alone and gives their
 * shifts back when it ends.
 */
#include "spectrum/calibrate.h"

#include "spectrum/align.h"
#include "spectrum/compare.h"

#include <cmath>

namespace {

// The shown e0 of a normalised spectrum.
double shownEdge(const XafsSpectrum &s)
{
    return s.e0 - s.dx;
}

// Moves `s` by `moved` eV: its calibration and its shift grow by as much.
void moveBy(XafsSpectrum &s, double moved, Calibration &c)
{
    // The normalised copy carries its own dx, so it is brought level once the calibration has
    // changed; otherwise the two curves would be shown at different energies.
    s.setCalibrationShift(s.calibrationShiftEv + moved);
    s.norm.dx = s.dx;
    c.movedEv = moved;
    c.shiftEv = s.calibrationShiftEv;
    c.status = Calibration::Status::Calibrated;
}

} // namespace

QString calibrationText(const Calibration &c, double boundEv)
{
    switch (c.status) {
    case Calibration::Status::Calibrated:
        break;
    case Calibration::Status::NotNormalised:
        return QStringLiteral("not normalised");
    case Calibration::Status::ReferenceNotNormalised:
        return QStringLiteral("the reference does not normalise");
    case Calibration::Status::NoTabulatedEdge:
        return QStringLiteral("no tabulated edge");
    case Calibration::Status::NoMatch:
        return QStringLiteral("no match with the reference");
    case Calibration::Status::BeyondBound:
        return QStringLiteral("the edges lie %1 eV apart (the bound is %2 eV): not calibrated")
            .arg(QString::number(c.edgeEv - c.targetEv, 'g', 6), QString::number(boundEv, 'g', 6));
    }
    return QStringLiteral("calibrated");
}

Calibration calibrateToReference(XafsSpectrum &s, XafsSpectrum &reference, double boundEv)
{
    Calibration c;
    if (!reference.normaliseWithShift()) {
        c.status = Calibration::Status::ReferenceNotNormalised;
        return c;
    }
    // The status still holds its default, NotNormalised, so a plain return reports this case.
    if (!s.normaliseWithShift())
        return c;
    c.edgeEv = shownEdge(s);
    c.targetEv = shownEdge(reference);
    // Edges further apart than the bound are not one edge calibrated
    // differently (and would be matched on anything the window holds).
    if (!(std::fabs(c.edgeEv - c.targetEv) <= boundEv)) {
        c.status = Calibration::Status::BeyondBound;
        return c;
    }
    const QList<double> grid = comparisonGrid(c.targetEv, kCalibrationBelowEv, kCalibrationAboveEv);
    // The reference goes first and is named by index 0, so the result for s is the one at index 1.
    const DerivativeAlignment a = alignByDerivative({&reference, &s}, 0, grid, boundEv);
    const DerivativeShift &d = a.results.at(1);
    if (a.reference < 0 || d.status != DerivativeShift::Status::Shifted) {
        c.status = Calibration::Status::NoMatch;
        return c;
    }
    // A shift found at the limit of the search may have its true best beyond it, so it is not
    // applied.
    if (d.atBound) {
        c.status = Calibration::Status::BeyondBound;
        return c;
    }
    c.agreement = d.agreement;
    moveBy(s, d.found, c);
    return c;
}

Calibration calibrateToEdge(XafsSpectrum &s, double tabulatedEv, double boundEv)
{
    Calibration c;
    if (!(tabulatedEv > 0)) {
        c.status = Calibration::Status::NoTabulatedEdge;
        return c;
    }
    if (!s.normaliseWithShift())
        return c;
    c.edgeEv = shownEdge(s);
    c.targetEv = tabulatedEv;
    // An edge shown at 7114 eV with a target of 7112 gives +2; points are shown at x - dx, so the
    // edge then falls on 7112.
    const double moved = c.edgeEv - c.targetEv;
    if (!(std::fabs(moved) <= boundEv)) {
        c.status = Calibration::Status::BeyondBound;
        return c;
    }
    moveBy(s, moved, c);
    return c;
}

// The pointers are kept but not owned: the spectra must outlive this object, whose destructor
// writes to them.
AtCalibration::AtCalibration(const QList<XafsSpectrum *> &spectra)
    : m_spectra(spectra)
{
    for (XafsSpectrum *s : spectra) {
        m_shifts.append(s->dx);
        s->dx = s->calibrationShiftEv;
        s->norm.dx = s->dx;
    }
}

AtCalibration::~AtCalibration()
{
    for (qsizetype i = 0; i < m_spectra.size(); ++i) {
        m_spectra.at(i)->dx = m_shifts.at(i);
        m_spectra.at(i)->norm.dx = m_shifts.at(i);
    }
}
