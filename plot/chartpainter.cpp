#include "plot/chartpainter.h"

#include "comLib/textutil.h"
#include "spectrum/lcf.h"
#include "spectrum/spectrum.h"

#include <QLineF>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Makes [lo, hi] a range the chart mapping can use: finite ends that are
// apart. Without data (`hasData` false) or with a non-finite end the range
// is centred on `centre`; a range of zero width (one point, a flat curve, a
// XANES window of zero width) gets a span of 0.1 % of its value, at least 1.
void makeUsable(double &lo, double &hi, bool hasData, double centre)
{
    if (!hasData || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo)) {
        lo = centre;
        hi = centre;
    }
    const double mid = 0.5 * lo + 0.5 * hi;
    const double span = std::max(std::fabs(mid) * 1e-3, 1.0);
    // A width lost in the rounding of the ends is no width either.
    if (lo == hi || mid + 0.5 * span == mid) {
        lo = mid - 0.5 * span;
        hi = mid + 0.5 * span;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo == hi) {
        lo = 0.0;
        hi = 1.0;
    }
}

bool usableSpan(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b) && a != b && std::isfinite(b - a);
}

// The ticks of tickRange between a and b: first, first + step, ... up to
// last; none when tickRange gives no step. Counted, so that rounding in the
// additions can neither lose the last tick nor run on.
ChartTicks ticksBetween(double a, double b)
{
    ChartTicks ticks;
    double first = 1.0;
    double last = 0.0;
    ChartMapping::tickRange(a, b, ticks.step, first, last);
    if (!(ticks.step > 0.0) || first > last)
        return ticks;
    const double n = std::floor((last - first) / ticks.step + 0.5);
    if (!(n >= 0.0) || n > 1000.0)
        return ticks;
    for (int k = 0; k <= int(n); ++k) {
        double t = first + k * ticks.step;
        if (std::fabs(t) < ticks.step * 1e-9)
            t = 0.0; // no "-0" or "1e-17" on the axis
        ticks.values.append(t);
    }
    return ticks;
}

// ChartMapping's data-to-screen mapping with the scale factors worked out
// once per curve instead of once per point; the same operations in the same
// order, so the same pixels.
struct ScreenMap
{
    double kx, x0, px0, ky, y0, py0;

    explicit ScreenMap(const ChartMapping &c)
        : kx((c.px1 - c.px0) / (c.x1 - c.x0)),
          x0(c.x0),
          px0(c.px0),
          ky((c.py1 - c.py0) / (c.y1 - c.y0)),
          y0(c.y0),
          py0(c.py0)
    { }
    double x(double v) const { return kx * (v - x0) + px0; }
    double y(double v) const { return ky * (v - y0) + py0; }
};

// Pixel bounds beyond which a segment leaves nothing in the chart: the plot
// rectangle, to which painting is clipped, and a little more than the
// widest pen (2 pixels) reaches.
struct CullBounds
{
    double left, right, top, bottom;

    explicit CullBounds(const QRectF &plot)
    {
        const double margin = 8.0;
        left = plot.left() - margin;
        right = plot.right() + margin;
        top = plot.top() - margin;
        bottom = plot.bottom() + margin;
    }
};

// Cuts the segment a-b to the part inside `r` (Liang-Barsky); false when
// no part of it is inside.
bool cutToRect(QPointF &a, QPointF &b, const QRectF &r)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

// Draws the polyline of `count` points, only its parts inside `r`.
void drawInside(QPainter *p, const QPointF *pt, qsizetype count, const QRectF &r)
{
    QPolygonF run;
    const auto flush = [&run, p]() {
        if (run.size() > 1)
            p->drawPolyline(run);
        run.clear();
    };
    for (qsizetype k = 0; k + 1 < count; ++k) {
        QPointF a = pt[k];
        QPointF b = pt[k + 1];
        if (!cutToRect(a, b, r)) {
            flush();
            continue;
        }
        if (run.isEmpty() || run.last() != a) {
            flush();
            run << a;
        }
        run << b;
        if (b != pt[k + 1])
            flush(); // the line leaves the rectangle here
    }
    flush();
}

