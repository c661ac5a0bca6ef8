// The window's one number rule: what it reads, what it refuses and why, and
// a field held to it (marked, its last number kept, the reason told).
#include "comLib/numberinput.h"
#include "plot/gui/numberfield.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <limits>

// Feeds tables of text to the number reader and to a line edit that a NumberField watches. The
// reader tests call NumberInputRule::read directly, first without and then with bounds, and check
// the ok flag, the value and the reason. The field tests change the edit's text and compare the
// field's state with the marks on the edit: a property, the base colour and the tooltip. Order
// matters there, since the value expected after a refusal is the one the last accepted text left.
// Slots ending in _data fill the rows that Qt Test hands one by one to the slot without that
// suffix.
class TestNumberField : public QObject
{
    Q_OBJECT

private slots:
    void readsNumbers_data();
    void readsNumbers();
    void refusesText_data();
    void refusesText();
    void fieldMarksRefusedText_data();
    void fieldMarksRefusedText();
    void fieldKeepsItsOwnTooltip();
};

void TestNumberField::readsNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("decimal point") << "1.5" << 1.5;
    QTest::newRow("negative") << "-8.62" << -8.62;
    QTest::newRow("plus sign") << "+3" << 3.0;
    QTest::newRow("whole") << "8979" << 8979.0;
    QTest::newRow("spaces around") << "  0.2 " << 0.2;
    QTest::newRow("exponent") << "1e-3" << 0.001;
    QTest::newRow("point first") << ".5" << 0.5;
    QTest::newRow("point last") << "5." << 5.0;
}

void TestNumberField::readsNumbers()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    const NumberInput in = NumberInputRule::read(text);
    QVERIFY2(in.ok, qPrintable(in.reason));
    // QCOMPARE allows doubles a small relative difference, so values such as -8.62 need not agree
    // to the last bit.
    QCOMPARE(in.value, value);
    QVERIFY(in.reason.isEmpty());
}

void TestNumberField::refusesText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<bool>("whole");
    QTest::addColumn<QString>("reasonPart");
    // NaN in the min or max column means no limit on that side. No real limit can be mistaken for
    // it, and refusesText() leaves such a bound at its default.
    const double any = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("decimal comma") << "1,5" << any << any << false << "with a point";
    QTest::newRow("group separator") << "8,979" << any << any << false << "no group";
    QTest::newRow("word") << "abc" << any << any << false << "\"abc\" is not a number";
    QTest::newRow("number and word") << "3 eV" << any << any << false << "is not a number";
    QTest::newRow("empty") << "" << any << any << false << "no number";
    QTest::newRow("blank") << "   " << any << any << false << "no number";
    QTest::newRow("nan") << "nan" << any << any << false << "is not a number";
    QTest::newRow("inf") << "inf" << any << any << false << "is not a number";
    // The text is well formed but beyond the largest double, about 1.8e308, so it has a reason of
    // its own and is not reported as "not a number".
    QTest::newRow("overflow") << "1e999" << any << any << false << "too large";
    QTest::newRow("two points") << "1.2.3" << any << any << false << "is not a number";
    QTest::newRow("below") << "-1" << 0.0 << any << false << "below 0";
    QTest::newRow("above") << "200" << any << 180.0 << false << "above 180";
    // With both limits set the reason names the range; the two rows before have one limit and name
    // just that one.
    QTest::newRow("outside") << "0" << 1.0 << 16384.0 << false << "outside 1 to 16384";
    // 2.5 is above the minimum of 1, so the whole-number rule alone can refuse it.
    QTest::newRow("a fraction for a count") << "2.5" << 1.0 << any << true << "2.5 is not a whole number";
}

void TestNumberField::refusesText()
{
    QFETCH(QString, text);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(bool, whole);
    QFETCH(QString, reasonPart);
    NumberBounds bounds;
    bounds.whole = whole;
    // NaN is unequal even to itself, so a comparison with == could not recognise the marker;
    // std::isnan can.
    if (!std::isnan(min))
        bounds.min = min;
    if (!std::isnan(max))
        bounds.max = max;
    const NumberInput in = NumberInputRule::read(text, bounds);
    QVERIFY(!in.ok);
    QVERIFY2(in.reason.contains(reasonPart), qPrintable(in.reason));
}

// Typed text, one character at a time as a user types it: the field's
// state after each row's text.
void TestNumberField::fieldMarksRefusedText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<double>("value");
    QTest::newRow("a number") << "2.5" << false << 2.5;
    // The first key gives "1", which is accepted and replaces the 7. The comma and the 5 then
    // leave a refused text, so the value stays at 1.
    QTest::newRow("decimal comma keeps the last number") << "1,5" << true << 1.0;
    // No key follows the clear(), so the 7 the edit started with is the last number.
    QTest::newRow("emptied keeps the last number") << "" << true << 7.0;
    QTest::newRow("negative") << "-3" << false << -3.0;
}

