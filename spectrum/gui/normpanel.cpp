/*
 * Turns six text fields and a method choice into NormalisationParameters and a NormalisationMode,
 * and shows what a normalisation found. An empty field stands for NaN, which leaves the value to
 * the method. Text flows through readField and readFields to check, which sets the marks, the
 * problem lines and the buttons; apply and applyToAllShown emit the parameters only when there is
 * a work and no problem. showParameters fills the fields for a work, and showOutcome has to follow
 * it, since showParameters resets the placeholders and the outcome line. m_filling keeps changes
 * made by the program from being taken for the user's.
 */
#include "spectrum/gui/normpanel.h"

#include "ui_normpanel.h"

#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace {

// The position in this array is the row in the method choice, so it must keep the order in which
// the constructor adds the items.
constexpr NormalisationMode kModes[] = {NormalisationMode::Adaptive, NormalisationMode::ShortScanFallback,
                                        NormalisationMode::Standard};

// What the text of a field says: not set (NaN) or a number; a problem when
// it is neither, or when `positive` and the number is not above 0.
struct FieldReading
{
    double value = kNoValue;
    QString problem;
};

// A number as the fields show it: plain digits, as many as it has.
QString fieldNumber(double value)
{
    // Ten significant digits keep an energy such as 7112.25 whole and hide the binary remainder of
    // a value such as 0.1.
    return QString::number(value, 'g', 10);
}

// A number found by the method, as a placeholder and in the outcome line.
QString foundNumber(double value)
{
    return QString::number(value, 'f', 1);
}

// Expects trimmed text. The untranslated "auto" is accepted in each language, next to the
// translated word.
bool isAutoText(const QString &text)
{
    return text.isEmpty() || text.compare(QLatin1String("auto"), Qt::CaseInsensitive) == 0 ||
        text.compare(NormPanel::tr("auto"), Qt::CaseInsensitive) == 0;
}

// The number in `text`: with a decimal point (as every number of the
// program is written), or as the user's locale writes it.
// Digit groups are refused: "1,500" is 1500 to some and 1.5 to others.
bool toFieldNumber(const QString &text, double &value)
{
    // With a German locale "7112,5" fails in the first round, where the comma is a refused group
    // separator, and reads as 7112.5 in the second. `value` is overwritten even when the reading
    // fails, so it counts only after true.
    for (QLocale locale : {QLocale::c(), QLocale()}) {
        locale.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        value = locale.toDouble(text, &ok);
        if (ok && std::isfinite(value))
            return true;
    }
    return false;
}

// The value stays NaN both for "auto" and for a problem; only the problem text tells the two
// apart.
FieldReading readField(const QString &name, const QString &rawText, bool positive)
{
    FieldReading r;
    const QString text = rawText.trimmed();
    if (isAutoText(text))
        return r;
    double value = 0.0;
    if (!toFieldNumber(text, value)) {
        r.problem =
            NormPanel::tr("%1: '%2' is not a number (empty or \"auto\" leaves it to the method)").arg(name, text);
        return r;
    }
    if (positive && !(value > 0)) {
        r.problem = NormPanel::tr("%1 must be above 0, not %2").arg(name, text);
        return r;
    }
    r.value = value;
    return r;
}

// The problem of a region whose ends read as `from` and `to`: one end
// given without the other, or an end not above the start.
QString regionProblem(const QString &name, double from, double to)
{
    // NaN means that the end is left to the method. Two NaN ends pass both tests, -150 with an
    // empty end fails the first, and 30 to 30 fails the second, because a region needs some width.
    if (std::isfinite(from) != std::isfinite(to))
        return NormPanel::tr("%1: give both ends of the region, or neither").arg(name);
    if (std::isfinite(from) && !(from < to))
        return NormPanel::tr("%1: the region must start below where it ends (%2 to %3 eV)")
            .arg(name, fieldNumber(from), fieldNumber(to));
    return QString();
}

