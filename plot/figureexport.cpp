/*
 * Turns the export choices into a physical figure size and a set of chart settings, then paints
 * them through writeFigure. Units convert by way of millimetres per unit, so pixels depend on the
 * dpi. The screen's settings and the caller's curves are copied before anything is changed.
 */
#include "plot/figureexport.h"

namespace {

constexpr double kMmPerInch = 25.4;

// Millimetres of one `unit` at `dpi`.
double millimetresPer(FigureExport::Unit unit, double dpi)
{
    switch (unit) {
    case FigureExport::Unit::Millimetres:
        break;
    case FigureExport::Unit::Inches:
        return kMmPerInch;
    case FigureExport::Unit::Pixels:
        // At 300 dpi a pixel is 25.4 / 300, about 0.085 mm; dpi must not be zero.
        return kMmPerInch / dpi;
    }
    return 1.0;
}

} // namespace

ChartFigure FigureExport::figure() const
{
    ChartFigure f;
    f.sizeMm = size * millimetresPer(unit, dpi);
    f.dpi = dpi;
    return f;
}

QSizeF figureSizeIn(const FigureExport &e, FigureExport::Unit unit)
{
    // Example at 300 dpi: 85 mm becomes 85 * 300 / 25.4, about 1003.9 pixels, not yet rounded.
    return e.size * (millimetresPer(e.unit, e.dpi) / millimetresPer(unit, e.dpi));
}

ChartSettings FigureExport::settingsFrom(const ChartSettings &screen) const
{
    ChartSettings s = screen;
    const ChartStyle screenStyle = screen.style;
    s.style = ChartStyle::forFigures();
    s.style.found = screenStyle.found; // the state colours, when chosen, are the screen's
    s.style.local = screenStyle.local;
    s.colours = colours;
    s.legend = legend;
    s.legendPlace = legendPlace;
    // Only Grouped is replaced; Locale stays as the screen has it.
    if (s.tickNumbers == ChartSettings::TickNumbers::Grouped)
        s.tickNumbers = ChartSettings::TickNumbers::Plain;
    ChartPrint print;
    print.dpi = dpi;
    print.fontPt = fontPt;
    print.lineWidthPt = lineWidthPt;
    s.print = print;
    // An automatic range leaves the one copied from the screen, zoomed or not.
    if (!xRange.automatic)
        s.xRange = xRange;
    if (!yRange.automatic)
        s.yRange = yRange;
    s.hoverAt.reset();
    return s;
}

bool writeFigureExport(const QString &path, const FigureExport &e, const QList<ChartCurve> &curves,
                       const ChartSettings &screen, ChartPainter &painter, const QString &title, QString *error)
{
    // Nothing follows the mouse in a file.
    QList<ChartCurve> drawn = curves;
    for (ChartCurve &c : drawn) {
        c.current = false;
        c.dragged = false;
        c.edgeLines = false;
    }
    const ChartSettings settings = e.settingsFrom(screen);
    return writeFigure(
        path, e.figure(), title,
        [&](QPainter *p, const ChartPage &page) { painter.paint(p, drawn, settingsOnPage(settings, page)); }, error);
}
