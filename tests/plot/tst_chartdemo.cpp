// The chart demonstration: painted offscreen, then panned and zoomed with
// synthetic mouse and wheel events through the DispA's own ChCoord.

#include "plot/demo/chartdemo.h"

#include "tests/plot/eventhelpers.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

using namespace kxtest;

namespace {

// Checks the demo chart by comparing its coordinate ranges after each gesture and by looking for
// curve-coloured pixels where the mapping puts them in a fresh picture. One ChartDemo serves all
// the tests: its chart is fixed at 600 x 400 once, and its range is reset before each test, so
// zooms and pans do not carry over. Every test paints before it sends events or reads coordinates.
bool isCurveColour(const QColor &c)
{
    // Bounds rather than one exact colour; white passes the blue bound but fails the red and green
    // ones.
    return c.blue() > 150 && c.red() < 120 && c.green() < 120;
}

// A curve pixel within a few pixels of (x, y).
bool curveNear(const QImage &img, double x, double y, int r = 3)
{
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx) {
            // With r = 3 this searches 7 x 7 pixels; those beyond the picture's edge are skipped
            // before pixelColor is asked for them.
            const int px = int(x) + dx, py = int(y) + dy;
            if (img.rect().contains(px, py) && isCurveColour(img.pixelColor(px, py)))
                return true;
        }
    return false;
}

} // namespace

class TestChartDemo : public QObject
{
    Q_OBJECT

private:
    ChartDemo demo;

    // grab() renders at once, so tick counts read afterwards belong to this picture.
    QImage paintChart() { return demo.chart()->grab().toImage(); }

private slots:
    void initTestCase()
    {
        demo.chart()->setFixedSize(600, 400);
        demo.adjustSize();
    }

    void init() { demo.resetRange(); }

    void paintsFrameTicksAndCurve()
    {
        const QImage img = paintChart();
        const ChCoord &c = demo.chart()->coord;
        QCOMPARE(img.size(), QSize(600, 400));
        // Margins of the 600 x 400 chart.
        QCOMPARE(c.px0, 60.0);
        QCOMPARE(c.px1, 570.0);
        // py0 is the lower edge, as data y grows upwards and pixel rows downwards. The plot is 510
        // x 340 pixels, which the later tests' numbers rest on.
        QCOMPARE(c.py0, 360.0);
        QCOMPARE(c.py1, 20.0);
        // Frame along the plot rectangle.
        QCOMPARE(img.pixelColor(60, 250), ChartDemo::frameColor());
        QCOMPARE(img.pixelColor(300, 360), ChartDemo::frameColor());
        // Background outside it.
        QCOMPARE(img.pixelColor(5, 5), QColor(255, 255, 255));
        // x ticks every 50 eV from 8900 to 9300, y ticks every 0.2 from 0 to 2.
        QCOMPARE(demo.xTicksDrawn, 9);
        QCOMPARE(demo.yTicksDrawn, 11);
        // A grid line at 9100 eV.
        QCOMPARE(img.pixelColor(int(c.toScreenX(9100)), 100), ChartDemo::gridColor());
        // The curve where the mapping puts it, below, at and above the edge.
        for (double e : {8920.0, 8979.0, 8991.0, 9150.0, 9280.0})
            QVERIFY2(curveNear(img, c.toScreenX(e), c.toScreenY(ChartDemo::curve(e))), qPrintable(QString::number(e)));
        // Tick labels below the plot are dark ink.
        bool label = false;
        // Starts at 362 to stay clear of the frame line at 360. value() is the largest channel, so
        // below 140 all three are dark.
        for (int y = 362; y < 395 && !label; ++y)
            for (int x = int(c.toScreenX(9100)) - 20; x < int(c.toScreenX(9100)) + 20; ++x)
                if (img.pixelColor(x, y).value() < 140)
                    label = true;
        QVERIFY(label);
    }

