// The periodic-table dialog, its button controller and the element button.
#include "elements/gui/buttonsctrl.h"
#include "elements/gui/periodictable.h"
#include "testsupport/formchild.h"
#include "elements/gui/selb.h"
#include "elements/gui/stylecolor.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// Where the form puts element z: (grid 1 or 2, row, column).
struct Cell
{
    // Rows and columns count from 0, as in QGridLayout. Grid 0 means that the element has no
    // place.
    int grid, row, column;
};

// Works out the place from the shape of the periodic table alone, so the form is checked against a
// rule and not against a copy of itself.
Cell expectedCell(int z)
{
    // Columns 1 to 15 of the second grid, because column 0 holds the row's label: 57 goes to
    // column 1 and 71 to column 15.
    if (z >= 57 && z <= 71)
        return {2, 0, z - 56};
    if (z >= 89 && z <= 103)
        return {2, 1, z - 88};
    struct Period
    {
        int first, last;
    };
    // First and last atomic number of each period. The last one ends at 112, the highest number
    // that has a button.
    const Period periods[] = {{1, 2}, {3, 10}, {11, 18}, {19, 36}, {37, 54}, {55, 86}, {87, 112}};
    for (int p = 0; p < 7; ++p) {
        if (z < periods[p].first || z > periods[p].last)
            continue;
        // Offset of the element within its period, from 0.
        const int k = z - periods[p].first;
        int group;
        // The group is counted from 1. H and He stand at the two ends of the row. Boron, with k =
        // 2, goes to group 13, past the gap in the short periods. Periods 4 and 5 fill all 18
        // groups. In the last two, 14 of the 15 separated elements are taken off: hafnium, with k
        // = 17, gets group 4.
        if (p == 0)
            group = z == 1 ? 1 : 18;
        else if (p <= 2)
            group = k < 2 ? k + 1 : k + 11;
        else if (p <= 4)
            group = k + 1;
        else
            group = k < 2 ? k + 1 : k - 14 + 1;
        return {1, p, group - 1};
    }
    // Reached only by numbers outside 1 to 112.
    return {0, -1, -1};
}

// QSignalSpy cannot record the controller's QList<bool>& argument; count
// the emissions and keep a copy of the last list instead.
struct StatsCounter
{
    // The connection keeps a pointer to this object, so it must not be copied or moved, and the
    // controller must not emit after it is gone. The tests declare it after the controller for
    // that reason.
    explicit StatsCounter(ButtonsCtrl *ctrl)
    {
        QObject::connect(ctrl, &ButtonsCtrl::newStats, ctrl, [this](QList<bool> &s) {
            ++count;
            // Copies the list, since the signal passes a reference to one owned elsewhere.
            last = s;
        });
    }
    int count = 0;
    QList<bool> last;
};

QStringList names(const QList<EnergyPoint> &eps)
{
    QStringList n;
    for (const EnergyPoint &e : eps)
        n << e.name;
    return n;
}

} // namespace

class TstPeriodicTable : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void formLayout();
    void formObjects();
    void builtState();
    void tooltips();
    void pickerClickOnIron();
    void selectNewBOutOfRange_data();
    void selectNewBOutOfRange();
    void ownerSelectsConfiguredElement();
    void multiModeToggleAndAll();
    void ironAndCopperLines();
    void colorRange();

    void ctrlSingleModeEmitsMiddleOnce();
    void ctrlConnectsEachButtonOnce();
    void ctrlStyles();
    void selbSignals();
};

