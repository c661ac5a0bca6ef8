// The parser every command of kestix-xafs shares (see cli/cmdline.h).
#include "cli/cmdline.h"

#include "cli/commands.h"

namespace {

// Column of the descriptions in the overview.
constexpr int kOverviewIndent = 26;
// Indentation of the description in a command's own help.
constexpr int kHelpIndent = 2;

const OptionSyntax *findOption(const CommandSyntax &syntax, const QString &name)
{
    for (const OptionSyntax &o : syntax.options) {
        if (o.name == name)
            return &o;
    }
    return nullptr;
}

// "-3", "-.5", "-1e3": a negative number, never taken for an option.
bool looksNegativeNumber(const QString &word)
{
    return word.size() > 1 && word.at(0) == QLatin1Char('-') &&
        (word.at(1).isDigit() || (word.at(1) == QLatin1Char('.') && word.size() > 2 && word.at(2).isDigit()));
}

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
    QString s = lead + syntax.synopsis.value(0) + QLatin1Char('\n');
    const QString pad(lead.size() + syntax.name.size() + 1, QLatin1Char(' '));
    for (qsizetype i = 1; i < syntax.synopsis.size(); ++i)
        s += pad + syntax.synopsis.at(i) + QLatin1Char('\n');
    return s;
}

void usageError(const CommandSyntax &syntax, const QString &message)
{
    err() << syntax.name << ": " << message << "\n"
          << usageLine(syntax) << "Try 'kestix-xafs " << syntax.name << " --help'.\n";
}

} // namespace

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
    for (qsizetype i = given.size() - 1; i >= 0; --i) {
        if (given.at(i).first == name)
            return given.at(i).second;
    }
    return fallback;
}

int startCommand(const CommandSyntax &syntax, const QStringList &args, ParsedArgs &parsed)
{
    parsed = ParsedArgs();
    bool operandsOnly = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &word = args.at(i);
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
            return 0;
        }
        QString name = word;
        QString value;
        bool hasValue = false;
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        if (word.startsWith(QLatin1String("--")) && eq > 2) {
            name = word.left(eq);
            value = word.mid(eq + 1);
            hasValue = true;
        }
        const OptionSyntax *option = findOption(syntax, name);
        if (!option) {
            if (looksNegativeNumber(word)) {
                parsed.operands.append(word);
                continue;
            }
            usageError(syntax, QStringLiteral("unknown option '%1'").arg(name));
            return 2;
        }
        if (option->valueName.isEmpty()) {
            if (hasValue) {
                usageError(syntax, QStringLiteral("%1 takes no value").arg(name));
                return 2;
            }
        } else if (!hasValue) {
            if (i + 1 >= args.size()) {
                usageError(syntax, QStringLiteral("%1 needs a value").arg(name));
                return 2;
            }
            value = args.at(++i);
        }
        parsed.given.append({name, value});
    }
    return -1;
}

bool asksForHelp(const CommandSyntax &syntax, const QStringList &args)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &word = args.at(i);
        if (word == QLatin1String("--"))
            return false;
        if (word == QLatin1String("-h") || word == QLatin1String("--help"))
            return true;
        const OptionSyntax *option = findOption(syntax, word);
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
    return usageLine(syntax) + QLatin1Char('\n') + indented(syntax.description, kHelpIndent);
}

QString overviewEntry(const CommandSyntax &syntax)
{
    return synopsisText(syntax, QStringLiteral("  ")) + indented(syntax.description, kOverviewIndent);
}
