// The X-ray data table: the built-in file and the loader's rules on fixtures.
#include "elements/xraydata.h"
#include "tests/elements/referenceloader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

namespace {

const QString kData = QStringLiteral(KX_TEST_DATA_DIR);

void checkDefault(const ElementRecord &r)
{
    QVERIFY(r.name.isEmpty());
    QCOMPARE(r.atomicNumber, -1);
    QCOMPARE(r.atomicWeight, -1.0);
    for (int k = 0; k < kEdgeSlots; ++k) {
        QCOMPARE(r.edgeEnergy[k], -1.0);
        QCOMPARE(r.coeffC[k], -1.0);
        QCOMPARE(r.coeffD[k], -1.0);
    }
    for (double v : r.lineEnergy)
        QCOMPARE(v, -1.0);
    QCOMPARE(r.edges.size(), kEdgeSlots);
    QCOMPARE(r.yields.size(), kEdgeSlots);
    QCOMPARE(r.lines.size(), kEdgeSlots);
    for (int k = 0; k < kEdgeSlots; ++k) {
        QVERIFY(r.edges[k].name.isEmpty());
        QCOMPARE(r.edges[k].energy, -1.0);
        QVERIFY(r.edges[k].label.isEmpty());
        QVERIFY(r.yields[k].name.isEmpty());
        QCOMPARE(r.yields[k].yield, -1.0);
        QVERIFY(r.lines[k].isEmpty());
    }
}

// Exact (bitwise-equal numbers) comparison of two records.
void checkSame(const ElementRecord &a, const ElementRecord &b)
{
    QCOMPARE(a.name, b.name);
    QCOMPARE(a.atomicNumber, b.atomicNumber);
    QVERIFY(a.atomicWeight == b.atomicWeight);
    for (int k = 0; k < kEdgeSlots; ++k) {
        QVERIFY(a.edgeEnergy[k] == b.edgeEnergy[k]);
        QVERIFY(a.coeffC[k] == b.coeffC[k]);
        QVERIFY(a.coeffD[k] == b.coeffD[k]);
    }
    for (int j = 0; j < kClassicLines; ++j)
        QVERIFY(a.lineEnergy[j] == b.lineEnergy[j]);
    QCOMPARE(a.edges.size(), b.edges.size());
    for (int k = 0; k < a.edges.size(); ++k) {
        QCOMPARE(a.edges[k].name, b.edges[k].name);
        QVERIFY(a.edges[k].energy == b.edges[k].energy);
        QCOMPARE(a.edges[k].label, b.edges[k].label);
        QCOMPARE(a.yields[k].name, b.yields[k].name);
        QVERIFY(a.yields[k].yield == b.yields[k].yield);
        QCOMPARE(a.lines[k].size(), b.lines[k].size());
        for (int i = 0; i < a.lines[k].size(); ++i) {
            QCOMPARE(a.lines[k][i].name, b.lines[k][i].name);
            QCOMPARE(a.lines[k][i].edge, b.lines[k][i].edge);
            QVERIFY(a.lines[k][i].energy == b.lines[k][i].energy);
            QVERIFY(a.lines[k][i].rate == b.lines[k][i].rate);
        }
    }
}

QStringList lineNames(const QList<LineEntry> &lines)
{
    QStringList n;
    for (const LineEntry &l : lines)
        n << l.name;
    return n;
}

QStringList labels(const QList<EdgeEntry> &edges)
{
    QStringList n;
    for (const EdgeEntry &e : edges)
        n << e.label;
    return n;
}

} // namespace

class TstXrayData : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    // built-in file
    void builtInFromResource();
    void programWideInstanceLoadsOnce();
    void edgeNamesAndIndex();
    void ironRecord();
    void ironByNumberEqualsByName();
    void copperAndHydrogen();
    void defaultRecords_data();
    void defaultRecords();
    void rulerRow();
    void resolveElement_data();
    void resolveElement();
    void resolveTypedElement_data();
    void resolveTypedElement();
    void transuraniumHaveEdgesAndLines();
    void everyElementInOrder();
    void edgesNearIron();
    void edgesNearNeverUnfilledOrM();
    void nameEdge_data();
    void nameEdge();

    // loader rules on fixtures
    void declarationDiagnostics();
    void rowsBeforeDeclaration();
    void declaredColumns();
    void fixedColumns();
    void laterDeclarationsAdd();
    void nonIntegerAtomicNumber();
    void equalEnergiesKeepOrder();
    void edgesNearSortsWholeList();
    void edgesNearIsStrict();
    void missingFileKeepsTable();
    void loadEndsProcessOnMissingFile();
    void loaderMatchesReference_data();
    void loaderMatchesReference();

