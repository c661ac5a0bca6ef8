// CalibrateDialog: calibrates the energy of one spectrum, to a reference
// spectrum (a foil measured alongside, by the derivative alignment of
// spectrum/calibrate.h) or to the tabulated energy of its edge, and shows the
// shift found before anything changes. It works on copies, each at its
// calibration alone (an alignment a comparison added plays no part): the
// owner reads calibration() after the dialog is accepted and
// makes calibration().shiftEv the spectrum's calibration shift.
#pragma once

#include "spectrum/calibrate.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class CalibrateDialog;
}

// A spectrum the dialog offers as the reference. `spectrum` is asked for it
// each time it is needed (null: it is gone), so that a list of works may
// change while the dialog is open.
struct CalibrationReference
{
    QString label;
    std::function<const XafsSpectrum *()> spectrum;
};

class CalibrateDialog : public QDialog
{
    Q_OBJECT

public:
    // `subject` is copied; `edgeName` ("Cu K") and `tabulatedEv` name the
    // tabulated edge (tabulatedEv not above 0: there is none, and the choice
    // says "no tabulated edge").
    CalibrateDialog(const QString &subjectLabel, const XafsSpectrum &subject,
                    const QList<CalibrationReference> &references, const QString &edgeName, double tabulatedEv,
                    QWidget *parent = nullptr);
    ~CalibrateDialog() override;

    // The choices, as the controls make them.
    void chooseReference(int index);
    void chooseTabulatedEdge();
    void setBoundEv(double boundEv);
    double boundEv() const;

    // What calibrating the subject to the current choice comes to.
    const Calibration &calibration() const { return m_calibration; }
    bool isCalibrated() const { return m_calibration.status == Calibration::Status::Calibrated; }
    // The result line the dialog shows.
    QString resultText() const;
    // What it is calibrated to, for the log: the reference's label, or the
    // edge and its energy ("Cu K 8979 eV").
    QString targetText() const;

private:
    // Calibrates a copy of the subject to the current choice and shows it.
    void recompute();

    std::unique_ptr<Ui::CalibrateDialog> ui;
    XafsSpectrum m_subject;
    QList<CalibrationReference> m_references;
    QString m_edgeName;
    double m_tabulatedEv = 0.0;
    Calibration m_calibration;
    bool m_toReference = false; // to the chosen reference, else to the tabulated edge
};
