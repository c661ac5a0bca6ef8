// The one edge picker of the window: a periodic table with its edge buttons
// (K, L1, L2, L3), opened for the work whose Edge cell was pressed. It opens
// on that work's choice (its checked edge button and its element) and hands
// the element the user then picks, with the edge checked, to the work
// (Work::chooseEdge), which normalises at that edge; the table hides after
// the pick. The table is built when it is first opened.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

class PeriodicTable;
class Work;

class EdgePicker : public QObject
{
    Q_OBJECT

public:
    explicit EdgePicker(QObject *parent = nullptr);
    ~EdgePicker() override;

    // Shows the table for `w`, set to the work's choice.
    void openFor(Work *w);
    // The work the table was last opened for (null once it is gone).
    Work *work() const { return m_work.data(); }
    // The table, built on first use.
    PeriodicTable *table();
    bool isBuilt() const { return bool(m_table); }

private:
    void picked(int atomicNumber);

    std::unique_ptr<PeriodicTable> m_table;
    QPointer<Work> m_work;
};
