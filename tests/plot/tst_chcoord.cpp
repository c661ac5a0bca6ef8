// ChCoord: mappings, margins, edge zones, the tick rule, mouse codes and the
// interactive slots driven by a MouseC.

#include "plot/chcoord.h"
#include "plot/mousec.h"

#include "tests/plot/eventhelpers.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace kxtest;

// Exercises ChCoord in two layers: first the pure arithmetic (rectangles, margins, pixel/data
// mappings, edge zones, tick steps, mouse codes), then the interactive behaviour, where helpers
// build synthetic Qt events, feed them to a MouseC and let its signals drive the chart. Qt Test
// runs each private slot as a test with its own ChCoord, and a slot with a matching "_data" slot
// runs once per row. The interactive tests judge results through the public ranges, the fixed
// flags and QSignalSpy counts. Since presses emit updated too, the point where a spy is created
// decides which events it counts.
class TestChCoord : public QObject
{
    Q_OBJECT

private:
    // A 600 x 400 chart with y growing upwards, margins applied, data 0..10
    // on both axes: plot x 60..570, plot y 360 (bottom) .. 20 (top).
    static void setUpChart(ChCoord &c)
    {
        // The order matters: applyMargins derives the plot rectangle from the screen rectangle, so
        // it has to follow setScreenRect. The bottom edge is passed as y0 = 400 and the top as y1
        // = 0, which is what makes data y grow upwards.
        c.setScreenRect(0, 400, 600, 0);
        c.applyMargins();
        c.setDataRange(0, 0, 10, 10);
        // setDataRange marks both axes as fixed. Clearing the flags here lets a later check tell
        // whether a wheel step or a drag set them.
        c.xFixed = c.yFixed = false;
    }
    // The parameter b is the set of buttons held during the move, not a button that changed; a
    // move event has no triggering button, hence the Qt::NoButton. Drag tests must pass the held
    // button here to look like a real drag.
    static void recMove(MouseC &m, int x, int y, Qt::MouseButtons b = Qt::NoButton,
                        Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e = mouseEvent(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, b, mods);
        m.recordMove(&e);
    }
    static void recPress(MouseC &m, int x, int y, Qt::MouseButton b, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e = mouseEvent(QEvent::MouseButtonPress, QPointF(x, y), b, b, mods);
        m.recordPress(&e);
    }
    // The held-buttons argument is Qt::NoButton because Qt reports the state after the event, and
    // the released button is no longer down by then. A press is the opposite case and passes b in
    // both places.
    static void recRelease(MouseC &m, int x, int y, Qt::MouseButton b, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e = mouseEvent(QEvent::MouseButtonRelease, QPointF(x, y), b, Qt::NoButton, mods);
        m.recordRelease(&e);
    }
    // The wheel event takes place at the last position the MouseC recorded, so a test that cares
    // where the zoom is centred calls recMove first.
    static void recWheel(MouseC &m, int delta)
    {
        QWheelEvent e = wheelEvent(QPointF(m.pos.x, m.pos.y), QPoint(0, delta));
        m.recordWheel(&e);
    }

private slots:
    void initialValues()
    {
        ChCoord c;
        QVERIFY(c.mouse.isNull());
        QCOMPARE(c.wheelZoom, true);
        QCOMPARE(c.panCode, 1);
        QCOMPARE(c.xFixed, false);
        QCOMPARE(c.yFixed, false);
        QCOMPARE(c.sx0, 0.0);
        QCOMPARE(c.sx1, 1.0);
        QCOMPARE(c.sy0, 0.0);
        QCOMPARE(c.sy1, 1.0);
        QCOMPARE(c.px0, 0.0);
        QCOMPARE(c.px1, 1.0);
        QCOMPARE(c.py0, 0.0);
        QCOMPARE(c.py1, 1.0);
        QCOMPARE(c.x0, 0.0);
        QCOMPARE(c.x1, 1.0);
        QCOMPARE(c.y0, 0.0);
        QCOMPARE(c.y1, 1.0);
        QCOMPARE(c.screenEdgeZone, 0.1);
        QCOMPARE(c.plotEdgeZone, 0.1);
        QCOMPARE(c.marginX0, 0.1);
        QCOMPARE(c.marginX1, 0.05);
        QCOMPARE(c.marginY1, 0.05);
        QCOMPARE(c.marginY0, 0.1);
    }

