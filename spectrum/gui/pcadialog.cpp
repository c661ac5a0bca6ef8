/*
 * Runs a principal component analysis on kept copies of spectra and shows it as two tables and a
 * chart. The owner hands over spectra, candidates and a range before calling analyse(), which
 * empties the earlier outcome, reads the fields, computes m_result and fills the component table.
 * It then calls transformCandidates(), which projects the candidates on the chosen number of
 * components and passes the outcome to the target table and, through showTarget(), to the chart. A
 * change of the number of components repeats that second half alone, from the same m_result.
 */
#include "spectrum/gui/pcadialog.h"

#include "spectrum/gui/fitsettingspanel.h"

#include "ui_pcadialog.h"

#include <QEvent>
#include <QFont>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace {

// Numbers as the rest of the window writes them: a decimal point, no
// group separators.
QString numberText(double value, int digits = 4)
{
    // The digits are significant digits, not decimals: with the default 4, 8979.25 becomes "8979"
    // and 1234567 becomes "1.235e+06". Energies are therefore written with 7 digits by the
    // callers.
    return QString::number(value, 'g', digits);
}

// Takes a part of one, not a percentage: 0.9876 gives "98.76".
QString percentText(double fraction)
{
    return QString::number(100.0 * fraction, 'f', 2);
}

} // namespace

// ---- components ------------------------------------------------------------

void PcaComponentModel::setResult(const PcaResult &result)
{
    // The row count follows from the result's status and eigenvalues, so the result is exchanged
    // inside a reset and no view keeps an index into the old rows.
    beginResetModel();
    m_result = result;
    endResetModel();
}

int PcaComponentModel::rowCount(const QModelIndex &parent) const
{
    // A table has no rows below a row, hence 0 for a valid parent. A result that is not Done also
    // counts as empty, whatever its lists hold.
    return parent.isValid() || m_result.status != PcaResult::Done ? 0 : int(m_result.eigenvalues.size());
}

int PcaComponentModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant PcaComponentModel::data(const QModelIndex &index, int role) const
{
    // The bound check is what allows at() on the eigenvalues below.
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    // Row 0 stands for one component, so a suggested number of 3 puts the bold font on row 2.
    const int n = index.row() + 1; // components
    if (role == Qt::FontRole && n == m_result.suggested) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case ComponentColumn:
        return n;
    case EigenvalueColumn:
        return numberText(m_result.eigenvalues.at(index.row()), 6);
    case VarianceColumn:
        // value() gives 0 where the variance list is shorter than the eigenvalues, where at()
        // would stop the program.
        return percentText(m_result.variance.value(index.row()));
    case CumulativeColumn: {
        // Adds the parts from the first component down to this row: parts of 0.90, 0.07 and 0.02
        // show 97.00 in the second row and 99.00 in the third.
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
            sum += m_result.variance.value(k);
        return percentText(sum);
    }
    case IndColumn:
        // Plain: IND(n) for n = 1 .. c - 1; Larch's array holds c values.
        return index.row() < m_result.ind.size() ? numberText(m_result.ind.at(index.row())) : QString();
    case FTestColumn:
        // The p-values may be fewer than the rows; a row without one stays blank.
        return index.row() < m_result.fPValue.size() ? numberText(m_result.fPValue.at(index.row()), 3) : QString();
    }
    return QVariant();
}

QVariant PcaComponentModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Vertical)
        return QVariant();
    switch (section) {
    case ComponentColumn:
        return tr("Component");
    case EigenvalueColumn:
        return tr("Eigenvalue");
    case VarianceColumn:
        return tr("Variance %");
    case CumulativeColumn:
        return tr("Cumulative %");
    case IndColumn:
        return tr("IND");
    case FTestColumn:
        return tr("F-test p");
    }
    return QVariant();
}

// ---- targets ---------------------------------------------------------------

void PcaTargetModel::setTargets(const QStringList &names, const QList<PcaTarget> &targets, PcaScaling scaling)
{
    // Names and targets are parallel lists, looked up by the same row, so they are exchanged
    // together. The scaling comes with them because it decides whether SPOIL and the verdict are
    // shown.
    beginResetModel();
    m_names = names;
    m_targets = targets;
    m_scaling = scaling;
    endResetModel();
}

int PcaTargetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_targets.size());
}

int PcaTargetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QString PcaTargetModel::verdict(double spoil)
{
    // Both bounds are exclusive: 2.9 can be a component, 6.1 cannot, and 3.0 and 6.0 themselves
    // are doubtful. A value that is not a number fails both comparisons and is doubtful too.
    if (spoil < kSpoilCan)
        return tr("can be a component");
    if (spoil > kSpoilCannot)
        return tr("cannot be a component");
    return tr("doubtful");
}

QVariant PcaTargetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const PcaTarget &t = m_targets.at(index.row());
    const bool plain = m_scaling == PcaScaling::Plain;
    // The reason a target failed is the tooltip of its whole row, and the text of its verdict cell
    // as well.
    if (role == Qt::ToolTipRole && !t.ok)
        return t.problem;
    // The two text columns fall through to the empty value below and so keep the view's default
    // alignment.
    if (role == Qt::TextAlignmentRole && index.column() != NameColumn && index.column() != VerdictColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case NameColumn:
        return m_names.value(index.row());
    case ChiSquareColumn:
        return t.ok ? numberText(t.chiSquare) : QString();
    case SpoilColumn:
        // SPOIL is judged under the plain scaling alone; with Larch's scaling this cell and the
        // verdict stay blank while chi-square is still shown.
        return t.ok && plain ? numberText(t.spoil, 3) : QString();
    case VerdictColumn:
        if (!t.ok)
            return t.problem;
        return plain ? verdict(t.spoil) : QString();
    }
    return QVariant();
}

QVariant PcaTargetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation == Qt::Vertical)
        return QVariant();
    switch (section) {
    case NameColumn:
        return tr("Reference");
    case ChiSquareColumn:
        return tr("\u03c7\u00b2");
    case SpoilColumn:
        return tr("SPOIL");
    case VerdictColumn:
        return tr("Verdict");
    }
    return QVariant();
}

// ---- the chart of a target -------------------------------------------------

void PcaTargetChart::setTarget(const QString &name, const QList<double> &energies, const PcaTarget &target)
{
    // Starts from empty curves, so a target that cannot be shown leaves none of the one before.
    m_name = name;
    m_curve = XafsSpectrum();
    m_curves = LcfCurves();
    // The size check covers the reads of target.values. The projection is read at the same
    // positions and has to be as long.
    if (!name.isEmpty() && target.ok && target.values.size() == energies.size()) {
        for (qsizetype q = 0; q < energies.size(); ++q) {
            m_curve.addPoint(energies.at(q), target.values.at(q));
            m_curve.norm.addPoint(energies.at(q), target.values.at(q));
            // Target minus projection: 1.02 against 1.00 gives 0.02, positive where the target
            // lies above its projection.
            m_curves.residual.append(target.values.at(q) - target.reconstructed.at(q));
        }
        // The values already lie on the analysis' scale, so points and norm hold the same numbers
        // and the curve is declared normalised as it stands.
        m_curve.valid = true;
        m_curve.normalised = true;
        m_curve.linesOk = true;
        m_curves.energies = energies;
        m_curves.data = target.values;
        m_curves.fit = target.reconstructed;
    }
    update();
}

void PcaTargetChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (isEmpty())
        return;
    ChartCurve c;
    // The chart curve borrows m_curve and m_curves by address. That holds because it lives no
    // longer than this paint.
    c.spectrum = &m_curve;
    c.target = true;
    c.name = m_name;
    c.label = m_name;
    c.fit = &m_curves;
    ChartSettings settings;
    settings.display = ChartSettings::Display::Normalised;
    settings.xanesWindow = false;
    settings.size = size();
    settings.legend = true;
    m_painter.paint(&p, {c}, settings);
}

// ---- the dialog ------------------------------------------------------------

PcaDialog::PcaDialog(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::PcaDialog>())
{
    // The order matters: setModel() gives a table a new selection model, so the row connection at
    // the end has to follow it or it would watch the wrong object.
    ui->setupUi(this);
    ui->PcaEigenvalues->setModel(&m_componentModel);
    ui->PcaTargets->setModel(&m_targetModel);
    ui->PcaComponents->setEnabled(false);
    connect(ui->PcaCompute, &QAbstractButton::clicked, this, &PcaDialog::analyse);
    connect(ui->PcaComponents, &QSpinBox::valueChanged, this, &PcaDialog::transformCandidates);
    connect(ui->PcaButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->PcaTargets->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &row) { showTarget(row.row()); });
}

