// The fit settings panel: fields for the settings of a FitSetup (fit range
// from and to, eV from the edge; components up to K; the shift bound and
// whether each reference has its own; the weights' sum; the grouping of
// alike references and its calibration shift; the error method), with a
// button for the configured settings again.
//
// The panel holds no settings of its own: the fields are read as they are
// typed (and marked while wrong), and what they hold is written to the
// setup when a number is entered (Return, or the field left), when a choice
// changes, and on commit() (the fit calls it before it reads the setup);
// the fields show the setup's value whenever it changes elsewhere. A number
// field whose text is not a number within its bounds (or a range whose end
// is not above its start) is marked, says why in the panel's problem line
// and its own tooltip, and leaves its setting in the setup as it was until
// it holds a valid value again.
#pragma once

#include "spectrum/fitsetup.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLineEdit;

namespace Ui {
class FitSettingsPanel;
}

class FitSettingsPanel : public QWidget
{
    Q_OBJECT

public:
    explicit FitSettingsPanel(QWidget *parent = nullptr);
    ~FitSettingsPanel() override;

    // The setup the panel edits (not owned; may be null).
    void setSetup(FitSetup *setup);
    FitSetup *setup() const { return m_setup; }

    // Writes what the fields hold to the setup (the marked ones left
    // out); true when every field is valid.
    bool commit();

    // True when every field holds a valid value (the setup then holds
    // what the fields show).
    bool isValid() const { return m_problem.isEmpty(); }
    // Why not, one sentence per marked field; empty when valid.
    const QString &problem() const { return m_problem; }

    // Reads a number as the user types it: in the user's locale or with a
    // decimal point; false when the text is not a finite number.
    static bool readNumber(const QString &text, double &value);

signals:
    void problemChanged(const QString &problem);

protected:
    void changeEvent(QEvent *event) override;

private:
    // Changes triggered in the panel: the settings the fields give (the
    // setup's where a field is marked), the marks and the problem line set.
    LcfSettings readFields();
    void restoreDefaults();
    // Changes triggered in the setup.
    void showSettings(const LcfSettings &settings);

    void markField(QLineEdit *field, const QString &reason);
    void setProblem(const QString &problem);

    std::unique_ptr<Ui::FitSettingsPanel> ui;
    QPointer<FitSetup> m_setup; // not owned
    QString m_problem;
    bool m_showing = false; // the fields are being filled from the setup
    bool m_writing = false; // the panel is writing to the setup
    bool m_shiftPerReference = false; // the boxes' choices, kept as they are toggled
    bool m_groupReferences = true;
};