// Qt Test calls this before the other tests. That matters here, because the table is shared by the
// whole process and can be seen empty only until the first dialog is built.
void TstPeriodicTable::initTestCase()
{
    // Lets the signal spies store the list that newStats carries and hand it back as a QVariant.
    qRegisterMetaType<QList<EnergyPoint>>();
    // A dialog built before anyone loaded the table loads it itself.
    QVERIFY(xrayData().isEmpty());
    PeriodicTable first;
    // One record for each element from H to Cf. The buttons from 99 to 112 have none.
    QCOMPARE(xrayData().size(), 98);
    QCOMPARE(formChild<QAbstractButton>(first, "PB026")->text(), QStringLiteral("Fe"));
    // The tooltips come with the first showing.
    QVERIFY(formChild<QAbstractButton>(first, "PB026")->toolTip().isEmpty());
    first.show();
    QVERIFY(formChild<QAbstractButton>(first, "PB026")->toolTip().startsWith(QStringLiteral("Fe\n")));
    QCOMPARE(loadBuiltInXrayData().size(), 98);
}

// Looks up every button by its object name and checks its place in the grid, its index in the
// controller and its symbol.
void TstPeriodicTable::formLayout()
{
    PeriodicTable pt;
    QSet<QString> symbols;
    for (int z = 1; z <= 112; ++z) {
        // Three digits with leading zeros, so element 26 is "PB026".
        const QString name = QStringLiteral("PB%1").arg(z, 3, 10, QLatin1Char('0'));
        auto *b = pt.findChild<SelB *>(name);
        QVERIFY2(b, qPrintable(name));
        QCOMPARE(b->maximumWidth(), 31);
        // The controller counts from 0, so element z has index z - 1. The other tests rely on this
        // shift too: 25 is Fe and 28 is Cu.
        QCOMPARE(pt.buttonsCtrl.button(z - 1), b);
        const Cell want = expectedCell(z);
        QGridLayout *grid =
            want.grid == 1 ? formChild<QGridLayout>(pt, "gridLayout") : formChild<QGridLayout>(pt, "gridLayout_2");
        const int index = grid->indexOf(b);
        // indexOf() returns -1 if the button is in the other grid, and getItemPosition() needs a
        // valid index.
        QVERIFY2(index >= 0, qPrintable(name));
        int row, column, rowSpan, columnSpan;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QCOMPARE(row, want.row);
        QCOMPARE(column, want.column);
        QVERIFY(!b->text().isEmpty());
        symbols.insert(b->text());
    }
    // A set drops duplicates, so 112 entries mean that no symbol appears twice.
    QCOMPARE(symbols.size(), 112); // every button its own symbol
    QCOMPARE(formChild<QAbstractButton>(pt, "PB026")->text(), QStringLiteral("Fe"));
    QCOMPARE(formChild<QAbstractButton>(pt, "PB112")->text(), QStringLiteral("Cn"));
    QCOMPARE(formChild<QAbstractButton>(pt, "PB099")->text(), QStringLiteral("Es"));
    // 18 groups in 7 periods plus two separated rows of 15.
    QCOMPARE(formChild<QGridLayout>(pt, "gridLayout")->rowCount(), 7);
    QCOMPARE(formChild<QGridLayout>(pt, "gridLayout")->columnCount(), 18);
    // The 112 buttons less the 30 in the separated rows, plus two labels: 84 items.
    QCOMPARE(formChild<QGridLayout>(pt, "gridLayout")->count(), 112 - 30 + 2);
    QCOMPARE(formChild<QGridLayout>(pt, "gridLayout_2")->count(), 30 + 2);
    int row, column, rs, cs;
    formChild<QGridLayout>(pt, "gridLayout")
        ->getItemPosition(formChild<QGridLayout>(pt, "gridLayout")->indexOf(formChild<QLabel>(pt, "label_3")), &row,
                          &column, &rs, &cs);
    // The point is (column, row). The label fills the gap in group 3 of period 6, where elements
    // 57 to 71 have been taken out; label_4 does the same one row below.
    QCOMPARE(QPoint(column, row), QPoint(2, 5));
    formChild<QGridLayout>(pt, "gridLayout")
        ->getItemPosition(formChild<QGridLayout>(pt, "gridLayout")->indexOf(formChild<QLabel>(pt, "label_4")), &row,
                          &column, &rs, &cs);
    QCOMPARE(QPoint(column, row), QPoint(2, 6));
    formChild<QGridLayout>(pt, "gridLayout_2")
        ->getItemPosition(formChild<QGridLayout>(pt, "gridLayout_2")->indexOf(formChild<QLabel>(pt, "label")), &row,
                          &column, &rs, &cs);
    // In the second grid the labels stand in column 0, in front of the buttons of their row.
    QCOMPARE(QPoint(column, row), QPoint(0, 0));
    formChild<QGridLayout>(pt, "gridLayout_2")
        ->getItemPosition(formChild<QGridLayout>(pt, "gridLayout_2")->indexOf(formChild<QLabel>(pt, "label_2")), &row,
                          &column, &rs, &cs);
    QCOMPARE(QPoint(column, row), QPoint(0, 1));
    QCOMPARE(formChild<QLabel>(pt, "label_3")->text(), QStringLiteral("*1"));
    QCOMPARE(formChild<QLabel>(pt, "label_2")->text(), QStringLiteral("*2"));
}