    void wheelZoomsAboutTheCursor()
    {
        paintChart();
        DispA *a = demo.chart();
        const ChCoord &c = a->coord;
        move(a, QPointF(315, 190));
        const double cx = c.toDataX(315);
        wheel(a, QPointF(315, 190), QPoint(0, 120));
        wheel(a, QPointF(315, 190), QPoint(0, 120));
        // Each notch of 120 divides the width by 1.1: 400 eV becomes about 330.6 after two.
        QCOMPARE(c.x1 - c.x0, 400 / 1.1 / 1.1);
        QCOMPARE(c.toDataX(315), cx);
        const QImage img = paintChart();
        QVERIFY(demo.xTicksDrawn >= 5);
        QVERIFY(curveNear(img, c.toScreenX(9100), c.toScreenY(ChartDemo::curve(9100))));
    }

    void wheelOverTheLeftMarginZoomsY()
    {
        paintChart();
        DispA *a = demo.chart();
        move(a, QPointF(30, 190));
        // x = 30 lies left of the plot's edge at 60, so only y zooms; the negative notch widens it
        // from 2 to 2.2.
        wheel(a, QPointF(30, 190), QPoint(0, -120));
        QCOMPARE(a->coord.x0, ChartDemo::eFirst);
        QCOMPARE(a->coord.x1, ChartDemo::eLast);
        QCOMPARE(a->coord.y1 - a->coord.y0, 2 * 1.1);
    }

    void shiftDragPans()
    {
        paintChart();
        DispA *a = demo.chart();
        const ChCoord &c = a->coord;
        // 51 px is 40 eV on 510 px for 400 eV.
        press(a, QPointF(300, 200), Qt::LeftButton, Qt::ShiftModifier);
        move(a, QPointF(351, 200), Qt::LeftButton, Qt::ShiftModifier);
        // The curve follows the pointer, so the range moves the other way, to 8860 to 9260,
        // already during the move and before the release.
        QCOMPARE(c.x0, ChartDemo::eFirst - 40);
        QCOMPARE(c.x1, ChartDemo::eLast - 40);
        release(a, QPointF(351, 200), Qt::LeftButton, Qt::ShiftModifier);
        const QImage img = paintChart();
        QVERIFY(curveNear(img, c.toScreenX(9000), c.toScreenY(ChartDemo::curve(9000))));
        // 9000 eV is drawn 51 px further right than before.
        QCOMPARE(c.toScreenX(9000), 60 + 510 * (9000 - 8860) / 400.0);
    }

    void rightDragZoomsToTheRectangle()
    {
        paintChart();
        DispA *a = demo.chart();
        const ChCoord &c = a->coord;
        // Read before the drag, since the release changes the mapping: 8940 and 9140 eV here.
        const double e0 = c.toDataX(111), e1 = c.toDataX(366);
        press(a, QPointF(111, 54), Qt::RightButton);
        move(a, QPointF(366, 292), Qt::RightButton);
        release(a, QPointF(366, 292), Qt::RightButton);
        QCOMPARE(c.x0, e0);
        QCOMPARE(c.x1, e1);
        QVERIFY(c.y0 < c.y1);
        const QImage img = paintChart();
        QVERIFY(demo.xTicksDrawn >= 3);
        QVERIFY(curveNear(img, c.toScreenX(8979), c.toScreenY(ChartDemo::curve(8979))));
    }

    void doubleClickResets()
    {
        paintChart();
        DispA *a = demo.chart();
        move(a, QPointF(315, 190));
        wheel(a, QPointF(315, 190), QPoint(0, 120));
        // Makes sure the wheel did change the range, or the reset below would prove nothing.
        QVERIFY(a->coord.x0 != ChartDemo::eFirst);
        doubleClick(a, QPointF(315, 190));
        QCOMPARE(a->coord.x0, ChartDemo::eFirst);
        QCOMPARE(a->coord.y1, 2.0);
    }

    void positionShownUnderTheMouse()
    {
        paintChart();
        DispA *a = demo.chart();
        QSignalSpy pos(&a->coord, &ChCoord::nowPos);
        move(a, QPointF(315, 190));
        QCOMPARE(pos.count(), 1);
        // (315, 190) is the plot's centre: 60 + 255 and 20 + 170, hence 9100 eV and 1.0.
        QCOMPARE(pos.at(0).at(0).toDouble(), 9100.0);
        QCOMPARE(pos.at(0).at(1).toDouble(), 1.0);
    }
};

QTEST_MAIN(TestChartDemo)
#include "tst_chartdemo.moc"
