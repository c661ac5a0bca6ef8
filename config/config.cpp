#include "config/config.h"
#include "config/startup.h"

#include "comLib/textutil.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

Config config;
QString dataDir;
QStringList metaNames;
QList<MetaRule> metaRules;
QList<MetaTypeEntry> metaTypeNames;
const char *const defaultRepositoryUrl = "http://127.0.0.1:8642";

void Config::setup(int argc, char **argv, bool readConfigFile, const QString &defaultFileName,
                   const QStringList &fileNameKeys)
{
    readCommandLine(argc, argv);
    QString name = defaultFileName;
    for (const QString &key : fileNameKeys)
        name = value(key, name);
    if (readConfigFile && !name.isEmpty())
        loadFile(name);
}

void Config::readCommandLine(int argc, char **argv)
{
    QStringList words;
    for (int i = 0; i < argc; ++i)
        words << QString::fromUtf8(argv[i]);
    readCommandLine(words);
}

void Config::readCommandLine(const QStringList &words)
{
    auto isOption = [](const QString &w) { return w.startsWith(QLatin1Char('-')); };
    int i = 0;
    while (i < words.size()) {
        if (!isOption(words.at(i))) {
            ++i;
            continue;
        }
        const QString key = words.at(i++);
        QStringList restWords;
        while (i < words.size() && !isOption(words.at(i)))
            restWords << words.at(i++);
        const QString value = restWords.isEmpty() ? QString() : restWords.first();
        set(key, value, restWords.join(QLatin1Char(' ')));
    }
}

void Config::loadFile(const QString &path)
{
    loadFileGuarded(path);
}

void Config::loadFileGuarded(const QString &path)
{
    // A file that is already being read (an INCLUDE cycle) is not read again.
    const QString id = QFileInfo(path).absoluteFilePath();
    if (filesBeingRead.contains(id)) {
        qDebug().noquote() << QStringLiteral("Config file included again while being read, skipped : ") + path;
        return;
    }
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("Can't open config file : ") + path;
        return;
    }
    filesBeingRead.insert(id);
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        if (isBlankLine(line))
            continue;
        QString key, value;
        const QString rest = takeItem(withoutComment(line), key);
        takeItem(rest, value);
        if (key.toUpper() == QLatin1String("INCLUDE"))
            loadFileGuarded(value);
        else
            set(key, value, rest);
    }
    filesBeingRead.remove(id);
}

void Config::setIn(QList<Entry> &table, const QString &key, const QString &value, const QString &rest)
{
    for (Entry &e : table) {
        if (e.key == key) {
            e.value = value;
            e.rest = rest;
            return;
        }
    }
    table.append({key, value, rest});
}

void Config::set(const QString &key, const QString &value, const QString &rest)
{
    const QString upper = key.toUpper();
    setIn(keys, key, value, rest);
    setIn(upperKeys, upper, value, rest);
    history.append({key, upper, value, rest});
}

QString Config::value(const QString &key, const QString &defaultValue) const
{
    const QString upper = key.toUpper();
    for (const Entry &e : upperKeys)
        if (e.key == upper)
            return e.value;
    return defaultValue;
}

bool Config::hasKey(const QString &key) const
{
    for (const Entry &e : keys)
        if (e.key == key)
            return true;
    return false;
}

bool Config::hasUpperKey(const QString &key) const
{
    const QString upper = key.toUpper();
    for (const Entry &e : upperKeys)
        if (e.key == upper)
            return true;
    return false;
}

QStringList Config::allValues(const QString &key) const
{
    const QString upper = key.toUpper();
    QStringList out;
    for (const HistoryEntry &h : history)
        if (h.upperKey == upper)
            out << h.value;
    return out;
}

QStringList Config::allRests(const QString &key) const
{
    const QString upper = key.toUpper();
    QStringList out;
    for (const HistoryEntry &h : history)
        if (h.upperKey == upper)
            out << h.rest;
    return out;
}

void Config::clear()
{
    keys.clear();
    upperKeys.clear();
    history.clear();
    filesBeingRead.clear();
}

static int toIntOrZero(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

void deriveSettings(const Config &cfg)
{
    dataDir = cfg.value(QStringLiteral("DATA_DIR"), defaultDataFolder(cfg));
    QDir().mkpath(dataDir);
    deriveMetaSettings(cfg);
}

void deriveMetaSettings(const Config &cfg)
{
    metaNames = cfg.allValues(QStringLiteral("META_JSON_NAME"));

    metaRules.clear();
    for (const QString &rest : cfg.allRests(QStringLiteral("META_ID_TAG"))) {
        QString id, path, pattern;
        QString r = takeItem(rest, id);
        r = takeItem(r, path);
        takeItem(r, pattern);
        metaRules.append({toIntOrZero(id), path, pattern});
    }

    metaTypeNames.clear();
    for (const QString &rest : cfg.allRests(QStringLiteral("META_TYPE_NAME"))) {
        QString id, name;
        takeItem(takeItem(rest, id), name);
        metaTypeNames.append({toIntOrZero(id), name});
    }
}

QString repositoryUrl(const Config &cfg)
{
    QString url = cfg.value(QStringLiteral("REPOSITORY_URL"), QString::fromLatin1(defaultRepositoryUrl)).trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    return url.isEmpty() ? QString::fromLatin1(defaultRepositoryUrl) : url;
}
