// The fit settings of the configuration keys: defaults, values taken, and
// values refused with a line that names the key.
#include "spectrum/fitsettings.h"

#include <QtTest>

class TstFitSettings : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
};

// Each row gives the five key texts and the settings expected from them. A refused value is never
// clamped or rounded: the setting takes its default, and one problem line says why.
void TstFitSettings::values_data()
{
    QTest::addColumn<QStringList>("keys"); // FIT_FROM_EV, FIT_TO_EV, FIT_MAX_COMPONENTS, FIT_MAX_SHIFT_EV, FIT_SUM
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("components");
    QTest::addColumn<double>("shift");
    QTest::addColumn<bool>("sumToOne");
    QTest::addColumn<QString>("problem"); // a word of the one problem line, or empty
    // QStringList(5) is five null strings, while the rows below write "" for a key left out. Both
    // must give the defaults without a problem line.
    QTest::newRow("defaults") << QStringList(5) << -20.0 << 80.0 << 3 << 3.0 << true << QString();
    // A shift of 0 is a valid value, unlike the -1 further down, and the ends of the range may
    // have decimals.
    QTest::newRow("all set") << QStringList{"-30", "120.5", "2", "0", "Free"} << -30.0 << 120.5 << 2 << 0.0 << false
                             << QString();
    // Both numbers are readable but 50 lies above 10, so the pair is dropped as a whole: the range
    // becomes -20 to 80, not a mix of given and default ends.
    QTest::newRow("range upside down") << QStringList{"50", "10", "", "", ""} << -20.0 << 80.0 << 3 << 3.0 << true
                                       << QStringLiteral("not above");
    QTest::newRow("7 components") << QStringList{"", "", "7", "", ""} << -20.0 << 80.0 << 3 << 3.0 << true
                                  << QStringLiteral("FIT_MAX_COMPONENTS 7");
    QTest::newRow("2.5 components") << QStringList{"", "", "2.5", "", ""} << -20.0 << 80.0 << 3 << 3.0 << true
                                    << QStringLiteral("whole");
    QTest::newRow("negative shift") << QStringList{"", "", "", "-1", ""} << -20.0 << 80.0 << 3 << 3.0 << true
                                    << QStringLiteral("FIT_MAX_SHIFT_EV -1");
    QTest::newRow("a word for a number") << QStringList{"wide", "", "", "", ""} << -20.0 << 80.0 << 3 << 3.0 << true
                                         << QStringLiteral("FIT_FROM_EV wide");
    QTest::newRow("sum neither") << QStringList{"", "", "", "", "half"} << -20.0 << 80.0 << 3 << 3.0 << true
                                 << QStringLiteral("FIT_SUM half");
}

void TstFitSettings::values()
{
    QFETCH(QStringList, keys);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, components);
    QFETCH(double, shift);
    QFETCH(bool, sumToOne);
    QFETCH(QString, problem);
    // The order of the texts in a row is the order of these arguments, so a row needs all five
    // entries.
    const ConfiguredFit c = fitSettingsFrom(keys.at(0), keys.at(1), keys.at(2), keys.at(3), keys.at(4));
    QCOMPARE(c.settings.fitFrom, from);
    QCOMPARE(c.settings.fitTo, to);
    QCOMPARE(c.settings.maxComponents, components);
    QCOMPARE(c.settings.maxShift, shift);
    QCOMPARE(c.settings.sumToOne, sumToOne);
    // Exactly one line for a refused value, so the reversed range must not be reported once for
    // each end. The check also guards first() below against an empty list.
    QCOMPARE(c.problems.size(), problem.isEmpty() ? 0 : 1);
    if (!problem.isEmpty())
        QVERIFY2(c.problems.first().contains(problem), qPrintable(c.problems.first()));
}

// Nothing here waits for signals or events, so no application object is created.
QTEST_APPLESS_MAIN(TstFitSettings)
#include "tst_fitsettings.moc"
