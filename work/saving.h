// The three save actions of a work, without widgets: its metadata member,
// its raw data member and its processed spectrum, written into one directory
// (the data directory for the work panel, --save-dir for `kestix-xafs
// search`) under names made from the work's catalog identifier:
//
//   ID.json      the metadata member's bytes
//   ID.dat       the data member's bytes, unchanged
//   ID-muE.dat   the spectrum as exported text
//
// The identifier comes from the server: it is reduced to a plain file name
// (plainName, comLib/safefile.h) and every file is written through the one
// write function, so nothing is ever written outside the directory, a link
// standing at a name refuses the save, and a save that fails says why and
// leaves the earlier file whole.
//
// Two identifiers can give one name ("a/b" and "c/b" both give b.json,
// "dup.1" and "dup.2" both dup.json). A file that this run saved for one
// work is never overwritten by a save for another: that save is refused with
// a line for the log. Saving the same work again replaces its own file.
#pragma once

#include "comLib/unzip.h"
#include "work/resolve.h"

#include <QHash>
#include <QList>
#include <QString>

class XafsSpectrum;

enum class SaveAction { Meta, Data, Xafs };

// The file name `action` gives the work with identifier `id`: the
// identifier reduced to a plain name (any directory part dropped, control
// characters made '_'), then its suffix changed.
QString saveFileName(SaveAction action, const QString &id);

// Where `action` writes inside `directory`, or why it does not. The name made
// from the identifier is checked before any tag is added to it.
SavePath savePathOf(SaveAction action, const QString &directory, const QString &id);

struct SaveResult
{
    bool attempted = false; // there was something to save and a safe name for it
    bool written = false;   // the file was written
    QString path;           // the file, when attempted
    QString logLine;        // for the log; empty when there is nothing to say
};

// The files saved while the program runs, each with the identifier of the
// work it was saved for.
class SavedFiles
{
public:
    // The identifier `path` was saved for, or a null string.
    QString ownerOf(const QString &path) const;
    void note(const QString &path, const QString &id);
    void clear() { m_owners.clear(); }

private:
    static QString keyOf(const QString &path);
    QHash<QString, QString> m_owners; // clean absolute path -> identifier
};

// The one record of the whole program (the work panels and --save-dir).
SavedFiles &savedFilesOfThisRun();

// Only when `metaIndex` names a member (not dropped, see work/budget.h); a file that cannot be opened is
// reported ("!!!! Can't save meta : PATH").
SaveResult saveMetaMember(const QList<ZipMember> &members, int metaIndex, const QString &id, const QString &directory);
// Only when `dataIndex` names a member not dropped (also after a failed read).
SaveResult saveDataMember(const QList<ZipMember> &members, int dataIndex, const QString &id, const QString &directory);
// Always tries: the spectrum as it is, with an empty title.
SaveResult saveSpectrum(const XafsSpectrum &spectrum, const QString &id, const QString &directory);

// The three saves of one download as one set (--save-dir): the metadata
// member, the data member and the spectrum are written together or not at
// all, so that programs saving into one directory at once leave one
// download's files, never halves of two. One result per save, in that order
// (not attempted when a save has nothing to write or no safe name).
QList<SaveResult> saveWorkFiles(const QList<ZipMember> &members, int metaIndex, int dataIndex,
                                const XafsSpectrum &spectrum, const QString &id, const QString &directory);
