#pragma once
// Records the mouse over one widget in a MouseC: moves, presses, releases,
// double clicks, the wheel, entering and leaving, each followed by an
// update() of the widget. It watches the widget as an event filter, so the
// widgets that catch the mouse (DispA, McFrame, McLabel) need no handlers of
// their own. With Events::Pass the mouse and wheel events go on to the
// widget, which ignores them, and so on to its parents; with Events::Take
// they end at the widget, and a move is not recorded while Alt was held at
// the event before it (the chart under the mouse stands still).

#include "plot/mousec.h"

#include <QObject>

class QWidget;

class MouseForward : public QObject
{
    Q_OBJECT

public:
    enum class Events { Pass, Take };

    // Watches `widget` from now on: a member of the widget, it lives as long
    // as the widget does; so does `mouse`.
    MouseForward(QWidget *widget, MouseC &mouse, Events events);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    MouseC &m_mouse;
    Events m_events;
};