private:
    XrayDataTable rules;
    XrayDataTable equal;
};

void TstXrayData::initTestCase()
{
    QTest::ignoreMessage(QtDebugMsg, "Duplicate AE-def K 3 11");
    QTest::ignoreMessage(QtDebugMsg, "Duplicate w-def K 5 12");
    QTest::ignoreMessage(QtDebugMsg, "Duplicate line-def K Ka1 6 13");
    QTest::ignoreMessage(QtDebugMsg, "unknow type of f-line definition AE-K-x");
    QTest::ignoreMessage(QtDebugMsg, "unknow type of f-line definition Foo");
    QVERIFY(rules.tryLoad(kData + QStringLiteral("/rules.txt")));
    QVERIFY(equal.tryLoad(kData + QStringLiteral("/equal.txt")));
}

void TstXrayData::builtInFromResource()
{
    // The resource lives in the static core library; it must be linked in.
    QVERIFY(QFile::exists(XrayDataTable::builtInPath));
    QCOMPARE(XrayDataTable::builtInPath, QStringLiteral(":XrayDataBase2.txt"));
    const XrayDataTable &t = loadBuiltInXrayData();
    QCOMPARE(t.size(), 98); // 1 to 98; the ruler row's number 1 is taken over by H
}

void TstXrayData::programWideInstanceLoadsOnce()
{
    XrayDataTable &a = loadBuiltInXrayData();
    XrayDataTable &b = loadBuiltInXrayData();
    QCOMPARE(&a, &b);
    QCOMPARE(&a, &xrayData());
    QCOMPARE(a.size(), 98);
    QCOMPARE(a.edgeNames().size(), 4);
}

void TstXrayData::edgeNamesAndIndex()
{
    XrayDataTable &t = loadBuiltInXrayData();
    QCOMPARE(t.edgeNames(), (QStringList{"K", "L1", "L2", "L3"}));
    QCOMPARE(t.edgeIndex("K"), 0);
    QCOMPARE(t.edgeIndex("L3"), 3);
    QCOMPARE(t.edgeIndex("M1"), -1);
    QCOMPARE(t.edgeIndex("k"), -1);
    // Loading again must not grow the edge list.
    XrayDataTable twice;
    QVERIFY(twice.tryLoad(kData + QStringLiteral("/equal.txt")));
    QVERIFY(twice.tryLoad(kData + QStringLiteral("/equal.txt")));
    QCOMPARE(twice.edgeNames(), (QStringList{"K", "L1", "L2", "L3"}));
}

