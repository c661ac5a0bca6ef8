/*
 * Turns the events of one watched widget into record calls on its MouseC, then asks the widget to
 * repaint. The constructor installs the filter and eventFilter does the rest. Recording emits the
 * signals of the MouseC at once, so its slots have run before the widget's own handlers get the
 * event, if they get it at all.
 */
#include "plot/gui/mouseforward.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

MouseForward::MouseForward(QWidget *widget, MouseC &mouse, Events events)
    : m_widget(widget), m_mouse(mouse), m_events(events)
{
    // Without tracking, Qt sends moves only while a button is held.
    widget->setMouseTracking(true);
    widget->installEventFilter(this);
}

bool MouseForward::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_widget)
        return false;
    const bool take = m_events == Events::Take;
    switch (event->type()) {
    case QEvent::MouseMove:
        if (take && (m_mouse.modifiers & Qt::AltModifier))
            return true;
        m_mouse.recordMove(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonPress:
        m_mouse.recordPress(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::MouseButtonRelease:
        m_mouse.recordRelease(static_cast<QMouseEvent *>(event));
        break;
    // The widget's own double-click handler passes the event on as a press,
    // which never comes through here: the press of a double click is not
    // recorded again.
    case QEvent::MouseButtonDblClick:
        m_mouse.recordDoubleClick(static_cast<QMouseEvent *>(event));
        break;
    case QEvent::Wheel:
        m_mouse.recordWheel(static_cast<QWheelEvent *>(event));
        break;
    case QEvent::Enter:
        m_mouse.recordEnter();
        m_widget->update();
        // Enter and leave go on to the widget in both modes.
        return false;
    case QEvent::Leave:
        m_mouse.recordLeave();
        m_widget->update();
        return false;
    default:
        return false;
    }
    m_widget->update();
    return take;
}
