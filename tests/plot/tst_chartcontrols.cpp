// The viewer's chart controls: each choice becomes the chart settings' field
// it names; read display keeps the curves as read whatever the view.
#include "plot/gui/chartcontrols.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>

// Sets the combo boxes by object name, reads the result back as a look and applies it to a
// ChartSettings whose fields are then compared. One test goes the other way, from a given look to
// the boxes. Each test builds its own ChartControls, so none depends on what another left behind.
// The metatype declarations let the enums travel through the data table's columns.
Q_DECLARE_METATYPE(ChartSettings::Display)
Q_DECLARE_METATYPE(ChartSettings::Colours)
Q_DECLARE_METATYPE(ChartSettings::LegendPlace)
Q_DECLARE_METATYPE(ChartSettings::TickNumbers)

class TestChartControls : public QObject
{
    Q_OBJECT

private slots:
    void choicesSetTheChart_data();
    void choicesSetTheChart();
    void readDisplayStaysRead();
    void setLookShowsWithoutSignal();
};

// Each row changes one box but lists five expected fields, so a choice that spills into another
// field fails too. The columns a row leaves alone spell out the starting look: normalised, state
// colours, legend on at Best, grouped numbers.
void TestChartControls::choicesSetTheChart_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("row");
    QTest::addColumn<ChartSettings::Display>("display");
    QTest::addColumn<ChartSettings::Colours>("colours");
    QTest::addColumn<bool>("legend");
    QTest::addColumn<ChartSettings::LegendPlace>("place");
    QTest::addColumn<ChartSettings::TickNumbers>("ticks");
    using D = ChartSettings::Display;
    using C = ChartSettings::Colours;
    using P = ChartSettings::LegendPlace;
    using T = ChartSettings::TickNumbers;
    QTest::newRow("derivative") << "ChartView" << 1 << D::Derivative << C::States << true << P::Best << T::Grouped;
    QTest::newRow("difference") << "ChartView" << 2 << D::Difference << C::States << true << P::Best << T::Grouped;
    QTest::newRow("one colour per curve")
        << "ChartColours" << 1 << D::Normalised << C::Palette << true << P::Best << T::Grouped;
    QTest::newRow("legend top right")
        << "ChartLegend" << 2 << D::Normalised << C::States << true << P::TopRight << T::Grouped;
    QTest::newRow("legend outside")
        << "ChartLegend" << 5 << D::Normalised << C::States << true << P::Outside << T::Grouped;
    QTest::newRow("no legend") << "ChartLegend" << 6 << D::Normalised << C::States << false << P::Best << T::Grouped;
    QTest::newRow("plain numbers") << "ChartTicks" << 1 << D::Normalised << C::States << true << P::Best << T::Plain;
    QTest::newRow("the language's numbers")
        << "ChartTicks" << 2 << D::Normalised << C::States << true << P::Best << T::Locale;
}

void TestChartControls::choicesSetTheChart()
{
    QFETCH(QString, box);
    QFETCH(int, row);
    QFETCH(ChartSettings::Display, display);
    QFETCH(ChartSettings::Colours, colours);
    QFETCH(bool, legend);
    QFETCH(ChartSettings::LegendPlace, place);
    QFETCH(ChartSettings::TickNumbers, ticks);
    ChartControls controls;
    QSignalSpy changed(&controls, &ChartControls::lookChanged);
    // The row has to differ from the one showing, because QComboBox reports no change for the same
    // index and the single signal expected below would not come. The table therefore uses no row
    // 0.
    controls.findChild<QComboBox *>(box)->setCurrentIndex(row);
    QCOMPARE(changed.count(), 1);
    ChartSettings s; // normalised display, state colours, no legend, grouped numbers
    // Starts opposite to the controls' own legend setting, so rows expecting true pass only if
    // applyTo writes the field.
    s.legend = false;
    const QLocale german(QLocale::German);
    controls.look().applyTo(s, german);
    QCOMPARE(s.display, display);
    QCOMPARE(s.colours, colours);
    QCOMPARE(s.legend, legend);
    QCOMPARE(s.legendPlace, place);
    QCOMPARE(s.tickNumbers, ticks);
    QCOMPARE(s.locale, german);
    QVERIFY(s.targetFirst);
}

void TestChartControls::readDisplayStaysRead()
{
    ChartControls controls;
    controls.findChild<QComboBox *>(QStringLiteral("ChartView"))->setCurrentIndex(1);
    ChartSettings s;
    // Row 1 asks for the derivative, yet settings that already say Read must keep that display
    // through applyTo.
    s.display = ChartSettings::Display::Read;
    controls.look().applyTo(s, QLocale::c());
    QCOMPARE(s.display, ChartSettings::Display::Read);
    controls.setNormalised(false);
    QVERIFY(!controls.findChild<QComboBox *>(QStringLiteral("ChartView"))->isEnabled());
}

void TestChartControls::setLookShowsWithoutSignal()
{
    ChartControls controls;
    QSignalSpy changed(&controls, &ChartControls::lookChanged);
    ChartLook look;
    look.view = ChartLook::View::Difference;
    look.legend = false;
    look.tickNumbers = ChartSettings::TickNumbers::Plain;
    controls.setLook(look);
    QCOMPARE(changed.count(), 0);
    QVERIFY(controls.look() == look);
    // The same row numbers as in the data table: 2 is the difference, 6 no legend, 1 plain
    // numbers. Reordering a box's entries breaks both tests.
    QCOMPARE(controls.findChild<QComboBox *>(QStringLiteral("ChartView"))->currentIndex(), 2);
    QCOMPARE(controls.findChild<QComboBox *>(QStringLiteral("ChartLegend"))->currentIndex(), 6);
    QCOMPARE(controls.findChild<QComboBox *>(QStringLiteral("ChartTicks"))->currentIndex(), 1);
}

QTEST_MAIN(TestChartControls)
#include "tst_chartcontrols.moc"
