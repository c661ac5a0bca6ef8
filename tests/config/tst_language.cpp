#include "config/config.h"
#include "config/startup.h"

#include <QtTest>

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void baseName_data()
    {
        QTest::addColumn<QString>("argv0");
        QTest::addColumn<QString>("base");
        QTest::newRow("plain") << "kestixXAFS"
                               << "kestixXAFS";
        QTest::newRow("path") << "/opt/kx/bin/kestixXAFSe"
                              << "kestixXAFSe";
        QTest::newRow("first dot") << "./dir.d/kestixXAFSj.bin.old"
                                   << "kestixXAFSj";
        QTest::newRow("windows exe") << "kestixXAFS.exe"
                                     << "kestixXAFS";
    }
    void baseName()
    {
        QFETCH(QString, argv0);
        QFETCH(QString, base);
        QCOMPARE(executableBaseName(argv0), base);
    }

    // options: command-line words; lang: value of a "lang" file line (or
    // none); base: the executable's base name.
    void decision_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("japanese");
        const QString none; // no lang line
        QTest::newRow("nothing set") << QStringList{} << none << "kestixXAFS" << true;
        QTest::newRow("lang English") << QStringList{} << "English"
                                      << "kestixXAFS" << false;
        QTest::newRow("lang english any case") << QStringList{} << "eNGLISH"
                                               << "kestixXAFS" << false;
        QTest::newRow("lang other word") << QStringList{} << "Deutsch"
                                         << "kestixXAFS" << true;
        QTest::newRow("lang empty value") << QStringList{} << ""
                                          << "kestixXAFS" << true;
        QTest::newRow("lang English, -j") << QStringList{"-j"} << "English"
                                          << "kestixXAFS" << true;
        QTest::newRow("-e, lang Japanese") << QStringList{"-e"} << "Japanese"
                                           << "kestixXAFS" << false;
        QTest::newRow("-e and -j") << QStringList{"-e", "-j"} << none << "kestixXAFS" << true;
        QTest::newRow("-E is not -e") << QStringList{"-E"} << none << "kestixXAFS" << true;
        QTest::newRow("name e") << QStringList{} << none << "kestixXAFSe" << false;
        QTest::newRow("name j beats lang English") << QStringList{} << "English"
                                                   << "kestixXAFSj" << true;
        QTest::newRow("name x: lang decides") << QStringList{} << "English"
                                              << "kestixXAFSx" << false;
        QTest::newRow("name two letters longer") << QStringList{} << none << "kestixXAFSee" << true;
        QTest::newRow("name case-sensitive") << QStringList{} << none << "KestixXAFSe" << true;
        QTest::newRow("name e, -j") << QStringList{"-j"} << none << "kestixXAFSe" << true;
        QTest::newRow("name j, -e") << QStringList{"-e"} << none << "kestixXAFSj" << false;
    }
    void decision()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, lang);
        QFETCH(QString, base);
        QFETCH(bool, japanese);
        Config c;
        c.readCommandLine(QStringList{"prog"} + options);
        if (!lang.isNull())
            c.set(QStringLiteral("lang"), lang, QLatin1Char(' ') + lang);
        QCOMPARE(wantsJapanese(c, base), japanese);
    }
};

QTEST_APPLESS_MAIN(TestLanguage)
#include "tst_language.moc"
