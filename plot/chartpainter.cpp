/*
 * Lays out and paints a chart of spectra. The layout method works out drawing order, stacking
 * offsets, derived curves, data range, ticks, text boxes and legend, each step reading what
 * earlier ones stored in the ChartLayout. The paint methods take that layout as it is: frame, grid
 * and texts, then the curves, then an overlay with the hovered curve, fits and legend. A layout
 * must be painted with the curves and settings it was made from, as its lists are indexed by
 * curve. A positive fontPx marks a figure in print sizes and selects other branches throughout.
 */
#include "plot/chartpainter.h"

#include "comLib/textutil.h"
#include "spectrum/lcf.h"
#include "spectrum/spectrum.h"
#include "spectrum/views.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <functional>
#include <utility>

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
    // Halving before adding keeps the middle of two huge ends from overflowing.
    const double mid = 0.5 * lo + 0.5 * hi;
    const double span = std::max(std::fabs(mid) * 1e-3, 1.0);
    // A width lost in the rounding of the ends is no width either.
    if (lo == hi || mid + 0.5 * span == mid) {
        // A single point at 7112 gets a span of 7.112, so the range becomes about 7108.4 to
        // 7115.6.
        lo = mid - 0.5 * span;
        hi = mid + 0.5 * span;
    }
    // Reached with unusable ends when `centre` itself is not finite, or so large that the span is
    // lost in it; 0 to 1 keeps the mapping's divisions defined.
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo == hi) {
        lo = 0.0;
        hi = 1.0;
    }
}

bool usableSpan(double a, double b)
{
    // The ends may come in either order: a range typed from high to low is usable and turns the
    // axis round.
    return std::isfinite(a) && std::isfinite(b) && a != b && std::isfinite(b - a);
}

// The multiples of `step` between a and b (in either order), counted, so
// that rounding in the additions can neither lose the last tick nor run on.
ChartTicks ticksOfStep(double a, double b, double step)
{
    ChartTicks ticks;
    const double lo = std::min(a, b);
    const double hi = std::max(a, b);
    const double first = step * std::ceil(lo / step);
    const double last = step * std::floor(hi / step);
    if (!(step > 0.0) || !std::isfinite(first) || !std::isfinite(last) || first > last)
        return ticks;
    // Adding a half before the floor rounds to the nearest count, so a quotient of 6.9999999 still
    // gives 7 steps. More than 1000 steps are given up altogether, which bounds the loop below
    // whatever range and step come in.
    const double n = std::floor((last - first) / step + 0.5);
    if (!(n >= 0.0) || n > 1000.0)
        return ticks;
    ticks.step = step;
    for (int k = 0; k <= int(n); ++k) {
        double t = first + k * step;
        if (std::fabs(t) < step * 1e-9)
            t = 0.0; // no "-0" or "1e-17" on the axis
        ticks.values.append(t);
    }
    return ticks;
}

// The ticks of tickRange between a and b; none when tickRange gives no step.
ChartTicks ticksBetween(double a, double b)
{
    double step = 0.0;
    double first = 1.0;
    double last = 0.0;
    // Only the step of tickRange is taken over; ticksOfStep works out the first and last tick
    // again by the same rule and counts between them. From 7100 to 7250 the step is 20 and the
    // ticks are 7100, 7120, ... 7240.
    ChartMapping::tickRange(a, b, step, first, last);
    if (!(step > 0.0) || first > last)
        return ChartTicks();
    return ticksOfStep(a, b, step);
}

// The next step of the 1, 2, 5 series above `step`.
double coarserStep(double step)
{
    // The small addition keeps an exact power of ten in its own decade when log10 comes out a
    // little low. Examples: 20 has mantissa 2 and gives 50, 50 gives 100, and 0.1 gives 0.2. The
    // limits 1.5 and 3.5 lie between the series' values, so rounding in the mantissa does no harm.
    const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / decade;
    if (mantissa < 1.5)
        return 2.0 * decade;
    if (mantissa < 3.5)
        return 5.0 * decade;
    return 10.0 * decade;
}

// ChartMapping's data-to-screen mapping with the scale factors worked out
// once per curve instead of once per point; the same operations in the same
// order, so the same pixels.
struct ScreenMap
{
    // Copies, not a reference: the object must be made after the plot rectangle and the data range
    // are final, and later changes of the mapping do not reach it. ky is negative when y grows
    // upwards, since py1 is then the smaller row.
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
// widest pen reaches.
struct CullBounds
{
    double left, right, top, bottom;

