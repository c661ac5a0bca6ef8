// The man page and the shell completion of kestix-xafs, generated from the
// command table (kestix-xafs --generate man|complete-bash|complete-zsh), so
// that they list exactly the commands and options that --help lists.
#include "cli/commands.h"

namespace {

// --- roff ---

// Text for a man page line: backslashes escaped, and every dash written \-
// so that options, values ("first-two") and file names copied from the page
// keep their ASCII hyphen-minus (a plain "-" may print as a hyphen).
QString roff(const QString &text)
{
    // The backslash has to go first. The second step adds backslashes of its own, and these would
    // be turned into \e if the order were reversed. Traced: x\y-z becomes x\ey-z, then x\ey\-z.
    QString s = text;
    s.replace(QLatin1Char('\\'), QLatin1String("\\e"));
    s.replace(QLatin1Char('-'), QLatin1String("\\-"));
    return s;
}

// Writes one input line of body text. A dot or a single quote at its start would make roff read
// the line as a request and drop the text, so a zero-width \& goes in front: .prj becomes \&.prj.
// That prefix is added after the escaping, which would otherwise spoil its backslash.
QString roffLine(const QString &text)
{
    const QString s = roff(text);
    if (s.startsWith(QLatin1Char('.')) || s.startsWith(QLatin1Char('\'')))
        return QStringLiteral("\\&") + s + QLatin1Char('\n');
    return s + QLatin1Char('\n');
}

// A description as roff paragraphs: each line becomes an input line that
// roff fills; an empty line starts a new paragraph.
QString roffText(const QString &text)
{
    // A text that ends in a line feed splits into a last, empty piece, so its result ends with a
    // .PP line.
    QString s;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty())
            s += QStringLiteral(".PP\n");
        else
            s += roffLine(line);
    }
    return s;
}

// The tag of a .TP entry: name in bold, value in italics, each set back to roman. --top with the
// value N becomes \fB\-\-top\fR \fIN\fR. No line feed is added, because .TP takes exactly one
// input line as its tag and the caller ends it.
QString optionLabel(const OptionSyntax &o)
{
    QString label = QStringLiteral("\\fB%1\\fR").arg(roff(o.name));
    if (!o.valueName.isEmpty())
        label += QStringLiteral(" \\fI%1\\fR").arg(roff(o.valueName));
    return label;
}

// Builds the explanation from the help text and the permitted words, whichever there are. With no
// help and the choices correlation and spacing it reads "one of: correlation, spacing". The
// fallback sentence relies on commandSection printing the description before the options.
QString optionMeaning(const OptionSyntax &o)
{
    QString text = o.help;
    if (!o.choices.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += QStringLiteral("one of: %1").arg(o.choices.join(QLatin1String(", ")));
    }
    return text.isEmpty() ? QStringLiteral("See the description above.") : text;
}

// The part of the page for one command: synopsis, description, options, then the columns if it
// prints a table. The pieces are joined as text, so each has to end with a line feed, or the
// request that follows would not start its line and would be printed as words.
QString commandSection(const CommandSyntax &c)
{
    QString s = QStringLiteral(".SS %1\n").arg(roff(c.name));
    s += QStringLiteral(".nf\n");
    for (qsizetype i = 0; i < c.synopsis.size(); ++i)
        s += QStringLiteral("\\fBkestix\\-xafs\\fR ") + (i == 0 ? QString() : QStringLiteral("    ")) +
            roffLine(c.synopsis.at(i));
    s += QStringLiteral(".fi\n.PP\n");
    s += roffText(c.description);
    // Taken from allOptions, as in both completions, and not from c.options alone, so the three
    // outputs work from the same list.
    const QList<OptionSyntax> options = allOptions(c);
    if (!options.isEmpty()) {
        s += QStringLiteral(".PP\nOptions:\n");
        // Each entry is three input lines: .TP, the tag, and the body that roff indents under it.
        // The escaped meaning is kept on one line, which guards its start against being read as a
        // request.
        for (const OptionSyntax &o : options)
            s += QStringLiteral(".TP\n") + optionLabel(o) + QLatin1Char('\n') + roffLine(optionMeaning(o));
    }
    if (c.isTable()) {
        s += QStringLiteral(".PP\nColumns of the table, in order:\n");
        for (const ColumnSyntax &column : c.columns)
            s += QStringLiteral(".TP\n\\fB%1\\fR\n").arg(roff(column.name)) + roffLine(column.meaning);
    }
    return s;
}

// --- shell ---

// What the shell completes for an option's value.
enum class ValueKind { None, Directory, File, Choices, Free };

