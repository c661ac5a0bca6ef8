/*
 * Keeps line edits, spin box, combo boxes and check boxes in step with the LcfSettings of a
 * FitSetup, in both directions. Values travel from the setup through showSettings into the fields,
 * and from the fields through readFields and commit back to the setup. Two flags keep these paths
 * from feeding each other: m_showing holds back commit while the fields are being filled, and
 * m_writing holds back showSettings while commit writes. Validity is not stored apart from the
 * text in m_problem, which readFields renews on each run.
 */
#include "spectrum/gui/fitsettingspanel.h"

#include "spectrum/fitsetup.h"

#include "ui_fitsettingspanel.h"

#include <QEvent>
#include <QLocale>
#include <QPalette>

#include <cmath>

namespace {

// Bounds of the number fields, as the configuration keys take them (eV).
constexpr double kRangeLimitEv = 1000.0;
constexpr double kShiftLimitEv = 100.0;

// Combo box rows.
enum SumRow { SumToOneRow, FreeSumRow };
// The values are compared with currentIndex(), so their order must be the order of the items in
// the form.
enum ErrorsRow { CorrelationRow, SpacingRow };

// Numbers as the rest of the window writes them: a decimal point, no
// group separators.
QString numberText(double value)
{
    // Six significant digits at most: 12.5 gives "12.5", and 0.1234567 gives "0.123457".
    return QString::number(value, 'g', 6);
}

} // namespace

