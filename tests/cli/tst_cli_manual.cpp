// The man page and the shell completion of kestix-xafs are made from the
// command table: every command of the table and every option of each
// command are in them, read back from the generated texts.
#include "cli/commands.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// The strings stand before the streams that write to them. Objects of one file are built in this
// order and destroyed in reverse, so a stream flushed at exit still has its string.
QString outText;
QString errText;
std::unique_ptr<QTextStream> outStream = std::make_unique<QTextStream>(&outText);
std::unique_ptr<QTextStream> errStream = std::make_unique<QTextStream>(&errText);

// The words of the first "compgen -W '...'" of the case `command)` of a bash
// completion script.
QStringList bashOptions(const QString &script, const QString &command)
{
    // The line break and the four spaces belong to the search text, so `lcf` finds only its own
    // case label and not the word elsewhere in the script.
    const qsizetype at = script.indexOf(QStringLiteral("\n    %1)\n").arg(command));
    if (at < 0)
        return {};
    // The case is cut off at its `;;`. Without the cut, a command that offers no options would
    // match the list of a later command.
    const qsizetype end = script.indexOf(QLatin1String("\n        ;;\n"), at);
    const QString body = script.mid(at, end - at);
    // The group runs up to the closing quote. When nothing matches, captured(1) is empty and so is
    // the list, which the caller's comparison with at least `--help` turns into a failure.
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral("if \\[\\[ \\$cur == -\\* \\]\\]; then\\n\\s*COMPREPLY=\\(\\$\\(compgen -W '([^']*)'"))
            .match(body);
    return m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The option names of the zsh function of `command`.
QStringList zshOptions(const QString &script, const QString &command)
{
    // The generated function names have underscores for hyphens: `zip-list` is looked up as
    // `_kestix_xafs_zip_list() {`.
    QString name = command;
    name.replace(QLatin1Char('-'), QLatin1Char('_'));
    const qsizetype at = script.indexOf(QStringLiteral("_kestix_xafs_%1() {").arg(name));
    // Only a brace alone at the start of a line ends the function; indented braces inside it do
    // not.
    const qsizetype end = script.indexOf(QLatin1String("\n}\n"), at);
    QStringList names;
    // An option stands in quotes after a star, and its name ends at `=` (it takes a value) or at
    // `[` (its description starts): `'*--top=[` gives `--top`.
    const QRegularExpression optionArgument(QStringLiteral("'\\*(-[-a-zA-Z0-9]+)[=\\[]"));
    for (auto it = optionArgument.globalMatch(script.mid(at, end - at)); it.hasNext();)
        names << it.next().captured(1);
    return names;
}

} // namespace

// It lies outside the unnamed namespace so that code linked into this test can call it. What is
// written here collects in outText instead of reaching the terminal.
QTextStream &out()
{
    return *outStream;
}

QTextStream &err()
{
    return *errStream;
}

class TestCliManual : public QObject
{
    Q_OBJECT

private slots:
    // Every command has its section, its synopsis and each option; every
    // table command its columns.
    void manualPageListsTheTable()
    {
        const QString page = manualPage();
        QVERIFY(page.startsWith(QLatin1String(".\\\"")));
        QVERIFY(page.contains(QLatin1String("\n.TH KESTIX\\-XAFS 1 ")));
        QVERIFY(page.contains(QLatin1String("\n.SH \"EXIT STATUS\"\n")));
        // An empty table would let the loop below pass without checking anything.
        QVERIFY(commandTable().size() >= 8);
        for (const CommandEntry &e : commandTable()) {
            const CommandSyntax c = e.syntax();
            // The page writes hyphens as `\-`, so names need the same change before they are
            // searched for: `zip-list` becomes `zip\-list`.
            const QString escaped = QString(c.name).replace(QLatin1Char('-'), QLatin1String("\\-"));
            const qsizetype at = page.indexOf(QStringLiteral("\n.SS %1\n").arg(escaped));
            QVERIFY2(at >= 0, qPrintable(c.name));
            // The search starts one past this heading so as not to find it again. The last command
            // has no next heading, and its section runs to the end of the page.
            const qsizetype next = page.indexOf(QLatin1String("\n.SS "), at + 1);
            const QString section = page.mid(at, next < 0 ? -1 : next - at);
            for (const OptionSyntax &o : allOptions(c)) {
                const QString name = QString(o.name).replace(QLatin1Char('-'), QLatin1String("\\-"));
                // The pattern stays open after the name, so more text may follow an option on its
                // line. A column name below must end its line.
                QVERIFY2(section.contains(QStringLiteral(".TP\n\\fB%1\\fR").arg(name)), qPrintable(c.name + o.name));
            }
            for (const ColumnSyntax &column : c.columns)
                QVERIFY2(section.contains(QStringLiteral(".TP\n\\fB%1\\fR\n").arg(column.name)),
                         qPrintable(c.name + column.name));
        }
    }