void TestNumberField::fieldMarksRefusedText()
{
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(double, value);
    QLineEdit edit(QStringLiteral("7"));
    // Read before attach(), while no mark can have touched the palette; it is the reference for
    // the marked and for the mended state.
    const QColor base = edit.palette().color(QPalette::Base);
    NumberField *field = NumberField::attach(&edit, QStringLiteral("Shift (eV)"));
    QCOMPARE(NumberField::of(&edit), field);
    QVERIFY(field->accepted());
    QCOMPARE(field->value(), 7.0);
    // The spies start after attach(), so they record what the edits below cause and nothing from
    // the setup.
    QSignalSpy refusals(field, &NumberField::refused);
    QSignalSpy values(field, &NumberField::valueChanged);

    // An empty text is itself refused here, so accepted rows may have a refusal recorded too. That
    // is why the spy is looked at in refused rows only.
    edit.clear();
    // One key event goes out per character, so the field meets each prefix of the text; setText()
    // would show it just the final one.
    QTest::keyClicks(&edit, typed);
    QCOMPARE(field->accepted(), !refused);
    // A property that was never set reads as an invalid QVariant, whose toBool() is false, so an
    // accepted row passes with or without the property.
    QCOMPARE(edit.property(NumberField::kRefusedProperty).toBool(), refused);
    QCOMPARE(edit.palette().color(QPalette::Base) != base, refused);
    QCOMPARE(edit.text(), typed); // the text stays as typed, to be mended
    if (refused) {
        QVERIFY(!refusals.isEmpty());
        QVERIFY(refusals.last().at(0).toString().startsWith(QLatin1String("Shift (eV): ")));
        QCOMPARE(field->message(), refusals.last().at(0).toString());
        QCOMPARE(edit.toolTip(), field->message());
        // The value is the last number the text held on the way.
        QCOMPARE(field->value(), value);
    } else {
        QCOMPARE(field->value(), value);
        QCOMPARE(values.last().at(0).toDouble(), value);
        QVERIFY(field->message().isEmpty());
    }

    // Mended: the mark goes, the palette is the field's own again.
    edit.setText(QStringLiteral("4"));
    QVERIFY(field->accepted());
    QVERIFY(!edit.property(NumberField::kRefusedProperty).toBool());
    QCOMPARE(edit.palette().color(QPalette::Base), base);
    QCOMPARE(field->value(), 4.0);
}

void TestNumberField::fieldKeepsItsOwnTooltip()
{
    QLineEdit edit(QStringLiteral("0.9"));
    edit.setToolTip(QStringLiteral("Edge threshold"));
    // The braces hold the bounds 0 to 1 and 0.5 is the fallback. The edit already holds the
    // acceptable 0.9, so the fallback must not show in the value.
    NumberField *field = NumberField::attach(&edit, QStringLiteral("Edge Th."), {0.0, 1.0}, 0.5);
    QCOMPARE(field->value(), 0.9);
    edit.setText(QStringLiteral("1.5"));
    QVERIFY(!field->accepted());
    QCOMPARE(field->value(), 0.9);
    QVERIFY(edit.toolTip().startsWith(QLatin1String("Edge Th.: 1.5 is outside 0 to 1")));
    // The edit's own tooltip follows the reason on a new line, so the hint stays readable while
    // the text is refused.
    QVERIFY(edit.toolTip().endsWith(QLatin1String("\nEdge threshold")));
    edit.setText(QStringLiteral("0.8"));
    QCOMPARE(edit.toolTip(), QStringLiteral("Edge threshold"));
    // Attached again (other bounds) while refused: the edit's own palette
    // comes back once the text is a number.
    const QColor base = edit.palette().color(QPalette::Base);
    edit.setText(QStringLiteral("7"));
    QVERIFY(edit.property(NumberField::kRefusedProperty).toBool());
    // The text is still 7 and just the bounds widen to 0 to 10, so attach() has to judge the
    // present text again and lift the mark without any edit.
    NumberField *again = NumberField::attach(&edit, QStringLiteral("Edge Th."), {0.0, 10.0}, 0.5);
    QVERIFY(again->accepted());
    QCOMPARE(edit.palette().color(QPalette::Base), base);
    QCOMPARE(edit.toolTip(), QStringLiteral("Edge threshold"));
    // Narrowing the bounds turns the same 7 into a refused text, again without an edit.
    again->setBounds({0.0, 1.0});
    QVERIFY(!again->accepted());
    // A field whose emptiness means "none" takes an empty text as its value.
    again->setEmptyValue(0.0);
    // The field is in the refused state at this point, so clear() must lead it back to accepted,
    // not merely keep it there.
    edit.clear();
    QVERIFY(again->accepted());
    QCOMPARE(again->value(), 0.0);
    QVERIFY(!edit.property(NumberField::kRefusedProperty).toBool());
    // A field made on a refused text starts with its fallback.
    QLineEdit other(QStringLiteral("x"));
    QCOMPARE(NumberField::attach(&other, QString(), {}, 0.2)->value(), 0.2);
    QVERIFY(other.property(NumberField::kRefusedProperty).toBool());
}

// Widgets need a QApplication, which this form of main provides.
QTEST_MAIN(TestNumberField)
#include "tst_numberfield.moc"
