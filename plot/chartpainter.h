// The one chart painter of the spectra: frame, grid, ticks and their
// labels, every curve with the pen of its drawing state, stacked in
// normalised display, the notes of curves that do not normalise, the edge
// lines of the curve under the mouse, the mixture fit with its residual,
// the hover labels and the legend. It paints from plain data, a list of
// curve values and a settings value, into any QPainter: the viewer's chart
// on the screen and the PNG, SVG and PDF files of chartexport.h. It knows
// no widget and no work; the viewer and kestix-xafs plot build the curves
// and the settings and hand them over.
//
// Energies are in eV; a point with stored energy x is shown at x - shiftEv.
// Pens and fonts come from the settings at paint time.
#pragma once

#include "plot/chartmapping.h"
#include "plot/drawtext.h"
#include "plot/dsset.h"

#include <QCoreApplication>
#include <QFont>
#include <QList>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;
class Spectrum;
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

// The pens and fonts. Sizes are in device pixels and the texts are fitted
// to their boxes up to the caps, in points.
struct ChartStyle
{
    // The colours of the drawing states (found, local, target, selected,
    // under the mouse) and of the chart's parts.
    ChartStyle();

    DSSet found; // pens of repository works
    DSSet local; // pens of the user's files
    QPen frame;
    QPen grid;
    QPen tickText;
    QPen noteText; // the note beside a curve that does not normalise
    QPen fit;      // the mixture fit over its target
    QPen residual; // and its residual
    QFont font;    // every text
    double tickMaxPt = 20.0;
    double hoverMaxPt = 20.0;
    double noteMaxPt = 15.0;
    double fitLabelMaxPt = 12.0;
    double legendMaxPt = 11.0;
};

struct ChartSettings
{
    enum class Display {
        Read,      // the absorption as read
        Normalised // the normalised curves, stacked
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
    bool legend = false;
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

    // The shown curves (with a spectrum) in drawing order: the list's, the
    // first shown target first when settings.targetFirst.
    static QList<int> drawOrder(const QList<ChartCurve> &curves, const ChartSettings &settings);
    // The vertical offset of every curve of the list, in data units: one
    // band of settings.stackStep per shown curve in normalised display (see
    // ChartSettings::stackStep), 0 otherwise and for curves not shown.
    static QList<double> stackOffsets(const QList<ChartCurve> &curves, const ChartSettings &settings);
    // The pen of a curve's state, later rules winning: its set's normal
    // pen, selected, target, under the mouse or dragged.
    static QPen curvePen(const ChartCurve &curve, const ChartSettings &settings);
    // What the chart draws of `curve`: the spectrum as read in read display,
    // its normalised copy in normalised display; null when that copy is not
    // current (the spectrum does not normalise), or there is no spectrum.
    static const Spectrum *drawnCurve(const ChartCurve &curve, ChartSettings::Display display);
    // Where the energy label of a tick at pixel x goes under a plot whose
    // bottom is at plotBottom in a chart chartHeight pixels tall: 30 pixels
    // from 10 below the plot where there is room, otherwise the room there
    // is (the text is fitted to the box), never past the chart's bottom.
    static QRectF xTickLabelBox(double x, double stepWidth, double plotBottom, double chartHeight);
    // The note drawn beside a curve that does not normalise.
    static QString notNormalisedNote(int number, bool preOk, bool postOk);
    // The zero line of a fit's residual, below the normalised curves.
    static constexpr double residualBase = -0.15;

private:
    static void fitRange(const QList<ChartCurve> &curves, const ChartSettings &settings, ChartLayout &l);
    static QList<double> stackOffsets(const QList<ChartCurve> &curves, const ChartSettings &settings,
                                      const QList<int> &order);

    void drawFrame(QPainter *p, const ChartLayout &l, const ChartSettings &s);
    void drawXTicks(QPainter *p, const ChartLayout &l, const ChartSettings &s);
    void drawYTicks(QPainter *p, const ChartLayout &l, const ChartSettings &s);
    void drawSpectrum(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l, const ChartSettings &s);
    void drawFlatLine(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l, const ChartSettings &s);
    void drawEdgeLines(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l, const ChartSettings &s);
    void drawMixtureFit(QPainter *p, const ChartCurve &c, double dy, const ChartLayout &l, const ChartSettings &s);
    void drawHoverLabels(QPainter *p, const ChartCurve &c, const ChartLayout &l, const ChartSettings &s);
    void drawLegend(QPainter *p, const QList<ChartCurve> &curves, const ChartLayout &l, const ChartSettings &s);
    // A text fitted into `box`, aligned there, at most maxPointSize.
    void drawLabel(QPainter *p, QRectF box, Qt::Alignment alignment, const QString &text, double maxPointSize,
                   const ChartSettings &s);

    // The screen points of `source` at their shown energies, shifted by
    // shiftY pixels, into curveBuffer.
    void buildCurve(const Spectrum &source, double shiftEv, double shiftY, const ChartLayout &l);
    // Draws the screen points of `curve`; a point that is not finite breaks
    // the line instead of reaching the painter.
    void drawCurve(QPainter *p, const QPolygonF &curve, const ChartLayout &l);

    DrawText texts;
    // Reused by every curve of a paint.
    QList<signed char> sideOfX;
    QList<double> neededEnergies;
    QList<qsizetype> neededIndex;
    QList<double> curveValues;
    QPolygonF curveBuffer;
};
