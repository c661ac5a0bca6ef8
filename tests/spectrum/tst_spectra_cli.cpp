// kestix-xafs normalize and compare, run as a process.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run
{
    int code = -1;
    QString out;
    QString err;
};

Run run(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KX_CLI_PATH), args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString sample(const char *name)
{
    return QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(name);
}

QStringList rows(const QString &out)
{
    QStringList lines = out.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

}  // namespace

class TstSpectraCli : public QObject
{
    Q_OBJECT

private slots:
    void normalizeSamples();
    void normalizeWithEdgeEnergy();
    void normalizeWrites();
    void normalizeBadInput();
    void usageErrors_data();
    void usageErrors();
    void compareRanksCopyFirst();
    void compareAlign();
    void compareBadTarget();
    void compareExactCopy();
    void nonFiniteLineAndRepeatedRow_data();
    void nonFiniteLineAndRepeatedRow();
    void helpNamesCommands();
};

void TstSpectraCli::normalizeSamples()
{
    const QStringList files = {sample("pf_bl12c_hg_l3.9809"), sample("cu_foil_k.xmu"), sample("fe3c_k.xdi"),
                               sample("sno2_sn_l3.dat")};
    const Run r = run(QStringList{QStringLiteral("normalize")} + files);
    QCOMPARE(r.code, 0);
    const QStringList lines = rows(r.out);
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.first(),
             QStringLiteral("file\tpoints\te0\tpre_ok\tpost_ok\tnormalised\tedge\tmethod\tabsorption"));
    const QList<int> points = {818, 612, 348, 208};
    const QList<double> edges = {12284, 8979, 7112, 3929};
    const QStringList names = {QStringLiteral("Hg L3"), QStringLiteral("Cu K"), QStringLiteral("Fe K"),
                               QStringLiteral("Sn L3")};
    const QStringList absorption = {QStringLiteral("9809 channels"), QStringLiteral("mu (column 2)"),
                                    QStringLiteral("mutrans (column 2)"), QStringLiteral("mu (column 2)")};
    for (int i = 0; i < 4; ++i) {
        const QStringList f = lines.at(i + 1).split(QLatin1Char('\t'));
        QCOMPARE(f.size(), 9);
        QCOMPARE(f.at(0), files.at(i));
        QCOMPARE(f.at(1).toInt(), points.at(i));
        QVERIFY2(qAbs(f.at(2).toDouble() - edges.at(i)) <= 15, qPrintable(lines.at(i + 1)));
        QCOMPARE(f.at(3), QStringLiteral("true"));
        QCOMPARE(f.at(4), QStringLiteral("true"));
        QCOMPARE(f.at(5), QStringLiteral("true"));
        QCOMPARE(f.at(6), names.at(i));
        QCOMPARE(f.at(7), QStringLiteral("standard"));
        QCOMPARE(f.at(8), absorption.at(i));
    }
}

void TstSpectraCli::normalizeWithEdgeEnergy()
{
    const Run r = run({QStringLiteral("normalize"), QStringLiteral("--edge-energy"), QStringLiteral("8979"),
                       sample("cu_foil_k.xmu")});
    QCOMPARE(r.code, 0);
    const QStringList f = rows(r.out).value(1).split(QLatin1Char('\t'));
    QCOMPARE(f.size(), 9);
    QVERIFY(qAbs(f.at(2).toDouble() - 8979) <= 15);
    QCOMPARE(f.at(5), QStringLiteral("true"));
    QCOMPARE(f.at(6), QStringLiteral("Cu K"));

    // A window far from the edge finds no edge there.
    const Run far = run({QStringLiteral("normalize"), QStringLiteral("--edge-energy=20000"), sample("cu_foil_k.xmu")});
    QCOMPARE(far.code, 0);
    const QStringList g = rows(far.out).value(1).split(QLatin1Char('\t'));
    QCOMPARE(g.value(5), QStringLiteral("false"));
}