void TstXrayData::ironRecord()
{
    const ElementRecord fe = loadBuiltInXrayData().elementByName("Fe");
    QCOMPARE(fe.name, QStringLiteral("Fe"));
    QCOMPARE(fe.atomicNumber, 26);
    // The published values (Elam, Ravel and Sieber 2002, as Debian's
    // python3-xraydb 4.4.7 gives them); the table once carried older Fe
    // values (K 7113.26 eV, weight 55.847) and absorption coefficients the
    // source does not have.
    QCOMPARE(fe.atomicWeight, 55.845);
    QCOMPARE(fe.edgeEnergy[0], 7.112);
    QCOMPARE(fe.edgeEnergy[1], 0.8446);
    QCOMPARE(fe.edgeEnergy[2], 0.7199);
    QCOMPARE(fe.edgeEnergy[3], 0.7068);
    QCOMPARE(fe.coeffC[0], -1.0); // "=" in the file
    QCOMPARE(fe.coeffD[0], -1.0);
    QCOMPARE(fe.coeffD[4], -1.0);

    QCOMPARE(fe.edges[0].name, QStringLiteral("K"));
    QCOMPARE(fe.edges[0].energy, 7.112);
    QCOMPARE(fe.edges[0].label, QStringLiteral("Fe K"));
    QCOMPARE(fe.edges[1].label, QStringLiteral("Fe L1"));
    QCOMPARE(fe.edges[3].energy, 0.7068);
    QCOMPARE(fe.edges[4].energy, -1.0);
    QVERIFY(fe.edges[4].name.isEmpty());

    QCOMPARE(fe.yields[0].name, QStringLiteral("K"));
    QCOMPARE(fe.yields[0].yield, 0.350985);
    QCOMPARE(fe.yields[1].yield, 1.00E-03);
    QCOMPARE(fe.yields[2].yield, 3.60E-03);
    QCOMPARE(fe.yields[3].yield, 6.30E-03);
    QCOMPARE(fe.yields[4].yield, -1.0);

    // K lines in declaration order; Kb2 and Kb4 are "=" and absent.
    QCOMPARE(lineNames(fe.lines[0]), (QStringList{"Ka3", "Ka2", "Ka1", "Kb3", "Kb1", "Kb5"}));
    const LineEntry ka1 = fe.lines[0][2];
    QCOMPARE(ka1.edge, QStringLiteral("K"));
    QCOMPARE(ka1.energy, 6.4052); // keV, from 6405.2 eV
    QCOMPARE(ka1.rate, 0.580277);
    QCOMPARE(fe.lines[0][1].energy, 6.3921);
    QCOMPARE(fe.lines[0][1].rate, 0.294023);
    QCOMPARE(fe.lines[0][4].energy, 7.0593);
    QCOMPARE(fe.lines[0][4].rate, 0.0821556);
    QCOMPARE(lineNames(fe.lines[1]), (QStringList{"Lb4", "Lb3"}));
    QCOMPARE(lineNames(fe.lines[2]), (QStringList{"Ln", "Lb1"}));
    QCOMPARE(lineNames(fe.lines[3]), (QStringList{"LI", "La2", "La1"}));
    QVERIFY(fe.lines[4].isEmpty()); // M lines are never stored

    // Classic line energies (columns 25 to 31), eV in the file, keV here.
    QCOMPARE(fe.lineEnergy[0], 6.3921); // Ka2
    QCOMPARE(fe.lineEnergy[1], 6.4052); // Ka1
    QCOMPARE(fe.lineEnergy[6], 0.0);    // no Lb2: 0 stays 0
}

void TstXrayData::ironByNumberEqualsByName()
{
    const XrayDataTable &t = loadBuiltInXrayData();
    checkSame(t.elementByNumber(26), t.elementByName("Fe"));
}

void TstXrayData::copperAndHydrogen()
{
    const XrayDataTable &t = loadBuiltInXrayData();
    const ElementRecord cu = t.elementByNumber(29);
    QCOMPARE(cu.name, QStringLiteral("Cu"));
    QCOMPARE(cu.atomicWeight, 63.546);
    QCOMPARE(cu.edges[0].energy, 8.979); // published; older tables had 8984.36 eV
    QCOMPARE(cu.edges[1].energy, 1.0967);
    QCOMPARE(cu.edges[2].energy, 0.9523);
    QCOMPARE(cu.edges[3].energy, 0.9327);
    QCOMPARE(cu.yields[0].yield, 0.441091);
    QCOMPARE(cu.lines[0][2].name, QStringLiteral("Ka1"));
    QCOMPARE(cu.lines[0][2].energy, 8.0463);
    QCOMPARE(cu.lines[0][2].rate, 0.577108);

    // Hydrogen has its K edge (13.6 eV) and nothing else: no yield (0 in
    // the source), no lines, no L edges.
    const ElementRecord h = t.elementByName("H");
    QCOMPARE(h.atomicNumber, 1);
    QCOMPARE(h.atomicWeight, 1.0078);
    QCOMPARE(h.edges[0].energy, 0.0136);
    for (int k = 0; k < kEdgeSlots; ++k) {
        if (k > 0) {
            QCOMPARE(h.edgeEnergy[k], -1.0);
            QCOMPARE(h.edges[k].energy, -1.0);
        }
        QCOMPARE(h.yields[k].yield, -1.0);
        QVERIFY(h.lines[k].isEmpty());
    }
}

