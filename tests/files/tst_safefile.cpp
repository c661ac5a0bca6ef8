// The one write function: names from outside stay inside the folder, links
// planted at a name are replaced and never followed, a failed write leaves
// the earlier file whole and says why, and a set of files is written whole.
#include "comLib/safefile.h"

#include "tests/files/fileutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Every entry of a folder tree, hidden ones included, relative to it.
QStringList treeOf(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

// A file system that fails: after `writesLeft` writes, each of which takes
// only half of what it is given (as a filling disk does), every write
// fails; or sync or close fails.
enum class Failure { Write, Sync, Close };
std::atomic<int> gWritesLeft{0};
std::atomic<int> gFailure{int(Failure::Write)};
std::atomic<int> gErrno{ENOSPC};

long long failingWrite(int fd, const char *data, long long size)
{
    if (gFailure != int(Failure::Write))
        return ::write(fd, data, size_t(size));
    if (gWritesLeft-- > 0)
        return ::write(fd, data, size_t(std::max(1LL, size / 2)));
    errno = gErrno;
    return -1;
}

int failingSync(int fd)
{
    if (gFailure == int(Failure::Sync)) {
        errno = gErrno;
        return -1;
    }
    return ::fsync(fd);
}

int failingClose(int fd)
{
    const int rc = ::close(fd);
    if (gFailure == int(Failure::Close)) {
        errno = gErrno;
        return -1;
    }
    return rc;
}

// Puts the failing calls in place for one scope.
struct FailingFileSystem
{
    FailingFileSystem(Failure failure, int error, int writesBefore = 0)
    {
        gFailure = int(failure);
        gErrno = error;
        gWritesLeft = writesBefore;
        before = setFileWriteCalls({&failingWrite, &failingSync, &failingClose});
    }
    ~FailingFileSystem() { setFileWriteCalls(before); }
    FileWriteCalls before;
};

} // namespace

