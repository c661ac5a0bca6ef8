// The parser every command of kestix-xafs shares (see cli/cmdline.h).
#include "cli/cmdline.h"

#include "cli/commands.h"
#include "cli/output.h"

namespace {

// Column of the descriptions in the overview.
constexpr int kOverviewIndent = 26;
// Indentation of the description in a command's own help.
constexpr int kHelpIndent = 2;

const QString kFormat = QStringLiteral("--format");
const QString kNoHeader = QStringLiteral("--no-header");
const QString kVerbose = QStringLiteral("--verbose");

// Matches the whole name, case included. The pointer leads into the caller's list and holds only
// as long as that list lives unchanged; startCommand keeps its list for the whole loop.
const OptionSyntax *findOption(const QList<OptionSyntax> &options, const QString &name)
{
    for (const OptionSyntax &o : options) {
        if (o.name == name)
            return &o;
    }
    return nullptr;
}

// A command's own declaration goes before the common option of the same name: commonOptions then
// leaves its row out, and takeCommonOption hands the option back.
bool declares(const CommandSyntax &syntax, const QString &name)
{
    return findOption(syntax.options, name) != nullptr;
}

// "-3", "-.5", "-1e3": a negative number, never taken for an option.
bool looksNegativeNumber(const QString &word)
{
    // The size checks come before each at(), so "-" and "-." are refused without reading past the
    // end. Only the start is looked at: "-1abc" passes too.
    return word.size() > 1 && word.at(0) == QLatin1Char('-') &&
        (word.at(1).isDigit() || (word.at(1) == QLatin1Char('.') && word.size() > 2 && word.at(2).isDigit()));
}

// Empty lines get no padding, so no trailing blanks arise: "a\n\nb\n" with indent 2 becomes "
// a\n\n  b\n". The result ends with a line end even where `text` does not.
QString indented(const QString &text, int indent)
{
    const QString pad(indent, QLatin1Char(' '));
    QString out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.isEmpty())
            out += pad + line;
        out += QLatin1Char('\n');
    }
    // split gives one empty piece after the final line end.
    if (text.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// `lead` and the synopsis, its further lines under the first word after
// the command's name.
QString synopsisText(const CommandSyntax &syntax, const QString &lead)
{
    // value(0) gives an empty text when the synopsis has no lines, where at(0) would be out of
    // range.
    QString s = lead + syntax.synopsis.value(0) + QLatin1Char('\n');
    // For calibrate, "Usage: kestix-xafs " has 19 characters, the name 9 and the blank after it 1,
    // so further lines start after 29 blanks.
    const QString pad(lead.size() + syntax.name.size() + 1, QLatin1Char(' '));
    for (qsizetype i = 1; i < syntax.synopsis.size(); ++i)
        s += pad + syntax.synopsis.at(i) + QLatin1Char('\n');
    return s;
}

// Takes a common option (one the command does not declare itself) into
// `parsed`; an empty text when it was one and its value is right, "-" when
// it is none, else the usage error.
QString takeCommonOption(const CommandSyntax &syntax, const QString &name, const QString &value, ParsedArgs &parsed)
{
    if (declares(syntax, name))
        return QStringLiteral("-");
    // Comes before the table check because commands without a table take it too.
    if (name == kVerbose) {
        parsed.verbose = true;
        return QString();
    }
    if (!syntax.isTable())
        return QStringLiteral("-");
    if (name == kNoHeader) {
        parsed.table.header = false;
        return QString();
    }
    if (name == kFormat) {
        const QStringList formats = {QStringLiteral("tsv"), QStringLiteral("csv"), QStringLiteral("json")};
        const qsizetype index = formats.indexOf(value);
        if (index < 0)
            return QStringLiteral("--format must be tsv, csv or json, not '%1'").arg(value);
        // The indexes follow the order of `formats` above; change both together.
        parsed.table.format = index == 0 ? TableFormat::Tsv : index == 1 ? TableFormat::Csv : TableFormat::Json;
        return QString();
    }
    return QStringLiteral("-");
}

} // namespace

// Looks only at `given`. A common option that the parser took itself, such as --format, is not
// found here unless the command declares it.
bool ParsedArgs::has(const QString &name) const
{
    for (const auto &g : given) {
        if (g.first == name)
            return true;
    }
    return false;
}

QString ParsedArgs::value(const QString &name, const QString &fallback) const
{
    // Searched from the end so that the last one wins. A switch that was given returns its empty
    // value, not the fallback.
    for (qsizetype i = given.size() - 1; i >= 0; --i) {
        if (given.at(i).first == name)
            return given.at(i).second;
    }
    return fallback;
}

QList<OptionSyntax> commonOptions(const CommandSyntax &syntax)
{
    QList<OptionSyntax> common;
    if (syntax.isTable()) {
        if (!declares(syntax, kFormat))
            common.append({kFormat,
                           QStringLiteral("FORMAT"),
                           {QStringLiteral("tsv"), QStringLiteral("csv"), QStringLiteral("json")},
                           QStringLiteral("the table as tab-separated values (default), CSV or JSON lines")});
        if (!declares(syntax, kNoHeader))
            common.append({kNoHeader, QString(), {}, QStringLiteral("the table without its header line")});
    }
    if (!declares(syntax, kVerbose))
        common.append({kVerbose, QString(), {}, QStringLiteral("also the internal debug lines, on standard error")});
    return common;
}