void TstXrayData::defaultRecords_data()
{
    QTest::addColumn<bool>("byNumber");
    QTest::addColumn<int>("z");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("99") << true << 99 << QString();
    QTest::newRow("0") << true << 0 << QString();
    QTest::newRow("-1") << true << -1 << QString();
    QTest::newRow("111") << true << 111 << QString();
    QTest::newRow("Xx") << false << 0 << QStringLiteral("Xx");
    QTest::newRow("fe (case)") << false << 0 << QStringLiteral("fe");
    QTest::newRow("empty") << false << 0 << QString();
}

void TstXrayData::defaultRecords()
{
    QFETCH(bool, byNumber);
    QFETCH(int, z);
    QFETCH(QString, symbol);
    const XrayDataTable &t = loadBuiltInXrayData();
    checkDefault(byNumber ? t.elementByNumber(z) : t.elementByName(symbol));
    if (!byNumber)
        QVERIFY(!t.containsName(symbol));
}

void TstXrayData::rulerRow()
{
    const XrayDataTable &t = loadBuiltInXrayData();
    QVERIFY(t.containsName("0"));
    const ElementRecord ruler = t.elementByName("0");
    QCOMPARE(ruler.atomicNumber, 1);
    QCOMPARE(ruler.atomicWeight, 2.0);
    QCOMPARE(ruler.edgeEnergy[0], 3.0); // fixed columns only: it precedes IDLINE
    QCOMPARE(ruler.edges[0].energy, -1.0);
    QCOMPARE(t.elementByNumber(1).name, QStringLiteral("H"));
    // Caption and citation rows make no record.
    QVERIFY(!t.containsName("#"));
    QVERIFY(t.elementByNumber(0).name.isEmpty());
}

void TstXrayData::resolveElement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("z");
    QTest::newRow("symbol") << "Cu"
                            << "Cu" << 29;
    QTest::newRow("number") << "29"
                            << "Cu" << 29;
    QTest::newRow("98") << "98"
                        << "Cf" << 98;
    QTest::newRow("99") << "99"
                        << "" << -1;
    QTest::newRow("negative") << "-3"
                              << "" << -1;
    QTest::newRow("empty") << ""
                           << "" << -1;
    QTest::newRow("not a symbol") << "Iron"
                                  << "" << -1;
    QTest::newRow("not base 10") << "0x1A"
                                 << "" << -1;
    QTest::newRow("ruler symbol") << "0"
                                  << "0" << 1;
}

void TstXrayData::resolveElement()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(int, z);
    const ElementRecord r = loadBuiltInXrayData().resolveElement(text);
    QCOMPARE(r.name, name);
    QCOMPARE(r.atomicNumber, z);
}

void TstXrayData::resolveTypedElement_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("z");
    QTest::newRow("symbol") << "Fe"
                            << "Fe" << 26;
    QTest::newRow("lower case") << "fe"
                                << "Fe" << 26;
    QTest::newRow("upper case") << "FE"
                                << "Fe" << 26;
    QTest::newRow("odd case") << "fE"
                              << "Fe" << 26;
    QTest::newRow("one letter") << "c"
                                << "C" << 6;
    QTest::newRow("number") << "26"
                            << "Fe" << 26;
    QTest::newRow("blanks around") << "  cu "
                                   << "Cu" << 29;
    QTest::newRow("number with blanks") << " 29\t"
                                        << "Cu" << 29;
    QTest::newRow("co is cobalt") << "co"
                                  << "Co" << 27;
    QTest::newRow("CO is cobalt") << "CO"
                                  << "Co" << 27;
    QTest::newRow("name of an element") << "iron"
                                        << "" << -1;
    QTest::newRow("formula") << "Fe2O3"
                             << "" << -1;
    QTest::newRow("two symbols") << "Fe Cu"
                                 << "" << -1;
    QTest::newRow("empty") << ""
                           << "" << -1;
    QTest::newRow("blanks") << "   "
                            << "" << -1;
    QTest::newRow("hexadecimal") << "0x1A"
                                 << "" << -1;
    QTest::newRow("negative") << "-26"
                              << "" << -1;
}

