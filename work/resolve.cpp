/*
 * Finds the metadata and data members among a download's unpacked files and reads the spectrum.
 * resolveMembers runs a Resolver once: it picks the metadata member, detects its layout by the
 * configured patterns, takes the data name from where that layout keeps it, looks up the member
 * and reads it. The steps share one Resolution, which gathers indexes, problem texts and log
 * lines, so a failure is recorded there and the caller still gets a full result. Metadata or data
 * that led nowhere is written to the error directory. Members marked as dropped are never chosen.
 */
#include "work/resolve.h"

#include "comLib/safefile.h"
#include "spectrum/spectrum.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace {

// `name` without anything up to its last '/' or '\\'.
QString withoutDirectory(const QString &name)
{
    // Without a separator both searches give -1, so the cut starts at 0 and the whole name stays.
    const qsizetype cut = qMax(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    return name.mid(cut + 1);
}

// Element 0 of `v` as a string when `v` is an array; empty otherwise.
QString firstString(const QJsonValue &v)
{
    // An empty array is no special case: at(0) is then undefined and its string empty.
    return v.isArray() ? v.toArray().at(0).toString() : QString();
}

// True for an empty string as well; fileSafeTag tests for that separately.
bool isDotsOnly(const QString &s)
{
    for (const QChar c : s) {
        if (c != QLatin1Char('.'))
            return false;
    }
    return true;
}

// Layout 0: the stored name, or a member found by changing the suffix to
// .txt or .ex3; with parentheses in the name, once more with them replaced.
QString guessLayout0Name(QString n, const QList<ZipMember> &members, DataNameFlags &flags)
{
    // For "Cu(foil).dat" the first pass tries that name, "Cu(foil).txt" and "Cu(foil).ex3"; the
    // second tries "Cu_foil_.dat" and its two variants. The stored name comes first so that an
    // exact match sets no flag.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (findMember(members, n) >= 0)
            return n;
        for (const QString &suffix : {QStringLiteral("txt"), QStringLiteral("ex3")}) {
            // changeSuffix also drops a directory part, so "raw/a.dat" is looked for as "a.txt".
            const QString changed = changeSuffix(n, suffix);
            if (findMember(members, changed) >= 0) {
                flags.guessed = true;
                return changed;
            }
        }
        if (attempt > 0 || !(n.contains(QLatin1Char('(')) || n.contains(QLatin1Char(')'))))
            break;
        // Set as soon as the name is altered, whether or not the second pass then finds a member.
        flags.fixed = true;
        n.replace(QLatin1Char('('), QLatin1Char('_')).replace(QLatin1Char(')'), QLatin1Char('_'));
    }
    return QString();
}

// Layout 1: "name.extension" from the first object of "files" and the
// first object of its "file" array.
QString layout1Name(const QJsonObject &meta)
{
    // A missing or mistyped link in this chain turns into an empty array or object instead of
    // failing, so the isString tests below catch them all. An extension "dat" and a file name "cu"
    // give "cu.dat".
    const QJsonObject files = meta.value(QStringLiteral("files")).toArray().at(0).toObject();
    const QJsonObject file = files.value(QStringLiteral("file")).toArray().at(0).toObject();
    const QJsonValue name = file.value(QStringLiteral("name"));
    const QJsonValue extension = files.value(QStringLiteral("extension"));
    if (!name.isString() || !extension.isString())
        return QString();
    return QStringLiteral("%1.%2").arg(name.toString(), extension.toString());
}

// Layout 3: a string, or element 1 of an array.
QString layout3Name(const QJsonObject &meta)
{
    const QJsonValue v = valueAtPath(meta, QStringLiteral("local.xafs_filename_list.xafs_processed"));
    if (v.isString())
        return v.toString();
    // An array with fewer than two elements gives an empty name, which the caller reports as no
    // data name.
    if (v.isArray())
        return v.toArray().at(1).toString();
    return QString();
}

// Step 1: the last member named as any metadata name.
int findMetaMember(const QList<ZipMember> &members, const QStringList &metaNames)
{
    // Searched from the end, so of several metadata members the one appended last is used.
    // findMember goes the other way and takes the first.
    for (int i = int(members.size()) - 1; i >= 0; --i) {
        if (!members.at(i).dropped && metaNames.contains(members.at(i).name))
            return i;
    }
    return -1;
}