QString methodText(NormalisationMethod method)
{
    switch (method) {
    case NormalisationMethod::Adaptive:
        return NormPanel::tr("adaptive");
    case NormalisationMethod::ShortScan:
        return NormPanel::tr("short-scan");
    case NormalisationMethod::Standard:
        break;
    }
    // Standard leaves the switch and ends here, so the function returns a text for each value.
    return NormPanel::tr("standard");
}

QString lineFormText(const LineFit &line)
{
    // The form is told by its name: a name other than "line" and "level" is shown as a Victoreen
    // curve.
    const QString form = line.formName();
    if (form == QLatin1String("line"))
        return NormPanel::tr("straight line");
    if (form == QLatin1String("level"))
        return NormPanel::tr("level");
    return NormPanel::tr("Victoreen curve");
}

QString problemText(NormalisationProblem problem)
{
    switch (problem) {
    case NormalisationProblem::NoEdge:
        return NormPanel::tr("no edge found");
    case NormalisationProblem::PreLineFailed:
        return NormPanel::tr("the pre-edge line could not be fitted");
    case NormalisationProblem::PostLineFailed:
        return NormPanel::tr("the post-edge line could not be fitted");
    case NormalisationProblem::BothLinesFailed:
        return NormPanel::tr("neither line could be fitted");
    case NormalisationProblem::NoEdgeStep:
        return NormPanel::tr("the post-edge line is not above the pre-edge line at e0");
    case NormalisationProblem::None:
        break;
    }
    // Reached for None: the spectrum is not normalised, but no failure is recorded either.
    return NormPanel::tr("not normalised yet");
}

// Where the region of `line` begins and ends, eV relative to the shown
// edge `edgeEv`, within the points of `s` (a region open to one side ends
// at the scan's end).
void relativeRegion(const XafsSpectrum &s, const LineFit &line, double edgeEv, double &from, double &to)
{
    // minX and maxX include the shift dx while the line's ends do not, so dx is taken off first.
    // With minX 7002, maxX 7502 and dx 2 the scan spans 7000 to 7500; for an edge at 7112, a
    // region from 7262 to infinity becomes 150 to 388. The clamp needs minX to be no greater than
    // maxX.
    const double firstEv = s.minX - s.dx;
    const double lastEv = s.maxX - s.dx;
    from = std::clamp(line.from, firstEv, lastEv) - edgeEv;
    to = std::clamp(line.to, firstEv, lastEv) - edgeEv;
}

} // namespace

NormalisationMode normalisationModeAt(int index)
{
    // The clamp also covers -1, the index of a combo box without a chosen row, which gives
    // Adaptive.
    return kModes[std::clamp(index, 0, int(std::size(kModes)) - 1)];
}

int normalisationModeIndex(NormalisationMode mode)
{
    // A mode missing from kModes would give 3, which is no row, so a new mode needs an entry there
    // and an item in the choice.
    return int(std::find(std::begin(kModes), std::end(kModes), mode) - std::begin(kModes));
}

