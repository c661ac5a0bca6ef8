/*
 * Replaces files by writing a temporary one and renaming it, and also creates folders and appends
 * to files. On Unix a write checks the names, opens the folder once and works relative to that
 * descriptor: it stages each file, takes the folder's lock, looks for links again and renames.
 * Elsewhere QSaveFile does the staging and renaming. Failures come back in a WriteResult with the
 * path concerned. The write, sync and close functions used on Unix are shared by the whole process
 * and can be swapped.
 */
#include "comLib/safefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cerrno>

#if defined(Q_OS_UNIX)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// True for an empty string too, which both name functions below rely on to turn away a missing
// name.
bool isDotsOnly(const QString &s)
{
    for (const QChar c : s)
        if (c != QLatin1Char('.'))
            return false;
    return true;
}

// Characters that make a name lie about itself or break a line: controls
// (NUL, line ends, escapes), format characters (right-to-left overrides,
// zero-width joiners) and the line and paragraph separators.
bool isHiddenOrControl(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString fileError(const QString &what, int error)
{
    return QStringLiteral("%1: %2").arg(what, qt_error_string(error));
}

#if defined(Q_OS_UNIX)

long long systemWrite(int fd, const char *data, long long size)
{
    return ::write(fd, data, size_t(size));
}

int systemSync(int fd)
{
    return ::fsync(fd);
}

int systemClose(int fd)
{
    return ::close(fd);
}

// Each call loads its function separately and setFileWriteCalls swaps the three one after another,
// so a write running meanwhile can meet old and new ones mixed.
std::atomic<long long (*)(int, const char *, long long)> gWrite{&systemWrite};
std::atomic<int (*)(int)> gSync{&systemSync};
std::atomic<int (*)(int)> gClose{&systemClose};

// A name for a temporary file in the folder, short whatever the name it
// stands for, and hidden.
QByteArray temporaryName()
{
    // The counter keeps names apart within the process, the random part between processes. The
    // longest name has 27 characters: 4 + 8 hex digits + a dash + up to 10 digits + 4.
    static std::atomic<unsigned> counter{0};
    return QStringLiteral(".kx-%1-%2.tmp")
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
        .arg(counter.fetch_add(1))
        .toLatin1();
}

// Every byte of `bytes` to `fd`; false with errno set when one write fails.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *p = bytes.constData();
    long long left = bytes.size();
    while (left > 0) {
        // A write may take less than asked: with 10 bytes left and 4 taken, the next round offers
        // the remaining 6 from p + 4.
        const long long n = gWrite.load()(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC; // a write that takes nothing and says no error
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// An open folder, closed when the object ends.
class Folder
{
public:
    explicit Folder(const QString &path) : path(QDir(path).absolutePath())
    {
        // Later calls go through this descriptor, so they stay in the same folder even if its path
        // is renamed or replaced meanwhile. O_DIRECTORY makes anything but a folder fail here.
        fd = ::open(QFile::encodeName(this->path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            openError = errno;
    }
    ~Folder()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    bool ok() const { return fd >= 0; }
    QString error() const { return fileError(QStringLiteral("cannot open the folder"), openError); }
    QString filePath(const QString &name) const { return QDir(path).filePath(name); }

    const QString path;
    int fd = -1;

private:
    int openError = 0;
};

// Holds the folder's lock while it lives. File systems without locks
// (some network ones) are written without it.
class FolderLock
{
public:
    explicit FolderLock(int fd) : fd(fd)
    {
        // Waits as long as another holder has the lock; a signal only restarts the wait. The lock
        // is advisory and holds off only those who also use flock.
        while (::flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR)
                return;
        }
        locked = true;
    }
    ~FolderLock()
    {
        if (locked)
            ::flock(fd, LOCK_UN);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd;
    bool locked = false;
};

// One file written under its temporary name.
struct Staged
{
    QByteArray temporary;
    QByteArray name;
};

// Creates a new temporary file in the folder and writes `bytes` into it;
// on failure nothing stays behind and `error` says why.
bool stage(const Folder &folder, const QByteArray &bytes, Durability durability, Staged &staged, int &error)
{
    int fd = -1;
    // O_EXCL refuses a name that is already there, even a dangling link, so an existing file is
    // never opened; a clash just tries another name, up to 100 times.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        staged.temporary = temporaryName();
        fd = ::openat(folder.fd, staged.temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
        if (fd < 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    if (fd < 0) {
        error = EEXIST;
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (ok && durability == Durability::Synced && gSync.load()(fd) != 0 && errno != EINVAL && errno != EROFS)
        ok = false; // EINVAL, EROFS: a file system that cannot sync (written all the same)
    // The first failure is the one reported: if the write ends with ENOSPC and the close then
    // fails too, `error` stays ENOSPC. It is saved before the close, which may change errno.
    if (!ok)
        error = errno;
    if (gClose.load()(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok)
        ::unlinkat(folder.fd, staged.temporary.constData(), 0);
    return ok;
}

// The first of the names at which a link stands, or -1. Looked at before
// anything is written and again, under the folder's lock, just before the
// files are put in place; a link planted after that look is replaced by the
// rename, never followed.
qsizetype linkAmong(const Folder &folder, const QList<Staged> &staged)
{
    for (qsizetype i = 0; i < staged.size(); ++i) {
        struct stat st;
        if (::fstatat(folder.fd, staged.at(i).name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
            return i;
    }
    return -1;
}

const char *const kLinkRefusal = "a link stands at the file";

void discard(const Folder &folder, const QList<Staged> &staged, qsizetype from = 0)
{
    for (qsizetype i = from; i < staged.size(); ++i)
        ::unlinkat(folder.fd, staged.at(i).temporary.constData(), 0);
}

// Every file is staged before the first rename, so a full disk or a failed write leaves the old
// files untouched. The renames go one by one and are not undone.
WriteResult writeSet(const QString &folderPath, const QList<FileToWrite> &files, Durability durability)
{
    WriteResult r;
    // Names the folder until a single file is at fault or was the only one written; an empty set
    // succeeds with the folder's path if the folder opens.
    r.path = QDir(folderPath).absolutePath();
    QSet<QString> names;
    for (const FileToWrite &f : files) {
        const QString problem = plainNameProblem(f.name);
        if (!problem.isEmpty() || names.contains(f.name)) {
            r.path = QDir(r.path).filePath(f.name);
            r.error = problem.isEmpty() ? QStringLiteral("written twice in one set") : problem;
            return r;
        }
        names.insert(f.name);
    }
    const Folder folder(folderPath);
    if (!folder.ok()) {
        r.error = folder.error();
        return r;
    }
    QList<Staged> staged;
    for (const FileToWrite &f : files)
        staged.append({QByteArray(), QFile::encodeName(f.name)});
    if (const qsizetype link = linkAmong(folder, staged); link >= 0) {
        r.path = folder.filePath(files.at(link).name);
        r.error = QLatin1String(kLinkRefusal);
        return r;
    }
    for (qsizetype i = 0; i < staged.size(); ++i) {
        int error = 0;
        if (!stage(folder, files.at(i).bytes, durability, staged[i], error)) {
            discard(folder, staged.mid(0, i));
            r.path = folder.filePath(files.at(i).name);
            r.error = qt_error_string(error);
            return r;
        }
    }
    {
        // Taken after the slow writing, so that others wait only for the link check, the renames
        // and the folder's sync.
        const FolderLock lock(folder.fd);
        if (const qsizetype link = linkAmong(folder, staged); link >= 0) {
            discard(folder, staged);
            r.path = folder.filePath(files.at(link).name);
            r.error = QLatin1String(kLinkRefusal);
            return r;
        }
        for (qsizetype i = 0; i < staged.size(); ++i) {
            // Replaces the old file in one step, so a reader opening the name gets the old content
            // or the new, never a part.
            if (::renameat(folder.fd, staged.at(i).temporary.constData(), folder.fd, staged.at(i).name.constData()) !=
                0) {
                const int error = errno;
                // With three files and a failure at i = 1, file 0 keeps its new content, files 1
                // and 2 keep what they had, and temporaries 1 and 2 are deleted.
                discard(folder, staged, i);
                r.path = folder.filePath(files.at(i).name);
                r.error = fileError(QStringLiteral("cannot put the file in place"), error);
                return r;
            }
        }
        // The names are in the folder's record once the folder is synced.
        if (durability == Durability::Synced)
            ::fsync(folder.fd);
    }
    r.ok = true;
    if (files.size() == 1)
        r.path = folder.filePath(files.first().name);
    return r;
}

#else // not Unix: Qt's save file (a temporary file renamed into place)

// Here each file is checked, written and committed before the next is looked at, so a failure at
// the second leaves the first in place. The durability asked for is not used.
WriteResult writeSet(const QString &folderPath, const QList<FileToWrite> &files, Durability)
{
    WriteResult r;
    r.path = QDir(folderPath).absolutePath();
    for (const FileToWrite &f : files) {
        r.path = QDir(folderPath).absoluteFilePath(f.name);
        r.error = plainNameProblem(f.name);
        if (!r.error.isEmpty())
            return r;
        QSaveFile file(r.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(f.bytes) != f.bytes.size() || !file.commit()) {
            r.error = file.errorString();
            return r;
        }
    }
    r.ok = true;
    if (files.size() != 1)
        r.path = QDir(folderPath).absolutePath();
    return r;
}

#endif

} // namespace

QString plainName(const QString &text)
{
    // Both separators count on every platform: "a/b\c.txt" gives "c.txt". With neither, both
    // searches give -1 and the cut is at 0, so the whole text stays.
    const qsizetype cut = std::max(text.lastIndexOf(QLatin1Char('/')), text.lastIndexOf(QLatin1Char('\\')));
    QString name = text.mid(cut + 1);
    for (QChar &c : name)
        if (isHiddenOrControl(c))
            c = QLatin1Char('_');
    // ".." and a text ending in a separator leave nothing usable and give a null string.
    return isDotsOnly(name) ? QString() : name;
}

QString plainNameProblem(const QString &name)
{
    // Looks at the part before the last dot, so ".txt" and ".." are refused along with the empty
    // name, while ".a.b" passes with ".a".
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (isDotsOnly(dot < 0 ? name : name.left(dot)))
        return QStringLiteral("empty or dot-only name");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return QStringLiteral("a directory part in the name");
    if (std::any_of(name.cbegin(), name.cend(), isHiddenOrControl))
        return QStringLiteral("a control character in the name");
    // Counted in UTF-8 bytes, not characters: "é" takes two.
    if (name.toUtf8().size() > kMaxFileNameBytes)
        return QStringLiteral("name longer than %1 bytes").arg(kMaxFileNameBytes);
    return QString();
}

WriteResult writeFileIn(const QString &folder, const QString &name, const QByteArray &bytes, Durability durability)
{
    return writeSet(folder, {FileToWrite{name, bytes}}, durability);
}

WriteResult writeFileAt(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    return writeFileIn(info.absolutePath(), info.fileName(), bytes);
}

WriteResult writeFilesIn(const QString &folder, const QList<FileToWrite> &files)
{
    return writeSet(folder, files, Durability::Synced);
}

// Never reuses a folder: "run" is tried first, then "run-2", "run-3" and on to "run-1000". The
// name can thus differ from the one asked for, and callers must take it from `path`.
WriteResult createFreshFolder(const QString &parent, const QString &name)
{
    WriteResult r;
    r.path = QDir(parent).absoluteFilePath(name);
    r.error = plainNameProblem(name);
    if (!r.error.isEmpty())
        return r;
#if defined(Q_OS_UNIX)
    const Folder folder(parent);
    if (!folder.ok()) {
        r.error = folder.error();
        return r;
    }
    for (int k = 1; k <= 1000; ++k) {
        const QString candidate = k == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(k);
        r.path = folder.filePath(candidate);
        // mkdirat fails on anything already there, a link included.
        if (::mkdirat(folder.fd, QFile::encodeName(candidate).constData(), 0777) == 0) {
            r.ok = true;
            return r;
        }
        if (errno != EEXIST) {
            r.error = fileError(QStringLiteral("cannot create the folder"), errno);
            return r;
        }
    }
    r.error = QStringLiteral("cannot create the folder: 1000 of that name exist");
#else
    for (int k = 1; k <= 1000; ++k) {
        const QString candidate = k == 1 ? name : QStringLiteral("%1-%2").arg(name).arg(k);
        r.path = QDir(parent).absoluteFilePath(candidate);
        // exists() follows links and says no for one whose target is gone, hence the second test.
        if (QFileInfo::exists(r.path) || QFileInfo(r.path).isSymLink())
            continue;
        r.ok = QDir(parent).mkdir(candidate);
        if (!r.ok)
            r.error = QStringLiteral("cannot create the folder");
        return r;
    }
    r.error = QStringLiteral("cannot create the folder: 1000 of that name exist");
#endif
    return r;
}

WriteResult makeOwnFolder(const QString &path)
{
    WriteResult r;
    const QFileInfo info(path);
    r.path = info.absoluteFilePath();
    const QString parent = info.absolutePath();
    const QString name = info.fileName();
    if (!QDir().mkpath(parent)) {
        r.error = QStringLiteral("cannot create the folder %1").arg(parent);
        return r;
    }
#if defined(Q_OS_UNIX)
    const Folder folder(parent);
    if (!folder.ok()) {
        r.error = folder.error();
        return r;
    }
    const QByteArray own = QFile::encodeName(name);
    // An existing entry is no failure yet: the look below decides whether it is a real folder.
    if (::mkdirat(folder.fd, own.constData(), 0777) != 0 && errno != EEXIST) {
        r.error = fileError(QStringLiteral("cannot create the folder"), errno);
        return r;
    }
    struct stat st;
    // Looks at the entry itself; following a link would report the folder it leads to and hide the
    // link.
    if (::fstatat(folder.fd, own.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        r.error = fileError(QStringLiteral("cannot create the folder"), errno);
        return r;
    }
    if (S_ISLNK(st.st_mode)) {
        r.error = QStringLiteral("a link stands at the folder");
        return r;
    }
    if (!S_ISDIR(st.st_mode)) {
        r.error = QStringLiteral("not a folder");
        return r;
    }
    r.ok = true;
#else
    r.ok = QDir().mkpath(r.path) && !info.isSymLink();
    if (!r.ok)
        r.error = QStringLiteral("cannot create the folder");
#endif
    return r;
}

// Writes straight to the file, with no temporary file, lock or sync: a failure partway can leave
// part of `bytes` at the end.
WriteResult appendToFile(const QString &path, const QByteArray &bytes)
{
    WriteResult r;
    r.path = QFileInfo(path).absoluteFilePath();
#if defined(Q_OS_UNIX)
    // O_APPEND puts each write at the file's current end; with O_NOFOLLOW a link as the last name
    // fails with ELOOP.
    const int fd =
        ::open(QFile::encodeName(r.path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        r.error = errno == ELOOP ? QLatin1String(kLinkRefusal) : qt_error_string(errno);
        return r;
    }
    r.ok = writeAll(fd, bytes);
    int error = r.ok ? 0 : errno;
    if (gClose.load()(fd) != 0 && r.ok) {
        r.ok = false;
        error = errno;
    }
    if (!r.ok)
        r.error = qt_error_string(error);
#else
    QFile f(r.path);
    r.ok = f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size() && f.flush();
    if (!r.ok)
        r.error = f.errorString();
#endif
    return r;
}

FileWriteCalls fileWriteCalls()
{
#if defined(Q_OS_UNIX)
    return {gWrite.load(), gSync.load(), gClose.load()};
#else
    return {nullptr, nullptr, nullptr};
#endif
}

// Returns the functions that were in place, so that a caller can put them back. On Unix all three
// must be set: they are called without a null check.
FileWriteCalls setFileWriteCalls(const FileWriteCalls &calls)
{
    const FileWriteCalls before = fileWriteCalls();
#if defined(Q_OS_UNIX)
    gWrite.store(calls.write);
    gSync.store(calls.sync);
    gClose.store(calls.close);
#endif
    return before;
}
