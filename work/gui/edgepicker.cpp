#include "work/gui/edgepicker.h"

#include "elements/gui/periodictable.h"
#include "work/reading.h"
#include "work/work.h"

#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// The table's edge buttons in the order of pickerEdgeNames().
QList<QRadioButton *> edgeButtons(PeriodicTable &t)
{
    return {t.KEdge, t.L1Edge, t.L2Edge, t.L3Edge};
}

} // namespace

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
    m_table->Holes->setVisible(true);
    connect(m_table.get(), &PeriodicTable::selected, this, &EdgePicker::picked);
    return m_table.get();
}

void EdgePicker::openFor(Work *w)
{
    if (!w)
        return;
    m_work = w;
    PeriodicTable *t = table();
    const int edge = pickerEdgeNames().indexOf(w->pickerEdge());
    if (edge >= 0)
        edgeButtons(*t).at(edge)->setChecked(true);
    if (w->pickerElement() > 0) {
        // Only the choice is shown; the work is not normalised again.
        const QSignalBlocker quiet(t);
        t->buttonsCtrl.selectNewB(w->pickerElement() - 1);
    }
    t->show();
    t->raise();
}

QString EdgePicker::checkedEdge() const
{
    const QList<QRadioButton *> buttons = edgeButtons(*m_table);
    const QStringList names = pickerEdgeNames();
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons.at(i)->isChecked())
            return names.at(i);
    }
    return QString();
}

void EdgePicker::picked(int atomicNumber)
{
    if (m_work)
        m_work->chooseEdge(atomicNumber, checkedEdge());
}
