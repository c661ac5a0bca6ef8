// The fit settings panel over a FitSetup: each field writes its value to
// the setup, text that is not a valid number leaves the setup alone and
// says why, the fields follow the setup, and Defaults brings back the
// configured settings.
#include "spectrum/fitsetup.h"
#include "spectrum/gui/fitpane.h"
#include "spectrum/gui/fitsettingspanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QtTest>

#include <functional>

using SettingsCheck = std::function<bool(const LcfSettings &)>;
// Lets a std::function be stored as test data; addColumn and QFETCH need the type known to Qt's
// meta type system. It has to stand at global scope, before the first use.
Q_DECLARE_METATYPE(SettingsCheck)

class TstFitPanel : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs the slots by name: one ending in _data fills the table for the test of the same
    // name, which then runs once per row.
    void typedNumberReachesTheSetup_data();
    void typedNumberReachesTheSetup();
    void refusedTextLeavesTheSetup_data();
    void refusedTextLeavesTheSetup();
    void choicesReachTheSetup();
    void fieldsFollowTheSetup();
    void defaultsRestoreTheConfiguredSettings();
    void paneSummaryFollowsTheSetup_data();
    void paneSummaryFollowsTheSetup();
    void paneFoldsItsFields();

private:
    // Types `text` over the field's, and enters it unless `enter` is false.
    static void type(QLineEdit *field, const QString &text, bool enter = true)
    {
        // Clearing is a step of its own because typing an empty text sends no keys: without the
        // Backspace the "empty" row would leave the old number in the field.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        // Return is what makes a line edit report its text as entered; without it the text is only
        // typed.
        if (enter)
            QTest::keyClick(field, Qt::Key_Return);
    }
};

// Each row carries a function that looks at the one setting its field stands for, so a single test
// can cover fields that write to different members.
void TstFitPanel::typedNumberReachesTheSetup_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<SettingsCheck>("check");
    QTest::newRow("range start") << "FitFrom" << "-35.5"
                                 << SettingsCheck([](const LcfSettings &s) { return s.fitFrom == -35.5; });
    QTest::newRow("range end") << "FitTo" << "150" << SettingsCheck([](const LcfSettings &s) { return s.fitTo == 150; });
    QTest::newRow("start above the edge") << "FitFrom" << "5"
                                          << SettingsCheck([](const LcfSettings &s) { return s.fitFrom == 5; });
    // 0 is the lowest shift allowed and has to be taken as a value, not as a missing one.
    QTest::newRow("no shift") << "FitShift" << "0" << SettingsCheck([](const LcfSettings &s) { return s.maxShift == 0; });
    QTest::newRow("shift bound") << "FitShift" << "4.25"
                                 << SettingsCheck([](const LcfSettings &s) { return s.maxShift == 4.25; });
    // The exponent form is read as 10, while the field must still show "1e1" afterwards.
    QTest::newRow("group shift") << "FitCalibration" << "1e1"
                                 << SettingsCheck([](const LcfSettings &s) { return s.calibrationShift == 10; });
}

void TstFitPanel::typedNumberReachesTheSetup()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(SettingsCheck, check);
    // Declared before the panel, so it is destroyed after it: the panel holds a pointer to the
    // setup.
    FitSetup setup{LcfSettings()};
    FitSettingsPanel panel;
    panel.setSetup(&setup);
    QSignalSpy changed(&setup, &FitSetup::settingsChanged);
    // The fields are found by object name, so renaming one in the panel makes the lookup return
    // null and the next check fail.
    auto *edit = panel.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    // Typed, not yet entered: read, but the setup is as it was.
    type(edit, text, false);
    QVERIFY(panel.isValid());
    QVERIFY(sameFitSettings(setup.settings(), LcfSettings()));
    // commit() does what Return would do: it passes the typed text on and tells whether it was
    // accepted.
    QVERIFY(panel.commit());
    QVERIFY(panel.isValid());
    QVERIFY(panel.problem().isEmpty());
    QVERIFY(check(setup.settings()));
    QVERIFY(!changed.isEmpty());
    // The setup's change signal comes back to the panel, which follows the setup. It must not
    // rewrite the field on that occasion, say "1e1" as "10".
    QCOMPARE(edit->text(), text); // what the user typed stays as typed
}

