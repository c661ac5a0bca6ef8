// The ZIP reader: archives from real writers, the end-record tail scan,
// directory entries, stored against deflated members, and damaged archives
// whose bad members must be left out while their neighbours still extract.
#include "comLib/unzip.h"
#include "testsupport/zipbuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <random>

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QStringList namesOf(const QList<ZipMember> &members)
{
    QStringList names;
    for (const ZipMember &m : members)
        names << m.name;
    return names;
}

QList<ZipMember> extractBytes(const QByteArray &archive, ZipReport *report = nullptr)
{
    QList<ZipMember> out;
    extractAllFromBuffer(archive.constData(), archive.size(), out, report);
    return out;
}

QByteArray randomBytes(int n, unsigned seed)
{
    std::mt19937 gen(seed);
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(gen() & 0xff);
    return b;
}

QByteArray textBytes(int lines)
{
    QByteArray b;
    for (int i = 0; i < lines; ++i)
        b += QByteArray::number(8900.0 + 0.5 * i, 'f', 2) + '\t' + QByteArray::number(0.001 * (i % 97), 'f', 6) + '\n';
    return b;
}

// Three deflated members a, b, c for the damage tests.
ZipBuilder threeMembers()
{
    ZipBuilder z;
    z.add("a.dat", textBytes(50));
    z.add("b.dat", textBytes(80));
    z.add("c.dat", textBytes(30));
    return z;
}

} // namespace

class TestUnzip : public QObject
{
    Q_OBJECT

private slots:
    void writers_data();
    void writers();
    void streamedNamesWithoutUtf8Flag();
    void tailScan_data();
    void tailScan();
    void confirmedEndRecordWins();
    void fakeEndRecordInAName();
    void zip64Archive_data();
    void zip64Archive();
    void noEndRecord_data();
    void noEndRecord();
    void directoryParts_data();
    void directoryParts();
    void storedEqualsDeflated_data();
    void storedEqualsDeflated();
    void dataDescriptors();
    void damaged_data();
    void damaged();
    void report();
    void readDirectoryFromFile();
    void extractMemberFromFile();
    void missingFile();
    void latin1Path();
    void unicodePath();
    void overlappingEntries_data();
    void overlappingEntries();
    void archiveLimit_data();
    void archiveLimit();
    void inflateMemberCases_data();
    void inflateMemberCases();
    void crcMatchesZlib_data();
    void crcMatchesZlib();
};

// Every fixture holds the tree under data/src; each file must come back with
// its bytes, its name and its directory part, in the archive's order.
void TestUnzip::writers_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QStringList>("names");
    const QStringList pyOrder = {"readme.txt", "data/cu_foil.dat", "data/empty.dat", "data/sub/noise.bin",
                                 QStringLiteral("試料/メタ.json")};
    const QStringList infoZipOrder = {"readme.txt", "data/empty.dat", "data/cu_foil.dat", "data/sub/noise.bin",
                                      QStringLiteral("試料/メタ.json")};
    QTest::newRow("python stored") << "py_stored.zip" << pyOrder;
    QTest::newRow("python deflated") << "py_deflated.zip" << pyOrder;
    QTest::newRow("python data descriptors") << "py_stream.zip" << pyOrder;
    QTest::newRow("info-zip") << "infozip.zip" << infoZipOrder;
    QTest::newRow("info-zip stored") << "infozip_stored.zip" << infoZipOrder;
    QTest::newRow("info-zip data descriptors") << "infozip_stream.zip" << infoZipOrder;
}

void TestUnzip::writers()
{
    QFETCH(QString, archive);
    QFETCH(QStringList, names);
    const QString path = QStringLiteral(KX_TEST_DATA_DIR "/") + archive;
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QList<ZipMember> members;
    extractAll(path, members);
    QCOMPARE(namesOf(members), names);
    for (const ZipMember &m : members) {
        const QByteArray expected = fileBytes(QStringLiteral(KX_TEST_DATA_DIR "/src/") + m.name);
        QVERIFY2(expected.size() > 0 || m.name.endsWith(QLatin1String("empty.dat")), qPrintable(m.name));
        QCOMPARE(m.data, expected);
        const int slash = m.name.lastIndexOf(QLatin1Char('/'));
        QCOMPARE(m.dir, slash < 0 ? QString() : m.name.left(slash));
    }
}

