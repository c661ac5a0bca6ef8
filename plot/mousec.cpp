/*
 * Keeps the mouse state of one widget from the events handed to the record methods. Each of them
 * writes its fields before it emits, so a slot never sees half an update. Move, press and release
 * first save pos in prevPos; a double click leaves both alone, and the wheel changes no field, it
 * only emits its steps.
 */
#include "plot/mousec.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <limits>

MouseC::MouseC(QObject *parent) : QObject(parent)
{ }

namespace {

// Truncates toward zero; values outside the int range (or NaN from a
// synthetic event) are held at the nearest representable value.
int truncPixel(double v)
{
    // NaN would fail both comparisons below, and its cast to int is undefined.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    // In range by now: 3.9 gives 3 and -3.9 gives -3.
    return static_cast<int>(v);
}

} // namespace

MPos MouseC::positionOf(QMouseEvent *e)
{
    // Needs a non-null event, which the record methods check before they call this.
    const QPointF p = e->points().isEmpty() ? e->position() : e->points().first().position();
    return MPos{truncPixel(p.x()), truncPixel(p.y())};
}

void MouseC::recordMove(QMouseEvent *e)
{
    if (!e)
        return;
    prevPos = pos;
    pos = positionOf(e);
    button = e->button();
    modifiers = e->modifiers().toInt();
    emit mMoved();
}

void MouseC::recordPress(QMouseEvent *e)
{
    if (!e)
        return;
    prevPos = pos;
    pos = pressPos = positionOf(e);
    pressed = true;
    button = pressButton = e->button();
    modifiers = pressModifiers = e->modifiers().toInt();
    emit mPressed();
}

void MouseC::recordRelease(QMouseEvent *e)
{
    if (!e)
        return;
    prevPos = pos;
    pos = releasePos = positionOf(e);
    pressed = false;
    button = releaseButton = e->button();
    modifiers = releaseModifiers = e->modifiers().toInt();
    emit mReleased();
}

void MouseC::recordDoubleClick(QMouseEvent *e)
{
    if (!e)
        return;
    dclickPos = positionOf(e);
    button = dclickButton = e->button();
    modifiers = dclickModifiers = e->modifiers().toInt();
    emit mDClicked();
}

void MouseC::recordWheel(QWheelEvent *e)
{
    if (!e)
        return;
    // One ordinary notch (120 eighths of a degree, 15 degrees) is one step.
    const int step = static_cast<int>(std::trunc(e->angleDelta().y() * 0.125 / 15));
    // Each event is truncated on its own and no remainder is carried over: a delta of 240 gives 2,
    // -120 gives -1, and 60 gives 0, which is emitted too.
    emit wMoved(step);
}

void MouseC::recordEnter()
{
    inside = true;
    emit mEntered();
    emit mEnterLeave(true);
}

void MouseC::recordLeave()
{
    inside = false;
    emit mLeaved();
    emit mEnterLeave(false);
}
