// The one chart painter of the spectra: frame, grid, ticks and their
// labels, axis titles and a title, every curve with the pen of its drawing
// state or of its place in a palette, stacked in normalised display, the
// notes of curves that do not normalise, the edge lines of the curve under
// the mouse, the mixture fit with its residual, the hover labels and the
// legend. It paints from plain data, a list of curve values and a settings
// value, into any QPainter: the viewer's chart on the screen and the PNG,
// SVG and PDF files of chartexport.h. It knows no widget and no work; the
// viewer and kestix-xafs plot build the curves and the settings and hand
// them over.
//
// Two ways of sizing: the screen's (margins of fixed fractions of the
// device, texts fitted to their boxes up to ChartStyle's caps, pens in
// device pixels) and a figure's (ChartSettings::print: texts and lines in
// points at a resolution, margins made for the texts), the one of a figure
// for paper.
//
// Energies are in eV; a point with stored energy x is shown at x - shiftEv.
// Pens and fonts come from the settings at paint time.
#pragma once

#include "plot/chartmapping.h"
#include "plot/drawtext.h"
#include "plot/dsset.h"
#include "spectrum/spectrum.h"

#include <QCoreApplication>
#include <QFont>
#include <QList>
#include <QLocale>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;
class XafsSpectrum;
struct LcfCurves;

// One spectrum of the chart and its drawing state.
struct ChartCurve
{
    enum class Origin {
        Found, // a work of the repository search
        Local  // a file of the user's
    };

    // The spectrum as read; not owned, it must outlive the paint. In
    // normalised display its normalised copy is drawn when that is current
    // (`normalised`, with the shift in norm.dx: the caller calls
    // XafsSpectrum::normaliseWithShift first), else a flat line with a note.
    const XafsSpectrum *spectrum = nullptr;
    double shiftEv = 0.0; // shown energy = stored energy - shiftEv
    Origin origin = Origin::Local;
    bool shown = true;     // false: not in the chart (range, stack, legend)
    bool target = false;   // single-selected: the reference of compare, align and fit
    bool selected = false; // multi-selected
    bool current = false;  // under the mouse: drawn again on top, named by the hover labels
    bool dragged = false;  // being dragged along the energy axis
    bool ranked = false;   // took part in the last comparison
    int rank = 0;          // its rank in it; 0 for none (the target has none)
    double similarity = 0.0;
    int number = 0; // as the lists number the work
    QString name;   // the data file, as the lists name it
    QString label;  // the curve's name in the legend
    // Read display, the current curve: its pre-edge and post-edge lines and
    // the edge mark at its stored e0 (the caller fits the lines first,
    // XafsSpectrum::fitLines).
    bool edgeLines = false;
    // The mixture fit of this curve (it is the fit's target): drawn over it,
    // with the residual below the curves, in normalised display. Not owned.
    const LcfCurves *fit = nullptr;
};

// One axis: fitted to the data with 5 % margins, or exactly the range given.
// A given range that no mapping can use (not finite, no width) is fitted.
struct ChartAxisRange
{
    bool automatic = true;
    double from = 0.0;
    double to = 1.0;
};

// The pens and fonts. On the screen, sizes are in device pixels and the
// texts are fitted to their boxes up to the caps, in points; a figure
// (ChartSettings::print) scales the pens' widths by its line width and sets
// its texts in points.
struct ChartStyle
{
    // The colours of the drawing states (found, local, target, selected,
    // under the mouse) and of the chart's parts, each text at least 4.5:1
    // and each line of the chart's parts at least 3:1 against white.
    ChartStyle();
    // The same state colours, with the chart's parts black and grey as a
    // printed figure has them.
    static ChartStyle forFigures();

    DSSet found; // pens of repository works
    DSSet local; // pens of the user's files
    QPen frame;
    QPen grid;
    QPen tickText;
    QPen text;     // axis titles, the title, the legend's names, the chart's notes
    QPen noteText; // the note beside a curve that does not normalise
    QPen fit;      // the mixture fit over its target
    QPen residual; // and its residual
    QFont font;    // every text
    // Colours by curve (ChartSettings::Colours::Palette): the curves other
    // than the target take these in turn, then again with the next line
    // style; the target is drawn in paletteTarget, wider, and that colour is
    // then left out of the turn.
    QList<QColor> palette;
    QList<Qt::PenStyle> paletteStyles;
    QColor paletteTarget;
    double tickMaxPt = 20.0;
    double hoverMaxPt = 20.0;
    double noteMaxPt = 15.0;
    double fitLabelMaxPt = 12.0;
    double legendMaxPt = 11.0;
    double axisTitleMaxPt = 12.0;
    double titleMaxPt = 14.0;
};

