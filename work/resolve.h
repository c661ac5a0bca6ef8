// Finding a work's metadata and data file among the members of its archive,
// and the file names a work writes. Qt Core only, so the command-line tool and
// the work panel share one implementation.
//
// The repository's archives are not uniform: the metadata JSON names the data
// file under one of four layouts (0 to 3), recognised by configured rules, and
// the stored name does not always match a member (layout 0 may need its suffix
// changed to .txt or .ex3, or its parentheses replaced by '_').
#pragma once

#include "config/config.h"
#include "comLib/unzip.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

class XafsSpectrum;

// One line of a work's reading for the log area. Every such line is black
// and goes to the log as it is, whether or not the log is in verbose mode.
struct LogLine
{
    QString text;
};

// The configured recognition rules: metadata member names, layout rules and
// layout display names (META_JSON_NAME, META_ID_TAG, META_TYPE_NAME).
struct ResolveRules
{
    QStringList metaNames;
    QList<MetaRule> metaRules;
    QList<MetaTypeEntry> metaTypeNames;
    // The layout rules' expressions, one per rule of metaRules, compiled
    // once (compile()) and shared by every copy of the rules; the reading
    // compiles them for itself when they are missing.
    QList<QRegularExpression> expressions;

    // The rules derived from the program-wide configuration at start,
    // compiled.
    static ResolveRules configured();
    void compile();
};

// --- Files ---

// Writes `data` to `path` through the one write function (writeFileAt,
// comLib/safefile.h): true only when every byte was written and the file put
// in place.
bool writeFile(const QString &path, const QByteArray &data);

// --- File names ---

// The file name without any directory ('/' and '\\' both separate) and
// without its last suffix, then "." and `suffix`: "a/b.c.dat" -> "b.c.json".
QString changeSuffix(const QString &fileName, const QString &suffix);

// The file name without any directory and without its last suffix, then "-",
// `tag`, "." and the old suffix: "abc123.dat" -> "abc123-muE.dat". A name
// without suffix just gains "-" and `tag`.
QString insertTag(const QString &fileName, const QString &tag);

// Where a save lands: a path directly inside the data directory, or the
// reason the name was refused (then `path` is empty).
struct SavePath
{
    QString path;
    QString refusal;
    bool ok() const { return refusal.isEmpty(); }
};

// The path of `fileName` inside `directory`. The name must be a plain file
// name (plainNameProblem, comLib/safefile.h: not empty, not only dots, no
// directory part, no control or format character, at most 255 bytes in
// UTF-8). Anything else is refused with the reason.
SavePath fileInDirectory(const QString &directory, const QString &fileName);

// A download tag made fit to be part of a file name in the current directory:
// every character outside letters, digits, '-', '_' and '.' becomes '_', and
// a tag of dots alone or an empty one becomes "_". Tags the download queue
// makes ("Searcher-0-12") pass unchanged.
QString fileSafeTag(const QString &tag);

// The download address of a work: `baseUrl` + "/download_all/" + the id
// percent-encoded as one path segment + ".zip".
QString downloadUrl(const QString &baseUrl, const QString &id);

// --- Metadata ---

// Follows the '.'-separated `path` through nested objects; stops at the first
// value that is not an object and returns it, even with parts left.
QJsonValue valueAtPath(const QJsonObject &object, const QString &path);

// The identifier of the first rule whose path gives a string that its
// regular expression matches (case-sensitive, unanchored); -1 if none. An
// invalid expression never matches.
int detectMetaType(const QJsonObject &meta, const QList<MetaRule> &rules);
// The same with the rules' compiled expressions (ResolveRules::compile).
int detectMetaType(const QJsonObject &meta, const ResolveRules &rules);

// The display name of layout `metaType`, or "NONE" when no entry names it.
QString metaTypeDisplayName(int metaType, const QList<MetaTypeEntry> &names);

// The names of `members`, in order.
QStringList memberNames(const QList<ZipMember> &members);

// Index of the first member named exactly `name` that was not dropped, or -1.
int findMember(const QList<ZipMember> &members, const QString &name);

// The data member's name by layout. Layout 0 looks the name up among the
// members and guesses (.txt, .ex3, parentheses replaced); the flags are set
// when a guess was needed and never cleared here.
struct DataNameFlags
{
    bool guessed = false; // the suffix had to be changed
    bool fixed = false;   // parentheses were replaced by '_'
};
QString dataFileName(const QJsonObject &meta, int metaType, const QList<ZipMember> &members, DataNameFlags &flags);

// --- Resolution of one received archive ---

// What a work knows while it resolves a reply.
struct ResolveContext
{
    QString downloadTag; // names the download in log lines and error files
    QString id;          // the work's catalog identifier (ID label)
    QString errorDir;    // where err-meta-TAG.json and err.dat go
};

struct Resolution
{
    int metaIndex = -1;
    int metaType = -1;
    QString metaTypeLabel; // text for the MetaTypeName label
    QString dataName;      // empty when none was found or it did not read
    int dataIndex = -1;    // kept when the data member did not read
    bool dataOk = false;
    QStringList problems; // short texts for the DataFileName label
    QList<LogLine> lines; // in the order they arose
};

// Finds the metadata member and its layout, the data member's name and
// member, and reads the spectrum from it into `spectrum`. `flags` carries the
// work's sticky guessing flags. Writes the metadata error file and err.dat
// into ctx.errorDir where a step calls for them.
Resolution resolveMembers(const QList<ZipMember> &members, const ResolveRules &rules, const ResolveContext &ctx,
                          DataNameFlags &flags, XafsSpectrum &spectrum);

// Writes the metadata member to "err-meta-TAG.json" in `errorDir`. Nothing
// when there is no metadata member; a line for the log when the file cannot
// be written, else an empty line.
QString writeErrMeta(const QList<ZipMember> &members, int metaIndex, const QString &downloadTag,
                     const QString &errorDir);