// A curve the chart draws: shown, with a spectrum.
bool isDrawn(const ChartCurve &c)
{
    return c.shown && c.spectrum;
}

const DSSet &penSetOf(const ChartCurve &c, const ChartSettings &s)
{
    return c.origin == ChartCurve::Origin::Local ? s.style.local : s.style.found;
}

// The first shown curve under the mouse; -1 when there is none.
int currentIn(const QList<ChartCurve> &curves)
{
    for (int i = 0; i < curves.size(); ++i) {
        if (isDrawn(curves.at(i)) && curves.at(i).current)
            return i;
    }
    return -1;
}

} // namespace

ChartStyle::ChartStyle()
{
    frame = DSSet::pen(QColor(160, 160, 160), 2);
    grid = DSSet::pen(QColor(160, 220, 220), 1);
    tickText = DSSet::pen(QColor(192, 192, 192), 1);
    noteText = DSSet::pen(QColor(255, 160, 160), 1);
    fit = DSSet::pen(QColor(20, 20, 20), 2);
    fit.setStyle(Qt::DashLine);
    residual = DSSet::pen(QColor(90, 90, 90), 1);

    found.normal = DSSet::pen(QColor(165, 165, 220), 1);
    found.highlight = DSSet::pen(QColor(0, 0, 255), 2);
    found.fitLines = DSSet::pen(QColor(0, 192, 255), 1);
    found.edgeMark = DSSet::pen(QColor(0, 192, 255), 1);
    found.mSelected = DSSet::pen(QColor(0, 220, 220), 2);
    found.sSelected = DSSet::pen(QColor(0, 170, 0), 2);

    local.normal = DSSet::pen(QColor(220, 165, 165), 1);
    local.highlight = DSSet::pen(QColor(255, 0, 0), 2);
    local.fitLines = DSSet::pen(QColor(220, 220, 0), 1);
    local.edgeMark = DSSet::pen(QColor(220, 220, 0), 1);
    local.mSelected = DSSet::pen(QColor(255, 0, 255), 2);
    local.sSelected = DSSet::pen(QColor(255, 192, 0), 2);
}

QRectF ChartLayout::plotRect() const
{
    return QRectF(QPointF(map.px0, map.py1), QPointF(map.px1, map.py0)).normalized();
}

// ---- layout ------------------------------------------------------------------

ChartLayout ChartPainter::layout(const QList<ChartCurve> &curves, const ChartSettings &settings) const
{
    ChartLayout l;
    l.offsets = QList<double>(curves.size(), 0.0);
    const int w = settings.size.width();
    const int h = settings.size.height();
    if (std::none_of(curves.cbegin(), curves.cend(), isDrawn) || w < 1 || h < 1)
        return l;
    l.empty = false;

    l.order = drawOrder(curves, settings);
    l.map.setScreenRect(0, h, w, 0);
    l.map.applyMargins();
    fitRange(curves, settings, l);
    l.offsets = stackOffsets(curves, settings, l.order);

    const ChartMapping &k = l.map;
    l.left = k.toDataX(k.px0);
    l.right = k.toDataX(k.px1);
    l.bottom = k.toDataY(k.py0);
    l.top = k.toDataY(k.py1);
    l.xTicks = ticksBetween(l.left, l.right);
    l.yTicks = ticksBetween(l.bottom, l.top);
    return l;
}

const Spectrum *ChartPainter::drawnCurve(const ChartCurve &curve, ChartSettings::Display display)
{
    if (!curve.spectrum)
        return nullptr;
    if (display == ChartSettings::Display::Read)
        return curve.spectrum;
    return curve.spectrum->normalised ? &curve.spectrum->norm : nullptr;
}

