// MergeDialog: merges replicate scans (spectrum/merge.h): every scan read at
// the first scan's energies and averaged, absorption or normalised
// absorption, a scan that deviates from the others beyond its noise left out
// (or kept and named). The table says, scan by scan, whether it was merged,
// how far it deviates and why a scan was left out, before the owner takes
// the merged spectrum (result().merged) as a new work.
#pragma once

#include "spectrum/merge.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <memory>

namespace Ui {
class MergeDialog;
}

// One scan offered to the merge: its label and a copy of its spectrum.
struct MergeScanInput
{
    QString label;
    XafsSpectrum spectrum;
};

class MergeDialog : public QDialog
{
    Q_OBJECT

public:
    // The scans in order: the first one's energies are the merge's.
    explicit MergeDialog(const QList<MergeScanInput> &scans, QWidget *parent = nullptr);
    ~MergeDialog() override;

    // The settings, as the controls set them.
    void setSettings(const MergeSettings &settings);
    MergeSettings settings() const;

    // The merge with the current settings.
    const MergeResult &result() const { return m_result; }
    bool isMerged() const { return m_result.status == MergeResult::Status::Merged; }
    // The line under the table: how many scans were merged over which
    // energies, or why there is no merge.
    QString summaryText() const;
    // The note of scan `i` as its row shows it: left out, kept though it
    // deviates, or why it takes no part; empty for a plain merged scan.
    QString scanNote(int i) const;
    // A name for the merged work: "merged <first label> (5 of 6 scans)".
    QString mergedLabel() const;

private:
    void recompute();
    void fillTable();

    std::unique_ptr<Ui::MergeDialog> ui;
    QList<MergeScanInput> m_scans;
    MergeSettings m_settings;
    MergeResult m_result;
    // Set while setSettings fills the controls.
    bool m_filling = false;
};
