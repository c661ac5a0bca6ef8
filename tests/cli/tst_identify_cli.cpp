// kestix-xafs identify against the demo collection served in this process:
// a sample's own work ranks first (also after a shift, a gain and noise),
// the fit names it alone, every row is of the sample's edge, and each
// failure (a missing sample, one that does not normalise, a repository out
// of reach with nothing cached, usage) says why with its exit status.
#include "repository/server.h"
#include "tests/cli/clirunner.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <random>

namespace {

// The demo spectrum `name` with its energies moved by `shiftEv`, its
// absorption scaled by `gain` and Gaussian noise of `noise` added, as a
// plain two-column file.
QByteArray perturbedSpectrum(const QString &name, double shiftEv, double gain, double noise)
{
    QFile f(QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    std::mt19937_64 rng(7);
    std::normal_distribution<double> gauss(0.0, noise);
    QByteArray out = "# energy mu\n";
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> items = line.simplified().split(' ');
        bool okE = false, okMu = false;
        const double e = items.value(0).toDouble(&okE);
        const double mu = items.value(1).toDouble(&okMu);
        if (!okE || !okMu || line.trimmed().startsWith('#'))
            continue;
        out +=
            QByteArray::number(e + shiftEv, 'f', 4) + ' ' + QByteArray::number(gain * mu + gauss(rng), 'g', 10) + '\n';
    }
    return out;
}

} // namespace