bool FitSettingsPanel::readNumber(const QString &text, double &value)
{
    // The decimal point is tried first and the user's locale only when that fails. The finite test
    // is needed because QLocale also reads "inf" and "nan" as numbers. On failure `value` is left
    // untouched.
    const QString t = text.trimmed();
    bool ok = false;
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

FitSettingsPanel::FitSettingsPanel(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::FitSettingsPanel>())
{
    ui->setupUi(this);
    for (QLineEdit *field : {ui->FitFrom, ui->FitTo, ui->FitShift, ui->FitCalibration}) {
        // The form's own tooltip is kept as a property, because markField replaces the visible one
        // and has to find its way back to it.
        field->setProperty("baseToolTip", field->toolTip());
        // textEdited fires for the user's typing only, so setText() and clear() from this class
        // start no reading. Typing marks the field, and only editingFinished writes to the setup.
        connect(field, &QLineEdit::textEdited, this, &FitSettingsPanel::readFields);
        connect(field, &QLineEdit::editingFinished, this, &FitSettingsPanel::commit);
    }
    connect(ui->FitComponents, &QSpinBox::valueChanged, this, &FitSettingsPanel::commit);
    connect(ui->FitSum, &QComboBox::currentIndexChanged, this, &FitSettingsPanel::commit);
    connect(ui->FitErrors, &QComboBox::currentIndexChanged, this, &FitSettingsPanel::commit);
    ui->FitShiftPerReference->setChecked(m_shiftPerReference);
    ui->FitGroups->setChecked(m_groupReferences);
    // The member has to be set before commit(), since readFields takes this choice from the member
    // and not from the box.
    connect(ui->FitShiftPerReference, &QAbstractButton::toggled, this, [this](bool on) {
        m_shiftPerReference = on;
        commit();
    });
    connect(ui->FitGroups, &QAbstractButton::toggled, this, [this](bool on) {
        m_groupReferences = on;
        commit();
    });
    connect(ui->FitDefaults, &QAbstractButton::clicked, this, &FitSettingsPanel::restoreDefaults);
    ui->FitProblem->hide();
    setEnabled(false);
}

FitSettingsPanel::~FitSettingsPanel() = default;

void FitSettingsPanel::setSetup(FitSetup *setup)
{
    // Without this, a setup that was replaced but still lives would go on filling the fields.
    if (m_setup)
        disconnect(m_setup, nullptr, this, nullptr);
    m_setup = setup;
    setEnabled(setup != nullptr);
    if (!setup)
        return;
    connect(setup, &FitSetup::settingsChanged, this, &FitSettingsPanel::showSettings);
    // The fields start from the setup, whatever they held.
    for (QLineEdit *field : {ui->FitFrom, ui->FitTo, ui->FitShift, ui->FitCalibration})
        field->clear();
    showSettings(setup->settings());
}

void FitSettingsPanel::showSettings(const LcfSettings &s)
{
    if (m_writing)
        return; // the panel's own value: the fields show it already
    // setValue, setCurrentIndex and setChecked below emit the signals that are connected to
    // commit. Without the flag the first of them would write a half-filled panel back to the
    // setup.
    m_showing = true;
    // A field that reads as the value already keeps its text (the user may
    // have typed "3.0" for 3).
    const auto show = [](QLineEdit *field, double value) {
        double shown = 0.0;
        if (!readNumber(field->text(), shown) || shown != value)
            field->setText(numberText(value));
    };
    show(ui->FitFrom, s.fitFrom);
    show(ui->FitTo, s.fitTo);
    show(ui->FitShift, s.maxShift);
    show(ui->FitCalibration, s.calibrationShift);
    ui->FitComponents->setValue(s.maxComponents);
    ui->FitSum->setCurrentIndex(s.sumToOne ? SumToOneRow : FreeSumRow);
    ui->FitErrors->setCurrentIndex(s.errors == LcfErrorMethod::Spacing ? SpacingRow : CorrelationRow);
    m_shiftPerReference = s.shiftPerReference;
    m_groupReferences = s.groupReferences;
    ui->FitShiftPerReference->setChecked(s.shiftPerReference);
    ui->FitGroups->setChecked(s.groupReferences);
    m_showing = false;
    // The returned settings are not needed here; the call renews the marks, the problem line and
    // the enabled state of the group shift for the new values.
    readFields();
}

LcfSettings FitSettingsPanel::readFields()
{
    ui->FitCalibration->setEnabled(m_groupReferences);
    // Starting from the setup's settings is what lets a marked field keep its old setting:
    // whatever is not overwritten below goes back unchanged.
    LcfSettings s = m_setup ? m_setup->settings() : LcfSettings();
    QStringList problems;

    // One number field: its value within [low, high] eV, or the reason.
    const auto number = [&](QLineEdit *field, const QString &name, double low, double high, double &into) {
        // `into` is assigned only for a valid number. With a shift bound of 150 the field is
        // marked, as the limit is 100, and maxShift keeps the setup's value.
        double v = 0.0;
        QString reason;
        if (!readNumber(field->text(), v))
            reason = tr("%1: \"%2\" is not a number.").arg(name, field->text().trimmed());
        else if (v < low || v > high)
            reason = tr("%1: %2 is not from %3 to %4 eV.").arg(name, numberText(v), numberText(low), numberText(high));
        else
            into = v;
        markField(field, reason);
        if (!reason.isEmpty())
            problems << reason;
        return reason.isEmpty();
    };

    // The two ends are read into locals and taken as a pair only. With "100" and "80" both are
    // numbers within bounds, yet neither reaches the settings; nor does a good end while the other
    // is unreadable.
    double from = s.fitFrom;
    double to = s.fitTo;
    const bool fromRead = number(ui->FitFrom, tr("Fit range start"), -kRangeLimitEv, kRangeLimitEv, from);
    const bool toRead = number(ui->FitTo, tr("Fit range end"), -kRangeLimitEv, kRangeLimitEv, to);
    if (fromRead && toRead) {
        if (to > from) {
            s.fitFrom = from;
            s.fitTo = to;
        } else {
            const QString reason = tr("Fit range: the end %1 eV is not above the start %2 eV.")
                                       .arg(numberText(to), numberText(from));
            markField(ui->FitFrom, reason);
            markField(ui->FitTo, reason);
            problems << reason;
        }
    }
    number(ui->FitShift, tr("Shift bound"), 0.0, kShiftLimitEv, s.maxShift);
    // With grouping off the group shift is not read: its mark goes, its text cannot make the panel
    // invalid, and the setup's value stays.
    if (m_groupReferences)
        number(ui->FitCalibration, tr("Group shift"), 0.0, kShiftLimitEv, s.calibrationShift);
    else
        markField(ui->FitCalibration, QString());

    s.maxComponents = ui->FitComponents->value();
    s.sumToOne = ui->FitSum->currentIndex() != FreeSumRow;
    s.errors = ui->FitErrors->currentIndex() == SpacingRow ? LcfErrorMethod::Spacing : LcfErrorMethod::Correlation;
    s.shiftPerReference = m_shiftPerReference;
    s.groupReferences = m_groupReferences;

    setProblem(problems.join(QLatin1Char(' ')));
    return s;
}

bool FitSettingsPanel::commit()
{
    // A signal raised by showSettings ends here; only changes that come from the user or the
    // caller are written.
    if (m_showing)
        return isValid();
    const LcfSettings s = readFields();
    if (m_setup) {
        // setSettings can come back through settingsChanged. If showSettings ran then, it would
        // replace the text of a marked field, such as "abc", with the setup's value while the user
        // is still correcting it.
        m_writing = true;
        m_setup->setSettings(s);
        m_writing = false;
    }
    return isValid();
}

void FitSettingsPanel::restoreDefaults()
{
    if (!m_setup)
        return;
    m_setup->restoreConfigured();
    // The fields show the configured value even where it equals the held one.
    for (QLineEdit *field : {ui->FitFrom, ui->FitTo, ui->FitShift, ui->FitCalibration})
        field->clear();
    showSettings(m_setup->settings());
}

void FitSettingsPanel::markField(QLineEdit *field, const QString &reason)
{
    const QString base = field->property("baseToolTip").toString();
    if (reason.isEmpty()) {
        // An empty palette gives the field the inherited colours again.
        field->setPalette(QPalette());
        field->setToolTip(base);
        return;
    }
    QPalette marked = field->palette();
    marked.setColor(QPalette::Base, QColor(255, 214, 214));
    // The text colour is set along with the pale background, so that it stays legible under a dark
    // theme.
    marked.setColor(QPalette::Text, QColor(Qt::black));
    field->setPalette(marked);
    field->setToolTip(reason + QLatin1Char('\n') + base);
}

void FitSettingsPanel::setProblem(const QString &problem)
{
    ui->FitProblem->setText(problem);
    ui->FitProblem->setVisible(!problem.isEmpty());
    // The label is renewed each time, but the signal goes out only for a new text. m_problem is
    // set before the emit, so a slot that asks isValid() gets the new answer.
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged(problem);
}

void FitSettingsPanel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        ui->retranslateUi(this);
        // The translated tooltips must be stored before readFields runs, because that puts the
        // reasons in front of them again and rebuilds the messages in the new language.
        for (QLineEdit *field : {ui->FitFrom, ui->FitTo, ui->FitShift, ui->FitCalibration})
            field->setProperty("baseToolTip", field->toolTip());
        readFields();
    }
    QWidget::changeEvent(event);
}
