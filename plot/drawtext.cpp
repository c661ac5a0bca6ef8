/*
 * Draws text into rectangles with QPainter, choosing a point size that fits when asked, and tests
 * rectangles against a list of occupied areas. Fitting measures the text at 10 pt and scales that
 * size by the ratio of rectangle to text. With fitMode 1 each text is sized on its own through
 * fittedFont; tables, and columns in mode 0, first find one common size with fitPointSize and then
 * draw each row with it. After drawing, drawTextFitted leaves the painter with the font it was
 * given, not the one it had before.
 */
#include "plot/drawtext.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTransform>
#include <QtDebug>

#include <algorithm>
#include <cmath>

DrawText::DrawText(QObject *parent) : QObject(parent)
{ }

// A negative width or height extends left or up from the origin: x 100 with width -40 becomes x 60
// with width 40.
void DrawText::normalize(QRectF &r)
{
    const double x = std::min(r.x(), r.x() + r.width());
    const double y = std::min(r.y(), r.y() + r.height());
    r = QRectF(x, y, std::fabs(r.width()), std::fabs(r.height()));
}

bool DrawText::fittedFont(QPainter *painter, const QFont &font, int flags, const QString &text, double w, double h,
                          double maxPointSize, QFont &fitted, QRectF &measure)
{
    fitted = font;
    fitted.setPointSizeF(10);
    painter->setFont(fitted);
    measure = painter->boundingRect(QRectF(0, 0, 5000, 5000), flags, text);
    const double bw = measure.width();
    const double bh = measure.height();
    const double sx = bw == 0 ? 1 : w / bw;
    const double sy = bh == 0 ? 1 : h / bh;
    // The tighter direction decides. Text of 50 x 20 at 10 pt in a 100 x 30 box gives factors 2
    // and 1.5, so 15 pt. A maxPointSize of 0 or less sets no cap.
    double size = 10 * std::min(sx, sy);
    if (maxPointSize > 0 && maxPointSize < size)
        size = maxPointSize;
    // A rectangle without room (zero width or height, or not a number) has no
    // size at which the text fits.
    if (!(size > 0) || !std::isfinite(size))
        return false;
    fitted.setPointSizeF(size);
    return true;
}

QRectF DrawText::drawTextFitted(QPainter *painter, QRectF &rect, QFont font, int flags, int fitMode, QString text,
                                double maxPointSize)
{
    normalize(rect);
    QRectF result(0, 0, 0, 0);
    if (!painter)
        return result;
    bool draw = true;
    if (fitMode == 1) {
        QFont fitted;
        // result receives the bounds measured at 10 pt, not those of the text as drawn; in other
        // modes it stays empty.
        draw = fittedFont(painter, font, flags, text, rect.width(), rect.height(), maxPointSize, fitted, result);
        painter->setFont(fitted);
    } else {
        painter->setFont(font);
    }
    if (draw)
        painter->drawText(rect, flags, text);
    painter->setFont(font);
    return result;
}

double DrawText::fitPointSize(QPainter *painter, QRectF rect, QFont font, int flags, QString text)
{
    normalize(rect);
    if (!painter)
        return 10;
    QFont probe;
    probe.setPointSizeF(10);
    painter->setFont(probe);
    const QRectF b = painter->boundingRect(QRectF(0, 0, 1000, 1000), flags, text);
    painter->setFont(font);
    // Text size over box size, the inverse of the factors in fittedFont, so the larger ratio
    // limits: 0.5 and 0.8 give 10 / 0.8 = 12.5 pt.
    double gx = rect.width() == 0 ? 1 : b.width() / rect.width();
    double gy = rect.height() == 0 ? 1 : b.height() / rect.height();
    // Text that measures zero in both directions would otherwise cause a division by zero.
    if (gx == 0 && gy == 0)
        gx = gy = 1;
    return 10 / std::max(gx, gy);
}

