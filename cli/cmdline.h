// The command line of kestix-xafs: how a command declares its options, and
// the one parser every command goes through.
//
// Adding a command, or an option to one:
//   1. The command's CommandSyntax (a function returning it, next to the
//      command's code) lists every option once: its name ("--edge-energy",
//      or a single-dash name such as "-c") and, for an option that takes a
//      value, the value's name ("EV"); an option without a value name is a
//      switch. An option whose value is one of a few words lists them in
//      `choices` (the man page and the shell completion offer them). The
//      syntax also holds the synopsis lines and the help text, which --help,
//      -h, the overview and the man page print.
//   2. A command that prints a table lists its columns in `columns` (name
//      with its unit, "e0_eV", and what it holds). It then takes --format
//      tsv|csv|json and --no-header without declaring them, and writes its
//      rows through a TableWriter (cli/output.h) made from
//      ParsedArgs::table, so that every table follows one quoting rule.
//   3. The command's run function starts with
//          ParsedArgs a;
//          if (const int rc = startCommand(fooSyntax(), args, a); rc >= 0)
//              return rc;
//      which prints the command's help (exit 0) or a usage error (exit 2),
//      and otherwise leaves the options in a.given, in the order written,
//      and the other words in a.operands. Values are checked by the command;
//      a wrong one ends it with `return usageError(syntax, "why")`.
//      Problems with an input are told with diagnose() (cli/output.h).
//   4. The command goes into the command table of cli/commands.cpp (name,
//      syntax, run), from which --help, the man page and the bash and zsh
//      completion are generated.
//
// The rules, the same for every command: "--name=value" or "--name value"
// (the next word is the value, whatever it starts with); "--" ends the
// options; "-" is an operand (standard input); a word such as "-3" or "-.5"
// that is not a declared option is an operand (a negative number); "-h" and
// "--help" print the help; --verbose (every command) lets the internal
// debug lines through to standard error. Any other word that starts with
// "-" is an unknown option.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct OptionSyntax
{
    // A row of a syntax's options: {name}, {name, valueName}, {name,
    // valueName, choices} or all four.
    OptionSyntax(const QString &name, const QString &valueName = QString(), const QStringList &choices = {},
                 const QString &help = QString())
        : name(name), valueName(valueName), choices(choices), help(help)
    { }

    QString name;        // as written, dashes included
    QString valueName;   // empty: a switch
    QStringList choices; // the words the value may be; empty: any value
    QString help;        // one line for the man page and the completion; may be empty
};

// One column of a command's table.
struct ColumnSyntax
{
    QString name;    // as the header writes it, with its unit ("e0_eV", "angle_deg")
    QString meaning; // one line
};

// What a command's operands are, for the shell completion.
enum class OperandKind { Files, Words, None };

struct CommandSyntax
{
    QString name;
    QString summary;      // one line: what the command is for (overview, man page, completion)
    QStringList synopsis; // the usage, first line starting with the name
    QString description;  // what it does and prints; lines without indentation
    QList<OptionSyntax> options;
    QList<ColumnSyntax> columns; // a table command's columns, in order; empty: no table
    OperandKind operands = OperandKind::Files;

    bool isTable() const { return !columns.isEmpty(); }
};

// How a table is written (cli/output.h).
enum class TableFormat { Tsv, Csv, Json };

struct TableOptions
{
    TableFormat format = TableFormat::Tsv;
    bool header = true;
};

struct ParsedArgs
{
    QList<QPair<QString, QString>> given; // (name, value) in order; value empty for a switch
    QStringList operands;
    TableOptions table; // --format and --no-header of a table command
    bool verbose = false;

    bool has(const QString &name) const;
    // The last value given for `name`, else `fallback`.
    QString value(const QString &name, const QString &fallback = QString()) const;
};

// The options every command takes beside its own (--verbose), and a table
// command's --format and --no-header, in the form of its own rows. An
// option that the command declares itself is not repeated.
QList<OptionSyntax> commonOptions(const CommandSyntax &syntax);
// The command's own options followed by commonOptions.
QList<OptionSyntax> allOptions(const CommandSyntax &syntax);

// Parses `args` (the words after the command's name) by `syntax`. Returns -1
// when the command is to run, else the exit code after printing the help
// (0) or a usage error naming the command (2). --verbose also turns the
// debug lines on (setVerbose).
int startCommand(const CommandSyntax &syntax, const QStringList &args, ParsedArgs &parsed);

// Whether startCommand would print the help for `args`.
bool asksForHelp(const CommandSyntax &syntax, const QStringList &args);

// Prints "kestix-xafs COMMAND: MESSAGE", the usage and where help is, on
// standard error; returns the exit code of a usage error (2).
int usageError(const CommandSyntax &syntax, const QString &message);

// "Usage: kestix-xafs " and the synopsis.
QString usageLine(const CommandSyntax &syntax);
// What COMMAND --help prints: the usage, the description, the table's
// columns and the exit statuses.
QString commandHelp(const CommandSyntax &syntax);
// The command's entry in the overview of kestix-xafs --help.
QString overviewEntry(const CommandSyntax &syntax);
// The summary, or the description's first sentence when there is none.
QString summaryOf(const CommandSyntax &syntax);
