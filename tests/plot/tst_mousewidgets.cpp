// MouseC recording and the three mouse-catching widgets DispA, McFrame and
// McLabel, driven by synthetic events; also their use as promoted widgets
// in a form.

#include "plot/gui/dispa.h"
#include "plot/gui/mcframe.h"
#include "plot/gui/mclabel.h"
#include "plot/mousec.h"

#include "tests/plot/eventhelpers.h"
#include "ui_promoted.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using namespace kxtest;

namespace {

// Records the MouseC signals in the order they arrive; the connections end
// with the log.
struct SignalLog
{
    // One entry per signal, with the argument written into the text where there is one, as in
    // "wheel -1" or "enterleave 0".
    QStringList seen;
    // Declared after seen and so destroyed before it: the connections are cut while the list still
    // exists.
    QObject context;
    // The slots capture this, so a log has to stay where it is; its QObject member already rules
    // out copying. Several logs can run side by side, one for each MouseC watched.
    void watch(MouseC &m)
    {
        QObject::connect(&m, &MouseC::mMoved, &context, [this] { seen << "moved"; });
        QObject::connect(&m, &MouseC::mPressed, &context, [this] { seen << "pressed"; });
        QObject::connect(&m, &MouseC::mReleased, &context, [this] { seen << "released"; });
        QObject::connect(&m, &MouseC::mDClicked, &context, [this] { seen << "dclicked"; });
        QObject::connect(&m, &MouseC::wMoved, &context, [this](int s) { seen << QString("wheel %1").arg(s); });
        QObject::connect(&m, &MouseC::mEntered, &context, [this] { seen << "entered"; });
        QObject::connect(&m, &MouseC::mLeaved, &context, [this] { seen << "leaved"; });
        QObject::connect(&m, &MouseC::mEnterLeave, &context,
                         [this](bool f) { seen << QString("enterleave %1").arg(f); });
    }
};

// Paints posted for a widget are carried out.
void flushPaints()
{
    // update() only posts a repaint, so tests that count paints call this both before they reset
    // the counter and before they read it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Most tests build a widget, send it events through the helpers and then read its public mouseC.
// Delivery is direct, so a window is shown only where posted repaints are counted; the tests that
// look at pixels use grab(), which paints at once.
class TestMouseWidgets : public QObject
{
    Q_OBJECT

private slots:
    // Other tests build on these starting values: after a first press prevPos is (0, 0), the
    // position pos held before.
    void mouseCStartsCleared()
    {
        MouseC m;
        QCOMPARE(m.prevPos, MPos());
        QCOMPARE(m.pos, MPos());
        QCOMPARE(m.pressPos, MPos());
        QCOMPARE(m.releasePos, MPos());
        QCOMPARE(m.dclickPos, MPos());
        QVERIFY(!m.pressed);
        QCOMPARE(m.button, 0);
        QCOMPARE(m.pressButton, 0);
        QCOMPARE(m.releaseButton, 0);
        QCOMPARE(m.dclickButton, 0);
        QCOMPARE(m.modifiers, 0);
        QCOMPARE(m.pressModifiers, 0);
        QCOMPARE(m.releaseModifiers, 0);
        QCOMPARE(m.dclickModifiers, 0);
        QVERIFY(!m.inside);
    }

    void positionsTruncateTowardZero_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<QPoint>("recorded");
        QTest::newRow("10.7, 20.2") << QPointF(10.7, 20.2) << QPoint(10, 20);
        // Tells truncation from both flooring and rounding, which would turn -3.7 into -4.
        QTest::newRow("negative") << QPointF(-3.7, -0.2) << QPoint(-3, 0);
        QTest::newRow("whole") << QPointF(5, 6) << QPoint(5, 6);
        QTest::newRow("just below") << QPointF(99.999, 0.999) << QPoint(99, 0);
    }
    void positionsTruncateTowardZero()
    {
        QFETCH(QPointF, at);
        QFETCH(QPoint, recorded);
        DispA w;
        w.resize(200, 200);
        // Gives pos a known value first, so the press below can be seen to move it on into
        // prevPos.
        move(&w, QPointF(3.9, 4.1));
        QCOMPARE(w.mouseC.pos.toPoint(), QPoint(3, 4));
        press(&w, at, Qt::LeftButton, Qt::ShiftModifier);
        const MouseC &m = w.mouseC;
        QCOMPARE(m.pos.toPoint(), recorded);
        QCOMPARE(m.pressPos.toPoint(), recorded);
        QCOMPARE(m.prevPos.toPoint(), QPoint(3, 4));
        QVERIFY(m.pressed);
        QCOMPARE(m.button, int(Qt::LeftButton));
        QCOMPARE(m.pressButton, int(Qt::LeftButton));
        QCOMPARE(m.modifiers, int(Qt::ShiftModifier));
        QCOMPARE(m.pressModifiers, int(Qt::ShiftModifier));
    }

    // Each event moves pos on into prevPos: the press sets (10, 10), the move (20, 30) and the
    // release (40, 50), which leaves prevPos at (20, 30). The press fields keep their values
    // through the release, Control included, while modifiers follows the latest event.
    void releaseRecords()
    {
        DispA w;
        w.resize(200, 200);
        SignalLog log;
        log.watch(w.mouseC);
        press(&w, QPointF(10, 10), Qt::RightButton, Qt::ControlModifier);
        move(&w, QPointF(20.5, 30.5), Qt::RightButton, Qt::ControlModifier);
        release(&w, QPointF(40.9, 50.1), Qt::RightButton);
        const MouseC &m = w.mouseC;
        QCOMPARE(log.seen, QStringList({"pressed", "moved", "released"}));
        QVERIFY(!m.pressed);
        QCOMPARE(m.prevPos.toPoint(), QPoint(20, 30));
        QCOMPARE(m.pos.toPoint(), QPoint(40, 50));
        QCOMPARE(m.releasePos.toPoint(), QPoint(40, 50));
        QCOMPARE(m.pressPos.toPoint(), QPoint(10, 10));
        QCOMPARE(m.releaseButton, int(Qt::RightButton));
        QCOMPARE(m.releaseModifiers, 0);
        QCOMPARE(m.pressModifiers, int(Qt::ControlModifier));
        QCOMPARE(m.modifiers, 0);
    }

    // The event's button() is NoButton for a move even while a button is held, and that is what
    // gets recorded. pressed stays false too, since no press event came before.
    void moveRecordsNoButton()
    {
        McFrame w;
        w.resize(100, 100);
        move(&w, QPointF(7, 8), Qt::LeftButton, Qt::ShiftModifier);
        QCOMPARE(w.mouseC.button, int(Qt::NoButton));
        QCOMPARE(w.mouseC.modifiers, int(Qt::ShiftModifier));
        QVERIFY(!w.mouseC.pressed);
    }

    void altMoveIgnoredByDispA()
    {
        DispA w;
        w.resize(200, 200);
        QSignalSpy moved(&w.mouseC, &MouseC::mMoved);
        press(&w, QPointF(10, 10), Qt::LeftButton, Qt::AltModifier);
        move(&w, QPointF(50, 60), Qt::LeftButton, Qt::AltModifier);
        // This move carries no Alt and is dropped all the same: what counts is the Alt recorded at
        // the press, not the move's own modifiers.
        move(&w, QPointF(70, 80), Qt::LeftButton);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(w.mouseC.pos.toPoint(), QPoint(10, 10));
        // Still the value from before the press, as the ignored moves shift nothing.
        QCOMPARE(w.mouseC.prevPos.toPoint(), QPoint(0, 0));
        // A release without Alt lets the next moves through again.
        release(&w, QPointF(12, 12), Qt::LeftButton);
        move(&w, QPointF(90, 95));
        QCOMPARE(moved.count(), 1);
        QCOMPARE(w.mouseC.pos.toPoint(), QPoint(90, 95));
    }

    // The same Alt drag that DispA holds back: McFrame reports the move and records its position.
    void altMoveForwardedByMcFrame()
    {
        McFrame w;
        w.resize(200, 200);
        QSignalSpy moved(&w.mouseC, &MouseC::mMoved);
        press(&w, QPointF(10, 10), Qt::LeftButton, Qt::AltModifier);
        move(&w, QPointF(50, 60), Qt::LeftButton, Qt::AltModifier);
        QCOMPARE(moved.count(), 1);
        QCOMPARE(w.mouseC.pos.toPoint(), QPoint(50, 60));
        QCOMPARE(w.mouseC.prevPos.toPoint(), QPoint(10, 10));
    }

    // A notch is 120 units of vertical angle delta, and the step is that delta divided by 120 and
    // cut toward zero: 180 gives 1, 119 gives 0 and -60 gives 0, not -1.
    void wheelSteps_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("step");
        QTest::newRow("one notch up") << QPoint(0, 120) << 1;
        QTest::newRow("one notch down") << QPoint(0, -120) << -1;
        QTest::newRow("two notches") << QPoint(0, 240) << 2;
        QTest::newRow("three down") << QPoint(0, -360) << -3;
        QTest::newRow("below a notch") << QPoint(0, 119) << 0;
        QTest::newRow("half down") << QPoint(0, -60) << 0;
        QTest::newRow("one and a half") << QPoint(0, 180) << 1;
        QTest::newRow("horizontal") << QPoint(120, 0) << 0;
    }
    void wheelSteps()
    {
        QFETCH(QPoint, delta);
        QFETCH(int, step);
        DispA d;
        McFrame f;
        McLabel l;
        // The two arrays run in parallel: mice[i] must belong to widgets[i].
        QWidget *widgets[] = {&d, &f, &l};
        MouseC *mice[] = {&d.mouseC, &f.mouseC, &l.mouseC};
        for (int i = 0; i < 3; ++i) {
            widgets[i]->resize(100, 100);
            move(widgets[i], QPointF(20, 30));
            QSignalSpy spy(mice[i], &MouseC::wMoved);
            wheel(widgets[i], QPointF(50, 50), delta);
            // The signal comes even when the step is 0, as in the "below a notch" and "horizontal"
            // rows.
            QCOMPARE(spy.count(), 1);
            QCOMPARE(spy.at(0).at(0).toInt(), step);
            QCOMPARE(mice[i]->pos.toPoint(), QPoint(20, 30)); // a wheel stores nothing
        }
    }