NormPanel::NormPanel(QWidget *parent) : QFrame(parent), ui(std::make_unique<Ui::NormPanel>())
{
    ui->setupUi(this);
    m_accepted.fill(true);
    // Room for the outcome (three lines) and for two problems, so that the
    // panel keeps its size as works are chosen.
    ui->foundLabel->setMinimumHeight(3 * fontMetrics().lineSpacing());
    ui->problemLabel->setMinimumHeight(2 * fontMetrics().lineSpacing());
    ui->foundLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui->problemLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette problemColours = ui->problemLabel->palette();
    problemColours.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x00));
    ui->problemLabel->setPalette(problemColours);
    // The items are added before the connection below, as the first one changes the current index
    // and would call apply.
    ui->methodChoice->addItems({tr("adaptive"), tr("fallback"), tr("strict")});
    for (int i = 0; i < kNormFieldCount; ++i) {
        QLineEdit *field = fieldOf(NormField(i));
        // textChanged also fires for setText and clear, hence the test of m_filling. Typing only
        // checks the fields; the parameters go out on Return or by a button.
        connect(field, &QLineEdit::textChanged, this, [this]() {
            if (!m_filling)
                check();
        });
        connect(field, &QLineEdit::returnPressed, this, &NormPanel::apply);
    }
    // Unlike the fields, a new method is applied at once, together with what the fields hold.
    connect(ui->methodChoice, &QComboBox::currentIndexChanged, this, [this]() {
        if (!m_filling)
            apply();
    });
    connect(ui->applyButton, &QPushButton::clicked, this, &NormPanel::apply);
    connect(ui->applyAllButton, &QPushButton::clicked, this, &NormPanel::applyToAllShown);
    connect(ui->calibrateButton, &QPushButton::clicked, this, &NormPanel::calibrateRequested);
    connect(ui->mergeButton, &QPushButton::clicked, this, &NormPanel::mergeRequested);
    // Emptying the fields sets all six values to NaN, and apply then sends them with the method
    // still chosen.
    connect(ui->autoButton, &QPushButton::clicked, this, [this]() {
        clearFields();
        apply();
    });
    showNoWork();
}

NormPanel::~NormPanel() = default;

QLineEdit *NormPanel::fieldOf(NormField f) const
{
    switch (f) {
    case NormField::E0:
        return ui->e0Field;
    case NormField::Step:
        return ui->stepField;
    case NormField::PreFrom:
        return ui->preFromField;
    case NormField::PreTo:
        return ui->preToField;
    case NormField::PostFrom:
        return ui->postFromField;
    case NormField::PostTo:
        break;
    }
    return ui->postToField;
}

void NormPanel::showParameters(const QString &subject, const NormalisationParameters &p, NormalisationMode mode)
{
    // Without the flag, setting the method of another work would call apply and emit parameters
    // for a work that is merely being shown.
    m_filling = true;
    // The controls are enabled before check() runs, because hasWork() reads its answer from them.
    // The apply buttons may still follow the previous work's problem here; check() settles them.
    setWorkControlsEnabled(true);
    ui->subjectLabel->setText(subject);
    // The values stand in the order of NormField, as the loop uses one index for both.
    const double values[kNormFieldCount] = {p.e0Ev, p.edgeStep, p.preFromEv, p.preToEv, p.postFromEv, p.postToEv};
    for (int i = 0; i < kNormFieldCount; ++i) {
        QLineEdit *field = fieldOf(NormField(i));
        field->setText(std::isfinite(values[i]) ? fieldNumber(values[i]) : QString());
        field->setPlaceholderText(tr("auto"));
    }
    ui->methodChoice->setCurrentIndex(normalisationModeIndex(mode));
    ui->foundLabel->clear();
    m_filling = false;
    check();
}