void TstPeriodicTable::formObjects()
{
    PeriodicTable pt;
    QCOMPARE(pt.windowTitle(), QStringLiteral("Periodic Table"));
    QCOMPARE(formChild<QPushButton>(pt, "SetAll")->text(), QStringLiteral("All"));
    QCOMPARE(formChild<QPushButton>(pt, "SetNone")->text(), QStringLiteral("None"));
    QCOMPARE(formChild<QPushButton>(pt, "Close")->text(), QStringLiteral("Close"));
    QCOMPARE(formChild<QRadioButton>(pt, "KEdge")->text(), QStringLiteral("K"));
    QCOMPARE(formChild<QRadioButton>(pt, "L3Edge")->text(), QStringLiteral("L3"));
    QVERIFY(pt.parentWidget() == nullptr);
    // The edge choice: one exclusive group, K checked.
    QVERIFY(formChild<QRadioButton>(pt, "KEdge")->isChecked());
    // The edge choice is hidden in a new dialog, so it has to be shown before a button in it can
    // be clicked.
    formChild<QWidget>(pt, "Holes")->show();
    pt.show();
    QTest::mouseClick(formChild<QRadioButton>(pt, "L2Edge"), Qt::LeftButton);
    QVERIFY(formChild<QRadioButton>(pt, "L2Edge")->isChecked());
    QVERIFY(!formChild<QRadioButton>(pt, "KEdge")->isChecked());
    // The group must report the clicked button by its id, which is 2 for L2.
    QCOMPARE(pt.edgeGroup->checkedId(), 2);
    // Close hides the window.
    QTest::mouseClick(formChild<QPushButton>(pt, "Close"), Qt::LeftButton);
    QVERIFY(!pt.isVisible());
}

// The state of a dialog that was only built, before the owner calls setMode().
void TstPeriodicTable::builtState()
{
    PeriodicTable pt;
    QVERIFY(formChild<QWidget>(pt, "AllNoneBs")->isHidden());
    QVERIFY(formChild<QWidget>(pt, "Holes")->isHidden());
    QVERIFY(!pt.stayOpen);
    // Still 1, although the button that is on belongs to element 57.
    QCOMPARE(pt.selectedNumber, 1);
    QCOMPARE(pt.groups, QList<int>(112, 0));
    QVERIFY(pt.buttonsCtrl.isSingleMode());
    // Picker mode after building: the middle button (index 56) is the one on.
    for (int i = 0; i < 112; ++i) {
        // The middle is half the number of buttons: 112 / 2 = 56.
        QCOMPARE(pt.buttonsCtrl.stat(i), i == 56);
        // The checked state is the reverse of the controller's: a button that is on is unchecked
        // and looks raised, one that is off is checked and looks pressed in. Every test below that
        // reads isChecked() depends on this.
        QCOMPARE(pt.buttonsCtrl.button(i)->isChecked(), i != 56);
        // The form's colours are replaced by the platform look.
        QVERIFY(pt.buttonsCtrl.button(i)->styleSheet().isEmpty());
    }
}

