// The fit's row of the spectrum window: the fit settings panel, the
// progress of a running fit with its Stop button, the button that opens
// the principal component analysis, and the table of the fit's components;
// the panel and the table fold away behind a one-line summary of the
// settings when room is short (the fit line above still gives every
// component's weight and error).
// It shows core objects the viewer owns (the setup, the job, the table's
// model) and holds no state of its own.
#pragma once

#include "spectrum/fitsetup.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class FitJob;
class FitResultModel;
class FitSettingsPanel;

namespace Ui {
class FitPane;
}

class FitPane : public QWidget
{
    Q_OBJECT

public:
    explicit FitPane(QWidget *parent = nullptr);
    ~FitPane() override;

    // Not owned; set once by the viewer.
    void setSetup(FitSetup *setup);
    void setJob(FitJob *job);
    void setResults(FitResultModel *results);

    FitSettingsPanel *settingsPanel() const;
    // Whether the settings' fields and the table show (the summary line
    // always does).
    void setSettingsShown(bool shown);
    bool settingsShown() const;
    // The summary line: "-20 to 80 eV, up to 3 components, shift ±3 eV, sum 1".
    QString settingsSummary() const;

signals:
    void pcaRequested();

protected:
    void changeEvent(QEvent *event) override;

private:
    // The job's run: the bar and Stop while one runs.
    void runStarted();
    void runProgressed(qsizetype done, qsizetype total);
    void runEnded();
    void showSummary();
    // The table's columns take the widths of a new fit's texts.
    void resultsChanged();

    std::unique_ptr<Ui::FitPane> ui;
    QPointer<FitSetup> m_setup;
    QPointer<FitJob> m_job;
    QPointer<FitResultModel> m_results;
    bool m_settingsShown = false; // the settings unfolded
};
