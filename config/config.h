// The program-wide configuration store, filled once at start from the
// command line and the configuration file (with INCLUDE), then only read.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// A problem found while reading or checking the configuration: where it is
// (file and line; the line is 0 for a problem of a whole file) and what.
struct ConfigProblem
{
    QString file;
    int line = 0;
    QString key; // empty for a problem of the file itself
    QString message;

    // "config.cfg:12: STALL_TIMEOUT: ..." (or "config.cfg: ..." without a line).
    QString text() const;
};

// One setting as it was made: from a file (with its line) or from the
// command line (`file` empty, `line` 0).
struct ConfigSetting
{
    QString key;
    QString value;
    QString rest;
    QString file;
    int line = 0;
};

class Config
{
public:
    // Reads the command line, then the configuration file named by the last of
    // `fileNameKeys` that is set (starting from `defaultFileName`).
    void setup(int argc, char **argv, bool readConfigFile, const QString &defaultFileName,
               const QStringList &fileNameKeys);
    void readCommandLine(int argc, char **argv);
    void readCommandLine(const QStringList &words);
    // Reads one configuration file; INCLUDE lines read the named file in place.
    void loadFile(const QString &path);

    void set(const QString &key, const QString &value, const QString &rest);
    // The same for a line of a configuration file.
    void setFrom(const QString &key, const QString &value, const QString &rest, const QString &file, int line);

    // Case-insensitive look-up of the latest value of `key`.
    QString value(const QString &key, const QString &defaultValue = QString()) const;
    // Case-sensitive presence (command-line switches).
    bool hasKey(const QString &key) const;
    // Case-insensitive presence.
    bool hasUpperKey(const QString &key) const;
    // Every value / rest ever set for `key` (any case), in order of setting.
    QStringList allValues(const QString &key) const;
    QStringList allRests(const QString &key) const;

    void clear();

    // Every setting in the order made, with where it came from.
    QList<ConfigSetting> settings() const;
    // What went wrong while the files were read (a file that cannot be read,
    // an INCLUDE of something that is no regular file or over the size cap, an
    // INCLUDE cycle, an unbalanced quote), in order.
    const QList<ConfigProblem> &readProblems() const { return m_readProblems; }

private:
    struct Entry
    {
        QString key;
        QString value;
        QString rest;
    };
    struct HistoryEntry
    {
        QString key;
        QString upperKey;
        QString value;
        QString rest;
        QString file;
        int line = 0;
    };
    static void setIn(QList<Entry> &table, const QString &key, const QString &value, const QString &rest);
    void loadFileGuarded(const QString &path, const QString &includedFrom, int includeLine, int depth);
    void problem(const QString &file, int line, const QString &key, const QString &message);

    QList<Entry> keys;
    QList<Entry> upperKeys;
    QList<HistoryEntry> history;
    QSet<QString> filesBeingRead; // INCLUDE cycle guard
    QList<ConfigProblem> m_readProblems;
};

// The largest configuration file read (1 MiB), and the deepest chain of
// INCLUDEs followed (16).
constexpr qint64 kMaxConfigFileBytes = qint64(1) << 20;
constexpr int kMaxIncludeDepth = 16;

extern Config config;

// A rule that recognises the layout of a work's metadata file.
struct MetaRule
{
    int layoutId = 0;
    QString jsonPath;
    QString pattern;
};

// Display name of a metadata layout.
struct MetaTypeEntry
{
    int layoutId = 0;
    QString displayName;
};

// Values derived from the configuration by deriveSettings().
extern QString dataDir;
extern QStringList metaNames;
extern QList<MetaRule> metaRules;
extern QList<MetaTypeEntry> metaTypeNames;

// Fills dataDir (and creates that directory) from `cfg`, then the metadata
// rules as deriveMetaSettings does. Every problem of the configuration
// (configProblems, config/configcheck.h, and a data directory that cannot
// be made) is written to standard error and kept in startupProblems.
void deriveSettings(const Config &cfg = config);

// The problems deriveSettings found, as lines for the log ("config.cfg:12:
// STALL_TIMEOUT: ...").
extern QStringList startupProblems;

// Fills metaNames, metaRules and metaTypeNames from `cfg`; dataDir is left
// as it is and no directory is made.
void deriveMetaSettings(const Config &cfg = config);

// The repository base URL (scheme and host, no trailing slash).
QString repositoryUrl(const Config &cfg = config);
extern const char *const defaultRepositoryUrl;
