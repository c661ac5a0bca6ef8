// Style-sheet colour helpers.
#include "elements/gui/stylecolor.h"

#include <QtTest>

// Checks the free functions that turn colours and number lists into a background-color style text,
// read the numbers back, and scale them. Qt Test calls each slot ending in _data first, then runs
// the slot of the same name without that ending once per row, so the two names must stay paired.
// Rows reach the test through QFETCH, whose names and types must match the declared columns. The
// slots share no state, so their order does not matter.
class TstStyleColor : public QObject
{
    Q_OBJECT
private slots:
    void isRgbStyle_data();
    void isRgbStyle();
    void rgbStyleOfColour();
    void rgbStyleOfList_data();
    void rgbStyleOfList();
    void parseRgbStyle_data();
    void parseRgbStyle();
    void colorOfStyle_data();
    void colorOfStyle();
    void scaleStyle_data();
    void scaleStyle();
};

void TstStyleColor::isRgbStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("rgb");
    // The match is exact in case and in the single space after the colon, but it may start
    // anywhere in the text, as the next row shows.
    QTest::newRow("plain") << "background-color: rgb(1, 2, 3);" << true;
    QTest::newRow("inside text") << "color: red; background-color: rgb(1, 2, 3);" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("named colour") << "background-color: red;" << false;
    QTest::newRow("upper case") << "Background-Color: rgb(1, 2, 3);" << false;
    QTest::newRow("no space") << "background-color:rgb(1, 2, 3);" << false;
}

void TstStyleColor::isRgbStyle()
{
    QFETCH(QString, style);
    QFETCH(bool, rgb);
    // The leading :: is needed because the slot of the same name hides the free function inside
    // the class.
    QCOMPARE(::isRgbStyle(style), rgb);
}

void TstStyleColor::rgbStyleOfColour()
{
    QCOMPARE(rgbStyleOf(QColor(255, 170, 255)), QStringLiteral("background-color: rgb(255, 170, 255);"));
    QCOMPARE(rgbStyleOf(QColor(0, 0, 0)), QStringLiteral("background-color: rgb(0, 0, 0);"));
}

void TstStyleColor::rgbStyleOfList_data()
{
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<QString>("style");
    QTest::newRow("three") << QList<int>{1, 22, 255} << "background-color: rgb(1, 22, 255);";
    // The result has three numbers whatever the list length: missing ones become 0 and those after
    // the third are dropped.
    QTest::newRow("two") << QList<int>{7, 8} << "background-color: rgb(7, 8, 0);";
    QTest::newRow("none") << QList<int>{} << "background-color: rgb(0, 0, 0);";
    QTest::newRow("four") << QList<int>{1, 2, 3, 4} << "background-color: rgb(1, 2, 3);";
}

void TstStyleColor::rgbStyleOfList()
{
    QFETCH(QList<int>, values);
    QFETCH(QString, style);
    QCOMPARE(rgbStyleOf(values), style);
}

void TstStyleColor::parseRgbStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("form") << "background-color: rgb(255, 255, 127);" << QList<int>{255, 255, 127};
    QTest::newRow("no spaces") << "background-color: rgb(1,2,3);" << QList<int>{1, 2, 3};
    QTest::newRow("extra spaces") << "background-color: rgb(  4 ,  5 , 6 );" << QList<int>{4, 5, 6};
    QTest::newRow("missing part") << "background-color: rgb(9, 8);" << QList<int>{9, 8, 0};
    QTest::newRow("not numbers") << "background-color: rgb(a, 5, b);" << QList<int>{0, 5, 0};
    // Parsing applies no 0 to 255 limit. Range is handled by the callers' own rules: colorOfStyle
    // gives an invalid colour, scaleStyle limits the result.
    QTest::newRow("negative") << "background-color: rgb(-1, 5, 300);" << QList<int>{-1, 5, 300};
    QTest::newRow("no closing") << "background-color: rgb(10, 20, 30" << QList<int>{10, 20, 30};
    // Reading ends at the first closing bracket, so the 3 is lost and the third value is filled
    // with 0.
    QTest::newRow("stops at )") << "background-color: rgb(1, 2) 3);" << QList<int>{1, 2, 0};
    QTest::newRow("not rgb") << "background-color: red;" << QList<int>{0, 0, 0};
    QTest::newRow("empty") << "" << QList<int>{0, 0, 0};
}

void TstStyleColor::parseRgbStyle()
{
    QFETCH(QString, style);
    QFETCH(QList<int>, values);
    QCOMPARE(::parseRgbStyle(style), values);
}

void TstStyleColor::colorOfStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("pink") << "background-color: rgb(255, 170, 255);" << true << QColor(255, 170, 255);
    // One part outside 0 to 255 makes the whole colour invalid; it is not limited to 255.
    QTest::newRow("red 300") << "background-color: rgb(300, 0, 0);" << false << QColor();
    QTest::newRow("blue 256") << "background-color: rgb(0, 0, 256);" << false << QColor();
    QTest::newRow("green -1") << "background-color: rgb(0, -1, 0);" << false << QColor();
    QTest::newRow("edges") << "background-color: rgb(0, 255, 0);" << true << QColor(0, 255, 0);
}

void TstStyleColor::colorOfStyle()
{
    QFETCH(QString, style);
    QFETCH(bool, valid);
    QFETCH(QColor, colour);
    const QColor c = ::colorOfStyle(style);
    QCOMPARE(c.isValid(), valid);
    // Invalid rows carry QColor() only to fill the column, so the colour is compared for valid
    // rows alone.
    if (valid)
        QCOMPARE(c, colour);
}

void TstStyleColor::scaleStyle_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QString>("scaled");
    QTest::newRow("0.9") << "background-color: rgb(255, 170, 255);" << 0.9 << "background-color: rgb(229, 153, 229);";
    // 232 * 0.9 is 208.8, which gives 208; rounding to nearest would give 209.
    QTest::newRow("truncates") << "background-color: rgb(232, 232, 232);" << 0.9
                               << "background-color: rgb(208, 208, 208);";
    // 200 * 2.0 is 400 and is cut to 255, while the other parts scale normally, so the hue can
    // shift.
    QTest::newRow("limited to 255") << "background-color: rgb(200, 100, 10);" << 2.0
                                    << "background-color: rgb(255, 200, 20);";
    QTest::newRow("limited to 0") << "background-color: rgb(-50, 100, 10);" << 1.0
                                  << "background-color: rgb(0, 100, 10);";
    // Text without an rgb colour comes back unchanged, although parseRgbStyle would read it as
    // three zeros.
    QTest::newRow("not rgb") << "background-color: red;" << 0.9 << "background-color: red;";
    QTest::newRow("empty") << "" << 0.9 << "";
}

void TstStyleColor::scaleStyle()
{
    QFETCH(QString, style);
    QFETCH(double, factor);
    QFETCH(QString, scaled);
    QCOMPARE(::scaleStyle(style, factor), scaled);
}

QTEST_MAIN(TstStyleColor)
#include "tst_stylecolor.moc"