void NormPanel::showOutcome(const XafsSpectrum &s)
{
    if (!s.normalised) {
        // The placeholders are left alone here, so after showParameters they still read "auto" and
        // no numbers of an earlier outcome remain.
        ui->foundLabel->setText(tr("Not normalised: %1").arg(problemText(s.normalisationProblem())));
        return;
    }
    // The edge without the shift dx, on the same scale as the ends of the lines.
    const double edgeEv = s.e0 - s.dx;
    double preFrom = 0, preTo = 0, postFrom = 0, postTo = 0;
    relativeRegion(s, s.preLine, edgeEv, preFrom, preTo);
    relativeRegion(s, s.postLine, edgeEv, postFrom, postTo);
    // In NormField order again. e0 is an energy of its own, whereas the four ends are relative to
    // it, as in the fields.
    const double found[kNormFieldCount] = {edgeEv, s.edgeStep(), preFrom, preTo, postFrom, postTo};
    for (int i = 0; i < kNormFieldCount; ++i) {
        // The step gets four significant digits instead of one decimal, which would turn 0.0123
        // into "0.0".
        const QString value =
            NormField(i) == NormField::Step ? QString::number(found[i], 'g', 4) : foundNumber(found[i]);
        // Qt shows a placeholder only in an empty field, so the found value appears where the user
        // left the choice to the method and a typed number stays in view.
        fieldOf(NormField(i))->setPlaceholderText(tr("auto: %1").arg(value));
    }
    QString text =
        tr("%1 method: e0 %2 eV, edge step %3")
            .arg(methodText(s.normalisationMethod()), foundNumber(edgeEv), QString::number(s.edgeStep(), 'g', 4));
    text += QLatin1Char('\n') +
        tr("pre-edge: %1 over %2 to %3 eV; post-edge: %4 over %5 to %6 eV")
            .arg(lineFormText(s.preLine), foundNumber(preFrom), foundNumber(preTo), lineFormText(s.postLine),
                 foundNumber(postFrom), foundNumber(postTo));
    if (!s.lineNotes().isEmpty())
        text += QLatin1Char('\n') + s.lineNotes();
    ui->foundLabel->setText(text);
    // As a window of its own, the panel grows to a longer outcome.
    if (isWindow() && sizeHint().height() > height())
        resize(width(), sizeHint().height());
}

void NormPanel::showNoWork()
{
    m_filling = true;
    ui->subjectLabel->setText(tr("No work chosen"));
    clearFields();
    for (int i = 0; i < kNormFieldCount; ++i)
        fieldOf(NormField(i))->setPlaceholderText(tr("auto"));
    ui->foundLabel->clear();
    m_filling = false;
    check();
    // Disabling comes last, since check() may just have enabled the apply buttons while the fields
    // still counted as a work.
    setWorkControlsEnabled(false);
}

bool NormPanel::hasWork() const
{
    // Whether there is a work is kept in the enabled state of this field alone. Qt also reports a
    // widget as disabled when a parent is, so a disabled panel counts as having no work.
    return ui->e0Field->isEnabled();
}

void NormPanel::setWorkControlsEnabled(bool enabled)
{
    for (int i = 0; i < kNormFieldCount; ++i)
        fieldOf(NormField(i))->setEnabled(enabled);
    // The merge button is left out, so it does not depend on a chosen work.
    for (QWidget *w : {static_cast<QWidget *>(ui->methodChoice), static_cast<QWidget *>(ui->autoButton),
                       static_cast<QWidget *>(ui->calibrateButton)})
        w->setEnabled(enabled);
    // These two need a work and fields without a problem; m_problem is the outcome of the last
    // check().
    ui->applyButton->setEnabled(enabled && m_problem.isEmpty());
    ui->applyAllButton->setEnabled(enabled && m_problem.isEmpty());
}

QString NormPanel::outcomeText() const
{
    return ui->foundLabel->text();
}

