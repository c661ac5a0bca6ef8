// kestix-xafs element / edges-near, run in-process with captured output.
#include "cli/commands.h"
#include "elements/xraydata.h"

#include <QtTest>

#include <cmath>

#include <memory>

namespace {
// The commands print through out() and err(), which are defined here to write into these strings.
QString outText;
QString errText;
// Declared after the strings, so at exit the streams are destroyed first, while the strings they
// point to still exist.
std::unique_ptr<QTextStream> outStream;
std::unique_ptr<QTextStream> errStream;
} // namespace

// Valid only once run() or parser() has created the streams; before that the pointer is null.
QTextStream &out()
{
    return *outStream;
}

// An energy printed in eV, read as the keV of the table: the decimal point
// moved back by text, so the value is the double nearest to the table's.
double inKeV(const QString &ev)
{
    // "7112" is read as "7112e-3". Text that already has an exponent gets a new one three lower,
    // so "1e-04" is read as "1e-7".
    const qsizetype e = ev.indexOf(QLatin1Char('e'));
    if (e < 0)
        return (ev + QStringLiteral("e-3")).toDouble();
    return (ev.left(e) + QStringLiteral("e%1").arg(ev.mid(e + 1).toInt() - 3)).toDouble();
}
QTextStream &err()
{
    return *errStream;
}

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name without the ending, which then runs once for each row.
class TstElementsCli : public QObject
{
    Q_OBJECT
private slots:
    void elementIron();
    void elementSameRecordAnyWay_data();
    void elementSameRecordAnyWay();
    void numbersReadBackExactly();
    void transuraniumHasEdgesAndLines();
    void elementFailures_data();
    void elementFailures();
    void edgesNear();
    void edgesNearFailures_data();
    void edgesNearFailures();
    void helpNamesBoth();
    void numberTexts_data();
    void numberTexts();
    void parser_data();
    void parser();
    void commandHelp();

private:
    int run(int (*command)(const QStringList &), const QStringList &args);
};

// Calls a command as the program would and returns its exit status. Strings and streams are
// renewed on every call, so outText and errText hold the output of the last command only; copy
// them before calling again.
int TstElementsCli::run(int (*command)(const QStringList &), const QStringList &args)
{
    outText.clear();
    errText.clear();
    outStream = std::make_unique<QTextStream>(&outText);
    errStream = std::make_unique<QTextStream>(&errText);
    const int rc = command(args);
    outStream->flush();
    errStream->flush();
    return rc;
}

void TstElementsCli::elementIron()
{
    QCOMPARE(run(runElement, {"Fe"}), 0);
    QVERIFY(errText.isEmpty());
    // Skipping empty parts drops the piece after the final newline. Rows with empty columns
    // survive, because they still contain tabs.
    const QStringList lines = outText.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.first(), QStringLiteral("kind\tsymbol\tz\tatomic_weight\tedge\tline\tenergy_eV\trate"));
    // The published values (Elam, Ravel and Sieber 2002, as python3-xraydb
    // 4.4.7 gives them); energies in eV: the table's keV with the decimal
    // point moved.
    QCOMPARE(lines.at(1), QStringLiteral("element\tFe\t26\t55.845\t\t\t\t"));
    // The edges come in the order K, L1, L2, L3. Their line and rate columns are empty but keep
    // their tabs, so every row has the same eight columns.
    QCOMPARE(lines.mid(2, 4),
             (QStringList{"edge\tFe\t26\t55.845\tK\t\t7112\t", "edge\tFe\t26\t55.845\tL1\t\t844.6\t",
                          "edge\tFe\t26\t55.845\tL2\t\t719.9\t", "edge\tFe\t26\t55.845\tL3\t\t706.8\t"}));
    QVERIFY(lines.contains("line\tFe\t26\t55.845\tK\tKa1\t6405.2\t0.580277"));
    QVERIFY(lines.contains("line\tFe\t26\t55.845\tK\tKb1\t7059.3\t0.0821556"));
    // Index 6 is the first line row, after the header, the element row and four edge rows.
    QCOMPARE(lines.at(6), QStringLiteral("line\tFe\t26\t55.845\tK\tKa3\t6267.4\t0.000276096"));
    QCOMPARE(lines.last(), QStringLiteral("line\tFe\t26\t55.845\tL3\tLa1\t704.8\t0.811679"));
    // Header, element row, 4 edges and 13 lines: 19 rows.
    QCOMPARE(lines.size(), 1 + 1 + 4 + 13);
    // Every row has every column.
    for (const QString &line : lines)
        QCOMPARE(line.count(QLatin1Char('\t')), 7);
}

