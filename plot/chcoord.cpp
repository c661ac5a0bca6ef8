#include "plot/chcoord.h"

#include "plot/mousec.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

ChCoord::ChCoord(QObject *parent) : QObject(parent)
{ }

void ChCoord::setMouse(MouseC *m)
{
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

void ChCoord::setScreenRect(double ax0, double ay0, double ax1, double ay1)
{
    sx0 = ax0;
    sy0 = ay0;
    sx1 = ax1;
    sy1 = ay1;
    setPlotRect(ax0, ay0, ax1, ay1);
}

void ChCoord::setPlotRect(double ax0, double ay0, double ax1, double ay1)
{
    px0 = ax0;
    py0 = ay0;
    px1 = ax1;
    py1 = ay1;
}

void ChCoord::applyMargins()
{
    const double w = sx1 - sx0;
    const double h = sy1 - sy0;
    px0 = sx0 + std::trunc(w * marginX0);
    px1 = sx1 - std::trunc(w * marginX1);
    py0 = sy0 + std::trunc(h * marginY0);
    py1 = sy1 - std::trunc(h * marginY1);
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

double ChCoord::toScreenX(double x) const
{
    return (px1 - px0) / (x1 - x0) * (x - x0) + px0;
}
double ChCoord::toScreenY(double y) const
{
    return (py1 - py0) / (y1 - y0) * (y - y0) + py0;
}
double ChCoord::toScreenDX(double dx) const
{
    return (px1 - px0) / (x1 - x0) * dx;
}
double ChCoord::toScreenDY(double dy) const
{
    return (py1 - py0) / (y1 - y0) * dy;
}
double ChCoord::toDataX(double sx) const
{
    return (x1 - x0) / (px1 - px0) * (sx - px0) + x0;
}
double ChCoord::toDataY(double sy) const
{
    return (y1 - y0) / (py1 - py0) * (sy - py0) + y0;
}
double ChCoord::toDataOffsetX(double sx) const
{
    return (x1 - x0) / (px1 - px0) * (sx - px0);
}
double ChCoord::toDataOffsetY(double sy) const
{
    return (y1 - y0) / (py1 - py0) * (sy - py0);
}
double ChCoord::toDataDX(double dsx) const
{
    return (x1 - x0) / (px1 - px0) * dsx;
}
double ChCoord::toDataDY(double dsy) const
{
    return (y1 - y0) / (py1 - py0) * dsy;
}

double ChCoord::toDataXClamped(double sx) const
{
    return std::clamp(toDataX(sx), std::min(x0, x1), std::max(x0, x1));
}

double ChCoord::toDataYClamped(double sy) const
{
    return std::clamp(toDataY(sy), std::min(y0, y1), std::max(y0, y1));
}

namespace {

// Outside the open interval between a and b shrunk by the zone at each end.
bool nearEdge(double v, double a, double b, double zone)
{
    const double z = std::fabs(b - a) * zone;
    return !(v > std::min(a, b) + z && v < std::max(a, b) - z);
}

} // namespace

bool ChCoord::nearPlotEdgeX(double sx) const
{
    return nearEdge(sx, px0, px1, plotEdgeZone);
}
bool ChCoord::nearPlotEdgeY(double sy) const
{
    return nearEdge(sy, py0, py1, plotEdgeZone);
}
bool ChCoord::nearScreenEdgeX(double sx) const
{
    return nearEdge(sx, sx0, sx1, screenEdgeZone);
}
bool ChCoord::nearScreenEdgeY(double sy) const
{
    return nearEdge(sy, sy0, sy1, screenEdgeZone);
}

void ChCoord::tickRange(double a, double b, double &step, double &first, double &last)
{
    static const double factors[9] = {0.2, 0.2, 0.5, 0.5, 1.0, 1.0, 1.0, 2.0, 2.0};

    // No ticks: a zero step and first beyond last.
    step = 0;
    first = 1;
    last = 0;

    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    const double r = hi - lo;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(r) || !(r > 0))
        return;
    const double decade = std::pow(10.0, std::floor(std::log10(r)));
    if (!(decade > 0) || !std::isfinite(decade))
        return;
    // Rounding in log10 can put r / decade just below 1 or at 10; both ends
    // take the nearest entry of the table.
    const double q = std::trunc(r / decade);
    const int n = q < 1 ? 1 : (q > 9 ? 9 : static_cast<int>(q));
    const double s = decade * factors[n - 1];
    const double f = s * std::ceil(lo / s);
    const double l = s * std::floor(hi / s);
    // A step below the resolution of the tick values would never advance a
    // loop from first to last.
    if (!(s > 0) || !std::isfinite(f) || !std::isfinite(l) || f + s == f || l - s == l)
        return;
    step = s;
    first = f;
    last = l;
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
    const double factor = step < 0 ? 1.1 : 1 / 1.1;
    const double sx = mouse->pos.x;
    const double sy = mouse->pos.y;
    const bool nearX = nearPlotEdgeX(sx);
    const bool nearY = nearPlotEdgeY(sy);
    const double cy = toDataY(sy);
    const double cx = toDataX(sx);
    const bool zoomX = !(nearX && !nearY);
    const bool zoomY = !(nearY && !nearX);
    if (zoomY) {
        y0 = (y0 - cy) * factor + cy;
        y1 = (y1 - cy) * factor + cy;
        yFixed = true;
    }
    if (zoomX) {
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