    // A double click writes its own dclick fields and modifiers, but leaves pos, prevPos and
    // pressed to the events around it. So pos stays at the last press, (31, 41), and not at (35,
    // 45), and only the release ends pressed.
    void doubleClickKeepsPosAndPressed()
    {
        DispA w;
        w.resize(200, 200);
        SignalLog log;
        log.watch(w.mouseC);
        // What Qt delivers for a double click: press, release, double click,
        // release.
        press(&w, QPointF(30, 40));
        release(&w, QPointF(30, 40));
        press(&w, QPointF(31, 41)); // a press inside the click
        doubleClick(&w, QPointF(35.5, 45.5), Qt::LeftButton, Qt::ControlModifier);
        const MouseC &m = w.mouseC;
        QCOMPARE(m.pos.toPoint(), QPoint(31, 41));
        QCOMPARE(m.prevPos.toPoint(), QPoint(30, 40));
        QVERIFY(m.pressed);
        QCOMPARE(m.dclickPos.toPoint(), QPoint(35, 45));
        QCOMPARE(m.dclickButton, int(Qt::LeftButton));
        QCOMPARE(m.dclickModifiers, int(Qt::ControlModifier));
        QCOMPARE(m.modifiers, int(Qt::ControlModifier));
        release(&w, QPointF(31, 41));
        QVERIFY(!m.pressed);
        QCOMPARE(log.seen, QStringList({"pressed", "released", "pressed", "dclicked", "released"}));
    }

