// kestix-xafs element / edges-near, run in-process with captured output.
#include "cli/commands.h"
#include "elements/xraydata.h"

#include <QtTest>

#include <memory>

namespace {
QString outText;
QString errText;
std::unique_ptr<QTextStream> outStream;
std::unique_ptr<QTextStream> errStream;
} // namespace

QTextStream &out() { return *outStream; }
QTextStream &err() { return *errStream; }

class TstElementsCli : public QObject
{
    Q_OBJECT
private slots:
    void elementIron();
    void elementSameRecordAnyWay_data();
    void elementSameRecordAnyWay();
    void numbersReadBackExactly();
    void transuraniumHasNoEdgeLines();
    void elementFailures_data();
    void elementFailures();
    void edgesNear();
    void edgesNearFailures_data();
    void edgesNearFailures();
    void helpNamesBoth();

private:
    int run(int (*command)(const QStringList &), const QStringList &args);
};

int TstElementsCli::run(int (*command)(const QStringList &), const QStringList &args)
{
    outText.clear();
    errText.clear();
    outStream = std::make_unique<QTextStream>(&outText);
    errStream = std::make_unique<QTextStream>(&errText);
    const int rc = command(args);
    outStream->flush();
    errStream->flush();
    return rc;
}

void TstElementsCli::elementIron()
{
    QCOMPARE(run(runElement, {"Fe"}), 0);
    QVERIFY(errText.isEmpty());
    const QStringList lines = outText.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("element\tFe\t26\t55.847"));
    QCOMPARE(lines.mid(1, 4), (QStringList{"edge\tK\t7.11326288", "edge\tL1\t0.849", "edge\tL2\t0.722",
                                            "edge\tL3\t0.709"}));
    QVERIFY(lines.contains("line\tK\tKa1\t6.4052\t0.580277"));
    QVERIFY(lines.contains("line\tK\tKb1\t7.0593\t0.0821556"));
    QCOMPARE(lines.at(5), QStringLiteral("line\tK\tKa3\t6.2674\t0.000276096"));
    QCOMPARE(lines.last(), QStringLiteral("line\tL3\tLa1\t0.7048\t0.811679"));
    QCOMPARE(lines.size(), 1 + 4 + 13);
}

void TstElementsCli::elementSameRecordAnyWay_data()
{
    QTest::addColumn<QString>("arg");
    QTest::newRow("number") << "29";
    QTest::newRow("lower case") << "cu";
    QTest::newRow("upper case") << "CU";
}

void TstElementsCli::elementSameRecordAnyWay()
{
    QFETCH(QString, arg);
    QCOMPARE(run(runElement, {"Cu"}), 0);
    const QString expected = outText;
    QCOMPARE(run(runElement, {arg}), 0);
    QCOMPARE(outText, expected);
}

void TstElementsCli::numbersReadBackExactly()
{
    QCOMPARE(run(runElement, {"U"}), 0);
    const ElementRecord u = loadBuiltInXrayData().elementByName("U");
    int edges = 0;
    for (const QString &row : outText.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = row.split('\t');
        if (f.first() == QLatin1String("edge")) {
            const int k = loadBuiltInXrayData().edgeIndex(f.at(1));
            QVERIFY(k >= 0);
            QVERIFY(f.at(2).toDouble() == u.edges[k].energy);
            ++edges;
        }
    }
    QCOMPARE(edges, 4);
    // Every line value, in order, equals the record's number exactly.
    QList<LineEntry> all;
    for (const QList<LineEntry> &slot : u.lines)
        all += slot;
    QStringList lineRows;
    for (const QString &row : outText.split('\n', Qt::SkipEmptyParts)) {
        if (row.startsWith(QLatin1String("line\t")))
            lineRows << row;
    }
    QCOMPARE(lineRows.size(), all.size());
    for (int i = 0; i < all.size(); ++i) {
        const QStringList f = lineRows.at(i).split('\t');
        QCOMPARE(f.at(1), all[i].edge);
        QCOMPARE(f.at(2), all[i].name);
        QVERIFY(f.at(3).toDouble() == all[i].energy);
        QVERIFY(f.at(4).toDouble() == all[i].rate);
    }
    QVERIFY(all.size() > 20);
}

void TstElementsCli::transuraniumHasNoEdgeLines()
{
    QCOMPARE(run(runElement, {"Cf"}), 0);
    QVERIFY(outText.startsWith("element\tCf\t98\t0\n"));
    QVERIFY(!outText.contains("\nedge\t"));
    QVERIFY(outText.contains("\nline\tK\tKa1\t115.032\t"));
}

void TstElementsCli::elementFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown symbol") << QStringList{"Xx"} << 1 << "'Xx' is not an element";
    QTest::newRow("99") << QStringList{"99"} << 1 << "'99' is not an element";
    QTest::newRow("0 (ruler row)") << QStringList{"0"} << 1 << "'0' is not an element";
    QTest::newRow("negative") << QStringList{"-3"} << 1 << "'-3' is not an element";
    QTest::newRow("empty") << QStringList{""} << 1 << "'' is not an element";
    QTest::newRow("no argument") << QStringList{} << 2 << "Usage: kestix-xafs element";
    QTest::newRow("two arguments") << QStringList{"Fe", "Cu"} << 2 << "Usage: kestix-xafs element";
}

void TstElementsCli::elementFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, message);
    QCOMPARE(run(runElement, args), rc);
    QVERIFY(outText.isEmpty());
    QVERIFY2(errText.contains(message), qPrintable(errText));
}

void TstElementsCli::edgesNear()
{
    QCOMPARE(run(runEdgesNear, {"7112"}), 0);
    QCOMPARE(outText, QStringLiteral("label\tenergy_keV\nFe K\t7.11326288\nNd L1\t7.126\n"));
    QCOMPARE(run(runEdgesNear, {"7112", "10"}), 0);
    QCOMPARE(outText, QStringLiteral("label\tenergy_keV\nFe K\t7.11326288\n"));
    QCOMPARE(run(runEdgesNear, {"1e5", "0.5"}), 0);
    QCOMPARE(outText, QStringLiteral("label\tenergy_keV\n"));
    QVERIFY(errText.isEmpty());
}

void TstElementsCli::edgesNearFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("none") << QStringList{} << "Usage: kestix-xafs edges-near";
    QTest::newRow("three") << QStringList{"1", "2", "3"} << "Usage: kestix-xafs edges-near";
    QTest::newRow("energy text") << QStringList{"Fe"} << "energy 'Fe' is not a number";
    QTest::newRow("energy nan") << QStringList{"nan"} << "energy 'nan' is not a number";
    QTest::newRow("width text") << QStringList{"7112", "wide"} << "half-width 'wide' is not a positive number";
    QTest::newRow("width zero") << QStringList{"7112", "0"} << "half-width '0' is not a positive number";
    QTest::newRow("width negative") << QStringList{"7112", "-20"} << "half-width '-20' is not a positive number";
}

void TstElementsCli::edgesNearFailures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QCOMPARE(run(runEdgesNear, args), 2);
    QVERIFY(outText.isEmpty());
    QVERIFY2(errText.contains(message), qPrintable(errText));
}

void TstElementsCli::helpNamesBoth()
{
    const QString help = elementsHelp();
    QVERIFY(help.contains("element SYMBOL|Z"));
    QVERIFY(help.contains("edges-near ENERGY_EV [HALFWIDTH_EV]"));
}

QTEST_GUILESS_MAIN(TstElementsCli)
#include "tst_elements_cli.moc"