class TestSafeFile : public QObject
{
    Q_OBJECT

private slots:
    void plainName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "work-17.v2"
                               << "work-17.v2";
        QTest::newRow("parent twice") << "../../escape-win"
                                      << "escape-win";
        QTest::newRow("absolute") << "/abs/path/abs-win"
                                  << "abs-win";
        QTest::newRow("sibling") << "../sibling"
                                 << "sibling";
        QTest::newRow("backslashes") << "..\\..\\win"
                                     << "win";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("dots") << "a/..."
                              << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("trailing slash") << "abc/"
                                        << "";
        QTest::newRow("newline") << "id\nSaved : /etc/passwd"
                                 << "passwd";
        QTest::newRow("carriage return") << "a\rb"
                                         << "a_b";
        QTest::newRow("NUL") << QString::fromUtf16(u"a\0b", 3) << "a_b";
        QTest::newRow("right-to-left override") << QString::fromUtf16(u"report\u202Efdp.exe") << "report_fdp.exe";
        QTest::newRow("zero-width joiner") << QString::fromUtf16(u"a\u200Db") << "a_b";
        QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b") << "a_b";
        QTest::newRow("japanese kept") << QString::fromUtf16(u"試料-1") << QString::fromUtf16(u"試料-1");
    }
    void plainName()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QCOMPARE(::plainName(text), name);
        if (!name.isEmpty())
            QCOMPARE(plainNameProblem(name), QString());
    }

    // Whatever an identifier holds, the file made from it lands directly
    // in the folder, and nothing appears anywhere else.
    void hostileNamesStayInside_data() { plainName_data(); }
    void hostileNamesStayInside()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("a/b/chosen")));
        const QString folder = root.filePath(QStringLiteral("a/b/chosen"));
        const WriteResult r = writeFileIn(folder, ::plainName(text) + QStringLiteral(".json"), "{}");
        if (name.isEmpty()) {
            // No plain name: the bare suffix is refused too.
            QCOMPARE(r.error, QStringLiteral("empty or dot-only name"));
            QCOMPARE(treeOf(root.path()), (QStringList{"a", "a/b", "a/b/chosen"}));
            return;
        }
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.path, QDir(folder).filePath(name + QStringLiteral(".json")));
        QCOMPARE(treeOf(root.path()), (QStringList{"a", "a/b", "a/b/chosen", "a/b/chosen/" + name + ".json"}));
    }

    // A name that is not plain is refused by the writer itself, with the
    // reason, and nothing is written.
    void refusedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("parent") << "../x.json"
                                << "a directory part in the name";
        QTest::newRow("absolute") << "/tmp/x.json"
                                  << "a directory part in the name";
        QTest::newRow("backslash") << "a\\b"
                                   << "a directory part in the name";
        QTest::newRow("dot dot") << ".."
                                 << "empty or dot-only name";
        QTest::newRow("empty") << ""
                               << "empty or dot-only name";
        QTest::newRow("suffix only") << ".json"
                                     << "empty or dot-only name";
        QTest::newRow("newline") << "a\nb.json"
                                 << "a control character in the name";
        QTest::newRow("override") << QString::fromUtf16(u"a\u202Eb") << "a control character in the name";
        QTest::newRow("too long") << QString(256, QLatin1Char('x')) << "name longer than 255 bytes";
    }
    void refusedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("chosen")));
        const WriteResult r = writeFileIn(root.filePath(QStringLiteral("chosen")), name, "x");
        QVERIFY(!r.ok);
        QCOMPARE(r.error, reason);
        QCOMPARE(treeOf(root.path()), QStringList{"chosen"});
    }

    // A link planted at the name (to a file, to a missing file, to a
    // folder outside) refuses the write: the link and its target stay as
    // they were, and no temporary file is left.
    void plantedLinkIsRefused_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("to a file") << "victim.txt";
        QTest::newRow("dangling") << "missing.txt";
        QTest::newRow("to a folder") << "victim-folder";
    }
    void plantedLinkIsRefused()
    {
        QFETCH(QString, target);
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("chosen")));
        QVERIFY(putFile(root.filePath(QStringLiteral("victim.txt")), "precious"));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("victim-folder")));
        const QString name = root.filePath(QStringLiteral("chosen/ID.dat"));
        QVERIFY(QFile::link(root.filePath(target), name));
        const WriteResult r = writeFilesIn(root.filePath(QStringLiteral("chosen")),
                                           {{QStringLiteral("ID.json"), "{}"}, {QStringLiteral("ID.dat"), "new"}});
        QVERIFY(!r.ok);
        QCOMPARE(r.path, name);
        QCOMPARE(r.error, QStringLiteral("a link stands at the file"));
        QCOMPARE(QFileInfo(name).symLinkTarget(), root.filePath(target));
        QCOMPARE(fileBytes(root.filePath(QStringLiteral("victim.txt"))), QByteArray("precious"));
        QCOMPARE(treeOf(root.path()), (QStringList{"chosen", "chosen/ID.dat", "victim-folder", "victim.txt"}));
    }

    // A process that keeps planting and removing a link at the name while
    // files are written there: every write is either refused or replaces
    // the link; the link's target is never written.
    void swappedLinkIsNeverFollowed()
    {
        QTemporaryDir root;
        const QString victim = root.filePath(QStringLiteral("victim.txt"));
        QVERIFY(putFile(victim, "precious"));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("chosen")));
        const QByteArray name = QFile::encodeName(root.filePath(QStringLiteral("chosen/ID.json")));
        const QByteArray target = QFile::encodeName(victim);
        std::atomic<bool> done{false};
        std::thread swapper([&]() {
            while (!done) {
                ::unlink(name.constData());
                if (::symlink(target.constData(), name.constData()) != 0)
                    continue; // the write got there first
            }
        });
        for (int k = 0; k < 300; ++k)
            writeFileIn(root.filePath(QStringLiteral("chosen")), QStringLiteral("ID.json"), QByteArray(4096, 'x'));
        done = true;
        swapper.join();
        QCOMPARE(fileBytes(victim), QByteArray("precious"));
    }

    // A full or failing file system: the write is refused with the reason,
    // the earlier file keeps every byte and no temporary file stays.
    void failedWriteKeepsEarlierFile_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("writesBefore");
        QTest::addColumn<QString>("reason");
        QTest::newRow("disk full at once") << int(Failure::Write) << ENOSPC << 0 << "No space left on device";
        QTest::newRow("disk full midway") << int(Failure::Write) << ENOSPC << 1 << "No space left on device";
        QTest::newRow("file too large") << int(Failure::Write) << EFBIG << 0 << "File too large";
        QTest::newRow("sync fails") << int(Failure::Sync) << EIO << 0 << "Input/output error";
        QTest::newRow("close fails") << int(Failure::Close) << EDQUOT << 0 << "Disk quota exceeded";
    }
    void failedWriteKeepsEarlierFile()
    {
        QFETCH(int, failure);
        QFETCH(int, error);
        QFETCH(int, writesBefore);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const QString path = root.filePath(QStringLiteral("ID-muE.dat"));
        const QByteArray earlier(14786, 'e');
        QVERIFY(putFile(path, earlier));
        WriteResult r;
        {
            const FailingFileSystem fs(Failure(failure), error, writesBefore);
            r = writeFileAt(path, QByteArray(20000, 'n'));
        }
        QVERIFY(!r.ok);
        QCOMPARE(r.path, path);
        QVERIFY2(r.error.endsWith(reason), qPrintable(r.error));
        QCOMPARE(fileBytes(path), earlier);
        QCOMPARE(treeOf(root.path()), QStringList{"ID-muE.dat"});
    }

    // An unsynced write (a cache entry) never asks the disk to sync: with a
    // sync that fails it is written all the same, while a synced one is
    // refused; a write that fails is refused either way.
    void unsyncedWriteSkipsTheSync_data()
    {
        QTest::addColumn<int>("failure");
        QTest::addColumn<bool>("synced");
        QTest::addColumn<bool>("written");
        QTest::newRow("sync fails, synced") << int(Failure::Sync) << true << false;
        QTest::newRow("sync fails, unsynced") << int(Failure::Sync) << false << true;
        QTest::newRow("write fails, unsynced") << int(Failure::Write) << false << false;
    }
    void unsyncedWriteSkipsTheSync()
    {
        QFETCH(int, failure);
        QFETCH(bool, synced);
        QFETCH(bool, written);
        QTemporaryDir root;
        WriteResult r;
        {
            const FailingFileSystem fs(Failure(failure), EIO);
            r = writeFileIn(root.path(), QStringLiteral("entry"), QByteArray(3000, 'c'),
                            synced ? Durability::Synced : Durability::Unsynced);
        }
        QCOMPARE(r.ok, written);
        QCOMPARE(fileBytes(root.filePath(QStringLiteral("entry"))),
                 written ? QByteArray(3000, 'c') : QByteArray("<missing>"));
        QCOMPARE(treeOf(root.path()), written ? QStringList{"entry"} : QStringList());
    }

    // A set whose second file fails puts none of its files in place.
    void failedSetWritesNone()
    {
        QTemporaryDir root;
        QVERIFY(putFile(root.filePath(QStringLiteral("ID.dat")), "old data"));
        QVERIFY(putFile(root.filePath(QStringLiteral("ID-muE.dat")), "old spectrum"));
        WriteResult r;
        {
            const FailingFileSystem fs(Failure::Write, ENOSPC, 1);
            r = writeFilesIn(root.path(), {{QStringLiteral("ID.dat"), "x"}, {QStringLiteral("ID-muE.dat"), "yy"}});
        }
        QVERIFY(!r.ok);
        QCOMPARE(r.path, root.filePath(QStringLiteral("ID-muE.dat")));
        QCOMPARE(fileBytes(root.filePath(QStringLiteral("ID.dat"))), QByteArray("old data"));
        QCOMPARE(fileBytes(root.filePath(QStringLiteral("ID-muE.dat"))), QByteArray("old spectrum"));
        QCOMPARE(treeOf(root.path()), (QStringList{"ID-muE.dat", "ID.dat"}));
    }

    // Writers saving sets into one folder at once: whenever the folder is
    // looked at under its lock (as a writer puts its set in place), and in
    // the end, the three files come from one writer's set.
    void concurrentSetsStayWhole()
    {
        QTemporaryDir root;
        constexpr int writers = 8;
        constexpr int rounds = 40;
        std::atomic<int> failures{0};
        std::atomic<bool> done{false};
        std::atomic<int> mixed{0};
        std::atomic<int> looks{0};
        std::thread checker([&]() {
            const int fd = ::open(QFile::encodeName(root.path()).constData(), O_RDONLY | O_DIRECTORY);
            while (!done) {
                ::flock(fd, LOCK_EX);
                const QByteArray a = fileBytes(root.filePath(QStringLiteral("ID.json")));
                const QByteArray b = fileBytes(root.filePath(QStringLiteral("ID.dat")));
                const QByteArray c = fileBytes(root.filePath(QStringLiteral("ID-muE.dat")));
                ::flock(fd, LOCK_UN);
                ++looks;
                if (a != b || b != c)
                    ++mixed;
            }
            ::close(fd);
        });
        std::vector<std::thread> threads;
        for (int t = 0; t < writers; ++t) {
            threads.emplace_back([&, t]() {
                for (int k = 0; k < rounds; ++k) {
                    const QByteArray tag = QByteArray::number(t) + '.' + QByteArray::number(k);
                    const QList<FileToWrite> set{{QStringLiteral("ID.json"), tag},
                                                 {QStringLiteral("ID.dat"), tag},
                                                 {QStringLiteral("ID-muE.dat"), tag}};
                    if (!writeFilesIn(root.path(), set).ok)
                        ++failures;
                }
            });
        }
        for (std::thread &t : threads)
            t.join();
        done = true;
        checker.join();
        QCOMPARE(failures.load(), 0);
        QVERIFY(looks > 0);
        QCOMPARE(mixed.load(), 0);
        const QByteArray tag = fileBytes(root.filePath(QStringLiteral("ID.json")));
        QCOMPARE(fileBytes(root.filePath(QStringLiteral("ID.dat"))), tag);
        QCOMPARE(fileBytes(root.filePath(QStringLiteral("ID-muE.dat"))), tag);
        QCOMPARE(treeOf(root.path()), (QStringList{"ID-muE.dat", "ID.dat", "ID.json"}));
    }

    // What stands at the name and cannot be replaced is reported.
    void folderAtTheNameIsReported()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("works.csv/inner")));
        const WriteResult r = writeFileIn(root.path(), QStringLiteral("works.csv"), "a,b\r\n");
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(QLatin1String("cannot put the file in place")), qPrintable(r.error));
        QCOMPARE(treeOf(root.path()), (QStringList{"works.csv", "works.csv/inner"}));
        const WriteResult missing = writeFileIn(root.filePath(QStringLiteral("none")), QStringLiteral("a"), "x");
        QVERIFY(!missing.ok);
        QVERIFY2(missing.error.endsWith(QLatin1String("No such file or directory")), qPrintable(missing.error));
    }

    // A fresh folder is never one that is there, nor a link planted at its name.
    void freshFolder()
    {
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("outside")));
        QVERIFY(QDir(root.path()).mkdir(QStringLiteral("data")));
        const QString data = root.filePath(QStringLiteral("data"));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside")), data + QStringLiteral("/diagnostics")));
        const WriteResult first = createFreshFolder(data, QStringLiteral("diagnostics"));
        QVERIFY2(first.ok, qPrintable(first.error));
        QCOMPARE(first.path, data + QStringLiteral("/diagnostics-2"));
        const WriteResult second = createFreshFolder(data, QStringLiteral("diagnostics"));
        QCOMPARE(second.path, data + QStringLiteral("/diagnostics-3"));
        QVERIFY(QFileInfo(second.path).isDir() && !QFileInfo(second.path).isSymLink());
        QCOMPARE(treeOf(root.filePath(QStringLiteral("outside"))), QStringList());
        QVERIFY(!createFreshFolder(data, QStringLiteral("../up")).ok);
    }

    // Appending (the log file) never follows a link and says why.
    void appendRefusesLink()
    {
        QTemporaryDir root;
        QVERIFY(putFile(root.filePath(QStringLiteral("victim")), "precious"));
        const QString log = root.filePath(QStringLiteral("log.dat"));
        QVERIFY(appendToFile(log, "one\n").ok);
        QVERIFY(appendToFile(log, "two\n").ok);
        QCOMPARE(fileBytes(log), QByteArray("one\ntwo\n"));
        const QString linked = root.filePath(QStringLiteral("linked.dat"));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("victim")), linked));
        const WriteResult r = appendToFile(linked, "evil\n");
        QVERIFY(!r.ok);
        QCOMPARE(r.error, QStringLiteral("a link stands at the file"));
        QCOMPARE(fileBytes(root.filePath(QStringLiteral("victim"))), QByteArray("precious"));
        const FailingFileSystem fs(Failure::Write, ENOSPC);
        const WriteResult full = appendToFile(log, "three\n");
        QVERIFY(!full.ok);
        QVERIFY(full.error.endsWith(QLatin1String("No space left on device")));
    }
};

QTEST_GUILESS_MAIN(TestSafeFile)
#include "tst_safefile.moc"