// Carries the state of one resolution through its steps. Use an object for a single run: `r` is
// never reset, so a second run would add to the problems and lines of the first.
class Resolver
{
public:
    Resolver(const QList<ZipMember> &members, const ResolveRules &rules, const ResolveContext &ctx,
             DataNameFlags &flags, XafsSpectrum &spectrum)
        : members(members), rules(rules), ctx(ctx), flags(flags), spectrum(spectrum)
    { }

    Resolution run()
    {
        // Metadata of an unknown layout still counts as found, so findDataName runs and reports
        // the missing name too.
        if (findMeta())
            findDataName();
        // Runs without metadata as well: the data name is then empty, and the lookup is what adds
        // "No Data in Work" to the problems.
        findDataMember();
        if (r.dataIndex >= 0)
            readData();
        return r;
    }

private:
    void log(const QString &text) { r.lines.append({text}); }

    void saveErrMeta()
    {
        // Without a metadata member writeErrMeta writes nothing and returns an empty text, so the
        // steps may call this without checking the index.
        const QString failure = writeErrMeta(members, r.metaIndex, ctx.downloadTag, ctx.errorDir);
        if (!failure.isEmpty())
            log(failure);
    }

    // Steps 1 and 2: the metadata member and its layout. False without one.
    bool findMeta()
    {
        r.metaIndex = findMetaMember(members, rules.metaNames);
        if (r.metaIndex < 0) {
            r.problems << QCoreApplication::translate("Work", "No Meta");
            log(QCoreApplication::translate("Work", "No Meta File is in Work: %1 ").arg(ctx.downloadTag));
            r.metaTypeLabel = QCoreApplication::translate("Work", "No Meta");
            return false;
        }
        // Metadata that is not valid JSON becomes an empty object; no rule matches that, so it
        // ends as an unknown type and is saved like one.
        meta = QJsonDocument::fromJson(members.at(r.metaIndex).data).object();
        r.metaType = detectMetaType(meta, rules);
        if (r.metaType == -1) {
            r.problems << QCoreApplication::translate("Work", "Unknown Meta Type");
            log(QCoreApplication::translate("Work", "Unknown Meta Type : %1").arg(ctx.downloadTag));
            saveErrMeta();
        }
        r.metaTypeLabel = metaTypeDisplayName(r.metaType, rules.metaTypeNames);
        return true;
    }

    // Step 4: the data member's name from the metadata.
    void findDataName()
    {
        r.dataName = dataFileName(meta, r.metaType, members, flags);
        if (r.dataName.isEmpty()) {
            r.problems << QCoreApplication::translate("Work", "No Data Name in Meta");
            log(QCoreApplication::translate("Work", "No Data Name Found in Meta: %1 ").arg(ctx.downloadTag));
            saveErrMeta();
            r.problems << QCoreApplication::translate("Work", "No Data Name Found in Work");
        }
    }

    // Step 5: the member of that name.
    void findDataMember()
    {
        r.dataIndex = findMember(members, r.dataName);
        if (r.dataIndex >= 0)
            return;
        // Logged before dataName is cleared below, since this line shows the name that was looked
        // for.
        log(QStringLiteral("# No guessing File Name : [%1] [%2]").arg(r.dataName).arg(r.metaType));
        log(QStringLiteral("# in Work : %1 %2").arg(r.dataIndex).arg(ctx.id));
        log(QStringLiteral("# %1").arg(memberNames(members).join(QStringLiteral(", "))));
        // An empty name makes readReply show the problem texts as the data-file label.
        r.dataName.clear();
        r.problems << QCoreApplication::translate("Work", "No Data in Work");
        saveErrMeta();
    }