    void enterLeaveOrder()
    {
        DispA w;
        w.resize(120, 80);
        w.show();
        // The posted repaints counted below need an exposed window. The flush after this carries
        // out the first paints, so they are not taken for the enter's.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        flushPaints();
        int paints = 0;
        connect(&w, &DispA::drawImage1, [&paints] { ++paints; });
        SignalLog log;
        log.watch(w.mouseC);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        send(&w, &enter);
        QVERIFY(w.mouseC.inside);
        // The specific signal comes before the combined one, on leaving as well as on entering.
        QCOMPARE(log.seen, QStringList({"entered", "enterleave 1"}));
        flushPaints();
        // At least one rather than exactly one, since the window system may ask for paints of its
        // own.
        QVERIFY(paints >= 1);

        paints = 0;
        QEvent leave(QEvent::Leave);
        send(&w, &leave);
        QVERIFY(!w.mouseC.inside);
        QCOMPARE(log.seen, QStringList({"entered", "enterleave 1", "leaved", "enterleave 0"}));
        flushPaints();
        QVERIFY(paints >= 1);
    }

    void mouseEventsRepaintDispA()
    {
        DispA w;
        w.resize(120, 80);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        flushPaints();
        int paints = 0;
        connect(&w, &DispA::drawImage2, [&paints] { ++paints; });
        move(&w, QPointF(10, 10));
        flushPaints();
        QVERIFY(paints >= 1);
        paints = 0;
        wheel(&w, QPointF(10, 10), QPoint(0, 120));
        flushPaints();
        QVERIFY(paints >= 1);
        // An ignored move schedules nothing.
        press(&w, QPointF(10, 10), Qt::LeftButton, Qt::AltModifier);
        // The Alt press schedules a repaint itself; it has to be carried out before the counter is
        // reset, or it would be blamed on the move.
        flushPaints();
        paints = 0;
        move(&w, QPointF(20, 20), Qt::LeftButton, Qt::AltModifier);
        flushPaints();
        QCOMPARE(paints, 0);
    }

