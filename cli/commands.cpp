// The command table of kestix-xafs and the overview that --help prints.
#include "cli/commands.h"

const QList<CommandEntry> &commandTable()
{
    static const QList<CommandEntry> table = {
        {QStringLiteral("element"), elementSyntax, runElement, false},
        {QStringLiteral("edges-near"), edgesNearSyntax, runEdgesNear, false},
        {QStringLiteral("normalize"), normalizeSyntax, runNormalize, false},
        {QStringLiteral("compare"), compareSyntax, runCompare, false},
        {QStringLiteral("lcf"), lcfSyntax, runLcf, false},
        {QStringLiteral("zip-list"), zipListSyntax, runZipList, false},
        {QStringLiteral("search"), searchSyntax, runSearch, false},
        {QStringLiteral("plot"), plotSyntax, runPlot, true},
    };
    return table;
}

const CommandEntry *findCommand(const QString &name)
{
    for (const CommandEntry &c : commandTable()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

QString overviewHelp()
{
    QString s = QStringLiteral("Usage: kestix-xafs COMMAND [ARGS...]\n"
                               "       kestix-xafs COMMAND --help    (or -h: that command's usage)\n"
                               "       kestix-xafs --version\n"
                               "       kestix-xafs --generate man|complete-bash|complete-zsh\n\n");
    for (const CommandEntry &c : commandTable())
        s += overviewEntry(c.syntax());
    return s +
        QStringLiteral(
               "\nTables are tab-separated with one header line (--no-header: without it;\n"
               "--format csv or json: CSV or JSON lines). In a TSV field a backslash, tab,\n"
               "line feed, carriage return and double quote are written \\\\, \\t, \\n, \\r and\n"
               "\\\", other control characters \\xNN. Numbers are written in the shortest form\n"
               "that reads back as the same value, whatever the locale; units are in the\n"
               "column names (e0_eV, angle_deg, size_bytes). A data file named - is read\n"
               "from standard input. Problems go to standard error, one line each:\n"
               "kestix-xafs COMMAND: FILE: reason. --verbose adds the debug lines.\n\n") +
        exitStatusText();
}
