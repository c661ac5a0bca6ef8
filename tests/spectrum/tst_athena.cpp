// Athena project files: every form read alike, the groups without mu(E)
// skipped with their reasons, damaged and hostile files refused, names of
// repeated labels, and two real projects against what Larch reads from them.
#include "spectrum/athena.h"
#include "testsupport/athenabuilder.h"

#include <QtTest>

namespace {

using Args = QList<QPair<QByteArray, QByteArray>>;

QList<QPointF> ramp(int count, double first = 7000.0, double step = 10.0)
{
    QList<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(first + step * i, 0.1 * i));
    return points;
}

// The three groups every form holds: a label with blanks, one with a colon
// and a comma whose scan descends, one with a quote and a backslash.
AthenaBuilder threeGroups()
{
    AthenaBuilder b;
    b.groups = {AthenaBuilder::muGroup("aaaa", "Fe foil", {{7000, 0.1}, {7010, 0.5}, {7020, 1.0}}, 5.81),
                AthenaBuilder::muGroup("bbbb", "pH=5, 1:10", {{8020, 0.9}, {8010, 0.4}, {8000, 0.2}}),
                AthenaBuilder::muGroup("cccc", "it's \\ here", {{9000, 1.5}, {9000.5, 1.25}}, -3.0)};
    return b;
}

// `args` with each of `changes` put in place of the argument of its key
// (or added).
Args changed(Args args, const Args &changes)
{
    for (const auto &c : changes) {
        bool found = false;
        for (auto &a : args)
            if (a.first == c.first) {
                a.second = c.second;
                found = true;
            }
        if (!found)
            args.append(c);
    }
    return args;
}

QString dataFile(const char *name)
{
    return QStringLiteral(KX_SOURCE_DIR "/tests/data/athena/") + QLatin1String(name);
}

} // namespace

class TstAthena : public QObject
{
    Q_OBJECT

private slots:
    void readsEveryForm_data();
    void readsEveryForm();
    void decodesPerlStrings_data();
    void decodesPerlStrings();
    void readsNumbers_data();
    void readsNumbers();
    void skipsGroupsWithoutMu_data();
    void skipsGroupsWithoutMu();
    void refusesDamagedFiles_data();
    void refusesDamagedFiles();
    void namesRepeatedLabels();
    void readsRealProjects_data();
    void readsRealProjects();
};

void TstAthena::readsEveryForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("format");
    const AthenaBuilder b = threeGroups();
    QTest::newRow("Perl data") << b.perl() << QStringLiteral("Perl data");
    QTest::newRow("Perl data, gzip") << AthenaBuilder::gzip(b.perl()) << QStringLiteral("Perl data");
    QTest::newRow("Perl data, CRLF") << QByteArray(b.perl()).replace("\n", "\r\n") << QStringLiteral("Perl data");
    QTest::newRow("JSON") << b.json() << QStringLiteral("JSON");
    QTest::newRow("JSON, gzip") << AthenaBuilder::gzip(b.json()) << QStringLiteral("JSON");
}

void TstAthena::readsEveryForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, format);
    const AthenaProject p = readAthenaProject(bytes);
    QCOMPARE(p.problem, QString());
    QCOMPARE(p.format, format);
    QVERIFY(p.skipped.isEmpty());
    QCOMPARE(p.groups.size(), 3);

    const AthenaGroup &fe = p.groups.at(0);
    QCOMPARE(fe.name, QStringLiteral("Fe foil"));
    QCOMPARE(fe.recordName, QStringLiteral("aaaa"));
    QVERIFY(fe.spectrum.valid);
    QCOMPARE(fe.spectrum.points, (QList<QPointF>{{7000, 0.1}, {7010, 0.5}, {7020, 1.0}}));
    // Athena shows a point at x + bkg_eshift; the spectrum at x - dx.
    QCOMPARE(fe.spectrum.dx, -5.81);

    const AthenaGroup &ph = p.groups.at(1);
    QCOMPARE(ph.name, QStringLiteral("pH=5, 1:10"));
    QCOMPARE(ph.spectrum.points, (QList<QPointF>{{8000, 0.2}, {8010, 0.4}, {8020, 0.9}}));
    QCOMPARE(ph.spectrum.dx, 0.0);

    const AthenaGroup &quoted = p.groups.at(2);
    QCOMPARE(quoted.label, QStringLiteral("it's \\ here"));
    QCOMPARE(quoted.spectrum.dx, 3.0);
    QCOMPARE(quoted.spectrum.points.size(), 2);
}