void TstXrayData::resolveTypedElement()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(int, z);
    const ElementRecord r = loadBuiltInXrayData().resolveTypedElement(text);
    QCOMPARE(r.name, name);
    QCOMPARE(r.atomicNumber, z);
}

void TstXrayData::transuraniumHaveEdgesAndLines()
{
    // The source tabulates Np to Cf in full (the table once left their
    // weights and edges empty); Pu L3 is 18057 eV.
    const XrayDataTable &t = loadBuiltInXrayData();
    QCOMPARE(t.elementByName("Pu").edges[3].energy, 18.057);
    QCOMPARE(t.elementByName("Pu").edges[3].label, QStringLiteral("Pu L3"));
    QCOMPARE(t.elementByName("Cf").atomicWeight, 251.0);
    for (int z = 93; z <= 98; ++z) {
        const ElementRecord r = t.elementByNumber(z);
        QVERIFY2(!r.name.isEmpty(), qPrintable(QString::number(z)));
        QVERIFY(r.atomicWeight > 236);
        for (int k = 0; k < 4; ++k)
            QVERIFY(r.edges[k].energy > 17);
        QVERIFY(r.yields[0].yield > 0);
        QVERIFY(r.lines[0].size() >= 6);
        QVERIFY(r.lines[3].size() >= 3);
    }
    QCOMPARE(t.elementByNumber(92).edges[0].label, QStringLiteral("U K"));
}

void TstXrayData::everyElementInOrder()
{
    // Rows H to Cf, each with its own number, and every stored edge labelled.
    const XrayDataTable &t = loadBuiltInXrayData();
    const QStringList some{"H", "He", "C", "O", "Fe", "Cu", "Zn", "Pt", "Au", "U", "Cf"};
    for (int z = 1; z <= 98; ++z) {
        const ElementRecord r = t.elementByNumber(z);
        QCOMPARE(r.atomicNumber, z);
        QVERIFY(t.containsName(r.name));
        QCOMPARE(t.elementByName(r.name).atomicNumber, z);
        for (int k = 0; k < 4; ++k) {
            if (r.edges[k].energy > 0)
                QCOMPARE(r.edges[k].label, r.name + QLatin1Char(' ') + t.edgeNames().at(k));
        }
    }
    for (const QString &s : some)
        QVERIFY(t.containsName(s));
    QCOMPARE(t.elementByNumber(79).name, QStringLiteral("Au"));
    // K edges rise with Z wherever both are tabulated.
    double last = 0;
    for (int z = 1; z <= 98; ++z) {
        const double e = t.elementByNumber(z).edges[0].energy;
        QVERIFY2(e > last, qPrintable(QString::number(z)));
        last = e;
    }
}

void TstXrayData::edgesNearIron()
{
    const XrayDataTable &t = loadBuiltInXrayData();
    QList<EdgeEntry> out;
    // The published Nd L1 edge (7.126 keV) lies 14 eV from 7112 eV, so it is
    // found too; Fe K is the lowest-energy match, which is what callers take.
    QCOMPARE(t.edgesNear(7112, 20, out), qint64(2));
    QCOMPARE(labels(out), (QStringList{"Fe K", "Nd L1"}));
    QCOMPARE(out[0].name, QStringLiteral("K"));
    QCOMPARE(out[0].energy, 7.112);

    QList<EdgeEntry> narrow;
    QCOMPARE(t.edgesNear(7112, 10, narrow), qint64(1));
    QCOMPARE(narrow[0].label, QStringLiteral("Fe K"));

    QList<EdgeEntry> cu;
    QCOMPARE(t.edgesNear(8979, 20, cu), qint64(1));
    QCOMPARE(cu[0].label, QStringLiteral("Cu K"));
}

void TstXrayData::edgesNearNeverUnfilledOrM()
{
    const XrayDataTable &t = loadBuiltInXrayData();
    int filled = 0;
    for (int z = 1; z <= 98; ++z) {
        for (const EdgeEntry &e : t.elementByNumber(z).edges)
            filled += e.energy > 0;
    }
    QList<EdgeEntry> all;
    QCOMPARE(t.edgesNear(0, 1e12, all), qint64(filled));
    for (int i = 0; i < all.size(); ++i) {
        QVERIFY(all[i].energy > 0);
        QVERIFY(t.edgeIndex(all[i].name) >= 0);
        if (i > 0)
            QVERIFY(all[i - 1].energy <= all[i].energy);
    }
    QList<EdgeEntry> none;
    QCOMPARE(t.edgesNear(7112, 0, none), qint64(0));
    QCOMPARE(t.edgesNear(7112, -5, none), qint64(0));
    QCOMPARE(t.edgesNear(qQNaN(), 20, none), qint64(0));
}

