// The program-wide configuration store, filled once at start from the
// command line and the configuration file (with INCLUDE), then only read.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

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
    };
    static void setIn(QList<Entry> &table, const QString &key, const QString &value, const QString &rest);
    void loadFileGuarded(const QString &path);

    QList<Entry> keys;
    QList<Entry> upperKeys;
    QList<HistoryEntry> history;
    QSet<QString> filesBeingRead; // INCLUDE cycle guard
};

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
// rules as deriveMetaSettings does.
void deriveSettings(const Config &cfg = config);

// Fills metaNames, metaRules and metaTypeNames from `cfg`; dataDir is left
// as it is and no directory is made.
void deriveMetaSettings(const Config &cfg = config);

// The repository base URL (scheme and host, no trailing slash).
QString repositoryUrl(const Config &cfg = config);
extern const char *const defaultRepositoryUrl;