QList<OptionSyntax> allOptions(const CommandSyntax &syntax)
{
    return syntax.options + commonOptions(syntax);
}

int usageError(const CommandSyntax &syntax, const QString &message)
{
    // The message comes first, then the usage. The exit code is returned so that a caller can end
    // with `return usageError(...)`.
    diagnose(syntax.name, message);
    err() << usageLine(syntax) << "Try 'kestix-xafs " << syntax.name << " --help'.\n";
    err().flush();
    return kExitUsage;
}

// Goes through the words once from left to right, and the first help request or error ends it:
// "--reference --help" takes "--help" as the value, while an unknown option before --help is a
// usage error.
int startCommand(const CommandSyntax &syntax, const QStringList &args, ParsedArgs &parsed)
{
    // Clears whatever the caller's object held from an earlier parse.
    parsed = ParsedArgs();
    const QList<OptionSyntax> options = allOptions(syntax);
    bool operandsOnly = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &word = args.at(i);
        // After "--" each word lands here, even "--help" or a second "--". An empty word is an
        // operand too.
        if (operandsOnly || word == QLatin1String("-") || !word.startsWith(QLatin1Char('-'))) {
            parsed.operands.append(word);
            continue;
        }
        if (word == QLatin1String("--")) {
            operandsOnly = true;
            continue;
        }
        if (word == QLatin1String("-h") || word == QLatin1String("--help")) {
            out() << commandHelp(syntax);
            return kExitDone;
        }
        QString name = word;
        QString value;
        bool hasValue = false;
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        // Split at the first "=", so "--a=b=c" has the value "b=c". With eq > 2 a word like "--=x"
        // stays whole and ends as unknown. `hasValue` tells "--name=" from "--name", as both leave
        // `value` empty.
        if (word.startsWith(QLatin1String("--")) && eq > 2) {
            name = word.left(eq);
            value = word.mid(eq + 1);
            hasValue = true;
        }
        const OptionSyntax *option = findOption(options, name);
        if (!option) {
            // Asked only after the look-up has failed, so a declared option that looks like a
            // number goes first.
            if (looksNegativeNumber(word)) {
                parsed.operands.append(word);
                continue;
            }
            return usageError(syntax, QStringLiteral("unknown option '%1'").arg(name));
        }
        if (option->valueName.isEmpty()) {
            if (hasValue)
                return usageError(syntax, QStringLiteral("%1 takes no value").arg(name));
        } else if (!hasValue) {
            if (i + 1 >= args.size())
                return usageError(syntax, QStringLiteral("%1 needs a value").arg(name));
            // The increment also steps over the value, so the loop does not read it as an option
            // or operand.
            value = args.at(++i);
        }
        const QString common = takeCommonOption(syntax, name, value, parsed);
        if (common == QLatin1String("-"))
            parsed.given.append({name, value});
        else if (!common.isEmpty())
            return usageError(syntax, common);
        // Reaches the case where the command declares --verbose itself: takeCommonOption then
        // returns "-" and leaves the flag alone.
        if (name == kVerbose)
            parsed.verbose = true;
    }
    // Runs only when the command is to go on, and also passes false when the option was not given.
    setVerbose(parsed.verbose);
    return -1;
}

bool asksForHelp(const CommandSyntax &syntax, const QStringList &args)
{
    const QList<OptionSyntax> options = allOptions(syntax);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &word = args.at(i);
        if (word == QLatin1String("--"))
            return false;
        if (word == QLatin1String("-h") || word == QLatin1String("--help"))
            return true;
        const OptionSyntax *option = findOption(options, word);
        // Skipping the value keeps "--reference --help" from counting as a request for help. A
        // "--name=value" word matches no option name here, so nothing after it is skipped.
        if (option && !option->valueName.isEmpty())
            ++i; // its value
    }
    return false;
}

QString usageLine(const CommandSyntax &syntax)
{
    return synopsisText(syntax, QStringLiteral("Usage: kestix-xafs "));
}

QString commandHelp(const CommandSyntax &syntax)
{
    QString help = usageLine(syntax) + QLatin1Char('\n') + indented(syntax.description, kHelpIndent);
    if (syntax.isTable()) {
        help += QStringLiteral("\nColumns (one row per line; --format tsv|csv|json, --no-header):\n");
        // The widest name sets the column; the negative width in arg() pads on the right. In
        // calibrate "target_eV" gives 9, so "file" gets 5 blanks more.
        int width = 0;
        for (const ColumnSyntax &c : syntax.columns)
            width = std::max(width, int(c.name.size()));
        for (const ColumnSyntax &c : syntax.columns)
            help += QStringLiteral("  %1  %2\n").arg(c.name, -width).arg(c.meaning);
    }
    return help + QLatin1Char('\n') + exitStatusText();
}

QString overviewEntry(const CommandSyntax &syntax)
{
    return synopsisText(syntax, QStringLiteral("  ")) +
        indented(summaryOf(syntax) + QLatin1Char('\n'), kOverviewIndent);
}

QString summaryOf(const CommandSyntax &syntax)
{
    if (!syntax.summary.isEmpty())
        return syntax.summary;
    // simplified() turns line ends into blanks, so a sentence that ends at a line end is found
    // too. "Shifts files. One row." gives "Shifts files.": end + 1 keeps the full stop. With a
    // single sentence the whole text is returned.
    const QString text = syntax.description.simplified();
    const qsizetype end = text.indexOf(QLatin1String(". "));
    return end < 0 ? text : text.left(end + 1);
}