void TstPeriodicTable::tooltips()
{
    PeriodicTable pt;
    // The texts are filled in on the first showing, so without this call they would be empty.
    pt.show();
    QCOMPARE(formChild<QAbstractButton>(pt, "PB026")->toolTip(),
             QStringLiteral("Fe\n Edges:\n   K: 7.112 keV\n   L1: 0.8446 keV\n   L2: 0.7199 keV\n"
                            "   L3: 0.7068 keV\n\n Fluo Lines:\n   Ka3: 6.2674 keV\n   Ka2: 6.3921 keV\n"
                            "   Ka1: 6.4052 keV\n   Kb3: 7.0593 keV\n   Kb1: 7.0593 keV\n   Kb5: 7.11 keV\n"
                            "   Lb4: 0.7919 keV\n   Lb3: 0.7919 keV\n   Ln: 0.6286 keV\n   Lb1: 0.7179 keV\n"
                            "   LI: 0.6155 keV\n   La2: 0.7048 keV\n   La1: 0.7048 keV\n"));
    // Np has its published edges and lines (an older table had no edges
    // for Np to Cf); H only its K edge.
    const QString np = formChild<QAbstractButton>(pt, "PB093")->toolTip();
    QVERIFY(np.startsWith(QStringLiteral("Np\n Edges:\n   K: 118.669 keV\n")));
    QVERIFY(np.contains(QStringLiteral("\n Fluo Lines:\n   Ka3: ")));
    // Hydrogen has no lines, but the heading for them is printed all the same.
    QCOMPARE(formChild<QAbstractButton>(pt, "PB001")->toolTip(),
             QStringLiteral("H\n Edges:\n   K: 0.0136 keV\n\n Fluo Lines:\n"));
    // Not in the table: the form's symbol, no tooltip.
    for (int z = 99; z <= 112; ++z)
        QVERIFY(pt.buttonsCtrl.button(z - 1)->toolTip().isEmpty());
    // Running it again replaces rather than extends.
    const QString before = formChild<QAbstractButton>(pt, "PB029")->toolTip();
    pt.fillElementInfo();
    QCOMPARE(formChild<QAbstractButton>(pt, "PB029")->toolTip(), before);
}

void TstPeriodicTable::pickerClickOnIron()
{
    PeriodicTable pt;
    // Called before the spy exists, because setMode(0) itself reports the middle element.
    pt.setMode(0);
    pt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pt));
    QSignalSpy spy(&pt, &PeriodicTable::selected);
    QTest::mouseClick(formChild<QAbstractButton>(pt, "PB026"), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 26);
    // In picker mode one choice completes the dialog, so it closes itself.
    QVERIFY(!pt.isVisible());
    QCOMPARE(pt.selectedNumber, 26);
    for (int i = 0; i < 112; ++i) {
        QCOMPARE(pt.buttonsCtrl.stat(i), i == 25);
        QCOMPARE(pt.buttonsCtrl.button(i)->isChecked(), i != 25); // only Fe raised
    }
    // Clicking the element that is already on reports it again.
    pt.show();
    // The click checks the button, which would show it as off. The controller has to uncheck it
    // again and still report the choice.
    QTest::mouseClick(formChild<QAbstractButton>(pt, "PB026"), Qt::LeftButton);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 26);
    // Unchecked again, so Fe is still shown as on.
    QVERIFY(!formChild<QAbstractButton>(pt, "PB026")->isChecked());
    // Elements outside the table still report their number.
    QTest::mouseClick(formChild<QAbstractButton>(pt, "PB112"), Qt::LeftButton);
    QCOMPARE(spy.count(), 3);
    // The number comes from the button's position and needs no record in the table.
    QCOMPARE(spy.at(2).at(0).toInt(), 112);
}

// -1 and 112 lie just outside the valid indexes 0 to 111. Both modes are tried, since they react
// to a choice in different ways.
void TstPeriodicTable::selectNewBOutOfRange_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("index");
    QTest::newRow("picker -1") << 0 << -1;
    QTest::newRow("picker 112") << 0 << 112;
    QTest::newRow("multi -1") << 1 << -1;
    QTest::newRow("multi 112") << 1 << 112;
}

