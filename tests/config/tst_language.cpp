/*
 * Checks how the interface language is chosen from the command line, a "lang" configuration line
 * and the executable's base name, and also how the program's own words are parsed and where its
 * data folder lies. Each slot ending in _data fills a table, and Qt Test calls the slot of the
 * same name without that ending once per row. The language rows pass through a Config, command
 * line first and then the lang value, into wantsJapanese; the argument rows go straight to
 * parseApplicationArguments. Read together, the language rows fix a ranking: option, then name
 * ending, then lang, then Japanese.
 */
#include "config/config.h"
#include "config/startup.h"

#include <QDir>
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
        // The folder goes first and the cut at the first dot comes after it:
        // "./dir.d/kestixXAFSj.bin.old" becomes "kestixXAFSj.bin.old", then "kestixXAFSj". The
        // other way round, the leading "." would leave nothing.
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
        // A default-built QString is null, while the "" of the "lang empty value" row is empty but
        // not null. decision() relies on that difference to tell a missing line from a line
        // without a value.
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
        // An option outranks the configuration line, here and in the next row with the languages
        // swapped.
        QTest::newRow("lang English, -j") << QStringList{"-j"} << "English"
                                          << "kestixXAFS" << true;
        QTest::newRow("-e, lang Japanese") << QStringList{"-e"} << "Japanese"
                                           << "kestixXAFS" << false;
        QTest::newRow("-e and -j") << QStringList{"-e", "-j"} << none << "kestixXAFS" << true;
        // Options are matched with their case, unlike the lang value, so -E leaves the Japanese
        // default in place.
        QTest::newRow("-E is not -e") << QStringList{"-E"} << none << "kestixXAFS" << true;
        QTest::newRow("name e") << QStringList{} << none << "kestixXAFSe" << false;
        QTest::newRow("name j beats lang English") << QStringList{} << "English"
                                                   << "kestixXAFSj" << true;
        // An added letter other than e or j expresses no choice, so the decision falls through to
        // lang.
        QTest::newRow("name x: lang decides") << QStringList{} << "English"
                                              << "kestixXAFSx" << false;
        // Exactly one added letter counts: "kestixXAFSe" means English, but "kestixXAFSee" falls
        // back to the default.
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
        // The list starts with a program name, as argv does. The name that matters for the
        // language is passed separately as base.
        c.readCommandLine(QStringList{"prog"} + options);
        if (!lang.isNull())
            c.set(QStringLiteral("lang"), lang, QLatin1Char(' ') + lang);
        QCOMPARE(wantsJapanese(c, base), japanese);
    }

    // kestixXAFS's own words: what it does with them and the files it opens.
    void applicationArguments_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("error");
        // The action is carried as an int in the table and in the comparison, so a mismatch is
        // reported as two plain numbers.
        const int run = int(ApplicationArguments::Action::Run);
        const int usage = int(ApplicationArguments::Action::UsageError);
        QTest::newRow("nothing") << QStringList{} << run << QStringList{} << QString();
        QTest::newRow("files") << QStringList{"a.xdi", "b.dat"} << run << QStringList{"a.xdi", "b.dat"} << QString();
        // Switches may stand between files; they are dropped from the list and the files keep
        // their order.
        QTest::newRow("switches before files") << QStringList{"-e", "a.xdi", "-j", "--user-data", "b.dat"} << run
                                               << QStringList{"a.xdi", "b.dat"} << QString();
        QTest::newRow("configuration file is no data file")
            << QStringList{"-c", "my.cfg", "a.xdi"} << run << QStringList{"a.xdi"} << QString();
        QTest::newRow("-CONFIG in any case") << QStringList{"-CONFIG", "my.cfg"} << run << QStringList{} << QString();
        // A switch right after -c is no usage error, and a.xdi still counts as a data file.
        QTest::newRow("-c without a file")
            << QStringList{"-c", "-e", "a.xdi"} << run << QStringList{"a.xdi"} << QString();
        // After "--" a leading dash has no meaning, so even "--help" is a file name and the action
        // stays Run.
        QTest::newRow("after --") << QStringList{"--", "-e.xdi", "--help"} << run << QStringList{"-e.xdi", "--help"}
                                  << QString();
        QTest::newRow("--help") << QStringList{"a.xdi", "--help"} << int(ApplicationArguments::Action::Help)
                                << QStringList{"a.xdi"} << QString();
        QTest::newRow("-h") << QStringList{"-h"} << int(ApplicationArguments::Action::Help) << QStringList{}
                            << QString();
        QTest::newRow("--version") << QStringList{"--version"} << int(ApplicationArguments::Action::Version)
                                   << QStringList{} << QString();
        // Files seen before the bad word stay in the list, so a.files can be filled even when the
        // action is UsageError.
        QTest::newRow("unknown option") << QStringList{"a.xdi", "--frobnicate"} << usage << QStringList{"a.xdi"}
                                        << "unknown option '--frobnicate'";
        QTest::newRow("-E is not -e") << QStringList{"-E"} << usage << QStringList{} << "unknown option '-E'";
    }
    void applicationArguments()
    {
        QFETCH(QStringList, words);
        QFETCH(int, action);
        QFETCH(QStringList, files);
        QFETCH(QString, error);
        // These words come without the program name, unlike the list given to
        // Config::readCommandLine.
        const ApplicationArguments a = parseApplicationArguments(words);
        QCOMPARE(int(a.action), action);
        QCOMPARE(a.files, files);
        QCOMPARE(a.error, error);
    }

    // The data folder: ./Kestix, or the user's data folder with
    // --user-data (the menu's); the diagnostics inside it.
    void dataFolders()
    {
        // Fixing XDG_DATA_HOME gives the user's data folder a known path whichever account runs
        // the test. It must be set before defaultDataFolder is asked, and it stays set for the
        // rest of the process.
        qputenv("XDG_DATA_HOME", "/tmp/kx-user-data");
        Config plain;
        plain.readCommandLine(QStringList{QStringLiteral("kestixXAFS"), QStringLiteral("-e")});
        // The expected path has its symbolic links resolved, so the function must return the
        // resolved current folder too.
        QCOMPARE(defaultDataFolder(plain), QDir::current().canonicalPath() + QStringLiteral("/Kestix"));
        Config menu;
        menu.readCommandLine(
            QStringList{QStringLiteral("kestixXAFS"), QStringLiteral("--user-data"), QStringLiteral("a.xdi")});
        QCOMPARE(defaultDataFolder(menu), QStringLiteral("/tmp/kx-user-data/kestixXAFS"));
        QCOMPARE(diagnosticsFolder(QStringLiteral("/data")), QStringLiteral("/data/diagnostics"));
    }
};

// No application object exists while these slots run, so the functions called here must work
// without one.
QTEST_APPLESS_MAIN(TestLanguage)
#include "tst_language.moc"