class TestIdentifyCli : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString workDir;
    QString configPath;
    RepositoryServer server;

    cli::Result identify(const QStringList &extra, const QString &repository = QString())
    {
        QStringList args{QStringLiteral("identify"), QStringLiteral("-c"), configPath, QStringLiteral("--repository"),
                         repository.isEmpty() ? server.baseUrl() : repository};
        return cli::run(QStringLiteral(KX_CLI_PATH), args + extra, workDir);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        workDir = tmp.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(workDir));
        // The demo's metadata rules, and a cache of this suite's own.
        QFile demo(QStringLiteral(KX_SOURCE_DIR "/demo/demo.cfg"));
        QVERIFY(demo.open(QIODevice::ReadOnly));
        configPath = tmp.filePath(QStringLiteral("identify.cfg"));
        QFile cfg(configPath);
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(demo.readAll() + "\nCACHE_DIR " + tmp.filePath(QStringLiteral("cache")).toUtf8() + "\n");
        cfg.close();
        QString error;
        QVERIFY2(server.collection.loadFolder(QStringLiteral(KX_DEMO_COLLECTION_DIR), &error), qPrintable(error));
        server.pageSize = 5;
        QVERIFY(server.listen(0));
        QFile moved(tmp.filePath(QStringLiteral("work/fe2o3-moved.dat")));
        QVERIFY(moved.open(QIODevice::WriteOnly));
        moved.write(perturbedSpectrum(QStringLiteral("fe2o3_rt1.xmu"), 2.5, 1.7, 0.002));
    }

    // The sample's own work first, every ranked work of its edge, the
    // rows in rank order and --fit naming the own work as the mixture.
    void ownWorkFirst_data()
    {
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("own");
        QTest::addColumn<int>("works"); // works of the edge in the demo collection that read
        QTest::newRow("Cu foil") << QStringLiteral(KX_DEMO_SPECTRA_DIR "/cu_rt01.xmu") << "cu-rt01" << 6;
        QTest::newRow("Fe3C") << QStringLiteral(KX_DEMO_SPECTRA_DIR "/fe3c_rt.xdi") << "fe3c-rt" << 4;
        QTest::newRow("Fe2O3 shifted, scaled, noisy") << "fe2o3-moved.dat"
                                                      << "fe2o3-rt" << 4;
    }
    void ownWorkFirst()
    {
        QFETCH(QString, sample);
        QFETCH(QString, own);
        QFETCH(int, works);
        const cli::Result r = identify({QStringLiteral("--fit"), QStringLiteral("--top"), QStringLiteral("3"), sample});
        QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
        const QStringList lines = r.lines();
        const qsizetype blank = lines.indexOf(QString());
        QVERIFY2(blank > 0, qPrintable(r.outText()));
        QCOMPARE(lines.first(), QStringLiteral("rank\tno\tid\tangle_deg\tshift_eV\tfitted\tspecimen\tdata_name"));
        QCOMPARE(int(blank) - 1, works);
        double lastAngle = -1;
        for (int i = 1; i < blank; ++i) {
            const QStringList row = lines.at(i).split(QLatin1Char('\t'));
            QCOMPARE(row.at(0).toInt(), i);
            QVERIFY(row.at(3).toDouble() >= lastAngle);
            lastAngle = row.at(3).toDouble();
            QCOMPARE(row.at(5), i <= 3 ? QStringLiteral("true") : QStringLiteral("false"));
        }
        QCOMPARE(lines.at(1).split(QLatin1Char('\t')).at(2), own);
        QCOMPARE(lines.at(blank + 1).split(QLatin1Char('\t')).first(), QStringLiteral("component"));
        const QStringList component = lines.at(blank + 2).split(QLatin1Char('\t'));
        QCOMPARE(component.at(1), own);
        QVERIFY2(std::abs(component.at(2).toDouble() - 1.0) < 0.02, qPrintable(component.at(2)));
    }

    // JSON lines: one object per ranked work, then the mixture's rows.
    void jsonRows()
    {
        const cli::Result r = identify({QStringLiteral("--format"), QStringLiteral("json"), QStringLiteral("--fit"),
                                        QStringLiteral(KX_DEMO_SPECTRA_DIR "/fe3c_rt.xdi")});
        QCOMPARE(r.exitCode, 0);
        const QStringList lines = r.lines();
        QVERIFY(lines.size() >= 5);
        const QJsonObject first = QJsonDocument::fromJson(lines.first().toUtf8()).object();
        QCOMPARE(first.value(QStringLiteral("id")).toString(), QStringLiteral("fe3c-rt"));
        QCOMPARE(first.value(QStringLiteral("rank")).toInt(), 1);
        QVERIFY(first.value(QStringLiteral("angle_deg")).isDouble());
        const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
        QVERIFY(last.value(QStringLiteral("weight")).isDouble());
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no such sample") << QStringList{"nothing.dat"} << false << 1
                                        << "kestix-xafs identify: nothing.dat: no such file";
        QTest::newRow("flat sample") << QStringList{"flat.dat"} << false << 1
                                                << "kestix-xafs identify: flat.dat: the spectrum does not normalise";
        QTest::newRow("repository out of reach, nothing cached")
            << QStringList{QStringLiteral(KX_DEMO_SPECTRA_DIR "/v_foil.xdi")} << true << 1 << "could not be reached";
        QTest::newRow("no sample") << QStringList{} << false << 2 << "no SAMPLE given";
        QTest::newRow("two samples") << QStringList{"a.dat", "b.dat"} << false << 2 << "one SAMPLE only";
        QTest::newRow("top zero") << QStringList{"--top", "0", "a.dat"} << false << 2
                                  << "--top needs a whole number from 1 to 1000, not '0'";
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, unreachable);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFile flat(QDir(workDir).filePath(QStringLiteral("flat.dat")));
        QVERIFY(flat.open(QIODevice::WriteOnly));
        flat.write("8900 1\n8950 1\n9000 1\n9050 1\n");
        flat.close();
        // A port nothing listens on: one this suite held a moment ago.
        QString repository;
        if (unreachable) {
            RepositoryServer closed;
            QVERIFY(closed.listen(0));
            repository = closed.baseUrl();
            closed.close();
        }
        const cli::Result r = identify(args, repository);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.errText().contains(message), qPrintable(r.errText()));
        QVERIFY(r.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestIdentifyCli)
#include "tst_identify_cli.moc"
