/*
 * Turns the command line and the configuration into start-up choices: which language to show,
 * which files to open and which folders to use. The words are looked at in two ways.
 * parseApplicationArguments walks them itself and returns only an action, an error and the data
 * files, while the language and the data folder are asked of a Config, which must already hold the
 * switches as keys. None of the functions keeps state, and the folder functions only compose paths
 * without creating anything.
 */
#include "config/startup.h"

#include "config/config.h"

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>

// The leading colon makes this a path in Qt's resource system, not on disk.
const char *const japaneseCatalog = ":kestixXAFS_ja_JP";
const char *const qtJapaneseCatalog = "qtbase_ja";

QString qtCatalogFolder()
{
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

QString executableBaseName(const QString &argv0)
{
    const QString name = QFileInfo(argv0).fileName();
    const int dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool wantsJapanese(const Config &cfg, const QString &baseName)
{
    bool japanese = true;
    // Only "English", in any case, turns Japanese off here; a value such as "en" keeps it on.
    if (cfg.hasUpperKey(QStringLiteral("lang")))
        japanese = cfg.value(QStringLiteral("lang")).compare(QLatin1String("English"), Qt::CaseInsensitive) != 0;

    const QString appName = QStringLiteral("kestixXAFS");
    // The name must be exactly one character longer than appName, and case counts: "kestixXAFSe"
    // gives English, while "kestixXAFS-e" leaves the choice made so far.
    if (baseName.startsWith(appName) && baseName.size() == appName.size() + 1) {
        const QChar last = baseName.back();
        if (last == QLatin1Char('j'))
            japanese = true;
        else if (last == QLatin1Char('e'))
            japanese = false;
    }
    if (cfg.hasKey(QStringLiteral("-e")))
        japanese = false;
    // Tested after -e, so Japanese wins when both switches are given, whatever their order on the
    // command line.
    if (cfg.hasKey(QStringLiteral("-j")))
        japanese = true;
    return japanese;
}

const char *const userDataSwitch = "--user-data";

ApplicationArguments parseApplicationArguments(const QStringList &words)
{
    ApplicationArguments a;
    bool filesOnly = false;
    // An index is needed because -c and -config consume the following word: "-c a.cfg x.dat"
    // leaves only x.dat in files, while in "-c -e" the -e is still read as a switch.
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString &w = words.at(i);
        // This test comes first so that after "--" even "-e" or a second "--" is a file. A lone
        // "-" counts as a file too.
        if (filesOnly || w == QLatin1String("-") || !w.startsWith(QLatin1Char('-'))) {
            a.files << w;
            continue;
        }
        if (w == QLatin1String("--")) {
            filesOnly = true;
        } else if (w == QLatin1String("--help") || w == QLatin1String("-h")) {
            a.action = ApplicationArguments::Action::Help;
            // Later words are not checked: "--help --bogus" gives the help, but "--bogus --help"
            // is a usage error.
            return a;
        } else if (w == QLatin1String("--version")) {
            a.action = ApplicationArguments::Action::Version;
            return a;
        } else if (w == QLatin1String("-e") || w == QLatin1String("-j") || w == QLatin1String(userDataSwitch)) {
            // switches
        } else if (w.compare(QLatin1String("-c"), Qt::CaseInsensitive) == 0 ||
                   w.compare(QLatin1String("-config"), Qt::CaseInsensitive) == 0) {
            // The configuration file is the next word unless that is an option.
            if (i + 1 < words.size() && !words.at(i + 1).startsWith(QLatin1Char('-')))
                ++i;
        } else {
            a.action = ApplicationArguments::Action::UsageError;
            a.error = QStringLiteral("unknown option '%1'").arg(w);
            return a;
        }
    }
    // The action is still Run here, also when no words were given.
    return a;
}

QString applicationUsage()
{
    return QStringLiteral("Usage: kestixXAFS [-e | -j] [-c FILE | -config FILE] [--user-data] [FILE...]\n"
                          "       kestixXAFS --help | --version\n");
}

QString applicationHelp()
{
    return applicationUsage() +
        QStringLiteral("\n"
                       "Searches the XAFS collection of the Kestix repository, reads and normalises the\n"
                       "spectra found and ranks them by similarity to a target, in a window.\n"
                       "\n"
                       "  -e              English interface\n"
                       "  -j              Japanese interface, whatever else is set (the default,\n"
                       "                  unless the configuration says lang English)\n"
                       "  -c FILE, -config FILE\n"
                       "                  the configuration file to read instead of config.cfg in the\n"
                       "                  current folder (-config wins); -c alone reads none\n"
                       "  --user-data     keep the data in the user's data folder\n"
                       "                  ($XDG_DATA_HOME/kestixXAFS) unless the configuration names\n"
                       "                  DATA_DIR, as the desktop menu starts the application;\n"
                       "                  otherwise the data folder is ./Kestix\n"
                       "  FILE...         data files, opened as local works as if dropped on the\n"
                       "                  main window\n"
                       "  -h, --help      this help\n"
                       "  --version       the version\n"
                       "\n"
                       "Diagnostic files of works that fail to read go to the folder diagnostics in\n"
                       "the data folder. See kestixXAFS(1) and the documents in docs/.\n");
}

QString userDataFolder()
{
    // The generic location carries no application name, so the folder name is appended here.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("kestixXAFS"));
}

QString defaultDataFolder(const Config &cfg)
{
    // DATA_DIR is not consulted here; this gives only the default.
    if (cfg.hasKey(QString::fromLatin1(userDataSwitch)))
        return userDataFolder();
    // Symbolic links are resolved, and the result depends on the current folder at the time of the
    // call. Passing both parts to one arg() keeps a "%2" within the path from being replaced.
    return QStringLiteral("%1/%2").arg(QDir::current().canonicalPath(), QStringLiteral("Kestix"));
}

QString diagnosticsFolder(const QString &dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("diagnostics"));
}
