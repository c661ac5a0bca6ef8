/*
 * Exercises how settings get from command-line words and configuration files into a Config, how
 * configProblems() words what is wrong with them, and how deriveSettings() and
 * deriveMetaSettings() turn them into global values. Fixtures are written to a temporary folder,
 * loaded, and read back through value(), allValues() and allRests(). Relative file names and the
 * default data folder depend on the current directory, so some tests switch it and put it back
 * before comparing. The derived values are globals shared by the tests.
 */
#include "config/config.h"
#include "config/configcheck.h"

#include <sys/stat.h>

#include <QtTest>

namespace {

// Writes `text` (raw bytes) to `dir`/`name` and returns the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    // The file lands inside the caller's temporary folder and is removed with it, so the returned
    // path is good only while that QTemporaryDir lives.
    const QString path = dir.filePath(name);
    QFile f(path);
    // QVERIFY would return without a value, which a function returning QString cannot do, so a
    // fixture that cannot be written ends the whole run.
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write fixture");
    // The bytes may still be buffered here; f closes and flushes them when it goes out of scope,
    // before the caller gets to read the path.
    f.write(text);
    return path;
}

// Gives a word list the argc/argv form that setup() takes. The object owns the characters, so it
// must outlive each use of the pointers.
struct Argv
{
    explicit Argv(const QStringList &words)
    {
        for (const QString &w : words)
            storage.push_back(w.toUtf8());
        // A second loop, run once storage has its final size, so no later push_back can move the
        // byte arrays after their pointers were taken. The reference is non-const because data()
        // must give writable characters.
        for (QByteArray &b : storage)
            pointers.push_back(b.data());
    }
    int argc() const { return int(pointers.size()); }
    // No null pointer follows the last entry, unlike the argv that main() receives, so a reader
    // has to stop at argc().
    char **argv() { return pointers.data(); }
    std::vector<QByteArray> storage;
    std::vector<char *> pointers;
};

} // namespace