// A figure's sizes: its texts and lines in points on a device of `dpi`
// pixels per inch.
struct ChartPrint
{
    double dpi = 300.0;
    double fontPt = 8.0;      // every text; the title one point larger
    double lineWidthPt = 1.0; // a curve; wider states are multiples of it
    double frameWidthPt = 0.8;
    double gridWidthPt = 0.5;
    double tickLengthPt = 3.5; // tick marks outside the frame

    // Device pixels of `pt` points.
    double pixels(double pt) const { return pt * dpi / 72.0; }
};

struct ChartSettings
{
    enum class Display {
        Read,       // the absorption as read
        Normalised, // the normalised curves, stacked
        Derivative, // the first derivative of the normalised curves, stacked
        Difference  // each normalised curve less the target's, stacked
    };
    Display display = Display::Normalised;
    // With `xanesWindow`, the automatic energy axis is the window
    // edgeEv - beforeEv .. edgeEv + afterEv; without it, the shown scans.
    bool xanesWindow = true;
    double edgeEv = 9000.0;
    double beforeEv = 50.0;
    double afterEv = 150.0;
    // Distance between stacked curves in normalised display, in data
    // units; 0: not stacked. One band per shown curve: the ranked ones in
    // the order of their ranks (the target, ranked without rank, first),
    // then the others in drawing order.
    double stackStep = 0.0;
    // The target drawn first, below the others and at the bottom of the
    // stack; otherwise every curve in the order of the list.
    bool targetFirst = false;
    ChartAxisRange xRange;
    ChartAxisRange yRange;
    QSize size{1600, 1000}; // the device, in pixels

    enum class Colours {
        States, // each curve in the pen of its state: found, local, selected, target
        Palette // each curve its own colour (ChartStyle::palette), the state shown by width
    };
    Colours colours = Colours::States;

    // The legend names the curves drawn, the top of a stack first.
    bool legend = false;
    enum class LegendPlace {
        Best, // the corner of the plot that covers the fewest points of the curves
        TopLeft,
        TopRight,
        BottomLeft,
        BottomRight,
        Outside // right of the plot, which gives it the room
    };
    LegendPlace legendPlace = LegendPlace::Best;

    // How tick labels write numbers: with groupThousands ("8,940", the
    // energies), plain ("8940", a minus sign U+2212, whatever the locale),
    // or in `locale`.
    enum class TickNumbers { Grouped, Plain, Locale };
    TickNumbers tickNumbers = TickNumbers::Grouped;
    QLocale locale;

    // Axis titles: "Energy (eV)" and the title of the display
    // (defaultYTitle) unless given; an empty one given is not drawn.
    bool axisTitles = true;
    std::optional<QString> xTitle;
    std::optional<QString> yTitle;
    QString title; // above the plot; none when empty

    // A figure's sizes; none: the screen's (see the top of this file).
    std::optional<ChartPrint> print;

    // Vector files: a point of a line that moves it by less than
    // simplifyPx device pixels is left out (0: every point is drawn), and
    // with wholePixels the line's points are rounded to whole device pixels
    // (the figure's vector pages are fine enough for that, chartexport.h).
    double simplifyPx = 0.0;
    bool wholePixels = false;

    // The mouse, in device pixels: the hover labels name the current curve.
    std::optional<QPointF> hoverAt;
    ChartStyle style;
};

// Ticks of one axis: the values, `step` apart; none when step is 0.
struct ChartTicks
{
    double step = 0.0;
    QList<double> values;
};

// A text of the chart and where it goes.
struct ChartText
{
    QRectF box; // for a vertical text, the box before it is turned about its centre
    QString text;
    Qt::Alignment alignment = Qt::AlignCenter;
    bool vertical = false; // read upwards
    double sizePx = 0.0;   // a figure's size in device pixels; 0: fitted to the box up to maxPt
    double maxPt = 0.0;
};

// Where the legend goes and what it names.
struct ChartLegendLayout
{
    bool shown = false;
    ChartSettings::LegendPlace place = ChartSettings::LegendPlace::Best; // the corner taken, or Outside
    QRectF box;
    QList<int> entries; // the curves named, the first line first
    int more = 0;       // curves not named for want of room: the last line says how many
    double lineHeight = 0.0;
    double sampleWidth = 0.0; // the line drawn before each name
    double padding = 0.0;
    double textSizePx = 0.0; // a figure's; 0: fitted (ChartStyle::legendMaxPt)
};

// Where everything goes, worked out from the curves and the settings.
struct ChartLayout
{
    bool empty = true;    // nothing to draw: no shown curve, or no size
    ChartMapping map;     // screen and plot rectangle, the data range
    bool xFitted = false; // the axis was fitted to the data
    bool yFitted = false;
    // The plot rectangle's edges in data units.
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
    ChartTicks xTicks;
    ChartTicks yTicks;
    QList<double> offsets; // per curve of the list, data units; 0 for one not shown
    QList<int> order;      // the shown curves, as they are drawn (the current again on top)

