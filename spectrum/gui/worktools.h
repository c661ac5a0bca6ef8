// WorkTools: the window's tools for one spectrum's normalisation and energy
// and for merging scans, over the works of both lists. The normalisation
// panel (normpanel.h) shows the settings of the chosen work (the row the
// user clicked last in either list) and sets them through the work; "Apply
// to All Shown" sets them on every work the viewer shows. Calibrate opens
// the calibrate dialog for the chosen work, with the other shown works as
// references, and sets the shift found as the work's calibration; Merge
// opens the merge dialog on the M-ticked shown works and adds the merged
// spectrum as a new local work. Every outcome goes to the log.
#pragma once

#include "spectrum/calibrate.h"
#include "spectrum/merge.h"
#include "work/work.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class CalibrateDialog;
class MergeDialog;
class NormPanel;
class Viewer;
class QDialog;
class QPushButton;

// Makes `panel` a small tool window of the viewer (it stays above the
// viewer and leaves the viewer's own size alone), shown while the checkable
// button `toggleText`, added at the end of the viewer's display row, is
// down; hidden at first. It opens at the top right of the chart, inside the
// screen; closing it raises the button. Returns the button.
QPushButton *attachPanel(Viewer *viewer, QWidget *panel, const QString &toggleText);

class WorkTools : public QObject
{
    Q_OBJECT

public:
    // The works of both lists are those the viewer shows; `panel` (not
    // owned) is the panel the tools fill and listen to.
    WorkTools(Viewer *viewer, Works *searchWorks, Works *localWorks, NormPanel *panel, QObject *parent = nullptr);

    // The work whose settings the panel shows (none: the panel is off).
    Work *chosenWork() const { return m_chosen.data(); }
    void chooseWork(Work *w);

    // Sets `p` and `mode` on the chosen work, or on every shown work; each
    // is normalised again (the chart redraws through the work's change),
    // and one log line says how it went.
    void applyToChosen(const NormalisationParameters &p, NormalisationMode mode);
    void applyToAllShown(const NormalisationParameters &p, NormalisationMode mode);

    // The dialogs: shown modally by `runDialog` (QDialog::exec unless
    // replaced, as the tests replace it); true when accepted.
    std::function<bool(QDialog &)> runDialog;
    void calibrateChosen();
    void mergeTicked();

    // What the dialogs lead to once accepted.
    void calibrate(Work *w, const Calibration &c, const QString &target);
    // The merged spectrum becomes a local work named `label`, of the
    // element and edge of `first` (the first scan's work) and its method.
    Work *addMerged(const MergeResult &r, const QString &label, MergeQuantity quantity, const Work *first);

signals:
    void log(const QString &msg, const QColor &c = QColor(Qt::black));

private:
    void showChosen();
    void workChanged(Work *w, Work::Aspects what);

    QPointer<Viewer> m_viewer;
    QPointer<Works> m_searchWorks;
    QPointer<Works> m_localWorks;
    NormPanel *m_panel;
    QPointer<Work> m_chosen;
};
