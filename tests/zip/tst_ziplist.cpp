// kestix-xafs zip-list: rows, escapes, exit codes and messages, run as the
// user runs it.
#include "comLib/unzip.h"
#include "testsupport/zipbuilder.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Runs the command-line program as a child process and checks its exit code, standard output and
// standard error, with nothing called in-process except a CRC helper for expected values. Most
// tests assemble an archive in memory with ZipBuilder, some then patch header bytes at offsets
// taken from its layout after build(), and the result goes through write() into a shared temporary
// directory and on to run(). The cases expect code 0 when every file entry is listed, 1 when the
// archive or some entries fail, and 2 for bad arguments. Rows are counted by newlines, so the
// header adds one.
class TestZipList : public QObject
{
    Q_OBJECT

    struct Run
    {
        // Stays -1 when the child cannot start or crashes. No test expects that value, so both
        // cases fail at the exit code comparison.
        int code = -1;
        QString out;
        QString err;
    };

    static Run run(const QStringList &args, const QByteArray &input = QByteArray())
    {
        QProcess p;
        p.start(QStringLiteral(KX_CLI_PATH), QStringList{"zip-list"} + args);
        if (!p.waitForStarted())
            return Run();
        p.write(input);
        // Gives the child end-of-file once the input is written; without it, a child reading the
        // archive from standard input would keep waiting for more.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        Run r;
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Returns the full path, or an empty string if the file cannot be opened or is written short.
    // The QFile is closed on return, so its data is flushed before the child opens it.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }

    QTemporaryDir tmp;
    const QString header = QStringLiteral("name\tdir\tsize_bytes\tcrc32\n");

private slots:
    void listsFixture();
    void damagedMemberLeftOut();
    void failures_data();
    void failures();
    void controlCharactersEscaped();
    void standardInput();
    void overlappingEntriesReadOnce();
    void limitOption_data();
    void limitOption();
};

void TestZipList::listsFixture()
{
    const Run r = run({QStringLiteral(KX_TEST_DATA_DIR "/infozip.zip")});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.err, QString());
    // A top-level member has an empty dir column, hence the two tabs in a row after readme.txt.
    // The CRC is always eight hex digits, so an empty file shows 00000000.
    QCOMPARE(r.out,
             header +
                 QStringLiteral("readme.txt\t\t34\td3326741\n"
                                "data/empty.dat\tdata\t0\t00000000\n"
                                "data/cu_foil.dat\tdata\t6824\t4da6107f\n"
                                "data/sub/noise.bin\tdata/sub\t3000\t9f66c55f\n"
                                "試料/メタ.json\t試料\t20\tad955e6b\n"));
}

void TestZipList::damagedMemberLeftOut()
{
    ZipBuilder z;
    z.add("a.dat", "alpha alpha alpha");
    z.add("dir/", QByteArray(), 0);
    z.add("b.dat", "bravo");
    z.add("c.dat", "charlie", 0);
    QByteArray a = z.build();
    // Offset 16 of a central directory entry holds the CRC-32. Index 2 is b.dat because the dir/
    // entry takes index 1; that directory is neither listed nor counted in the "1 of 3" below.
    a[z.layout[2].centralEntry + 16] = char(a[z.layout[2].centralEntry + 16] ^ 0x40);
    const Run r = run({write("damaged.zip", a)});
    QCOMPARE(r.code, 1);
    const QStringList rows = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The header plus a.dat and c.dat: a bad member in the middle must not stop the ones after it.
    QCOMPARE(rows.size(), 3);
    QVERIFY(rows[1].startsWith(QLatin1String("a.dat\t\t17\t")));
    QCOMPARE(rows[2], QStringLiteral("c.dat\t\t7\t%1").arg(memberCrc32("charlie", 7), 8, 16, QLatin1Char('0')));
    QVERIFY2(r.err.contains(QLatin1String("damaged.zip: 1 of 3 file entries left out")), qPrintable(r.err));
}