// Each argument must give the same output as "Cu", whether it is the atomic number or the symbol
// in another case.
void TstElementsCli::elementSameRecordAnyWay_data()
{
    QTest::addColumn<QString>("arg");
    QTest::newRow("number") << "29";
    QTest::newRow("lower case") << "cu";
    QTest::newRow("upper case") << "CU";
}

void TstElementsCli::elementSameRecordAnyWay()
{
    QFETCH(QString, arg);
    QCOMPARE(run(runElement, {"Cu"}), 0);
    // Kept as a copy, because the next run() clears outText.
    const QString expected = outText;
    QCOMPARE(run(runElement, {arg}), 0);
    QCOMPARE(outText, expected);
}

// Prints uranium, reads each energy and rate back from the text and compares it with the table's
// own double. This fails if printing loses a digit or if the eV conversion rounds.
void TstElementsCli::numbersReadBackExactly()
{
    QCOMPARE(run(runElement, {"U"}), 0);
    const ElementRecord u = loadBuiltInXrayData().elementByName("U");
    int edges = 0;
    for (const QString &row : outText.split('\n', Qt::SkipEmptyParts)) {
        const QStringList f = row.split('\t');
        // The header row starts with "kind" and the element row with "element", so neither gets
        // into the comparison.
        if (f.first() == QLatin1String("edge")) {
            const int k = loadBuiltInXrayData().edgeIndex(f.at(4));
            QVERIFY(k >= 0);
            // Compared with == on purpose: QCOMPARE treats doubles that differ only slightly as
            // equal, which would hide a lost last digit.
            QVERIFY(inKeV(f.at(6)) == u.edges[k].energy);
            ++edges;
        }
    }
    // Without this count the loop would also pass if no edge row had been printed.
    QCOMPARE(edges, 4);
    // Every line value, in order, equals the record's number exactly.
    QList<LineEntry> all;
    // Joins the slots in index order, the order in which the rows have to be printed.
    for (const QList<LineEntry> &slot : u.lines)
        all += slot;
    QStringList lineRows;
    for (const QString &row : outText.split('\n', Qt::SkipEmptyParts)) {
        if (row.startsWith(QLatin1String("line\t")))
            lineRows << row;
    }
    // Must come before the loop, which uses the same index for both lists.
    QCOMPARE(lineRows.size(), all.size());
    for (int i = 0; i < all.size(); ++i) {
        const QStringList f = lineRows.at(i).split('\t');
        QCOMPARE(f.at(4), all[i].edge);
        QCOMPARE(f.at(5), all[i].name);
        QVERIFY(inKeV(f.at(6)) == all[i].energy);
        QVERIFY(f.at(7).toDouble() == all[i].rate);
    }
    // Makes sure that the loop above had a fair number of lines to compare and did not pass on an
    // empty list.
    QVERIFY(all.size() > 20);
}

void TstElementsCli::transuraniumHasEdgesAndLines()
{
    // The published table has the actinides' weights and edges (an older
    // table left them empty).
    QCOMPARE(run(runElement, {"--no-header", "Cf"}), 0);
    // With --no-header the element row is the very first text, so startsWith() can test it.
    QVERIFY(outText.startsWith("element\tCf\t98\t251\t"));
    // The newlines on both sides make this match a whole row, including the empty line and rate
    // columns.
    QVERIFY(outText.contains("\nedge\tCf\t98\t251\tK\t\t134939\t\n"));
    QVERIFY(outText.contains("\nedge\tCf\t98\t251\tL3\t\t19907\t\n"));
    QVERIFY(outText.contains("\nline\tCf\t98\t251\tK\tKa1\t115032\t"));
}