void TstAthena::decodesPerlStrings_data()
{
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("label");
    QTest::newRow("single quotes, escaped quote") << QByteArray("'it\\'s'") << QStringLiteral("it's");
    QTest::newRow("single quotes keep other backslashes")
        << QByteArray("'C:\\\\data\\n'") << QStringLiteral("C:\\data\\n");
    QTest::newRow("double quotes, \\x{} escape") << QByteArray("\"caf\\x{e9}\"") << QStringLiteral("caf\u00e9");
    QTest::newRow("double quotes, \\t \\xHH \\$ \\\"")
        << QByteArray("\"a\\tb \\x41\\$5 \\\"q\\\"\"") << QStringLiteral("a\tb A$5 \"q\"");
    QTest::newRow("UTF-8 bytes") << QByteArray("'caf\xc3\xa9'") << QStringLiteral("caf\u00e9");
    QTest::newRow("Latin-1 bytes") << QByteArray("'caf\xe9'") << QStringLiteral("caf\u00e9");
    QTest::newRow("a bare number") << QByteArray("12.5") << QStringLiteral("12.5");
    QTest::newRow("empty: the record name") << QByteArray("''") << QStringLiteral("rec1");
    QTest::newRow("undef: the record name") << QByteArray("undef") << QStringLiteral("rec1");
}

void TstAthena::decodesPerlStrings()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, label);
    AthenaBuilder b;
    b.groups = {AthenaBuilder::muGroup("rec1", "", ramp(3))};
    b.groups[0].args = changed(b.groups[0].args, {{"label", written}});
    const AthenaProject p = readAthenaProject(b.perl());
    QCOMPARE(p.problem, QString());
    QCOMPARE(p.groups.size(), 1);
    QCOMPARE(p.groups.at(0).label, label);
    QCOMPARE(p.groups.at(0).name, label);
}

void TstAthena::readsNumbers_data()
{
    QTest::addColumn<QByteArray>("arrays");
    QTest::addColumn<QList<QPointF>>("points");
    QTest::newRow("quoted, bare, blanks, a plus sign")
        << QByteArray("@x = ('7000', 7010, \"7020\", ' 7030 ', '+7040');\n@y = (1, -2, '3.5', .5, '2.');\n")
        << QList<QPointF>{{7000, 1}, {7010, -2}, {7020, 3.5}, {7030, 0.5}, {7040, 2}};
    QTest::newRow("exponents") << QByteArray("@x = ('7.05e3', 7.06E+3);\n@y = ('1e-3', -2.5e-1);\n")
                               << QList<QPointF>{{7050, 0.001}, {7060, -0.25}};
    // As Perl and Python read them: below the smallest double 0, beyond the
    // largest infinite (a point that is not finite is left out).
    QTest::newRow("out of range") << QByteArray("@x = ('7000', '7010', '1e999');\n@y = ('1e-999', '-1e-999', '2');\n")
                                  << QList<QPointF>{{7000, 0}, {7010, 0}};
}