void TstPeriodicTable::selectNewBOutOfRange()
{
    QFETCH(int, mode);
    QFETCH(int, index);
    PeriodicTable pt;
    pt.setMode(mode);
    // The state after setMode() is the one that must survive. The spies are also created after
    // that call, so its own reports are not counted.
    const QList<bool> before = pt.buttonsCtrl.states();
    QSignalSpy ctrlSelected(&pt.buttonsCtrl, &ButtonsCtrl::selected);
    StatsCounter ctrlStats(&pt.buttonsCtrl);
    QSignalSpy selected(&pt, &PeriodicTable::selected);
    QSignalSpy stats(&pt, &PeriodicTable::newStats);
    pt.buttonsCtrl.selectNewB(index);
    // The second way to change a button has to ignore a bad index as well.
    pt.buttonsCtrl.setStat(index, true);
    QCOMPARE(ctrlSelected.count(), 0);
    QCOMPARE(ctrlStats.count, 0);
    QCOMPARE(selected.count(), 0);
    QCOMPARE(stats.count(), 0);
    // Nothing may be reported, and no button may have changed either.
    QCOMPARE(pt.buttonsCtrl.states(), before);
}

void TstPeriodicTable::ownerSelectsConfiguredElement()
{
    PeriodicTable pt;
    QSignalSpy spy(&pt, &PeriodicTable::selected);
    pt.setMode(0); // reports the middle element (57) once
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 57);
    const ElementRecord cu = xrayData().resolveElement("Cu");
    // The way an owner presets an element: look up the record and pass its number less one. Cu is
    // 29, so index 28 is chosen.
    pt.buttonsCtrl.selectNewB(cu.atomicNumber - 1);
    // A choice made by code is reported just like a click.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toInt(), 29);
    QCOMPARE(pt.selectedNumber, 29);
    QVERIFY(pt.buttonsCtrl.stat(28));
    // The middle button has gone off; in picker mode exactly one is on.
    QCOMPARE(pt.buttonsCtrl.states().count(true), 1);
}

void TstPeriodicTable::multiModeToggleAndAll()
{
    PeriodicTable pt;
    pt.setMode(1);
    pt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pt));
    QVERIFY(!formChild<QWidget>(pt, "AllNoneBs")->isHidden());
    QVERIFY(pt.stayOpen);
    QVERIFY(!pt.buttonsCtrl.isSingleMode());
    // Entering multi mode turns every button on.
    QCOMPARE(pt.buttonsCtrl.states().count(true), 112);
    QCOMPARE(pt.stats.count(true), 112); // setMode reported the states

    // Created after setMode(), so that only the clicks below are counted.
    QSignalSpy spy(&pt, &PeriodicTable::newStats);
    QTest::mouseClick(formChild<QAbstractButton>(pt, "PB026"), Qt::LeftButton); // Fe was on: now off
    QCOMPARE(spy.count(), 1);
    QVERIFY(!pt.buttonsCtrl.stat(25));
    QVERIFY(formChild<QAbstractButton>(pt, "PB026")->isChecked());
    // The dialog turns the controller's on and off states into the emission lines of the elements
    // that are on, named symbol-line, and sends those.
    const QList<EnergyPoint> eps = spy.last().at(0).value<QList<EnergyPoint>>();
    // Without this the loop would also pass on an empty list.
    QVERIFY(!eps.isEmpty());
    for (const EnergyPoint &e : eps)
        QVERIFY2(!e.name.startsWith(QLatin1String("Fe-")), qPrintable(e.name));
    // Only Fe was taken out; the lines of the other elements are still there.
    QVERIFY(names(eps).contains("Cu-Ka1"));
    QVERIFY(pt.isVisible()); // multi mode stays open

    QTest::mouseClick(formChild<QAbstractButton>(pt, "PB026"), Qt::LeftButton); // and on again
    QVERIFY(pt.buttonsCtrl.stat(25));
    QVERIFY(names(spy.last().at(0).value<QList<EnergyPoint>>()).contains("Fe-Ka1"));

    // Called directly first and through its button further down; both must switch everything off.
    pt.setNone();
    QCOMPARE(pt.buttonsCtrl.states().count(true), 0);
    // The list kept by the dialog is rebuilt as well, not only the one sent with the signal.
    QVERIFY(pt.linePoints.isEmpty());
    QTest::mouseClick(formChild<QPushButton>(pt, "SetAll"), Qt::LeftButton);
    QCOMPARE(pt.buttonsCtrl.states().count(true), 112);
    for (int i = 0; i < 112; ++i)
        QVERIFY(!pt.buttonsCtrl.button(i)->isChecked());
    // The dialog's own copy of the states has to follow the controller.
    QCOMPARE(pt.stats.count(true), 112);
    QTest::mouseClick(formChild<QPushButton>(pt, "SetNone"), Qt::LeftButton);
    QCOMPARE(pt.buttonsCtrl.states().count(true), 0);
    for (int i = 0; i < 112; ++i)
        QVERIFY(pt.buttonsCtrl.button(i)->isChecked());
}