    // Step 6: the spectrum; a member that does not read is kept in err.dat.
    void readData()
    {
        const ZipMember &data = members.at(r.dataIndex);
        r.dataOk = spectrum.readData(data.data, data.name);
        if (r.dataOk)
            return;
        r.problems << QCoreApplication::translate("Work", "Can't Read Data");
        log(QCoreApplication::translate("Work", "Can't Read Data File in Work: %1 : %2")
                .arg(ctx.downloadTag, data.name));
        // Only the name is cleared; dataIndex stays, so the caller can tell an unreadable member
        // from a missing one.
        r.dataName.clear();
        log(QStringLiteral("Writing err.dat"));
        const WriteResult w = writeFileIn(ctx.errorDir, QStringLiteral("err.dat"), data.data);
        if (!w.ok)
            log(QStringLiteral("!!!! Can't write : %1 : %2").arg(w.path, w.error));
    }

    // References to the caller's objects, which must outlive the Resolver; flags and spectrum are
    // changed in place.
    const QList<ZipMember> &members;
    const ResolveRules &rules;
    const ResolveContext &ctx;
    DataNameFlags &flags;
    XafsSpectrum &spectrum;
    QJsonObject meta;
    Resolution r;
};

} // namespace

bool writeFile(const QString &path, const QByteArray &data)
{
    // Readings on several threads may write one file (err.dat): one writes
    // it at a time.
    static QMutex writing;
    const QMutexLocker lock(&writing);
    return writeFileAt(path, data).ok;
}

ResolveRules ResolveRules::configured()
{
    // The leading :: reaches the program-wide lists, as the struct has members of the same names.
    ResolveRules rules{::metaNames, ::metaRules, ::metaTypeNames, {}};
    rules.compile();
    return rules;
}

void ResolveRules::compile()
{
    // expressions runs parallel to metaRules, so a pattern that does not compile is appended too;
    // leaving it out would shift later rules onto the wrong expression. Call this again after
    // changing a pattern: detectMetaType compares only the lengths and would keep using the old
    // expression.
    expressions.clear();
    for (const MetaRule &rule : std::as_const(metaRules)) {
        QRegularExpression re(rule.pattern);
        re.optimize();
        expressions.append(re);
    }
}