// Qt Test runs the slots in the order declared and in one process, so globals set by one test are
// still there for the next. deriveDefaults() expects empty metadata lists, and the tests after it
// fill them.
class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("rest");
        // An option takes the words up to the next one starting with a dash: -config gets my.cfg,
        // and -e begins a new option.
        QTest::newRow("option with file") << QStringList{"prog", "-config", "my.cfg", "-e"} << "-config"
                                          << "my.cfg"
                                          << "my.cfg";
        // The same words as above, asked for -e: nothing follows it, so the key exists with an
        // empty value.
        QTest::newRow("switch") << QStringList{"prog", "-config", "my.cfg", "-e"} << "-e"
                                << ""
                                << "";
        // The value is the first word after the option, the rest is all of them joined by single
        // spaces: "a" against "a b c".
        QTest::newRow("several words") << QStringList{"prog", "-c", "a", "b", "c"} << "-c"
                                       << "a"
                                       << "a b c";
        // A dash with nothing behind it is an option name of its own, and x becomes its value.
        QTest::newRow("lone dash") << QStringList{"prog", "-", "x"} << "-"
                                   << "x"
                                   << "x";
        QTest::newRow("words before options skipped") << QStringList{"prog", "stray", "-j"} << "-j"
                                                      << ""
                                                      << "";
    }
    void commandLine()
    {
        QFETCH(QStringList, words);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, rest);
        Config c;
        c.readCommandLine(words);
        QVERIFY(c.hasKey(key));
        QCOMPARE(c.value(key, "<none>"), value);
        // allRests() has one entry for each time the key was given, so a single entry also shows
        // that the option was stored once.
        QCOMPARE(c.allRests(key), QStringList{rest});
        QVERIFY(!c.hasKey("stray"));
        QVERIFY(!c.hasKey("prog"));
    }

    // Which configuration file setup() reads, given the command line.
    void setupFileChoice_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("readFile");
        QTest::newRow("default") << QStringList{} << "config.cfg";
        QTest::newRow("-c") << QStringList{"-c", "first.cfg"} << "first.cfg";
        // With the row below, this shows that the option's name decides and not its place on the
        // command line.
        QTest::newRow("-config wins") << QStringList{"-c", "first.cfg", "-config", "second.cfg"} << "second.cfg";
        QTest::newRow("-config wins either order")
            << QStringList{"-config", "second.cfg", "-c", "first.cfg"} << "second.cfg";
        QTest::newRow("upper case option") << QStringList{"-C", "first.cfg"} << "first.cfg";
        // The -e that follows is an option, so -c has no file name. The default config.cfg is not
        // read in its place, WHICH stays unset and its value is empty.
        QTest::newRow("-c without value reads nothing") << QStringList{"-c", "-e"} << "";
    }
    void setupFileChoice()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, readFile);
        QTemporaryDir dir;
        // Each file stores its own name under WHICH, so that one value tells afterwards which file
        // was read.
        for (const char *name : {"config.cfg", "first.cfg", "second.cfg"})
            writeFile(dir, name, QByteArray("WHICH ") + name + "\n");
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        Config c;
        Argv argv(QStringList{"prog"} + options);
        c.setup(argv.argc(), argv.argv(), true, "config.cfg", {"-c", "-config"});
        // Put back before the comparison, because a failing QCOMPARE returns at once and would
        // leave the process in a folder about to be deleted.
        QDir::setCurrent(oldCwd);
        QCOMPARE(c.value("WHICH"), readFile);
    }

    void fileLines()
    {
        QTemporaryDir dir;
        // Each line stands for one reading rule: comment and blank lines, quotes, a trailing
        // comment with a CR LF end, several words, keys differing only in case, and a quoted key.
        const QString path = writeFile(dir, "a.cfg",
                                       "# a comment line\n"
                                       "\n"
                                       "   \t\n"
                                       "DATA_DIR  \"/tmp/with space\"   # where\r\n"
                                       "META_TYPE_NAME 2 Name\n"
                                       "THREE one two three\n"
                                       "lang English\n"
                                       "LANG Japanese\n"
                                       "QUOTED \"a # b\"\n"
                                       "APOS it's # still here\n"
                                       "\"my key\" \"my value\"\n");
        Config c;
        c.loadFile(path);
        QCOMPARE(c.value("data_dir"), QStringLiteral("/tmp/with space"));
        // The rest is the raw text behind the key: both leading spaces, the quotes and the spaces
        // before the # stay, while the comment and the line end are gone. value() gives the same
        // word without its quotes.
        QCOMPARE(c.allRests("DATA_DIR"), QStringList{"  \"/tmp/with space\"   "});
        QCOMPARE(c.value("META_TYPE_NAME"), QStringLiteral("2"));
        QCOMPARE(c.allRests("META_TYPE_NAME"), QStringList{" 2 Name"});
        QCOMPARE(c.value("three"), QStringLiteral("one"));
        QCOMPARE(c.allRests("Three"), QStringList{" one two three"});
        // Lookup ignores case, and the last line wins: lang English and then LANG Japanese count
        // as two values of one key.
        QCOMPARE(c.value("lang"), QStringLiteral("Japanese"));
        QCOMPARE(c.allValues("lang"), (QStringList{"English", "Japanese"}));
        // hasKey() compares the exact spelling, and Lang is not in the file; hasUpperKey() ignores
        // case and finds it.
        QVERIFY(c.hasKey("lang") && c.hasKey("LANG") && !c.hasKey("Lang"));
        QVERIFY(c.hasUpperKey("Lang"));
        // A # between double quotes is text and does not start a comment.
        QCOMPARE(c.value("QUOTED"), QStringLiteral("a # b"));
        // After the unpaired apostrophe the # no longer starts a comment, so the line is kept to
        // its end.
        QCOMPARE(c.allRests("APOS"), QStringList{" it's # still here"});
        QCOMPARE(c.value("my key"), QStringLiteral("my value"));
        QCOMPARE(c.value("absent", "dflt"), QStringLiteral("dflt"));
    }

    void fileOverridesCommandLine()
    {
        QTemporaryDir dir;
        const QString path = writeFile(dir, "a.cfg", "-E fromfile\n");
        Config c;
        c.readCommandLine(QStringList{"prog", "-e", "cmd"});
        c.loadFile(path);
        // The file is read after the command line, so its value is the last one and wins, though
        // it is spelled -E. Both spellings remain as keys of their own.
        QCOMPARE(c.value("-e"), QStringLiteral("fromfile"));
        QVERIFY(c.hasKey("-e") && c.hasKey("-E"));
    }

    void includeOrder()
    {
        QTemporaryDir dir;
        writeFile(dir, "inc.cfg", "K included\nONLY_INC 1\n");
        const QString main = writeFile(dir, "main.cfg", "K before\ninclude inc.cfg\nAFTER x\n");
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path()); // relative INCLUDE names are taken from the current directory
        Config c;
        c.loadFile(main);
        QDir::setCurrent(oldCwd);
        // An included file is read at the place of its INCLUDE line: K gets "before" first, then
        // "included", and AFTER shows that the including file is read on.
        QCOMPARE(c.allValues("K"), (QStringList{"before", "included"}));
        QCOMPARE(c.value("ONLY_INC"), QStringLiteral("1"));
        QCOMPARE(c.value("AFTER"), QStringLiteral("x"));
        // The directive is acted on and not stored as a setting; it was written in lower case here
        // and still recognised.
        QVERIFY(!c.hasUpperKey("INCLUDE"));
    }

    void includeCycleStops()
    {
        QTemporaryDir dir;
        const QString a = dir.filePath("a.cfg");
        const QString b = dir.filePath("b.cfg");
        // The path is quoted so that a space in the temporary folder's name would not cut it.
        writeFile(dir, "a.cfg", QString("A 1\nINCLUDE \"%1\"\nA_END 1\n").arg(b).toUtf8());
        // Reading goes A, then into b.cfg for B. There both a.cfg and b.cfg itself are still being
        // read, so both INCLUDE lines are skipped; B_END follows, then A_END back in a.cfg.
        writeFile(dir, "b.cfg", QString("B 1\nINCLUDE \"%1\"\nINCLUDE \"%2\"\nB_END 1\n").arg(a, b).toUtf8());
        Config c;
        // An expected message that does not arrive fails the test, so these lines also demand one
        // report for each skipped INCLUDE.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("included again.*a\\.cfg"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("included again.*b\\.cfg"));
        c.loadFile(a);
        QCOMPARE(c.allValues("A"), QStringList{"1"});
        QCOMPARE(c.allValues("B"), QStringList{"1"});
        QCOMPARE(c.value("A_END"), QStringLiteral("1"));
        QCOMPARE(c.value("B_END"), QStringLiteral("1"));
    }

    void missingFileIsReported()
    {
        Config c;
        c.set("KEEP", "v", " v");
        QTest::ignoreMessage(QtDebugMsg, "Can't open config file : /nonexistent/x.cfg");
        c.loadFile("/nonexistent/x.cfg");
        // A failed load leaves the settings made before it untouched.
        QCOMPARE(c.value("KEEP"), QStringLiteral("v"));
    }

    // Binary, invalid UTF-8 and very long lines are read without harm.
    void hostileFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray binary;
        // 37 is odd, so i * 37 runs through all 256 byte values before repeating: 0, 37, 74 and so
        // on. The 4096 bytes hold each value 16 times, among them NUL, line feeds, quotes and #.
        for (int i = 0; i < 4096; ++i)
            binary.append(char((i * 37) & 0xff));
        QTest::newRow("binary") << binary;
        // 0xFF and 0xFE never occur in UTF-8, and 0xC3 needs a continuation byte, which 0x28 is
        // not. The line after them must still be read.
        QTest::newRow("invalid utf-8") << QByteArray("K \xff\xfe\xc3\x28 x\nGOOD yes\n");
        // Half a MiB in one line, below the size cap that includeBounds() tests, so the file must
        // be accepted.
        QTest::newRow("long line") << (QByteArray("LONG ") + QByteArray(512 * 1024, 'x') + "\nGOOD yes\n");
        // The length is given because the constructor would otherwise stop at the NUL and lose the
        // GOOD line: 6 bytes up to the first line feed and 9 after it make 15.
        QTest::newRow("nul bytes") << QByteArray("K a\0b\nGOOD yes\n", 15);
    }
    void hostileFiles()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        Config c;
        c.loadFile(writeFile(dir, "x.cfg", bytes));
        // The binary row has no such line; for it the test asks only that loadFile() returns.
        if (bytes.contains("GOOD yes"))
            QCOMPARE(c.value("GOOD"), QStringLiteral("yes"));
    }

    // Each row: one line of a configuration file and the problem it gives
    // (file and line named), or none.
    void checks_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("problem"); // after "x.cfg:2: "; empty: none
        // Lets the rows be written as plain C strings; the problem text is taken as UTF-8.
        const auto row = [](const char *name, const char *line, const char *problem) {
            QTest::newRow(name) << QByteArray(line) << QString::fromUtf8(problem);
        };
        row("good stall timeout", "STALL_TIMEOUT 2.5", "");
        // A valid number can still be out of range. The message repeats the word as it was
        // written, 1e-9, and names the value used in its place.
        row("stall timeout too short", "STALL_TIMEOUT 1e-9",
            "STALL_TIMEOUT: 1e-9 is not a number of seconds from 1 to 86400: 60 is used");
        // The key is reported in the file's own spelling, here in lower case.
        row("stall timeout no number", "stall_timeout soon",
            "stall_timeout: soon is not a number of seconds from 1 to 86400: 60 is used");
        row("downloads", "MAG_GET_WORK_AT_A_TIME 4", "");
        row("downloads not a number", "MAG_GET_WORK_AT_A_TIME many",
            "MAG_GET_WORK_AT_A_TIME: many is not a whole number from 1 to 10: 1 is used");
        // A whole number outside the range goes to the nearer bound, 50 to 10 and 0 to 1 in the
        // next row, while a word that is no number falls back to 1.
        row("downloads too many", "MAG_GET_WORK_AT_A_TIME 50", "MAG_GET_WORK_AT_A_TIME: 50 is above 10: 10 is used");
        row("downloads none", "MAG_GET_WORK_AT_A_TIME 0", "MAG_GET_WORK_AT_A_TIME: 0 is below 1: 1 is used");
        row("save switch", "ENABLE_SAVE_META 1", "");
        row("save switch word", "ENABLE_SAVE_DATA yes", "ENABLE_SAVE_DATA: yes is not 0 or 1: the button is not shown");
        row("window memory off", "REMEMBER_WINDOW 0", "");
        // What a bad switch falls back to depends on the key: the save button stays hidden, but
        // the window is remembered.
        row("window memory word", "REMEMBER_WINDOW no", "REMEMBER_WINDOW: no is not 0 or 1: the window is remembered");
        row("language", "lang english", "");
        row("language unknown", "lang Deutsch",
            "lang: Deutsch is neither English nor Japanese: the interface is Japanese");
        row("repository", "REPOSITORY_URL https://repo.example.org/", "");
        row("repository without scheme", "REPOSITORY_URL repo.example.org",
            "REPOSITORY_URL: repo.example.org is not an http or https address of a host: http://127.0.0.1:8642 is "
            "used");
        // A complete URL, yet refused: an http or https scheme and a host are both required.
        row("repository file", "REPOSITORY_URL file:///etc",
            "REPOSITORY_URL: file:///etc is not an http or https address of a host: http://127.0.0.1:8642 is used");
        row("element", "ELEMENT_NAME fe", "");
        row("element number", "ELEMENT_NAME 26", "");
        row("element bad", "ELEMENT_NAME 26.5",
            "ELEMENT_NAME: 26.5 is not an element symbol or an atomic number from 1 to 118: no element is chosen");
        row("member limit", "MEMBER_MEMORY_LIMIT_MB 512", "");
        row("member limit negative", "MEMBER_MEMORY_LIMIT_MB -5",
            "MEMBER_MEMORY_LIMIT_MB: -5 is not a whole number from 0 to 1099511627776: 1024 is used");
        // Zero is refused here because the range starts at 1; the limit for members starts at 0.
        row("download limit", "DOWNLOAD_MEMORY_LIMIT_MB 0",
            "DOWNLOAD_MEMORY_LIMIT_MB: 0 is not a whole number from 1 to 1099511627776: 2048 is used");
        // Exponent notation is not accepted for whole numbers, so the 10000 used is the fallback
        // and not the value of 1e4.
        row("works per search", "MAX_WORKS_PER_SEARCH 1e4",
            "MAX_WORKS_PER_SEARCH: 1e4 is not a whole number from 1 to 2147483647: 10000 is used");
        row("cache off", "CACHE 0", "");
        row("cache word", "CACHE off", "CACHE: off is not 0 or 1: the cache is on");
        row("cache folder none", "CACHE_DIR \"\"", "CACHE_DIR: no folder named: the user's cache folder is used");
        row("cache bound", "CACHE_MAX_MB 0", "");
        row("cache bound fraction", "CACHE_MAX_MB 1.5",
            "CACHE_MAX_MB: 1.5 is not a whole number from 0 to 1099511627776: 2048 is used");
        row("method", "SIMILARITY Centered", "");
        row("edge naming", "EDGE_NAMING lowest", "");
        row("edge naming unknown", "EDGE_NAMING nearest",
            "EDGE_NAMING: nearest is not one of preferred, lowest: preferred is used");
        row("alignment bound", "ALIGN_MAX_SHIFT -3", "ALIGN_MAX_SHIFT: -3 is not a number of 0 eV or more: 20 is used");
        row("normalisation", "NORMALISATION adaptive", "");
        row("method unknown", "ALIGNMENT peak",
            "ALIGNMENT: peak is not one of first-peak, derivative: first-peak is used");
        row("rule", "META_ID_TAG 2 local.kind \"^as measured$\"", "");
        // A layout id that is no integer turns into 0, whereas 7 in the next row is an integer and
        // is reported for not being one of the layouts.
        row("rule id not a number", "META_ID_TAG two local.kind x",
            "META_ID_TAG: the layout id two is not an integer: taken as layout 0");
        row("rule id not a layout", "META_ID_TAG 7 local.kind x",
            "META_ID_TAG: layout 7 is none of the layouts 0 to 3: the works it names get no data name");
        row("rule bad expression", "META_ID_TAG 1 local.kind \"(\"",
            "META_ID_TAG: the regular expression ( is not valid (missing closing parenthesis): the rule recognises "
            "nothing");
        row("rule without path", "META_ID_TAG 1", "META_ID_TAG: no JSON path: the rule recognises nothing");
        row("type name", "META_TYPE_NAME 1 \"Layout one\"", "");
        row("type name bad id", "META_TYPE_NAME x Name",
            "META_TYPE_NAME: the layout id x is not an integer: taken as layout 0");
        row("type name missing", "META_TYPE_NAME 1", "META_TYPE_NAME: no display name");
        // A misspelled key would otherwise have no visible effect, so keys that nothing reads are
        // reported too.
        row("unknown key", "STALL_TIMOUT 30", "STALL_TIMOUT: unknown key: no program reads it, ignored");
        row("unclosed quote", "DATA_DIR \"/tmp/a b",
            "DATA_DIR: a double quote without its pair: the line is read as cut");
        row("empty data dir", "DATA_DIR \"\"", "DATA_DIR: no folder named: Kestix in the current folder is used");
    }
    void checks()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, problem);
        QTemporaryDir dir;
        // The comment line in front puts the tested line second, which is why the expected text
        // carries ":2: ".
        const QString path = writeFile(dir, "x.cfg", "# settings\n" + line + "\n");
        Config c;
        c.loadFile(path);
        QStringList got;
        for (const ConfigProblem &p : configProblems(c))
            got << p.text();
        if (problem.isEmpty())
            QCOMPARE(got, QStringList());
        else
            QCOMPARE(got, QStringList{path + QStringLiteral(":2: ") + problem});
    }

    // INCLUDE reads regular files only, up to the size cap, never without
    // end; each refusal names the including file's line.
    void includeBounds()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath("pipe.cfg");
        // Opening a pipe for reading normally waits for a writer, and none comes here, so the type
        // must be known before the open or the test would hang.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        const QString big = dir.filePath("big.cfg");
        {
            QFile f(big);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // One byte above the cap, the smallest size that must be refused; resize() reaches it
            // without the test writing a MiB.
            QVERIFY(f.resize(kMaxConfigFileBytes + 1));
        }
        writeFile(dir, "loop.cfg", QString("INCLUDE \"%1\"\n").arg(dir.filePath("loop.cfg")).toUtf8());
        // /dev/zero can be opened but never ends, so a size check alone would not stop the
        // reading. AFTER comes last to show that no refusal ends the including file.
        const QString main = writeFile(dir, "main.cfg",
                                       QString("INCLUDE \"%1\"\nINCLUDE /dev/zero\nINCLUDE \"%2\"\nINCLUDE \"%3\"\n"
                                               "INCLUDE \"%4\"\nAFTER yes\n")
                                           .arg(fifo, big, dir.filePath("loop.cfg"), dir.filePath("none.cfg"))
                                           .toUtf8());
        Config c;
        // Each call covers one message, hence four for the pipe, /dev/zero, the large file and the
        // missing one, and one for the cycle.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Can't open config file"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Can't open config file"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Can't open config file"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("included again"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("Can't open config file"));
        c.loadFile(main);
        QCOMPARE(c.value("AFTER"), QStringLiteral("yes"));
        QStringList got;
        for (const ConfigProblem &p : configProblems(c))
            got << p.text();
        const QString loop = dir.filePath("loop.cfg");
        QCOMPARE(got,
                 (QStringList{main + ":1: INCLUDE: " + fifo + ": cannot be read: not a regular file",
                              main + ":2: INCLUDE: /dev/zero: cannot be read: not a regular file",
                              main + ":3: INCLUDE: " + big + ": cannot be read: larger than 1 MiB",
                              loop + ":1: INCLUDE: " + loop + " is being read already (an INCLUDE cycle): skipped",
                              main + ":5: INCLUDE: " + dir.filePath("none.cfg") + ": cannot be read: no such file",
                              main + ":6: AFTER: unknown key: no program reads it, ignored"}));
    }

    // A data folder that cannot be made is said at start (it used to fail
    // silently); the checks' lines are kept for the log.
    void startupProblemsAreKept()
    {
        QTemporaryDir dir;
        // A regular file where a folder is needed makes creating file/sub fail whatever rights the
        // user has, which a write-protected folder would not do for root.
        writeFile(dir, "file", "x");
        const QString path =
            writeFile(dir, "s.cfg", QString("DATA_DIR %1/file/sub\nSTALL_TIMEOUT 0\n").arg(dir.path()).toUtf8());
        Config c;
        c.loadFile(path);
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(path +
                                        ":2: STALL_TIMEOUT: 0 is not a number of seconds from 1 to "
                                        "86400: 60 is used"));
        QTest::ignoreMessage(
            QtWarningMsg,
            qPrintable(QString("DATA_DIR %1/file/sub: the folder cannot be created: saves into it will fail")
                           .arg(dir.path())));
        deriveSettings(c);
        // Both lines, the check's with file and line and the folder's without, are printed as
        // warnings and also kept.
        QCOMPARE(startupProblems.size(), 2);
    }

    void deriveDefaults()
    {
        QTemporaryDir dir;
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        Config c;
        // Has to run while the temporary folder is current, since the default data folder is
        // created below it.
        deriveSettings(c);
        // canonicalPath() resolves symbolic links, as the system does when it reports the current
        // directory; the plain path could differ where the temporary folder is reached through a
        // link.
        const QString expected = QDir(dir.path()).canonicalPath() + "/Kestix";
        QDir::setCurrent(oldCwd);
        QCOMPARE(dataDir, expected);
        QVERIFY(QFileInfo(expected).isDir());
        QVERIFY(metaNames.isEmpty() && metaRules.isEmpty() && metaTypeNames.isEmpty());
        QCOMPARE(repositoryUrl(c), QStringLiteral("http://127.0.0.1:8642"));
    }

    void deriveMetaRules()
    {
        QTemporaryDir dir;
        // Neither data nor deep exists yet, so the missing parent has to be created as well.
        const QString target = dir.filePath("data/deep");
        const QString path = writeFile(dir, "m.cfg",
                                       QString("DATA_DIR %1\n"
                                               "META_JSON_NAME meta.json\n"
                                               "META_JSON_NAME other.json\n"
                                               "META_ID_TAG 1 \"a/b c\" \"^XAFS.*$\"\n"
                                               "META_ID_TAG x path pat\n"
                                               "META_TYPE_NAME 2 \"Type Two\" ignored\n"
                                               "META_TYPE_NAME 99999999999 Big\n"
                                               "REPOSITORY_URL http://127.0.0.1:9000//\n")
                                           .arg(target)
                                           .toUtf8());
        Config c;
        c.loadFile(path);
        deriveSettings(c);
        QCOMPARE(dataDir, target);
        QVERIFY(QFileInfo(target).isDir());
        QCOMPARE(metaNames, (QStringList{"meta.json", "other.json"}));
        QCOMPARE(metaRules.size(), 2);
        QCOMPARE(metaRules[0].layoutId, 1);
        QCOMPARE(metaRules[0].jsonPath, QStringLiteral("a/b c"));
        QCOMPARE(metaRules[0].pattern, QStringLiteral("^XAFS.*$"));
        // The rule with the id x is kept as layout 0 and not dropped, which is why two rules are
        // counted.
        QCOMPARE(metaRules[1].layoutId, 0);
        QCOMPARE(metaTypeNames.size(), 2);
        QCOMPARE(metaTypeNames[0].layoutId, 2);
        QCOMPARE(metaTypeNames[0].displayName, QStringLiteral("Type Two"));
        // 99999999999 does not fit a 32-bit int, whose largest value is 2147483647, so this id
        // becomes 0 as well.
        QCOMPARE(metaTypeNames[1].layoutId, 0);
        // Both trailing slashes are removed, so 9000// ends as 9000.
        QCOMPARE(repositoryUrl(c), QStringLiteral("http://127.0.0.1:9000"));
    }

    // The metadata rules alone: the data directory is neither set nor made.
    void deriveMetaRulesOnly()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath("data");
        const QString path = writeFile(dir, "m.cfg",
                                       QString("DATA_DIR %1\n"
                                               "META_JSON_NAME meta.json\n"
                                               "META_ID_TAG 3 local.x \"^y$\"\n"
                                               "META_TYPE_NAME 3 Three\n")
                                           .arg(target)
                                           .toUtf8());
        Config c;
        c.loadFile(path);
        const QString before = dataDir;
        // A marker value shows whether the call writes to dataDir. The real value is put back
        // before the comparisons, so a failure cannot leave the marker in the global.
        dataDir = QStringLiteral("untouched");
        deriveMetaSettings(c);
        const QString after = dataDir;
        dataDir = before;
        QCOMPARE(after, QStringLiteral("untouched"));
        QVERIFY(!QFileInfo::exists(target));
        // The lists are replaced and not extended: after deriveMetaRules() two names were stored,
        // and now there is one.
        QCOMPARE(metaNames, QStringList{"meta.json"});
        QCOMPARE(metaRules.size(), 1);
        QCOMPARE(metaRules[0].layoutId, 3);
        QCOMPARE(metaRules[0].jsonPath, QStringLiteral("local.x"));
        QCOMPARE(metaRules[0].pattern, QStringLiteral("^y$"));
        QCOMPARE(metaTypeNames.size(), 1);
        QCOMPARE(metaTypeNames[0].displayName, QStringLiteral("Three"));
    }
};

// No application object is created, so the code tested here has to work without a
// QCoreApplication.
QTEST_APPLESS_MAIN(TestConfig)
#include "tst_config.moc"