void TstAthena::readsNumbers()
{
    QFETCH(QByteArray, arrays);
    QFETCH(QList<QPointF>, points);
    AthenaBuilder b;
    b.groups = {AthenaBuilder::muGroup("rec1", "numbers", {})};
    b.groups[0].arrays = false;
    b.groups[0].extra = arrays;
    const AthenaProject p = readAthenaProject(b.perl());
    QCOMPARE(p.problem, QString());
    QCOMPARE(p.groups.size(), 1);
    const QList<QPointF> &read = p.groups.at(0).spectrum.points;
    QCOMPARE(read.size(), points.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        QVERIFY(read.at(i).x() == points.at(i).x());
        QVERIFY(read.at(i).y() == points.at(i).y());
    }
}

void TstAthena::skipsGroupsWithoutMu_data()
{
    QTest::addColumn<bool>("json");
    QTest::addColumn<Args>("changes");
    QTest::addColumn<int>("points");
    QTest::addColumn<QByteArray>("arrays"); // written in place of @x and @y; "-": none
    QTest::addColumn<QString>("reason");
    const QByteArray asBuilt;
    const Args chi = {{"is_xmu", "0"}, {"is_chi", "1"}};
    QTest::newRow("chi(k) only") << false << chi << 3 << asBuilt << QStringLiteral("chi(k) only, no mu(E)");
    QTest::newRow("chi(k) only, JSON") << true << chi << 3 << asBuilt << QStringLiteral("chi(k) only, no mu(E)");
    QTest::newRow("a merge in k") << false << Args{{"is_xmu", "0"}, {"is_chi", "1"}, {"is_merge", "'k'"}} << 3
                                  << asBuilt << QStringLiteral("a merge in k: chi(k) only, no mu(E)");
    QTest::newRow("a merge record without arrays") << false << Args{{"is_merge", "'e'"}} << 3 << QByteArray("-")
                                                   << QStringLiteral("a merge record without @x and @y arrays");
    QTest::newRow("a merge record without arrays, JSON") << true << Args{{"is_merge", "'e'"}} << 3 << QByteArray("-")
                                                         << QStringLiteral("a merge record without @x and @y arrays");
    QTest::newRow("no arrays") << false << Args() << 3 << QByteArray("-") << QStringLiteral("no @x and @y arrays");
    QTest::newRow("chi(R)") << false << Args{{"is_rsp", "'1'"}} << 3 << asBuilt
                            << QStringLiteral("chi(R) only, no mu(E)");
    QTest::newRow("chi(q)") << false << Args{{"is_qsp", "1"}} << 3 << asBuilt
                            << QStringLiteral("chi(q) only, no mu(E)");
    QTest::newRow("pixels") << false << Args{{"is_pixel", "1"}} << 3 << asBuilt
                            << QStringLiteral("pixels of a dispersive scan, no energies (is_pixel)");
    QTest::newRow("a computed curve") << false << Args{{"is_xmu", "0"}, {"not_data", "1"}} << 3 << asBuilt
                                      << QStringLiteral("not data: a curve Athena computed (not_data)");
    QTest::newRow("is_xmu 0") << false << Args{{"is_xmu", "'0'"}} << 3 << asBuilt
                              << QStringLiteral("no mu(E) (is_xmu is 0)");
    QTest::newRow("one point") << false << Args() << 1 << asBuilt
                               << QStringLiteral("too few points for a spectrum: 1 (at least 2)");
    QTest::newRow("not finite") << false << Args() << 3 << QByteArray("@x = ('1','2','3');\n@y = ('nan','inf','1');\n")
                                << QStringLiteral("too few points for a spectrum: 1 (at least 2)");
    QTest::newRow("lengths differ") << false << Args() << 3 << QByteArray("@x = ('1','2','3');\n@y = (1,2);\n")
                                    << QStringLiteral("@x holds 3 values, @y 2");
    QTest::newRow("no number") << false << Args() << 3 << QByteArray("@x = ('1','2','3');\n@y = ('1','x','3');\n")
                               << QStringLiteral("@y value 2 is no number: 'x'");
    QTest::newRow("a list for a number") << false << Args() << 3
                                         << QByteArray("@x = ('1',[2],'3');\n@y = ('1','2','3');\n")
                                         << QStringLiteral("@x value 2 is no number: a list");
    QTest::newRow("shift no number") << false << Args{{"bkg_eshift", "'abc'"}} << 3 << asBuilt
                                     << QStringLiteral("its energy shift bkg_eshift is no number: 'abc'");
    QByteArray many = "@x = (" + QByteArray("'1',").repeated(kMaxAthenaGroupPoints) + "'1');\n@y = ('1','2');\n";
    QTest::newRow("more points than the bound")
        << false << Args() << 3 << many << QStringLiteral("@x holds more than 1000000 values");
}