// The reason is only a part of the message, as the test looks for it inside the problem text and
// the tool tip.
void TstFitPanel::refusedTextLeavesTheSetup_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("word") << "FitFrom" << "abc" << "\"abc\" is not a number";
    QTest::newRow("empty") << "FitTo" << "" << "\"\" is not a number";
    QTest::newRow("two points") << "FitShift" << "1.2.3" << "\"1.2.3\" is not a number";
    // Qt's own conversion reads "inf" as a number, so it takes a separate check to refuse it.
    QTest::newRow("not finite") << "FitTo" << "inf" << "\"inf\" is not a number";
    QTest::newRow("negative shift") << "FitShift" << "-1" << "-1 is not from 0 to 100 eV";
    QTest::newRow("shift too large") << "FitCalibration" << "250" << "250 is not from 0 to 100 eV";
    QTest::newRow("start too far") << "FitFrom" << "-2000" << "-2000 is not from -1000 to 1000 eV";
    // This end is within the limits for a single number; it fails against the default start of
    // -20. The next row shows that an end equal to the start is refused as well, since the range
    // would be empty.
    QTest::newRow("end below start") << "FitTo" << "-30" << "the end -30 eV is not above the start -20 eV";
    QTest::newRow("end at start") << "FitTo" << "-20" << "the end -20 eV is not above the start -20 eV";
}

void TstFitPanel::refusedTextLeavesTheSetup()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, reason);
    FitSetup setup{LcfSettings()};
    FitSettingsPanel panel;
    panel.setSetup(&setup);
    // The problem is announced by a signal that carries its text. An empty text means that the
    // problem is gone, as the last signal shows after the mending.
    QSignalSpy problems(&panel, &FitSettingsPanel::problemChanged);
    auto *edit = panel.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    type(edit, text);
    QVERIFY(!panel.commit());
    QVERIFY(!panel.isValid());
    QVERIFY2(panel.problem().contains(reason), qPrintable(panel.problem()));
    QVERIFY(edit->toolTip().contains(reason));
    QVERIFY(!problems.isEmpty());
    QVERIFY(sameFitSettings(setup.settings(), LcfSettings()));
    QCOMPARE(edit->text(), text); // kept for the user to mend

    // Mended: the problem goes and the setup takes the value.
    type(edit, field == "FitTo" ? "90" : "2");
    QVERIFY(panel.isValid());
    QCOMPARE(problems.last().at(0).toString(), QString());
    QVERIFY(!edit->toolTip().contains(reason));
    QVERIFY(!sameFitSettings(setup.settings(), LcfSettings()));
}

void TstFitPanel::choicesReachTheSetup()
{
    FitSetup setup{LcfSettings()};
    FitSettingsPanel panel;
    panel.setSetup(&setup);
    // The boxes have no invalid state, so a change reaches the setup at once, without commit().
    panel.findChild<QSpinBox *>("FitComponents")->setValue(5);
    QCOMPARE(setup.settings().maxComponents, 5);
    panel.findChild<QComboBox *>("FitSum")->setCurrentIndex(1);
    QVERIFY(!setup.settings().sumToOne);
    panel.findChild<QComboBox *>("FitErrors")->setCurrentIndex(1);
    QCOMPARE(setup.settings().errors, LcfErrorMethod::Spacing);
    panel.findChild<QCheckBox *>("FitShiftPerReference")->setChecked(true);
    QVERIFY(setup.settings().shiftPerReference);
    auto *groups = panel.findChild<QCheckBox *>("FitGroups");
    groups->setChecked(false);
    QVERIFY(!setup.settings().groupReferences);
    // Without groups their shift is not asked for, whatever its text.
    auto *calibration = panel.findChild<QLineEdit *>("FitCalibration");
    // While the field is disabled its text is not judged. Switching the groups on again makes the
    // waiting "x" count, so the panel turns invalid, and the setup keeps its earlier shift.
    QVERIFY(!calibration->isEnabled());
    calibration->setText(QStringLiteral("x"));
    groups->setChecked(true);
    QVERIFY(!panel.isValid());
    QCOMPARE(setup.settings().calibrationShift, LcfSettings().calibrationShift);
}

void TstFitPanel::fieldsFollowTheSetup()
{
    FitSetup setup{LcfSettings()};
    FitSettingsPanel panel;
    panel.setSetup(&setup);
    auto *from = panel.findChild<QLineEdit *>("FitFrom");
    // Typed but not entered, which is already enough to make the panel invalid.
    type(from, QStringLiteral("zz"), false);
    QVERIFY(!panel.isValid());

    LcfSettings s;
    s.fitFrom = -10;
    s.fitTo = 60;
    s.maxComponents = 2;
    s.maxShift = 1.5;
    s.sumToOne = false;
    // A change from outside wins over text still being typed: "zz" is replaced by -10 and its
    // problem goes with it.
    setup.setSettings(s);
    QCOMPARE(from->text(), QStringLiteral("-10"));
    QCOMPARE(panel.findChild<QLineEdit *>("FitTo")->text(), QStringLiteral("60"));
    QCOMPARE(panel.findChild<QLineEdit *>("FitShift")->text(), QStringLiteral("1.5"));
    QCOMPARE(panel.findChild<QSpinBox *>("FitComponents")->value(), 2);
    QCOMPARE(panel.findChild<QComboBox *>("FitSum")->currentIndex(), 1);
    QVERIFY(panel.isValid());
    // Filling the fields sets them one after another. None of these steps may write back to the
    // setup, or it would end up with a mixture of old and new values.
    QVERIFY(sameFitSettings(setup.settings(), s));

    // A second panel on the same setup shows what the first one set.
    FitSettingsPanel other;
    other.setSetup(&setup);
    // Entered in the first panel, the 70 goes to the setup, and the second panel gets it from
    // there; the panels don't know each other.
    type(panel.findChild<QLineEdit *>("FitTo"), QStringLiteral("70"));
    QCOMPARE(other.findChild<QLineEdit *>("FitTo")->text(), QStringLiteral("70"));
}

