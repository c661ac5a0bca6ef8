/*
 * Lets the user pick a calibration target and a bound, and shows the resulting shift before it is
 * applied. Each change of a control leads to recompute(), which calibrates fresh copies of the
 * subject and, if chosen, of the reference, keeps the outcome in m_calibration, writes the result
 * line and enables the OK button to match. The subject itself is never altered, so the owner has
 * to apply the shift after the dialog is accepted.
 */
#include "spectrum/gui/calibratedialog.h"

#include "ui_calibratedialog.h"

#include <QPushButton>

namespace {

QString energyText(double ev)
{
    return QString::number(ev, 'f', 2);
}

// A shift with its sign, as a user compares shifts.
QString signedText(double ev)
{
    // A negative number brings its own sign, so only the plus is added: 1.5 gives "+1.50", 0 gives
    // "+0.00" and -1.5 gives "-1.50".
    return (ev >= 0 ? QStringLiteral("+") : QString()) + QString::number(ev, 'f', 2);
}

// A copy of `s` at its calibration alone: an alignment (a Compare's or
// Align Peaks') plays no part in finding a calibration.
XafsSpectrum atCalibration(const XafsSpectrum &s)
{
    XafsSpectrum copy = s;
    // The shift is held both in the spectrum and in its normalised part, and the two are set
    // together so that they agree.
    copy.dx = copy.calibrationShiftEv;
    copy.norm.dx = copy.dx;
    return copy;
}

} // namespace

CalibrateDialog::CalibrateDialog(const QString &subjectLabel, const XafsSpectrum &subject,
                                 const QList<CalibrationReference> &references, const QString &edgeName,
                                 double tabulatedEv, QWidget *parent)
    : QDialog(parent),
      ui(std::make_unique<Ui::CalibrateDialog>()),
      m_subject(subject),
      m_references(references),
      m_edgeName(edgeName),
      m_tabulatedEv(tabulatedEv)
{
    ui->setupUi(this);
    ui->subjectLabel->setText(
        tr("Calibrate %1 (calibration shift now %2 eV)").arg(subjectLabel, signedText(subject.calibrationShiftEv)));
    for (const CalibrationReference &r : references)
        ui->referenceChoice->addItem(r.label);
    const bool hasReferences = !references.isEmpty();
    ui->toReferenceChoice->setEnabled(hasReferences);
    ui->referenceChoice->setEnabled(hasReferences);
    const bool hasEdge = tabulatedEv > 0;
    ui->edgeLabel->setText(hasEdge ? tr("%1 %2 eV").arg(edgeName, energyText(tabulatedEv)) : tr("no tabulated edge"));
    ui->toEdgeChoice->setEnabled(hasEdge);
    // With nothing to align to, the form moves to the edge. This happens before the signals are
    // connected, so m_toReference is set by hand below and the closing recompute() fills in the
    // first result.
    if (!hasReferences && hasEdge)
        ui->toEdgeChoice->setChecked(true);
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Calibrate"));

    m_toReference = hasReferences; // the form starts on a reference where there is one
    // This button's toggled signal fires both when it is switched on and when it is switched off,
    // so one connection keeps m_toReference right for both choices.
    connect(ui->toReferenceChoice, &QRadioButton::toggled, this, [this](bool on) {
        m_toReference = on;
        recompute();
    });
    connect(ui->referenceChoice, &QComboBox::currentIndexChanged, this, &CalibrateDialog::recompute);
    connect(ui->boundField, &QDoubleSpinBox::valueChanged, this, &CalibrateDialog::recompute);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    recompute();
}

CalibrateDialog::~CalibrateDialog() = default;

void CalibrateDialog::chooseReference(int index)
{
    ui->toReferenceChoice->setChecked(true);
    ui->referenceChoice->setCurrentIndex(index);
    // Called outright because the controls signal changes only: choosing what is already chosen
    // would otherwise not ask the reference for its spectrum again.
    recompute();
}

void CalibrateDialog::chooseTabulatedEdge()
{
    ui->toEdgeChoice->setChecked(true);
    recompute();
}

void CalibrateDialog::setBoundEv(double boundEv)
{
    // The field's valueChanged signal does the recomputing. The field also holds the value to its
    // own range and decimals, so boundEv() may return a slightly different number.
    ui->boundField->setValue(boundEv);
}

double CalibrateDialog::boundEv() const
{
    return ui->boundField->value();
}

void CalibrateDialog::recompute()
{
    XafsSpectrum subject = atCalibration(m_subject);
    const int index = ui->referenceChoice->currentIndex();
    if (!m_toReference) {
        m_calibration = calibrateToEdge(subject, m_tabulatedEv, boundEv());
    } else if (const XafsSpectrum *found = index >= 0 ? m_references.at(index).spectrum() : nullptr) {
        XafsSpectrum reference = atCalibration(*found);
        m_calibration = calibrateToReference(subject, reference, boundEv());
    } else {
        m_calibration = Calibration();
        m_calibration.status = Calibration::Status::ReferenceNotNormalised;
    }
    ui->resultLabel->setText(resultText());
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(isCalibrated());
}

QString CalibrateDialog::resultText() const
{
    const Calibration &c = m_calibration;
    // Every status but Calibrated returns its own text here. A status added without a case would
    // drop through to the "Shift found" text below.
    switch (c.status) {
    case Calibration::Status::Calibrated:
        break;
    case Calibration::Status::NotNormalised:
        return tr("Not calibrated: the spectrum does not normalise.");
    case Calibration::Status::ReferenceNotNormalised:
        return tr("Not calibrated: the reference does not normalise (or is gone).");
    case Calibration::Status::NoTabulatedEdge:
        return tr("Not calibrated: no tabulated edge.");
    case Calibration::Status::NoMatch:
        return tr("Not calibrated: the derivatives have nothing in common with the reference's.");
    case Calibration::Status::BeyondBound:
        return tr("Not calibrated: the edges lie %1 eV apart (the bound is %2 eV).")
            .arg(signedText(c.edgeEv - c.targetEv), QString::number(boundEv(), 'g', 6));
    }
    // The shift found is taken off the energy: with an edge at 8980.5 and 1.5 moved, the line
    // reads +1.50 eV, from 8980.50 to 8979.00 eV. The last number is the whole calibration shift
    // to store, not the step just found.
    QString text =
        tr("Shift found: %1 eV; the edge moves from %2 to %3 eV; calibration shift %4 eV.")
            .arg(signedText(c.movedEv), energyText(c.edgeEv), energyText(c.edgeEv - c.movedEv), signedText(c.shiftEv));
    // The agreement belongs to the alignment of derivatives, so it is left out for a tabulated
    // edge.
    if (m_toReference)
        text += QLatin1Char(' ') + tr("Agreement of the derivatives: %1.").arg(QString::number(c.agreement, 'f', 4));
    return text;
}

QString CalibrateDialog::targetText() const
{
    if (m_toReference)
        return ui->referenceChoice->currentText();
    // Gives the energy two decimals, as in "Cu K 8979.00 eV".
    return tr("%1 %2 eV").arg(m_edgeName, energyText(m_tabulatedEv));
}