// Status 1 stands for an input that is not an element, status 2 for a wrong call. The number of
// rows shows what was printed in spite of the failure.
void TstElementsCli::elementFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rows"); // rows of the elements that were found
    QTest::newRow("unknown symbol") << QStringList{"Xx"} << 1 << "kestix-xafs element: Xx: not an element" << 0;
    QTest::newRow("99") << QStringList{"99"} << 1 << "kestix-xafs element: 99: not an element" << 0;
    QTest::newRow("0 (ruler row)") << QStringList{"0"} << 1 << "kestix-xafs element: 0: not an element" << 0;
    QTest::newRow("negative") << QStringList{"-3"} << 1 << "kestix-xafs element: -3: not an element" << 0;
    QTest::newRow("empty") << QStringList{""} << 1 << "kestix-xafs element: : not an element" << 0;
    // Li comes after the unknown Xx and its four rows are still printed: one bad input sets the
    // status to 1 but does not stop the others.
    QTest::newRow("one of two unknown") << QStringList{"Xx", "Li"} << 1 << "kestix-xafs element: Xx: not an element"
                                        << 1 + 1 + 2;
    QTest::newRow("no argument") << QStringList{} << 2 << "Usage: kestix-xafs element" << 0;
}

void TstElementsCli::elementFailures()
{
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QString, message);
    QFETCH(int, rows);
    QCOMPARE(run(runElement, QStringList{"--no-header"} + args), rc);
    // No header is printed, so the number of newlines is the number of data rows.
    QCOMPARE(outText.count(QLatin1Char('\n')), rows);
    QVERIFY2(errText.contains(message), qPrintable(errText));
    // The usage line has no colon after the command name, so it is not counted here.
    QCOMPARE(errText.count(QStringLiteral("kestix-xafs element:")), 1); // one line per problem
}

void TstElementsCli::edgesNear()
{
    // With no half-width given, Nd L1 at 14 eV from the asked energy is still in the list.
    QCOMPARE(run(runEdgesNear, {"7112"}), 0);
    QCOMPARE(outText, QStringLiteral("label\tenergy_eV\nFe K\t7112\nNd L1\t7126\n"));
    // A half-width of 10 eV drops Nd L1 and keeps Fe K, whose distance is 0.
    QCOMPARE(run(runEdgesNear, {"7112", "10"}), 0);
    QCOMPARE(outText, QStringLiteral("label\tenergy_eV\nFe K\t7112\n"));
    // Finding no edge is not a failure: the header is printed alone and the status is 0. The
    // energy may be written with an exponent.
    QCOMPARE(run(runEdgesNear, {"1e5", "0.5"}), 0);
    QCOMPARE(outText, QStringLiteral("label\tenergy_eV\n"));
    QVERIFY(errText.isEmpty());
}

// These are all errors of the call, so edgesNearFailures() expects status 2 for every row.
void TstElementsCli::edgesNearFailures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("none") << QStringList{} << "Usage: kestix-xafs edges-near";
    QTest::newRow("three") << QStringList{"1", "2", "3"} << "Usage: kestix-xafs edges-near";
    QTest::newRow("energy text") << QStringList{"Fe"} << "energy 'Fe' is not a number";
    // "nan" converts to a double without an error, so it has to be refused separately.
    QTest::newRow("energy nan") << QStringList{"nan"} << "energy 'nan' is not a number";
    QTest::newRow("width text") << QStringList{"7112", "wide"} << "half-width 'wide' is not a positive number";
    QTest::newRow("width zero") << QStringList{"7112", "0"} << "half-width '0' is not a positive number";
    QTest::newRow("width negative") << QStringList{"7112", "-20"} << "half-width '-20' is not a positive number";
}

void TstElementsCli::edgesNearFailures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QCOMPARE(run(runEdgesNear, args), 2);
    // The arguments are checked before anything is printed, so not even the header appears.
    QVERIFY(outText.isEmpty());
    QVERIFY2(errText.contains(message), qPrintable(errText));
}

// Takes the entries straight from the two syntax descriptions; no command is run.
void TstElementsCli::helpNamesBoth()
{
    // The entries the overview of kestix-xafs --help prints for the two.
    const QString help = overviewEntry(elementSyntax()) + overviewEntry(edgesNearSyntax());
    QVERIFY(help.contains("element SYMBOL|Z"));
    QVERIFY(help.contains("edges-near ENERGY_EV [HALFWIDTH_EV]"));
}