    void bashCompletionListsTheTable()
    {
        const QString script = bashCompletion();
        const QRegularExpressionMatch first =
            QRegularExpression(
                QStringLiteral("if \\(\\(cword == 1\\)\\); then\\n\\s*COMPREPLY=\\(\\$\\(compgen -W '([^']*)'"))
                .match(script);
        QStringList commands = first.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const CommandEntry &e : commandTable()) {
            // Each name found is taken out of the list, so an unknown or repeated command is left
            // over and fails the comparison after the loop.
            QVERIFY2(commands.removeOne(e.name), qPrintable(e.name));
            // allOptions() does not supply `--help`, yet bash offers it for each command, so it is
            // added by hand.
            QStringList expected{QStringLiteral("--help")};
            for (const OptionSyntax &o : allOptions(e.syntax()))
                expected << o.name;
            QStringList got = bashOptions(script, e.name);
            // Sorting drops the order but keeps duplicates: an option offered twice still fails.
            expected.sort();
            got.sort();
            QCOMPARE(got, expected);
        }
        QCOMPARE(commands, (QStringList{"--help", "--version", "--generate"}));
        QVERIFY(script.trimmed().endsWith(QLatin1String("complete -F _kestix_xafs kestix-xafs")));
    }

    void zshCompletionListsTheTable()
    {
        const QString script = zshCompletion();
        QVERIFY(script.startsWith(QLatin1String("#compdef kestix-xafs\n")));
        for (const CommandEntry &e : commandTable()) {
            QVERIFY2(script.contains(QStringLiteral("\n        '%1:").arg(e.name)), qPrintable(e.name));
            // Unlike in the bash test, `--help` is not expected here; an entry for it in the
            // starred form would fail the comparison.
            QStringList expected;
            for (const OptionSyntax &o : allOptions(e.syntax()))
                expected << o.name;
            QStringList got = zshOptions(script, e.name);
            expected.sort();
            got.sort();
            QCOMPARE(got, expected);
        }
    }

    // The programs that read the texts take them without a complaint: bash
    // and zsh parse the scripts, groff formats the page with every warning
    // on (as lintian checks man pages), when they are installed.
    void toolsReadTheTexts_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("text");
        QTest::newRow("bash") << "bash" << QStringList{"-n"} << bashCompletion();
        QTest::newRow("zsh") << "zsh" << QStringList{"-n"} << zshCompletion();
        QTest::newRow("groff") << "groff" << QStringList{"-man", "-ww", "-z", "-Tutf8"} << manualPage();
    }

    void toolsReadTheTexts()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("completion"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        // Closing writes out the buffered text before the other program opens the file.
        f.close();
        QProcess p;
        p.start(program, args + QStringList{path});
        if (!p.waitForStarted())
            QSKIP("this program is not installed");
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        // A tool can warn and still exit with 0, so its standard error must be empty too.
        QCOMPARE(p.readAllStandardError(), QByteArray());
    }
};

QTEST_GUILESS_MAIN(TestCliManual)
#include "tst_cli_manual.moc"
