/*
 * Turns a work's identifier into file names inside one directory and writes its metadata member,
 * data member or spectrum there, singly or as one set. A save first settles its path and asks the
 * run-wide record which identifier that path belongs to; only then are bytes written, and a
 * successful write is entered in the record for later saves to meet. A result that was not
 * attempted and has no log line means there was nothing to save.
 */
#include "work/saving.h"

#include "comLib/safefile.h"
#include "spectrum/spectrum.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString workTr(const char *text)
{
    // Free functions have no tr() of their own; the context "Work" finds these texts among those
    // of that class.
    return QCoreApplication::translate("Work", text);
}

// The path of a save, or a result that says why there is none.
bool targetOf(SaveAction action, const QString &directory, const QString &id, SaveResult &result)
{
    const SavePath target = savePathOf(action, directory, id);
    if (!target.ok()) {
        result.logLine = workTr("Work : Not Saved, No Safe File Name for [%1] : %2").arg(id, target.refusal);
        return false;
    }
    // Null means that this run has not saved the path yet. The same identifier passes, so a work
    // can replace its own file.
    const QString owner = savedFilesOfThisRun().ownerOf(target.path);
    if (!owner.isNull() && owner != id) {
        result.logLine =
            workTr("Work : Not Saved, %2 Was Saved for Another Work [%3] : %1").arg(id, target.path, owner);
        return false;
    }
    // Set only after both checks, so a refused save keeps an empty path and carries just its
    // reason.
    result.attempted = true;
    result.path = target.path;
    return true;
}

QString droppedLine(const QString &id, const QString &memberName)
{
    return workTr("Work : Not Saved, Member %2 Was Dropped to Bound Memory : %1").arg(id, memberName);
}

// Notes a file written for work `id`.
void noteSaved(const SaveResult &result, const QString &id)
{
    // A failed write claims nothing: the name stays free for another work.
    if (result.written)
        savedFilesOfThisRun().note(result.path, id);
}

SaveResult saveMember(SaveAction action, const QList<ZipMember> &members, int index, const QString &id,
                      const QString &directory, const char *failure)
{
    SaveResult r;
    // An index of -1, no such member, ends here with a silent default result.
    if (index < 0 || index >= members.size())
        return r;
    if (members.at(index).dropped) {
        // Nothing to write: an empty file would pass for the member.
        r.logLine = droppedLine(id, members.at(index).name);
        return r;
    }
    if (!targetOf(action, directory, id, r))
        return r;
    const WriteResult w = writeFileAt(r.path, members.at(index).data);
    r.written = w.ok;
    if (!r.written)
        r.logLine = QString::fromLatin1(failure).arg(r.path) + QStringLiteral(" : ") + w.error;
    noteSaved(r, id);
    return r;
}

} // namespace

QString saveFileName(SaveAction action, const QString &id)
{
    const QString name = plainName(id);
    switch (action) {
    case SaveAction::Meta:
        return changeSuffix(name, QStringLiteral("json"));
    case SaveAction::Data:
        return changeSuffix(name, QStringLiteral("dat"));
    case SaveAction::Xafs:
        // The suffix is set first so that the tag lands before it: "a/b.c" becomes "b.c", then
        // "b.dat", then "b-muE.dat".
        return insertTag(changeSuffix(name, QStringLiteral("dat")), QStringLiteral("muE"));
    }
    return QString();
}

SavePath savePathOf(SaveAction action, const QString &directory, const QString &id)
{
    // The tagged name is made from the data name, which must be safe itself.
    const SaveAction untagged = action == SaveAction::Xafs ? SaveAction::Data : action;
    SavePath target = fileInDirectory(directory, saveFileName(untagged, id));
    // The tag adds four bytes, so the name is checked again: a data name of 252 bytes passes the
    // 255-byte limit, but tagged it has 256 and is refused.
    if (target.ok() && action == SaveAction::Xafs)
        target = fileInDirectory(directory, saveFileName(action, id));
    return target;
}

SaveResult saveMetaMember(const QList<ZipMember> &members, int metaIndex, const QString &id, const QString &directory)
{
    return saveMember(SaveAction::Meta, members, metaIndex, id, directory, "!!!! Can't save meta : %1");
}

SaveResult saveDataMember(const QList<ZipMember> &members, int dataIndex, const QString &id, const QString &directory)
{
    return saveMember(SaveAction::Data, members, dataIndex, id, directory, "!!!! Can't save data : %1");
}

SaveResult saveSpectrum(const XafsSpectrum &spectrum, const QString &id, const QString &directory)
{
    SaveResult r;
    if (!targetOf(SaveAction::Xafs, directory, id, r))
        return r;
    const WriteResult w = writeFileAt(r.path, spectrum.exportText(QString()));
    r.written = w.ok;
    if (!r.written)
        r.logLine = QStringLiteral("!!!! Can't save XAFS : %1 : %2").arg(r.path, w.error);
    noteSaved(r, id);
    return r;
}

QList<SaveResult> saveWorkFiles(const QList<ZipMember> &members, int metaIndex, int dataIndex,
                                const XafsSpectrum &spectrum, const QString &id, const QString &directory)
{
    // Slots 0, 1 and 2 stand for metadata, data and spectrum; a save that is skipped still keeps
    // its place.
    QList<SaveResult> results(3);
    QList<FileToWrite> set;
    const auto plan = [&](int k, SaveAction action, const QByteArray &bytes) {
        if (targetOf(action, directory, id, results[k]))
            set.append({QFileInfo(results[k].path).fileName(), bytes});
    };
    const auto planMember = [&](int k, SaveAction action, int index) {
        if (index < 0 || index >= members.size())
            return;
        if (members.at(index).dropped)
            results[k].logLine = droppedLine(id, members.at(index).name);
        else
            plan(k, action, members.at(index).data);
    };
    planMember(0, SaveAction::Meta, metaIndex);
    planMember(1, SaveAction::Data, dataIndex);
    plan(2, SaveAction::Xafs, spectrum.exportText(QString()));
    if (set.isEmpty())
        return results;

    const WriteResult w = writeFilesIn(directory, set);
    for (SaveResult &r : results) {
        // A slot left out of the set keeps the reason it was given while planning.
        if (!r.attempted)
            continue;
        r.written = w.ok;
        if (!w.ok) {
            // The file that failed gets the real error and the others point to it: when ID.dat
            // fails, ID.json and ID-muE.dat name ID.dat as the cause.
            const QString why = r.path == w.path
                ? w.error
                : workTr("another file of the work failed: %1").arg(QFileInfo(w.path).fileName());
            r.logLine = workTr("Work : Not Saved : %1 : %2").arg(r.path, why);
        }
        noteSaved(r, id);
    }
    return results;
}

QString SavedFiles::keyOf(const QString &path)
{
    // Works on the text of the path alone, without resolving links: "out/../x.json" and "x.json"
    // share one key.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString SavedFiles::ownerOf(const QString &path) const
{
    return m_owners.value(keyOf(path));
}

void SavedFiles::note(const QString &path, const QString &id)
{
    m_owners.insert(keyOf(path), id);
}

SavedFiles &savedFilesOfThisRun()
{
    static SavedFiles files;
    return files;
}
