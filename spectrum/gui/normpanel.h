// NormPanel: the normalisation settings of one spectrum, as a user fixes
// them: e0, the pre-edge and post-edge regions (eV relative to e0), the edge
// step, each "auto" (empty) or a number, and the method. The panel edits a
// NormalisationParameters value and a NormalisationMode; it holds neither:
// the owner shows a work's settings with showParameters(), what the method
// made of them with showOutcome(), and applies what the panel emits through
// the work's setter.
//
// Every field is checked as it is typed: a text that is no number (or a
// number out of its range, or a region given by one end, or one that ends
// before it starts) marks the field and says why in the panel; such
// settings are never emitted. The auto values the method found are the
// fields' placeholder texts. Two buttons ask the owner to calibrate the work
// and to merge the ticked works.
#pragma once

#include "spectrum/spectrum.h"

#include <QFrame>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

namespace Ui {
class NormPanel;
}
class QLineEdit;

// The panel's number fields.
enum class NormField { E0, Step, PreFrom, PreTo, PostFrom, PostTo };
constexpr int kNormFieldCount = 6;

// The method choices, in the order the panel lists them (the words of the
// NORMALISATION key): adaptive, fallback, strict.
NormalisationMode normalisationModeAt(int index);
int normalisationModeIndex(NormalisationMode mode);

class NormPanel : public QFrame
{
    Q_OBJECT

public:
    explicit NormPanel(QWidget *parent = nullptr);
    ~NormPanel() override;

    // Shows the settings of the work named `subject` ("Local:3 feo.xdi"):
    // the fixed values in the fields (a value not fixed: empty), the method
    // chosen; forgets earlier problems and placeholders. Enables the panel.
    void showParameters(const QString &subject, const NormalisationParameters &p, NormalisationMode mode);
    // Shows what normalisation made of `s` with its settings: the values the
    // method found as the placeholder texts of the fields left to it, and a
    // line with the method, e0, step and lines, or why it did not normalise.
    void showOutcome(const XafsSpectrum &s);
    // No work is chosen: the fields are emptied and off (Merge M-Ticked…,
    // which needs no chosen work, stays on).
    void showNoWork();

    // The fields as settings and the method chosen; false, with the reason
    // in problem(), when a field is not accepted.
    bool readParameters(NormalisationParameters &p) const;
    NormalisationMode mode() const;
    // Why the fields are not accepted (the first problem); empty when they are.
    const QString &problem() const { return m_problem; }
    // Whether the text of field `f` is accepted (auto or a fitting number).
    bool isAccepted(NormField f) const { return m_accepted.at(size_t(f)); }
    // The line showOutcome wrote.
    QString outcomeText() const;
    // A work's settings are shown (showParameters since the last showNoWork).
    bool hasWork() const;

signals:
    // Apply (or Return in a field, or a method chosen) with accepted fields.
    void parametersChosen(const NormalisationParameters &p, NormalisationMode mode);
    // Apply to All Shown with accepted fields.
    void parametersChosenForAllShown(const NormalisationParameters &p, NormalisationMode mode);
    // Calibrate… and Merge M-Ticked… were pressed.
    void calibrateRequested();
    void mergeRequested();

private:
    // The fields as read: the settings, which fields are accepted, and the
    // problems in field order.
    struct Reading
    {
        NormalisationParameters parameters;
        std::array<bool, kNormFieldCount> accepted{};
        QStringList problems;
    };
    Reading readFields() const;
    QLineEdit *fieldOf(NormField f) const;
    // Checks every field, marks those not accepted and shows the first
    // problem; true when all are accepted.
    bool check();
    void markField(NormField f, bool accepted);
    void apply();
    void applyToAllShown();
    void clearFields();
    void setWorkControlsEnabled(bool enabled);

    std::unique_ptr<Ui::NormPanel> ui;
    std::array<bool, kNormFieldCount> m_accepted;
    QString m_problem;
    // Set while the panel fills its own fields, so that doing so applies nothing.
    bool m_filling = false;
};