// Info-ZIP writing to a pipe leaves the UTF-8 flag off; names are still UTF-8.
void TestUnzip::streamedNamesWithoutUtf8Flag()
{
    const QByteArray archive = fileBytes(QStringLiteral(KX_TEST_DATA_DIR "/infozip_stream.zip"));
    const QList<ZipMember> members = extractBytes(archive);
    QVERIFY(!members.isEmpty());
    QCOMPARE(members.last().dir, QStringLiteral("試料"));
    QCOMPARE(members.last().data, QByteArray("{\"title\": \"銅箔\"}\n"));
}

// The end record lies anywhere in the last 65,557 bytes (its 22 bytes and
// the longest comment), also with bytes after the comment.
void TestUnzip::tailScan_data()
{
    QTest::addColumn<int>("commentLength");
    QTest::addColumn<int>("trailing"); // bytes after the comment
    QTest::addColumn<bool>("found");
    QTest::newRow("no comment") << 0 << 0 << true;
    QTest::newRow("1") << 1 << 0 << true;
    QTest::newRow("490") << 490 << 0 << true;
    QTest::newRow("491") << 491 << 0 << true;
    QTest::newRow("600") << 600 << 0 << true;
    QTest::newRow("65535") << 65535 << 0 << true;
    QTest::newRow("1 KiB of trailing bytes") << 0 << 1024 << true;
    QTest::newRow("longest comment, then 1 byte") << 65535 << 1 << false;
}

void TestUnzip::tailScan()
{
    QFETCH(int, commentLength);
    QFETCH(int, trailing);
    QFETCH(bool, found);
    ZipBuilder z;
    z.add("data/a.dat", textBytes(200));
    z.add("b.dat", "short");
    z.comment = QByteArray(commentLength, 'c');
    const QByteArray archive = z.build() + QByteArray(trailing, 't');
    QCOMPARE(archive.size() - z.endRecord, 22 + commentLength + trailing);
    ZipReport report;
    const QList<ZipMember> members = extractBytes(archive, &report);
    QCOMPARE(report.endRecord, found);
    QCOMPARE(namesOf(members), found ? QStringList({"data/a.dat", "b.dat"}) : QStringList());
    const ZipDirectory dir = readDirectoryFromBuffer(archive.constData(), archive.size());
    QCOMPARE(dir.size, found ? quint32(z.endRecord - z.directoryOffset) : 0u);
    QCOMPARE(dir.bytes.size(), qsizetype(dir.size));
}

// A second end-record signature in the comment, after the real one, points
// at no directory: the record that matches the central directory wins.
void TestUnzip::confirmedEndRecordWins()
{
    ZipBuilder z;
    z.add("a.dat", textBytes(20));
    QByteArray fake("PK\x05\x06", 4);
    fake += QByteArray(8, '\0');
    fake += QByteArray("\x10\x00\x00\x00\xff\xff\xff\x7f", 8); // a directory beyond the file
    z.comment = "xx" + fake + "yy";
    const QByteArray archive = z.build();
    QCOMPARE(namesOf(extractBytes(archive)), QStringList({"a.dat"}));
}

// A member name that holds an end record pointing at a second directory (a
// whole archive hidden in a member's data): the reader never follows it, and
// the member with that name is refused. Other readers never show the hidden
// member (a reader that took the first signature in the tail did); neither
// does this one.
void TestUnzip::fakeEndRecordInAName()
{
    ZipBuilder inner;
    inner.add("evil.dat", "hidden");
    QByteArray hidden = inner.build();
    hidden.truncate(inner.endRecord); // the hidden directory without an end record of its own
    // The outer archive's first member "a.dat" is stored, its data at 30 + 5:
    // the hidden directory's local offset is made absolute.
    const int at = 30 + 5;
    ZipBuilder::set32(hidden, inner.layout[0].centralEntry + 42, quint32(at));
    QByteArray fake("PK\x05\x06", 4);
    fake += QByteArray(4, '\0');
    fake += QByteArray("\x01\x00\x01\x00", 4);
    QByteArray fields(8, '\0');
    ZipBuilder::set32(fields, 0, quint32(inner.endRecord - inner.directoryOffset));
    ZipBuilder::set32(fields, 4, quint32(at + inner.directoryOffset));
    fake += fields + QByteArray(2, '\0');
    ZipBuilder z;
    z.add("a.dat", hidden, 0);
    z.add("n" + fake + ".dat", "b");
    const QByteArray archive = z.build();
    ZipReport report;
    const QList<ZipMember> members = extractBytes(archive, &report);
    QCOMPARE(namesOf(members), QStringList({"a.dat"}));
    QCOMPARE(report.failures.size(), 1);
    QCOMPARE(zipMemberProblemText(report.failures.first()), QStringLiteral("end record signature in its name"));
}

