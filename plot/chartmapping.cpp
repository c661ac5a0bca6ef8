/*
 * Converts between data values and pixels, one linear scale an axis, and chooses axis ticks. The
 * screen rectangle is set first, applyMargins or setPlotRect then places the plot rectangle, and
 * the conversions read the plot rectangle and the data range as they stand at the call. Edges may
 * run in either direction, which is how y grows upwards on a device whose rows grow downwards.
 */
#include "plot/chartmapping.h"

#include <algorithm>
#include <cmath>

void ChartMapping::setScreenRect(double ax0, double ay0, double ax1, double ay1)
{
    sx0 = ax0;
    sy0 = ay0;
    sx1 = ax1;
    sy1 = ay1;
    // Resets the plot rectangle too, so margins must be applied again after each call.
    setPlotRect(ax0, ay0, ax1, ay1);
}

void ChartMapping::setPlotRect(double ax0, double ay0, double ax1, double ay1)
{
    px0 = ax0;
    py0 = ay0;
    px1 = ax1;
    py1 = ay1;
}

void ChartMapping::applyMargins()
{
    const double w = sx1 - sx0;
    const double h = sy1 - sy0;
    // The signed width and height move the edges inwards in either direction: with sy0 = 400 and
    // sy1 = 0, h is -400, py0 becomes 360 and py1 becomes 20.
    px0 = sx0 + std::trunc(w * marginX0);
    px1 = sx1 - std::trunc(w * marginX1);
    py0 = sy0 + std::trunc(h * marginY0);
    py1 = sy1 - std::trunc(h * marginY1);
}

double ChartMapping::toScreenX(double x) const
{
    // x0 and x1 must differ. The inverse conversions need px0 and px1 apart in the same way.
    return (px1 - px0) / (x1 - x0) * (x - x0) + px0;
}
double ChartMapping::toScreenY(double y) const
{
    return (py1 - py0) / (y1 - y0) * (y - y0) + py0;
}
double ChartMapping::toScreenDX(double dx) const
{
    return (px1 - px0) / (x1 - x0) * dx;
}
double ChartMapping::toScreenDY(double dy) const
{
    return (py1 - py0) / (y1 - y0) * dy;
}
double ChartMapping::toDataX(double sx) const
{
    return (x1 - x0) / (px1 - px0) * (sx - px0) + x0;
}
double ChartMapping::toDataY(double sy) const
{
    return (y1 - y0) / (py1 - py0) * (sy - py0) + y0;
}
double ChartMapping::toDataOffsetX(double sx) const
{
    return (x1 - x0) / (px1 - px0) * (sx - px0);
}
double ChartMapping::toDataOffsetY(double sy) const
{
    return (y1 - y0) / (py1 - py0) * (sy - py0);
}
double ChartMapping::toDataDX(double dsx) const
{
    return (x1 - x0) / (px1 - px0) * dsx;
}
double ChartMapping::toDataDY(double dsy) const
{
    return (y1 - y0) / (py1 - py0) * dsy;
}

double ChartMapping::toDataXClamped(double sx) const
{
    // std::clamp needs its bounds in order, and x0 may be the larger end.
    return std::clamp(toDataX(sx), std::min(x0, x1), std::max(x0, x1));
}

double ChartMapping::toDataYClamped(double sy) const
{
    return std::clamp(toDataY(sy), std::min(y0, y1), std::max(y0, y1));
}

namespace {

// Outside the open interval between a and b shrunk by the zone at each end.
bool nearEdge(double v, double a, double b, double zone)
{
    const double z = std::fabs(b - a) * zone;
    // Written as a negation so that NaN counts as near. From 60 to 570 with a zone of 0.1, the
    // positions between 111 and 519 are not near.
    return !(v > std::min(a, b) + z && v < std::max(a, b) - z);
}

} // namespace

bool ChartMapping::nearPlotEdgeX(double sx) const
{
    return nearEdge(sx, px0, px1, plotEdgeZone);
}
bool ChartMapping::nearPlotEdgeY(double sy) const
{
    return nearEdge(sy, py0, py1, plotEdgeZone);
}
bool ChartMapping::nearScreenEdgeX(double sx) const
{
    return nearEdge(sx, sx0, sx1, screenEdgeZone);
}
bool ChartMapping::nearScreenEdgeY(double sy) const
{
    return nearEdge(sy, sy0, sy1, screenEdgeZone);
}

void ChartMapping::tickRange(double a, double b, double &step, double &first, double &last)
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
    // From 7100 to 7250 the width is 150: decade 100, q 1, factor 0.2, so the step is 20 and the
    // ticks run from 7100 to 7240.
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