void TstAthena::skipsGroupsWithoutMu()
{
    QFETCH(bool, json);
    QFETCH(Args, changes);
    QFETCH(int, points);
    QFETCH(QByteArray, arrays);
    QFETCH(QString, reason);
    AthenaBuilder b;
    b.groups = {AthenaBuilder::muGroup("good", "good", ramp(3)), AthenaBuilder::muGroup("oddr", "odd", ramp(points)),
                AthenaBuilder::muGroup("last", "last", ramp(4))};
    AthenaBuilder::Group &odd = b.groups[1];
    odd.args = changed(odd.args, changes);
    if (!arrays.isEmpty()) {
        odd.arrays = false;
        odd.extra = arrays == "-" ? QByteArray("@stddev = ('0.1','0.2');\n") : arrays;
    }
    const AthenaProject p = readAthenaProject(json ? b.json() : b.perl());
    QCOMPARE(p.problem, QString());
    QCOMPARE(p.groups.size(), 2);
    QCOMPARE(p.groups.at(0).name, QStringLiteral("good"));
    QCOMPARE(p.groups.at(1).name, QStringLiteral("last"));
    QCOMPARE(p.skipped.size(), 1);
    QCOMPARE(p.skipped.at(0).name, QStringLiteral("odd"));
    QCOMPARE(p.skipped.at(0).recordName, QStringLiteral("oddr"));
    QCOMPARE(p.skipped.at(0).reason, reason);
}