// Decides from the option's description alone what a shell can offer for its value. Order matters:
// permitted words win over the value's name, and the name is compared only after that. --errors
// gives Choices, --write DIR gives Directory, --top N gives Free. Naming a new option's value DIR
// or FILE is thus enough to get path completion.
ValueKind valueKind(const OptionSyntax &o)
{
    if (o.valueName.isEmpty())
        return ValueKind::None;
    if (!o.choices.isEmpty())
        return ValueKind::Choices;
    if (o.valueName == QLatin1String("DIR"))
        return ValueKind::Directory;
    if (o.valueName == QLatin1String("FILE") || o.valueName == QLatin1String("CONFIG") ||
        o.valueName == QLatin1String("ARCHIVE"))
        return ValueKind::File;
    return ValueKind::Free;
}

// The name of a shell function for `command` ("edges-near" -> "edges_near").
QString shellName(const QString &command)
{
    // zsh makes the same replacement at run time when it looks up the function for the typed
    // command, so this rule and the one in the text written by zshCompletion must be changed
    // together.
    QString s = command;
    s.replace(QLatin1Char('-'), QLatin1Char('_'));
    return s;
}

// Text in single quotes for the shell.
QString shellQuoted(const QString &text)
{
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    QString s = text;
    s.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Writes the branch of one command in the bash case statement. A single pass over the options
// collects the names to offer and, for those that take a value, a line that completes it from the
// previous word.
QString bashCommandCase(const CommandSyntax &c)
{
    const QList<OptionSyntax> options = allOptions(c);
    QStringList names;
    QString values;
    for (const OptionSyntax &o : options) {
        names << o.name;
        switch (valueKind(o)) {
        case ValueKind::None:
            // A switch gets no line, so the word after it is completed as an option or an operand.
            break;
        case ValueKind::Choices:
            values += QStringLiteral("            %1) COMPREPLY=($(compgen -W %2 -- \"$cur\")); return ;;\n")
                          .arg(o.name, shellQuoted(o.choices.join(QLatin1Char(' '))));
            break;
        case ValueKind::Directory:
            values += QStringLiteral("            %1) _filedir -d; return ;;\n").arg(o.name);
            break;
        case ValueKind::File:
            values += QStringLiteral("            %1) _filedir; return ;;\n").arg(o.name);
            break;
        case ValueKind::Free:
            // Returns with no suggestions on purpose: nothing useful can be offered for a number,
            // and falling through would suggest file names in its place.
            values += QStringLiteral("            %1) return ;;\n").arg(o.name);
            break;
        }
    }
    names << QStringLiteral("--help");
    QString s = QStringLiteral("    %1)\n").arg(c.name);
    // The values are handled before the test for a leading dash. After --fit-from a word such as
    // -2 is a value, and with the order reversed it would be completed as an option name. The
    // inner case is left out when no option takes a value.
    if (!values.isEmpty())
        s += QStringLiteral("        case \"$prev\" in\n") + values + QStringLiteral("        esac\n");
    s += QStringLiteral("        if [[ $cur == -* ]]; then\n"
                        "            COMPREPLY=($(compgen -W %1 -- \"$cur\"))\n"
                        "            return\n"
                        "        fi\n")
             .arg(shellQuoted(names.join(QLatin1Char(' '))));
    if (c.operands == OperandKind::Files)
        s += QStringLiteral("        _filedir\n");
    s += QStringLiteral("        ;;\n");
    return s;
}

// Text for a zsh _arguments description: brackets, colons and backslashes
// escaped.
QString zshText(const QString &text)
{
    // The backslash is doubled first, so that those added by the next steps are not doubled as
    // well. E0: [eV] becomes E0\: \[eV\].
    QString s = text;
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('['), QLatin1String("\\["));
    s.replace(QLatin1Char(']'), QLatin1String("\\]"));
    s.replace(QLatin1Char(':'), QLatin1String("\\:"));
    return s;
}

// Builds one option entry for _arguments and quotes it as a whole at the end, so the parts must
// not be quoted on their own. The leading star allows the option to be repeated, and the equals
// sign lets its value follow either in the same word or in the next. --errors without a help text
// becomes '*--errors=[errors]:METHOD:(correlation spacing)'.
QString zshOption(const OptionSyntax &o)
{
    // Without a help text the name stands in, less its dashes: two are cut from --top, one from
    // -c.
    const QString help =
        zshText(o.help.isEmpty() ? o.name.mid(o.name.startsWith(QLatin1String("--")) ? 2 : 1) : o.help);
    switch (valueKind(o)) {
    case ValueKind::None:
        return shellQuoted(QStringLiteral("*%1[%2]").arg(o.name, help));
    case ValueKind::Choices:
        return shellQuoted(QStringLiteral("*%1=[%2]:%3:(%4)").arg(o.name, help, o.valueName, o.choices.join(' ')));
    case ValueKind::Directory:
        return shellQuoted(QStringLiteral("*%1=[%2]:%3:_files -/").arg(o.name, help, o.valueName));
    case ValueKind::File:
        return shellQuoted(QStringLiteral("*%1=[%2]:%3:_files").arg(o.name, help, o.valueName));
    case ValueKind::Free:
        break;
    }
    // The single space as the action tells zsh that a value is required but that it has no matches
    // to offer.
    return shellQuoted(QStringLiteral("*%1=[%2]:%3: ").arg(o.name, help, o.valueName));
}

} // namespace