QList<int> ChartPainter::drawOrder(const QList<ChartCurve> &curves, const ChartSettings &settings)
{
    int target = -1;
    if (settings.targetFirst) {
        for (int i = 0; i < curves.size() && target < 0; ++i) {
            if (isDrawn(curves.at(i)) && curves.at(i).target)
                target = i;
        }
    }
    QList<int> order;
    order.reserve(curves.size());
    if (target >= 0)
        order.append(target);
    for (int i = 0; i < curves.size(); ++i) {
        if (i != target && isDrawn(curves.at(i)))
            order.append(i);
    }
    return order;
}

void ChartPainter::fitRange(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l)
{
    const bool normalised = settings.display == ChartSettings::Display::Normalised;
    double xmin = DBL_MAX;
    double xmax = -DBL_MAX;
    double ymin = DBL_MAX;
    double ymax = -DBL_MAX;
    bool hasData = false;
    bool hasFit = false;
    for (int i : std::as_const(l.order)) {
        const ChartCurve &c = curves.at(i);
        hasFit = hasFit || c.fit;
        const Spectrum *source = drawnCurve(c, settings.display);
        if (!source)
            continue;
        xmin = std::min(xmin, source->minX - c.shiftEv);
        xmax = std::max(xmax, source->maxX - c.shiftEv);
        ymin = std::min(ymin, source->minY);
        ymax = std::max(ymax, source->maxY);
        hasData = hasData || !source->points.isEmpty();
    }
    bool hasX = hasData;
    if (settings.xanesWindow) {
        xmin = settings.edgeEv - settings.beforeEv;
        xmax = settings.edgeEv + settings.afterEv;
        hasX = true;
    }
    if (normalised) {
        // Room for the residual of a fit below the curves.
        ymin = hasFit ? residualBase - 0.15 : -0.2;
        ymax = (l.order.size() - 1) * settings.stackStep + 1.6;
        hasData = true;
    }
    makeUsable(xmin, xmax, hasX, settings.edgeEv);
    makeUsable(ymin, ymax, hasData, 0.0);
    const double mx = (xmax - xmin) * 0.05;
    const double my = (ymax - ymin) * 0.05;

    const ChartAxisRange &x = settings.xRange;
    const ChartAxisRange &y = settings.yRange;
    l.xFitted = x.automatic || !usableSpan(x.from, x.to);
    l.yFitted = y.automatic || !usableSpan(y.from, y.to);
    l.map.x0 = l.xFitted ? xmin - mx : x.from;
    l.map.x1 = l.xFitted ? xmax + mx : x.to;
    l.map.y0 = l.yFitted ? ymin - my : y.from;
    l.map.y1 = l.yFitted ? ymax + my : y.to;
}

QList<double> ChartPainter::stackOffsets(const QList<ChartCurve> &curves, const ChartSettings &settings)
{
    return stackOffsets(curves, settings, drawOrder(curves, settings));
}

QList<double> ChartPainter::stackOffsets(const QList<ChartCurve> &curves, const ChartSettings &settings,
                                         const QList<int> &order)
{
    QList<double> offsets(curves.size(), 0.0);
    const double s = settings.stackStep;
    if (settings.display != ChartSettings::Display::Normalised || s == 0.0)
        return offsets;
    // One band each: the ranked curves in the order of their ranks (the
    // target, which has none, first), then the others in drawing order. A
    // curve that is not shown leaves no empty band.
    QList<int> bands;
    bands.reserve(order.size());
    for (int i : order) {
        if (curves.at(i).ranked)
            bands.append(i);
    }
    std::stable_sort(bands.begin(), bands.end(),
                     [&curves](int a, int b) { return curves.at(a).rank < curves.at(b).rank; });
    for (int i : order) {
        if (!curves.at(i).ranked)
            bands.append(i);
    }
    for (qsizetype band = 0; band < bands.size(); ++band)
        offsets[bands.at(band)] = s * double(band);
    return offsets;
}