void TstAthena::refusesDamagedFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    AthenaBuilder b;
    b.groups = {AthenaBuilder::muGroup("rec1", "one", ramp(3)), AthenaBuilder::muGroup("rec2", "two", ramp(3))};
    const QByteArray perl = b.perl();
    const QByteArray gz = AthenaBuilder::gzip(perl);
    const qsizetype secondY = perl.indexOf("@y", perl.indexOf("rec2"));
    const qsizetype secondEnd = perl.indexOf("[record]", secondY);
    // Lines of the text as the builder writes it: 4 header lines, then per
    // record 5 lines and a blank one (rec2 begins at line 11, its @y on
    // line 14), then the trailer (@journal on line 17).
    QTest::newRow("cut inside a string")
        << perl.left(secondY + 8)
        << QStringLiteral("line 14: the file is cut short: a string that starts at line 14 does not end");
    QTest::newRow("cut after a comma")
        << perl.left(perl.indexOf("',", secondY) + 2)
        << QStringLiteral("the file is cut short: the statement that starts at line 14 does not end");
    QTest::newRow("cut before [record]")
        << perl.left(secondEnd)
        << QStringLiteral("the file is cut short: the record 'rec2' (line 11) has no [record] end");
    QTest::newRow("gzip cut") << gz.left(gz.size() / 2) << QStringLiteral("damaged gzip data");
    QByteArray flipped = gz;
    for (qsizetype i = flipped.size() / 3; i < flipped.size() / 3 + 8; ++i)
        flipped[i] = char(flipped[i] ^ 0x5a);
    QTest::newRow("gzip damaged") << flipped << QStringLiteral("damaged gzip data");
    QByteArray code = perl;
    code.replace("@journal = (", "@journal = system(");
    QTest::newRow("a call") << code << QStringLiteral("line 17: not a data value: 'system' (code, not data)");
    QTest::newRow("a statement of code") << QByteArray(perl).replace("1;\n", "print 'x';\n")
                                         << QStringLiteral("not a data statement: 'print'");
    QTest::newRow("an interpolating string")
        << QByteArray(perl).replace("@journal = (", "@journal = (\"$ENV{HOME}\",")
        << QStringLiteral("a double-quoted string that interpolates '$E': code, not data");
    QTest::newRow("a call among the arguments")
        << QByteArray(perl).replace("'bkg_stan',undef", "'bkg_stan',unlink('x')")
        << QStringLiteral("line 6: not a data value: 'unlink' (code, not data)");
    QTest::newRow("nested too deep") << QByteArray(perl).replace(
                                            "1;\n", "$xdi = " + QByteArray(65, '[') + QByteArray(65, ']') + ";\n")
                                     << QStringLiteral("lists nested more than 64 deep");
    QTest::newRow("a record inside a record")
        << QByteArray(perl).replace("[record]   # create object and set arrays in ifeffit\n\n$old_group = 'rec2';",
                                    "$old_group = 'rec2';")
        << QStringLiteral("line 9: a record begins before the record 'rec1' (line 5) ended with [record]");
    QTest::newRow("[record] alone") << QByteArray(perl).replace("1;\n", "[record]\n")
                                    << QStringLiteral("[record] without a record ($old_group) before it");
    QTest::newRow("@x outside a record") << QByteArray(perl).replace("1;\n", "@x = ('1');\n")
                                         << QStringLiteral("@x outside a record");
    QTest::newRow("an odd @args") << QByteArray(perl).replace("('label','one',", "('label',")
                                  << QStringLiteral("holds an odd number of items");
    QTest::newRow("a character no data holds")
        << QByteArray(perl).replace("1;\n", "@z = (1 ^ 2);\n") << QStringLiteral("a character no data holds: '^'");
    QTest::newRow("letters after a number")
        << QByteArray(perl).replace("1;\n", "@z = (12abc);\n") << QStringLiteral("not a number: '12a'");
    QTest::newRow("plain data") << QByteArray("7000 0.1\n7010 0.5\n7020 1.0\n")
                                << QStringLiteral(
                                       "not an Athena project file: it does not begin with \"# Athena project file\"");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("not an Athena project file");
    QTest::newRow("binary") << QByteArray("\x00\x01\x02\xff", 4) << QStringLiteral("not an Athena project file");
    const QByteArray json = b.json();
    QTest::newRow("JSON cut") << json.left(json.size() / 2) << QStringLiteral("damaged JSON");
    QTest::newRow("JSON without the header")
        << QByteArray("{\"_____order\": []}") << QStringLiteral("JSON without the \"Athena project file\" header");
    QTest::newRow("JSON without the order") << QByteArray("{\"_____header1\": \"# Athena project file -- Demeter\"}")
                                            << QStringLiteral("JSON without the \"_____order\" list of groups");
    QTest::newRow("JSON order names no group")
        << QByteArray(json).replace("\"_____order\": [", "\"_____order\": [\"gone\", ")
        << QStringLiteral("\"_____order\" names a group the file does not hold: 'gone'");
}

void TstAthena::refusesDamagedFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    const AthenaProject p = readAthenaProject(bytes);
    QVERIFY2(p.problem.contains(problem), qPrintable(p.problem));
    QVERIFY(p.groups.isEmpty());
    QVERIFY(p.skipped.isEmpty());
}

