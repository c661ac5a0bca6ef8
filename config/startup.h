// Start-up decisions that need no widgets: the executable's base name, the
// interface language, the application's command line and its folders.
#pragma once

#include <QString>
#include <QStringList>

class Config;

// The file name of `argv0` without its directory and without anything from
// its first dot on ("/opt/kx/kestixXAFSe.bin" -> "kestixXAFSe").
QString executableBaseName(const QString &argv0);

// True when the interface is to be Japanese. Japanese is the default; then, in
// this order: the "lang" key, a base name of "kestixXAFS" plus 'e' or 'j', the
// "-e" switch and the "-j" switch each override what came before.
bool wantsJapanese(const Config &cfg, const QString &baseName);

// The resource name of the Japanese catalog.
extern const char *const japaneseCatalog;

// Qt's own Japanese catalog (file dialogs, message boxes, dialog buttons) and
// the folder it is read from: Qt's translations (Debian: qt6-translations-l10n).
extern const char *const qtJapaneseCatalog;
QString qtCatalogFolder();

// --- The application's command line ---
//
//     kestixXAFS [-e | -j] [-c FILE | -config FILE] [--user-data] [FILE...]
//     kestixXAFS --help | --version
//
// The options are those the configuration store reads (config.h): the
// switches -e and -j, and -c / -config with the file as the next word (none
// when that word is an option). --user-data keeps the data in the user's
// data folder (userDataFolder) unless the configuration names DATA_DIR, as
// the desktop menu starts the application. Every other word that starts
// with "-" is an unknown option; "--" ends the options. The other words are
// data files, opened as local works as if dropped on the main window.
struct ApplicationArguments
{
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    QString error;     // why the words are a usage error
    QStringList files; // the data files, in order
};

// `words`: the command line after the program's name.
ApplicationArguments parseApplicationArguments(const QStringList &words);
// What kestixXAFS --help prints.
QString applicationHelp();
// "Usage: kestixXAFS ..." (the first lines of the help).
QString applicationUsage();

// --- Folders ---

// The switch that makes the user's data folder the default one.
extern const char *const userDataSwitch; // "--user-data"

// The user's data folder: $XDG_DATA_HOME/kestixXAFS, by default
// ~/.local/share/kestixXAFS.
QString userDataFolder();
// The default data folder: the user's data folder when the command line
// holds --user-data, else "Kestix" in the current folder.
QString defaultDataFolder(const Config &cfg);
// Where the diagnostic files of works that fail to read go: the folder
// "diagnostics" in the data folder.
QString diagnosticsFolder(const QString &dataFolder);