void TstPeriodicTable::ironAndCopperLines()
{
    PeriodicTable pt;
    pt.setMode(1);
    // Starts with everything off, so the two elements chosen next are the only ones that are on.
    pt.setNone();
    QSignalSpy spy(&pt, &PeriodicTable::newStats);
    pt.buttonsCtrl.selectNewB(25);
    pt.buttonsCtrl.selectNewB(28);
    // Each choice reports once; the second report already covers both elements.
    QCOMPARE(spy.count(), 2);
    const QList<EnergyPoint> eps = spy.last().at(0).value<QList<EnergyPoint>>();
    // 13 lines for Fe and 13 for Cu.
    QCOMPARE(eps.size(), 13 + 13);
    QCOMPARE(eps.first().name, QStringLiteral("Fe-LI"));
    // The lines of both elements are merged in order of energy: the lowest is an L line of Fe, the
    // highest a K line of Cu, both in keV.
    QCOMPARE(eps.first().energy, 0.6155);
    QCOMPARE(eps.last().name, QStringLiteral("Cu-Kb5"));
    QCOMPARE(eps.last().energy, 8.974);
    // Equal neighbours are allowed, because some lines share an energy: Kb3 and Kb1 of Fe are both
    // 7.0593 keV.
    for (int i = 1; i < eps.size(); ++i)
        QVERIFY(eps[i - 1].energy <= eps[i].energy);
    QCOMPARE(names(pt.linePoints), names(eps));
}

void TstPeriodicTable::colorRange()
{
    PeriodicTable pt;
    // Either end may be a symbol or a number given as text, and both ends are included: Fe to 29
    // covers indexes 25 to 28.
    pt.colorRange("Fe", "29", 3, "rgb(10, 20, 30)");
    const QString style = QStringLiteral("background-color: rgb(10, 20, 30);");
    for (int i = 0; i < 112; ++i) {
        const bool in = i >= 25 && i <= 28;
        QCOMPARE(pt.groups[i], in ? 3 : 0);
        QCOMPARE(pt.buttonsCtrl.style(i), in ? style : QString());
        QCOMPARE(pt.buttonsCtrl.button(i)->styleSheet(), in ? style : QString());
    }
    // An element that is off shows its colour darkened.
    pt.buttonsCtrl.setStat(26, false);
    QCOMPARE(formChild<QAbstractButton>(pt, "PB027")->styleSheet(),
             QStringLiteral("background-color: rgb(9, 18, 27);"));
    // Unknown ends touch only indexes 0 to 111.
    pt.colorRange("Xx", "2", 5, "red");
    QCOMPARE(pt.groups[0], 5);
    QCOMPARE(pt.groups[1], 5);
    QCOMPARE(pt.groups[2], 0);
    QCOMPARE(formChild<QAbstractButton>(pt, "PB001")->styleSheet(), QStringLiteral("background-color: red;"));
    pt.colorRange("Cu", "Fe", 7, "blue"); // reversed range: nothing
    // Keeps group 3 from the first call.
    QCOMPARE(pt.groups[25], 3);
}