void PcaDialog::showTarget(int candidate)
{
    // The same index is used in m_targets and m_candidates. They match because
    // transformCandidates() appends one target per candidate, failed ones included.
    const bool usable = candidate >= 0 && candidate < m_targets.size() && m_targets.at(candidate).ok;
    m_shownTarget = usable ? candidate : -1;
    if (usable)
        ui->PcaChart->setTarget(m_candidates.at(candidate).name, m_result.energies, m_targets.at(candidate));
    else
        ui->PcaChart->setTarget(QString(), {}, PcaTarget());
}

// Defined here, where Ui::PcaDialog is a complete type, which the unique_ptr needs to delete it.
PcaDialog::~PcaDialog() = default;

void PcaDialog::setSpectra(const QList<PcaInput> &spectra)
{
    m_spectra = spectra;
}

void PcaDialog::setCandidates(const QList<PcaInput> &candidates)
{
    // The targets still belong to the earlier list until the next transformation, and showTarget()
    // reads both lists by one index, so a new list has to be followed by analyse() or
    // transformCandidates().
    m_candidates = candidates;
}

void PcaDialog::setRange(double fromEv, double toEv)
{
    // analyse() reads the range back from this text, so what is written here is what is used:
    // 11563.256 is analysed as 11563.26.
    ui->PcaFrom->setText(numberText(fromEv, 7));
    ui->PcaTo->setText(numberText(toEv, 7));
}

QString PcaDialog::skipText(const PcaSkip &skip) const
{
    switch (skip.reason) {
    case PcaSkip::NotNormalised:
        return tr("not normalised");
    case PcaSkip::PartialCoverage:
        return tr("no measured points over the whole range");
    case PcaSkip::NotFinite:
        // Shares the return after the switch, so every path yields a text.
        break;
    }
    return tr("values that are not finite in the range");
}

void PcaDialog::showSummary(const QString &text)
{
    ui->PcaSummary->setText(text);
    emit message(text);
}

