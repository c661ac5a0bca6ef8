// The choices of a figure exported from the window (the Export dialog's
// value): its size in millimetres, inches or pixels, the resolution of its
// picture, its text size, colours, legend and axis ranges, and what they
// make of the chart's settings as the screen has them. The file is written
// by writeFigure (chartexport.h) in the format its suffix names.
#pragma once

#include "plot/chartexport.h"
#include "plot/chartpainter.h"

#include <QList>
#include <QSizeF>
#include <QString>

struct FigureExport
{
    enum class Unit { Millimetres, Inches, Pixels };
    // Width and height in `unit`; pixels are those of the picture (PNG) at
    // `dpi`, and the drawing's size at that resolution (SVG, PDF).
    QSizeF size{85.0, 60.0};
    Unit unit = Unit::Millimetres;
    double dpi = 300.0;  // pixels per inch of the picture (and of a size in pixels)
    double fontPt = 8.0; // every text at the figure's size
    double lineWidthPt = 1.0;
    ChartSettings::Colours colours = ChartSettings::Colours::Palette;
    bool legend = true;
    ChartSettings::LegendPlace legendPlace = ChartSettings::LegendPlace::Best;
    // Automatic: the screen's range (fitted, or as zoomed); else exactly this.
    ChartAxisRange xRange;
    ChartAxisRange yRange;

    // The figure's size in millimetres and its resolution.
    ChartFigure figure() const;
    // The screen's settings as the figure draws them: its display, window,
    // stack and curves, in the figure's look (chart parts in black and
    // grey, texts and lines in points, tick numbers without group
    // separators), colours, legend and ranges.
    ChartSettings settingsFrom(const ChartSettings &screen) const;
};

// The bounds the dialog holds the choices to: a side of 10 to 2000 mm, 1
// to 16384 pixels; 30 to 2400 dpi; 4 to 36 pt text.
constexpr double kExportMinMm = 10.0;
constexpr double kExportMaxMm = 2000.0;
constexpr double kExportMinDpi = 30.0;
constexpr double kExportMaxDpi = 2400.0;
constexpr double kExportMinFontPt = 4.0;
constexpr double kExportMaxFontPt = 36.0;

// The size of `e` in another unit (at e.dpi for pixels).
QSizeF figureSizeIn(const FigureExport &e, FigureExport::Unit unit);

// Paints `curves` with `painter` as `screen` shows them, in the figure `e`,
// into `path`; false, with the reason in `error`, as writeFigure.
bool writeFigureExport(const QString &path, const FigureExport &e, const QList<ChartCurve> &curves,
                       const ChartSettings &screen, ChartPainter &painter, const QString &title,
                       QString *error = nullptr);