void TestUnzip::noEndRecord_data()
{
    QTest::addColumn<QByteArray>("bytes");
    ZipBuilder z = threeMembers();
    const QByteArray good = z.build();
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("one byte") << QByteArray("P");
    QTest::newRow("error page") << QByteArray("<html><body><h1>502 Bad Gateway</h1></body></html>\n");
    QTest::newRow("random 4 KiB") << randomBytes(4096, 7);
    QTest::newRow("end record cut off") << good.left(z.endRecord);
    QTest::newRow("signature only at the very end") << good.left(z.endRecord + 19);
    QTest::newRow("local headers only") << good.left(z.directoryOffset);
}

void TestUnzip::noEndRecord()
{
    QFETCH(QByteArray, bytes);
    ZipReport report;
    QVERIFY(extractBytes(bytes, &report).isEmpty());
    QVERIFY(!report.endRecord);
    QCOMPARE(report.entries, 0);
    QCOMPARE(readDirectoryFromBuffer(bytes.constData(), bytes.size()).size, 0u);
}

// Entries ending in '/' (and empty names) are directories and skipped; the
// directory part of a file is its name before the last '/'.
void TestUnzip::directoryParts_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<bool>("isFile");
    QTest::addColumn<QString>("dir");
    QTest::newRow("directory") << QByteArray("data/") << false << QString();
    QTest::newRow("nested directory") << QByteArray("data/sub/") << false << QString();
    QTest::newRow("empty name") << QByteArray() << false << QString();
    QTest::newRow("file in directory") << QByteArray("data/a.dat") << true << "data";
    QTest::newRow("top-level file") << QByteArray("a.dat") << true << QString();
    QTest::newRow("two levels") << QByteArray("x/y/z.dat") << true << "x/y";
    QTest::newRow("leading slash") << QByteArray("/a.dat") << true << QString();
    QTest::newRow("utf-8") << QStringLiteral("試料/データ.dat").toUtf8() << true << QStringLiteral("試料");
    QTest::newRow("511 bytes") << QByteArray(507, 'n') + ".dat" << true << QString();
}

void TestUnzip::directoryParts()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, isFile);
    QFETCH(QString, dir);
    ZipBuilder z;
    z.add("first.txt", "1", 0);
    z.add(name, isFile ? QByteArray("content") : QByteArray(), 0);
    z.add("last.txt", "3", 0);
    ZipReport report;
    const QList<ZipMember> members = extractBytes(z.build(), &report);
    QCOMPARE(report.entries, 3);
    QCOMPARE(report.directories, isFile ? 0 : 1);
    QCOMPARE(report.failed, 0);
    if (!isFile) {
        QCOMPARE(namesOf(members), QStringList({"first.txt", "last.txt"}));
        return;
    }
    QCOMPARE(members.size(), 3);
    QCOMPARE(members[1].name, QString::fromUtf8(name));
    QCOMPARE(members[1].dir, dir);
    QCOMPARE(members[1].data, QByteArray("content"));
}

// The same bytes stored and deflated give identical members; empty members
// give empty data under either method.
void TestUnzip::storedEqualsDeflated_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("text") << textBytes(2000);
    QTest::newRow("random 100 KiB") << randomBytes(100 * 1024, 11);
    QTest::newRow("zeros 1 MiB") << QByteArray(1 << 20, '\0');
}

void TestUnzip::storedEqualsDeflated()
{
    QFETCH(QByteArray, content);
    ZipBuilder z;
    z.add("stored.dat", content, 0);
    z.add("deflated.dat", content, 8);
    const QList<ZipMember> members = extractBytes(z.build());
    QCOMPARE(namesOf(members), QStringList({"stored.dat", "deflated.dat"}));
    QCOMPARE(members[0].data, content);
    QCOMPARE(members[1].data, members[0].data);
    QCOMPARE(members[1].data.isEmpty(), content.isEmpty());
}

