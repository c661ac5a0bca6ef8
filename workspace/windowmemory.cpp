/*
 * Stores window geometry and method choices in an INI file and reconciles those choices with the
 * configuration when a window starts. readWindowMemory fills a WindowMemoryReading, with the
 * methods parsed from one JSON value by the same reader the workspace file uses; writeWindowMemory
 * does the reverse. startingMethods then lays configured choices over remembered ones by walking a
 * key table that configuredMethodKeys also reads. Neither reading nor writing tests
 * windowMemoryEnabled, so the caller has to ask first.
 */
#include "workspace/windowmemory.h"

#include "config/config.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString kMainGeometry = QStringLiteral("window/main");
const QString kViewerGeometry = QStringLiteral("window/viewer");
const QString kMethods = QStringLiteral("methods/json");

// A configuration key and the choice it sets.
struct MethodKey
{
    const char *key;
    void (*take)(WorkspaceMethods &to, const WorkspaceMethods &from);
};

// One row per choice the configuration can override; the lambdas capture nothing, so they fit a
// plain function pointer. Choices without a row, such as topRankLimit or fit.gridStep, stay as
// remembered.
const MethodKey kMethodKeys[] = {
    {"READ_COLUMNS", [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.methods.columns = f.methods.columns; }},
    {"NORMALISATION",
     [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.methods.normalisation = f.methods.normalisation; }},
    {"ALIGNMENT", [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.methods.alignment = f.methods.alignment; }},
    {"SIMILARITY", [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.methods.similarity = f.methods.similarity; }},
    {"EDGE_NAMING", [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.methods.naming = f.methods.naming; }},
    {"ALIGN_MAX_SHIFT",
     [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.methods.alignMaxShiftEv = f.methods.alignMaxShiftEv; }},
    {"FIT_FROM_EV", [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.fit.fitFrom = f.fit.fitFrom; }},
    {"FIT_TO_EV", [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.fit.fitTo = f.fit.fitTo; }},
    {"FIT_MAX_COMPONENTS",
     [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.fit.maxComponents = f.fit.maxComponents; }},
    {"FIT_MAX_SHIFT_EV", [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.fit.maxShift = f.fit.maxShift; }},
    {"FIT_SUM", [](WorkspaceMethods &t, const WorkspaceMethods &f) { t.fit.sumToOne = f.fit.sumToOne; }},
};

} // namespace

QString windowMemoryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/kestixXAFS/window.ini");
}

bool windowMemoryEnabled()
{
    // Only the text 0, once trimmed, turns the memory off; "00" or "no" leaves it on.
    return config.value(QStringLiteral("REMEMBER_WINDOW")).trimmed() != QLatin1String("0");
}

WindowMemoryReading readWindowMemory(const QString &path)
{
    WindowMemoryReading reading;
    // A folder at this path counts as no file too: an empty result with no problem.
    if (!QFileInfo(path).isFile())
        return reading;
    QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        reading.problem = QStringLiteral("%1: not a settings file; nothing remembered is used").arg(path);
        return reading;
    }
    reading.memory.mainGeometry = settings.value(kMainGeometry).toByteArray();
    reading.memory.viewerGeometry = settings.value(kViewerGeometry).toByteArray();
    const QByteArray methods = settings.value(kMethods).toByteArray();
    // Having no stored methods is not damage: the geometries are returned and problem stays empty.
    if (methods.isEmpty())
        return reading;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(methods, &parseError);
    QString error;
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        error = QStringLiteral("not JSON");
    else if (readWorkspaceMethods(doc.object(), reading.memory.methods, error))
        reading.memory.hasMethods = true;
    // Reached only when methods text was present. Damage there costs the methods alone; the
    // geometries read above are still returned.
    if (!reading.memory.hasMethods)
        reading.problem = QStringLiteral("%1: the methods of the last run are not used (%2)").arg(path, error);
    return reading;
}

bool writeWindowMemory(const QString &path, const WindowMemory &memory, QString &error)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        error = QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath());
        return false;
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(kMainGeometry, memory.mainGeometry);
    settings.setValue(kViewerGeometry, memory.viewerGeometry);
    // The INI file keeps keys that are not touched, so without the remove the methods of an
    // earlier run would come back when hasMethods is false.
    if (memory.hasMethods)
        settings.setValue(kMethods, QJsonDocument(workspaceMethodsJson(memory.methods)).toJson(QJsonDocument::Compact));
    else
        settings.remove(kMethods);
    // setValue changes QSettings' own copy; sync forces the write, so that status can report a
    // failure before this function returns.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

WorkspaceMethods startingMethods(const WorkspaceMethods &configured, const WorkspaceMethods &remembered,
                                 const std::function<bool(const QString &key)> &isConfigured)
{
    // With Derivative remembered, FirstPeak configured and isConfigured true for ALIGNMENT alone,
    // the result has FirstPeak and the remembered value of everything else.
    WorkspaceMethods start = remembered;
    for (const MethodKey &k : kMethodKeys) {
        if (isConfigured(QLatin1String(k.key)))
            k.take(start, configured);
    }
    return start;
}

QStringList configuredMethodKeys()
{
    QStringList keys;
    for (const MethodKey &k : kMethodKeys)
        keys << QLatin1String(k.key);
    return keys;
}