void TstXrayData::nameEdge_data()
{
    // Edges found in real spectra and the edge a scientist names them after
    // (tabulated energies of the published table in brackets).
    QTest::addColumn<double>("e0");
    QTest::addColumn<int>("rule"); // EdgeNaming
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("label");
    const int preferred = int(EdgeNaming::Preferred);
    const int lowest = int(EdgeNaming::Lowest);
    // S K (2472) and Nb L2 (2465): a sulfide, a sulfate 10 eV up, one found
    // a few eV low; the lowest edge within 20 eV is Nb L2 for all three.
    QTest::newRow("sulfide") << 2471.0 << preferred << "" << "S K";
    QTest::newRow("sulfate") << 2482.0 << preferred << "" << "S K";
    QTest::newRow("S found 4 eV low") << 2468.0 << preferred << "" << "S K";
    QTest::newRow("S, lowest within 20 eV") << 2471.0 << lowest << "" << "Nb L2";
    QTest::newRow("Nb L2 when the user says Nb") << 2466.0 << preferred << "Nb" << "Nb L2";
    QTest::newRow("Nb given by number") << 2466.0 << preferred << "41" << "Nb L2";
    // V K (5465) before Xe L1 (5453); Pt L3 (11564) before W L2 (11544).
    QTest::newRow("V foil") << 5465.5 << preferred << "" << "V K";
    QTest::newRow("V foil, lowest") << 5465.5 << lowest << "" << "Xe L1";
    QTest::newRow("Pt foil 2 eV low") << 11562.0 << preferred << "" << "Pt L3";
    QTest::newRow("Pt foil, lowest") << 11562.0 << lowest << "" << "W L2";
    // Ti(IV) 18 eV above Ti K (4966); La L3 (5483) lies 18 eV above V K,
    // and so does V(V): the K edge, unless the user names La.
    QTest::newRow("TiO2 18 eV up") << 4984.0 << preferred << "" << "Ti K";
    QTest::newRow("V(V) or La L3: V K") << 5484.0 << preferred << "" << "V K";
    QTest::newRow("La L3 when the user says La") << 5484.0 << preferred << "La" << "La L3";
    // An oxide's edge 14 eV above Fe K (7112) is Fe K, not Nd L1 (7126).
    QTest::newRow("Fe2O3") << 7126.0 << preferred << "" << "Fe K";
    QTest::newRow("Mn(VII) 20 eV up") << 6559.0 << preferred << "" << "Mn K";
    QTest::newRow("Pu L3 (18057), once missing") << 18060.0 << preferred << "" << "Pu L3";
    QTest::newRow("nothing near") << 4200.0 << preferred << "" << "";
    QTest::newRow("element without an edge near") << 2472.0 << preferred << "Fe" << "";
    QTest::newRow("not a number") << qQNaN() << preferred << "" << "";
}

void TstXrayData::nameEdge()
{
    QFETCH(double, e0);
    QFETCH(int, rule);
    QFETCH(QString, element);
    QFETCH(QString, label);
    const EdgeEntry named = loadBuiltInXrayData().nameEdge(e0, EdgeNaming(rule), element);
    QCOMPARE(named.label, label);
    QCOMPARE(named.energy > 0, !label.isEmpty());
}

void TstXrayData::declarationDiagnostics()
{
    // The messages are checked in initTestCase; the first declarations win.
    const ElementRecord aa = rules.elementByName("Aa");
    QCOMPARE(aa.edges[0].energy, 1.2);    // column 3, not the duplicate in 11
    QCOMPARE(aa.yields[0].yield, 0.3);    // column 5, not 12
    QCOMPARE(aa.lines[0][0].energy, 1.1); // column 6, not 13
}

