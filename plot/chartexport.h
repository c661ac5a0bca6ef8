// Writes a chart into a file, the format named by the file's suffix: .png
// (a picture, white background), .svg (vector paths) or .pdf (one page).
// The viewer's Export and kestix-xafs plot both write through it, painting
// with the chart painter (chartpainter.h).
//
// Two ways to size the file. writeChart takes the device in pixels: the
// PNG has that many, the SVG that view box, the PDF page that many points.
// writeFigure takes a figure in millimetres (a paper's column, 85 mm) with
// the resolution of its picture: the PNG has the pixels of that size at
// that resolution (and says so in the file), the SVG and the PDF are that
// size, drawn on a grid of kVectorDpi dots per inch whose whole dots their
// lines' points are written in, with the points that move a line by less
// than a dot left out (a quarter of a pixel at 300 dpi, 0.02 mm).
#pragma once

#include "plot/chartpainter.h"

#include <QSize>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

enum class ChartFormat { Unknown, Png, Svg, Pdf };

// By the suffix, in any case; Unknown for any other.
ChartFormat chartFormatOf(const QString &path);

// Paints with `paint` (into a device of `size`, origin top left) and
// writes the result to `path`. False, with the reason in `error`, when the
// format is unknown, the size is empty or the file cannot be written.
bool writeChart(const QString &path, const QSize &size, const QString &title,
                const std::function<void(QPainter *)> &paint, QString *error = nullptr);

// A figure: its size and the resolution of its picture (PNG).
struct ChartFigure
{
    QSizeF sizeMm{85.0, 60.0};
    double dpi = 300.0;
};

// The grid the vector files are drawn on, dots per inch.
constexpr double kVectorDpi = 1200.0;

// The device a figure is painted on and how its lines are to be written
// (see ChartSettings::simplifyPx and wholePixels).
struct ChartPage
{
    QSize pixels;
    double dpi = 96.0;
    double simplifyPx = 0.0;
    bool wholePixels = false;
};

// The page a figure has in `format` (a PDF page may differ from it by a
// pixel: writeFigure hands over the one it paints).
ChartPage chartPageOf(const ChartFigure &figure, ChartFormat format);

// `settings` for painting on `page`: its size, its resolution for a
// figure's sizes (print, which is set up when missing), and its way of
// writing lines.
ChartSettings settingsOnPage(ChartSettings settings, const ChartPage &page);

// Paints the figure with `paint`, told the page it paints, and writes it to
// `path`; false, with the reason in `error`, as writeChart, and when the
// picture would exceed maxPicturePixels on a side.
bool writeFigure(const QString &path, const ChartFigure &figure, const QString &title,
                 const std::function<void(QPainter *, const ChartPage &)> &paint, QString *error = nullptr);

// The largest side of a picture written, pixels: 16384 x 16384 is 1 GiB.
constexpr int maxPicturePixels = 16384;