// Local headers with zero sizes and CRC (flag bit 3) and extra fields that
// differ between the local header and the directory.
void TestUnzip::dataDescriptors()
{
    ZipBuilder z;
    z.add("a.dat", textBytes(300));
    z.add("b.dat", randomBytes(777, 3), 0);
    z.add("c.dat", QByteArray());
    for (ZipBuilder::Entry &e : z.entries) {
        e.descriptor = true;
        e.localExtra = QByteArray(28, 'L');
        e.centralExtra = QByteArray(5, 'C');
        e.entryComment = "entry comment";
    }
    const QList<ZipMember> members = extractBytes(z.build());
    QCOMPARE(namesOf(members), QStringList({"a.dat", "b.dat", "c.dat"}));
    QCOMPARE(members[0].data, textBytes(300));
    QCOMPARE(members[1].data, randomBytes(777, 3));
    QVERIFY(members[2].data.isEmpty());
}

// Each kind of damage to the middle member b of a, b, c. Where the position
// of c is still known, c extracts; a always does.
// Each damage leaves one member out (or cuts the walk), named with its own
// reason; its neighbours still extract.
void TestUnzip::damaged_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("failed");
    QTest::addColumn<QString>("reason"); // of the member left out; empty: none
    const QStringList ac = {"a.dat", "c.dat"};
    const auto row = [&ac](const char *name, const char *damage, const char *reason) {
        QTest::newRow(name) << damage << ac << 1 << reason;
    };
    row("wrong CRC", "crc", "CRC mismatch");
    row("encrypted", "encrypted", "encrypted");
    row("ZIP64 sizes", "zip64", "ZIP64 not supported");
    row("0xFFFFFFFF offset", "zip64offset", "ZIP64 not supported");
    row("directory signature", "dirsig", "damaged directory entry");
    row("local signature", "localsig", "no local header at its offset");
    row("unsupported method", "method", "compression method 12 not supported");
    row("stored sizes differ", "storedsizes", "impossible size");
    row("name of 512 bytes", "longname", "name longer than 511 bytes");
    row("NUL in the name", "nul", "NUL in its name");
    row("uncompressed above 512 MiB", "huge", "larger than 512 MiB");
    row("uncompressed impossible for its stream", "ratio", "impossible size");
    row("compressed size beyond the file", "beyond", "impossible size");
    row("local offset beyond the file", "offset", "no local header at its offset");
    row("local name length beyond the file", "localname", "impossible size");
    row("uncompressed size too large", "larger", "damaged compressed data");
    row("uncompressed size too small", "smaller", "damaged compressed data");
    row("corrupt deflate stream", "stream", "damaged compressed data");
    row("truncated deflate stream", "truncated", "damaged compressed data");
    QTest::newRow("name runs past the directory")
        << "namepast" << QStringList({"a.dat"}) << 1 << "damaged directory entry";
    QTest::newRow("directory cut inside c")
        << "cutdir" << QStringList({"a.dat", "b.dat"}) << 1 << "damaged directory entry";
    QTest::newRow("directory offset beyond the file") << "diroffset" << QStringList() << 0 << "";
    QTest::newRow("directory size beyond the file")
        << "dirsize" << QStringList({"a.dat", "b.dat", "c.dat"}) << 1 << "damaged directory entry";
}

