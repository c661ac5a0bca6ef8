#pragma once
// Pixel counts for the chart tests: how much of a picture is drawn in one
// colour (red, green and blue equal; the alpha of an RGB32 picture is 255).

#include <QColor>
#include <QImage>
#include <QRect>

namespace kxtest {

inline bool sameColour(QRgb pixel, const QColor &c)
{
    return qRed(pixel) == c.red() && qGreen(pixel) == c.green() && qBlue(pixel) == c.blue();
}

// The pixels of `image` (within `area` when it is given) in colour `c`.
inline int countColour(const QImage &image, const QColor &c, QRect area = QRect())
{
    if (area.isNull())
        area = image.rect();
    area = area.intersected(image.rect());
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += sameColour(image.pixel(x, y), c);
    }
    return n;
}

} // namespace kxtest