    // With the default rectangles all spanning 0..1, pixel and data coordinates coincide, so every
    // mapping must return its argument unchanged.
    void unitSquare()
    {
        ChCoord c;
        QCOMPARE(c.toScreenX(0.5), 0.5);
        QCOMPARE(c.toScreenY(0.5), 0.5);
        QCOMPARE(c.toDataX(0.5), 0.5);
        QCOMPARE(c.toDataY(0.5), 0.5);
        QCOMPARE(c.toScreenDX(0.25), 0.25);
        QCOMPARE(c.toDataDY(0.25), 0.25);
    }

    void margins_data()
    {
        QTest::addColumn<QList<double>>("screen"); // sx0, sy0, sx1, sy1
        QTest::addColumn<QList<double>>("plot");   // px0, py0, px1, py1
        // The height is y1 - y0 = -400, so the signed margins are -40 and -20: py0 = 400 - 40 =
        // 360 and py1 = 0 + 20 = 20. The same formula therefore moves both edges inwards whichever
        // way y runs.
        QTest::newRow("600x400, y up") << QList<double>{0, 400, 600, 0} << QList<double>{60, 360, 570, 20};
        QTest::newRow("600x400, y down") << QList<double>{0, 0, 600, 400} << QList<double>{60, 40, 570, 380};
        // 333 * 0.1 = 33.3 -> 33, 333 * 0.05 = 16.65 -> 16; negative height
        // truncates toward zero as well: -33.3 -> -33, -16.65 -> -16.
        QTest::newRow("333x333, truncated") << QList<double>{0, 333, 333, 0} << QList<double>{33, 300, 317, 16};
        // Margins scale with the width and height, not with the absolute coordinates: 200 px wide
        // gives 100 + 20 = 120 and 300 - 10 = 290, and a height of -200 gives 250 - 20 = 230 and
        // 50 + 10 = 60.
        QTest::newRow("offset") << QList<double>{100, 250, 300, 50} << QList<double>{120, 230, 290, 60};
    }
    void margins()
    {
        QFETCH(QList<double>, screen);
        QFETCH(QList<double>, plot);
        ChCoord c;
        c.setScreenRect(screen[0], screen[1], screen[2], screen[3]);
        // Until applyMargins runs, setScreenRect leaves the plot rectangle equal to the screen
        // rectangle. The margins are then taken out of the plot rectangle only.
        QCOMPARE(c.px0, screen[0]);
        QCOMPARE(c.py0, screen[1]);
        QCOMPARE(c.px1, screen[2]);
        QCOMPARE(c.py1, screen[3]);
        c.applyMargins();
        QCOMPARE(c.sx0, screen[0]);
        QCOMPARE(c.sy0, screen[1]);
        QCOMPARE(c.sx1, screen[2]);
        QCOMPARE(c.sy1, screen[3]);
        QCOMPARE(c.px0, plot[0]);
        QCOMPARE(c.py0, plot[1]);
        QCOMPARE(c.px1, plot[2]);
        QCOMPARE(c.py1, plot[3]);
    }

    void setters()
    {
        ChCoord c;
        c.setPlotRect(5, 6, 7, 8);
        QCOMPARE(c.px0, 5.0);
        QCOMPARE(c.py0, 6.0);
        QCOMPARE(c.px1, 7.0);
        QCOMPARE(c.py1, 8.0);
        QCOMPARE(c.sx1, 1.0); // the screen rectangle is left alone

        c.setXRange(3, 4);
        QCOMPARE(c.x0, 3.0);
        QCOMPARE(c.x1, 4.0);
        QVERIFY(c.xFixed);
        // This has to be checked before setYRange runs: it shows that fixing one axis does not fix
        // the other.
        QVERIFY(!c.yFixed);
        c.setYRange(-1, 2);
        QCOMPARE(c.y0, -1.0);
        QCOMPARE(c.y1, 2.0);
        QVERIFY(c.yFixed);

        ChCoord d;
        d.setDataRange(1, 2, 3, 4);
        QCOMPARE(d.x0, 1.0);
        QCOMPARE(d.y0, 2.0);
        QCOMPARE(d.x1, 3.0);
        QCOMPARE(d.y1, 4.0);
        QVERIFY(d.xFixed && d.yFixed);
    }