QPen ChartPainter::curvePen(const ChartCurve &curve, const ChartSettings &settings)
{
    const DSSet &set = penSetOf(curve, settings);
    QPen pen = set.normal;
    if (curve.selected)
        pen = set.mSelected;
    if (curve.target)
        pen = set.sSelected;
    if (curve.current || curve.dragged)
        pen = set.highlight;
    return pen;
}

QRectF ChartPainter::xTickLabelBox(double x, double stepWidth, double plotBottom, double chartHeight)
{
    const double below = chartHeight - plotBottom;
    const double gap = std::clamp(below - 30.0, 1.0, 10.0);
    const double height = std::clamp(below - gap, 1.0, 30.0);
    return QRectF(x - 0.45 * stepWidth, plotBottom + gap, 0.9 * stepWidth, height);
}

QString ChartPainter::notNormalisedNote(int number, bool preOk, bool postOk)
{
    QStringList parts{tr("%1: Not Normalized").arg(number)};
    if (!preOk)
        parts << tr("Pre-Line failed");
    if (!postOk)
        parts << tr("Post-Line failed");
    return parts.join(QStringLiteral(", "));
}

// ---- painting ----------------------------------------------------------------

void ChartPainter::paint(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings)
{
    paint(p, curves, settings, layout(curves, settings));
}

void ChartPainter::paint(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings,
                         const ChartLayout &l)
{
    if (l.empty)
        return;
    drawFrame(p, l, settings);
    drawXTicks(p, l, settings);
    drawYTicks(p, l, settings);

    // Curves, edge lines and the fit stay inside the frame, so that a zoomed
    // or panned view does not run over the tick labels; the texts are not
    // clipped.
    const int current = currentIn(curves);
    p->save();
    p->setClipRect(l.plotRect(), Qt::IntersectClip);
    for (int i : l.order)
        drawSpectrum(p, curves.at(i), l.offsets.at(i), l, settings);
    // The curve under the mouse once more, on top of the others.
    if (current >= 0)
        drawSpectrum(p, curves.at(current), l.offsets.at(current), l, settings);
    if (settings.display == ChartSettings::Display::Normalised) {
        for (int i : l.order) {
            if (curves.at(i).fit)
                drawMixtureFit(p, curves.at(i), l.offsets.at(i), l, settings);
        }
    }
    p->restore();

    if (current >= 0 && settings.hoverAt)
        drawHoverLabels(p, curves.at(current), l, settings);
    if (settings.legend)
        drawLegend(p, curves, l, settings);
}

void ChartPainter::drawLabel(QPainter *p, QRectF box, Qt::Alignment alignment, const QString &text, double maxPointSize,
                             const ChartSettings &s)
{
    const int fitToBox = 1; // drawTextFitted's fit mode that sizes the text to the box
    texts.drawTextFitted(p, box, s.style.font, int(alignment), fitToBox, text, maxPointSize);
}

void ChartPainter::drawFrame(QPainter *p, const ChartLayout &l, const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    const int left = int(k.toScreenX(l.left));
    const int right = int(k.toScreenX(l.right));
    const int bottom = int(k.toScreenY(l.bottom));
    const int top = int(k.toScreenY(l.top));
    p->setPen(s.style.frame);
    p->drawLine(left, bottom, right, bottom);
    p->drawLine(right, bottom, right, top);
    p->drawLine(right, top, left, top);
    p->drawLine(left, top, left, bottom);
}

void ChartPainter::drawXTicks(QPainter *p, const ChartLayout &l, const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    const double sw = k.toScreenDX(l.xTicks.step);
    for (double t : l.xTicks.values) {
        p->setPen(s.style.grid);
        p->drawLine(QLineF(k.toScreenX(t), k.toScreenY(l.top), k.toScreenX(t), k.toScreenY(l.bottom)));
        p->setPen(s.style.tickText);
        const QRectF box = xTickLabelBox(k.toScreenX(t), sw, k.toScreenY(l.bottom), s.size.height());
        drawLabel(p, box, Qt::AlignCenter, groupThousands(QString::number(t, 'g', 6)), s.style.tickMaxPt, s);
    }
}