void TstPeriodicTable::ctrlSingleModeEmitsMiddleOnce()
{
    // Owns the buttons and is declared before the controller, so it is destroyed after it and the
    // buttons outlive their controller.
    QWidget parent;
    QList<QAbstractButton *> list;
    for (int i = 0; i < 5; ++i) {
        auto *b = new QPushButton(&parent);
        b->setCheckable(true);
        list << b;
    }
    ButtonsCtrl ctrl;
    ctrl.setButtons(list);
    // Handing over the buttons alone switches none of them on.
    QCOMPARE(ctrl.states(), QList<bool>(5, false));
    QSignalSpy selected(&ctrl, &ButtonsCtrl::selected);
    StatsCounter stats(&ctrl);
    ctrl.setSingleMode(true);
    QCOMPARE(selected.count(), 1);
    // Five buttons, so the middle one is 5 / 2 = 2.
    QCOMPARE(selected.at(0).at(0).toInt(), 2);
    // Single mode reports through selected and leaves newStats silent.
    QCOMPARE(stats.count, 0);
    QCOMPARE(ctrl.states(), (QList<bool>{false, false, true, false, false}));
    for (int i = 0; i < 5; ++i)
        QCOMPARE(list[i]->isChecked(), i != 2);

    // Leaving single mode turns everything on and reports the whole list once, not once for each
    // button.
    ctrl.setSingleMode(false);
    QCOMPARE(stats.count, 1);
    QCOMPARE(stats.last, QList<bool>(5, true));
    QCOMPARE(selected.count(), 1);
    QCOMPARE(ctrl.states(), QList<bool>(5, true));
    for (QAbstractButton *b : list)
        QVERIFY(!b->isChecked());
}

void TstPeriodicTable::ctrlConnectsEachButtonOnce()
{
    QWidget parent;
    QList<QAbstractButton *> list;
    for (int i = 0; i < 4; ++i) {
        auto *b = new QPushButton(&parent);
        b->setCheckable(true);
        list << b;
    }
    ButtonsCtrl ctrl;
    ctrl.setButtons(list);
    // The repeated calls are the point of the test: a second connection to the same button would
    // report each click twice.
    ctrl.setButtons(list);
    ctrl.setSingleMode(true);
    ctrl.setSingleMode(true);
    // Moves the choice away from the middle before the spy starts, so that button 3 is off and its
    // toggle is a real change.
    ctrl.selectNewB(1);
    QSignalSpy selected(&ctrl, &ButtonsCtrl::selected);
    list[3]->toggle(); // what a click does
    // One report only, although button 1 changes its checked state as well when it goes off.
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toInt(), 3);
    QCOMPARE(ctrl.states(), (QList<bool>{false, false, false, true}));

    // A button that is not in the list is never reported.
    QPushButton stranger;
    // The new button has no connection to the controller, so the count must stay at 1.
    stranger.setCheckable(true);
    stranger.toggle();
    QCOMPARE(selected.count(), 1);

    // Multi mode: a programmatic change that toggles a button arrives as a click.
    ctrl.setSingleMode(false);
    StatsCounter stats(&ctrl);
    // All buttons are on after the change of mode. Switching button 0 off checks it, and that
    // toggle comes back to the controller like a click, which gives the single report.
    ctrl.setStat(0, false);
    QCOMPARE(stats.count, 1);
    QCOMPARE(stats.last, (QList<bool>{false, true, true, true}));
    QCOMPARE(ctrl.states(), (QList<bool>{false, true, true, true}));
    QVERIFY(list[0]->isChecked());
    // The button is already checked, so Qt emits no toggle and there is nothing to report.
    ctrl.setStat(0, false); // no change of the checked state: nothing arrives
    QCOMPARE(stats.count, 1);
}