// Every failure prints the header and the members that did extract (none
// unless a row says otherwise); the message names the file.
void TestZipList::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("content"); // written to the file named by args[0] when not empty
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("rows");
    // Empty content means no file is written, so the path really is absent. The full path can be
    // built here because the data function and the test share the same tmp.
    QTest::newRow("missing file") << QStringList{"absent.zip"} << QByteArray() << 1
                                  << "kestix-xafs zip-list: " + tmp.path() + "/absent.zip: no such file\n"
                                  << 0;
    QTest::newRow("error page") << QStringList{"page.zip"} << QByteArray("<html>Not found</html>") << 1
                                << "page.zip: not a ZIP archive" << 0;
    ZipBuilder z;
    z.add("a.dat", "x");
    // 65535 is the largest comment the 16-bit length field allows. With the four bytes of "tail",
    // the 22-byte end record starts 22 + 65535 + 4 = 65561 bytes before the end of the file, four
    // further than a valid archive can place it.
    z.comment = QByteArray(65535, 'c');
    QTest::newRow("comment of 65535 bytes and trailing bytes")
        << QStringList{"comment.zip"} << z.build() + "tail" << 1 << "comment.zip: not a ZIP archive" << 0;
    // Each left-out member is named with its reason.
    ZipBuilder three;
    three.add("a.dat", "aaaa");
    three.add("b.dat", "bbbb");
    three.add("c.dat", "cccc");
    QByteArray crc = three.build();
    crc[three.layout[1].centralEntry + 16] = char(crc[three.layout[1].centralEntry + 16] ^ 1);
    QTest::newRow("CRC mismatch") << QStringList{"crc.zip"} << crc << 1 << "crc.zip: 1 of 3 file entries left out: b.dat: CRC mismatch" << 2;
    QByteArray encrypted = three.build();
    // Offset 8 holds the flags: bit 0 marks the member as encrypted and 0x0800 marks its name as
    // UTF-8.
    ZipBuilder::set16(encrypted, three.layout[2].centralEntry + 8, 0x0801);
    QTest::newRow("encrypted") << QStringList{"enc.zip"} << encrypted << 1 << "enc.zip: 1 of 3 file entries left out: c.dat: encrypted" << 2;
    QByteArray zip64 = three.build();
    // Offset 20 is the compressed size, where all ones means that the real value is in a ZIP64
    // extra field.
    ZipBuilder::set32(zip64, three.layout[0].centralEntry + 20, 0xffffffffu);
    QTest::newRow("ZIP64 member") << QStringList{"z64.zip"} << zip64 << 1 << "z64.zip: 1 of 3 file entries left out: a.dat: ZIP64 not supported" << 2;
    QByteArray sizes = three.build();
    // Offset 24 is the uncompressed size; b.dat really holds 4 bytes.
    ZipBuilder::set32(sizes, three.layout[1].centralEntry + 24, 100000u); // far beyond what its bytes inflate to
    QTest::newRow("impossible size") << QStringList{"size.zip"} << sizes << 1 << "size.zip: 1 of 3 file entries left out: b.dat: impossible size"
                                     << 2;
    ZipBuilder cut;
    cut.add("a.dat", "x");
    QByteArray cutBytes = cut.build();
    // Offset 12 of the end record is the directory size. The entry itself is intact, so a.dat is
    // still listed and one row is expected beside the error.
    ZipBuilder::set32(cutBytes, cut.endRecord + 12, 0x10000); // recorded directory size beyond the file
    QTest::newRow("directory cut short") << QStringList{"cut.zip"} << cutBytes << 1
                                         << "cut.zip: the central directory reaches past the end of the file" << 1;
    QTest::newRow("no argument") << QStringList() << QByteArray() << 2
                                 << "Usage: kestix-xafs zip-list [--limit BYTES] ARCHIVE" << 0;
    QTest::newRow("two archives") << QStringList{"a.zip", "b.zip"} << QByteArray() << 2 << "Usage:" << 0;
    QTest::newRow("option") << QStringList{"--all"} << QByteArray() << 2 << "Usage:" << 0;
}

void TestZipList::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, content);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(int, rows);
    QStringList argv = args;
    // Only the first argument becomes a path in tmp; options such as --all pass through unchanged.
    if (!argv.isEmpty() && !argv.first().startsWith(QLatin1Char('-')))
        argv[0] = content.isEmpty() ? tmp.path() + QLatin1Char('/') + argv[0] : write(argv[0], content);
    const Run r = run(argv);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Wrong usage prints nothing on standard output, not even the header.
    if (code == 2) {
        QCOMPARE(r.out, QString());
        return;
    }
    QVERIFY(r.out.startsWith(header));
    QCOMPARE(r.out.count(QLatin1Char('\n')), 1 + rows);
}

