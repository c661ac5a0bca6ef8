// Every file kestix-xafs writes (normalize --write, lcf --write, plot to
// each format) goes through the one write function: a link planted at the
// name is refused and its target left alone, and a write that runs out of
// room (a file size limit, as a full disk) is reported with exit 1 while the
// earlier file of that name stays whole. In neither case is anything left
// behind in the folder.
#include "tests/cli/clirunner.h"

#include "tests/files/fileutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kCli = QStringLiteral(KX_CLI_PATH);

QString sample(const char *name)
{
    return QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(name);
}

QString demo(const char *name)
{
    return QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + QLatin1String(name);
}

// `args` with every "{out}" made the output folder.
QStringList withFolder(QStringList args, const QString &folder)
{
    for (QString &a : args)
        a.replace(QStringLiteral("{out}"), folder);
    return args;
}

// kestix-xafs under a file size limit of one 512-byte block (a disk that
// fills up after the first bytes).
cli::Result runLimited(const QStringList &args, const QString &workDir)
{
    return cli::run(QStringLiteral("/bin/sh"),
                    QStringList{QStringLiteral("-c"), QStringLiteral("ulimit -f 1 && exec \"$0\" \"$@\""), kCli} + args,
                    workDir);
}

} // namespace

class TestWrittenFiles : public QObject
{
    Q_OBJECT

private slots:
    void commands_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name"); // the file written into {out}
        QTest::newRow("normalize --write")
            << QStringList{"normalize", "--write", "{out}", sample("cu_foil_k.xmu")} << "cu_foil_k.xmu.norm.xdi";
        QTest::newRow("lcf --write")
            << QStringList{"lcf", "--write", "{out}", demo("feo_rt1.xdi"), demo("fe2o3_rt1.xmu"), demo("fe3c_rt.xdi")}
            << "feo_rt1.xdi.lcf1.xdi";
        QTest::newRow("plot svg") << QStringList{"plot", "--output", "{out}/chart.svg", sample("cu_foil_k.xmu")}
                                  << "chart.svg";
        QTest::newRow("plot pdf") << QStringList{"plot", "--output", "{out}/chart.pdf", sample("cu_foil_k.xmu")}
                                  << "chart.pdf";
        QTest::newRow("plot png") << QStringList{"plot", "--output", "{out}/chart.png", sample("cu_foil_k.xmu")}
                                  << "chart.png";
    }

    // The command writes the file when nothing is in the way.
    void commands()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QTemporaryDir tmp;
        const QString out = tmp.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(out));
        const cli::Result r = cli::run(kCli, withFolder(args, out), tmp.path());
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QCOMPARE(entriesOf(out), QStringList{name});
        QVERIFY(fileBytes(QDir(out).filePath(name)).size() > 512);
    }

    void plantedLink_data() { commands_data(); }
    void plantedLink()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QTemporaryDir tmp;
        const QString out = tmp.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(out));
        const QString victim = tmp.filePath(QStringLiteral("victim"));
        QVERIFY(putFile(victim, "precious"));
        QVERIFY(QFile::link(victim, QDir(out).filePath(name)));
        const cli::Result r = cli::run(kCli, withFolder(args, out), tmp.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("cannot write: a link stands at the file")), r.err.constData());
        QCOMPARE(fileBytes(victim), QByteArray("precious"));
        QCOMPARE(entriesOf(out), QStringList{name});
        QVERIFY(QFileInfo(QDir(out).filePath(name)).isSymLink());
    }

    void fullDisk_data() { commands_data(); }
    void fullDisk()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QTemporaryDir tmp;
        const QString out = tmp.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkdir(out));
        const QString earlier = QDir(out).filePath(name);
        QVERIFY(putFile(earlier, "the file of an earlier run"));
        const cli::Result r = runLimited(withFolder(args, out), tmp.path());
        QVERIFY2(r.finished, "killed: the size limit must be a reported failure");
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.errText().contains(QStringLiteral("cannot write: file too large")), r.err.constData());
        QCOMPARE(fileBytes(earlier), QByteArray("the file of an earlier run"));
        QCOMPARE(entriesOf(out), QStringList{name});
    }
};

QTEST_GUILESS_MAIN(TestWrittenFiles)
#include "tst_written_files.moc"
