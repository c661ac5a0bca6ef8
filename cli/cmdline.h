// The command line of kestix-xafs: how a command declares its options, and
// the one parser every command goes through.
//
// Adding a command, or an option to one:
//   1. The command's CommandSyntax (a function returning it, next to the
//      command's code) lists every option once: its name ("--edge-energy",
//      or a single-dash name such as "-c") and, for an option that takes a
//      value, the value's name ("EV"); an option without a value name is a
//      switch. The syntax also holds the synopsis lines and the help text,
//      which --help, -h and the overview print.
//   2. The command's run function starts with
//          ParsedArgs a;
//          if (const int rc = startCommand(fooSyntax(), args, a); rc >= 0)
//              return rc;
//      which prints the command's help (exit 0) or a usage error (exit 2),
//      and otherwise leaves the options in a.given, in the order written,
//      and the other words in a.operands. Values are checked by the command.
//   3. The command goes into the table of cli/main.cpp (name, syntax, run).
//
// The rules, the same for every command: "--name=value" or "--name value"
// (the next word is the value, whatever it starts with); "--" ends the
// options; "-" is an operand (standard input); a word such as "-3" or "-.5"
// that is not a declared option is an operand (a negative number); "-h" and
// "--help" print the help. Any other word that starts with "-" is an unknown
// option.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

struct OptionSyntax
{
    QString name;      // as written, dashes included
    QString valueName; // empty: a switch
};

struct CommandSyntax
{
    QString name;
    QStringList synopsis; // the usage, first line starting with the name
    QString description;  // what it does and prints; lines without indentation
    QList<OptionSyntax> options;
};

struct ParsedArgs
{
    QList<QPair<QString, QString>> given; // (name, value) in order; value empty for a switch
    QStringList operands;

    bool has(const QString &name) const;
    // The last value given for `name`, else `fallback`.
    QString value(const QString &name, const QString &fallback = QString()) const;
};

// Parses `args` (the words after the command's name) by `syntax`. Returns -1
// when the command is to run, else the exit code after printing the help
// (0) or a usage error naming the command (2).
int startCommand(const CommandSyntax &syntax, const QStringList &args, ParsedArgs &parsed);

// Whether startCommand would print the help for `args`.
bool asksForHelp(const CommandSyntax &syntax, const QStringList &args);

// "Usage: kestix-xafs " and the synopsis.
QString usageLine(const CommandSyntax &syntax);
// What COMMAND --help prints: the usage, then the description.
QString commandHelp(const CommandSyntax &syntax);
// The command's entry in the overview of kestix-xafs --help.
QString overviewEntry(const CommandSyntax &syntax);
