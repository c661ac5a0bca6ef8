#pragma once
// A chart window: a DispA that draws its frame, tick marks and labels from
// ChCoord::tickRange and one absorption-edge curve through the DispA's own
// ChCoord with margins. The ChCoord's mouse slots pan (Shift + left drag),
// zoom with the wheel and zoom to a right-dragged rectangle.

#include "plot/gui/dispa.h"
#include "plot/drawtext.h"

#include <QColor>
#include <QLabel>
#include <QPainter>
#include <QWidget>

class ChartDemo : public QWidget
{
    Q_OBJECT

public:
    explicit ChartDemo(QWidget *parent = nullptr);

    DispA *chart() { return area; }

    // The demonstration curve: a smoothed absorption edge at 8979 eV with a
    // white line and damped oscillations above it.
    static double curve(double e);
    static constexpr double eFirst = 8900;
    static constexpr double eLast = 9300;

    // Colours, so that a picture of the chart can be checked.
    static QColor frameColor() { return QColor(160, 160, 160); }
    static QColor gridColor() { return QColor(160, 220, 220); }
    static QColor curveColor() { return QColor(0, 0, 255); }

    // Restores the initial data range.
    void resetRange();

    // Ticks drawn by the latest paint, per axis.
    int xTicksDrawn = 0;
    int yTicksDrawn = 0;

private slots:
    void draw(QPainter *p);
    void showPos(double x, double y);

private:
    DispA *area;
    QLabel *position;
    DrawText text;
};
