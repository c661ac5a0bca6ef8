// The configured methods: the keys, their defaults and unknown values.
#include "config/config.h"
#include "work/methods.h"

#include <QtTest>

// Checks how configuration words become a Methods value and how that value reaches a spectrum. Two
// tables and one single case hand strings straight to methodsFrom, which falls back to a default
// for a word it does not know and records a problem. The last case takes the whole path instead:
// config, configuredMethods, then applyReadMethods on a spectrum. The global config is the state
// shared between the cases, so it is cleared before each one.
class TestMethods : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and each data row, so keys set in
    // readFromConfiguration do not reach another case.
    void init() { config.clear(); }

    void choices_data()
    {
        QTest::addColumn<QString>("readColumns");
        QTest::addColumn<QString>("normalisation");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<QString>("similarity");
        // The enums travel as int, so none of them has to be declared as a metatype; choices()
        // casts the results the same way.
        QTest::addColumn<int>("columns"); // ColumnRule
        QTest::addColumn<int>("mode");    // NormalisationMode
        QTest::addColumn<int>("align");   // AlignMethod
        QTest::addColumn<int>("metric");  // SimilarityMetric
        QTest::addColumn<int>("problems");
        const int labels = int(ColumnRule::Labels), firstTwo = int(ColumnRule::FirstTwo);
        const int adaptive = int(NormalisationMode::Adaptive), fallback = int(NormalisationMode::ShortScanFallback),
                  strict = int(NormalisationMode::Standard);
        const int peak = int(AlignMethod::FirstPeak), derivative = int(AlignMethod::Derivative);
        const int angle = int(SimilarityMetric::Angle), centred = int(SimilarityMetric::Pearson);
        // An empty word means not set: the default is taken and no problem is recorded.
        QTest::newRow("none set") << ""
                                  << ""
                                  << ""
                                  << "" << labels << adaptive << peak << angle << 0;
        QTest::newRow("the specified ones") << "first-two"
                                            << "strict"
                                            << "first-peak"
                                            << "angle" << firstTwo << strict << peak << angle << 0;
        QTest::newRow("the others") << "labels"
                                    << "fallback"
                                    << "derivative"
                                    << "centred" << labels << fallback << derivative << centred << 0;
        // Case and surrounding blanks are ignored, so " First-Two" is first-two and no problem
        // arises.
        QTest::newRow("any case, blanks") << " First-Two"
                                          << "STRICT "
                                          << "Derivative"
                                          << "CENTRED" << firstTwo << strict << derivative << centred << 0;
        // Both spellings, centred and centered, lead to the same metric.
        QTest::newRow("centered") << ""
                                  << ""
                                  << ""
                                  << "centered" << labels << adaptive << peak << centred << 0;
        QTest::newRow("adaptive") << ""
                                  << "Adaptive"
                                  << ""
                                  << "" << labels << adaptive << peak << angle << 0;
        // Each unknown word keeps its own default and adds one problem, 4 for the four words.
        QTest::newRow("unknown words") << "first2"
                                       << "loose"
                                       << "peak"
                                       << "cosine" << labels << adaptive << peak << angle << 4;
    }
    void choices()
    {
        QFETCH(QString, readColumns);
        QFETCH(QString, normalisation);
        QFETCH(QString, alignment);
        QFETCH(QString, similarity);
        QFETCH(int, columns);
        QFETCH(int, mode);
        QFETCH(int, align);
        QFETCH(int, metric);
        QFETCH(int, problems);
        const Methods m = methodsFrom(readColumns, normalisation, alignment, similarity);
        QCOMPARE(int(m.columns), columns);
        QCOMPARE(int(m.normalisation), mode);
        QCOMPARE(int(m.alignment), align);
        QCOMPARE(int(m.similarity), metric);
        QCOMPARE(m.problems.size(), problems);
    }

    // The edge naming and the alignment bound; a bound that is no number of
    // 0 eV or more keeps the default and says so.
    void namingAndBound_data()
    {
        QTest::addColumn<QString>("naming");
        QTest::addColumn<QString>("bound");
        QTest::addColumn<int>("rule"); // EdgeNaming
        QTest::addColumn<double>("boundEv");
        QTest::addColumn<int>("problems");
        const int preferred = int(EdgeNaming::Preferred), lowest = int(EdgeNaming::Lowest);
        QTest::newRow("defaults") << "" << "" << preferred << 20.0 << 0;
        QTest::newRow("the specified naming, a wider bound") << "LOWEST" << " 50 " << lowest << 50.0 << 0;
        // Zero is a valid bound and stays 0.0; it must not be mistaken for "not set", which would
        // give 20.
        QTest::newRow("no bound at all") << "preferred" << "0" << preferred << 0.0 << 0;
        // "-5" is a number but below 0, so it is refused like a word: one problem for the naming
        // and one for the bound.
        QTest::newRow("unknown words") << "nearest" << "-5" << preferred << 20.0 << 2;
        QTest::newRow("not a number") << "" << "twenty" << preferred << 20.0 << 1;
    }
    void namingAndBound()
    {
        QFETCH(QString, naming);
        QFETCH(QString, bound);
        QFETCH(int, rule);
        QFETCH(double, boundEv);
        QFETCH(int, problems);
        // The four empty words add no problems, so the count belongs to the naming and the bound.
        const Methods m = methodsFrom(QString(), QString(), QString(), QString(), naming, bound);
        QCOMPARE(int(m.naming), rule);
        QCOMPARE(m.alignMaxShiftEv, boundEv);
        QCOMPARE(m.problems.size(), problems);
    }

    void problemNamesKeyAndDefault()
    {
        const Methods m = methodsFrom(QStringLiteral("first2"), QString(), QString(), QString());
        // The whole text is compared: the key, the refused word, the allowed words and the default
        // used instead.
        QCOMPARE(m.problems,
                 QStringList{QStringLiteral("READ_COLUMNS first2: not one of labels, first-two; labels is used")});
    }

    void readFromConfiguration()
    {
        // One key is set in lower case and one in upper case; both have to be found, so the case
        // of a key does not matter.
        config.set(QStringLiteral("read_columns"), QStringLiteral("first-two"), QStringLiteral(" first-two"));
        config.set(QStringLiteral("NORMALISATION"), QStringLiteral("strict"), QStringLiteral(" strict"));
        const Methods m = configuredMethods();
        QCOMPARE(m.columns, ColumnRule::FirstTwo);
        QCOMPARE(m.normalisation, NormalisationMode::Standard);
        XafsSpectrum s;
        // Start from the other rule, so that FirstTwo below can come from applyReadMethods alone.
        s.setColumnRule(ColumnRule::Labels);
        applyReadMethods(m, s);
        QCOMPARE(s.columnRule(), ColumnRule::FirstTwo);
        QCOMPARE(s.normalisationMode(), NormalisationMode::Standard);
    }
};

// Runs without a GUI application, so the test needs no display.
QTEST_GUILESS_MAIN(TestMethods)
#include "tst_methods.moc"
