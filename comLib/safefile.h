// The one way the programs write a file: every save, export, diagnostic file
// and --write goes through these functions.
//
//   - The file's name comes from one rule (plainName) that reduces an
//     identifier or a label to a plain file name: nothing of it can name
//     another folder, so the file lands inside the chosen folder.
//   - The file is created relative to the folder, as a new temporary file
//     (created exclusively, so no link or file planted there is followed or
//     reused), written, synced and closed with every step checked, and only
//     then renamed to its name, so an earlier file of that name survives a
//     failed write whole. A link standing at the name refuses the write
//     ("a link stands at the file"); one planted there while the file is
//     written is replaced by the rename, never followed.
//   - A failure comes back with the reason ("No space left on device"), for
//     the caller to show where the user looks; it is never a success.
//   - Files that belong together (a work's files from one download) are
//     written as one set: all of them are written first, then renamed while
//     the folder is locked, so that two programs saving into one folder at
//     the same time leave one program's set, not halves of two.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Longest file name most file systems take, in bytes of UTF-8.
constexpr int kMaxFileNameBytes = 255;

// `text` reduced to a plain file name: the part after its last '/' or '\\',
// with every control and format character (line ends, NUL, right-to-left
// overrides) made '_'. Empty when nothing plain is left (an empty text, "."
// or ".." and other dots alone).
QString plainName(const QString &text);

// Why `name` is not a plain file name that can be written inside a folder
// ("empty or dot-only name", also for ".json" whose part before the suffix
// is empty; "a directory part in the name"; "a control character in the
// name"; "name longer than 255 bytes"); empty when it is one.
QString plainNameProblem(const QString &name);

// One file of a set.
struct FileToWrite
{
    QString name; // a plain file name
    QByteArray bytes;
};

struct WriteResult
{
    bool ok = false;
    QString path;  // the file (absolute); for a failed set, the file that failed
    QString error; // why it was not written, for people; empty when ok
};

// Whether a written file waits for the disk. Synced (every file a user
// saves): the file, then its folder, are flushed to the disk before the
// write reports success, so it survives a crash of the machine. Unsynced
// (a cache entry, which is checked whenever it is read and fetched again
// when damaged): written and renamed into place the same way, atomic and
// never through a link, without waiting for the disk.
enum class Durability { Synced, Unsynced };

// Writes `bytes` as the file `name` directly inside `folder`, which must
// exist. The name must be a plain name (plainNameProblem).
WriteResult writeFileIn(const QString &folder, const QString &name, const QByteArray &bytes,
                        Durability durability = Durability::Synced);

// The same for a full path: its folder and its file name.
WriteResult writeFileAt(const QString &path, const QByteArray &bytes);

// Writes the files into `folder` as one set: either all of them are written
// or, when one cannot be, none is renamed into place. Returns the first
// failure, or a result whose path is the folder when every file was written.
WriteResult writeFilesIn(const QString &folder, const QList<FileToWrite> &files);

// Creates a new folder inside `parent` (which must exist): `name`, or when
// that is taken `name-2`, `name-3`, ... Never takes a folder or link that is
// already there. The result's path is the folder made.
WriteResult createFreshFolder(const QString &parent, const QString &name);

// The folder at `path`, made when missing (its parents too), for files the
// programs write there run after run (the diagnostic files): refused when a
// link or anything else than a folder stands at its own name, so that
// nothing is written through a link planted there.
WriteResult makeOwnFolder(const QString &path);

// Appends `bytes` to the file at `path` (a log), creating it when missing;
// a link at that path is not followed. Every write is checked.
WriteResult appendToFile(const QString &path, const QByteArray &bytes);

// The system calls the writer makes, for tests that simulate a full or
// failing file system. Each returns what its POSIX namesake returns and
// sets errno the same way.
struct FileWriteCalls
{
    long long (*write)(int fd, const char *data, long long size);
    int (*sync)(int fd);
    int (*close)(int fd);
};

// The calls in use; setFileWriteCalls puts others in place (for tests) and
// returns the ones it replaced.
FileWriteCalls fileWriteCalls();
FileWriteCalls setFileWriteCalls(const FileWriteCalls &calls);
