/*
 * Runs the merge anew after each change of a control and shows its outcome row by row. The
 * controls write into m_settings, recompute passes copies of the scans to mergeScans and stores
 * m_result, and the table, the summary and the Ok button are then set from that result. The texts
 * are built from m_result, so they describe the last recompute. While setSettings fills the
 * controls, m_filling holds the merges back, and one runs at the end.
 */
#include "spectrum/gui/mergedialog.h"

#include "ui_mergedialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidgetItem>

#include <algorithm>
#include <cmath>

namespace {

// The order is that of the header labels and of the texts in fillTable; ColumnCount has to stay
// last, as it sizes both the table and that array.
enum Column { ScanColumn, MergedColumn, RatioColumn, NoteColumn, ColumnCount };

} // namespace

MergeDialog::MergeDialog(const QList<MergeScanInput> &scans, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::MergeDialog>()), m_scans(scans)
{
    ui->setupUi(this);
    ui->scanTable->setColumnCount(ColumnCount);
    ui->scanTable->setHorizontalHeaderLabels({tr("Scan"), tr("Merged"), tr("Deviation / noise"), tr("Note")});
    ui->scanTable->horizontalHeader()->setSectionResizeMode(NoteColumn, QHeaderView::Stretch);
    ui->scanTable->verticalHeader()->hide();
    ui->buttonBox->button(QDialogButtonBox::Ok)->setText(tr("Merge"));

    // The handlers store their value even while the controls are being filled; only the merge
    // waits.
    const auto changed = [this]() {
        if (!m_filling)
            recompute();
    };
    // The choices edit the dialog's settings as the user changes them.
    connect(ui->absorptionChoice, &QRadioButton::toggled, this, [this, changed](bool on) {
        m_settings.quantity = on ? MergeQuantity::Absorption : MergeQuantity::Normalised;
        changed();
    });
    connect(ui->limitField, &QDoubleSpinBox::valueChanged, this, [this, changed](double limit) {
        m_settings.deviationLimit = limit;
        changed();
    });
    connect(ui->keepAllChoice, &QCheckBox::toggled, this, [this, changed](bool on) {
        m_settings.keepDeviating = on;
        changed();
    });
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // This comes after the connections and runs the first merge, so the table and the Ok button
    // are set before the dialog is shown.
    setSettings(MergeSettings());
}

MergeDialog::~MergeDialog() = default;

void MergeDialog::setSettings(const MergeSettings &settings)
{
    m_settings = settings;
    m_filling = true;
    ui->absorptionChoice->setChecked(settings.quantity == MergeQuantity::Absorption);
    // Both buttons are set because Qt ignores setChecked(false) on the checked button of an
    // exclusive group; choosing normalised takes effect by checking the other one.
    ui->normalisedChoice->setChecked(settings.quantity == MergeQuantity::Normalised);
    ui->limitField->setValue(settings.deviationLimit);
    ui->keepAllChoice->setChecked(settings.keepDeviating);
    m_filling = false;
    recompute();
}

MergeSettings MergeDialog::settings() const
{
    return m_settings;
}

void MergeDialog::recompute()
{
    // The merge normalises the scans it reads: it works on copies, so that
    // the dialog's spectra stay as they were given.
    QList<XafsSpectrum> copies;
    copies.reserve(m_scans.size());
    for (const MergeScanInput &scan : m_scans)
        copies.append(scan.spectrum);
    // The pointers are taken once `copies` is complete, as a growing list may move its elements.
    // They are valid only until this function returns.
    QList<XafsSpectrum *> scans;
    for (XafsSpectrum &s : copies)
        scans.append(&s);
    // The result must be in place before the next three lines, which read it.
    m_result = mergeScans(scans, settings());
    fillTable();
    ui->summaryLabel->setText(summaryText());
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(isMerged());
}