    void dispAConstruction()
    {
        DispA w;
        QCOMPARE(w.frameShape(), QFrame::StyledPanel);
        // Without tracking, Qt sends moves only while a button is held.
        QVERIFY(w.hasMouseTracking());
        QCOMPARE(w.background, QColor(255, 255, 255));
        // The coordinates are tied to the widget's own mouseC from construction on;
        // dispADrivesItsCoord depends on that link.
        QCOMPARE(w.coord.mouse.data(), &w.mouseC);
        QCOMPARE(w.getCoord(), &w.coord);
        QCOMPARE(w.getMouseC(), &w.mouseC);
    }

    void dispAPaint600x400()
    {
        DispA w;
        w.resize(600, 400);
        QStringList order;
        QPainter *first = nullptr;
        QPainter *second = nullptr;
        connect(&w, &DispA::drawImage1, [&](QPainter *p) {
            order << "1";
            first = p;
            // The screen rectangle is already set when the owner paints.
            QCOMPARE(w.coord.sy0, 400.0);
        });
        connect(&w, &DispA::drawImage2, [&](QPainter *p) {
            order << "2";
            second = p;
        });
        w.coord.setDataRange(7000, 0, 7400, 2);
        // grab() paints the widget at once and without showing it, so both signals have fired when
        // it returns.
        const QImage img = w.grab().toImage();
        QCOMPARE(order, QStringList({"1", "2"}));
        QVERIFY(first != nullptr);
        // Both signals carry the same painter. The pointers may be compared here but no longer
        // used, as the paint is over.
        QCOMPARE(first, second);
        QCOMPARE(w.coord.sx0, 0.0);
        // The screen's y runs downward and the data's upward, so the lower data edge lies at 400
        // and the upper one at 0.
        QCOMPARE(w.coord.sy0, 400.0);
        QCOMPARE(w.coord.sx1, 600.0);
        QCOMPARE(w.coord.sy1, 0.0);
        QCOMPARE(w.coord.px0, 0.0); // no margins unless the owner applies them
        QCOMPARE(w.coord.py0, 400.0);
        // The data range survives the paint.
        QCOMPARE(w.coord.x0, 7000.0);
        QCOMPARE(w.coord.y1, 2.0);
        // Background everywhere, no frame line.
        QCOMPARE(img.pixelColor(0, 0), QColor(255, 255, 255));
        // The last pixel of a 600 by 400 image; with (0, 0) it shows that the styled panel's
        // border is not drawn at the corners.
        QCOMPARE(img.pixelColor(599, 399), QColor(255, 255, 255));
        QCOMPARE(img.pixelColor(300, 200), QColor(255, 255, 255));
    }

    void dispABackgroundColour()
    {
        DispA w;
        w.resize(50, 40);
        // A plain member without a setter: setting it is enough, because the colour is read when
        // the widget paints.
        w.background = QColor(10, 20, 30);
        const QImage img = w.grab().toImage();
        QCOMPARE(img.pixelColor(0, 0), QColor(10, 20, 30));
        QCOMPARE(img.pixelColor(25, 20), QColor(10, 20, 30));
    }