    QList<ChartText> xTickLabels;
    QList<ChartText> yTickLabels;
    std::optional<ChartText> xTitle;
    std::optional<ChartText> yTitle;
    std::optional<ChartText> title;
    ChartLegendLayout legend;
    // Shown curves none of whose points lies in the energy range: nothing
    // of them is in the chart, and the legend leaves them out.
    QList<int> outsideRange;
    // Per curve of the list: its turn in the palette (-1: the target, or
    // not shown).
    QList<int> paletteSlot;
    // Per curve, in the derivative and difference displays: the curve drawn.
    QList<Spectrum> derived;
    // A note in the middle of the plot when the display has nothing to show
    // (the difference display without a target).
    QString note;

    // A figure's sizes in device pixels (0 on the screen): the texts, the
    // tick marks; every pen's width is multiplied by lineScale.
    double fontPx = 0.0;
    double lineHeightPx = 0.0;
    double tickLengthPx = 0.0;
    double lineScale = 1.0;
    // Beyond this many pixels outside the plot rectangle a segment leaves
    // no ink in it (the widest pen's reach).
    double cullMarginPx = 8.0;

    // The plot rectangle in pixels; curves are clipped to it.
    QRectF plotRect() const;
};

class ChartPainter
{
    Q_DECLARE_TR_FUNCTIONS(ChartPainter)

public:
    ChartLayout layout(const QList<ChartCurve> &curves, const ChartSettings &settings) const;
    // Paints the chart; the device is settings.size and shows its
    // background already.
    void paint(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings);
    void paint(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings, const ChartLayout &layout);
    // The three parts of paint, in its order, for a caller that paints a
    // chart of many curves in pieces: the screen's frame, the grid and the
    // texts; the curves layout.order[from, to), clipped to the plot; and
    // what goes over them (the current curve again, the fit, a figure's
    // frame and tick marks, the hover labels, the legend).
    void paintFrame(QPainter *p, const ChartSettings &settings, const ChartLayout &layout);
    void paintCurves(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings,
                     const ChartLayout &layout, qsizetype from, qsizetype to);
    void paintOverlay(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings,
                      const ChartLayout &layout);

    // The shown curves (with a spectrum) in drawing order: the list's, the
    // first shown target first when settings.targetFirst.
    static QList<int> drawOrder(const QList<ChartCurve> &curves, const ChartSettings &settings);
    // The vertical offset of every curve of the list, in data units: one
    // band of settings.stackStep per shown curve in the stacked displays
    // (all but read display; see ChartSettings::stackStep), 0 otherwise and
    // for curves not shown.
    static QList<double> stackOffsets(const QList<ChartCurve> &curves, const ChartSettings &settings);
    // The turn of each curve in the palette: the shown curves that are not
    // a target, in the order of the list; -1 for the others.
    static QList<int> paletteSlots(const QList<ChartCurve> &curves, const ChartSettings &settings);
    // The pen of a curve, at the screen's widths (a figure multiplies them,
    // ChartLayout::lineScale). State colours: its set's normal pen,
    // selected, target, under the mouse or dragged, later rules winning.
    // Palette: the colour and line style of its turn `slot`, the target
    // paletteTarget; the width 1, selected 1.5, target 1.75, under the
    // mouse or dragged 2.
    static QPen curvePen(const ChartCurve &curve, const ChartSettings &settings, int slot = 0);
    // What the chart draws of `curve`: the spectrum as read in read display,
    // its normalised copy in normalised display; null when that copy is not
    // current (the spectrum does not normalise), or there is no spectrum.
    // The derivative and difference displays draw the layout's curves
    // (ChartLayout::derived), built from the normalised copy.
    static const Spectrum *drawnCurve(const ChartCurve &curve, ChartSettings::Display display);
    // Where the energy label of a tick at pixel x goes under a plot whose
    // bottom is at plotBottom in a chart chartHeight pixels tall: 30 pixels
    // from 10 below the plot where there is room, otherwise the room there
    // is (the text is fitted to the box), never past the chart's bottom.
    // titleRoom pixels at the chart's bottom are left to the axis title.
    static QRectF xTickLabelBox(double x, double stepWidth, double plotBottom, double chartHeight,
                                double titleRoom = 0.0);
    // The note drawn beside a curve that does not normalise.
    static QString notNormalisedNote(int number, bool preOk, bool postOk);
    // The title of the y axis for a display ("Normalised absorption", ...).
    static QString defaultYTitle(ChartSettings::Display display);
    static QString defaultXTitle();
    // A tick's label: `precision` significant digits, written as
    // settings.tickNumbers says (with groupThousands only when `grouped`).
    static QString tickLabel(double value, int precision, bool grouped, const ChartSettings &settings);
    // The points of `line` that move it by more than tolerancePx: the
    // first and the last, and between them every point farther than that
    // from the line through the points kept on either side of it, so that
    // every point left out lies within tolerancePx of the line drawn
    // (Ramer-Douglas-Peucker). A point that is not finite is kept, with
    // its neighbours, since it breaks the line.
    static QPolygonF simplified(const QPolygonF &line, double tolerancePx);
    // The zero line of a fit's residual, below the normalised curves.
    static constexpr double residualBase = -0.15;
    // Where the hover labels of the curve under the mouse go, inside `plot`:
    // its name (of size `name`) at the plot's top left corner, its rank and
    // similarity (`rank`) beside the mouse at `mouse`, on the side with room,
    // and clear of the name (below it when the mouse is near it). A label
    // wider or taller than the plot is cut to it.
    struct HoverBoxes
    {
        QRectF name;
        QRectF rank;
    };
    static HoverBoxes hoverLabelBoxes(const QRectF &plot, QPointF mouse, QSizeF name, QSizeF rank);
    // The label beside the mouse: number, rank and similarity ("3(R:1,S:2.5)"),
    // or while the curve is dragged its energy shift ("3: E shift -8.62 eV").
    static QString hoverRankText(const ChartCurve &curve);
    // On the screen, y ticks at least this many pixels apart, so that their
    // labels, fitted into their spacing, never overlap.
    static constexpr double minYTickSpacingPx = 22.0;
    // The pixel size of the hover labels on the screen (a figure uses its
    // text size).
    static constexpr double hoverTextPx = 14.0;

private:
    static void fitRange(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l);
    static QList<double> stackOffsets(const QList<ChartCurve> &curves, const ChartSettings &settings,
                                      const QList<int> &order);
    static void deriveCurves(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l);
    static void layOutScreen(const ChartSettings &settings, ChartLayout &l);
    static void layOutFigure(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l);
    static void layOutLegend(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l);
    static void findOutsideRange(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l);