QRectF DrawText::drawTextRotated(QPainter *painter, double angleDeg, QRectF box, QFont font, int flags, int fitMode,
                                 QString text, double maxPointSize, bool fillBackground, QColor background)
{
    normalize(box);
    QRectF result(0, 0, 0, 0);
    if (!painter)
        return result;
    const double w = box.width();
    const double h = box.height();
    const double x = box.x();
    const double y = box.y();
    // The painter rotates about its origin, so the target point is first turned back by the angle.
    // At 90 degrees a box at (100, 50) is centred on (50, -100) in the rotated frame, which the
    // rotation maps to (100, 50).
    const double a = angleDeg / 180 * 3.141592653;
    const double c = std::cos(a);
    const double s = std::sin(a);
    // The rectangle in the rotated frame whose centre lands on (x, y).
    const QRectF drawRect(c * x + s * y - 0.5 * w, -s * x + c * y - 0.5 * h, w, h);

    const QTransform saved = painter->worldTransform();
    painter->rotate(angleDeg);
    bool draw = true;
    if (fitMode == 1) {
        QFont fitted;
        draw = fittedFont(painter, font, flags, text, w, h, maxPointSize, fitted, result);
        painter->setFont(fitted);
    } else {
        painter->setFont(font);
    }
    if (fillBackground)
        painter->fillRect(drawRect, background);
    if (draw)
        painter->drawText(drawRect, flags, text);
    painter->setFont(font);
    // Restored exactly rather than by rotating back, which would leave
    // rounding residue in the transformation.
    painter->setWorldTransform(saved);
    return result;
}

QRectF DrawText::textBounds(QPainter *painter, QRectF &rect, QFont &font, int flags, int fitMode, QString text)
{
    normalize(rect);
    if (!painter)
        return QRectF();
    const double entrySize = font.pointSizeF();
    // A font set in pixels reports a point size of -1 and is measured without fitting.
    if (fitMode == 1 && entrySize > 0) {
        const QRectF b = painter->boundingRect(QRectF(0, 0, 1000, 1000), flags, text);
        const double gx = rect.width() == 0 ? 1 : b.width() / rect.width();
        const double gy = rect.height() == 0 ? 1 : b.height() / rect.height();
        const double g = std::max(gx, gy);
        if (g > 0 && std::isfinite(g)) {
            // At least 1 pt: Qt refuses smaller sizes.
            const double p = std::trunc(entrySize / g);
            // Capped before the cast, because converting a double outside the int range is
            // undefined. An entry size of 11 with g = 2 gives 5.
            font.setPointSize(p >= 1 ? (p < 1e6 ? static_cast<int>(p) : 1000000) : 1);
        }
    }
    painter->setFont(font);
    const QRectF bounds = painter->boundingRect(rect, flags, text);
    // The caller's font gets its size back; the adjusted size serves the measurement alone.
    if (entrySize > 0)
        font.setPointSizeF(entrySize);
    painter->setFont(font);
    return bounds;
}

bool DrawText::isInBox(QMouseEvent *e, int x, int bottom, int size)
{
    if (!e)
        return false;
    const QPointF p = e->position();
    // Strict on all four sides: x 10, bottom 30 and size 12 accept points between 10 and 22 across
    // and between 18 and 30 down, ends excluded.
    return x < p.x() && p.x() < x + size && bottom - size < p.y() && p.y() < bottom;
}

void DrawText::drawCheckBox(QPainter *painter, bool on, QString label, int x, int width, int bottom, int size)
{
    if (!painter)
        return;
    painter->save();
    // Columns x .. x + size - 1, rows bottom - size .. bottom - 1.
    const QRect box(x, bottom - size, size, size);
    painter->fillRect(box, on ? boxOnColor : boxOffColor);
    painter->setPen(boxLineColor);
    painter->setBrush(Qt::NoBrush);
    // A one pixel outline of a QRect reaches one pixel past its width and height, so the rectangle
    // is shrunk to keep the line on the filled square.
    painter->drawRect(box.adjusted(0, 0, -1, -1));
    painter->setPen(textColor);
    QRectF textRect(x + 1.2 * size, bottom - 0.95 * size, width - 1.2 * size, 0.9 * size);
    drawTextFitted(painter, textRect, painter->font(), Qt::AlignLeft | Qt::AlignVCenter, 1, label, -1);
    painter->restore();
}