void TstSpectraCli::normalizeWrites()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Run r = run({QStringLiteral("normalize"), QStringLiteral("--write"), dir.path(), sample("cu_foil_k.xmu")});
    QCOMPARE(r.code, 0);
    QFile f(dir.filePath(QStringLiteral("cu_foil_k.xmu.norm.dat")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    QCOMPARE(lines.at(0), QByteArray("## -2407- Spectrum cu_foil_k.xmu"));
    QCOMPARE(lines.at(1), QByteArray("## points : 612"));
    QCOMPARE(lines.size(), 6 + 612 + 1);
    // The last point is well above the edge: normalised near 1.
    const QList<QByteArray> last = lines.at(6 + 611).split('\t');
    QCOMPARE(last.size(), 3);
    QVERIFY(qAbs(last.at(1).toDouble() - 1.0) < 0.3);

    const Run bad = run({QStringLiteral("normalize"), QStringLiteral("--write"), dir.filePath(QStringLiteral("nope")),
                         sample("cu_foil_k.xmu")});
    QCOMPARE(bad.code, 2);
    QVERIFY(bad.err.contains(QStringLiteral("no such directory")));
}

void TstSpectraCli::normalizeBadInput()
{
    QTemporaryDir dir;
    const QString oneLine = dir.filePath(QStringLiteral("one.dat"));
    QFile f(oneLine);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("# only one point\n1 2\n");
    f.close();
    const QString missing = dir.filePath(QStringLiteral("missing.dat"));
    const Run r = run({QStringLiteral("normalize"), missing, oneLine, dir.path(), sample("cu_foil_k.xmu")});
    QCOMPARE(r.code, 1);
    QCOMPARE(rows(r.out).size(), 2);   // header and the good file
    QVERIFY(r.err.contains(missing + QStringLiteral(": no such file")));
    QVERIFY(r.err.contains(oneLine + QStringLiteral(": no spectrum")));
    QVERIFY(r.err.contains(dir.path() + QStringLiteral(": is a directory")));
}

void TstSpectraCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("normalize without files") << QStringList{"normalize"};
    QTest::newRow("unknown option") << QStringList{"normalize", "--frobnicate", "x"};
    QTest::newRow("edge energy not a number") << QStringList{"normalize", "--edge-energy", "abc", "x"};
    QTest::newRow("edge energy missing") << QStringList{"normalize", "x", "--edge-energy"};
    QTest::newRow("edge energy not positive") << QStringList{"normalize", "--edge-energy", "-5", "x"};
    QTest::newRow("compare without files") << QStringList{"compare"};
    QTest::newRow("compare with target only") << QStringList{"compare", "x"};
    QTest::newRow("compare option of normalize") << QStringList{"compare", "--write", "d", "x", "y"};
    QTest::newRow("align with a value") << QStringList{"compare", "--align=yes", "x", "y"};
    QTest::newRow("threshold not finite") << QStringList{"compare", "--threshold", "inf", "x", "y"};
}

void TstSpectraCli::usageErrors()
{
    QFETCH(QStringList, args);
    const Run r = run(args);
    QCOMPARE(r.code, 2);
    QVERIFY(!r.err.isEmpty());
    QVERIFY(r.out.isEmpty());
}

void TstSpectraCli::compareRanksCopyFirst()
{
    // A rescaled copy of the target has the same shape: angle 0 (rounding
    // may leave a trace), rank 1.
    QTemporaryDir dir;
    QFile in(sample("cu_foil_k.xmu"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray scaled;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QList<QByteArray> items = line.simplified().split(' ');
        if (line.startsWith('#') || items.size() < 2)
            continue;
        scaled += items.at(0) + ' ' + QByteArray::number(items.at(1).toDouble() * 3.0, 'g', 17) + '\n';
    }
    const QString copy = dir.filePath(QStringLiteral("copy.dat"));
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(scaled);
    out.close();

    const Run r = run({QStringLiteral("compare"), sample("cu_foil_k.xmu"), copy, sample("fe3c_k.xdi"),
                       dir.filePath(QStringLiteral("missing.dat"))});
    QCOMPARE(r.code, 1);   // one input could not be read
    const QStringList lines = rows(r.out);
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("rank\tangle\tshift\tfile"));
    const QStringList first = lines.at(1).split(QLatin1Char('\t'));
    QCOMPARE(first.at(0), QStringLiteral("1"));
    QVERIFY2(qAbs(first.at(1).toDouble()) < 1e-3, qPrintable(r.out));
    QCOMPARE(first.at(2), QStringLiteral("0"));
    QCOMPARE(first.at(3), copy);
    const QStringList second = lines.at(2).split(QLatin1Char('\t'));
    QCOMPARE(second.at(0), QStringLiteral("2"));
    QVERIFY(second.at(1).toDouble() > 1.0);   // iron against copper
    const QStringList third = lines.at(3).split(QLatin1Char('\t'));
    QCOMPARE(third.at(0), QString());
    QCOMPARE(third.at(1), QStringLiteral("no such file"));
    QVERIFY(r.err.contains(QStringLiteral("missing.dat: no such file")));
}

