#pragma once
// Synthetic mouse and wheel events for the chart tests: fractional
// positions and modifiers on moves, which QTest's helpers do not offer.

#include <QApplication>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QWheelEvent>
#include <QWidget>

namespace kxtest {

inline QMouseEvent mouseEvent(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
                              Qt::KeyboardModifiers mods)
{
    return QMouseEvent(type, pos, pos, button, buttons, mods, QPointingDevice::primaryPointingDevice());
}

// Sends the event through the application, as the window system would
// (unaccepted mouse events travel on to the parents).
inline bool send(QWidget *w, QEvent *e)
{
    return QApplication::sendEvent(w, e);
}

inline void press(QWidget *w, QPointF pos, Qt::MouseButton b = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e = mouseEvent(QEvent::MouseButtonPress, pos, b, b, mods);
    send(w, &e);
}

inline void release(QWidget *w, QPointF pos, Qt::MouseButton b = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e = mouseEvent(QEvent::MouseButtonRelease, pos, b, Qt::NoButton, mods);
    send(w, &e);
}

inline void move(QWidget *w, QPointF pos, Qt::MouseButtons buttons = Qt::NoButton,
                 Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e = mouseEvent(QEvent::MouseMove, pos, Qt::NoButton, buttons, mods);
    send(w, &e);
}

inline void doubleClick(QWidget *w, QPointF pos, Qt::MouseButton b = Qt::LeftButton,
                        Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e = mouseEvent(QEvent::MouseButtonDblClick, pos, b, b, mods);
    send(w, &e);
}

inline QWheelEvent wheelEvent(QPointF pos, QPoint angleDelta)
{
    return QWheelEvent(pos, pos, QPoint(), angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
}

inline void wheel(QWidget *w, QPointF pos, QPoint angleDelta)
{
    QWheelEvent e = wheelEvent(pos, angleDelta);
    send(w, &e);
}

} // namespace kxtest