// A member name may hold tabs or line breaks; they must not break the rows.
void TestZipList::controlCharactersEscaped()
{
    ZipBuilder z;
    z.add("a\tb\nc\x01.dat", "1");
    // A member that is itself named .zip and has no bytes is still listed as an ordinary file.
    z.add("empty.zip", QByteArray());
    const Run r = run({write("names.zip", z.build())});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, header + QStringLiteral("a\\tb\\nc\\x01.dat\t\t1\t83dcefb7\nempty.zip\t\t0\t00000000\n"));
}

void TestZipList::standardInput()
{
    QFile f(QStringLiteral(KX_TEST_DATA_DIR "/py_deflated.zip"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const Run r = run({"-"}, f.readAll());
    QCOMPARE(r.code, 0);
    // The header and five members.
    QCOMPARE(r.out.count(QLatin1Char('\n')), 6);
    QVERIFY(r.out.contains(QLatin1String("data/cu_foil.dat\tdata\t6824\t4da6107f\n")));
}

// A 100 KB archive whose 40 directory entries all point at one member of
// 100 MB: the member is extracted once, the other 39 are left out as
// overlapping, and the tool says so.
void TestZipList::overlappingEntriesReadOnce()
{
    ZipBuilder z;
    z.add("big.dat", QByteArray(100 * 1000 * 1000, '\0'));
    // Zeros deflate at roughly 1000 to 1, so 100 MB shrinks to about 100 KB, within the size check
    // below.
    z.entries.last().level = 9;
    for (int i = 1; i < 40; ++i) {
        z.add("big" + QByteArray::number(i) + ".dat", QByteArray());
        // Points this entry at the data of entry 0 instead of storing its own, so the directory
        // grows while the data does not.
        z.entries.last().sameDataAs = 0;
    }
    const QByteArray archive = z.build();
    QVERIFY(archive.size() < 200 * 1000);
    const Run r = run({write("overlap.zip", archive)});
    QCOMPARE(r.code, 1);
    QCOMPARE(
        r.out,
        header +
            QStringLiteral("big.dat\t\t100000000\t%1\n")
                .arg(memberCrc32(z.entries[0].data.constData(), z.entries[0].data.size()), 8, 16, QLatin1Char('0')));
    // One line for the one problem, with its cause.
    QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    QVERIFY2(r.err.contains(QLatin1String("39 of 40 file entries left out")), qPrintable(r.err));
    // 39 entries are left out and 34 are summed up here, which leaves five outside the summary.
    QVERIFY2(r.err.contains(QLatin1String("and 34 more: data overlapping another member's")), qPrintable(r.err));
}

void TestZipList::limitOption_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message");
    // The limit applies to the running total, not to each member: a.dat and b.dat reach 200 bytes,
    // and c.dat would make 300, over 250. The next row shows that a total exactly equal to the
    // limit is accepted.
    QTest::newRow("--limit 250") << QStringList{"--limit", "250"} << 1 << 2
                                 << "1 of 3 file entries left out: c.dat: over the archive's limit of 250 bytes";
    QTest::newRow("--limit=300") << QStringList{"--limit=300"} << 0 << 3 << "";
    QTest::newRow("default") << QStringList() << 0 << 3 << "";
    QTest::newRow("not a number") << QStringList{"--limit", "lots"} << 2 << 0 << "--limit needs a number of bytes";
    // limitOption() appends the archive path, so the path lands where the number belongs and is
    // rejected as one.
    QTest::newRow("no value") << QStringList{"--limit"} << 2 << 0 << "--limit needs a number of bytes";
}

void TestZipList::limitOption()
{
    QFETCH(QStringList, options);
    QFETCH(int, code);
    QFETCH(int, rows);
    QFETCH(QString, message);
    ZipBuilder z;
    for (const char *name : {"a.dat", "b.dat", "c.dat"})
        z.add(name, QByteArray(100, name[0]));
    const Run r = run(options + QStringList{write("three.zip", z.build())});
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    if (code == 2)
        return;
    QCOMPARE(r.out.count(QLatin1Char('\n')), 1 + rows);
}

// Starts a QCoreApplication without the GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestZipList)
#include "tst_ziplist.moc"
