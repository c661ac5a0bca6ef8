/*
 * Shares one periodic table among the works: openFor remembers the work and shows its choice, and
 * picked passes the next pick to that work.
 */
#include "work/gui/edgepicker.h"

#include "elements/gui/periodictable.h"
#include "work/work.h"

#include <QSignalBlocker>

EdgePicker::EdgePicker(QObject *parent) : QObject(parent)
{ }

EdgePicker::~EdgePicker() = default;

PeriodicTable *EdgePicker::table()
{
    if (m_table)
        return m_table.get();
    m_table = std::make_unique<PeriodicTable>(nullptr);
    m_table->fillElementInfo();
    m_table->stayOpen = false;
    m_table->setMode(0);
    m_table->showEdgeChoice(true);
    connect(m_table.get(), &PeriodicTable::selected, this, &EdgePicker::picked);
    return m_table.get();
}

void EdgePicker::openFor(Work *w)
{
    if (!w)
        return;
    m_work = w;
    PeriodicTable *t = table();
    t->checkEdge(w->pickerEdge());
    // Buttons count from 0 and atomic numbers from 1, so copper (29) selects button 28.
    if (w->pickerElement() > 0) {
        // Only the choice is shown; the work is not normalised again.
        const QSignalBlocker quiet(t);
        t->buttonsCtrl.selectNewB(w->pickerElement() - 1);
    }
    t->show();
    t->raise();
}

void EdgePicker::picked(int atomicNumber)
{
    // The QPointer is null once the work is deleted, and a late pick is then dropped.
    if (m_work)
        m_work->chooseEdge(atomicNumber, m_table->checkedEdge());
}