    void dispADrivesItsCoord()
    {
        DispA w;
        w.resize(600, 400);
        // Painting is what sets the screen rectangle, so this has to precede the drag. With the
        // data range below, one pixel is then one data unit.
        w.grab(); // screen rectangle 0, 400, 600, 0
        w.coord.setDataRange(0, 0, 600, 400);
        // Attached after setDataRange, so only what the mouse causes is counted.
        QSignalSpy updated(&w.coord, &ChCoord::updated);
        press(&w, QPointF(100, 100), Qt::LeftButton, Qt::ShiftModifier);
        move(&w, QPointF(150, 100), Qt::LeftButton, Qt::ShiftModifier);
        // A Shift drag moves the range against the mouse: 50 pixels to the right turn 0 to 600
        // into -50 to 550.
        QCOMPARE(w.coord.x0, -50.0);
        QCOMPARE(w.coord.x1, 550.0);
        QCOMPARE(updated.count(), 2);
    }

    void mcFramePaintsFrameFirst()
    {
        McFrame w;
        w.resize(60, 40);
        w.setFrameShape(QFrame::Box);
        w.setLineWidth(3);
        QSignalSpy draws(&w, &McFrame::draw);
        // The owner covers everything; had the frame come after, its lines would
        // show on top.
        connect(&w, &McFrame::draw, [&w](QPainter *p) { p->fillRect(w.rect(), QColor(200, 0, 0)); });
        const QImage img = w.grab().toImage();
        QCOMPARE(draws.count(), 1);
        QCOMPARE(img.pixelColor(0, 0), QColor(200, 0, 0));
        // Inside the 3 pixel frame line on the left edge, where a frame painted later would show.
        QCOMPARE(img.pixelColor(1, 20), QColor(200, 0, 0));
        QCOMPARE(img.pixelColor(30, 20), QColor(200, 0, 0));
    }

    void mcFrameDrawsItsFrame()
    {
        // Without an owner painting, the frame itself is visible.
        McFrame w;
        w.resize(60, 40);
        w.setFrameShape(QFrame::Box);
        w.setFrameShadow(QFrame::Plain);
        w.setLineWidth(3);
        QPalette pal = w.palette();
        // Qt draws a plain box frame in the WindowText colour, so a distinct blue makes the line
        // easy to tell from the background.
        pal.setColor(QPalette::WindowText, QColor(0, 0, 200));
        w.setPalette(pal);
        const QImage img = w.grab().toImage();
        QCOMPARE(img.pixelColor(1, 20), QColor(0, 0, 200));
    }

    // A mouse event left ignored goes on to the parent widget, so one press is recorded twice, by
    // the child and then by its parent. With the child at (50, 60), its (10, 5) is the parent's
    // (60, 65).
    void mcFramePassesEventsToParent()
    {
        McFrame parent;
        parent.resize(200, 200);
        // Owned by its parent, which deletes it. The logs are declared later and so are gone
        // before either frame is destroyed.
        auto *child = new McFrame(&parent);
        child->setGeometry(50, 60, 100, 20);
        QVERIFY(parent.hasMouseTracking());
        SignalLog childLog, parentLog;
        childLog.watch(child->mouseC);
        parentLog.watch(parent.mouseC);
        press(child, QPointF(10, 5));
        move(child, QPointF(10, 2), Qt::LeftButton);
        release(child, QPointF(10, 2));
        QCOMPARE(childLog.seen, QStringList({"pressed", "moved", "released"}));
        QCOMPARE(parentLog.seen, QStringList({"pressed", "moved", "released"}));
        QCOMPARE(child->mouseC.pressPos.toPoint(), QPoint(10, 5));
        // The parent sees the event in its own coordinates.
        QCOMPARE(parent.mouseC.pressPos.toPoint(), QPoint(60, 65));
        QCOMPARE(parent.mouseC.pos.toPoint(), QPoint(60, 62));
        QCOMPARE(parent.mouseC.releasePos.toPoint(), QPoint(60, 62));
    }