void TstSpectraCli::compareAlign()
{
    // The same file measured 4 eV higher is aligned back onto the target.
    QTemporaryDir dir;
    QFile in(sample("cu_foil_k.xmu"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray moved;
    for (const QByteArray &line : in.readAll().split('\n')) {
        const QList<QByteArray> items = line.simplified().split(' ');
        if (line.startsWith('#') || items.size() < 2)
            continue;
        moved += QByteArray::number(items.at(0).toDouble() + 4.0, 'g', 17) + ' ' + items.at(1) + '\n';
    }
    const QString copy = dir.filePath(QStringLiteral("moved.dat"));
    QFile out(copy);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(moved);
    out.close();

    const Run plain = run({QStringLiteral("compare"), sample("cu_foil_k.xmu"), copy});
    QCOMPARE(plain.code, 0);
    const QStringList p = rows(plain.out).value(1).split(QLatin1Char('\t'));
    QCOMPARE(p.value(2), QStringLiteral("0"));
    QVERIFY(p.value(1).toDouble() > 1.0);

    const Run aligned = run({QStringLiteral("compare"), QStringLiteral("--align"), sample("cu_foil_k.xmu"), copy});
    QCOMPARE(aligned.code, 0);
    const QStringList a = rows(aligned.out).value(1).split(QLatin1Char('\t'));
    QCOMPARE(a.value(2), QStringLiteral("4"));
    QVERIFY2(a.value(1).toDouble() < 1e-3, qPrintable(aligned.out));
}

void TstSpectraCli::compareBadTarget()
{
    QTemporaryDir dir;
    const Run r = run({QStringLiteral("compare"), dir.filePath(QStringLiteral("none.dat")), sample("cu_foil_k.xmu")});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains(QStringLiteral("none.dat: no such file")));
    QVERIFY(r.out.isEmpty());

    const Run empty = run({QStringLiteral("compare"), QStringLiteral("--before"), QStringLiteral("-10"),
                           QStringLiteral("--after"), QStringLiteral("-10"), sample("cu_foil_k.xmu"),
                           sample("fe3c_k.xdi")});
    QCOMPARE(empty.code, 1);
    QVERIFY(empty.err.contains(QStringLiteral("abnormal")));
}

// A replicate of the target (here an exact copy) has angle 0 and ranks
// first; with this window rounding puts the cosine just above 1.
void TstSpectraCli::compareExactCopy()
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("c.xmu"));
    QVERIFY(QFile::copy(sample("cu_foil_k.xmu"), copy));
    const Run r = run({QStringLiteral("compare"), QStringLiteral("--before"), QStringLiteral("70"),
                       sample("cu_foil_k.xmu"), copy, sample("fe3c_k.xdi")});
    QCOMPARE(r.code, 0);
    const QStringList lines = rows(r.out);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1), QStringLiteral("1\t0\t0\t") + copy);
    QVERIFY(lines.at(2).startsWith(QLatin1String("2\t")));
}

static QByteArray withExtraLine(const QByteArray &text, double afterEv, const QByteArray &line)
{
    QByteArray out;
    bool done = false;
    for (const QByteArray &l : text.split('\n')) {
        const QList<QByteArray> items = l.simplified().split(' ');
        if (!done && !l.startsWith('#') && items.size() >= 2 && items.at(0).toDouble() > afterEv) {
            out += (line.isEmpty() ? l : line) + '\n';   // empty: the row itself, repeated
            done = true;
        }
        out += l + '\n';
    }
    return out;
}

// Faults of real files: a line with a nan, and one data row written twice.
// Either file is still the target's copper foil: "Cu K", rank 1, angle
// about 0, ahead of the iron sample.
void TstSpectraCli::nonFiniteLineAndRepeatedRow_data()
{
    QTest::addColumn<QByteArray>("line");   // empty: the first row above 9050 eV repeated
    QTest::addColumn<double>("after");
    QTest::newRow("nan energy") << QByteArray("nan 0.5") << 9000.0;
    QTest::newRow("nan absorption") << QByteArray("9100.1 nan") << 9100.0;
    QTest::newRow("repeated row") << QByteArray() << 9050.0;
}

void TstSpectraCli::nonFiniteLineAndRepeatedRow()
{
    QFETCH(QByteArray, line);
    QFETCH(double, after);
    QFile in(sample("cu_foil_k.xmu"));
    QVERIFY(in.open(QIODevice::ReadOnly));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("faulty.xmu"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(withExtraLine(in.readAll(), after, line));
    out.close();

    const Run n = run({QStringLiteral("normalize"), path});
    QCOMPARE(n.code, 0);
    const QStringList f = rows(n.out).value(1).split(QLatin1Char('\t'));
    QCOMPARE(f.value(5), QStringLiteral("true"));
    QCOMPARE(f.value(6), QStringLiteral("Cu K"));

    const Run c = run({QStringLiteral("compare"), sample("cu_foil_k.xmu"), path, sample("fe3c_k.xdi")});
    QCOMPARE(c.code, 0);
    const QStringList first = rows(c.out).value(1).split(QLatin1Char('\t'));
    QCOMPARE(first.value(3), path);
    QVERIFY2(first.value(1).toDouble() < 0.5, qPrintable(c.out));
}

void TstSpectraCli::helpNamesCommands()
{
    const Run r = run({QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains(QStringLiteral("normalize [--edge-energy EV] [--write DIR] FILE...")));
    QVERIFY(r.out.contains(QStringLiteral("compare [--edge-energy EV] [--before 50] [--after 150] [--align]")));
    QVERIFY(r.out.contains(QStringLiteral("--threshold 0.9")));
}

QTEST_GUILESS_MAIN(TstSpectraCli)
#include "tst_spectra_cli.moc"