void ChartPainter::drawYTicks(QPainter *p, const ChartLayout &l, const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    for (double t : l.yTicks.values) {
        p->setPen(s.style.grid);
        p->drawLine(QLineF(k.toScreenX(l.left), k.toScreenY(t), k.toScreenX(l.right), k.toScreenY(t)));
        p->setPen(s.style.tickText);
        const QRectF box(k.toScreenX(l.left) - 1500, k.toScreenY(t) - 15, 1490, 30);
        drawLabel(p, box, Qt::AlignRight | Qt::AlignVCenter, QString::number(t, 'g', 4), s.style.tickMaxPt, s);
    }
}

void ChartPainter::drawSpectrum(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l,
                                const ChartSettings &s)
{
    const Spectrum *source = drawnCurve(c, s.display);
    if (!source) {
        drawFlatLine(p, c, dy, l, s);
        return;
    }
    buildCurve(*source, c.shiftEv, l.map.toScreenDY(dy), l);
    p->setPen(curvePen(c, s));
    drawCurve(p, curveBuffer, l);
    if (c.edgeLines && s.display == ChartSettings::Display::Read)
        drawEdgeLines(p, c, dy, l, s);
}

void ChartPainter::drawFlatLine(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l,
                                const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    const XafsSpectrum &spectrum = *c.spectrum;
    double x0 = k.x0;
    double x1 = k.x1;
    if (!spectrum.points.isEmpty()) {
        x0 = spectrum.points.first().x() - c.shiftEv;
        x1 = spectrum.points.last().x() - c.shiftEv;
    }
    const double y = k.toScreenY(0.0) + k.toScreenDY(dy);
    p->setPen(curvePen(c, s));
    drawCurve(p, QPolygonF{QPointF(k.toScreenX(x0), y), QPointF(k.toScreenX(x1), y)}, l);

    p->setPen(s.style.noteText);
    const QRectF box(k.toScreenX(x1) - 5000, y - 15, 5000, 15);
    drawLabel(p, box, Qt::AlignRight | Qt::AlignVCenter, notNormalisedNote(c.number, spectrum.preOk, spectrum.postOk),
              s.style.noteMaxPt, s);
}

void ChartPainter::drawEdgeLines(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l,
                                 const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    const XafsSpectrum &spectrum = *c.spectrum;
    const double shiftY = k.toScreenDY(dy);
    const qsizetype n = spectrum.points.size();
    QPolygonF pre(n);
    QPolygonF post(n);
    // The lines were fitted at stored energies: they follow the curve.
    for (qsizetype i = 0; i < n; ++i) {
        const double x = spectrum.points.at(i).x();
        const double sx = k.toScreenX(x - c.shiftEv);
        pre[i] = QPointF(sx, k.toScreenY(spectrum.preLine.valueAt(x - c.shiftEv + c.shiftEv)) + shiftY);
        post[i] = QPointF(sx, k.toScreenY(spectrum.postLine.valueAt(x - c.shiftEv + c.shiftEv)) + shiftY);
    }
    const DSSet &set = penSetOf(c, s);
    p->setPen(set.fitLines);
    drawCurve(p, pre, l);
    drawCurve(p, post, l);

    // At the stored edge energy: the mark does not follow the shift.
    p->setPen(set.edgeMark);
    const double ex = k.toScreenX(spectrum.e0);
    const QLineF mark(ex, k.toScreenY(k.y0), ex, k.toScreenY(k.y1));
    if (std::isfinite(ex))
        p->drawLine(mark);
}

