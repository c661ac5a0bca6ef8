/*
 * Connects the widgets of the fit row to a setup, a job and a result model that live elsewhere.
 * Settings changes refresh the summary line, the job's signals drive the progress bar and the Stop
 * button, and the model's signals resize the table's columns. The three objects are held through
 * QPointer, so one that is destroyed first reads as null here. Any of the three setters also
 * accepts null.
 */
#include "spectrum/gui/fitpane.h"

#include "spectrum/fitjob.h"
#include "spectrum/gui/fitresultmodel.h"
#include "spectrum/gui/fitsettingspanel.h"

#include "ui_fitpane.h"

#include <QEvent>
#include <QHeaderView>

FitPane::FitPane(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::FitPane>())
{
    ui->setupUi(this);
    ui->FitProgress->hide();
    ui->FitComponentsTable->verticalHeader()->hide();
    ui->FitComponentsTable->horizontalHeader()->setStretchLastSection(true);
    connect(ui->Pca, &QAbstractButton::clicked, this, &FitPane::pcaRequested);
    connect(ui->FitSettingsToggle, &QAbstractButton::toggled, this, &FitPane::setSettingsShown);
    // Puts the toggle, its arrow, the panel and the table into one agreed folded state, whatever
    // the form was drawn with.
    setSettingsShown(false);
}

FitPane::~FitPane() = default;

FitSettingsPanel *FitPane::settingsPanel() const
{
    return ui->FitSettings;
}

void FitPane::setSetup(FitSetup *setup)
{
    // Without this an earlier setup would go on refreshing the summary.
    if (m_setup)
        disconnect(m_setup, nullptr, this, nullptr);
    m_setup = setup;
    ui->FitSettings->setSetup(setup);
    if (setup)
        connect(setup, &FitSetup::settingsChanged, this, &FitPane::showSummary);
    showSummary();
}

void FitPane::setSettingsShown(bool shown)
{
    // Kept as a flag because isVisible() is false for every child while the window itself is
    // hidden.
    m_settingsShown = shown;
    // When this changes the button, its toggled signal calls this method again with the same
    // value. That inner call finds the button already set, so it goes no deeper.
    ui->FitSettingsToggle->setChecked(shown);
    ui->FitSettingsToggle->setArrowType(shown ? Qt::DownArrow : Qt::RightArrow);
    ui->FitSettings->setVisible(shown);
    ui->FitComponentsTable->setVisible(shown);
}

bool FitPane::settingsShown() const
{
    return m_settingsShown;
}

QString FitPane::settingsSummary() const
{
    if (!m_setup)
        return QString();
    const LcfSettings &s = m_setup->settings();
    // A bound of 0 gives "no shift", whatever the kind. A bound of 3 gives "shift ±3 eV", with
    // "each" added when every reference has its own shift.
    const QString shift = s.maxShift <= 0 ? tr("no shift")
        : s.shiftPerReference             ? tr("shift \u00b1%1 eV each").arg(s.maxShift)
                                          : tr("shift \u00b1%1 eV").arg(s.maxShift);
    return tr("%1 to %2 eV, up to %3 components, %4, %5")
        .arg(s.fitFrom)
        .arg(s.fitTo)
        .arg(s.maxComponents)
        .arg(shift, s.sumToOne ? tr("sum 1") : tr("free sum"));
}

void FitPane::showSummary()
{
    ui->FitSettingsSummary->setText(settingsSummary());
}

void FitPane::setJob(FitJob *job)
{
    if (m_job)
        disconnect(m_job, nullptr, this, nullptr);
    m_job = job;
    if (!job)
        return;
    connect(job, &FitJob::started, this, &FitPane::runStarted);
    // The run number can be dropped because FitJob passes on the progress of its newest run alone.
    connect(job, &FitJob::progress, this,
            [this](int, qsizetype done, qsizetype total) { runProgressed(done, total); });
    connect(job, &FitJob::finished, this, &FitPane::runEnded);
    connect(ui->FitStop, &QAbstractButton::clicked, job, &FitJob::stop);
}

void FitPane::setResults(FitResultModel *results)
{
    if (m_results)
        disconnect(m_results, nullptr, this, nullptr);
    m_results = results;
    ui->FitComponentsTable->setModel(results);
    if (results) {
        connect(results, &QAbstractItemModel::modelReset, this, &FitPane::resultsChanged);
        connect(results, &QAbstractItemModel::rowsInserted, this, &FitPane::resultsChanged);
        connect(results, &QAbstractItemModel::rowsRemoved, this, &FitPane::resultsChanged);
    }
    // The model may already hold rows, for which no signal will come.
    resultsChanged();
}

void FitPane::runStarted()
{
    ui->FitProgress->setValue(0);
    ui->FitProgress->setFormat(tr("Fitting…"));
    ui->FitProgress->show();
    ui->FitStop->setEnabled(true);
}

void FitPane::runProgressed(qsizetype done, qsizetype total)
{
    // Progress is counted in thousandths: 250 of 2000 gives 125. Multiplying first matters, since
    // 250 / 2000 in whole numbers is 0. An empty total gives 0 instead of a division by zero.
    ui->FitProgress->setValue(total > 0 ? int(1000 * done / total) : 0);
    ui->FitProgress->setFormat(tr("%1 of %2 combinations").arg(done).arg(total));
}

// Fitted, refused and cancelled runs all end here, as each of them arrives through finished().
void FitPane::runEnded()
{
    ui->FitProgress->hide();
    ui->FitStop->setEnabled(false);
}

void FitPane::resultsChanged()
{
    // An empty table keeps its widths, so clearing the results does not shrink the columns to
    // their headings.
    if (m_results && m_results->rowCount() > 0)
        ui->FitComponentsTable->resizeColumnsToContents();
}

void FitPane::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        // This puts back the form's own texts. The summary is composed in code, so it has to be
        // written again afterwards in the new language.
        ui->retranslateUi(this);
        showSummary();
    }
    QWidget::changeEvent(event);
}