void TstXrayData::rowsBeforeDeclaration()
{
    const ElementRecord pre = rules.elementByName("Pre");
    QCOMPARE(pre.atomicNumber, 3);
    QCOMPARE(pre.atomicWeight, 6.9);
    QCOMPARE(pre.edgeEnergy[0], 1.5);
    QCOMPARE(pre.coeffC[0], 3.5);
    QCOMPARE(pre.coeffD[0], 4.5);
    QCOMPARE(pre.edgeEnergy[1], -1.0); // column 10 missing: slot 1 left alone
    for (int k = 0; k < kEdgeSlots; ++k) {
        QCOMPARE(pre.edges[k].energy, -1.0);
        QVERIFY(pre.lines[k].isEmpty());
    }
    // Lines with fewer than 3 fields, and rows with an empty first field, are skipped.
    QVERIFY(!rules.containsName("Short"));
    QVERIFY(rules.elementByNumber(4).name.isEmpty());
    QVERIFY(rules.elementByNumber(5).name.isEmpty());
    QVERIFY(!rules.containsName(""));
    QVERIFY(!rules.containsName("#"));
}

void TstXrayData::declaredColumns()
{
    const ElementRecord aa = rules.elementByName("Aa");
    QCOMPARE(aa.atomicNumber, 10); // white space around commas is dropped
    QCOMPARE(aa.atomicWeight, 20.18);
    QCOMPARE(aa.edges[0].name, QStringLiteral("K"));
    QCOMPARE(aa.edges[0].label, QStringLiteral("Aa K"));
    QCOMPARE(aa.edges[1].energy, 0.05);
    QCOMPARE(aa.edges[1].label, QStringLiteral("Aa L1"));
    QCOMPARE(aa.edges[2].energy, -1.0); // L2 is declared only later in the file
    QCOMPARE(aa.yields[0].name, QStringLiteral("K"));
    QCOMPARE(aa.yields[0].yield, 0.3); // "3.0E-01"
    // Ka1 then Ka2: declaration order. Kb1 has no rate column, M and Lx
    // lines are not stored.
    QCOMPARE(lineNames(aa.lines[0]), (QStringList{"Ka1", "Ka2"}));
    QCOMPARE(aa.lines[0][0].rate, 0.6);
    QCOMPARE(aa.lines[0][1].energy, 1.05);
    QCOMPARE(aa.lines[0][1].rate, 0.2);
    QCOMPARE(aa.lines[0][1].edge, QStringLiteral("K"));
    for (int k = 1; k < kEdgeSlots; ++k)
        QVERIFY(aa.lines[k].isEmpty());
    QCOMPARE(aa.edges[4].energy, -1.0); // AE-M1 is declared but not an edge slot

    const ElementRecord bb = rules.elementByName("Bb");
    QCOMPARE(bb.atomicWeight, 0.0); // "="
    QVERIFY(bb.lines[0].isEmpty()); // Ka1 energy present, rate "="
}

void TstXrayData::fixedColumns()
{
    const ElementRecord aa = rules.elementByName("Aa");
    const double edge[] = {1.2, 0.6, 9.9, 5.0, -1.0};
    const double c[] = {0.3, 0.9, 1190, 0.5, -1.0};
    const double d[] = {1100, 1150, -1.0 /* "x" */, 0.2, -1.0};
    for (int k = 0; k < kEdgeSlots; ++k) {
        QCOMPARE(aa.edgeEnergy[k], edge[k]);
        QCOMPARE(aa.coeffC[k], c[k]);
        QCOMPARE(aa.coeffD[k], d[k]);
    }
    for (double v : aa.lineEnergy)
        QCOMPARE(v, -1.0); // the row ends before column 25
}

void TstXrayData::laterDeclarationsAdd()
{
    // A second IDLINE row adds L2 at column 3; the earlier ones stay in force.
    const ElementRecord cc = rules.elementByName("Cc");
    QCOMPARE(cc.edges[0].energy, 2.5);
    QCOMPARE(cc.edges[2].energy, 2.5);
    QCOMPARE(cc.edges[2].label, QStringLiteral("Cc L2"));
    QCOMPARE(cc.edges[1].energy, 0.1);
    QCOMPARE(cc.yields[0].yield, 0.2);
    QCOMPARE(lineNames(cc.lines[0]), QStringList{"Ka1"}); // Ka2 columns lie beyond the row
    QCOMPARE(cc.lines[0][0].energy, 1.3);
}