void ChartPainter::drawMixtureFit(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l,
                                  const ChartSettings &s)
{
    const LcfCurves &f = *c.fit;
    if (f.energies.isEmpty())
        return;
    const ChartMapping &k = l.map;
    const qsizetype n = f.energies.size();
    QPolygonF fit(n);
    QPolygonF residual(n);
    for (qsizetype q = 0; q < n; ++q) {
        const double x = k.toScreenX(f.energies.at(q));
        fit[q] = QPointF(x, k.toScreenY(f.fit.at(q) + dy));
        residual[q] = QPointF(x, k.toScreenY(f.residual.at(q) + residualBase));
    }
    p->setPen(s.style.fit);
    drawCurve(p, fit, l);
    const double y0 = k.toScreenY(residualBase);
    p->setPen(s.style.grid);
    drawCurve(p, QPolygonF{QPointF(fit.first().x(), y0), QPointF(fit.last().x(), y0)}, l);
    p->setPen(s.style.residual);
    drawCurve(p, residual, l);
    drawLabel(p, QRectF(fit.last().x() + 4, y0 - 15, 300, 15), Qt::AlignLeft | Qt::AlignVCenter, tr("residual"),
              s.style.fitLabelMaxPt, s);
    p->setPen(DSSet::pen(s.style.fit.color(), 1));
    drawLabel(p, QRectF(fit.last().x() + 4, fit.last().y() - 15, 300, 15), Qt::AlignLeft | Qt::AlignVCenter, tr("fit"),
              s.style.fitLabelMaxPt, s);
}

void ChartPainter::drawHoverLabels(QPainter *p, const ChartCurve &c, const ChartLayout &l, const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    const double mouseX = k.toDataX(s.hoverAt->x());
    const double mouseY = k.toDataY(s.hoverAt->y());
    p->setPen(DSSet::pen(penSetOf(c, s).highlight.color(), 1));
    const QString rankText = QStringLiteral("%1(R:%2,S:%3)").arg(c.number).arg(c.rank).arg(c.similarity);
    const QRectF atMouse(k.toScreenX(mouseX) - 10, k.toScreenY(mouseY) + 10, 1000, 30);
    drawLabel(p, atMouse, Qt::AlignLeft | Qt::AlignVCenter, rankText, s.style.hoverMaxPt, s);
    const QString nameText = QStringLiteral("%1: %2").arg(QString::number(c.number), c.name);
    const QRectF atTop(k.toScreenX(l.left), k.toScreenY(l.top) - 40, 1000, 30);
    drawLabel(p, atTop, Qt::AlignLeft | Qt::AlignVCenter, nameText, s.style.hoverMaxPt, s);
}

void ChartPainter::drawLegend(QPainter *p, const QList<ChartCurve> &curves, const ChartLayout &l,
                              const ChartSettings &s)
{
    // A stack grows upwards: its top curve is named first.
    QList<int> order = l.order;
    std::stable_sort(order.begin(), order.end(), [&l](int a, int b) { return l.offsets.at(a) > l.offsets.at(b); });
    const double lineHeight = 18.0;
    const double sample = 30.0;
    const QRectF plot = l.plotRect();
    const double width = std::min(420.0, plot.width() * 0.45);
    const double height = lineHeight * order.size() + 8.0;
    const QRectF box(plot.left() + 8.0, plot.top() + 8.0, width, std::min(height, plot.height() - 16.0));
    p->save();
    p->setPen(s.style.frame);
    p->setBrush(QColor(255, 255, 255, 220));
    p->drawRect(box);
    p->setClipRect(box);
    double y = box.top() + 4.0 + lineHeight / 2.0;
    for (int i : std::as_const(order)) {
        const ChartCurve &c = curves.at(i);
        const QPen pen = curvePen(c, s);
        p->setPen(pen);
        p->drawLine(QLineF(box.left() + 6.0, y, box.left() + 6.0 + sample, y));
        p->setPen(DSSet::pen(pen.color().darker(150), 1));
        const QRectF text(box.left() + 12.0 + sample, y - lineHeight / 2.0, box.width() - 18.0 - sample, lineHeight);
        drawLabel(p, text, Qt::AlignLeft | Qt::AlignVCenter, c.label, s.style.legendMaxPt, s);
        y += lineHeight;
    }
    p->restore();
}