    explicit CullBounds(const ChartLayout &l)
    {
        const QRectF plot = l.plotRect();
        // plotRect is normalised, so top is the smaller row here and the margin widens the bounds
        // on all four sides. buildCurve and drawCurve both cull with these bounds and must go on
        // agreeing, because buildCurve leaves the y of culled points at 0.
        left = plot.left() - l.cullMarginPx;
        right = plot.right() + l.cullMarginPx;
        top = plot.top() - l.cullMarginPx;
        bottom = plot.bottom() + l.cullMarginPx;
    }
};

// Cuts the segment a-b to the part inside `r` (Liang-Barsky); false when
// no part of it is inside.
bool cutToRect(QPointF &a, QPointF &b, const QRectF &r)
{
    // The part inside runs from t0 to t1 along the segment, 0 being a and 1 being b. Each side of
    // the rectangle narrows it: a negative p enters through that side and raises t0, a positive p
    // leaves and lowers t1. From x = 0 to x = 10 across a rectangle from 2 to 6, left gives t0 =
    // 0.2 and right t1 = 0.6, so the ends become 2 and 6.
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            // Parallel to this side: the segment is either wholly beyond it, or the side sets no
            // limit. Skipping it also avoids a division by zero.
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
    // Both new ends are measured from the old a, which the next line overwrites.
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

// The parts inside `r` of the polyline `line`, each handed to `take`.
void cutInside(const QPolygonF &line, const QRectF &r, const std::function<void(const QPolygonF &)> &take)
{
    // `run` gathers consecutive segments for as long as each begins where the previous one ended,
    // so that a curve staying inside goes out as one polyline and its joins and dashes are not
    // broken up at each point.
    QPolygonF run;
    const auto flush = [&run, &take]() {
        if (run.size() > 1)
            take(run);
        run.clear();
    };
    for (qsizetype k = 0; k + 1 < line.size(); ++k) {
        QPointF a = line.at(k);
        QPointF b = line.at(k + 1);
        if (!cutToRect(a, b, r)) {
            flush();
            continue;
        }
        // A start other than the last point of the run means that the line has come in from
        // outside. QPointF compares approximately, so the rounding in cutToRect does not split a
        // run.
        if (run.isEmpty() || run.last() != a) {
            flush();
            run << a;
        }
        run << b;
        if (b != line.at(k + 1))
            flush(); // the line leaves the rectangle here
    }
    flush();
}

// The points rounded to whole pixels, a point that rounds onto the one
// before it left out.
QPolygonF onWholePixels(const QPolygonF &line)
{
    QPolygonF out;
    out.reserve(line.size());
    for (const QPointF &q : line) {
        // Compared with the last point kept, not the last one read. A line within one pixel
        // shrinks to a single point, which drawRun then leaves undrawn.
        const QPointF r(std::round(q.x()), std::round(q.y()));
        if (out.isEmpty() || out.last() != r)
            out << r;
    }
    return out;
}

// Squared distance of q from the segment a-b.
double squaredDistanceToSegment(const QPointF &q, const QPointF &a, const QPointF &b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    const double length2 = dx * dx + dy * dy;
    // The foot of the perpendicular, limited to the segment: beyond an end the distance is that to
    // the end. For a segment from (0, 0) to (10, 0) and q at (13, 4), t is 1.3, limited to 1, and
    // the result is 9 + 16 = 25. A segment of no length measures to a.
    double t = length2 > 0.0 ? ((q.x() - a.x()) * dx + (q.y() - a.y()) * dy) / length2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = a.x() + t * dx - q.x();
    const double ey = a.y() + t * dy - q.y();
    return ex * ex + ey * ey;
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

// The first shown target; -1 when there is none.
int targetIn(const QList<ChartCurve> &curves)
{
    for (int i = 0; i < curves.size(); ++i) {
        if (isDrawn(curves.at(i)) && curves.at(i).target)
            return i;
    }
    return -1;
}

bool isStacked(ChartSettings::Display d)
{
    // Curves as read share one baseline; the other displays are moved apart by stackOffsets.
    return d != ChartSettings::Display::Read;
}

bool isDerived(ChartSettings::Display d)
{
    return d == ChartSettings::Display::Derivative || d == ChartSettings::Display::Difference;
}

// The points the chart shows of curve i: the derived curve of the layout in
// the derivative and difference displays, else ChartPainter::drawnCurve.
const Spectrum *curveShown(const QList<ChartCurve> &curves, int i, ChartSettings::Display display, const ChartLayout &l)
{
    // Null for a curve that did not normalise, outside the derived displays. In those the result
    // points into the layout and may be a curve without points, so callers must handle both null
    // and empty. deriveCurves has to run first: it gives l.derived one entry per curve.
    return isDerived(display) ? &l.derived.at(i) : ChartPainter::drawnCurve(curves.at(i), display);
}

// Text sizes of a figure are measured on a device of 72 dots per inch, where
// a point is a pixel.
const QPaintDevice *pointDevice()
{
    // One shared image, made on first use. Measuring on it instead of on the painter's device
    // makes a figure's layout independent of where it is painted: 2835 dots per metre are 72.009
    // dpi.
    static QImage device = []() {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(2835); // 72 dpi
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

// `base` at a size of `px` device pixels on `device` (whose point is
// 72 / its dpi pixels); on the measuring device when none.
QFont fontOfPixels(const QFont &base, double px, const QPaintDevice *device = nullptr)
{
    QFont f = base;
    const double dpi = device ? device->logicalDpiY() : 72.0;
    // A font is set in points, so the pixel size is converted at the device's resolution: 20
    // pixels at 96 dpi are 15 points. The lower limit is there because setPointSizeF needs a size
    // above zero.
    f.setPointSizeF(std::max(px * 72.0 / (dpi > 0 ? dpi : 72.0), 0.01));
    return f;
}

QFontMetricsF metricsOfPixels(const QFont &base, double px)
{
    return QFontMetricsF(fontOfPixels(base, px), pointDevice());
}

// The minus sign of typesetting in place of the hyphen QString::number writes.
QString withMinusSign(QString text)
{
    // Replaces each hyphen, the one of a negative exponent as well.
    return text.replace(QLatin1Char('-'), QChar(0x2212));
}

// Corners of the plot in the order a legend placed at the best one tries
// them, the first of equal ones winning.
constexpr std::array<ChartSettings::LegendPlace, 4> kCorners{
    ChartSettings::LegendPlace::TopRight, ChartSettings::LegendPlace::TopLeft, ChartSettings::LegendPlace::BottomLeft,
    ChartSettings::LegendPlace::BottomRight};

// A box of `size` in a corner of `plot`, `inset` from its edges.
QRectF boxInCorner(const QRectF &plot, const QSizeF &size, double inset, ChartSettings::LegendPlace corner)
{
    using Place = ChartSettings::LegendPlace;
    const bool right = corner == Place::TopRight || corner == Place::BottomRight;
    const bool bottom = corner == Place::BottomLeft || corner == Place::BottomRight;
    // The box is placed by its size alone; one larger than the plot runs over the opposite edge.
    const double x = right ? plot.right() - inset - size.width() : plot.left() + inset;
    const double y = bottom ? plot.bottom() - inset - size.height() : plot.top() + inset;
    return QRectF(QPointF(x, y), size);
}

} // namespace

ChartStyle::ChartStyle()
{
    // The chart's parts, mended for contrast on white: the frame 3.9:1, the
    // dotted grid 4.1:1, the tick labels 6.3:1, the note 6.6:1.
    frame = DSSet::pen(QColor(128, 128, 128), 2);
    grid = DSSet::pen(QColor(0, 140, 140), 1);
    grid.setStyle(Qt::DotLine);
    tickText = DSSet::pen(QColor(96, 96, 96), 1);
    text = DSSet::pen(QColor(0, 0, 0), 1);
    noteText = DSSet::pen(QColor(190, 0, 0), 1);
    fit = DSSet::pen(QColor(20, 20, 20), 2);
    fit.setStyle(Qt::DashLine);
    residual = DSSet::pen(QColor(90, 90, 90), 1);

    // curvePen picks from such a set: normal, mSelected for a selected curve, sSelected for the
    // target, highlight for the one hovered or dragged. The two sets use different hues so that
    // the origin of a curve can still be told in each state.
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

    // The Okabe-Ito colours that reach 3:1 on white: blue, vermillion,
    // bluish green, reddish purple, black.
    palette = {QColor(0x00, 0x72, 0xB2), QColor(0xD5, 0x5E, 0x00), QColor(0x00, 0x9E, 0x73), QColor(0xCC, 0x79, 0xA7),
               QColor(0x00, 0x00, 0x00)};
    // curvePen moves to the next style after a full round of the colours: five colours and four
    // styles give 20 different pens before one repeats.
    paletteStyles = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
    // Also the last colour of the palette. paletteSlots finds it there by value and keeps the
    // other curves off it while a target is shown.
    paletteTarget = QColor(0, 0, 0);
}

ChartStyle ChartStyle::forFigures()
{
    // Starts from the screen's style and replaces frame, grid and tick text. The widths given here
    // do not matter for the frame and grid of a figure: drawFrame and drawGrid set them from the
    // print settings.
    ChartStyle s;
    s.frame = DSSet::pen(QColor(0, 0, 0), 1);
    s.grid = DSSet::pen(QColor(140, 140, 140), 1); // 3.4:1
    s.grid.setStyle(Qt::DotLine);
    s.tickText = DSSet::pen(QColor(0, 0, 0), 1);
    return s;
}

QRectF ChartLayout::plotRect() const
{
    // map.py1 is the upper row when y grows upwards; normalized() puts the corners in order for
    // any direction of the axes.
    return QRectF(QPointF(map.px0, map.py1), QPointF(map.px1, map.py0)).normalized();
}

// ---- layout ------------------------------------------------------------------

ChartLayout ChartPainter::layout(const QList<ChartCurve> &curves, const ChartSettings &settings) const
{
    ChartLayout l;
    // Sized before the early return, so that even an empty layout has an offset for each curve.
    l.offsets = QList<double>(curves.size(), 0.0);
    const int w = settings.size.width();
    const int h = settings.size.height();
    if (std::none_of(curves.cbegin(), curves.cend(), isDrawn) || w < 1 || h < 1)
        return l;
    l.empty = false;

    // The order of these steps matters: offsets and derived curves are worked out for the curves
    // in l.order, and fitRange needs all three to find the range of the derived displays.
    l.order = drawOrder(curves, settings);
    l.offsets = stackOffsets(curves, settings, l.order);
    l.paletteSlot = paletteSlots(curves, settings);
    deriveCurves(curves, settings, l);
    // The bottom row h is passed as the first horizontal edge, which makes y grow upwards.
    l.map.setScreenRect(0, h, w, 0);
    if (settings.print) {
        // A figure needs its range first: the range gives the ticks, the tick labels give the
        // margins, and the margins give the plot rectangle.
        fitRange(curves, settings, l);
        layOutFigure(curves, settings, l);
    } else {
        l.map.applyMargins();
        // Makes room for the box that layOutLegend puts 8 pixels right of the plot, by the same
        // width formula. For a chart 1000 wide, px1 goes from 950 to 950 - 300 - 8 = 642 and the
        // box spans 650 to 950. The two places must be changed together.
        if (settings.legend && settings.legendPlace == ChartSettings::LegendPlace::Outside)
            l.map.px1 = std::max(l.map.px0 + 1.0, l.map.px1 - std::min(420.0, 0.3 * w) - 8.0);
        fitRange(curves, settings, l);
        layOutScreen(settings, l);
    }
    // Needs l.left and l.right from the steps above, and the legend in turn leaves out the curves
    // found here.
    findOutsideRange(curves, settings, l);
    if (settings.legend)
        layOutLegend(curves, settings, l);
    return l;
}

const Spectrum *ChartPainter::drawnCurve(const ChartCurve &curve, ChartSettings::Display display)
{
    if (!curve.spectrum)
        return nullptr;
    if (display == ChartSettings::Display::Read)
        return curve.spectrum;
    // Null tells the callers that there is no normalised curve; drawSpectrum then draws a flat
    // line with a note in its place.
    return curve.spectrum->normalised ? &curve.spectrum->norm : nullptr;
}

QList<int> ChartPainter::drawOrder(const QList<ChartCurve> &curves, const ChartSettings &settings)
{
    // Later curves are painted over earlier ones. Just the first shown target is moved to the
    // front; with targetFirst off it keeps its place in the list.
    const int target = settings.targetFirst ? targetIn(curves) : -1;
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

QList<int> ChartPainter::paletteSlots(const QList<ChartCurve> &curves, const ChartSettings &settings)
{
    // With a target, its colour is the target's alone: the turns pass over
    // that place of the palette.
    const QList<QColor> &palette = settings.style.palette;
    // -1 without a shown target, or when its colour is not in the palette; no remainder equals
    // that, so no turn is passed over.
    const qsizetype reserved = targetIn(curves) >= 0 ? palette.indexOf(settings.style.paletteTarget) : -1;
    const qsizetype n = palette.size();
    QList<int> turns(curves.size(), -1);
    int turn = 0;
    for (int i = 0; i < curves.size(); ++i) {
        const ChartCurve &c = curves.at(i);
        if (!isDrawn(c) || c.target)
            continue;
        // With five colours and the target's black at index 4, the fifth ordinary curve would get
        // turn 4; it gets 5 instead, which curvePen reads as colour 0 in the second line style.
        // The test of n comes first because the remainder needs a palette that is not empty, and a
        // single colour has no other to move to.
        if (n > 1 && turn % n == reserved)
            ++turn;
        turns[i] = turn++;
    }
    return turns;
}

void ChartPainter::deriveCurves(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l)
{
    if (!isDerived(settings.display))
        return;
    // One entry per curve, not per drawn curve, since curveShown and drawSpectrum look entries up
    // by curve index. Entries stay without points for curves that do not normalise, and all do
    // when the difference has no reference.
    l.derived = QList<Spectrum>(curves.size());
    const bool difference = settings.display == ChartSettings::Display::Difference;
    const int target = targetIn(curves);
    const Spectrum *reference =
        target >= 0 ? drawnCurve(curves.at(target), ChartSettings::Display::Normalised) : nullptr;
    if (difference && !reference) {
        l.note = target >= 0 ? tr("The target does not normalise: no difference to draw")
                             : tr("No target: the difference display needs one");
        return;
    }
    for (int i : std::as_const(l.order)) {
        const ChartCurve &c = curves.at(i);
        const Spectrum *curve = drawnCurve(c, ChartSettings::Display::Normalised);
        if (!curve)
            continue;
        // The derived points stay at the curve's stored energies: fitRange and buildCurve subtract
        // the shift from them, as they do for any other curve. The difference is given both shifts
        // because the two curves are compared where they are shown.
        l.derived[i] = difference ? differenceFrom(*curve, c.shiftEv, *reference, curves.at(target).shiftEv)
                                  : derivativeOf(*curve);
    }
}

void ChartPainter::fitRange(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l)
{
    const bool normalised = settings.display == ChartSettings::Display::Normalised;
    const bool derived = isDerived(settings.display);
    // Ends the wrong way round, so that the first curve with points sets them. When none does,
    // hasData stays false and makeUsable replaces them.
    double xmin = DBL_MAX;
    double xmax = -DBL_MAX;
    double ymin = DBL_MAX;
    double ymax = -DBL_MAX;
    bool hasData = false;
    bool hasFit = false;
    for (int i : std::as_const(l.order)) {
        const ChartCurve &c = curves.at(i);
        hasFit = hasFit || c.fit;
        const Spectrum *source = curveShown(curves, i, settings.display, l);
        if (!source || source->points.isEmpty())
            continue;
        // A curve is shown at its stored energy less its shift: a first energy of 7000 with a
        // shift of 2 eV is drawn at 6998.
        xmin = std::min(xmin, source->minX - c.shiftEv);
        xmax = std::max(xmax, source->maxX - c.shiftEv);
        ymin = std::min(ymin, source->minY);
        ymax = std::max(ymax, source->maxY);
        hasData = true;
    }
    bool hasX = hasData;
    // The window replaces what the curves gave, even when none has points.
    if (settings.xanesWindow) {
        xmin = settings.edgeEv - settings.beforeEv;
        xmax = settings.edgeEv + settings.afterEv;
        hasX = true;
    }
    makeUsable(xmin, xmax, hasX, settings.edgeEv);
    const double mx = (xmax - xmin) * 0.05;
    const ChartAxisRange &x = settings.xRange;
    // A range set by hand is used exactly, without the 5 % margin. One that is not usable falls
    // back to the fitted range instead of breaking the mapping.
    l.xFitted = x.automatic || !usableSpan(x.from, x.to);
    l.map.x0 = l.xFitted ? xmin - mx : x.from;
    l.map.x1 = l.xFitted ? xmax + mx : x.to;

    if (normalised) {
        // Room for the residual of a fit below the curves.
        ymin = hasFit ? residualBase - 0.15 : -0.2;
        // This range is set by the number of curves, not measured. Three curves at a step of 0.5
        // without a fit give -0.2 to 2.6, and with the margin below -0.34 to 2.74. A noisy curve
        // therefore cannot squeeze the others.
        ymax = (l.order.size() - 1) * settings.stackStep + 1.6;
        hasData = true;
    } else if (derived) {
        // The values in the energy range, in their bands, and zero.
        const double lo = std::min(l.map.x0, l.map.x1);
        const double hi = std::max(l.map.x0, l.map.x1);
        ymin = 0.0;
        ymax = 0.0;
        for (int i : std::as_const(l.order)) {
            const ChartCurve &c = curves.at(i);
            const double dy = l.offsets.at(i);
            // Takes in the zero level of each band, so a curve with no point in view still has its
            // place.
            ymin = std::min(ymin, dy);
            ymax = std::max(ymax, dy);
            for (const QPointF &q : l.derived.at(i).points) {
                const double shown = q.x() - c.shiftEv;
                if (shown >= lo && shown <= hi && std::isfinite(q.y())) {
                    ymin = std::min(ymin, q.y() + dy);
                    ymax = std::max(ymax, q.y() + dy);
                }
            }
        }
        hasData = true;
    }
    makeUsable(ymin, ymax, hasData, 0.0);
    const double my = (ymax - ymin) * 0.05;
    const ChartAxisRange &y = settings.yRange;
    l.yFitted = y.automatic || !usableSpan(y.from, y.to);
    l.map.y0 = l.yFitted ? ymin - my : y.from;
    l.map.y1 = l.yFitted ? ymax + my : y.to;
}

QList<double> ChartPainter::stackOffsets(const QList<ChartCurve> &curves, const ChartSettings &settings)
{
    // For callers without a layout; the order worked out here is the one layout uses, so both give
    // the same offsets.
    return stackOffsets(curves, settings, drawOrder(curves, settings));
}

QList<double> ChartPainter::stackOffsets(const QList<ChartCurve> &curves, const ChartSettings &settings,
                                         const QList<int> &order)
{
    QList<double> offsets(curves.size(), 0.0);
    const double s = settings.stackStep;
    // All zero, which is also the value kept by curves that are not in `order`.
    if (!isStacked(settings.display) || s == 0.0)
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
    // Stable, so curves of equal rank keep their drawing order. Ranks set the order, not the
    // distance: curves ranked 2 and 7 lie in neighbouring bands.
    std::stable_sort(bands.begin(), bands.end(),
                     [&curves](int a, int b) { return curves.at(a).rank < curves.at(b).rank; });
    for (int i : order) {
        if (!curves.at(i).ranked)
            bands.append(i);
    }
    // With a step of 0.5 and curves A of rank 2, B of rank 1 and C without a rank, B gets 0, A 0.5
    // and C 1.0.
    for (qsizetype band = 0; band < bands.size(); ++band)
        offsets[bands.at(band)] = s * double(band);
    return offsets;
}

QString ChartPainter::defaultXTitle()
{
    return tr("Energy (eV)");
}

QString ChartPainter::defaultYTitle(ChartSettings::Display display)
{
    switch (display) {
    case ChartSettings::Display::Read:
        return tr("Absorption μ(E)");
    case ChartSettings::Display::Normalised:
        break;
    case ChartSettings::Display::Derivative:
        return tr("Normalised dμ/dE (1/eV)");
    case ChartSettings::Display::Difference:
        return tr("Difference from the target");
    }
    return tr("Normalised absorption");
}

// `precision` counts significant digits, as the 'g' format does, so a value with more digits
// before the point is written with an exponent. `grouped` has an effect for Grouped numbers alone;
// the locale writes numbers its own way.
QString ChartPainter::tickLabel(double value, int precision, bool grouped, const ChartSettings &settings)
{
    switch (settings.tickNumbers) {
    case ChartSettings::TickNumbers::Grouped:
        break;
    case ChartSettings::TickNumbers::Plain:
        return withMinusSign(QString::number(value, 'g', precision));
    case ChartSettings::TickNumbers::Locale:
        return settings.locale.toString(value, 'g', precision);
    }
    const QString plain = QString::number(value, 'g', precision);
    return grouped ? groupThousands(plain) : plain;
}

void ChartPainter::layOutScreen(const ChartSettings &s, ChartLayout &l)
{
    const ChartMapping &k = l.map;
    // The ends of the plot in data units, read back through the mapping; drawFrame, drawGrid and
    // findOutsideRange work with these values.
    l.left = k.toDataX(k.px0);
    l.right = k.toDataX(k.px1);
    l.bottom = k.toDataY(k.py0);
    l.top = k.toDataY(k.py1);
    l.xTicks = ticksBetween(l.left, l.right);
    l.yTicks = ticksBetween(l.bottom, l.top);
    // Fewer y ticks on a low chart: each label is fitted into the spacing.
    for (int n = 0; n < 12 && l.yTicks.step > 0.0 && std::fabs(k.toScreenDY(l.yTicks.step)) < minYTickSpacingPx; ++n)
        l.yTicks = ticksOfStep(l.bottom, l.top, coarserStep(l.yTicks.step));
    // At most the spacing of two ticks, so that neighbouring labels do not overlap. Without ticks
    // it is 0, and no label is made.
    const double yLabelHeight = std::min(30.0, std::fabs(k.toScreenDY(l.yTicks.step)));

    const ChartStyle &style = s.style;
    const double h = s.size.height();
    const QRectF plot = l.plotRect();
    // The y title in a column at the left edge, the y tick labels between
    // it and the plot.
    const QString yTitle = s.axisTitles ? s.yTitle.value_or(defaultYTitle(s.display)) : QString();
    // The title takes up to 0.3 of the left margin: a margin of 60 gives 18 pixels, and the labels
    // then run from 20 to 50. Under 6 pixels the title is left out, and the labels get a box
    // reaching far to the left, where their right alignment still sets them against the plot.
    const double column = yTitle.isEmpty() ? 0.0 : std::min(0.3 * plot.left(), 26.0);
    const bool hasYTitle = column >= 6.0;
    const double labelsFrom = hasYTitle ? column + 2.0 : plot.left() - 1500.0;
    if (hasYTitle) {
        const QPointF centre(2.0 + column / 2.0, plot.center().y());
        // Described as it lies before turning: its width is the plot's height. drawText turns it
        // about its centre, which puts it into the narrow column.
        const QRectF box(centre.x() - plot.height() / 2.0, centre.y() - column / 2.0, plot.height(), column);
        l.yTitle = ChartText{box, yTitle, Qt::AlignCenter, true, 0.0, style.axisTitleMaxPt};
    }

    const double sw = k.toScreenDX(l.xTicks.step);
    double labelsBottom = plot.bottom();
    // On a low chart the x title keeps a line below the tick labels.
    const bool hasXTitle = s.axisTitles && !s.xTitle.value_or(defaultXTitle()).isEmpty();
    const double below = h - plot.bottom();
    // Worked through for a chart 400 high with the plot ending at 360: 40 pixels are below, the
    // title gets min(16, 0.4 * 40) = 16, the labels lie at 361 to 384, and the title's box runs
    // from 385 to 399.
    const double titleRoom = hasXTitle && below < 62.0 ? std::min(16.0, 0.4 * below) : 0.0;
    for (double t : std::as_const(l.xTicks.values)) {
        const QRectF box = xTickLabelBox(k.toScreenX(t), sw, plot.bottom(), h, titleRoom);
        labelsBottom = std::max(labelsBottom, box.bottom());
        l.xTickLabels.append(ChartText{box, tickLabel(t, 6, true, s), Qt::AlignCenter, false, 0.0, style.tickMaxPt});
    }
    for (double t : std::as_const(l.yTicks.values)) {
        const QRectF box(labelsFrom, k.toScreenY(t) - yLabelHeight / 2.0, plot.left() - 10 - labelsFrom, yLabelHeight);
        l.yTickLabels.append(
            ChartText{box, tickLabel(t, 4, false, s), Qt::AlignRight | Qt::AlignVCenter, false, 0.0, style.tickMaxPt});
    }

    const QString xTitle = s.axisTitles ? s.xTitle.value_or(defaultXTitle()) : QString();
    // Starts below the lowest label and takes the rest of the height; the next test leaves the
    // title out when fewer than 6 pixels remain.
    const QRectF xTitleBox(plot.left(), labelsBottom + 1.0, plot.width(), h - labelsBottom - 2.0);
    if (!xTitle.isEmpty() && xTitleBox.height() >= 6.0)
        l.xTitle = ChartText{xTitleBox, xTitle, Qt::AlignCenter, false, 0.0, style.axisTitleMaxPt};
    // The strip above the plot. The size of 0 in this and the other texts of the screen makes
    // drawText fit the text into its box, up to the given point size.
    if (!s.title.isEmpty() && plot.top() >= 6.0)
        l.title = ChartText{QRectF(plot.left(), 1.0, plot.width(), plot.top() - 2.0),
                            s.title,
                            Qt::AlignCenter,
                            false,
                            0.0,
                            style.titleMaxPt};
}

void ChartPainter::layOutFigure(const QList<ChartCurve> &curves, const ChartSettings &s, ChartLayout &l)
{
    const ChartPrint &print = *s.print;
    const double w = s.size.width();
    const double h = s.size.height();
    // Set above zero here and tested from now on to tell a figure from a screen chart: texts then
    // have this exact size instead of being fitted, and frame and tick marks are painted over the
    // curves.
    l.fontPx = print.pixels(print.fontPt);
    const double titlePx = print.pixels(print.fontPt + 1.0);
    const QFontMetricsF m = metricsOfPixels(s.style.font, l.fontPx);
    const QFontMetricsF titleMetrics = metricsOfPixels(s.style.font, titlePx);
    const double lineH = m.height();
    l.lineHeightPx = lineH;
    l.tickLengthPx = print.pixels(print.tickLengthPt);
    l.lineScale = print.pixels(print.lineWidthPt);
    // Has to exceed the reach of the widest pen: half the width of a pen of 2 is one lineScale, so
    // 2.5 leaves room to spare.
    l.cullMarginPx = std::max(8.0, 2.5 * l.lineScale);
    const double pad = print.pixels(3.0);
    const double tickPad = print.pixels(2.5);
    const double titlePad = print.pixels(2.0);

    const QString xTitle = s.axisTitles ? s.xTitle.value_or(defaultXTitle()) : QString();
    const QString yTitle = s.axisTitles ? s.yTitle.value_or(defaultYTitle(s.display)) : QString();
    // A first choice of ticks, by the range alone. The margins are measured on their labels, and
    // once the plot's pixels are known the ticks may be thinned further down.
    l.xTicks = ticksBetween(l.map.x0, l.map.x1);
    l.yTicks = ticksBetween(l.map.y0, l.map.y1);
    const auto widest = [&m, &s](const ChartTicks &ticks, int precision, bool grouped) {
        double widest = 0.0;
        for (double t : ticks.values)
            widest = std::max(widest, m.horizontalAdvance(tickLabel(t, precision, grouped, s)));
        return widest;
    };
    const double yLabelW = widest(l.yTicks, 4, false);
    const double xLabelW = widest(l.xTicks, 6, true);

    // Margins made for the texts: the y title and labels on the left, the
    // x labels and title below, the title above, half a label on the right
    // for the last energy, and the legend when it goes outside.
    const double left = pad + (yTitle.isEmpty() ? 0.0 : lineH + titlePad) + yLabelW + tickPad + l.tickLengthPx;
    const double bottom = pad + (xTitle.isEmpty() ? 0.0 : lineH + titlePad) + lineH + tickPad + l.tickLengthPx;
    const double top = pad + (s.title.isEmpty() ? lineH / 2.0 : titleMetrics.height() + titlePad);
    double right = pad + xLabelW / 2.0;
    if (s.legend && s.legendPlace == ChartSettings::LegendPlace::Outside) {
        double namesW = 0.0;
        for (int i : std::as_const(l.order))
            namesW = std::max(namesW, m.horizontalAdvance(curves.at(i).label));
        const double sample = 2.0 * l.fontPx;
        // The same sum as the width in layOutLegend, whose paddings of 3.5 * 0.4 make the 1.4
        // here. The room it finds to the right of the plot is then just what was reserved; a
        // change in one has to be made in the other.
        right = pad + std::min(0.4 * w, namesW + sample + 1.4 * l.fontPx + 1.0) + 0.5 * l.fontPx;
    }
    // On a page too small for its texts the margins would cross. These limits keep the plot at
    // least one pixel wide and high, which the divisions of the mapping need.
    const double px0 = std::min(left, w - 1.0);
    const double px1 = std::max(px0 + 1.0, w - right);
    const double py1 = std::min(top, h - 1.0);
    const double py0 = std::max(py1 + 1.0, h - bottom);
    // From here on the mapping gives pixels of the final plot; the thinning of ticks and the boxes
    // below depend on it.
    l.map.setPlotRect(px0, py0, px1, py1);

    const ChartMapping &k = l.map;
    l.left = k.x0;
    l.right = k.x1;
    l.bottom = k.y0;
    l.top = k.y1;
    // Fewer ticks where their labels would touch.
    for (int n = 0; n < 12 && l.xTicks.step > 0.0 && std::fabs(k.toScreenDX(l.xTicks.step)) < xLabelW + 0.6 * l.fontPx;
         ++n)
        l.xTicks = ticksOfStep(l.left, l.right, coarserStep(l.xTicks.step));
    for (int n = 0; n < 12 && l.yTicks.step > 0.0 && std::fabs(k.toScreenDY(l.yTicks.step)) < 1.6 * lineH; ++n)
        l.yTicks = ticksOfStep(l.bottom, l.top, coarserStep(l.yTicks.step));

    const QRectF plot = l.plotRect();
    const double labelTop = plot.bottom() + l.tickLengthPx + tickPad;
    for (double t : std::as_const(l.xTicks.values)) {
        const QString text = tickLabel(t, 6, true, s);
        const double tw = m.horizontalAdvance(text) + 2.0;
        const QRectF box(k.toScreenX(t) - tw / 2.0, labelTop, tw, lineH);
        l.xTickLabels.append(ChartText{box, text, Qt::AlignHCenter | Qt::AlignTop, false, l.fontPx, 0.0});
    }
    const double labelRight = plot.left() - l.tickLengthPx - tickPad;
    for (double t : std::as_const(l.yTicks.values)) {
        const QString text = tickLabel(t, 4, false, s);
        const double tw = m.horizontalAdvance(text) + 2.0;
        const QRectF box(labelRight - tw, k.toScreenY(t) - lineH / 2.0, tw, lineH);
        l.yTickLabels.append(ChartText{box, text, Qt::AlignRight | Qt::AlignVCenter, false, l.fontPx, 0.0});
    }
    if (!xTitle.isEmpty()) {
        const QRectF box(plot.left(), labelTop + lineH + titlePad, plot.width(), lineH);
        l.xTitle = ChartText{box, xTitle, Qt::AlignHCenter | Qt::AlignTop, false, l.fontPx, 0.0};
    }
    if (!yTitle.isEmpty()) {
        const QPointF centre(pad + lineH / 2.0, plot.center().y());
        // On a short axis the box grows beyond the plot, still centred on it, so that the whole
        // title has room.
        const double length = std::max(plot.height(), m.horizontalAdvance(yTitle) + 2.0);
        const QRectF box(centre.x() - length / 2.0, centre.y() - lineH / 2.0, length, lineH);
        l.yTitle = ChartText{box, yTitle, Qt::AlignCenter, true, l.fontPx, 0.0};
    }
    if (!s.title.isEmpty()) {
        const QRectF box(0.0, pad, w, titleMetrics.height());
        l.title = ChartText{box, s.title, Qt::AlignHCenter | Qt::AlignTop, false, titlePx, 0.0};
    }
}

void ChartPainter::findOutsideRange(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l)
{
    const double lo = std::min(l.left, l.right);
    const double hi = std::max(l.left, l.right);
    for (int i : std::as_const(l.order)) {
        const ChartCurve &c = curves.at(i);
        // The energies of the curve as drawn: the derived curve's where
        // there is one, else the spectrum's (a curve drawn flat spans them).
        const Spectrum *source = isDerived(settings.display) && drawnCurve(c, ChartSettings::Display::Normalised)
            ? &l.derived.at(i)
            : c.spectrum;
        // Tested in shown energies, and strictly: a curve that just touches an end of the range is
        // not outside. A derived curve without points counts as outside, so the legend does not
        // name it.
        const bool none = source->points.isEmpty() || source->maxX - c.shiftEv < lo || source->minX - c.shiftEv > hi;
        if (none)
            l.outsideRange.append(i);
    }
}

void ChartPainter::layOutLegend(const QList<ChartCurve> &curves, const ChartSettings &s, ChartLayout &l)
{
    using Place = ChartSettings::LegendPlace;
    ChartLegendLayout &g = l.legend;
    // A stack grows upwards: its top curve is named first.
    QList<int> named;
    for (int i : std::as_const(l.order)) {
        if (!l.outsideRange.contains(i))
            named.append(i);
    }
    // Where the offsets are equal, as in the read display, the stable sort leaves the drawing
    // order.
    std::stable_sort(named.begin(), named.end(), [&l](int a, int b) { return l.offsets.at(a) > l.offsets.at(b); });
    if (named.isEmpty())
        return;

    const QRectF plot = l.plotRect();
    const bool outside = s.legendPlace == Place::Outside;
    const bool figure = l.fontPx > 0.0;
    double width = 0.0;
    if (figure) {
        const QFontMetricsF m = metricsOfPixels(s.style.font, l.fontPx);
        g.textSizePx = l.fontPx;
        g.lineHeight = 1.15 * l.lineHeightPx;
        g.sampleWidth = 2.0 * l.fontPx;
        g.padding = 0.4 * l.fontPx;
        // The line that counts the rest is measured with the number of all curves, which the count
        // written later cannot exceed.
        double namesW = m.horizontalAdvance(tr("… and %1 more").arg(curves.size()));
        for (int i : std::as_const(named))
            namesW = std::max(namesW, m.horizontalAdvance(curves.at(i).label));
        // Outside, what lies between the plot and the page's margin; inside, half the plot. Names
        // that do not fit are shortened by drawLegend.
        const double room =
            outside ? s.size.width() - plot.right() - 0.5 * l.fontPx - s.print->pixels(3.0) : 0.5 * plot.width();
        width = std::min(room, 3.5 * g.padding + g.sampleWidth + namesW + 1.0);
    } else {
        g.lineHeight = 18.0;
        g.sampleWidth = 30.0;
        g.padding = 4.0;
        width = outside ? std::min(420.0, 0.3 * s.size.width()) : std::min(420.0, plot.width() * 0.45);
    }
    // As many names as the room holds; beyond it the last line counts the rest.
    const double room = (outside ? plot.height() : 0.6 * plot.height()) - 2.0 * g.padding;
    const int lines = std::max(1, int(std::floor(room / g.lineHeight)));
    // With 30 names and room for 10 lines, 9 names are kept and the last line says that 21 more
    // follow. With a single line no name is left, just the count.
    if (named.size() > lines) {
        g.more = int(named.size()) - (lines - 1);
        named = named.mid(0, lines - 1);
    }
    g.entries = named;
    const double height = g.lineHeight * (g.entries.size() + (g.more > 0 ? 1 : 0)) + 2.0 * g.padding;
    const QSizeF size(width, height);
    const double inset = figure ? 0.5 * l.fontPx : 8.0;
    g.shown = true;
    if (outside) {
        g.place = Place::Outside;
        g.box = QRectF(QPointF(plot.right() + (figure ? 0.5 * l.fontPx : 8.0), plot.top()), size);
        return;
    }
    if (s.legendPlace != Place::Best) {
        g.place = s.legendPlace;
        g.box = boxInCorner(plot, size, inset, g.place);
        return;
    }

    // Best: the corner whose box covers the fewest points of the curves as
    // drawn (every point of a few curves; of many, every k-th: some 200,000
    // in a figure, 20,000 on the screen, which lays the legend out on every
    // move of the mouse).
    std::array<QRectF, 4> boxes;
    std::array<qsizetype, 4> covered{};
    for (size_t c = 0; c < kCorners.size(); ++c)
        boxes[c] = boxInCorner(plot, size, inset, kCorners[c]);
    qsizetype total = 0;
    for (int i : std::as_const(l.order)) {
        const Spectrum *source = curveShown(curves, i, s.display, l);
        total += source ? source->points.size() : 0;
    }
    const qsizetype budget = figure ? 200000 : 20000;
    // Whole division, so somewhat more points than the budget may be tested: 50,000 on the screen
    // give a stride of 2 and 25,000 tests.
    const qsizetype stride = std::max<qsizetype>(1, total / budget);
    const ScreenMap map(l.map);
    for (int i : std::as_const(l.order)) {
        const ChartCurve &c = curves.at(i);
        const Spectrum *source = curveShown(curves, i, s.display, l);
        if (!source)
            continue;
        const double dy = l.offsets.at(i);
        for (qsizetype q = 0; q < source->points.size(); q += stride) {
            const QPointF &pt = source->points.at(q);
            // Uses the shift and offset the curve is painted with, so the count matches the
            // picture. A point that is not a number fails the comparisons below and counts for no
            // corner; curves drawn flat are not counted.
            const double x = map.x(pt.x() - c.shiftEv);
            const double y = map.y(pt.y() + dy);
            for (size_t b = 0; b < boxes.size(); ++b) {
                const QRectF &box = boxes[b];
                covered[b] += x >= box.left() && x <= box.right() && y >= box.top() && y <= box.bottom() ? 1 : 0;
            }
        }
    }
    // min_element returns the first of equal counts, which makes the order of kCorners decide, top
    // right before the others.
    const size_t best = size_t(std::min_element(covered.cbegin(), covered.cend()) - covered.cbegin());
    g.place = kCorners[best];
    g.box = boxes[best];
}

QPen ChartPainter::curvePen(const ChartCurve &curve, const ChartSettings &settings, int slot)
{
    if (settings.colours == ChartSettings::Colours::Palette) {
        const ChartStyle &style = settings.style;
        const qsizetype n = std::max<qsizetype>(1, style.palette.size());
        const qsizetype styles = std::max<qsizetype>(1, style.paletteStyles.size());
        const qsizetype turn = std::max(0, slot);
        // Slot 6 with five colours is the second colour in the second line style: 6 % 5 = 1 and 6
        // / 5 = 1. The target has slot -1, raised to 0 above, and does not use it.
        QPen pen(curve.target ? style.paletteTarget : style.palette.value(turn % n, Qt::black), 1.0);
        pen.setStyle(curve.target ? Qt::SolidLine : style.paletteStyles.value((turn / n) % styles, Qt::SolidLine));
        // Later tests win: 2.0 for a hovered or dragged curve, then 1.75 for the target, then 1.5
        // for a selected one. With the palette, state shows in the width alone, so the colour goes
        // on naming the curve.
        if (curve.selected)
            pen.setWidthF(1.5);
        if (curve.target)
            pen.setWidthF(1.75);
        if (curve.current || curve.dragged)
            pen.setWidthF(2.0);
        return pen;
    }
    const DSSet &set = penSetOf(curve, settings);
    // The same precedence as above, but here a state replaces the whole pen, colour included.
    QPen pen = set.normal;
    if (curve.selected)
        pen = set.mSelected;
    if (curve.target)
        pen = set.sSelected;
    if (curve.current || curve.dragged)
        pen = set.highlight;
    return pen;
}

QRectF ChartPainter::xTickLabelBox(double x, double stepWidth, double plotBottom, double chartHeight, double titleRoom)
{
    const double below = chartHeight - plotBottom - titleRoom;
    // The gap gives way before the label does: with 50 pixels below the plot it is 10 and the
    // height 30, with 35 it is 5 and 30, with 24 it is 1 and 23. A tenth of the step stays free
    // between neighbouring boxes.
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

QPolygonF ChartPainter::simplified(const QPolygonF &line, double tolerancePx)
{
    const qsizetype n = line.size();
    if (n < 3 || !(tolerancePx > 0.0))
        return line;
    const double tolerance2 = tolerancePx * tolerancePx;
    const auto finite = [](const QPointF &q) { return std::isfinite(q.x()) && std::isfinite(q.y()); };
    std::vector<char> keep(size_t(n), 0);
    // Spans still to be tested. An explicit stack instead of recursion, so a long curve cannot
    // exhaust the call stack.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    // Each run of finite points on its own; its ends always stay.
    for (qsizetype from = 0; from < n;) {
        if (!finite(line.at(from))) {
            // Points that are not finite are kept as they are, so a gap in the line is still a gap
            // afterwards.
            keep[size_t(from++)] = 1;
            continue;
        }
        qsizetype to = from;
        while (to + 1 < n && finite(line.at(to + 1)))
            ++to;
        keep[size_t(from)] = 1;
        keep[size_t(to)] = 1;
        spans.emplace_back(from, to);
        while (!spans.empty()) {
            const auto [a, b] = spans.back();
            spans.pop_back();
            double farthest = -1.0;
            qsizetype at = -1;
            for (qsizetype k = a + 1; k < b; ++k) {
                const double d = squaredDistanceToSegment(line.at(k), line.at(a), line.at(b));
                if (d > farthest) {
                    farthest = d;
                    at = k;
                }
            }
            // No candidate between neighbours leaves `at` at -1. A point exactly at the tolerance
            // is dropped. The squares are compared, which saves a root for each point.
            if (at >= 0 && farthest > tolerance2) {
                keep[size_t(at)] = 1;
                spans.emplace_back(a, at);
                spans.emplace_back(at, b);
            }
        }
        from = to + 1;
    }
    QPolygonF out;
    for (qsizetype k = 0; k < n; ++k) {
        if (keep[size_t(k)])
            out << line.at(k);
    }
    return out;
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
    // Texts and grid first, then the curves, then what must lie on top. A caller that paints in
    // pieces has to keep this order, with one layout for all of them.
    paintFrame(p, settings, l);
    paintCurves(p, curves, settings, l, 0, l.order.size());
    paintOverlay(p, curves, settings, l);
}

void ChartPainter::paintFrame(QPainter *p, const ChartSettings &settings, const ChartLayout &l)
{
    if (l.empty)
        return;
    // A figure's frame and tick marks go over its curves (paintOverlay); the
    // screen's frame goes under them. The texts lie outside the plot, where
    // no curve reaches, and go with the frame, so that a chart painted in
    // pieces shows its numbers and titles while its curves are painted.
    if (l.fontPx <= 0.0)
        drawFrame(p, l, settings);
    drawGrid(p, l, settings);
    drawTexts(p, l, settings);
}

void ChartPainter::paintCurves(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings,
                               const ChartLayout &l, qsizetype from, qsizetype to)
{
    if (l.empty)
        return;
    // Curves, edge lines and the fit stay inside the frame, so that a zoomed
    // or panned view does not run over the tick labels; the texts are not
    // clipped.
    p->save();
    // Intersecting keeps a clip the caller has set; save and restore bring it back afterwards.
    p->setClipRect(l.plotRect(), Qt::IntersectClip);
    // `from` and `to` are positions in l.order, not curve indices, with `to` left out. Both are
    // cut to the list, so a caller working in pieces may overshoot its end.
    for (qsizetype k = std::max<qsizetype>(0, from); k < std::min(to, l.order.size()); ++k) {
        const int i = l.order.at(k);
        drawSpectrum(p, curves, i, l, settings);
    }
    p->restore();
}

void ChartPainter::paintOverlay(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings,
                                const ChartLayout &l)
{
    if (l.empty)
        return;
    const int current = currentIn(curves);
    p->save();
    p->setClipRect(l.plotRect(), Qt::IntersectClip);
    // The curve under the mouse once more, on top of the others.
    if (current >= 0)
        drawSpectrum(p, curves, current, l, settings);
    // The fit belongs to the normalised curves, and fitRange reserves room for its residual in
    // this display alone.
    if (settings.display == ChartSettings::Display::Normalised) {
        for (int i : l.order) {
            if (curves.at(i).fit)
                drawMixtureFit(p, curves.at(i), l.offsets.at(i), l, settings);
        }
    }
    // The clip has to go before the figure's frame is drawn: half of the frame's width and the
    // whole of the tick marks lie outside the plot.
    p->restore();
    if (l.fontPx > 0.0) {
        drawFrame(p, l, settings);
        drawTickMarks(p, l, settings);
    }

    // Labels and legend come last and unclipped, so that no curve, frame or fit covers them.
    if (current >= 0 && settings.hoverAt)
        drawHoverLabels(p, curves.at(current), l, settings);
    if (l.legend.shown)
        drawLegend(p, curves, l, settings);
}

QPen ChartPainter::scaled(QPen pen, const ChartLayout &l) const
{
    if (l.lineScale != 1.0)
        pen.setWidthF(pen.widthF() * l.lineScale);
    return pen;
}

QPen ChartPainter::penOf(const QList<ChartCurve> &curves, int i, const ChartLayout &l, const ChartSettings &s) const
{
    // The fallback slot 0 serves a layout whose slot list is shorter than the curves.
    return scaled(curvePen(curves.at(i), s, l.paletteSlot.value(i, 0)), l);
}

void ChartPainter::drawLabel(QPainter *p, QRectF box, Qt::Alignment alignment, const QString &text, double maxPointSize,
                             const ChartLayout &l, const ChartSettings &s)
{
    // l.fontPx decides how drawText sizes the text: exactly in a figure, fitted with maxPointSize
    // as the limit on the screen, where it is 0.
    drawText(p, ChartText{box, text, alignment, false, l.fontPx, maxPointSize}, s);
}

void ChartPainter::drawText(QPainter *p, const ChartText &t, const ChartSettings &s)
{
    QRectF box = t.box;
    const QTransform saved = p->worldTransform();
    if (t.vertical) {
        // Turned about the box's centre, to read upwards.
        const QPointF centre = box.center();
        // Moves the origin to the box's centre, turns, then centres the box on the new origin. Its
        // width now runs up the page, which is why vertical boxes are laid out with the axis
        // length as width.
        p->translate(centre);
        p->rotate(-90.0);
        box.moveCenter(QPointF(0.0, 0.0));
    }
    if (t.sizePx > 0.0) {
        const QFont saved = p->font();
        // Converted at the resolution of the painter's own device, so the text has the pixel size
        // the layout measured.
        p->setFont(fontOfPixels(s.style.font, t.sizePx, p->device()));
        p->drawText(box, int(t.alignment), t.text);
        p->setFont(saved);
    } else {
        const int fitToBox = 1; // drawTextFitted's fit mode that sizes the text to the box
        texts.drawTextFitted(p, box, s.style.font, int(t.alignment), fitToBox, t.text, t.maxPt);
    }
    p->setWorldTransform(saved);
}

void ChartPainter::drawFrame(QPainter *p, const ChartLayout &l, const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    if (l.fontPx > 0.0) {
        // A figure's frame is one rectangle with mitred corners at the print width. s.print is
        // read without a test here and in the other figure branches: a layout with fontPx above 0
        // must come with settings that have it.
        QPen pen = s.style.frame;
        pen.setWidthF(s.print->pixels(s.print->frameWidthPt));
        pen.setJoinStyle(Qt::MiterJoin);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(l.plotRect());
        return;
    }
    // Cut to whole pixels, so that the four lines share their corners exactly.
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

void ChartPainter::drawGrid(QPainter *p, const ChartLayout &l, const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    QPen pen = s.style.grid;
    if (l.fontPx > 0.0)
        pen.setWidthF(s.print->pixels(s.print->gridWidthPt));
    p->setPen(pen);
    // From edge to edge of the plot. These are drawn without a clip and need none, as the ticks
    // lie within the range.
    for (double t : l.xTicks.values)
        p->drawLine(QLineF(k.toScreenX(t), k.toScreenY(l.top), k.toScreenX(t), k.toScreenY(l.bottom)));
    for (double t : l.yTicks.values)
        p->drawLine(QLineF(k.toScreenX(l.left), k.toScreenY(t), k.toScreenX(l.right), k.toScreenY(t)));
}

void ChartPainter::drawTickMarks(QPainter *p, const ChartLayout &l, const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    const QRectF plot = l.plotRect();
    QPen pen = s.style.frame;
    pen.setWidthF(s.print->pixels(s.print->frameWidthPt));
    // A flat cap ends the mark exactly at the tick length; the labels are placed from that length.
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    for (double t : l.xTicks.values) {
        const double x = k.toScreenX(t);
        p->drawLine(QLineF(x, plot.bottom(), x, plot.bottom() + l.tickLengthPx));
    }
    for (double t : l.yTicks.values) {
        const double y = k.toScreenY(t);
        p->drawLine(QLineF(plot.left() - l.tickLengthPx, y, plot.left(), y));
    }
}

void ChartPainter::drawTexts(QPainter *p, const ChartLayout &l, const ChartSettings &s)
{
    // The painter's pen gives the text its colour, so it is set before each group; the note brings
    // its own size limit but keeps the pen of the titles.
    p->setPen(s.style.tickText);
    for (const ChartText &t : l.xTickLabels)
        drawText(p, t, s);
    for (const ChartText &t : l.yTickLabels)
        drawText(p, t, s);
    p->setPen(s.style.text);
    for (const std::optional<ChartText> &t : {l.xTitle, l.yTitle, l.title}) {
        if (t)
            drawText(p, *t, s);
    }
    if (!l.note.isEmpty())
        drawLabel(p, l.plotRect(), Qt::AlignCenter, l.note, s.style.noteMaxPt, l, s);
}

void ChartPainter::drawSpectrum(QPainter *p, const QList<ChartCurve> &curves, int i, const ChartLayout &l,
                                const ChartSettings &s)
{
    const ChartCurve &c = curves.at(i);
    const double dy = l.offsets.at(i);
    const QPen pen = penOf(curves, i, l, s);
    const bool derived = isDerived(s.display);
    // In the derived displays this asks whether the normalised curve exists at all. Without it the
    // curve is drawn flat; with it the derived entry is taken below, which may have no points and
    // then draws nothing.
    const Spectrum *source = drawnCurve(c, derived ? ChartSettings::Display::Normalised : s.display);
    if (!source) {
        drawFlatLine(p, c, pen, dy, l, s);
        return;
    }
    if (derived)
        source = &l.derived.at(i);
    // The offset goes in as pixels, negative for a move upwards. The result is left in
    // curveBuffer, which the next call overwrites, so it has to be drawn at once.
    buildCurve(*source, c.shiftEv, l.map.toScreenDY(dy), l);
    p->setPen(pen);
    drawCurve(p, curveBuffer, l, s);
    if (c.edgeLines && s.display == ChartSettings::Display::Read)
        drawEdgeLines(p, c, dy, l, s);
}

void ChartPainter::drawFlatLine(QPainter *p, const ChartCurve &c, const QPen &pen, double dy, const ChartLayout &l,
                                const ChartSettings &s)
{
    const ChartMapping &k = l.map;
    const XafsSpectrum &spectrum = *c.spectrum;
    // Without points the line spans the whole plot; otherwise it covers the shown energies of the
    // spectrum.
    double x0 = k.x0;
    double x1 = k.x1;
    if (!spectrum.points.isEmpty()) {
        x0 = spectrum.points.first().x() - c.shiftEv;
        x1 = spectrum.points.last().x() - c.shiftEv;
    }
    // The curve's zero level, raised into its band.
    const double y = k.toScreenY(0.0) + k.toScreenDY(dy);
    p->setPen(pen);
    drawCurve(p, QPolygonF{QPointF(k.toScreenX(x0), y), QPointF(k.toScreenX(x1), y)}, l, s);

    p->setPen(s.style.noteText);
    const double lineH = l.fontPx > 0.0 ? l.lineHeightPx : 15.0;
    // The note ends at the line's right end and stands just above it. The box is wide enough to
    // leave the text its length; the clip of the caller cuts what runs out of the plot.
    const QRectF box(k.toScreenX(x1) - 5000, y - lineH, 5000, lineH);
    drawLabel(p, box, Qt::AlignRight | Qt::AlignVCenter, notNormalisedNote(c.number, spectrum.preOk, spectrum.postOk),
              s.style.noteMaxPt, l, s);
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
        // The line is evaluated at the stored energy but drawn at the shown one. Subtracting and
        // adding the shift repeats the arithmetic of buildCurve, so line and curve are read at
        // exactly the same energy.
        pre[i] = QPointF(sx, k.toScreenY(spectrum.preLine.valueAt(x - c.shiftEv + c.shiftEv)) + shiftY);
        post[i] = QPointF(sx, k.toScreenY(spectrum.postLine.valueAt(x - c.shiftEv + c.shiftEv)) + shiftY);
    }
    const DSSet &set = penSetOf(c, s);
    p->setPen(scaled(set.fitLines, l));
    drawCurve(p, pre, l, s);
    drawCurve(p, post, l, s);

    // At the stored edge energy: the mark does not follow the shift.
    p->setPen(scaled(set.edgeMark, l));
    const double ex = k.toScreenX(spectrum.e0);
    // Over the full height of the data range, independent of the curve's offset.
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
    // fit and residual must have a value for each energy; the loop reads all three at the same
    // index.
    const qsizetype n = f.energies.size();
    QPolygonF fit(n);
    QPolygonF residual(n);
    for (qsizetype q = 0; q < n; ++q) {
        const double x = k.toScreenX(f.energies.at(q));
        fit[q] = QPointF(x, k.toScreenY(f.fit.at(q) + dy));
        // The fit rises with its curve's offset, the residual does not: it stays around
        // residualBase, below the curves, where fitRange made room for it.
        residual[q] = QPointF(x, k.toScreenY(f.residual.at(q) + residualBase));
    }
    p->setPen(scaled(s.style.fit, l));
    drawCurve(p, fit, l, s);
    // Zero of the residual, drawn in the grid's pen so that its sign can be read off.
    const double y0 = k.toScreenY(residualBase);
    p->setPen(scaled(s.style.grid, l));
    drawCurve(p, QPolygonF{QPointF(fit.first().x(), y0), QPointF(fit.last().x(), y0)}, l, s);
    p->setPen(scaled(s.style.residual, l));
    drawCurve(p, residual, l, s);
    const double lineH = l.fontPx > 0.0 ? l.lineHeightPx : 15.0;
    const double gap = l.fontPx > 0.0 ? 0.3 * l.fontPx : 4.0;
    // The label begins right of the last fitted energy. It is painted under the clip of
    // paintOverlay, so it is cut where the fit reaches the frame.
    drawLabel(p, QRectF(fit.last().x() + gap, y0 - lineH, 300 * l.lineScale, lineH), Qt::AlignLeft | Qt::AlignVCenter,
              tr("residual"), s.style.fitLabelMaxPt, l, s);
    p->setPen(DSSet::pen(s.style.fit.color(), 1));
    drawLabel(p, QRectF(fit.last().x() + gap, fit.last().y() - lineH, 300 * l.lineScale, lineH),
              Qt::AlignLeft | Qt::AlignVCenter, tr("fit"), s.style.fitLabelMaxPt, l, s);
}

QString ChartPainter::hoverRankText(const ChartCurve &c)
{
    if (c.dragged)
        return tr("%1: E shift %2 eV").arg(c.number).arg(QString::number(c.shiftEv, 'f', 2));
    return QStringLiteral("%1(R:%2,S:%3)").arg(c.number).arg(c.rank).arg(c.similarity);
}

ChartPainter::HoverBoxes ChartPainter::hoverLabelBoxes(const QRectF &plot, QPointF mouse, QSizeF name, QSizeF rank)
{
    const double gap = 4.0;
    const QRectF inner = plot.adjusted(gap, gap, -gap, -gap);
    const auto within = [&inner](QRectF box) {
        box.setWidth(std::min(box.width(), std::max(inner.width(), 0.0)));
        box.setHeight(std::min(box.height(), std::max(inner.height(), 0.0)));
        // Shrunk first, then moved, so a box larger than the plot ends at its left or top edge.
        // The inner max keeps the upper bound of the clamp from falling below the lower one.
        box.moveLeft(std::clamp(box.left(), inner.left(), std::max(inner.left(), inner.right() - box.width())));
        box.moveTop(std::clamp(box.top(), inner.top(), std::max(inner.top(), inner.bottom() - box.height())));
        return box;
    };
    HoverBoxes b;
    b.name = within(QRectF(inner.topLeft(), name));
    // Below right of the mouse; left of it where the right has no room,
    // above it where the bottom has none.
    const double offset = 12.0;
    // Example with an inner area of 64 to 566 by 24 to 356, the mouse at (560, 350) and a label of
    // 80 x 14: its right end would be 652, so it goes to 468 to 548; its bottom would be 376, so
    // it goes to 324 to 338.
    QRectF r(QPointF(mouse.x() + offset, mouse.y() + offset), rank);
    if (r.right() > inner.right())
        r.moveRight(mouse.x() - offset);
    if (r.bottom() > inner.bottom())
        r.moveBottom(mouse.y() - offset);
    r = within(r);
    if (r.intersects(b.name)) {
        // The name has its fixed place at the top left, so it is the rank label that gives way.
        r.moveTop(b.name.bottom() + gap);
        r = within(r);
        if (r.intersects(b.name)) // no room below the name: beside it
            r.moveLeft(b.name.right() + gap);
    }
    b.rank = r;
    return b;
}

void ChartPainter::drawHoverLabels(QPainter *p, const ChartCurve &c, const ChartLayout &l, const ChartSettings &s)
{
    const double px = l.fontPx > 0.0 ? l.fontPx : hoverTextPx;
    // Measured on the painter's device, unlike the texts of the layout: these boxes are made while
    // painting and have to match this device.
    const QFont font = fontOfPixels(s.style.font, px, p->device());
    const QFontMetricsF metrics(font, p->device());
    const QString rankText = hoverRankText(c);
    // Both parts go in with one call of arg, so a "%1" within the curve's name is left as it is.
    const QString nameText = QStringLiteral("%1: %2").arg(QString::number(c.number), c.name);
    const double h = metrics.height();
    const auto sizeOf = [&](const QString &text) { return QSizeF(metrics.horizontalAdvance(text) + 2.0, h); };
    const HoverBoxes boxes = hoverLabelBoxes(l.plotRect(), *s.hoverAt, sizeOf(nameText), sizeOf(rankText));
    p->save();
    p->setFont(font);
    // On a white ground, so that the curves under them do not hide them.
    for (const QRectF &box : {boxes.name, boxes.rank})
        p->fillRect(box.adjusted(-2, 0, 2, 0), QColor(255, 255, 255, 220));
    p->setPen(DSSet::pen(penSetOf(c, s).highlight.color(), 1));
    const int flags = int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine);
    // hoverLabelBoxes may have narrowed the box to the plot; the name is then shortened at its
    // end.
    p->drawText(boxes.name, flags, metrics.elidedText(nameText, Qt::ElideRight, boxes.name.width()));
    p->drawText(boxes.rank, flags, metrics.elidedText(rankText, Qt::ElideRight, boxes.rank.width()));
    p->restore();
}

void ChartPainter::drawLegend(QPainter *p, const QList<ChartCurve> &curves, const ChartLayout &l,
                              const ChartSettings &s)
{
    const ChartLegendLayout &g = l.legend;
    const QRectF box = g.box;
    p->save();
    QPen frame = s.style.frame;
    if (s.print)
        frame.setWidthF(s.print->pixels(s.print->gridWidthPt));
    p->setPen(frame);
    p->setBrush(QColor(255, 255, 255, 220));
    p->drawRect(box);
    // Keeps names and samples inside the box, with a pixel over for the frame's own line.
    p->setClipRect(box.adjusted(-1, -1, 1, 1));
    // One padding, the sample, one and a half paddings, the name and a last padding: together the
    // 3.5 paddings in the width worked out by layOutLegend.
    const double textLeft = box.left() + g.padding + g.sampleWidth + g.padding * 1.5;
    const double textWidth = box.right() - g.padding - textLeft;
    const QFontMetricsF m = metricsOfPixels(s.style.font, g.textSizePx > 0.0 ? g.textSizePx : 10.0);
    double y = box.top() + g.padding + g.lineHeight / 2.0;
    const auto name = [&](const QString &text) {
        // Shortened in the middle, so that beginning and end of similar names stay readable. On
        // the screen drawText fits the text to the box instead.
        const QString shown = g.textSizePx > 0.0 ? m.elidedText(text, Qt::ElideMiddle, textWidth) : text;
        const QRectF at(textLeft, y - g.lineHeight / 2.0, textWidth, g.lineHeight);
        drawText(p, ChartText{at, shown, Qt::AlignLeft | Qt::AlignVCenter, false, g.textSizePx, s.style.legendMaxPt},
                 s);
    };
    for (int i : g.entries) {
        // The very pen the curve is painted with, so hover, selection and target show in the
        // legend too.
        p->setPen(penOf(curves, i, l, s));
        p->drawLine(QLineF(box.left() + g.padding, y, box.left() + g.padding + g.sampleWidth, y));
        p->setPen(s.style.text);
        name(curves.at(i).label);
        y += g.lineHeight;
    }
    if (g.more > 0) {
        p->setPen(s.style.text);
        name(tr("… and %1 more").arg(g.more));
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
    const CullBounds bounds(l);
    const QPointF *pt = source.points.constData();
    const qsizetype n = source.points.size();

    // The buffers are members and keep their storage from curve to curve. As each call writes into
    // them, one painter object must not paint in two threads at once.
    curveBuffer.resize(n);
    QPointF *out = curveBuffer.data();
    // -1 left of the chart, 1 right of it, 0 across it, 2 not a number.
    sideOfX.resize(n);
    signed char *side = sideOfX.data();
    for (qsizetype i = 0; i < n; ++i) {
        const double sx = map.x(pt[i].x() - shiftEv);
        out[i] = QPointF(sx, 0.0);
        // Comparisons with NaN are false, so such a point falls through to 2.
        side[i] = sx < bounds.left ? -1 : sx > bounds.right ? 1 : sx >= bounds.left ? 0 : 2;
    }
    const auto crosses = [side](qsizetype a, qsizetype b) {
        // Two points beyond the same side have nothing between them in the chart; one on the left
        // and one on the right do, even with no point inside.
        return side[a] != 2 && side[b] != 2 && !(side[a] == side[b] && side[a] != 0);
    };

    neededEnergies.clear();
    neededIndex.clear();
    for (qsizetype i = 0; i < n; ++i) {
        // A point is needed if the segment before or after it is. With sides -1, -1, 0, 0, 1, 1
        // these are the points 1 to 4: the nearest one beyond each edge is included, so the curve
        // runs up to the frame.
        if ((i > 0 && crosses(i - 1, i)) || (i + 1 < n && crosses(i, i + 1))) {
            neededEnergies.append(pt[i].x() - shiftEv + shiftEv);
            neededIndex.append(i);
        }
    }
    curveValues.resize(neededEnergies.size());
    // The energies are passed in the order of the points, on which the walk of valuesAt relies;
    // neededIndex leads each value back to its point.
    source.valuesAt(neededEnergies.constData(), neededEnergies.size(), curveValues.data());
    const double *value = curveValues.constData();
    const qsizetype *index = neededIndex.constData();
    for (qsizetype k = 0; k < neededIndex.size(); ++k)
        out[index[k]].setY(map.y(value[k]) + shiftY);
}

void ChartPainter::drawCurve(QPainter *p, const QPolygonF &curve, const ChartLayout &l, const ChartSettings &s)
{
    // A segment whose two ends lie beyond the same side of the chart leaves
    // no pixel in it: such segments are not handed to the painter. In a
    // XANES window most of a spectrum is.
    const CullBounds b(l);
    // Which sides a point lies beyond (bits), -1 when it is not finite.
    const auto sides = [&b](const QPointF &q) {
        const double x = q.x();
        const double y = q.y();
        if (!(std::isfinite(x) && std::isfinite(y)))
            return -1;
        return (x < b.left ? 1 : 0) | (x > b.right ? 2 : 0) | (y < b.top ? 4 : 0) | (y > b.bottom ? 8 : 0);
    };
    // A shared bit means both ends lie beyond the same side. The test may keep a segment that
    // passes a corner outside, which the clip or cutInside then removes, but it drops none that is
    // visible.
    const auto drawable = [](int a, int c) { return a >= 0 && c >= 0 && (a & c) == 0; };

    const QPointF *pt = curve.constData();
    const qsizetype n = curve.size();
    qsizetype i = 0;
    int here = n > 0 ? sides(pt[0]) : -1;
    // Joins drawable segments into runs, so that dashes continue through a curve. With sides 1, 0,
    // 0, 2, 2 the run starts at point 0 and ends at point 3: four points go to drawRun, and the
    // last segment is skipped. A point that is not finite ends a run, and the next one starts
    // after it.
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
        drawRun(p, pt + start, i - start + 1, l, s);
    }
}

void ChartPainter::drawRun(QPainter *p, const QPointF *points, qsizetype count, const ChartLayout &l,
                           const ChartSettings &s)
{
    // Qt's SVG generator writes no clip paths: for it the lines are cut at
    // the frame here, so that none runs over the tick labels.
    const bool cutAtFrame = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::SVG;
    // The common case of the screen: the points go to the painter without a copy.
    if (!cutAtFrame && !(s.simplifyPx > 0.0) && !s.wholePixels) {
        p->drawPolyline(points, int(count));
        return;
    }
    QPolygonF run(count);
    std::copy(points, points + count, run.begin());
    // Thinned before cutting and rounding: the tolerance then applies to the exact positions, and
    // the points made at the frame are not thinned away.
    if (s.simplifyPx > 0.0)
        run = simplified(run, s.simplifyPx);
    const auto draw = [p, &s](const QPolygonF &piece) {
        // Rounding comes last, so the points made by cutting at the frame lie on the grid as well.
        // A piece that rounds to a single point is left out.
        const QPolygonF line = s.wholePixels ? onWholePixels(piece) : piece;
        if (line.size() > 1)
            p->drawPolyline(line);
    };
    if (cutAtFrame)
        cutInside(run, l.plotRect(), draw);
    else
        draw(run);
}
