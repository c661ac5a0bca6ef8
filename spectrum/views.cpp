/*
 * Computes two derived curves from Spectrum point lists. The slope path filters, sorts and thins
 * the points, then differentiates with three-point parabolas; the difference path walks the curve
 * as stored and samples the target at the same shown energy. Both mark the result valid only when
 * it has at least two points.
 */
#include "spectrum/views.h"

#include <algorithm>

namespace {

// The finite points of `curve` by rising energy, one per energy.
QList<QPointF> distinctByEnergy(const Spectrum &curve)
{
    QList<QPointF> points;
    points.reserve(curve.points.size());
    for (const QPointF &p : curve.points) {
        if (isFinitePoint(p.x(), p.y()))
            points.append(p);
    }
    // The stable sort keeps points of equal energy in file order, so the first of them survives
    // std::unique. The slopes divide by the spacing and need distinct energies.
    std::stable_sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    const auto sameEnergy = [](const QPointF &a, const QPointF &b) { return a.x() == b.x(); };
    points.erase(std::unique(points.begin(), points.end(), sameEnergy), points.end());
    return points;
}

// The slope at a, b or c (at = 0, 1, 2) of the parabola through the three.
double parabolaSlope(const QPointF &a, const QPointF &b, const QPointF &c, int at)
{
    const double h1 = b.x() - a.x();
    const double h2 = c.x() - b.x();
    const double h = h1 + h2;
    // For (0,0), (1,1), (3,9) on y = x², h1 = 1 and h2 = 2 give the slopes 0, 2 and 6.
    if (at == 0)
        return -(2.0 * h1 + h2) / (h1 * h) * a.y() + h / (h1 * h2) * b.y() - h1 / (h2 * h) * c.y();
    if (at == 1)
        return -h2 / (h1 * h) * a.y() + (h2 - h1) / (h1 * h2) * b.y() + h1 / (h2 * h) * c.y();
    return h2 / (h1 * h) * a.y() - h / (h1 * h2) * b.y() + (h1 + 2.0 * h2) / (h2 * h) * c.y();
}

} // namespace

Spectrum derivativeOf(const Spectrum &curve)
{
    Spectrum d;
    d.dx = curve.dx;
    const QList<QPointF> p = distinctByEnergy(curve);
    const qsizetype n = p.size();
    if (n == 2) {
        const double slope = (p[1].y() - p[0].y()) / (p[1].x() - p[0].x());
        d.addPoint(p[0].x(), slope);
        d.addPoint(p[1].x(), slope);
    } else if (n > 2) {
        d.addPoint(p[0].x(), parabolaSlope(p[0], p[1], p[2], 0));
        for (qsizetype i = 1; i + 1 < n; ++i)
            d.addPoint(p[i].x(), parabolaSlope(p[i - 1], p[i], p[i + 1], 1));
        d.addPoint(p[n - 1].x(), parabolaSlope(p[n - 3], p[n - 2], p[n - 1], 2));
    }
    d.valid = d.points.size() > 1;
    return d;
}

Spectrum differenceFrom(const Spectrum &curve, double curveShiftEv, const Spectrum &target, double targetShiftEv)
{
    Spectrum d;
    d.dx = curve.dx;
    if (target.points.isEmpty())
        return d;
    const double from = target.minX - targetShiftEv;
    const double to = target.maxX - targetShiftEv;
    for (const QPointF &p : curve.points) {
        // With a curve shift of 2 and a target shift of 5, a point stored at 102 is shown at 100
        // and compared with the target's stored energy 105.
        const double shown = p.x() - curveShiftEv;
        if (!isFinitePoint(p.x(), p.y()) || shown < from || shown > to)
            continue;
        d.addPoint(p.x(), p.y() - target.valueAt(shown + targetShiftEv));
    }
    d.valid = d.points.size() > 1;
    return d;
}