void TstElementsCli::numberTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("shortestText");
    QTest::addColumn<QString>("asEv"); // the value taken as keV, in eV
    // The point moves three places to the right and all digits stay as they are.
    QTest::newRow("Fe K") << 7.11326288 << "7.11326288"
                          << "7113.26288";
    // Zeros are filled in where the digits run out, and the point is dropped.
    QTest::newRow("0.3") << 0.3 << "0.3"
                         << "300";
    QTest::newRow("8.976626") << 8.976626 << "8.976626"
                              << "8976.626";
    // The sign stays, and the zeros that would now lead the number disappear.
    QTest::newRow("-0.0189") << -0.0189 << "-0.0189"
                             << "-18.9";
    // Text with an exponent keeps that form: -7 becomes -4 and the mantissa is untouched.
    QTest::newRow("small") << 1e-7 << "1e-07"
                           << "1e-04";
    QTest::newRow("large") << 115.032 << "115.032"
                           << "115032";
    QTest::newRow("zero") << 0.0 << "0"
                          << "0";
    // More digits than a double holds at the larger value: the nearest double.
    QTest::newRow("17 digits") << 0.1 + 0.2 << "0.30000000000000004"
                               << "300.00000000000006";
    // Values that are not finite have no decimal point to move, so both texts are the same.
    QTest::newRow("not a number") << qQNaN() << "nan"
                                  << "nan";
    QTest::newRow("infinite") << -qInf() << "-inf"
                              << "-inf";
}

// Shortest round-trip texts; in eV the decimal point moves, no digit is
// lost or added by a multiplication.
void TstElementsCli::numberTexts()
{
    QFETCH(double, value);
    QFETCH(QString, shortestText);
    QFETCH(QString, asEv);
    QCOMPARE(shortest(value), shortestText);
    QCOMPARE(keVAsEv(value), asEv);
    // NaN is not equal even to itself, and inKeV() would add an exponent to "nan" or "-inf" and
    // get text that is no number.
    if (std::isfinite(value)) {
        QVERIFY(shortest(value).toDouble() == value);
        QVERIFY(inKeV(keVAsEv(value)) == value);
    }
}

// The status -1 means that the arguments were parsed and the command goes on. 0 means that help
// was printed, 2 that the call was wrong. In the given column a switch appears with nothing after
// its equals sign.
void TstElementsCli::parser_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QStringList>("given"); // name=value, in order
    QTest::addColumn<QStringList>("operands");
    QTest::addColumn<QString>("message");
    const QStringList none;
    // Operands and options may be mixed; each of the two lists keeps its own order.
    QTest::newRow("operands and options") << QStringList{"a", "--size", "3", "b", "--on"} << -1
                                          << QStringList{"--size=3", "--on="} << QStringList{"a", "b"} << QString();
    QTest::newRow("value after =") << QStringList{"--size=-4", "x"} << -1 << QStringList{"--size=-4"}
                                   << QStringList{"x"} << QString();
    // An option that needs a value takes the next argument as it is, even if it begins with a
    // dash.
    QTest::newRow("value starting with a dash")
        << QStringList{"--size", "-4"} << -1 << QStringList{"--size=-4"} << none << QString();
    QTest::newRow("dash is standard input")
        << QStringList{"-", "--on"} << -1 << QStringList{"--on="} << QStringList{"-"} << QString();
    // A dash followed by a digit or a point starts a number, so these are operands and not unknown
    // options.
    QTest::newRow("negative number") << QStringList{"-3", "-.5"} << -1 << none << QStringList{"-3", "-.5"} << QString();
    QTest::newRow("single-dash option") << QStringList{"-c", "my.cfg"} << -1 << QStringList{"-c=my.cfg"} << none
                                        << QString();
    // After "--" even a declared option and -h are plain operands, and "--" itself is not
    // recorded.
    QTest::newRow("after --") << QStringList{"--", "--on", "-h"} << -1 << none << QStringList{"--on", "-h"}
                              << QString();
    QTest::newRow("unknown") << QStringList{"--off"} << 2 << none << none << "kestix-xafs demo: unknown option '--off'";
    QTest::newRow("unknown single dash") << QStringList{"-x"} << 2 << none << none
                                         << "kestix-xafs demo: unknown option '-x'";
    QTest::newRow("missing value") << QStringList{"x", "--size"} << 2 << none << none
                                   << "kestix-xafs demo: --size needs a value";
    QTest::newRow("switch with value") << QStringList{"--on=yes"} << 2 << none << none
                                       << "kestix-xafs demo: --on takes no value";
    // The demo syntax declares no --format, so it is refused like any other unknown option. The
    // message names the option without its value.
    QTest::newRow("--format of no table")
        << QStringList{"--format=csv"} << 2 << none << none << "kestix-xafs demo: unknown option '--format'";
    // Accepted although the demo syntax does not declare it, and listed neither as an option nor
    // as an operand.
    QTest::newRow("--verbose of every command")
        << QStringList{"--verbose", "a"} << -1 << none << QStringList{"a"} << QString();
    QTest::newRow("help") << QStringList{"x", "--help"} << 0 << none << none << QString();
    // The unknown option after -h does not turn the request for help into an error.
    QTest::newRow("-h") << QStringList{"-h", "--off"} << 0 << none << none << QString();
}

