// What every command of kestix-xafs writes, the same way for all: its
// tables (one quoting rule, three formats), one diagnostic line per problem
// and its exit status.
//
// Tables. TSV (default): one header line, then one line per row, fields
// separated by a tab. Text that comes from outside (file names, archive
// members, metadata) is escaped so that it can never add a field or a line:
// backslash as \\, tab as \t, line feed as \n, carriage return as \r, a
// double quote as \" (so that no field starts with a quote, which CSV
// readers such as pandas would take for a quoted field), other control
// characters as \xNN (two lower-case hex digits). Everything else,
// non-ASCII text included, is written as it is, in UTF-8.
// CSV: RFC 4180, comma-separated, a field that holds a comma, a double
// quote, a line break or blanks at either end in double quotes with its
// quotes doubled; lines end in LF. JSON: JSON lines, one object per row
// with the header's names as keys in column order, numbers as numbers,
// true/false, empty cells and numbers that are not finite as null; no
// header line. Numbers are written in the shortest form that reads back as
// the same double, whatever the locale.
//
// Diagnostics: "kestix-xafs COMMAND: FILE: reason" (or "kestix-xafs
// COMMAND: reason") on standard error, one line each, the file name escaped
// as a TSV cell. The same cause has the same words in every command
// (fileProblem).
#pragma once

#include "cli/cmdline.h"

#include <QList>
#include <QString>
#include <QStringList>

// The exit statuses of every command (search also ends with 128 + the
// signal when interrupted).
constexpr int kExitDone = 0;   // every input done
constexpr int kExitFailed = 1; // one or more inputs failed, or an output could not be written
constexpr int kExitUsage = 2;  // usage error
// The table of exit statuses as --help, the man page and the README give it.
QString exitStatusText();

// One cell of a table row.
class Cell
{
public:
    enum class Kind { Empty, Text, Number, Integer, Boolean };

    Cell() = default;
    static Cell text(const QString &text);
    static Cell number(double value);
    static Cell integer(qint64 value);
    static Cell boolean(bool value);
    // A number, or an empty cell when `present` is false.
    static Cell numberIf(bool present, double value) { return present ? number(value) : Cell(); }

    Kind kind() const { return m_kind; }
    // The cell as TSV and CSV write it, before quoting.
    QString plain() const;
    // The cell as a JSON value.
    QString json() const;

private:
    Kind m_kind = Kind::Empty;
    QString m_text;
    double m_number = 0.0;
    qint64 m_integer = 0;
    bool m_boolean = false;
};

// Writes one table to out(): the header when the first row comes (or when
// finish() comes first), then every row, in the format chosen.
class TableWriter
{
public:
    TableWriter(const QList<ColumnSyntax> &columns, const TableOptions &options);
    ~TableWriter();
    TableWriter(const TableWriter &) = delete;
    TableWriter &operator=(const TableWriter &) = delete;

    // A row of as many cells as there are columns (missing ones are empty).
    void row(const QList<Cell> &cells);
    // Writes the header of a table that got no row.
    void finish();

private:
    void writeHeader();

    QStringList names;
    TableOptions options;
    bool headerDone = false;
};

// The escapes of a TSV field (above).
QString tsvField(const QString &text);
// A CSV field, quoted when it needs it.
QString csvField(const QString &text);
// A JSON string literal, quotes included.
QString jsonString(const QString &text);

// "kestix-xafs COMMAND: FILE: reason" on standard error.
void diagnose(const QString &command, const QString &file, const QString &reason);
// "kestix-xafs COMMAND: reason" on standard error.
void diagnose(const QString &command, const QString &reason);

// Why a file named on the command line cannot be read, in the words every
// command uses: "no such file", "is a directory", "permission denied", or
// the system's text for another error. Empty when it can be opened.
QString fileProblem(const QString &path);
// The system's text for `errnum` in English ("No space left on device"),
// whatever the locale.
QString systemErrorText(int errnum);
// A reason in the form of the tool's other reasons: the first letter lower
// case ("Permission denied" -> "permission denied").
QString reasonText(const QString &text);

// Debug lines of the libraries (qDebug, qInfo, qWarning) reach standard
// error only when verbose; off by default.
void setVerbose(bool verbose);
bool isVerbose();
// Installs the message handler that keeps to setVerbose.
void installDiagnosticsHandler();