void TstAthena::namesRepeatedLabels()
{
    AthenaBuilder b;
    b.groups = {AthenaBuilder::muGroup("r1", "a", ramp(3)), AthenaBuilder::muGroup("r2", "a", ramp(3, 8000)),
                AthenaBuilder::muGroup("r3", "a#2", ramp(3, 9000)), AthenaBuilder::muGroup("r4", "", ramp(3)),
                AthenaBuilder::muGroup("r5", " b ", ramp(3))};
    b.groups[3].args.removeFirst(); // no label at all
    const AthenaProject p = readAthenaProject(b.perl());
    QCOMPARE(p.groups.size(), 5);
    QStringList names;
    for (const AthenaGroup &g : p.groups)
        names << g.name;
    QCOMPARE(names, (QStringList{"a", "a#2", "a#2#2", "r4", " b "}));
    QCOMPARE(p.groups.at(1).label, QStringLiteral("a"));

    QCOMPARE(findAthenaGroup(p, QStringLiteral("a#2")), &p.groups.at(1));
    QCOMPARE(findAthenaGroup(p, QStringLiteral("a#2#2")), &p.groups.at(2));
    QCOMPARE(findAthenaGroup(p, QStringLiteral("b")), &p.groups.at(4));
    QCOMPARE(findAthenaGroup(p, QStringLiteral("c")), nullptr);
}

void TstAthena::readsRealProjects_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("points");
    QTest::addColumn<QPointF>("first");
    QTest::addColumn<QPointF>("last");
    QTest::addColumn<double>("energySum");
    QTest::addColumn<double>("muSum");
    QTest::addColumn<double>("eshift");
    // Larch 0.9.58 read_athena (tests/data/athena/README.md).
    for (const char *label : {"moo3-defaults", "moo3-kmin", "moo3-th", "moo3-noth"})
        QTest::addRow("MoO3 %s", label) << QStringLiteral("MoO3-tutorial.prj") << QString::fromLatin1(label) << 387
                                        << QPointF(19799.1255, -0.565777561941484)
                                        << QPointF(21234.4664, 0.172946756905368) << 7883790.906399996
                                        << 75.13589530104463 << 0.0;
    QTest::newRow("Xe L2") << QStringLiteral("Xe.prj") << QStringLiteral("Xe L2") << 323
                           << QPointF(5004.0004, -0.0237723474226683) << QPointF(5486.4021, -0.508426058619232)
                           << 1673496.1445000006 << -63.864529121943384 << -3.0;
}

void TstAthena::readsRealProjects()
{
    QFETCH(QString, file);
    QFETCH(QString, label);
    QFETCH(int, points);
    QFETCH(QPointF, first);
    QFETCH(QPointF, last);
    QFETCH(double, energySum);
    QFETCH(double, muSum);
    QFETCH(double, eshift);
    const AthenaProject p = readAthenaProjectFile(dataFile(file.toLatin1().constData()));
    QCOMPARE(p.problem, QString());
    const AthenaGroup *g = findAthenaGroup(p, label);
    QVERIFY(g);
    const QList<QPointF> &pts = g->spectrum.points;
    QCOMPARE(pts.size(), points);
    QCOMPARE(pts.first(), first);
    QCOMPARE(pts.last(), last);
    double xs = 0.0;
    double ys = 0.0;
    for (const QPointF &pt : pts) {
        xs += pt.x();
        ys += pt.y();
    }
    // Every value the same double as Larch's: the sums in file order agree bit for bit.
    QVERIFY2(xs == energySum, qPrintable(QString::number(xs, 'g', 17)));
    QVERIFY2(ys == muSum, qPrintable(QString::number(ys, 'g', 17)));
    QCOMPARE(-g->spectrum.dx, eshift);
    if (file == QLatin1String("MoO3-tutorial.prj")) {
        QCOMPARE(p.groups.size(), 4);
        QCOMPARE(p.skipped.size(), 1);
        QCOMPARE(p.skipped.at(0).name, QStringLiteral("moo3_kmin_fit"));
        QCOMPARE(p.skipped.at(0).reason, QStringLiteral("chi(k) only, no mu(E)"));
    }
}

QTEST_GUILESS_MAIN(TstAthena)
#include "tst_athena.moc"