void PcaDialog::analyse()
{
    // The old outcome goes before the fields are read. An analysis that stops early thus leaves
    // empty tables, an empty chart and a disabled component box, not results that no longer match
    // the fields.
    m_result = PcaResult();
    m_targets.clear();
    m_problem.clear();
    m_componentModel.setResult(m_result);
    m_targetModel.setTargets({}, {}, PcaScaling::Plain);
    showTarget(-1);
    ui->PcaComponents->setEnabled(false);

    PcaSettings settings;
    // Index 1 is Larch's scaling; any other index, also -1 for no choice, means the plain one.
    settings.scaling = ui->PcaScalingChoice->currentIndex() == 1 ? PcaScaling::Larch : PcaScaling::Plain;
    // Problems are collected and not returned one by one, so the user learns of all of them in one
    // message.
    QStringList problems;
    if (!FitSettingsPanel::readNumber(ui->PcaFrom->text(), settings.fromEv))
        problems << tr("range start \"%1\" is not a number").arg(ui->PcaFrom->text().trimmed());
    if (!FitSettingsPanel::readNumber(ui->PcaTo->text(), settings.toEv))
        problems << tr("range end \"%1\" is not a number").arg(ui->PcaTo->text().trimmed());
    // Compared only when both ends could be read. The negated form refuses equal ends, and also an
    // end that is not a number.
    if (problems.isEmpty() && !(settings.toEv > settings.fromEv))
        problems << tr("the range end is not above its start");
    if (m_spectra.size() < 3)
        problems << tr("%1 spectra ticked; it takes at least 3").arg(m_spectra.size());
    // 150 spectra are accepted, 151 refused.
    if (m_spectra.size() > kMaxSpectra)
        problems << tr("%1 spectra ticked; at most %2 at once").arg(m_spectra.size()).arg(kMaxSpectra);
    if (!problems.isEmpty()) {
        m_problem = tr("No analysis: %1.").arg(problems.join(QStringLiteral("; ")));
        showSummary(m_problem);
        return;
    }

    // Copies again: the analysis normalises what it is given.
    QList<XafsSpectrum> copies;
    copies.reserve(m_spectra.size());
    for (const PcaInput &in : std::as_const(m_spectra))
        copies.append(in.spectrum);
    // The addresses are taken once the list is complete, because an append could move the spectra
    // and leave earlier pointers dangling.
    QList<XafsSpectrum *> pointers;
    for (XafsSpectrum &s : copies)
        pointers.append(&s);
    m_result = principalComponents(pointers, settings);

    QStringList left;
    // A skipped spectrum is named by its position in the list passed in, which has the order of
    // m_spectra.
    for (const PcaSkip &s : std::as_const(m_result.skipped))
        left << tr("%1 (%2)").arg(m_spectra.at(s.spectrum).name, skipText(s));
    const QString leftOut =
        left.isEmpty() ? QString() : tr(" Left out: %1.").arg(left.join(QStringLiteral(", ")));
    switch (m_result.status) {
    case PcaResult::Done:
        break;
    case PcaResult::TooFewSpectra:
        m_problem = tr("No analysis: fewer than 3 spectra cover %1 to %2 eV.")
                        .arg(numberText(settings.fromEv, 7), numberText(settings.toEv, 7))
            + leftOut;
        showSummary(m_problem);
        return;
    case PcaResult::BadSettings:
        m_problem = tr("No analysis: the range %1 to %2 eV holds no grid.")
                        .arg(numberText(settings.fromEv, 7), numberText(settings.toEv, 7));
        showSummary(m_problem);
        return;
    }

    m_componentModel.setResult(m_result);
    ui->PcaEigenvalues->resizeColumnsToContents();
    const int c = int(m_result.eigenvalues.size());
    {
        // Setting the range and the value may each emit valueChanged, which is connected to
        // transformCandidates(). Blocked, the transformation runs once, by the explicit call
        // below, and also runs when the value happens to stay the same.
        const QSignalBlocker block(ui->PcaComponents);
        // With c components the choice runs from 1 to c - 1, so 5 eigenvalues allow 1 to 4. The
        // inner maximum keeps the range valid for c = 1, and a suggestion of 0 is raised to 1.
        ui->PcaComponents->setRange(1, std::max(1, c - 1));
        ui->PcaComponents->setValue(std::clamp(m_result.suggested, 1, std::max(1, c - 1)));
    }
    ui->PcaComponents->setEnabled(true);
    transformCandidates();

    QString text = tr("%1 spectra on %2 points from %3 to %4 eV: ")
                       .arg(m_result.used.size())
                       .arg(m_result.energies.size())
                       .arg(numberText(m_result.energies.first(), 7), numberText(m_result.energies.last(), 7));
    if (m_result.scaling == PcaScaling::Plain)
        text += tr("%1 components by the indicator function (its minimum), %2 by the F-test at 5 %.")
                    .arg(m_result.suggested)
                    .arg(m_result.significant);
    else
        text += tr("%1 components by Larch's rule.").arg(m_result.suggested);
    showSummary(text + leftOut);
}

void PcaDialog::transformCandidates()
{
    m_targets.clear();
    // Without a finished analysis there are no components to project on, so the table and the
    // chart are emptied.
    if (m_result.status != PcaResult::Done) {
        m_targetModel.setTargets({}, {}, PcaScaling::Plain);
        showTarget(-1);
        return;
    }
    const int components = ui->PcaComponents->value();
    QStringList names;
    for (const PcaInput &in : std::as_const(m_candidates)) {
        // The transformation gets a copy, so the kept candidate stays as given and each new number
        // of components starts from the same spectrum.
        XafsSpectrum copy = in.spectrum;
        PcaTarget t = targetTransform(m_result, copy, components);
        // The reason is recognised by its exact English wording in order to translate it. Any
        // other reason is shown as missing points, so a change of that wording in targetTransform
        // has to be made here too.
        if (!t.ok)
            t.problem = t.problem == QLatin1String("not normalised") ? tr("not normalised")
                                                                     : tr("no measured points over the whole range");
        names << in.name;
        m_targets.append(t);
    }
    m_targetModel.setTargets(names, m_targets, m_result.scaling);
    ui->PcaTargets->resizeColumnsToContents();
    // The chart keeps its candidate where it can, else the first usable one.
    int shown = m_shownTarget >= 0 && m_shownTarget < m_targets.size() && m_targets.at(m_shownTarget).ok
        ? m_shownTarget
        : -1;
    // Runs only while nothing is chosen. After analyse() m_shownTarget is -1, so the first usable
    // candidate is taken; after a change of the component number the shown one stays if it is
    // still usable.
    for (int i = 0; shown < 0 && i < m_targets.size(); ++i)
        if (m_targets.at(i).ok)
            shown = i;
    showTarget(shown);
}

QString PcaDialog::summary() const
{
    return ui->PcaSummary->text();
}

void PcaDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