void TestUnzip::damaged()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, names);
    QFETCH(int, failed);
    QFETCH(QString, reason);
    ZipBuilder z = threeMembers();
    if (damage == QLatin1String("storedsizes"))
        z.entries[1].method = 0;
    if (damage == QLatin1String("longname"))
        z.entries[1].name = QByteArray(512, 'n');
    if (damage == QLatin1String("nul"))
        z.entries[1].name = QByteArray("b.dat\0.exe", 10);
    QByteArray a = z.build();
    const ZipBuilder::Layout &b = z.layout[1];
    const int cd = b.centralEntry;
    if (damage == QLatin1String("crc"))
        a[cd + 16] = char(a[cd + 16] ^ 0x01);
    else if (damage == QLatin1String("encrypted"))
        ZipBuilder::set16(a, cd + 8, 0x0801);
    else if (damage == QLatin1String("zip64"))
        ZipBuilder::set32(a, cd + 24, 0xffffffffu);
    else if (damage == QLatin1String("zip64offset"))
        ZipBuilder::set32(a, cd + 42, 0xffffffffu);
    else if (damage == QLatin1String("dirsig"))
        a[cd + 2] = 'X';
    else if (damage == QLatin1String("localsig"))
        a[b.localHeader + 3] = 'X';
    else if (damage == QLatin1String("method"))
        ZipBuilder::set16(a, cd + 10, 12);
    else if (damage == QLatin1String("storedsizes"))
        ZipBuilder::set32(a, cd + 24, quint32(z.entries[1].data.size() + 1));
    else if (damage == QLatin1String("huge"))
        ZipBuilder::set32(a, cd + 24, ZIP_MAX_MEMBER_SIZE + 1);
    else if (damage == QLatin1String("ratio"))
        ZipBuilder::set32(a, cd + 24, quint32(b.compressedSize) * 1033u);
    else if (damage == QLatin1String("beyond"))
        ZipBuilder::set32(a, cd + 20, quint32(a.size()));
    else if (damage == QLatin1String("offset"))
        ZipBuilder::set32(a, cd + 42, quint32(a.size() - 10));
    else if (damage == QLatin1String("localname"))
        ZipBuilder::set16(a, b.localHeader + 26, 0xffff);
    else if (damage == QLatin1String("larger"))
        ZipBuilder::set32(a, cd + 24, quint32(z.entries[1].data.size() + 1));
    else if (damage == QLatin1String("smaller"))
        ZipBuilder::set32(a, cd + 24, quint32(z.entries[1].data.size() - 1));
    else if (damage == QLatin1String("stream"))
        a[b.dataStart] = char(0xff); // reserved block type 3
    else if (damage == QLatin1String("truncated"))
        ZipBuilder::set32(a, cd + 20, quint32(b.compressedSize / 2));
    else if (damage == QLatin1String("namepast"))
        ZipBuilder::set16(a, cd + 28, 500); // below the name limit, past the directory end
    else if (damage == QLatin1String("cutdir"))
        ZipBuilder::set32(a, z.endRecord + 12, quint32(z.layout[2].centralEntry - z.directoryOffset + 30));
    else if (damage == QLatin1String("diroffset"))
        ZipBuilder::set32(a, z.endRecord + 16, quint32(a.size() + 100));
    else if (damage == QLatin1String("dirsize"))
        ZipBuilder::set32(a, z.endRecord + 12, 0xfffffff0u);
    else if (damage != QLatin1String("longname") && damage != QLatin1String("nul")) // the name is the damage there
        QFAIL("unknown damage");

    ZipReport report;
    const QList<ZipMember> members = extractBytes(a, &report);
    QCOMPARE(namesOf(members), names);
    QCOMPARE(report.failed, failed);
    QCOMPARE(int(report.failures.size()), failed);
    if (!reason.isEmpty())
        QCOMPARE(zipMemberProblemText(report.failures.first()), reason);
    QCOMPARE(report.directoryCut, damage == QLatin1String("diroffset") || damage == QLatin1String("dirsize"));
    for (const ZipMember &m : members)
        QCOMPARE(m.data,
                 z.entries[m.name == QLatin1String("a.dat")       ? 0
                               : m.name == QLatin1String("b.dat") ? 1
                                                                  : 2]
                     .data);
}

// An archive that needs ZIP64 records (0xFFFFFFFF or 0xFFFF in its end
// record) is named as such; one with ZIP64 records whose 32-bit fields are
// true is read without them.
void TestUnzip::zip64Archive_data()
{
    QTest::addColumn<int>("field"); // offset in the end record; -1: none
    QTest::addColumn<quint32>("value");
    QTest::addColumn<bool>("zip64");
    QTest::newRow("directory offset") << 16 << 0xffffffffu << true;
    QTest::newRow("directory size") << 12 << 0xffffffffu << true;
    QTest::newRow("entries") << 10 << 0xffffu << true;
    QTest::newRow("locator, true 32-bit fields") << -1 << 0u << false;
}

