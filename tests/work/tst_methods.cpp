// The configured methods: the four keys, their defaults and unknown values.
#include "config/config.h"
#include "work/methods.h"

#include <QtTest>

class TestMethods : public QObject
{
    Q_OBJECT

private slots:
    void init() { config.clear(); }

    void choices_data()
    {
        QTest::addColumn<QString>("readColumns");
        QTest::addColumn<QString>("normalisation");
        QTest::addColumn<QString>("alignment");
        QTest::addColumn<QString>("similarity");
        QTest::addColumn<int>("columns"); // ColumnRule
        QTest::addColumn<int>("mode");    // NormalisationMode
        QTest::addColumn<int>("align");   // AlignMethod
        QTest::addColumn<int>("metric");  // SimilarityMetric
        QTest::addColumn<int>("problems");
        const int labels = int(ColumnRule::Labels), firstTwo = int(ColumnRule::FirstTwo);
        const int fallback = int(NormalisationMode::ShortScanFallback), strict = int(NormalisationMode::Standard);
        const int peak = int(AlignMethod::FirstPeak), derivative = int(AlignMethod::Derivative);
        const int angle = int(SimilarityMetric::Angle), centred = int(SimilarityMetric::Pearson);
        QTest::newRow("none set") << ""
                                  << ""
                                  << ""
                                  << "" << labels << fallback << peak << angle << 0;
        QTest::newRow("the specified ones") << "first-two"
                                            << "strict"
                                            << "first-peak"
                                            << "angle" << firstTwo << strict << peak << angle << 0;
        QTest::newRow("the others") << "labels"
                                    << "fallback"
                                    << "derivative"
                                    << "centred" << labels << fallback << derivative << centred << 0;
        QTest::newRow("any case, blanks") << " First-Two"
                                          << "STRICT "
                                          << "Derivative"
                                          << "CENTRED" << firstTwo << strict << derivative << centred << 0;
        QTest::newRow("centered") << ""
                                  << ""
                                  << ""
                                  << "centered" << labels << fallback << peak << centred << 0;
        QTest::newRow("unknown words") << "first2"
                                       << "loose"
                                       << "peak"
                                       << "cosine" << labels << fallback << peak << angle << 4;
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

    void problemNamesKeyAndDefault()
    {
        const Methods m = methodsFrom(QStringLiteral("first2"), QString(), QString(), QString());
        QCOMPARE(m.problems,
                 QStringList{QStringLiteral("READ_COLUMNS first2: not one of labels, first-two; labels is used")});
    }

    void readFromConfiguration()
    {
        config.set(QStringLiteral("read_columns"), QStringLiteral("first-two"), QStringLiteral(" first-two"));
        config.set(QStringLiteral("NORMALISATION"), QStringLiteral("strict"), QStringLiteral(" strict"));
        const Methods m = configuredMethods();
        QCOMPARE(m.columns, ColumnRule::FirstTwo);
        QCOMPARE(m.normalisation, NormalisationMode::Standard);
        XafsSpectrum s;
        s.setColumnRule(ColumnRule::Labels);
        applyReadMethods(m, s);
        QCOMPARE(s.columnRule(), ColumnRule::FirstTwo);
        QCOMPARE(s.normalisationMode(), NormalisationMode::Standard);
    }
};

QTEST_GUILESS_MAIN(TestMethods)
#include "tst_methods.moc"
