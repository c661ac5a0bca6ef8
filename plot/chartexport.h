// Writes a chart into a file, the format named by the file's suffix: .png
// (a picture of the given size in pixels, white background), .svg (vector
// paths, the size as its view box) or .pdf (one page of the size in points).
// The viewer's Export and kestix-xafs plot both write through it, painting
// with the chart painter (chartpainter.h).
#pragma once

#include <QSize>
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