void TestUnzip::zip64Archive()
{
    QFETCH(int, field);
    QFETCH(quint32, value);
    QFETCH(bool, zip64);
    ZipBuilder z = threeMembers();
    QByteArray a = z.build();
    if (field == 10) {
        ZipBuilder::set16(a, z.endRecord + field, value);
    } else if (field >= 0) {
        ZipBuilder::set32(a, z.endRecord + field, value);
    } else {
        QByteArray records("PK\x06\x06", 4); // a ZIP64 end record and its locator
        records += QByteArray(52, '\0');
        records += QByteArray("PK\x06\x07", 4) + QByteArray(16, '\0');
        a.insert(z.endRecord, records);
    }
    ZipReport report;
    const QList<ZipMember> members = extractBytes(a, &report);
    QVERIFY(report.endRecord);
    QCOMPARE(report.zip64, zip64);
    QCOMPARE(namesOf(members), zip64 ? QStringList() : QStringList({"a.dat", "b.dat", "c.dat"}));
}

void TestUnzip::report()
{
    const QByteArray archive = fileBytes(QStringLiteral(KX_TEST_DATA_DIR "/infozip.zip"));
    ZipReport report;
    const QList<ZipMember> members = extractBytes(archive, &report);
    QVERIFY(report.endRecord);
    QCOMPARE(report.entries, 8);
    QCOMPARE(report.directories, 3);
    QCOMPARE(report.failed, 0);
    QCOMPARE(report.overlapping, 0);
    QCOMPARE(report.overLimit, 0);
    QCOMPARE(members.size(), 5);
    QCOMPARE(ZipLimits().maxArchiveBytes, quint64(1) << 30);
}

// The directory read from a file is an own copy of exactly the recorded size.
void TestUnzip::readDirectoryFromFile()
{
    const QString path = QStringLiteral(KX_TEST_DATA_DIR "/py_deflated.zip");
    const QByteArray archive = fileBytes(path);
    const ZipDirectory dir = readDirectory(path);
    QVERIFY(dir.size > 0);
    QCOMPARE(dir.bytes.size(), qsizetype(dir.size));
    // End record without comment: the directory ends where the record starts.
    const qsizetype end = archive.size() - 22;
    QCOMPARE(archive.mid(end, 4), QByteArray("PK\x05\x06", 4));
    QCOMPARE(dir.bytes, archive.mid(end - dir.size, dir.size));
}

void TestUnzip::extractMemberFromFile()
{
    const QString path = QStringLiteral(KX_TEST_DATA_DIR "/py_deflated.zip");
    const ZipDirectory dir = readDirectory(path);
    QVERIFY(dir.size >= sizeof(ZipCentralDirEntry));
    // The second entry is data/ and the third data/cu_foil.dat; walk to it.
    qsizetype p = 0;
    ZipCentralDirEntry entry;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(p + qsizetype(sizeof entry) <= qsizetype(dir.size));
        std::memcpy(&entry, dir.bytes.constData() + p, sizeof entry);
        QCOMPARE(entry.Signature.Get(), ZIP_SIGNATURE_CENTRALDIR32);
        if (i < 2)
            p += sizeof entry + entry.NameLength.Get() + entry.ExtraLength.Get() + entry.CommentLength.Get();
    }
    const QByteArray name = dir.bytes.mid(p + sizeof entry, entry.NameLength.Get());
    QCOMPARE(name, QByteArray("data/cu_foil.dat"));
    ZipMember m;
    m.dir = "untouched";
    QVERIFY(extractMember(path, entry, "other/name.dat", m));
    QCOMPARE(m.name, QStringLiteral("other/name.dat"));
    QCOMPARE(m.dir, QStringLiteral("untouched"));
    QCOMPARE(m.data, fileBytes(QStringLiteral(KX_TEST_DATA_DIR "/src/data/cu_foil.dat")));

    ZipCentralDirEntry bad = entry;
    bad.Crc32.b[0] ^= 1;
    ZipMember n;
    QVERIFY(!extractMember(path, bad, "x", n));
    QVERIFY(n.name.isEmpty() && n.data.isEmpty());
}

void TestUnzip::missingFile()
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + "/absent.zip";
    QCOMPARE(readDirectory(path).size, 0u);
    QList<ZipMember> out;
    out.append(ZipMember{"kept", QString(), "bytes"});
    ZipReport report;
    report.entries = 99;
    extractAll(path, out, &report);
    QCOMPARE(out.size(), 1); // appended to, never cleared
    QCOMPARE(out[0].name, QStringLiteral("kept"));
    QCOMPARE(report.entries, 0);
    QVERIFY(!report.endRecord);
    // An empty file and a directory behave the same way.
    QFile empty(tmp.path() + "/empty.zip");
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    extractAll(empty.fileName(), out);
    extractAll(tmp.path(), out);
    QCOMPARE(out.size(), 1);
}