    void mappings()
    {
        ChCoord c;
        c.setScreenRect(0, 400, 600, 0);
        c.applyMargins();
        // The x axis has 510 px for 400 units, or 1.275 px per unit, so 100 units are 127.5 px.
        // The y axis has -340 px for 2 units, so one unit is -170 px; the sign carries the upward
        // direction into the DY conversions.
        c.setDataRange(7000, 0, 7400, 2);
        QCOMPARE(c.toScreenX(7000), 60.0);
        QCOMPARE(c.toScreenX(7400), 570.0);
        QCOMPARE(c.toScreenX(7200), 315.0);
        QCOMPARE(c.toScreenY(0), 360.0);
        QCOMPARE(c.toScreenY(2), 20.0);
        QCOMPARE(c.toScreenY(1), 190.0);
        QCOMPARE(c.toScreenDX(100), 127.5);
        QCOMPARE(c.toScreenDY(1), -170.0);
        QCOMPARE(c.toDataX(315), 7200.0);
        QCOMPARE(c.toDataY(190), 1.0);
        // The offset variants measure from the start of the range instead of from zero: pixel 315
        // is data 7200, which is 200 past x0 = 7000.
        QCOMPARE(c.toDataOffsetX(315), 200.0);
        QCOMPARE(c.toDataOffsetY(20), 2.0);
        QCOMPARE(c.toDataDX(127.5), 100.0);
        QCOMPARE(c.toDataDY(-170), 1.0);
        // Clamped to the range whichever end is larger.
        QCOMPARE(c.toDataXClamped(0), 7000.0);
        QCOMPARE(c.toDataXClamped(600), 7400.0);
        QCOMPARE(c.toDataXClamped(315), 7200.0);
        QCOMPARE(c.toDataYClamped(400), 0.0);
        QCOMPARE(c.toDataYClamped(0), 2.0);
        // With the range reversed, pixel 400 lies below the plot and must clamp to y0, which is
        // now the larger value 2. A clamp that assumed y0 < y1 would fail here.
        c.setYRange(2, 0);
        QCOMPARE(c.toDataYClamped(400), 2.0);
        QCOMPARE(c.toDataYClamped(0), 0.0);
        // Round trip.
        for (double x : {7000.5, 7123.25, 7399.0})
            QCOMPARE(c.toDataX(c.toScreenX(x)), x);
    }

    // Zones are a tenth of the respective rectangle and their borders belong to them: the plot
    // zone ends at 60 + 51 = 111 and starts again at 570 - 51 = 519, the screen zone at 540.
    // Positions outside the rectangle count as near the edge as well, as the rows 700 and -5 show.
    void edgeZones_data()
    {
        QTest::addColumn<double>("v");
        QTest::addColumn<bool>("nearPlotX");   // plot x 60..570, zone 51
        QTest::addColumn<bool>("nearScreenX"); // screen x 0..600, zone 60
        QTest::newRow("left of the plot") << 30.0 << true << true;
        QTest::newRow("plot zone left") << 111.0 << true << false;
        QTest::newRow("just inside") << 111.5 << false << false;
        QTest::newRow("middle") << 315.0 << false << false;
        QTest::newRow("just inside right") << 518.5 << false << false;
        QTest::newRow("plot zone right") << 519.0 << true << false;
        QTest::newRow("screen zone right") << 540.0 << true << true;
        QTest::newRow("beyond") << 700.0 << true << true;
        QTest::newRow("before") << -5.0 << true << true;
    }
    void edgeZones()
    {
        QFETCH(double, v);
        QFETCH(bool, nearPlotX);
        QFETCH(bool, nearScreenX);
        ChCoord c;
        c.setScreenRect(0, 400, 600, 0);
        c.applyMargins();
        QCOMPARE(c.nearPlotEdgeX(v), nearPlotX);
        QCOMPARE(c.nearScreenEdgeX(v), nearScreenX);
    }
    // Here the rectangles run from a larger to a smaller y, so the zones must work with a negative
    // height: 360 - 34 = 326 and 20 + 34 = 54 are the last near positions of the plot, 400 - 40 =
    // 360 and 40 those of the screen.
    void edgeZonesY()
    {
        ChCoord c;
        c.setScreenRect(0, 400, 600, 0);
        c.applyMargins(); // plot y 360..20, zone 34; screen 400..0, zone 40
        QVERIFY(c.nearPlotEdgeY(380));
        QVERIFY(c.nearPlotEdgeY(326));
        QVERIFY(!c.nearPlotEdgeY(325));
        QVERIFY(!c.nearPlotEdgeY(190));
        QVERIFY(c.nearPlotEdgeY(54));
        QVERIFY(!c.nearPlotEdgeY(55));
        QVERIFY(c.nearScreenEdgeY(360));
        QVERIFY(!c.nearScreenEdgeY(359));
        QVERIFY(c.nearScreenEdgeY(40));
    }