// Puts the page together from fixed sections and, for the commands, from the table. Fixed text
// that passes through roffText is written as it should read; pieces added directly carry their
// roff escapes already and must not be escaped a second time.
QString manualPage()
{
    QString s = QStringLiteral(".\\\" The man page of kestix-xafs, generated from its command table by\n"
                               ".\\\" kestix-xafs --generate man.\n");
    s += QStringLiteral(".TH KESTIX\\-XAFS 1 \"\" \"kestixXAFS %1\" \"User Commands\"\n")
             .arg(QStringLiteral(KX_VERSION));
    s += QStringLiteral(".SH NAME\nkestix\\-xafs \\- read, normalise, compare, fit and plot XAFS spectra, and search "
                        "the Kestix repository\n");
    s += QStringLiteral(".SH SYNOPSIS\n.nf\n");
    // Only the first synopsis line of each command is shown here, the full one follows under
    // COMMANDS. value(0) gives an empty string for a command without a synopsis where at(0) would
    // be out of range.
    for (const CommandEntry &e : commandTable())
        s += QStringLiteral("\\fBkestix\\-xafs\\fR ") + roffLine(e.syntax().synopsis.value(0));
    s += QStringLiteral("\\fBkestix\\-xafs\\fR \\fICOMMAND\\fR \\fB\\-\\-help\\fR\n"
                        "\\fBkestix\\-xafs\\fR \\fB\\-\\-version\\fR\n"
                        "\\fBkestix\\-xafs\\fR \\fB\\-\\-generate\\fR man|complete\\-bash|complete\\-zsh\n"
                        ".fi\n");
    s += QStringLiteral(".SH DESCRIPTION\n") +
        roffText(QStringLiteral(
            "kestix-xafs reads, normalises, compares and fits XAFS spectra with the code of the kestixXAFS\n"
            "window, without a display, for scripting and batch work; it also runs the window's whole\n"
            "search of the Kestix repository. Each command below has its own options; COMMAND --help\n"
            "prints the same text as this page gives for it.\n"));
    s += QStringLiteral(".SH COMMANDS\n");
    for (const CommandEntry &e : commandTable())
        s += commandSection(e.syntax());
    // The backslashes here pass through two layers: four in the source are two in the string,
    // which roff() turns into \e\e, and the page shows two.
    s += QStringLiteral(".SH OUTPUT\n") +
        roffText(QStringLiteral(
            "Tables go to standard output, tab-separated with one header line (--no-header: without it).\n"
            "In a field, a backslash is written \\\\, a tab \\t, a line feed \\n, a carriage return \\r, a\n"
            "double quote \\\" and any other control character \\xNN (two lower-case hex digits), so that\n"
            "a file name can never add a field or a line. --format csv writes RFC 4180 CSV (fields that\n"
            "need it in double quotes); --format json writes JSON lines, one object per row with the\n"
            "column names as keys, numbers as numbers, empty cells as null. Numbers are written in the\n"
            "shortest form that reads back as the same double, the same under every locale; the unit is\n"
            "in the column name (e0_eV, angle_deg, size_bytes).\n"
            "\n"
            "Problems go to standard error, one line each: kestix-xafs COMMAND: FILE: reason. A failed\n"
            "write to standard output (a full disk, a closed descriptor) ends the command with\n"
            "kestix-xafs: write error: REASON and exit status 1.\n"));
    // This text is escaped in one piece and not line by line, so none of its lines may begin with
    // a dot or a single quote, and it has to end with a line feed for .fi to start a line of its
    // own.
    s += QStringLiteral(".SH \"EXIT STATUS\"\n.nf\n") + roff(exitStatusText()) + QStringLiteral(".fi\n");
    s += QStringLiteral(".SH ENVIRONMENT\n.TP\n\\fBQT_QPA_PLATFORM\\fR\n") +
        roffLine(QStringLiteral("The platform plot draws on; offscreen when unset, so no display is needed.")) +
        QStringLiteral(".TP\n\\fBQT_LOGGING_RULES\\fR\n") +
        roffLine(QStringLiteral("kx.spectrum.columns.debug=true says how each file's columns were read."));
    s += QStringLiteral(".SH FILES\n.TP\n\\fIconfig.cfg\\fR\n") +
        roffLine(QStringLiteral("The configuration that search reads from the current folder (or -c FILE)."));
    s += QStringLiteral(".SH \"SEE ALSO\"\n\\fBkestixXAFS\\fR(1), \\fBkestix\\-repo\\fR(1)\n");
    return s;
}