void TstXrayData::nonIntegerAtomicNumber()
{
    const ElementRecord bb = rules.elementByName("Bb");
    QCOMPARE(bb.atomicNumber, 0);
    QCOMPARE(rules.elementByNumber(0).name, QStringLiteral("Bb"));
    QCOMPARE(rules.resolveElement("nothing").name, QStringLiteral("Bb"));
}

void TstXrayData::equalEnergiesKeepOrder()
{
    QList<EdgeEntry> out;
    QCOMPARE(equal.edgesNear(1500, 1, out), qint64(3));
    QCOMPARE(labels(out), (QStringList{"Xa L1", "Xa L2", "Xb K"}));
    out.clear();
    QCOMPARE(equal.edgesNear(2000, 1, out), qint64(2));
    QCOMPARE(labels(out), (QStringList{"Xa K", "Xc K"}));
}

void TstXrayData::edgesNearSortsWholeList()
{
    QList<EdgeEntry> out;
    out.append({QStringLiteral("K"), 3.0, QStringLiteral("pre 3")});
    out.append({QStringLiteral("K"), 1.5, QStringLiteral("pre 1.5")});
    QCOMPARE(equal.edgesNear(1000, 600, out), qint64(6));
    // Number 111 (Zz) is outside 1 to 110 and never looked at.
    QCOMPARE(labels(out), (QStringList{"Xc L3", "pre 1.5", "Xa L1", "Xa L2", "Xb K", "pre 3"}));
}

void TstXrayData::edgesNearIsStrict()
{
    QList<EdgeEntry> out;
    QCOMPARE(equal.edgesNear(1500, 500, out), qint64(3)); // 1.0 and 2.0 keV lie exactly 500 eV away
    out.clear();
    QCOMPARE(equal.edgesNear(1500, 500.001, out), qint64(6));
}

void TstXrayData::missingFileKeepsTable()
{
    XrayDataTable t;
    QVERIFY(t.tryLoad(kData + QStringLiteral("/equal.txt")));
    const QString missing = kData + QStringLiteral("/no-such-table.txt");
    QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("Cannot open [%1]").arg(missing)));
    QVERIFY(!t.tryLoad(missing));
    QCOMPARE(t.size(), 4);
    QCOMPARE(t.elementByName("Xb").atomicNumber, 2);
}

void TstXrayData::loadEndsProcessOnMissingFile()
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--load-missing")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(p.readAllStandardError().contains("Cannot open [/nonexistent/table.txt]"));
}

void TstXrayData::loaderMatchesReference_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("built-in table") << XrayDataTable::builtInPath;
    QTest::newRow("declaration rules") << kData + QStringLiteral("/rules.txt");
    QTest::newRow("equal energies") << kData + QStringLiteral("/equal.txt");
    QTest::newRow("odd fields, CRLF") << kData + QStringLiteral("/oddfields.txt");
}

// Every record the one-pass loader makes equals, number for number, the one
// the first loader (regular expressions, QString::toDouble) made.
void TstXrayData::loaderMatchesReference()
{
    QFETCH(QString, path);
    reference::Table expected;
    QVERIFY(expected.load(path));
    QVERIFY(!expected.byNumber.isEmpty());
    XrayDataTable t;
    QVERIFY(t.tryLoad(path));
    QCOMPARE(t.size(), int(expected.byNumber.size()));
    for (auto it = expected.byNumber.cbegin(); it != expected.byNumber.cend(); ++it)
        checkSame(t.elementByNumber(it.key()), it.value());
    for (auto it = expected.byName.cbegin(); it != expected.byName.cend(); ++it) {
        QVERIFY2(t.containsName(it.key()), qPrintable(it.key()));
        checkSame(t.elementByName(it.key()), it.value());
    }
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--load-missing") == 0) {
        XrayDataTable t;
        t.load(QStringLiteral("/nonexistent/table.txt"));
        return 0; // not reached: load ends the process
    }
    QCoreApplication app(argc, argv);
    TstXrayData tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_xraydata.moc"
