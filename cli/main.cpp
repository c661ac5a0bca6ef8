#include "cli/commands.h"

#include <QGuiApplication>
#include <QCoreApplication>
#include <cstdio>
#include <memory>

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

namespace {

// Every command: its name, its command line and what runs it. A new command
// is one more row (see cli/cmdline.h).
struct CommandEntry
{
    QString name;
    CommandSyntax (*syntax)();
    int (*run)(const QStringList &args);
    bool needsGui; // paints: runs under a QGuiApplication
};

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

// The overview: every command of the table, in its order.
QString usage()
{
    QString s = QStringLiteral("Usage: kestix-xafs COMMAND [ARGS...]\n"
                               "       kestix-xafs COMMAND --help    (or -h: that command's usage)\n"
                               "       kestix-xafs --version\n\n");
    for (const CommandEntry &c : commandTable())
        s += overviewEntry(c.syntax());
    return s +
        QStringLiteral("\nOutput is tab-separated with one header line; numbers are written in the\n"
                       "shortest form that reads back as the same value, energies in eV (columns\n"
                       "named *_eV). A data file named - is read from standard input. Exit code 0:\n"
                       "every input handled; 1: some input failed (named on stderr; search: the\n"
                       "repository could not be reached); 2: usage error.\n");
}

QtMessageHandler defaultHandler = nullptr;

// Under the offscreen platform Qt notes on stderr that XDG_RUNTIME_DIR is not
// set (and takes a folder of its own); a command run from a script or a
// batch job has none, and nothing is wrong. That note alone is dropped.
void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    defaultHandler(type, context, message);
}

// The command's words, before the application exists.
QStringList wordsAfter(int argc, char **argv)
{
    QStringList words;
    for (int i = 2; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    return words;
}

} // namespace

int main(int argc, char **argv)
{
    // A command that paints needs a GUI application (not for its help), but
    // never a display: it draws into files, on the offscreen platform unless
    // one is named.
    const CommandEntry *named = argc > 1 ? findCommand(QString::fromLocal8Bit(argv[1])) : nullptr;
    const bool gui = named && named->needsGui && !asksForHelp(named->syntax(), wordsAfter(argc, argv));
    if (gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (gui)
        defaultHandler = qInstallMessageHandler(quietHandler);
    std::unique_ptr<QCoreApplication> app(gui ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("kestix-xafs"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KX_VERSION));
    const QStringList args = QCoreApplication::arguments().mid(1);

    int rc;
    if (args.isEmpty()) {
        err() << usage();
        rc = 2;
    } else if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h") ||
               args.first() == QLatin1String("help")) {
        out() << usage();
        rc = 0;
    } else if (args.first() == QLatin1String("--version")) {
        out() << "kestix-xafs " << KX_VERSION << "\n";
        rc = 0;
    } else if (const CommandEntry *command = findCommand(args.first())) {
        rc = command->run(args.mid(1));
    } else {
        err() << "kestix-xafs: unknown command '" << args.first() << "'\n"
              << "Try 'kestix-xafs --help'.\n";
        rc = 2;
    }
    out().flush();
    err().flush();
    return rc;
}