// Calls startCommand() directly with a small made-up syntax. It has more parameters than run() can
// pass on, so the streams are set up here in the same way.
void TstElementsCli::parser()
{
    QFETCH(QStringList, args);
    QFETCH(int, rc);
    QFETCH(QStringList, given);
    QFETCH(QStringList, operands);
    QFETCH(QString, message);
    CommandSyntax syntax;
    syntax.name = QStringLiteral("demo");
    syntax.synopsis = {QStringLiteral("demo [--size N] [--on] [-c FILE] FILE...")};
    syntax.description = QStringLiteral("A command of the test.\n");
    // An option with an empty value name is a switch; --size and -c take a value.
    syntax.options = {{QStringLiteral("--size"), QStringLiteral("N")},
                      {QStringLiteral("--on"), QString()},
                      {QStringLiteral("-c"), QStringLiteral("FILE")}};
    outText.clear();
    errText.clear();
    outStream = std::make_unique<QTextStream>(&outText);
    errStream = std::make_unique<QTextStream>(&errText);
    ParsedArgs parsed;
    QCOMPARE(startCommand(syntax, args, parsed), rc);
    outStream->flush();
    errStream->flush();
    // Help goes to the standard output and leaves the error text empty; there are no parsed
    // arguments to compare.
    if (rc == 0) {
        QVERIFY(outText.startsWith(QStringLiteral("Usage: kestix-xafs demo [--size N]")));
        QVERIFY(outText.contains(QStringLiteral("  A command of the test.\n")));
        QVERIFY(errText.isEmpty());
        return;
    }
    // For an error, and for arguments that parse, nothing may be written to the standard output.
    QVERIFY(outText.isEmpty());
    if (rc == 2) {
        QVERIFY2(errText.startsWith(message), qPrintable(errText));
        QVERIFY(errText.contains(QStringLiteral("Try 'kestix-xafs demo --help'")));
        return;
    }
    // Flattened to name=value text, so that one comparison covers names, values and order.
    QStringList seen;
    for (const auto &g : parsed.given)
        seen << g.first + QLatin1Char('=') + g.second;
    QCOMPARE(seen, given);
    QCOMPARE(parsed.operands, operands);
}

// Each command's --help names only that command.
void TstElementsCli::commandHelp()
{
    QCOMPARE(run(runElement, {"--help"}), 0);
    QVERIFY(outText.startsWith(QStringLiteral("Usage: kestix-xafs element SYMBOL|Z...\n")));
    // The columns and the exit statuses come from the one table.
    QVERIFY(outText.contains(QStringLiteral("  energy_eV      edge or line energy, eV\n")));
    QVERIFY(outText.contains(QStringLiteral("Exit status:\n  0  every input done\n")));
    QVERIFY(!outText.contains(QStringLiteral("edges-near")));
    QVERIFY(errText.isEmpty());
    // The long form was tried on the other command, so both spellings of the help option are
    // covered.
    QCOMPARE(run(runEdgesNear, {"-h"}), 0);
    QVERIFY(outText.startsWith(QStringLiteral("Usage: kestix-xafs edges-near ENERGY_EV [HALFWIDTH_EV]\n")));
    QVERIFY(outText.contains(QStringLiteral("energy_eV")));
    QVERIFY(!outText.contains(QStringLiteral("SYMBOL|Z")));
}

// Needs no GUI: the main function made here creates a QCoreApplication. The .moc include after it
// is required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstElementsCli)
#include "tst_elements_cli.moc"
