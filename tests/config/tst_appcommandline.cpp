// kestixXAFS run as a user runs it from a shell: --help and --version answer
// without a window, an unknown option is refused with the usage.
#include <QProcess>
#include <QtTest>

class TestAppCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void answersWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: kestixXAFS [-e | -j]" << QString();
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "kestixXAFS " KX_VERSION "\n" << QString();
        QTest::newRow("unknown option") << QStringList{"-e", "--frobnicate"} << 2 << QString()
                                        << "kestixXAFS: unknown option '--frobnicate'\nUsage: kestixXAFS";
    }
    void answersWithoutAWindow()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess p;
        // No platform at all: a window would fail to start.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("none-such"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KX_APP_PATH), args);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), code);
        const QString stdoutText = QString::fromUtf8(p.readAllStandardOutput());
        const QString stderrText = QString::fromUtf8(p.readAllStandardError());
        QVERIFY2(out.isEmpty() ? stdoutText.isEmpty() : stdoutText.startsWith(out), qPrintable(stdoutText));
        QVERIFY2(err.isEmpty() ? stderrText.isEmpty() : stderrText.startsWith(err), qPrintable(stderrText));
    }
};

QTEST_GUILESS_MAIN(TestAppCommandLine)
#include "tst_appcommandline.moc"