void MergeDialog::fillTable()
{
    ui->scanTable->setRowCount(int(m_scans.size()));
    for (int i = 0; i < m_scans.size(); ++i) {
        // The table relies on the result holding one entry per scan given, in the same order, even
        // when there was no merge.
        const MergedScan &scan = m_result.scans.at(i);
        // A ratio that is zero, negative, infinite or NaN shows as "-"; scanNote puts the infinite
        // one into words.
        const QString ratio =
            scan.ratio > 0 && std::isfinite(scan.ratio) ? QString::number(scan.ratio, 'f', 1) : QStringLiteral("-");
        const QString texts[ColumnCount] = {m_scans.at(i).label, scan.used ? tr("yes") : tr("no"), ratio, scanNote(i)};
        // The table owns its items and deletes the one that setItem replaces, so repeated filling
        // leaks nothing.
        for (int c = 0; c < ColumnCount; ++c)
            ui->scanTable->setItem(i, c, new QTableWidgetItem(texts[c]));
    }
    ui->scanTable->resizeColumnsToContents();
}

QString MergeDialog::scanNote(int i) const
{
    const MergedScan &scan = m_result.scans.at(i);
    // These two comparisons depend on the exact English texts that mergeScans sets. A problem with
    // other wording is shown as it comes, untranslated. A problem also takes precedence over a
    // deviation.
    if (scan.problem == QLatin1String("not normalised"))
        return tr("not normalised: left out");
    if (scan.problem == QLatin1String("fewer than 2 points"))
        return tr("fewer than 2 points: left out");
    if (!scan.problem.isEmpty())
        return scan.problem;
    if (!scan.deviates)
        return QString();
    const QString ratio = std::isfinite(scan.ratio) ? QString::number(scan.ratio, 'f', 1) : tr("infinitely many");
    const QString rms = QString::number(scan.deviation, 'g', 3);
    // For a ratio of 4.26, a deviation of 0.01234 and a scan not used, the note reads "deviates
    // 4.3 times its noise from the others (RMS 0.0123): left out".
    return scan.used ? tr("deviates %1 times its noise from the others (RMS %2): kept").arg(ratio, rms)
                     : tr("deviates %1 times its noise from the others (RMS %2): left out").arg(ratio, rms);
}

QString MergeDialog::summaryText() const
{
    // Each status but Merged returns from the switch, so the merged spectrum below is read only
    // when there is one.
    switch (m_result.status) {
    case MergeResult::Status::Merged:
        break;
    case MergeResult::Status::TooFewScans:
        return tr("No merge: fewer than 2 scans (tick the M boxes of the scans to merge).");
    case MergeResult::Status::FirstNotUsable:
        return tr("No merge: the first scan, whose energies the merge takes, cannot be used.");
    case MergeResult::Status::NoCommonRange:
        return tr("No merge: the scans have no energies in common.");
    case MergeResult::Status::AllDeviate:
        return tr("No merge: no two scans agree within their noise.");
    }
    const Spectrum &merged = m_result.merged;
    QString text = tr("%1 of %2 scans merged over %3 to %4 eV (%5 points).")
                       .arg(m_result.used)
                       .arg(m_scans.size())
                       .arg(QString::number(merged.minX, 'f', 1), QString::number(merged.maxX, 'f', 1))
                       .arg(merged.points.size());
    // Counts the scans that could take part, deviating ones included. Of three scans with one not
    // normalised, two are usable and the sentence about the median is added.
    const auto usable = std::count_if(m_result.scans.cbegin(), m_result.scans.cend(),
                                      [](const MergedScan &scan) { return scan.problem.isEmpty(); });
    if (usable < 3)
        text += QLatin1Char(' ') + tr("With fewer than 3 scans there is no median to compare them with.");
    return text;
}

QString MergeDialog::mergedLabel() const
{
    // An empty list of scans gives an empty first label, since first() needs an element. The
    // number of merged scans follows the current settings, so the name can change with them.
    const QString first = m_scans.isEmpty() ? QString() : m_scans.first().label;
    return tr("merged %1 (%2 of %3 scans)").arg(first).arg(m_result.used).arg(m_scans.size());
}
