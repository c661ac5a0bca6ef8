// The figure options of kestix-xafs plot: the figure's size (in pixels, or
// in millimetres, centimetres or inches), its resolution, the sizes of its
// texts and lines, exact axis ranges, titles, the legend, the colours and
// the display. Their rows of the command table and what their values
// become, on Qt Core alone; plot (cli/plot_cmd.cpp) turns them into the
// chart's settings.
#pragma once

#include "cli/cmdline.h"

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

struct FigureOptions
{
    // The figure: a physical size (millimetres) or a size in pixels, which
    // prints at `dpi`.
    QSizeF sizeMm{85.0, 60.0};
    std::optional<QSize> pixels;
    std::optional<double> dpi; // given; else 300 for a physical size, 96 for pixels
    double fontPt = 8.0;
    double lineWidthPt = 1.0;

    struct Range
    {
        double from = 0.0;
        double to = 1.0;
    };
    std::optional<Range> xRange;
    std::optional<Range> yRange;
    std::optional<QString> title;
    std::optional<QString> xLabel;
    std::optional<QString> yLabel;

    enum class Legend { Best, Outside, None };
    Legend legend = Legend::Best;
    enum class Colours { Palette, States };
    Colours colours = Colours::Palette;
    enum class View { Normalised, Raw, Derivative, Difference };
    View view = View::Normalised;
    bool noStack = false;

    // Pixels per inch of the PNG (and of a size given in pixels).
    double resolution() const;
    // The figure's size in millimetres.
    QSizeF millimetres() const;
};

// The rows of plot's command syntax for the options above.
QList<OptionSyntax> figureOptionRows();

enum class OptionTaken {
    NotThis, // not a figure option
    Taken,
    Wrong // a value that is not one; `error` says why
};

// Takes one parsed option into `o`.
OptionTaken takeFigureOption(const QString &name, const QString &value, FigureOptions &o, QString &error);

// The smallest and largest sides of a figure, millimetres, and of a picture,
// pixels (a picture of 16384 x 16384 pixels is 1 GiB).
constexpr double kFigureMinMm = 10.0;
constexpr double kFigureMaxMm = 2000.0;
constexpr int kPictureMaxSide = 16384;