    // In the row names n is the leading digit of the width, and it selects the step within the
    // decade. For 100..350 the width 250 has decade 100 and n = 2, giving step 20. The first and
    // last ticks are the outermost multiples of the step inside the range, so 350 is cut to 340,
    // and -3 with step 2 starts at -2.
    void tickRange_data()
    {
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        QTest::newRow("0..1: n 1") << 0.0 << 1.0 << 0.2 << 0.0 << 1.0;
        QTest::newRow("7000..7400: n 4") << 7000.0 << 7400.0 << 50.0 << 7000.0 << 7400.0;
        QTest::newRow("7400..7000 reversed") << 7400.0 << 7000.0 << 50.0 << 7000.0 << 7400.0;
        QTest::newRow("100..350: n 2") << 100.0 << 350.0 << 20.0 << 100.0 << 340.0;
        QTest::newRow("0..5: n 5") << 0.0 << 5.0 << 1.0 << 0.0 << 5.0;
        QTest::newRow("0..7.5: n 7") << 0.0 << 7.5 << 1.0 << 0.0 << 7.0;
        QTest::newRow("0..9: n 9") << 0.0 << 9.0 << 2.0 << 0.0 << 8.0;
        QTest::newRow("-3..7: negative lo") << -3.0 << 7.0 << 2.0 << -2.0 << 6.0;
        QTest::newRow("-0.32..2.32: n 2") << -0.32 << 2.32 << 0.2 << -0.2 << 2.2;
        QTest::newRow("8900..9300") << 8900.0 << 9300.0 << 50.0 << 8900.0 << 9300.0;
        QTest::newRow("0..3e6") << 0.0 << 3e6 << 5e5 << 0.0 << 3e6;
    }
    void tickRange()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        QFETCH(double, step);
        QFETCH(double, first);
        QFETCH(double, last);
        // The outputs start at -1, a value that no row expects, so an output that tickRange failed
        // to write would show up.
        double s = -1, f = -1, l = -1;
        ChCoord::tickRange(a, b, s, f, l);
        QCOMPARE(s, step);
        QCOMPARE(f, first);
        QCOMPARE(l, last);
        double s2, f2, l2;
        // Swapping the ends must give identical ticks: the result is always ascending, even for an
        // axis drawn in reverse.
        ChCoord::tickRange(b, a, s2, f2, l2);
        QCOMPARE(s2, s);
        QCOMPARE(f2, f);
        QCOMPARE(l2, l);
    }

    void tickRangeRoundingBelowDecade()
    {
        // log10 of the double just below 1000 rounds to 3, so r / decade falls
        // just below 1; the first table entry applies.
        const double r = std::nextafter(1000.0, 0.0);
        double s, f, l;
        ChCoord::tickRange(0, r, s, f, l);
        QCOMPARE(s, 200.0);
        QCOMPARE(f, 0.0);
        // The next multiple, 1000, is just above r and so falls outside the range.
        QCOMPARE(l, 800.0);
    }

    void tickRangeDegenerate_data()
    {
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::addColumn<double>("a");
        QTest::addColumn<double>("b");
        QTest::newRow("zero width") << 5.0 << 5.0;
        QTest::newRow("zero at zero") << 0.0 << 0.0;
        QTest::newRow("negative zero") << -0.0 << 0.0;
        QTest::newRow("infinite end") << 0.0 << inf;
        QTest::newRow("both infinite") << -inf << inf;
        // Both ends are finite, but their difference of 2e308 exceeds the largest double and
        // becomes infinite, so checking the ends alone would not catch this row.
        QTest::newRow("width overflows") << -1e308 << 1e308;
        QTest::newRow("NaN first") << nan << 1.0;
        QTest::newRow("NaN second") << 1.0 << nan;
        QTest::newRow("smallest width") << 0.0 << std::numeric_limits<double>::denorm_min();
        // Width 2 at 1e16: a step of 0.2 cannot advance the tick values.
        QTest::newRow("below resolution") << 1e16 << 1e16 + 2;
    }
    void tickRangeDegenerate()
    {
        QFETCH(double, a);
        QFETCH(double, b);
        double s = -1, f = -1, l = -1;
        ChCoord::tickRange(a, b, s, f, l);
        // A step of 0 together with first > last is the "no ticks" answer. A loop such as for (t =
        // f; t <= l; t += s) then runs zero times; with first <= last, a zero step would make it
        // endless. The comparison also fails if either value is NaN.
        QCOMPARE(s, 0.0);
        QVERIFY(f > l);
    }

    void tickRangeCountIsBounded()
    {
        // Every usable range gives a handful of ticks.
        for (double lo : {-1234.5, 0.0, 1e-9, 7.25, 1e6}) {
            for (double w : {1e-6, 0.013, 1.0, 3.7, 9.99, 55.0, 1e9}) {
                double s, f, l;
                ChCoord::tickRange(lo, lo + w, s, f, l);
                QVERIFY2(s > 0, qPrintable(QString("%1 + %2").arg(lo).arg(w)));
                int n = 0;
                // The cap of 1000 keeps the test from hanging if the step is too small to advance
                // t.
                for (double t = f; t <= l && n < 1000; t += s)
                    ++n;
                // The limit of 11 fits the widths listed here and is not a general maximum: the
                // range -0.32..2.32 in tickRange_data has 13 ticks, from -0.2 to 2.2 in steps of
                // 0.2.
                QVERIFY2(n >= 1 && n <= 11, qPrintable(QString("%1 + %2: %3 ticks").arg(lo).arg(w).arg(n)));
            }
        }
    }

    void mouseCode_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("mods");
        QTest::addColumn<int>("code");
        const int S = Qt::ShiftModifier, C = Qt::ControlModifier, A = Qt::AltModifier;
        const int L = Qt::LeftButton, R = Qt::RightButton;
        // The order of this array defines the codes, because the index is the expected result:
        // Shift is 1, Ctrl 2, Alt 3, then the pairs and finally all three as 7. The right button
        // adds 8, so Shift with the right button is 9. Any other button gives 16 whatever the
        // modifiers are.
        const int mods[8] = {0, S, C, A, S | C, S | A, C | A, S | C | A};
        for (int i = 0; i < 8; ++i) {
            QTest::addRow("left %d", i) << L << mods[i] << i;
            QTest::addRow("right %d", i) << R << mods[i] << 8 + i;
            QTest::addRow("middle %d", i) << int(Qt::MiddleButton) << mods[i] << 16;
        }
        QTest::newRow("no button") << int(Qt::NoButton) << 0 << 16;
        // Modifiers other than Shift, Ctrl and Alt must be masked out, otherwise a keypad flag
        // would change the code.
        QTest::newRow("left with keypad") << L << int(Qt::KeypadModifier | Qt::ShiftModifier) << 1;
    }
    void mouseCode()
    {
        QFETCH(int, button);
        QFETCH(int, mods);
        QFETCH(int, code);
        QCOMPARE(ChCoord::mouseCode(button, mods), code);
    }

    void setMouseConnectsAndDetaches()
    {
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        QCOMPARE(c.mouse.data(), &m);
        QSignalSpy updated(&c, &ChCoord::updated);
        recPress(m, 100, 100, Qt::LeftButton);
        QCOMPARE(updated.count(), 1);

        // Passing null only disconnects. Code that wants to know whether the chart is still driven
        // by a mouse cannot tell from the pointer, which keeps its old value.
        c.setMouse(nullptr);
        QCOMPARE(c.mouse.data(), &m); // the pointer stays, the signals do not arrive
        recRelease(m, 100, 100, Qt::LeftButton);
        recWheel(m, 120);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(c.x0, 0.0);

        MouseC other;
        c.setMouse(&m);
        // Setting a new mouse must drop the connections to the previous one, or the press on m
        // would still raise the count. The unchanged count also shows that setMouse itself does
        // not emit updated.
        c.setMouse(&other);
        recPress(m, 10, 10, Qt::LeftButton);
        QCOMPARE(updated.count(), 1);
        recPress(other, 10, 10, Qt::LeftButton);
        QCOMPARE(updated.count(), 2);
    }

    void destroyedMouseIsForgotten()
    {
        ChCoord c;
        setUpChart(c);
        {
            MouseC m;
            c.setMouse(&m);
        }
        // The pointer becomes null by itself when the MouseC is destroyed, with no call to
        // setMouse. The slots called below rely on that to detect that there is nothing to read a
        // position from.
        QVERIFY(c.mouse.isNull());
        QSignalSpy updated(&c, &ChCoord::updated);
        c.wheelMoved(1);
        c.mMoved();
        c.mReleased();
        QCOMPARE(updated.count(), 0);
        QCOMPARE(c.x1, 10.0);
    }

    void slotsWithoutMouseDoNothing()
    {
        ChCoord c;
        setUpChart(c);
        QSignalSpy updated(&c, &ChCoord::updated);
        QSignalSpy pos(&c, &ChCoord::nowPos);
        c.mMoved();
        c.mPressed();
        c.mReleased();
        c.mDClicked();
        c.wheelMoved(-1);
        QCOMPARE(updated.count(), 0);
        QCOMPARE(pos.count(), 0);
        QCOMPARE(c.x0, 0.0);
        QCOMPARE(c.x1, 10.0);
    }

    // An axis is left out only when the cursor is in its own plot edge zone and not in that of the
    // other axis. At (30, 190) x is near its edge, so only y zooms; at (30, 380) both are near,
    // and in the middle neither is, and in both cases both axes zoom.
    void wheelZoom_data()
    {
        QTest::addColumn<int>("sx");
        QTest::addColumn<int>("sy");
        QTest::addColumn<int>("delta");
        QTest::addColumn<bool>("zoomX");
        QTest::addColumn<bool>("zoomY");
        // Plot 60..570 x 360..20; data 0..10 both; (315, 190) is data (5, 5).
        QTest::newRow("middle, out") << 315 << 190 << -120 << true << true;
        QTest::newRow("middle, in") << 315 << 190 << 120 << true << true;
        // A delta of 60 is less than one notch of 120, so the whole-number step is 0, and that
        // counts as zooming in.
        QTest::newRow("middle, step 0 zooms in") << 315 << 190 << 60 << true << true;
        QTest::newRow("off centre, in") << 200 << 100 << 120 << true << true;
        QTest::newRow("left margin: y only") << 30 << 190 << -120 << false << true;
        QTest::newRow("right zone: y only") << 560 << 150 << 120 << false << true;
        QTest::newRow("bottom margin: x only") << 315 << 380 << -120 << true << false;
        QTest::newRow("top zone: x only") << 250 << 30 << 120 << true << false;
        QTest::newRow("corner: both") << 30 << 380 << -120 << true << true;
    }
    void wheelZoom()
    {
        QFETCH(int, sx);
        QFETCH(int, sy);
        QFETCH(int, delta);
        QFETCH(bool, zoomX);
        QFETCH(bool, zoomY);
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        recMove(m, sx, sy);
        // The centre has to be read before the wheel event, since zooming changes the mapping.
        // Each end moves to (end - centre) * f + centre; zooming out at data 5 turns 0..10 into
        // -0.5..10.5.
        const double cx = c.toDataX(sx), cy = c.toDataY(sy);
        const double f = delta <= -120 ? 1.1 : 1 / 1.1;
        QSignalSpy updated(&c, &ChCoord::updated);
        recWheel(m, delta);
        QCOMPARE(updated.count(), 1);
        if (zoomX) {
            QCOMPARE(c.x0, (0 - cx) * f + cx);
            QCOMPARE(c.x1, (10 - cx) * f + cx);
            // The data point under the cursor stays under it.
            QCOMPARE(c.toDataX(sx), cx);
        } else {
            QCOMPARE(c.x0, 0.0);
            QCOMPARE(c.x1, 10.0);
        }
        if (zoomY) {
            QCOMPARE(c.y0, (0 - cy) * f + cy);
            QCOMPARE(c.y1, (10 - cy) * f + cy);
        } else {
            QCOMPARE(c.y0, 0.0);
            QCOMPARE(c.y1, 10.0);
        }
        // Zooming fixes an axis, but only one that was really zoomed.
        QCOMPARE(c.xFixed, zoomX);
        QCOMPARE(c.yFixed, zoomY);
    }

    void wheelMiddleWidensByTenPercent()
    {
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        recMove(m, 315, 190);
        recWheel(m, -120);
        QCOMPARE(c.x1 - c.x0, 11.0);
        QCOMPARE(c.y1 - c.y0, 11.0);
        QCOMPARE(c.x0, -0.5);
        recWheel(m, 120);
        QCOMPARE(c.x1 - c.x0, 10.0);
        // QCOMPARE tolerates a relative error for doubles, so an expected 0.0 matches nothing but
        // zero. One notch out and one back must therefore restore the start of the range exactly.
        QCOMPARE(c.x0, 0.0);
    }

    void wheelZoomDisabled()
    {
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        c.wheelZoom = false;
        recMove(m, 315, 190);
        QSignalSpy updated(&c, &ChCoord::updated);
        recWheel(m, 120);
        QCOMPARE(updated.count(), 0);
        QCOMPARE(c.x1, 10.0);
        QVERIFY(!c.xFixed);
    }

    void moveReportsDataPosition()
    {
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        QSignalSpy pos(&c, &ChCoord::nowPos);
        QSignalSpy updated(&c, &ChCoord::updated);
        recMove(m, 315, 190);
        QCOMPARE(pos.count(), 1);
        // The signal carries the data coordinates, x first and then y, not the pixel position.
        QCOMPARE(pos.at(0).at(0).toDouble(), 5.0);
        QCOMPARE(pos.at(0).at(1).toDouble(), 5.0);
        QCOMPARE(updated.count(), 0); // a plain move changes nothing
    }

    void shiftDragPans()
    {
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        QSignalSpy updated(&c, &ChCoord::updated);
        recMove(m, 100, 100);
        recPress(m, 100, 100, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(updated.count(), 1);
        // 51 px to the right is 1 data unit; 34 px down is -1 data unit.
        recMove(m, 151, 134, Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(updated.count(), 2);
        // The content follows the cursor, so the range moves the opposite way: dragging right by
        // one unit turns 0..10 into -1..9.
        QCOMPARE(c.x0, -1.0);
        QCOMPARE(c.x1, 9.0);
        QCOMPARE(c.y0, 1.0);
        QCOMPARE(c.y1, 11.0);
        // The data point that was under the previous position is now under the
        // current one.
        const double before = c.toDataX(151);
        // Each move pans by the distance from the previous position, not from the press. This one
        // covers 151 to 202, another 51 px, and takes x0 from -1 to -2.
        recMove(m, 202, 134, Qt::LeftButton); // modifiers of the press count
        QCOMPARE(c.toDataX(202), before);
        QCOMPARE(c.x0, -2.0);
        QCOMPARE(updated.count(), 3);
        // Panning leaves the fixed flags alone, unlike the wheel and the right-button zoom, which
        // set them.
        QVERIFY(!c.xFixed);
        QVERIFY(!c.yFixed);
        recRelease(m, 202, 134, Qt::LeftButton, Qt::ShiftModifier);
        const double x0 = c.x0;
        recMove(m, 300, 134);
        QCOMPARE(c.x0, x0); // released: no more panning
    }

    // The rows give the codes 0, 2, 4 and 9, none of which equals the default panCode of 1. The
    // match is on the whole code, so Shift+Ctrl is not accepted just because it contains Shift.
    void otherDragsDoNotPan_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("mods");
        QTest::newRow("left alone (code 0)") << int(Qt::LeftButton) << 0;
        QTest::newRow("left with Ctrl") << int(Qt::LeftButton) << int(Qt::ControlModifier);
        QTest::newRow("left with Shift+Ctrl") << int(Qt::LeftButton) << int(Qt::ShiftModifier | Qt::ControlModifier);
        QTest::newRow("right with Shift") << int(Qt::RightButton) << int(Qt::ShiftModifier);
    }
    void otherDragsDoNotPan()
    {
        QFETCH(int, button);
        QFETCH(int, mods);
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        recPress(m, 100, 100, Qt::MouseButton(button), Qt::KeyboardModifiers(mods));
        // Created after the press, which emits updated itself; the count below then belongs to the
        // move alone.
        QSignalSpy updated(&c, &ChCoord::updated);
        recMove(m, 200, 150, Qt::MouseButtons(button), Qt::KeyboardModifiers(mods));
        QCOMPARE(updated.count(), 0);
        QCOMPARE(c.x0, 0.0);
        QCOMPARE(c.y0, 0.0);
    }

    void panCodeSelectsTheDrag()
    {
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        c.panCode = 0;
        recPress(m, 100, 100, Qt::LeftButton);
        recMove(m, 151, 100, Qt::LeftButton);
        // No move was recorded before the press, so the press position has to serve as the
        // previous position: 151 - 100 = 51 px is one data unit.
        QCOMPARE(c.x0, -1.0);
    }

    void rightDragZooms_data()
    {
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::newRow("top left to bottom right") << QPoint(111, 54) << QPoint(366, 292);
        QTest::newRow("bottom right to top left") << QPoint(366, 292) << QPoint(111, 54);
        QTest::newRow("bottom left to top right") << QPoint(111, 292) << QPoint(366, 54);
        QTest::newRow("top right to bottom left") << QPoint(366, 54) << QPoint(111, 292);
    }
    void rightDragZooms()
    {
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, releaseAt);
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        QSignalSpy updated(&c, &ChCoord::updated);
        recPress(m, pressAt.x(), pressAt.y(), Qt::RightButton);
        recMove(m, releaseAt.x(), releaseAt.y(), Qt::RightButton);
        QCOMPARE(c.x0, 0.0); // nothing happens while dragging
        recRelease(m, releaseAt.x(), releaseAt.y(), Qt::RightButton);
        // One update comes from the press and one from the release; the move in between emits
        // none.
        QCOMPARE(updated.count(), 2);
        // x 111..366 is data 1..6, y 292 (bottom) .. 54 (top) is data 2..9; the
        // axes keep their direction whichever diagonal was dragged.
        QCOMPARE(c.x0, 1.0);
        QCOMPARE(c.x1, 6.0);
        QCOMPARE(c.y0, 2.0);
        QCOMPARE(c.y1, 9.0);
        QVERIFY(c.xFixed && c.yFixed);
    }

    // Only the plain right button, code 8, zooms. The rows give the codes 10, 9 and 11.
    void rightDragWithModifierDoesNotZoom_data()
    {
        QTest::addColumn<int>("mods");
        QTest::newRow("Ctrl") << int(Qt::ControlModifier);
        QTest::newRow("Shift") << int(Qt::ShiftModifier);
        QTest::newRow("Alt") << int(Qt::AltModifier);
    }
    void rightDragWithModifierDoesNotZoom()
    {
        QFETCH(int, mods);
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        recPress(m, 111, 54, Qt::RightButton, Qt::KeyboardModifiers(mods));
        QSignalSpy updated(&c, &ChCoord::updated);
        // Releasing without the key does not matter: the press decides.
        recRelease(m, 366, 292, Qt::RightButton);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(c.x0, 0.0);
        QCOMPARE(c.x1, 10.0);
        QCOMPARE(c.y0, 0.0);
        QCOMPARE(c.y1, 10.0);
        QVERIFY(!c.xFixed && !c.yFixed);
    }

    // A selection without width or height must be rejected as a whole. The vertical line spans 100
    // px in y, yet y stays at 0..10 too. Accepting it would make x0 equal to x1, and toScreenX
    // would divide by a zero width, which the isfinite check guards against.
    void rightClickWithoutDragKeepsRange_data()
    {
        QTest::addColumn<QPoint>("releaseAt");
        QTest::newRow("same point") << QPoint(200, 200);
        QTest::newRow("vertical line") << QPoint(200, 300);
        QTest::newRow("horizontal line") << QPoint(300, 200);
    }
    void rightClickWithoutDragKeepsRange()
    {
        QFETCH(QPoint, releaseAt);
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        recPress(m, 200, 200, Qt::RightButton);
        QSignalSpy updated(&c, &ChCoord::updated);
        recRelease(m, releaseAt.x(), releaseAt.y(), Qt::RightButton);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(c.x0, 0.0);
        QCOMPARE(c.x1, 10.0);
        QCOMPARE(c.y1, 10.0);
        QVERIFY(std::isfinite(c.toScreenX(5)));
    }

    // Uses the same two corners as the zoom test, so the button is the only reason for the range
    // to stay as it is.
    void leftReleaseOnlyUpdates()
    {
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        recPress(m, 111, 54, Qt::LeftButton);
        QSignalSpy updated(&c, &ChCoord::updated);
        recRelease(m, 366, 292, Qt::LeftButton);
        QCOMPARE(updated.count(), 1);
        QCOMPARE(c.x1, 10.0);
    }

    void pressAndDoubleClickUpdate()
    {
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        QSignalSpy updated(&c, &ChCoord::updated);
        // The middle button has the catch-all code 16 and (5, 5) lies outside the plot, but the
        // press is still reported: updated depends on neither the button nor the position.
        recPress(m, 5, 5, Qt::MiddleButton);
        QCOMPARE(updated.count(), 1);
        QMouseEvent e =
            mouseEvent(QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        m.recordDoubleClick(&e);
        QCOMPARE(updated.count(), 2);
        QCOMPARE(c.x1, 10.0);
    }

    void clearScale()
    {
        ChCoord c;
        setUpChart(c);
        // Sets nonzero ranges and both fixed flags, so that the reset of each can be observed.
        c.setDataRange(1, 2, 3, 4);
        MouseC m;
        c.setMouse(&m);
        QSignalSpy updated(&c, &ChCoord::updated);
        QSignalSpy pos(&c, &ChCoord::nowPos);
        c.clearScale();
        QCOMPARE(c.x0, 0.0);
        QCOMPARE(c.x1, 0.0);
        QCOMPARE(c.y0, 0.0);
        QCOMPARE(c.y1, 0.0);
        QVERIFY(!c.xFixed);
        QVERIFY(!c.yFixed);
        // The reset is silent, so code that listens for updated does not learn of it. What remains
        // is a zero-width range on both axes, for which tickRange yields no ticks.
        QCOMPARE(updated.count(), 0);
        QCOMPARE(pos.count(), 0);
        QCOMPARE(c.px0, 60.0); // the rectangles stay
    }

    void newVLinesIsNotEmittedByTheSlots()
    {
        ChCoord c;
        setUpChart(c);
        MouseC m;
        c.setMouse(&m);
        QSignalSpy lines(&c, &ChCoord::newVLines);
        // The sequence covers a plain move, a press, a right drag that really zooms, a wheel step
        // and the reset, so the main paths that change the range are included.
        recMove(m, 300, 200);
        recPress(m, 300, 200, Qt::RightButton);
        recRelease(m, 400, 300, Qt::RightButton);
        recWheel(m, 120);
        c.clearScale();
        QCOMPARE(lines.count(), 0);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it; without that include the meta-object that lists the test slots would be missing at link
// time.
QTEST_MAIN(TestChCoord)
#include "tst_chcoord.moc"