void TstPeriodicTable::ctrlStyles()
{
    QWidget parent;
    QList<QAbstractButton *> list{new QPushButton(&parent), new QPushButton(&parent)};
    for (QAbstractButton *b : list)
        b->setCheckable(true);
    ButtonsCtrl ctrl;
    ctrl.setButtons(list);
    ctrl.setSingleMode(false);
    ctrl.setStyle(0, QStringLiteral("background-color: rgb(255, 170, 255);"));
    // With two buttons the valid indexes are 0 and 1; a style for any other index is dropped.
    ctrl.setStyle(5, QStringLiteral("ignored"));
    // The stored style reaches the button here, unchanged because the button is on.
    ctrl.setStat(0, true);
    QCOMPARE(list[0]->styleSheet(), QStringLiteral("background-color: rgb(255, 170, 255);"));
    QVERIFY(!list[0]->isChecked());
    ctrl.setStat(0, false);
    // Nine tenths of 255 is 229.5, cut to 229; 170 becomes 153. Only the text on the button is
    // darkened, so switching it on again can bring back the full colour.
    QCOMPARE(list[0]->styleSheet(), QStringLiteral("background-color: rgb(229, 153, 229);"));
    QVERIFY(list[0]->isChecked());
    // Reading out of range gives an empty style or a null button, so callers have to test the
    // result of button().
    QCOMPARE(ctrl.style(5), QString());
    QCOMPARE(ctrl.button(2), nullptr);
}

void TstPeriodicTable::selbSignals()
{
    QWidget w;
    w.resize(100, 60);
    SelB b(&w, QStringLiteral("Fe"));
    b.resize(40, 30);
    QCOMPARE(b.text(), QStringLiteral("Fe"));
    QVERIFY(b.isCheckable());
    QVERIFY(!b.isChecked());
    // Without mouse tracking Qt sends move events only while a mouse button is held, and pointed
    // could not follow a free pointer.
    QVERIFY(b.hasMouseTracking());
    QCOMPARE(b.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    QCOMPARE(b.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // The text may be left out.
    SelB empty(&w);
    QVERIFY(empty.text().isEmpty());

    QSignalSpy pointed(&b, &SelB::pointed);
    int pressedCount = 0;
    int pressedNo = -1;
    QPoint pressedAt;
    // QAbstractButton has a signal named pressed without arguments, so the one with the number and
    // the event must be picked by its types. The position is read inside the slot because the
    // event exists only during the call.
    connect(&b, qOverload<int, QMouseEvent *>(&SelB::pressed), &b, [&](int no, QMouseEvent *e) {
        ++pressedCount;
        pressedNo = no;
        pressedAt = e->position().toPoint();
    });
    auto move = [&b](QPoint p) {
        // Built by hand with no mouse button held; sendEvent() delivers it before it returns, so
        // the counts can be checked at once.
        QMouseEvent e(QEvent::MouseMove, QPointF(p), QPointF(b.mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QApplication::sendEvent(&b, &e);
    };
    move(QPoint(10, 10));
    QCOMPARE(pointed.count(), 1);
    // The number is 0 until the owner sets it; it is sent with both signals to tell the buttons
    // apart.
    QCOMPARE(pointed.at(0).at(0).toInt(), 0);
    b.no = 7;
    move(QPoint(12, 12));
    QCOMPARE(pointed.count(), 2);
    QCOMPARE(pointed.at(1).at(0).toInt(), 7);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(10, 11));
    QCOMPARE(pressedCount, 1);
    QCOMPARE(pressedNo, 7);
    QCOMPARE(pressedAt, QPoint(10, 11));
    // Press and release together make a click, which checks the button.
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(10, 11));
    QVERIFY(b.isChecked());
    move(QPoint(14, 14));
    QCOMPARE(pointed.count(), 2); // checked: no longer reported
}

// Widgets need a QApplication, which this macro creates. The .moc include has to follow the class,
// as it holds the code for its Q_OBJECT.
QTEST_MAIN(TstPeriodicTable)
#include "tst_periodictable.moc"