// Reads without touching marks, labels or buttons, so that check() and the const readParameters()
// can share it. The fields are judged one by one first, then the regions.
NormPanel::Reading NormPanel::readFields() const
{
    const QString names[kNormFieldCount] = {tr("e0"),           tr("Edge step"),       tr("Pre-edge start"),
                                            tr("Pre-edge end"), tr("Post-edge start"), tr("Post-edge end")};
    Reading r;
    double values[kNormFieldCount];
    for (int i = 0; i < kNormFieldCount; ++i) {
        const NormField f = NormField(i);
        // e0 and the edge step must be above 0; the ends of the regions may be negative, being
        // relative to the edge.
        const FieldReading field = readField(names[i], fieldOf(f)->text(), f == NormField::E0 || f == NormField::Step);
        values[i] = field.value;
        r.accepted[size_t(i)] = field.problem.isEmpty();
        if (!field.problem.isEmpty())
            r.problems << field.problem;
    }
    // A region is judged once both its ends read as numbers or auto.
    const struct
    {
        NormField from, to;
        QString name;
    } regions[] = {{NormField::PreFrom, NormField::PreTo, tr("Pre-edge")},
                   {NormField::PostFrom, NormField::PostTo, tr("Post-edge")}};
    for (const auto &region : regions) {
        // Text such as "abc" leaves NaN in `values`. Judged against a good end of -30 it would
        // bring a second message about a missing end, so the region is skipped.
        if (!r.accepted.at(size_t(region.from)) || !r.accepted.at(size_t(region.to)))
            continue;
        const QString problem = regionProblem(region.name, values[int(region.from)], values[int(region.to)]);
        if (problem.isEmpty())
            continue;
        r.problems << problem;
        // Either end may be the wrong one, so both are marked.
        r.accepted[size_t(region.from)] = false;
        r.accepted[size_t(region.to)] = false;
    }
    // The parameters are filled even when there are problems, and may then hold a rejected region;
    // the caller has to look at `problems` first.
    r.parameters.e0Ev = values[int(NormField::E0)];
    r.parameters.edgeStep = values[int(NormField::Step)];
    r.parameters.preFromEv = values[int(NormField::PreFrom)];
    r.parameters.preToEv = values[int(NormField::PreTo)];
    r.parameters.postFromEv = values[int(NormField::PostFrom)];
    r.parameters.postToEv = values[int(NormField::PostTo)];
    return r;
}

bool NormPanel::readParameters(NormalisationParameters &p) const
{
    const Reading r = readFields();
    // With a problem `p` stays as the caller gave it.
    if (!r.problems.isEmpty())
        return false;
    p = r.parameters;
    return true;
}

NormalisationMode NormPanel::mode() const
{
    return normalisationModeAt(ui->methodChoice->currentIndex());
}

bool NormPanel::check()
{
    const Reading r = readFields();
    m_accepted = r.accepted;
    for (int i = 0; i < kNormFieldCount; ++i)
        markField(NormField(i), isAccepted(NormField(i)));
    // m_problem keeps the first problem only, while the label lists them all, one per line.
    m_problem = r.problems.isEmpty() ? QString() : r.problems.first();
    ui->problemLabel->setText(r.problems.join(QLatin1Char('\n')));
    ui->applyButton->setEnabled(hasWork() && r.problems.isEmpty());
    ui->applyAllButton->setEnabled(hasWork() && r.problems.isEmpty());
    return r.problems.isEmpty();
}

void NormPanel::markField(NormField f, bool accepted)
{
    QLineEdit *field = fieldOf(f);
    if (accepted) {
        // The empty palette brings back the inherited colours and removes both changes made below.
        field->setPalette(QPalette());
        return;
    }
    QPalette p = field->palette();
    p.setColor(QPalette::Text, QColor(0xC0, 0x00, 0x00));
    p.setColor(QPalette::Base, QColor(0xFF, 0xE4, 0xE1));
    field->setPalette(p);
}

void NormPanel::apply()
{
    NormalisationParameters p;
    // Return in a field arrives here even while the apply button is disabled, so the work and the
    // fields are tested again. check() renews the marks, and readParameters then fetches the
    // values.
    if (!m_filling && hasWork() && check() && readParameters(p))
        emit parametersChosen(p, mode());
}

void NormPanel::applyToAllShown()
{
    NormalisationParameters p;
    if (hasWork() && check() && readParameters(p))
        emit parametersChosenForAllShown(p, mode());
}

void NormPanel::clearFields()
{
    // The earlier state is put back instead of false, because showNoWork calls this in the middle
    // of its own filling. The flag also makes clearing six fields cost one check() at the end
    // instead of one for each.
    const bool filling = m_filling;
    m_filling = true;
    for (int i = 0; i < kNormFieldCount; ++i)
        fieldOf(NormField(i))->clear();
    m_filling = filling;
    check();
}