    void doubleClickOnMcFrameIsNotAPress()
    {
        // QWidget's own double-click handler would report a press as well.
        McFrame f;
        McLabel l;
        QWidget *widgets[] = {&f, &l};
        MouseC *mice[] = {&f.mouseC, &l.mouseC};
        for (int i = 0; i < 2; ++i) {
            widgets[i]->resize(100, 100);
            SignalLog log;
            log.watch(*mice[i]);
            press(widgets[i], QPointF(30, 40));
            release(widgets[i], QPointF(30, 40));
            doubleClick(widgets[i], QPointF(32, 42));
            QCOMPARE(mice[i]->pos.toPoint(), QPoint(30, 40));
            // Stays false through the double click, so the release that follows is logged without
            // a press of its own.
            QVERIFY(!mice[i]->pressed);
            QCOMPARE(mice[i]->dclickPos.toPoint(), QPoint(32, 42));
            release(widgets[i], QPointF(32, 42));
            QCOMPARE(log.seen, QStringList({"pressed", "released", "dclicked", "released"}));
        }
    }

    void mcFrameEnterLeave()
    {
        McFrame w;
        SignalLog log;
        log.watch(w.mouseC);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        send(&w, &enter);
        QVERIFY(w.mouseC.inside);
        QEvent leave(QEvent::Leave);
        send(&w, &leave);
        QVERIFY(!w.mouseC.inside);
        QCOMPARE(log.seen, QStringList({"entered", "enterleave 1", "leaved", "enterleave 0"}));
        QCOMPARE(w.getMouseC(), &w.mouseC);
    }

    void mcLabel()
    {
        McLabel l;
        QCOMPARE(l.text(), QString());
        QVERIFY(l.hasMouseTracking());
        // A call by name succeeds only if setText is known to the meta-object system, as a slot or
        // an invokable method.
        QVERIFY(QMetaObject::invokeMethod(&l, "setText", Q_ARG(QString, QStringLiteral("W-123"))));
        QCOMPARE(l.text(), QStringLiteral("W-123"));
        l.resize(100, 20);
        SignalLog log;
        log.watch(l.mouseC);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        send(&l, &enter);
        move(&l, QPointF(5.5, 6.5));
        press(&l, QPointF(7, 8), Qt::RightButton);
        release(&l, QPointF(9, 10), Qt::RightButton);
        doubleClick(&l, QPointF(11, 12));
        wheel(&l, QPointF(5, 5), QPoint(0, -120));
        QEvent leave(QEvent::Leave);
        send(&l, &leave);
        QCOMPARE(log.seen,
                 QStringList({"entered", "enterleave 1", "moved", "pressed", "released", "dclicked", "wheel -1",
                              "leaved", "enterleave 0"}));
        // The position of the release: neither the double click at (11, 12) nor the wheel at (5,
        // 5) changes pos.
        QCOMPARE(l.mouseC.pos.toPoint(), QPoint(9, 10));
        QCOMPARE(l.mouseC.pressButton, int(Qt::RightButton));
        QCOMPARE(l.mouseC.dclickPos.toPoint(), QPoint(11, 12));
        QCOMPARE(l.getMouseC(), &l.mouseC);
    }

    void mcLabelTextSignalConnects()
    {
        // Usable as a slot for any QString signal.
        McLabel l;
        // Any QObject will do as a source here, because objectNameChanged carries a QString.
        QObject probe;
        connect(&probe, &QObject::objectNameChanged, &l, &McLabel::setText);
        probe.setObjectName("Cu K");
        QCOMPARE(l.text(), QStringLiteral("Cu K"));
    }

    void promotedInAForm()
    {
        QWidget host;
        Ui_Promoted ui;
        // setupUi creates the widgets as descendants of host, which owns them; ui only holds
        // pointers and must not be used once host is gone.
        ui.setupUi(&host);
        QCOMPARE(ui.ID->text(), QStringLiteral("an id"));
        QCOMPARE(ui.SepLine->frameShape(), QFrame::HLine);
        QCOMPARE(ui.ViewA->frameShadow(), QFrame::Sunken);
        QVERIFY(ui.DataDropArea->acceptDrops());
        QSignalSpy entered(&ui.ID->mouseC, &MouseC::mEnterLeave);
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        send(ui.ID, &enter);
        QCOMPARE(entered.count(), 1);
        // The link between coord and mouseC must also hold for a widget that the form creates.
        QCOMPARE(ui.ViewA->coord.mouse.data(), &ui.ViewA->mouseC);
    }
};

// Widgets need a QApplication, which this main creates before it runs the tests.
QTEST_MAIN(TestMouseWidgets)
#include "tst_mousewidgets.moc"
