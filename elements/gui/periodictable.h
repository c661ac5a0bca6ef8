// PeriodicTable: a stand-alone window with one button per element (1 to 112).
//
// Picker mode (setMode(0), what the application uses): a click selects one
// element, emits selected(atomic number) and hides the window. Multi mode
// (setMode(1)): elements are switched on and off (All / None) and newStats
// carries the fluorescence lines of all elements that are on, by energy.
//
// Owners: create without parent, call setMode(0), then select the configured
// element with buttonsCtrl.selectNewB(Z - 1). The edge picker shows the edge
// choice (showEdgeChoice) and reads and sets it by name (checkedEdge,
// checkEdge).
// Reads the program-wide X-ray table, loading it on first use
// (loadBuiltInXrayData()), so the order of construction does not matter.
#pragma once

#include "elements/gui/buttonsctrl.h"
#include "elements/xraydata.h"

#include "ui_periodictable.h"

#include <QFrame>
#include <QList>

class QButtonGroup;

class PeriodicTable : public QFrame
{
    Q_OBJECT
public:
    explicit PeriodicTable(QWidget *parent = nullptr);

    static constexpr int kButtons = 112;

    // 0: picker mode; 1: multi mode (stays open, All/None shown); any other
    // value: multi states without changing the window.
    void setMode(int mode);
    // Button texts and tooltips (edges and fluorescence lines) from the
    // program-wide X-ray table; elements not in the table keep the form's text.
    // A table built gets its texts at once and its tooltips when first shown
    // (only a shown table shows them, and writing them costs the window's
    // start several milliseconds).
    void fillElementInfo();
    // Gives elements `from` to `to` (symbols or numbers) the background
    // `colour` (any style-sheet colour) and the colour-group number `group`.
    void colorRange(const QString &from, const QString &to, int group, const QString &colour);

    // Moves the picker's selection to element `z` (1 to kButtons) without
    // reporting a pick: the window neither emits selected nor hides, so the
    // selection can follow what is typed elsewhere. Other numbers do nothing.
    void showElement(int z);

    // The tooltip text for one element record.
    static QString elementInfo(const ElementRecord &r);

    // The edge buttons (K, L1, L2, L3), hidden at first.
    void showEdgeChoice(bool shown);
    // The checked edge button's name, empty when none is checked.
    QString checkedEdge() const;
    // Checks the edge button `name`; nothing for a name no button has.
    void checkEdge(const QString &name);

    ButtonsCtrl buttonsCtrl;           // index = atomic number - 1
    QList<int> groups;                 // colour-group number per button
    bool stayOpen = false;             // false: hide after a pick
    int selectedNumber = 1;            // atomic number of the last pick
    QList<bool> stats;                 // states last reported in multi mode
    QList<EnergyPoint> linePoints;     // list last emitted by newStats
    QButtonGroup *edgeGroup = nullptr; // K, L1, L2, L3 (exclusive)

public slots:
    void setAll();
    void setNone();

signals:
    void selected(int aNo);
    void newStats(QList<EnergyPoint> eps);

private slots:
    void newEBStat(int button_idx);
    void noticedNewStats(QList<bool> &stats);

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The button texts alone.
    void fillElementNames();

    Ui_PeriodicTable ui;
    bool tooltipsFilled = false;
};
