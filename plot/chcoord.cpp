/*
 * Turns mouse signals into changes of a chart's data range. Pan, wheel zoom and rectangle zoom
 * convert pixel positions through toDataX and toDataY, write x0, x1, y0 and y1, then emit updated
 * so that a view can repaint. The conversions depend on that same range, so each handler finishes
 * converting before it writes a range end. The range setters and clearScale write the same fields
 * but emit nothing, so their callers must request the repaint.
 */
#include "plot/chcoord.h"

#include "plot/mousec.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

ChCoord::ChCoord(QObject *parent) : QObject(parent)
{ }

void ChCoord::setMouse(MouseC *m)
{
    // Old connections go first: attaching the same controller twice would otherwise run each slot
    // twice per signal.
    if (mouse) {
        disconnect(mouse, &MouseC::mMoved, this, &ChCoord::mMoved);
        disconnect(mouse, &MouseC::mPressed, this, &ChCoord::mPressed);
        disconnect(mouse, &MouseC::mReleased, this, &ChCoord::mReleased);
        disconnect(mouse, &MouseC::mDClicked, this, &ChCoord::mDClicked);
        disconnect(mouse, &MouseC::wMoved, this, &ChCoord::wheelMoved);
    }
    // Detaching keeps the old pointer; its signals no longer reach us.
    if (!m)
        return;
    mouse = m;
    connect(m, &MouseC::mMoved, this, &ChCoord::mMoved);
    connect(m, &MouseC::mPressed, this, &ChCoord::mPressed);
    connect(m, &MouseC::mReleased, this, &ChCoord::mReleased);
    connect(m, &MouseC::mDClicked, this, &ChCoord::mDClicked);
    connect(m, &MouseC::wMoved, this, &ChCoord::wheelMoved);
}

void ChCoord::setDataRange(double ax0, double ay0, double ax1, double ay1)
{
    x0 = ax0;
    y0 = ay0;
    x1 = ax1;
    y1 = ay1;
    xFixed = true;
    yFixed = true;
}

void ChCoord::setXRange(double ax0, double ax1)
{
    x0 = ax0;
    x1 = ax1;
    xFixed = true;
}

void ChCoord::setYRange(double ay0, double ay1)
{
    y0 = ay0;
    y1 = ay1;
    yFixed = true;
}

void ChCoord::clearScale()
{
    x0 = x1 = y0 = y1 = 0;
    xFixed = false;
    yFixed = false;
}

int ChCoord::mouseCode(int button, int modifiers)
{
    int base;
    if (button == Qt::LeftButton)
        base = 0;
    else if (button == Qt::RightButton)
        base = 8;
    else
        return 16;
    const bool shift = modifiers & Qt::ShiftModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    // none, Shift, Ctrl, Alt, Shift+Ctrl, Shift+Alt, Ctrl+Alt, all three
    int combo;
    // Larger combinations are tested first, since Shift+Alt also satisfies the plain Alt test. The
    // right button with Ctrl+Alt gives 8 + 6 = 14.
    if (shift && ctrl && alt)
        combo = 7;
    else if (ctrl && alt)
        combo = 6;
    else if (shift && alt)
        combo = 5;
    else if (shift && ctrl)
        combo = 4;
    else if (alt)
        combo = 3;
    else if (ctrl)
        combo = 2;
    else if (shift)
        combo = 1;
    else
        combo = 0;
    return base + combo;
}

int ChCoord::pressCode() const
{
    if (!mouse)
        return -1;
    return mouseCode(mouse->pressButton, mouse->pressModifiers);
}

void ChCoord::mMoved()
{
    if (!mouse)
        return;
    const MouseC *m = mouse;
    emit nowPos(toDataX(m->pos.x), toDataY(m->pos.y));
    if (m->pressed && pressCode() == panCode) {
        // Shifting both ends by the same amount keeps the span and puts the grabbed data point
        // back under the pointer. If the previous position reads 9000 and the current one 9010, dx
        // is -10 and a range of 8900..9300 becomes 8890..9290.
        const double dx = toDataX(m->prevPos.x) - toDataX(m->pos.x);
        const double dy = toDataY(m->prevPos.y) - toDataY(m->pos.y);
        x0 += dx;
        x1 += dx;
        y0 += dy;
        y1 += dy;
        emit updated();
    }
}

void ChCoord::wheelMoved(int step)
{
    if (!mouse || !wheelZoom)
        return;
    // Just the sign of step counts. The two factors are reciprocal, so opposite steps at one
    // pointer position cancel out.
    const double factor = step < 0 ? 1.1 : 1 / 1.1;
    const double sx = mouse->pos.x;
    const double sy = mouse->pos.y;
    const bool nearX = nearPlotEdgeX(sx);
    const bool nearY = nearPlotEdgeY(sy);
    const double cy = toDataY(sy);
    const double cx = toDataX(sx);
    // Near an edge of one axis alone, that axis keeps its range and the other zooms; in the middle
    // or in a corner both zoom.
    const bool zoomX = !(nearX && !nearY);
    const bool zoomY = !(nearY && !nearX);
    if (zoomY) {
        y0 = (y0 - cy) * factor + cy;
        y1 = (y1 - cy) * factor + cy;
        yFixed = true;
    }
    if (zoomX) {
        // The value under the pointer stays in place: with cx = 9000 and factor 1.1, 8900..9300
        // becomes 8890..9330.
        x0 = (x0 - cx) * factor + cx;
        x1 = (x1 - cx) * factor + cx;
        xFixed = true;
    }
    emit updated();
}

void ChCoord::mReleased()
{
    if (!mouse)
        return;
    const MouseC *m = mouse;
    if (m->pressButton == Qt::RightButton &&
        !(m->pressModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) {
        const MPos &p = m->pressPos;
        const MPos &r = m->releasePos;
        // A click without a drag spans no area; zooming to it would leave a
        // range of zero width that no mapping can use.
        if (p.x != r.x && p.y != r.y) {
            // Each new range end comes from the dragged edge on its own side of
            // the plot, so the axes keep their direction whichever diagonal the
            // drag took.
            const bool xUp = px1 >= px0;
            const bool yUp = py1 >= py0;
            const double left = std::min(p.x, r.x), right = std::max(p.x, r.x);
            const double top = std::min(p.y, r.y), bottom = std::max(p.y, r.y);
            // If px0 = 50 and px1 = 650 show data 0..600, a drag between 350 and 200 gives nx0 =
            // 150 and nx1 = 300.
            const double nx0 = toDataX(xUp ? left : right);
            const double nx1 = toDataX(xUp ? right : left);
            const double ny0 = toDataY(yUp ? top : bottom);
            const double ny1 = toDataY(yUp ? bottom : top);
            x0 = nx0;
            x1 = nx1;
            y0 = ny0;
            y1 = ny1;
            xFixed = true;
            yFixed = true;
        }
    }
    emit updated();
}

// Stores nothing: mMoved reads the press state from the controller itself.
void ChCoord::mPressed()
{
    if (mouse)
        emit updated();
}

void ChCoord::mDClicked()
{
    if (mouse)
        emit updated();
}
