/*
 * Builds the settings store from the command line and the configuration files, then derives the
 * program's global values from it. Options and ordinary file lines both end in setFrom, which
 * records a setting by exact key, by upper-case key and in order of arrival. The two keyed tables
 * hold the latest setting, so a file line replaces an equal key of the command line, which is read
 * first. Problems met in the files are collected and do not stop the reading. deriveSettings has
 * to run after setup, because it copies values out of the store as it stands.
 */
#include "config/config.h"
#include "config/startup.h"

#include "comLib/boundedinput.h"
#include "comLib/textutil.h"
#include "config/configcheck.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

Config config;
QString dataDir;
QStringList startupProblems;
QStringList metaNames;
QList<MetaRule> metaRules;
QList<MetaTypeEntry> metaTypeNames;
const char *const defaultRepositoryUrl = "http://127.0.0.1:8642";

void Config::setup(int argc, char **argv, bool readConfigFile, const QString &defaultFileName,
                   const QStringList &fileNameKeys)
{
    readCommandLine(argc, argv);
    QString name = defaultFileName;
    // A key that is set replaces the name found so far, so the last one wins. An option given
    // without a word has an empty value; if no later key fills the name again, no file is read.
    for (const QString &key : fileNameKeys)
        name = value(key, name);
    if (!readConfigFile || name.isEmpty())
        return;
    // No configuration file where none was named is no problem: the
    // defaults hold.
    if (name == defaultFileName && !QFileInfo::exists(name)) {
        qDebug().noquote() << QStringLiteral("Can't open config file : ") + name;
        return;
    }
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
    loadFileGuarded(path, QString(), 0, 0);
}

void Config::problem(const QString &file, int line, const QString &key, const QString &message)
{
    m_readProblems.append({file, line, key, message});
}

// Calls itself at an INCLUDE line, so the included settings take their place in the order and
// later lines of the outer file override them. When an included file is refused, the outer file is
// still read to its end.
void Config::loadFileGuarded(const QString &path, const QString &includedFrom, int includeLine, int depth)
{
    // Where a file that cannot be read is named: at the INCLUDE line, or
    // as the file itself.
    const QString at = includedFrom.isEmpty() ? path : includedFrom;
    const QString key = includedFrom.isEmpty() ? QString() : QStringLiteral("INCLUDE");
    // A file that is already being read (an INCLUDE cycle) is not read again.
    const QString id = QFileInfo(path).absoluteFilePath();
    // Absolute paths are compared without resolving symbolic links. A cycle whose paths look
    // different each time round is ended by the depth limit below.
    if (filesBeingRead.contains(id)) {
        qDebug().noquote() << QStringLiteral("Config file included again while being read, skipped : ") + path;
        problem(at, includeLine, key, QStringLiteral("%1 is being read already (an INCLUDE cycle): skipped").arg(path));
        return;
    }
    // The file read first has depth 0, so with a limit of 16 a file at depth 16 is still read and
    // one at depth 17 is refused.
    if (depth > kMaxIncludeDepth) {
        problem(at, includeLine, key,
                QStringLiteral("%1: more than %2 INCLUDEs deep: skipped").arg(path).arg(kMaxIncludeDepth));
        return;
    }
    QByteArray bytes;
    QString why;
    if (!readFileBounded(path, kMaxConfigFileBytes, bytes, why, FileKinds::RegularOnly)) {
        qDebug().noquote() << QStringLiteral("Can't open config file : ") + path;
        problem(at, includeLine, key, QStringLiteral("%1: cannot be read: %2").arg(path, why));
        return;
    }
    // Marked only after the last early return and unmarked at the end, so a refused file leaves no
    // mark. The same file may therefore be included twice in a row, but not inside itself.
    filesBeingRead.insert(id);
    QTextStream in(&bytes, QIODevice::ReadOnly);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    int number = 0;
    while (in.readLineInto(&line)) {
        ++number;
        if (isBlankLine(line))
            continue;
        const QString text = withoutComment(line);
        QString itemKey, value;
        const QString rest = takeItem(text, itemKey);
        takeItem(rest, value);
        if (text.count(QLatin1Char('"')) % 2 != 0)
            problem(path, number, itemKey, QStringLiteral("a double quote without its pair: the line is read as cut"));
        if (itemKey.toUpper() == QLatin1String("INCLUDE"))
            loadFileGuarded(value, path, number, depth + 1);
        else
            setFrom(itemKey, value, rest, path, number);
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
    setFrom(key, value, rest, QString(), 0);
}

// Setting "Lang" and then "LANG" leaves two entries in keys, one in upperKeys with the second
// value, and two in history.
void Config::setFrom(const QString &key, const QString &value, const QString &rest, const QString &file, int line)
{
    const QString upper = key.toUpper();
    setIn(keys, key, value, rest);
    setIn(upperKeys, upper, value, rest);
    history.append({key, upper, value, rest, file, line});
}

QList<ConfigSetting> Config::settings() const
{
    QList<ConfigSetting> out;
    out.reserve(history.size());
    for (const HistoryEntry &h : history)
        out.append({h.key, h.value, h.rest, h.file, h.line});
    return out;
}

QString ConfigProblem::text() const
{
    QString where = file.isEmpty() ? QStringLiteral("command line") : file;
    if (line > 0)
        where += QStringLiteral(":%1").arg(line);
    // The texts go in with a single arg() call, so a "%1" inside a message or path is not taken
    // for a place marker.
    return key.isEmpty() ? QStringLiteral("%1: %2").arg(where, message)
                         : QStringLiteral("%1: %2: %3").arg(where, key, message);
}

// The default is returned only when the key was never set. A key set without a value gives an
// empty string, which the caller has to handle.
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

// Empties the store only: dataDir, the metadata lists and startupProblems keep their values until
// they are derived again.
void Config::clear()
{
    keys.clear();
    upperKeys.clear();
    history.clear();
    filesBeingRead.clear();
    m_readProblems.clear();
}

// Text that is no integer, or is outside the range of int, gives 0, so a META_ line with a bad id
// is kept under layout 0.
static int toIntOrZero(const QString &text)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    return ok ? v : 0;
}

void deriveSettings(const Config &cfg)
{
    const QString byDefault = defaultDataFolder(cfg);
    // value() does not fall back for a DATA_DIR that is set but blank, hence the second test after
    // trimming.
    dataDir = cfg.value(QStringLiteral("DATA_DIR"), byDefault).trimmed();
    if (dataDir.isEmpty())
        dataDir = byDefault;
    startupProblems.clear();
    for (const ConfigProblem &p : configProblems(cfg))
        startupProblems << p.text();
    if (!QDir().mkpath(dataDir))
        startupProblems
            << QStringLiteral("DATA_DIR %1: the folder cannot be created: saves into it will fail").arg(dataDir);
    for (const QString &line : std::as_const(startupProblems))
        qWarning().noquote() << line;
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
    // The trimming and slash removal match the repository check in config/configcheck.cpp, so the
    // report agrees with the address used. A value of slashes alone becomes empty and gives the
    // default.
    QString url = cfg.value(QStringLiteral("REPOSITORY_URL"), QString::fromLatin1(defaultRepositoryUrl)).trimmed();
    while (url.endsWith(QLatin1Char('/')))
        url.chop(1);
    // An address that is no http or https address of a host is not used
    // (configProblems says so).
    return isRepositoryUrl(url) ? url : QString::fromLatin1(defaultRepositoryUrl);
}
