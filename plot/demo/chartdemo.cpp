/*
 * Shows one synthetic absorption curve in a chart that can be panned and zoomed, with a read-out
 * of the pointer position. The constructor sets the data range and connects the chart's paint
 * signal to draw and its position signal to showPos. Each paint applies the margins first, because
 * grid, labels, curve and caption are placed from the plot rectangle. Grid, curve and frame are
 * drawn in that order, so later items cover earlier ones.
 */
#include "plot/demo/chartdemo.h"

#include "comLib/textutil.h"

#include <QPainterPath>
#include <QPen>
#include <QVBoxLayout>

#include <cmath>

ChartDemo::ChartDemo(QWidget *parent) : QWidget(parent), area(new DispA(this)), position(new QLabel(this))
{
    setWindowTitle(tr("Chart Demo"));
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(tr("Shift + left drag: pan; wheel: zoom; right drag: zoom to the rectangle; "
                               "double click: reset"),
                            this);
    layout->addWidget(hint);
    layout->addWidget(area, 1);
    layout->addWidget(position);
    area->setMinimumSize(300, 200);
    resetRange();
    connect(area, &DispA::drawImage1, this, &ChartDemo::draw);
    connect(&area->coord, &ChCoord::nowPos, this, &ChartDemo::showPos);
    // setDataRange emits no signal, so the reset asks for the repaint itself.
    connect(&area->mouseC, &MouseC::mDClicked, this, [this] {
        resetRange();
        area->update();
    });
    showPos(0, 0);
}

double ChartDemo::curve(double e)
{
    const double e0 = 8979;
    // The arctangent step rises from near 0 to near 1 and is 0.5 at e0. There the whole curve is
    // 0.15 + 0.0316 + 0.5 + 0.0064, about 0.688.
    const double edge = 0.5 + std::atan((e - e0) / 3) / M_PI;
    const double whiteLine = 0.35 * std::exp(-std::pow((e - e0 - 12) / 6, 2));
    double exafs = 0;
    // At the edge k would be a zero divisor and below it the root of a negative number, so the
    // oscillation term stays 0 there.
    if (e > e0) {
        // Oscillations fade in above the edge instead of starting with a jump.
        const double k = std::sqrt(0.2625 * (e - e0));
        const double onset = 1 - std::exp(-std::pow((e - e0) / 8, 2));
        exafs = 0.36 * onset * std::sin(5 * k + 0.8) * std::exp(-0.08 * k * k) / k;
    }
    return 0.15 + 0.0004 * (e - eFirst) + edge * (1 + exafs) + whiteLine;
}

void ChartDemo::resetRange()
{
    area->coord.setDataRange(eFirst, 0, eLast, 2);
}

void ChartDemo::showPos(double x, double y)
{
    position->setText(tr("E = %1 eV, value = %2").arg(x, 0, 'f', 2).arg(y, 0, 'f', 4));
}

void ChartDemo::draw(QPainter *p)
{
    ChCoord &c = area->coord;
    c.applyMargins();
    xTicksDrawn = 0;
    yTicksDrawn = 0;
    p->setRenderHint(QPainter::Antialiasing, false);

    const double xl = c.toDataX(c.px0), xr = c.toDataX(c.px1);
    const double yb = c.toDataY(c.py0), yt = c.toDataY(c.py1);
    const QFont font;
    const int centre = Qt::AlignHCenter | Qt::AlignVCenter;
    const int rightCentre = Qt::AlignRight | Qt::AlignVCenter;

    // Grid and labels from the tick rule; a range without usable width
    // (step 0) draws no ticks.
    double step, first, last;
    ChCoord::tickRange(xl, xr, step, first, last);
    if (step > 0) {
        const double sw = std::fabs(c.toScreenDX(step));
        // Each tick is computed from its index, so rounding errors do not add up along the axis.
        for (int i = 0; first + i * step <= last; ++i) {
            const double t = first + i * step;
            p->setPen(QPen(gridColor(), 1));
            p->drawLine(QPointF(c.toScreenX(t), c.toScreenY(yt)), QPointF(c.toScreenX(t), c.toScreenY(yb)));
            p->setPen(QPen(QColor(96, 96, 96), 1));
            // Centred on the tick and 0.9 of the tick spacing wide: ticks 100 pixels apart get
            // labels of 90 pixels with 10 between them.
            QRectF r(c.toScreenX(t) - 0.45 * sw, c.toScreenY(yb) + 6, 0.9 * sw, 20);
            text.drawTextFitted(p, r, font, centre, 1, groupThousands(QString::number(t, 'g', 6)), 15);
            ++xTicksDrawn;
        }
    }
    ChCoord::tickRange(yb, yt, step, first, last);
    if (step > 0) {
        for (int i = 0; first + i * step <= last; ++i) {
            const double t = first + i * step;
            p->setPen(QPen(gridColor(), 1));
            p->drawLine(QPointF(c.toScreenX(xl), c.toScreenY(t)), QPointF(c.toScreenX(xr), c.toScreenY(t)));
            p->setPen(QPen(QColor(96, 96, 96), 1));
            // Ends 5 pixels left of the plot and is centred on the grid line.
            QRectF r(c.toScreenX(xl) - 60, c.toScreenY(t) - 10, 55, 20);
            text.drawTextFitted(p, r, font, rightCentre, 1, QString::number(t, 'g', 4), 15);
            ++yTicksDrawn;
        }
    }

    // The curve, clipped to the plot rectangle.
    const QRectF plot = QRectF(QPointF(c.px0, c.py0), QPointF(c.px1, c.py1)).normalized();
    // A zoomed range can put curve points far outside the plot. Save and restore keep the clip
    // away from the frame and caption.
    p->save();
    p->setClipRect(plot);
    QPainterPath path;
    const int n = 800;
    for (int i = 0; i <= n; ++i) {
        // Gives 801 samples, 0.5 eV apart, over the full energy span whatever range is shown.
        const double e = eFirst + (eLast - eFirst) * i / n;
        const QPointF s(c.toScreenX(e), c.toScreenY(curve(e)));
        if (i == 0)
            path.moveTo(s);
        else
            path.lineTo(s);
    }
    p->setPen(QPen(curveColor(), 2));
    p->drawPath(path);
    p->restore();

    // Frame last, over grid and curve ends.
    p->setPen(QPen(frameColor(), 2));
    // A brush left on the painter would fill the rectangle and hide the curve.
    p->setBrush(Qt::NoBrush);
    p->drawRect(plot);

    QRectF caption(c.px0, c.py1 - 18, 300, 16);
    p->setPen(QPen(QColor(0, 0, 0), 1));
    text.drawTextFitted(p, caption, font, Qt::AlignLeft | Qt::AlignVCenter, 1, tr("Cu K edge (synthetic)"), 12);
}
