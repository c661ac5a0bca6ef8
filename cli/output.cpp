// Tables, diagnostics and exit statuses of kestix-xafs (see cli/output.h).
#include "cli/output.h"

#include "cli/commands.h"
#include "comLib/textutil.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <locale.h>

namespace {

// Formats and prints what the commands report: table rows, diagnostics and the wording of reasons.
// A Cell carries a value with its kind, and TableWriter turns rows of cells into TSV, CSV or JSON
// lines, escaping text as the format needs and printing the header at most once. The diagnose
// functions write to the error stream and flush at once. The verbose flag and the previous Qt
// handler are shared by the whole program; the installed handler reads the flag at every message,
// so setVerbose works before or after installation.
bool verboseOutput = false;
QtMessageHandler previousHandler = nullptr;

void diagnosticsHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Critical and fatal messages are not in this list, so they pass whatever the verbose flag
    // says.
    const bool internal = type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg;
    // The project's own categories ("kx.spectrum.columns") speak only when
    // QT_LOGGING_RULES turns them on, and then they are asked for.
    const bool asked = context.category && qstrncmp(context.category, "kx.", 3) == 0;
    if (internal && !verboseOutput && !asked)
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

QString hex2(ushort u)
{
    return QStringLiteral("%1").arg(u, 2, 16, QLatin1Char('0'));
}

} // namespace

QString exitStatusText()
{
    return QStringLiteral("Exit status:\n"
                          "  0  every input done\n"
                          "  1  one or more inputs failed (not read, not normalised, not ranked,\n"
                          "     not fitted, not calibrated, nothing merged, no work read), each\n"
                          "     named on standard error; or an output could not be written\n"
                          "  2  usage error: the message and the usage line on standard error\n"
                          "  search also ends with 128 + the signal when interrupted (130, 143).\n");
}

// Like the other factories, sets the kind together with the one member that plain() and json()
// read for that kind; the two must stay in step.
Cell Cell::text(const QString &text)
{
    Cell c;
    c.m_kind = Kind::Text;
    c.m_text = text;
    return c;
}

Cell Cell::number(double value)
{
    Cell c;
    c.m_kind = Kind::Number;
    c.m_number = value;
    return c;
}

Cell Cell::integer(qint64 value)
{
    Cell c;
    c.m_kind = Kind::Integer;
    c.m_integer = value;
    return c;
}

Cell Cell::boolean(bool value)
{
    Cell c;
    c.m_kind = Kind::Boolean;
    c.m_boolean = value;
    return c;
}

QString Cell::plain() const
{
    switch (m_kind) {
    case Kind::Empty:
        return QString();
    case Kind::Text:
        return m_text;
    case Kind::Number:
        return shortest(m_number);
    case Kind::Integer:
        return QString::number(m_integer);
    case Kind::Boolean:
        return m_boolean ? QStringLiteral("true") : QStringLiteral("false");
    }
    return QString();
}

// JSON has no NaN or infinity, so a number that is not finite leaves the switch and becomes null,
// as an empty cell does. plain() makes no such exception.
QString Cell::json() const
{
    switch (m_kind) {
    case Kind::Empty:
        break;
    case Kind::Text:
        return jsonString(m_text);
    case Kind::Number:
        if (std::isfinite(m_number))
            return shortest(m_number);
        break;
    case Kind::Integer:
        return QString::number(m_integer);
    case Kind::Boolean:
        return m_boolean ? QStringLiteral("true") : QStringLiteral("false");
    }
    return QStringLiteral("null");
}

QString tsvField(const QString &text)
{
    return escapedText(text);
}

// Quotes only where needed: a comma, a quote, a line break, or a blank at either end that a reader
// might trim. The text a "b",c becomes "a ""b"",c", while an empty text stays empty.
QString csvField(const QString &text)
{
    const bool quoted = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) ||
        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')) || text.startsWith(QLatin1Char(' ')) ||
        text.endsWith(QLatin1Char(' '));
    if (!quoted)
        return text;
    QString s = text;
    s.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Quotes, backslashes and control characters below 0x20 are escaped, so a line break in a value
// cannot split the one-line object. The rest is copied one UTF-16 unit at a time, which keeps
// surrogate pairs whole.
QString jsonString(const QString &text)
{
    QString s = QStringLiteral("\"");
    s.reserve(text.size() + 2);
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '"')
            s += QLatin1String("\\\"");
        else if (u == '\\')
            s += QLatin1String("\\\\");
        else if (u == '\n')
            s += QLatin1String("\\n");
        else if (u == '\r')
            s += QLatin1String("\\r");
        else if (u == '\t')
            s += QLatin1String("\\t");
        else if (u < 0x20)
            s += QLatin1String("\\u00") + hex2(u);
        else
            s += c;
    }
    return s + QLatin1Char('"');
}