// A file name with a Latin-1 letter outside ASCII reads like any other.
void TestUnzip::latin1Path()
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/zipped-caf\u00e9.zip");
    ZipBuilder z = threeMembers();
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(z.build());
    f.close();
    QList<ZipMember> out;
    extractAll(path, out);
    QCOMPARE(namesOf(out), QStringList({"a.dat", "b.dat", "c.dat"}));
}

// The user's folders may have any name: a path with Japanese directory and
// file names reads like any other.
void TestUnzip::unicodePath()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString dir = tmp.path() + QStringLiteral("/試料データ");
    QVERIFY(QDir().mkpath(dir));
    const QString path = dir + QStringLiteral("/作品-1.zip");
    ZipBuilder z = threeMembers();
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(z.build());
    f.close();
    QList<ZipMember> out;
    ZipReport report;
    extractAll(path, out, &report);
    QCOMPARE(namesOf(out), QStringList({"a.dat", "b.dat", "c.dat"}));
    QVERIFY(report.endRecord);
    const ZipDirectory directory = readDirectory(path);
    QCOMPARE(directory.size, quint32(z.endRecord - z.directoryOffset));
    ZipCentralDirEntry entry;
    std::memcpy(&entry, directory.bytes.constData(), sizeof entry);
    ZipMember m;
    QVERIFY(extractMember(path, entry, "a.dat", m));
    QCOMPARE(m.data, z.entries[0].data);
}

// An entry whose data overlaps an earlier entry's is left out: an archive
// cannot make one stored stream count many times (a few kilobytes that
// would expand to gigabytes).
void TestUnzip::overlappingEntries_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("overlapping");
    QTest::newRow("nine copies of one member") << "copies" << QStringList({"a.dat"}) << 9;
    QTest::newRow("member inside a stored member") << "nested" << QStringList({"outer.dat", "after.dat"}) << 1;
    QTest::newRow("copy of a damaged member") << "damaged" << QStringList({"after.dat"}) << 1;
}

void TestUnzip::overlappingEntries()
{
    QFETCH(QString, layout);
    QFETCH(QStringList, names);
    QFETCH(int, overlapping);
    ZipBuilder z;
    if (layout == QLatin1String("copies")) {
        z.add("a.dat", QByteArray(1 << 20, 'a'));
        for (int i = 1; i <= 9; ++i) {
            z.add("copy" + QByteArray::number(i) + ".dat", QByteArray());
            z.entries.last().sameDataAs = 0;
        }
    } else {
        ZipBuilder::Entry inner;
        inner.name = "inner.dat";
        inner.data = textBytes(40);
        z.add("outer.dat", ZipBuilder::localBytes(inner), 0);
        z.entries.append(inner);
        z.entries.last().insideDataOf = 0;
        z.add("after.dat", textBytes(10));
    }
    QByteArray archive = z.build();
    if (layout == QLatin1String("damaged")) // outer.dat fails its CRC check; inner.dat still overlaps it
        archive[z.layout[0].centralEntry + 16] = char(archive[z.layout[0].centralEntry + 16] ^ 1);
    ZipReport report;
    const QList<ZipMember> members = extractBytes(archive, &report);
    QCOMPARE(namesOf(members), names);
    QCOMPARE(report.overlapping, overlapping);
    QCOMPARE(report.failed, z.entries.size() - names.size());
    QCOMPARE(report.entries, z.entries.size());
    qsizetype total = 0;
    for (const ZipMember &m : members)
        total += m.data.size();
    QCOMPARE(report.extractedBytes, quint64(total));
}