    void drawFrame(QPainter *p, const ChartLayout &l, const ChartSettings &s);
    void drawGrid(QPainter *p, const ChartLayout &l, const ChartSettings &s);
    void drawTickMarks(QPainter *p, const ChartLayout &l, const ChartSettings &s);
    void drawTexts(QPainter *p, const ChartLayout &l, const ChartSettings &s);
    void drawSpectrum(QPainter *p, const QList<ChartCurve> &curves, int i, const ChartLayout &l,
                      const ChartSettings &s);
    void drawFlatLine(QPainter *p, const ChartCurve &c, const QPen &pen, double dy, const ChartLayout &l,
                      const ChartSettings &s);
    void drawEdgeLines(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l, const ChartSettings &s);
    void drawMixtureFit(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l, const ChartSettings &s);
    void drawHoverLabels(QPainter *p, const ChartCurve &c, const ChartLayout &l, const ChartSettings &s);
    void drawLegend(QPainter *p, const QList<ChartCurve> &curves, const ChartLayout &l, const ChartSettings &s);
    // A text fitted into `box`, aligned there, at most maxPointSize; in a
    // figure at its text size instead.
    void drawLabel(QPainter *p, QRectF box, Qt::Alignment alignment, const QString &text, double maxPointSize,
                   const ChartLayout &l, const ChartSettings &s);
    void drawText(QPainter *p, const ChartText &t, const ChartSettings &s);
    // The pen of curve i as drawn (palette turn, a figure's widths).
    QPen penOf(const QList<ChartCurve> &curves, int i, const ChartLayout &l, const ChartSettings &s) const;
    QPen scaled(QPen pen, const ChartLayout &l) const;

    // The screen points of `source` at their shown energies, shifted by
    // shiftY pixels, into curveBuffer.
    void buildCurve(const Spectrum &source, double shiftEv, double shiftY, const ChartLayout &l);
    // Draws the screen points of `curve`; a point that is not finite breaks
    // the line instead of reaching the painter.
    void drawCurve(QPainter *p, const QPolygonF &curve, const ChartLayout &l, const ChartSettings &s);
    void drawRun(QPainter *p, const QPointF *points, qsizetype count, const ChartLayout &l, const ChartSettings &s);

    DrawText texts;
    // Reused by every curve of a paint.
    QList<signed char> sideOfX;
    QList<double> neededEnergies;
    QList<qsizetype> neededIndex;
    QList<double> curveValues;
    QPolygonF curveBuffer;
};