TableWriter::TableWriter(const QList<ColumnSyntax> &columns, const TableOptions &options) : options(options)
{
    for (const ColumnSyntax &c : columns)
        names << c.name;
}

// A table left early or without rows still gets its header; after an explicit finish() this does
// nothing.
TableWriter::~TableWriter()
{
    finish();
}

void TableWriter::writeHeader()
{
    if (headerDone)
        return;
    // Set before the options are looked at: it records that the header has been dealt with, not
    // that one was printed. JSON needs none, since each object carries the names.
    headerDone = true;
    if (!options.header || options.format == TableFormat::Json)
        return;
    out() << names.join(options.format == TableFormat::Csv ? QLatin1Char(',') : QLatin1Char('\t')) << '\n';
}

void TableWriter::finish()
{
    writeHeader();
}

void TableWriter::row(const QList<Cell> &cells)
{
    writeHeader();
    QString line;
    // The columns set the length, not the cells: a missing cell is filled by a default Cell and a
    // surplus one is ignored, so every row has the same number of fields.
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Cell cell = cells.value(i);
        switch (options.format) {
        case TableFormat::Tsv:
            if (i > 0)
                line += QLatin1Char('\t');
            line += cell.kind() == Cell::Kind::Text ? tsvField(cell.plain()) : cell.plain();
            break;
        case TableFormat::Csv:
            if (i > 0)
                line += QLatin1Char(',');
            line += cell.kind() == Cell::Kind::Text ? csvField(cell.plain()) : cell.plain();
            break;
        case TableFormat::Json:
            // The first column opens the object and later ones add a comma, giving
            // {"file":"a","used":true} for two cells.
            line += i == 0 ? QLatin1Char('{') : QLatin1Char(',');
            line += jsonString(names.at(i)) + QLatin1Char(':') + cell.json();
            break;
        }
    }
    // Without columns the loop never wrote the opening brace, so both are added here.
    if (options.format == TableFormat::Json)
        line += names.isEmpty() ? QStringLiteral("{}") : QStringLiteral("}");
    out() << line << '\n';
}

void diagnose(const QString &command, const QString &file, const QString &reason)
{
    err() << "kestix-xafs " << command << ": " << tsvField(file) << ": " << reason << '\n';
    err().flush();
}

void diagnose(const QString &command, const QString &reason)
{
    err() << "kestix-xafs " << command << ": " << reason << '\n';
    err().flush();
}

QString systemErrorText(int errnum)
{
    // The tool's messages are English; the system's text is taken in the C
    // locale so that it is too, whatever LANG says.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // When the C locale could not be created, the message comes in the current locale instead of
    // not at all.
    const char *text = cLocale != locale_t(0) ? strerror_l(errnum, cLocale) : std::strerror(errnum);
    return QString::fromLocal8Bit(text);
}

// Lowers the first letter so that the reason can follow a colon. The first word decides: "No such
// file" has "o" left after its first letter and becomes "no such file", while "I/O error" has "/O"
// and stays as it is.
QString reasonText(const QString &text)
{
    if (text.isEmpty())
        return text;
    // "I/O error" and the like keep their capitals.
    const QString first = text.section(QLatin1Char(' '), 0, 0).mid(1);
    if (first != first.toLower())
        return text;
    return text.left(1).toLower() + text.mid(1);
}

QString fileProblem(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link fails it but is still a link; it goes on to the
    // open, where ENOENT gives the same answer.
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("no such file");
    if (info.isDir())
        return QStringLiteral("is a directory");
    QFile file(path);
    // Cleared first so that a leftover value is not taken for this open's error, and saved right
    // after the failure because later calls may change it. If it is still 0, Qt's own error text
    // is used.
    errno = 0;
    if (file.open(QIODevice::ReadOnly))
        return QString();
    const int saved = errno;
    if (saved == EACCES || saved == EPERM)
        return QStringLiteral("permission denied");
    if (saved == ENOENT)
        return QStringLiteral("no such file");
    return saved != 0 ? reasonText(systemErrorText(saved)) : reasonText(file.errorString());
}

void setVerbose(bool verbose)
{
    verboseOutput = verbose;
}

bool isVerbose()
{
    return verboseOutput;
}

// To be called once: a second call would get diagnosticsHandler back as the previous handler, and
// it would then call itself without end.
void installDiagnosticsHandler()
{
    previousHandler = qInstallMessageHandler(diagnosticsHandler);
}