// The members of one archive together stay within the limit: an entry that
// would take the total above it is left out unread, later smaller ones may
// still fit. The limit counts every member read, whether it then passes its
// checks or not.
void TestUnzip::archiveLimit_data()
{
    QTest::addColumn<quint64>("limit");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<int>("badCrc"); // index of a member with a wrong CRC, -1 for none
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("overLimit");
    QTest::newRow("third is too much, fourth fits")
        << quint64(250) << QList<int>{100, 100, 100, 20} << -1 << QStringList({"m0", "m1", "m3"}) << 1;
    QTest::newRow("exactly the limit") << quint64(320) << QList<int>{100, 100, 100, 20} << -1
                                       << QStringList({"m0", "m1", "m2", "m3"}) << 0;
    QTest::newRow("limit 0 keeps empty members")
        << quint64(0) << QList<int>{0, 5, 0} << -1 << QStringList({"m0", "m2"}) << 1;
    QTest::newRow("a failed member counts") << quint64(150) << QList<int>{100, 100} << 0 << QStringList() << 1;
    QTest::newRow("one member above the limit") << quint64(99) << QList<int>{100} << -1 << QStringList() << 1;
}

void TestUnzip::archiveLimit()
{
    QFETCH(quint64, limit);
    QFETCH(QList<int>, sizes);
    QFETCH(int, badCrc);
    QFETCH(QStringList, names);
    QFETCH(int, overLimit);
    ZipBuilder z;
    for (int i = 0; i < sizes.size(); ++i)
        z.add("m" + QByteArray::number(i), randomBytes(sizes[i], unsigned(i)), i % 2 ? 0 : 8);
    QByteArray archive = z.build();
    if (badCrc >= 0)
        archive[z.layout[badCrc].centralEntry + 16] = char(archive[z.layout[badCrc].centralEntry + 16] ^ 1);
    ZipLimits limits;
    limits.maxArchiveBytes = limit;
    QList<ZipMember> out;
    ZipReport report;
    extractAllFromBuffer(archive.constData(), archive.size(), out, &report, limits);
    QCOMPARE(namesOf(out), names);
    QCOMPARE(report.overLimit, overLimit);
    QCOMPARE(report.failed, sizes.size() - names.size());
    quint64 total = 0;
    for (const ZipMember &m : out)
        total += quint64(m.data.size());
    QCOMPARE(report.extractedBytes, total);
    QVERIFY(total <= limit);
}

void TestUnzip::inflateMemberCases_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("destSize");
    QTest::addColumn<bool>("ok");
    const QByteArray text = textBytes(100);
    const QByteArray packed = ZipBuilder::deflateRaw(text);
    QTest::newRow("exact size") << packed << int(text.size()) << true;
    QTest::newRow("buffer one byte short") << packed << int(text.size() - 1) << false;
    QTest::newRow("buffer one byte long") << packed << int(text.size() + 1) << false;
    QTest::newRow("stream cut") << packed.left(packed.size() - 3) << int(text.size()) << false;
    QTest::newRow("trailing bytes after the stream") << packed + "garbage" << int(text.size()) << true;
    QTest::newRow("empty stream") << ZipBuilder::deflateRaw(QByteArray()) << 0 << true;
    QTest::newRow("no input") << QByteArray() << 0 << false;
    QTest::newRow("zlib header instead of raw") << QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8) << 0 << false;
}

void TestUnzip::inflateMemberCases()
{
    QFETCH(QByteArray, source);
    QFETCH(int, destSize);
    QFETCH(bool, ok);
    QByteArray dest(destSize, '\0');
    QCOMPARE(inflateMember(source, dest), ok);
    if (ok)
        QCOMPARE(dest, textBytes(100).left(destSize));
}

// The member check's CRC-32 must give zlib's value for every length and
// alignment, on both sides of the 16- and 64-byte steps of the fast path.
void TestUnzip::crcMatchesZlib_data()
{
    QTest::addColumn<int>("length");
    for (int n : {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 81, 127, 128, 129, 1000, 4097, 100003})
        QTest::addRow("%d bytes", n) << n;
}

void TestUnzip::crcMatchesZlib()
{
    QFETCH(int, length);
    const QByteArray bytes = randomBytes(length + 3, unsigned(length));
    for (int offset = 0; offset < 3; ++offset) {
        const char *p = bytes.constData() + offset;
        const quint32 expected = quint32(crc32(0, reinterpret_cast<const Bytef *>(p), uInt(length)));
        QCOMPARE(memberCrc32(p, length), expected);
    }
    QCOMPARE(memberCrc32(QByteArray(length, '\0').constData(), length),
             quint32(crc32(0, reinterpret_cast<const Bytef *>(QByteArray(length, '\0').constData()), uInt(length))));
}

QTEST_GUILESS_MAIN(TestUnzip)
#include "tst_unzip.moc"