QString changeSuffix(const QString &fileName, const QString &suffix)
{
    const QString name = withoutDirectory(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last suffix is replaced: "a/b.c.dat" with "txt" gives "b.c.txt", and "b" gives
    // "b.txt".
    return (dot < 0 ? name : name.left(dot)) + QLatin1Char('.') + suffix;
}

QString insertTag(const QString &fileName, const QString &tag)
{
    const QString name = withoutDirectory(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return name + QLatin1Char('-') + tag;
    // The tag goes before the last dot: "run.2.dat" with tag "7" gives "run.2-7.dat".
    return name.left(dot) + QLatin1Char('-') + tag + name.mid(dot);
}

SavePath fileInDirectory(const QString &directory, const QString &fileName)
{
    // The path is filled in only when the name passes both tests; on a refusal it stays empty.
    SavePath out;
    out.refusal = plainNameProblem(fileName);
    if (!out.ok())
        return out;
    const QDir dir(directory);
    const QString path = dir.absoluteFilePath(fileName);
    // Belt and braces: the file's directory is the data directory itself.
    if (QDir::cleanPath(QFileInfo(path).absolutePath()) != QDir::cleanPath(dir.absolutePath()))
        out.refusal = QStringLiteral("outside the data directory");
    else
        out.path = path;
    return out;
}

QString fileSafeTag(const QString &tag)
{
    // Each character is replaced by itself, so the length stays and different tags can meet: "a/b"
    // and "a:b" both give "a_b". A result that is empty or only dots, such as "..", would name no
    // file of its own and becomes "_".
    QString out;
    out.reserve(tag.size());
    for (const QChar c : tag) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
            c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
        out += plain ? c : QLatin1Char('_');
    }
    return out.isEmpty() || isDotsOnly(out) ? QStringLiteral("_") : out;
}

QString downloadUrl(const QString &baseUrl, const QString &id)
{
    // Encoding turns a "/" in the identifier into %2F, so it stays one path segment: "ab/1" ends
    // in "/download_all/ab%2F1.zip". The base URL is expected without a slash at its end.
    return baseUrl + QStringLiteral("/download_all/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) +
        QStringLiteral(".zip");
}

QJsonValue valueAtPath(const QJsonObject &object, const QString &path)
{
    QJsonObject current = object;
    for (const QString &part : path.split(QLatin1Char('.'))) {
        // The walk ends at the first value that is no object, even with parts of the path left. A
        // missing key gives an undefined value, so callers must test the type of what they get.
        const QJsonValue v = current.value(part);
        if (!v.isObject())
            return v;
        current = v.toObject();
    }
    return current;
}

int detectMetaType(const QJsonObject &meta, const QList<MetaRule> &rules)
{
    // Compiles the patterns at each call; for repeated use, keep a compiled ResolveRules and call
    // the other overload.
    ResolveRules compiled;
    compiled.metaRules = rules;
    compiled.compile();
    return detectMetaType(meta, compiled);
}

int detectMetaType(const QJsonObject &meta, const ResolveRules &rules)
{
    // Rules that were never compiled are compiled in a copy. The lengths then agree, so the call
    // goes only one level deep.
    if (rules.expressions.size() != rules.metaRules.size()) {
        ResolveRules compiled = rules;
        compiled.compile();
        return detectMetaType(meta, compiled);
    }
    // The order of the rules matters, as the first match decides. A pattern may match anywhere in
    // the value unless it is anchored: "foil" matches "Cu foil".
    for (qsizetype i = 0; i < rules.metaRules.size(); ++i) {
        const MetaRule &rule = rules.metaRules.at(i);
        const QJsonValue v = valueAtPath(meta, rule.jsonPath);
        if (!v.isString())
            continue;
        const QRegularExpression &re = rules.expressions.at(i);
        // A rule with an invalid pattern is passed over and the later ones still get their turn.
        if (re.isValid() && re.match(v.toString()).hasMatch())
            return rule.layoutId;
    }
    return -1;
}

QString metaTypeDisplayName(int metaType, const QList<MetaTypeEntry> &names)
{
    for (const MetaTypeEntry &e : names) {
        if (e.layoutId == metaType)
            return e.displayName;
    }
    return QStringLiteral("NONE");
}

QStringList memberNames(const QList<ZipMember> &members)
{
    QStringList names;
    // Dropped members are listed too, so a name in the log may be one that findMember does not
    // return.
    names.reserve(members.size());
    for (const ZipMember &m : members)
        names << m.name;
    return names;
}

int findMember(const QList<ZipMember> &members, const QString &name)
{
    // Names must agree exactly, including case and directory part.
    for (int i = 0; i < members.size(); ++i) {
        if (!members.at(i).dropped && members.at(i).name == name)
            return i;
    }
    return -1;
}

QString dataFileName(const QJsonObject &meta, int metaType, const QList<ZipMember> &members, DataNameFlags &flags)
{
    const QString listPath = QStringLiteral("local.xafs_filename_list");
    // Only layout 0 looks at the members and may set the flags. The other layouts return the name
    // as the metadata gives it, and whether such a member exists shows in findDataMember.
    switch (metaType) {
    case 0: {
        const QJsonValue list = valueAtPath(meta, listPath);
        if (!list.isArray())
            return QString();
        return guessLayout0Name(firstString(list), members, flags);
    }
    case 1:
        return layout1Name(meta);
    case 2:
        return firstString(valueAtPath(meta, listPath));
    case 3:
        return layout3Name(meta);
    default:
        return QString();
    }
}

QString writeErrMeta(const QList<ZipMember> &members, int metaIndex, const QString &downloadTag,
                     const QString &errorDir)
{
    // Nothing to write and a successful write both return an empty text; only a failed write gives
    // a line for the log.
    if (metaIndex < 0 || metaIndex >= members.size())
        return QString();
    // The tag is made fit for a file name first: "w/3" gives "err-meta-w_3.json".
    const QString name = QStringLiteral("err-meta-%1.json").arg(fileSafeTag(downloadTag));
    const WriteResult w = writeFileIn(errorDir, name, members.at(metaIndex).data);
    if (w.ok)
        return QString();
    return QStringLiteral("!!!! Can't write : %1 : %2").arg(name, w.error);
}

Resolution resolveMembers(const QList<ZipMember> &members, const ResolveRules &rules, const ResolveContext &ctx,
                          DataNameFlags &flags, XafsSpectrum &spectrum)
{
    return Resolver(members, rules, ctx, flags, spectrum).run();
}