void TstFitPanel::defaultsRestoreTheConfiguredSettings()
{
    // No configuration file in the tests: the configured settings are the defaults.
    LcfSettings changed;
    changed.fitFrom = -50;
    changed.maxComponents = 1;
    FitSetup setup{changed};
    FitSettingsPanel panel;
    panel.setSetup(&setup);
    // The refused text never reaches the setup, whose shift is still the default of 3. Defaults
    // therefore has to refill this field although its setting doesn't change.
    type(panel.findChild<QLineEdit *>("FitShift"), QStringLiteral("??"));
    QTest::mouseClick(panel.findChild<QPushButton *>("FitDefaults"), Qt::LeftButton);
    QVERIFY(sameFitSettings(setup.settings(), LcfSettings()));
    QVERIFY(panel.isValid());
    QCOMPARE(panel.findChild<QLineEdit *>("FitFrom")->text(), QStringLiteral("-20"));
    QCOMPARE(panel.findChild<QLineEdit *>("FitShift")->text(), QStringLiteral("3"));
    QCOMPARE(panel.findChild<QSpinBox *>("FitComponents")->value(), 3);
}

// The rows set no fit range, so "-20 to 80 eV" comes from the defaults. A shift of 0 is worded "no
// shift", whole numbers lose their fraction (3.0 gives "3"), and "each" is added where every
// reference has its own shift.
void TstFitPanel::paneSummaryFollowsTheSetup_data()
{
    QTest::addColumn<int>("components");
    QTest::addColumn<double>("shift");
    QTest::addColumn<bool>("perReference");
    QTest::addColumn<bool>("sumToOne");
    QTest::addColumn<QString>("summary");
    QTest::newRow("defaults") << 3 << 3.0 << false << true << "-20 to 80 eV, up to 3 components, shift \u00b13 eV, sum 1";
    QTest::newRow("no shift, free")
        << 2 << 0.0 << false << false << "-20 to 80 eV, up to 2 components, no shift, free sum";
    QTest::newRow("one shift each")
        << 4 << 1.5 << true << true << "-20 to 80 eV, up to 4 components, shift \u00b11.5 eV each, sum 1";
}

void TstFitPanel::paneSummaryFollowsTheSetup()
{
    QFETCH(int, components);
    QFETCH(double, shift);
    QFETCH(bool, perReference);
    QFETCH(bool, sumToOne);
    QFETCH(QString, summary);
    FitSetup setup{LcfSettings()};
    FitPane pane;
    // The pane gets the setup before the settings change, so the summary has to follow the change,
    // not just show what it found at the start.
    pane.setSetup(&setup);
    LcfSettings s;
    s.maxComponents = components;
    s.maxShift = shift;
    s.shiftPerReference = perReference;
    s.sumToOne = sumToOne;
    setup.setSettings(s);
    QCOMPARE(pane.settingsSummary(), summary);
}

void TstFitPanel::paneFoldsItsFields()
{
    FitPane pane;
    auto *fields = pane.findChild<FitSettingsPanel *>();
    auto *table = pane.findChild<QTableView *>(QStringLiteral("FitComponentsTable"));
    QVERIFY(fields && table);
    // Puts the pane into a known state first, so that the one click below must fold it.
    pane.setSettingsShown(true);
    // isHidden() tells the widget's own state. isVisible() would be false in any case, because the
    // pane itself is never shown here.
    QVERIFY(!fields->isHidden() && !table->isHidden());
    QTest::mouseClick(pane.findChild<QAbstractButton *>(QStringLiteral("FitSettingsToggle")), Qt::LeftButton);
    QVERIFY(!pane.settingsShown());
    QVERIFY(fields->isHidden() && table->isHidden());
}

// Widgets need a QApplication, which this main function creates before the tests run.
QTEST_MAIN(TstFitPanel)
#include "tst_fitpanel.moc"
