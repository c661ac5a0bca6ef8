// The command table of kestix-xafs and the overview that --help prints.
//
// The tool comes as two programs built from the same sources: kestix-xafs,
// on Qt Core and Network alone so that it starts in a few milliseconds,
// and the painter kestix-xafs-plot (KX_CLI_PAINTS), which links the
// graphics libraries and runs plot. kestix-xafs hands plot to the painter,
// with the same words, standard streams and exit status.
#include "cli/commands.h"

#ifndef KX_CLI_PAINTS
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>
#endif

#ifndef KX_CLI_PAINTS
namespace {

// The painter: beside the tool in the build tree, in the program's libexec
// folder once installed (KX_PAINTER_FROM_BIN: that folder relative to the
// folder of the programs).
QString painterPath()
{
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = here.filePath(QStringLiteral("kestix-xafs-plot"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QDir::cleanPath(here.filePath(QStringLiteral(KX_PAINTER_FROM_BIN "/kestix-xafs-plot")));
}

// plot: the painter takes over this process (exec), so what it writes and
// its exit status are the command's own.
int runPlotInPainter(const QStringList &args)
{
    const QString painter = painterPath();
    QList<QByteArray> words{QFile::encodeName(painter), QByteArrayLiteral("plot")};
    for (const QString &a : args)
        words << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    out().flush();
    err().flush();
    ::execv(argv.front(), argv.data());
    diagnose(QStringLiteral("plot"), painter,
             QStringLiteral("cannot run the painter: %1").arg(reasonText(systemErrorText(errno))));
    return kExitFailed;
}

} // namespace
#endif

const QList<CommandEntry> &commandTable()
{
    static const QList<CommandEntry> table = {
        {QStringLiteral("element"), elementSyntax, runElement, false},
        {QStringLiteral("edges-near"), edgesNearSyntax, runEdgesNear, false},
        {QStringLiteral("normalize"), normalizeSyntax, runNormalize, false},
        {QStringLiteral("compare"), compareSyntax, runCompare, false},
        {QStringLiteral("lcf"), lcfSyntax, runLcf, false},
        {QStringLiteral("calibrate"), calibrateSyntax, runCalibrate, false},
        {QStringLiteral("merge"), mergeSyntax, runMerge, false},
        {QStringLiteral("pca"), pcaSyntax, runPca, false},
        {QStringLiteral("zip-list"), zipListSyntax, runZipList, false},
        {QStringLiteral("search"), searchSyntax, runSearch, false},
        {QStringLiteral("identify"), identifySyntax, runIdentify, false},
#ifdef KX_CLI_PAINTS
        {QStringLiteral("plot"), plotSyntax, runPlot, true},
#else
        {QStringLiteral("plot"), plotSyntax, runPlotInPainter, false},
#endif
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
        QStringLiteral("\nTables are tab-separated with one header line (--no-header: without it;\n"
                       "--format csv or json: CSV or JSON lines). In a TSV field a backslash, tab,\n"
                       "line feed, carriage return and double quote are written \\\\, \\t, \\n, \\r and\n"
                       "\\\", other control characters \\xNN. Numbers are written in the shortest form\n"
                       "that reads back as the same value, whatever the locale; units are in the\n"
                       "column names (e0_eV, angle_deg, size_bytes). A data file named - is read\n"
                       "from standard input. Problems go to standard error, one line each:\n"
                       "kestix-xafs COMMAND: FILE: reason. --verbose adds the debug lines.\n\n") +
        exitStatusText();
}