// Writes a single bash function: the first word is completed from the command names, later words
// by the branch of the command already typed. It relies on _init_completion and _filedir of the
// bash-completion package, which must be loaded in the shell that uses it.
QString bashCompletion()
{
    QStringList commands;
    for (const CommandEntry &e : commandTable())
        commands << e.name;
    // With -s, _init_completion splits --option=value, so that prev holds the option and the
    // branches serve both ways of writing a value. The list offers e.name while the branches are
    // labelled with the name from syntax(), so the two have to agree for a command to be completed
    // further.
    QString s = QStringLiteral("# bash completion of kestix-xafs, generated from its command table by\n"
                               "# kestix-xafs --generate complete-bash.\n"
                               "_kestix_xafs()\n"
                               "{\n"
                               "    local cur prev words cword split\n"
                               "    _init_completion -s || return\n"
                               "    if ((cword == 1)); then\n"
                               "        COMPREPLY=($(compgen -W %1 -- \"$cur\"))\n"
                               "        return\n"
                               "    fi\n"
                               "    if [[ ${words[1]} == --generate ]]; then\n"
                               "        ((cword == 2)) && COMPREPLY=($(compgen -W 'man complete-bash complete-zsh' -- "
                               "\"$cur\"))\n"
                               "        return\n"
                               "    fi\n"
                               "    case ${words[1]} in\n")
                    .arg(shellQuoted((commands +
                                      QStringList{QStringLiteral("--help"), QStringLiteral("--version"),
                                                  QStringLiteral("--generate")})
                                         .join(QLatin1Char(' '))));
    for (const CommandEntry &e : commandTable())
        s += bashCommandCase(e.syntax());
    s += QStringLiteral("    esac\n"
                        "} &&\n"
                        "    complete -F _kestix_xafs kestix-xafs\n");
    return s;
}

// Writes one function per command and then a main function that picks among them by name, so the
// per-command functions come first in the text.
QString zshCompletion()
{
    QString s = QStringLiteral("#compdef kestix-xafs\n"
                               "# zsh completion of kestix-xafs, generated from its command table by\n"
                               "# kestix-xafs --generate complete-zsh.\n\n");
    for (const CommandEntry &e : commandTable()) {
        const CommandSyntax c = e.syntax();
        s += QStringLiteral("_kestix_xafs_%1() {\n    _arguments -S \\\n").arg(shellName(c.name));
        // Each option line ends in a backslash that continues the _arguments call. The help entry
        // after the loop has none, so the call is closed properly even for a command without
        // options.
        for (const OptionSyntax &o : allOptions(c))
            s += QStringLiteral("        %1 \\\n").arg(zshOption(o));
        // The group in parentheses keeps zsh from offering anything else once -h or --help has
        // been typed.
        s += QStringLiteral("        '(- *)'{-h,--help}'[print the command'\\''s usage]'");
        // The continuation is added together with the operand line, because a backslash with
        // nothing after it would draw the closing brace into the call.
        if (c.operands == OperandKind::Files)
            s += QStringLiteral(" \\\n        '*:file:_files'");
        s += QStringLiteral("\n}\n\n");
    }
    s += QStringLiteral("_kestix_xafs() {\n"
                        "    local -a commands\n"
                        "    commands=(\n");
    // _describe splits each entry at its first plain colon into name and description, which is why
    // colons in the summary are escaped before the whole is quoted.
    for (const CommandEntry &e : commandTable())
        s +=
            QStringLiteral("        %1\n").arg(shellQuoted(e.name + QLatin1Char(':') + zshText(summaryOf(e.syntax()))));
    // Before the command's function runs, the program name is shifted off and CURRENT lowered to
    // match, so that _arguments sees the command as its first word: kestix-xafs lcf --t at
    // position 3 becomes lcf --t at position 2. The test on functions makes an unknown command
    // complete to nothing instead of raising an error.
    s += QStringLiteral("    )\n"
                        "    if ((CURRENT == 2)); then\n"
                        "        _describe -t commands 'kestix-xafs command' commands\n"
                        "        compadd -- --help --version --generate\n"
                        "        return\n"
                        "    fi\n"
                        "    if [[ $words[2] == --generate ]]; then\n"
                        "        ((CURRENT == 3)) && compadd man complete-bash complete-zsh\n"
                        "        return\n"
                        "    fi\n"
                        "    local command=${words[2]//-/_}\n"
                        "    shift words\n"
                        "    ((CURRENT--))\n"
                        "    if (($+functions[_kestix_xafs_$command])); then\n"
                        "        _kestix_xafs_$command\n"
                        "    fi\n"
                        "}\n\n"
                        "_kestix_xafs \"$@\"\n");
    return s;
}