// ---- curves ------------------------------------------------------------------

void ChartPainter::buildCurve(const Spectrum &source, double shiftEv, double shiftY, const ChartLayout &l)
{
    // Each point at its shown energy x - shift, with the value of the curve
    // there, valueAt(x - shift + shift). valuesAt gives exactly that,
    // walking the points instead of searching them one by one. The value is
    // needed only for points of segments that can reach the chart across x
    // (see drawCurve); the others keep 0, their segments are never drawn.
    const ScreenMap map(l.map);
    const CullBounds bounds(l.plotRect());
    const QPointF *pt = source.points.constData();
    const qsizetype n = source.points.size();

    curveBuffer.resize(n);
    QPointF *out = curveBuffer.data();
    // -1 left of the chart, 1 right of it, 0 across it, 2 not a number.
    sideOfX.resize(n);
    signed char *side = sideOfX.data();
    for (qsizetype i = 0; i < n; ++i) {
        const double sx = map.x(pt[i].x() - shiftEv);
        out[i] = QPointF(sx, 0.0);
        side[i] = sx < bounds.left ? -1 : sx > bounds.right ? 1 : sx >= bounds.left ? 0 : 2;
    }
    const auto crosses = [side](qsizetype a, qsizetype b) {
        return side[a] != 2 && side[b] != 2 && !(side[a] == side[b] && side[a] != 0);
    };

    neededEnergies.clear();
    neededIndex.clear();
    for (qsizetype i = 0; i < n; ++i) {
        if ((i > 0 && crosses(i - 1, i)) || (i + 1 < n && crosses(i, i + 1))) {
            neededEnergies.append(pt[i].x() - shiftEv + shiftEv);
            neededIndex.append(i);
        }
    }
    curveValues.resize(neededEnergies.size());
    source.valuesAt(neededEnergies.constData(), neededEnergies.size(), curveValues.data());
    const double *value = curveValues.constData();
    const qsizetype *index = neededIndex.constData();
    for (qsizetype k = 0; k < neededIndex.size(); ++k)
        out[index[k]].setY(map.y(value[k]) + shiftY);
}

void ChartPainter::drawCurve(QPainter *p, const QPolygonF &curve, const ChartLayout &l)
{
    // A segment whose two ends lie beyond the same side of the chart leaves
    // no pixel in it: such segments are not handed to the painter. In a
    // XANES window most of a spectrum is.
    const QRectF plot = l.plotRect();
    const CullBounds b(plot);
    // Which sides a point lies beyond (bits), -1 when it is not finite.
    const auto sides = [&b](const QPointF &q) {
        const double x = q.x();
        const double y = q.y();
        if (!(std::isfinite(x) && std::isfinite(y)))
            return -1;
        return (x < b.left ? 1 : 0) | (x > b.right ? 2 : 0) | (y < b.top ? 4 : 0) | (y > b.bottom ? 8 : 0);
    };
    const auto drawable = [](int a, int c) { return a >= 0 && c >= 0 && (a & c) == 0; };

    // Qt's SVG generator writes no clip paths: for it the lines are cut at
    // the frame here, so that none runs over the tick labels.
    const bool cutAtFrame = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::SVG;
    const QPointF *pt = curve.constData();
    const qsizetype n = curve.size();
    qsizetype i = 0;
    int here = n > 0 ? sides(pt[0]) : -1;
    while (i + 1 < n) {
        int next = sides(pt[i + 1]);
        if (!drawable(here, next)) {
            ++i;
            here = next;
            continue;
        }
        const qsizetype start = i;
        do {
            ++i;
            here = next;
            next = i + 1 < n ? sides(pt[i + 1]) : -1;
        } while (i + 1 < n && drawable(here, next));
        if (cutAtFrame)
            drawInside(p, pt + start, i - start + 1, plot);
        else
            p->drawPolyline(pt + start, int(i - start + 1));
    }
}