namespace {

// Common size of a column: 90 % of the smallest fitting size, whole points,
// at least 1 pt (Qt refuses smaller sizes).
int commonPointSize(double smallest)
{
    const double p = std::trunc(0.9 * smallest);
    // Written as a negation so that NaN also ends at 1. A smallest size of 13.7 gives 12.33 and so
    // 12 pt.
    if (!(p >= 1))
        return 1;
    return p < 1e6 ? static_cast<int>(p) : 1000000;
}

} // namespace

void DrawText::drawTextColumn(QPainter *painter, QRectF rect, double dx, double dy, QFont &font, int flags, int fitMode,
                              QStringList texts, double maxPointSize)
{
    normalize(rect);
    if (!painter)
        return;
    // Mode 0 stores the common size in the caller's font, which keeps it after the call. In mode 1
    // each text is fitted alone, so sizes may differ between rows.
    if (fitMode == 0) {
        if (texts.isEmpty()) {
            font.setPointSize(emptyListPointSize);
        } else {
            double smallest = fitPointSize(painter, rect, font, flags, texts.first());
            for (int i = 1; i < texts.size(); ++i)
                smallest = std::min(smallest, fitPointSize(painter, rect, font, flags, texts.at(i)));
            font.setPointSize(commonPointSize(smallest));
        }
    }
    for (const QString &t : texts) {
        drawTextFitted(painter, rect, font, flags, fitMode, t, maxPointSize);
        rect.translate(dx, dy);
    }
}

void DrawText::drawTextTable(QPainter *painter, QRectF rect, double dx, double dy, QFont &font, QStringList left,
                             QStringList right, double maxPointSize)
{
    normalize(rect);
    if (!painter)
        return;
    int rows = left.size();
    if (left.size() != right.size()) {
        rows = std::min(left.size(), right.size());
        qDebug().noquote() << QStringLiteral("DrawText::drawTextTable: %1 left and %2 right texts; drawing the "
                                             "first %3 rows")
                                  .arg(left.size())
                                  .arg(right.size())
                                  .arg(rows);
    }
    const int leftFlags = Qt::AlignLeft | Qt::AlignVCenter;
    const int rightFlags = Qt::AlignRight | Qt::AlignVCenter;
    if (rows == 0) {
        font.setPointSize(emptyListPointSize);
    } else {
        // Both texts of a row share one rectangle, so their joined width has to fit; sized
        // separately, they could run into each other.
        double smallest = fitPointSize(painter, rect, font, leftFlags, left.at(0) + right.at(0));
        for (int i = 1; i < rows; ++i)
            smallest = std::min(smallest, fitPointSize(painter, rect, font, leftFlags, left.at(i) + right.at(i)));
        font.setPointSize(commonPointSize(smallest));
    }
    for (int i = 0; i < rows; ++i) {
        drawTextFitted(painter, rect, font, leftFlags, 0, left.at(i), maxPointSize);
        drawTextFitted(painter, rect, font, rightFlags, 0, right.at(i), maxPointSize);
        rect.translate(dx, dy);
    }
}

void DrawText::addOccupied(QRectF r)
{
    occupied.append(r);
}

bool DrawText::overlapsOccupied(QRectF r)
{
    normalize(r);
    for (const QRectF &o : occupied) {
        // Normalizing a copy leaves the list as it was added. Rectangles that merely touch along
        // an edge, or have no area, do not count as overlapping.
        QRectF n = o;
        normalize(n);
        if (n.intersects(r))
            return true;
    }
    return false;
}
