// Reading a work without widgets: file names, metadata layouts and their
// recognition, data-name guessing, the resolution's problem texts, log lines
// and error files, and the whole handling of one received body.
#include "elements/xraydata.h"
#include "spectrum/spectrum.h"
#include "tests/spectrum/synthetic.h"
#include "tests/work/workfixture.h"
#include "work/reading.h"
#include "work/resolve.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using namespace fixture;

namespace {

// Members for cases where just the names count. The one-byte body is a filler that holds no
// spectrum.
QList<ZipMember> membersNamed(const QStringList &names)
{
    QList<ZipMember> out;
    for (const QString &n : names)
        out.append({n, QString(), QByteArray("x")});
    return out;
}

// A file that is missing or cannot be opened gives empty bytes, so a comparison with non-empty
// bytes fails instead of the helper. Absent and empty look the same to the caller.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Follows a work from its catalog id to the spectrum. The first cases test the steps alone: names,
// URLs, tags, metadata layouts and data names. Then resolveMembers is run on member lists made by
// hand, and readReply on whole received bodies, which unpacks first and resolves afterwards. The
// last case sets up the edge of a local spectrum. Cases share the temporary folder and the rules
// from initTestCase, so each run that may write error files uses its own tag or folder.
class TestResolve : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // Filled once in initTestCase and not changed by the cases; readReply gets its copy through
    // the context.
    ResolveRules rules;

    QString dir() const { return tmp.path(); }

private slots:
    // Runs once before all cases. The deployment is configured before the rules are read, because
    // the rules are taken from that configuration. Swapped, the two checks at the end would meet
    // other rules.
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        loadBuiltInXrayData();
        configureDeployment(tmp.filePath(QStringLiteral("data")));
        rules = ResolveRules::configured();
        // Four rules, one for each of the layouts 0 to 3 in detectMetaType_data. A changed fixture
        // fails here, not in later cases that are harder to read.
        QCOMPARE(rules.metaRules.size(), 4);
        QCOMPARE(rules.metaTypeNames.at(2).displayName, QStringLiteral("Local Plain"));
    }

    void changeSuffix_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("expected");
        // The directory a/ goes first, then the last suffix is replaced: b.c.dat keeps "b.c" and
        // becomes b.c.json.
        QTest::newRow("directories dropped, last suffix only") << "a/b.c.dat"
                                                               << "json"
                                                               << "b.c.json";
        QTest::newRow("no suffix gains one") << "abc123"
                                             << "dat"
                                             << "abc123.dat";
        QTest::newRow("backslash separates too") << "a\\b.dat"
                                                 << "json"
                                                 << "b.json";
        // The ".." is dropped as a directory, so the name cannot lead out of the folder it is
        // later joined to.
        QTest::newRow("parent directory") << "../x"
                                          << "json"
                                          << "x.json";
        QTest::newRow("absolute") << "/etc/passwd"
                                  << "dat"
                                  << "passwd.dat";
        QTest::newRow("parentheses stay") << "sample(1).dat"
                                          << "txt"
                                          << "sample(1).txt";
    }
    void changeSuffix()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QFETCH(QString, expected);
        // The leading :: is needed, since the slot of the same name hides the free function inside
        // the class.
        QCOMPARE(::changeSuffix(name, suffix), expected);
    }

    void insertTag()
    {
        QCOMPARE(::insertTag(QStringLiteral("abc123.dat"), QStringLiteral("muE")), QStringLiteral("abc123-muE.dat"));
        // Directories are dropped here too, and the tag goes before the last suffix, so "x.y"
        // stays together.
        QCOMPARE(::insertTag(QStringLiteral("d/x.y.dat"), QStringLiteral("muE")), QStringLiteral("x.y-muE.dat"));
    }

    // Whatever the catalog id holds, a save lands directly in the data
    // directory or is refused.
    void saveNameOfHostileId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("saved"); // empty: refused
        QTest::newRow("plain") << "abc123"
                               << "abc123.json";
        // Accepted, not refused: changeSuffix has already cut the id down to x.json, which lies
        // directly in the folder.
        QTest::newRow("parent") << "../x"
                                << "x.json";
        QTest::newRow("absolute") << "/etc/x"
                                  << "x.json";
        QTest::newRow("sub directory") << "a/b"
                                       << "b.json";
        QTest::newRow("backslash") << "a\\b"
                                   << "b.json";
        QTest::newRow("dot dot") << ".."
                                 << "";
        QTest::newRow("dot") << "."
                             << "";
        QTest::newRow("empty") << ""
                               << "";
        // Nothing follows the last separator, so no name is left to save under, and "x" is not
        // taken in its place.
        QTest::newRow("trailing slash") << "x/"
                                        << "";
        // The length 3 is given because the text holds a NUL, which would otherwise end it after
        // "a".
        QTest::newRow("NUL") << QString::fromUtf16(u"a\u0000b", 3) << "";
        // With ".json" the name has 305 characters, more than the 255 bytes that common file
        // systems allow.
        QTest::newRow("300 characters") << QString(300, QLatin1Char('a')) << "";
    }
    void saveNameOfHostileId()
    {
        QFETCH(QString, id);
        QFETCH(QString, saved);
        // The same two steps as a save: first the id is reduced to a file name, then
        // fileInDirectory accepts or refuses it.
        const SavePath p = fileInDirectory(dir(), ::changeSuffix(id, QStringLiteral("json")));
        if (saved.isEmpty()) {
            // A refusal has three signs that belong together: ok() is false, the path is empty so
            // that it cannot be used by mistake, and the reason is given.
            QVERIFY(!p.ok());
            QVERIFY(p.path.isEmpty());
            QVERIFY(!p.refusal.isEmpty());
        } else {
            QVERIFY2(p.ok(), qPrintable(p.refusal));
            QCOMPARE(p.path, QDir(dir()).absoluteFilePath(saved));
        }
    }

    void downloadUrlIsOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("segment");
        QTest::newRow("plain") << "abc123"
                               << "abc123";
        // The dots may stay. Once the slash is %2F, "..%2Fx.zip" is one segment and no longer a
        // step to the parent.
        QTest::newRow("parent") << "../x"
                                << "..%2Fx";
        QTest::newRow("slash") << "a/b"
                               << "a%2Fb";
        // Unescaped, the ? would start a query and the # a fragment, and the rest of the id would
        // be missing from the path.
        QTest::newRow("space and query") << "a b?c#d"
                                         << "a%20b%3Fc%23d";
        QTest::newRow("backslash") << "a\\b"
                                   << "a%5Cb";
        QTest::newRow("empty") << ""
                               << "";
    }
    void downloadUrlIsOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QString, segment);
        const QString url = downloadUrl(QStringLiteral("http://127.0.0.1:1"), id);
        // A single arg call, so the %2 in a segment such as a%2Fb is not taken for another place
        // marker. A second arg call on the result would replace it.
        QCOMPARE(url, QStringLiteral("http://127.0.0.1:1/download_all/%1.zip").arg(segment));
        // The URL is parsed again and its path read fully encoded. This shows that the whole id
        // stayed in the path, with nothing lost to a query or fragment.
        const QString path = QUrl(url).path(QUrl::FullyEncoded);
        QCOMPARE(path, QStringLiteral("/download_all/%1.zip").arg(segment));
    }

    void fileSafeTag_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("safe");
        QTest::newRow("queue tag") << "Searcher-0-12"
                                   << "Searcher-0-12";
        // The slash is replaced and the dots stay, because ".._x" is an ordinary file name.
        QTest::newRow("slash") << "../x"
                               << ".._x";
        // Dots alone would name a directory, so the whole tag becomes "_". An empty tag does too,
        // which keeps the result from being empty.
        QTest::newRow("dots only") << ".."
                                   << "_";
        QTest::newRow("empty") << ""
                               << "_";
    }
    void fileSafeTag()
    {
        QFETCH(QString, tag);
        QFETCH(QString, safe);
        QCOMPARE(::fileSafeTag(tag), safe);
    }

    void valueAtPath()
    {
        const QJsonObject o = QJsonDocument::fromJson(R"({"a":{"b":{"c":"deep"},"s":"str","arr":[1,2]}})").object();
        QCOMPARE(::valueAtPath(o, QStringLiteral("a.b.c")).toString(), QStringLiteral("deep"));
        // A non-object stops the walk, even with parts left.
        QCOMPARE(::valueAtPath(o, QStringLiteral("a.s.more")).toString(), QStringLiteral("str"));
        // An array is no object either: the walk stops at "arr" and returns it, although "x" is
        // left.
        QVERIFY(::valueAtPath(o, QStringLiteral("a.arr.x")).isArray());
        // Every part an object: the last object.
        QVERIFY(::valueAtPath(o, QStringLiteral("a.b")).toObject().contains(QStringLiteral("c")));
        // A missing key differs from a walk that stopped early: the result is undefined, not the
        // last value found.
        QVERIFY(::valueAtPath(o, QStringLiteral("a.missing")).isUndefined());
    }

    void detectMetaType_data()
    {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<int>("layout");
        QTest::newRow("layout 0") << localMeta(QStringLiteral("guess"), QStringLiteral("a.dat")) << 0;
        QTest::newRow("layout 1") << filesMeta(QStringLiteral("a"), QStringLiteral("dat")) << 1;
        QTest::newRow("layout 2") << localMeta(QStringLiteral("plain"), QStringLiteral("a.dat")) << 2;
        QTest::newRow("layout 3") << processedMeta(QStringLiteral("r"), QStringLiteral("p")) << 3;
        // The same metadata as for layout 2 but in capitals. The patterns are matched with case,
        // so no layout fits and the result is -1.
        QTest::newRow("case-sensitive") << localMeta(QStringLiteral("PLAIN"), QStringLiteral("a.dat")) << -1;
        // The array contains a name that could match, but a pattern is tested against a string
        // value and not against the entries of an array.
        QTest::newRow("not a string") << QByteArray(R"({"schema":["files-v1"]})") << -1;
        // Text that is no JSON parses to a null document, whose object is empty, so no rule finds
        // a value.
        QTest::newRow("not JSON") << QByteArray("<html>") << -1;
    }
    void detectMetaType()
    {
        QFETCH(QByteArray, meta);
        QFETCH(int, layout);
        QCOMPARE(::detectMetaType(QJsonDocument::fromJson(meta).object(), rules.metaRules), layout);
    }

    void detectMetaTypeRuleOrderAndInvalidPattern()
    {
        const QJsonObject o = QJsonDocument::fromJson(R"({"k":"abc"})").object();
        // This list hides the member of the same name. "abc" fits both "b" and "a", so the first
        // matching rule in list order wins. The result is that rule's layout number, 5, and not
        // its position, 1.
        const QList<MetaRule> rules{{7, QStringLiteral("k"), QStringLiteral("(")},
                                    {5, QStringLiteral("k.below"), QStringLiteral("b")},
                                    {6, QStringLiteral("k"), QStringLiteral("a")}};
        // The invalid expression never matches; the string at "k" is tested
        // although the path names a part below it.
        QCOMPARE(::detectMetaType(o, rules), 5);
    }

    void metaTypeDisplayName()
    {
        QCOMPARE(::metaTypeDisplayName(1, rules.metaTypeNames), QStringLiteral("Files"));
        // Without an entry for -1 the name is "NONE"; an entry for -1, as in the next check,
        // replaces that text.
        QCOMPARE(::metaTypeDisplayName(-1, rules.metaTypeNames), QStringLiteral("NONE"));
        QCOMPARE(::metaTypeDisplayName(-1, {{-1, QStringLiteral("Unknown")}}), QStringLiteral("Unknown"));
    }

    void dataFileName_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<QString>("name");
        // guessed is set when a member with another suffix is taken for the stored name, fixed
        // when the stored name had parentheses that were turned into underscores.
        QTest::addColumn<bool>("guessed");
        QTest::addColumn<bool>("fixed");
        const auto guess = [](const char *n) { return localMeta(QStringLiteral("guess"), QString::fromUtf8(n)); };
        // The stored name is tried before other suffixes, so a.txt is passed over and neither flag
        // is set.
        QTest::newRow("0 as stored") << 0 << guess("a.dat") << QStringList{"a.dat", "a.txt"} << "a.dat" << false
                                     << false;
        QTest::newRow("0 txt") << 0 << guess("a.dat") << QStringList{"a.txt"} << "a.txt" << true << false;
        QTest::newRow("0 ex3") << 0 << guess("a.dat") << QStringList{"a.ex3"} << "a.ex3" << true << false;
        // Both repairs at once: sample(1).dat becomes sample_1_.dat, which is not a member, and
        // then the suffix txt finds sample_1_.txt.
        QTest::newRow("0 parentheses and txt")
            << 0 << guess("sample(1).dat") << QStringList{"sample_1_.txt"} << "sample_1_.txt" << true << true;
        QTest::newRow("0 parentheses only")
            << 0 << guess("s(1).dat") << QStringList{"s_1_.dat"} << "s_1_.dat" << false << true;
        // The name is empty but fixed stays true: the flag tells that the name was rewritten, not
        // that a member was found.
        QTest::newRow("0 parentheses, none") << 0 << guess("s(1).dat") << QStringList{"other"} << "" << false << true;
        QTest::newRow("0 none") << 0 << guess("a.dat") << QStringList{"b.dat"} << "" << false << false;
        // Layout 0 expects an array of names. A bare string gives no name, although a member of
        // that name is there.
        QTest::newRow("0 no array") << 0 << QByteArray(R"({"local":{"xafs_filename_list":"a.dat"}})")
                                    << QStringList{"a.dat"} << "" << false << false;
        // Layout 1 joins the name and its extension with a dot. The empty member list shows that
        // the result is not looked up among the members.
        QTest::newRow("1") << 1 << filesMeta(QStringLiteral("cu"), QStringLiteral("xmu")) << QStringList{} << "cu.xmu"
                           << false << false;
        QTest::newRow("1 no extension") << 1 << QByteArray(R"({"files":[{"file":[{"name":"cu"}]}]})") << QStringList{}
                                        << "" << false << false;
        QTest::newRow("2 not looked up") << 2 << localMeta(QStringLiteral("plain"), QStringLiteral("x.dat"))
                                         << QStringList{} << "x.dat" << false << false;
        // Of the two names the processed one, p.dat, is taken and not raw.dat. The next row gives
        // it as a plain string in an object, which is accepted too.
        QTest::newRow("3 array") << 3 << processedMeta(QStringLiteral("raw.dat"), QStringLiteral("p.dat"))
                                 << QStringList{} << "p.dat" << false << false;
        QTest::newRow("3 string") << 3 << QByteArray(R"({"local":{"xafs_filename_list":{"xafs_processed":"s.dat"}}})")
                                  << QStringList{} << "s.dat" << false << false;
        // An array with one entry holds no processed name, so the result is empty; the single
        // entry is not used instead.
        QTest::newRow("3 array of one") << 3 << QByteArray(R"({"local":{"xafs_filename_list":["only"]}})")
                                        << QStringList{} << "" << false << false;
        QTest::newRow("unknown layout") << -1 << guess("a.dat") << QStringList{"a.dat"} << "" << false << false;
    }
    void dataFileName()
    {
        QFETCH(int, layout);
        QFETCH(QByteArray, meta);
        QFETCH(QStringList, members);
        QFETCH(QString, name);
        QFETCH(bool, guessed);
        QFETCH(bool, fixed);
        // Fresh flags for each row: dataFileName reports through them, and the checks below rely
        // on their starting as false.
        DataNameFlags flags;
        QCOMPARE(::dataFileName(QJsonDocument::fromJson(meta).object(), layout, membersNamed(members), flags), name);
        QCOMPARE(flags.guessed, guessed);
        QCOMPARE(flags.fixed, fixed);
    }

    void noMetaMember()
    {
        const QList<ZipMember> members = membersNamed({QStringLiteral("readme.txt"), QStringLiteral("a.dat")});
        DataNameFlags flags;
        XafsSpectrum s;
        const Resolution r =
            resolveMembers(members, rules, {QStringLiteral("T-1"), QStringLiteral("w1"), dir()}, flags, s);
        // Without metadata the texts about its type and about the data name are left out. With an
        // unknown layout, the next case, there are four texts.
        QCOMPARE(r.problems, (QStringList{"No Meta", "No Data in Work"}));
        QCOMPARE(r.metaTypeLabel, QStringLiteral("No Meta"));
        QCOMPARE(r.metaIndex, -1);
        QCOMPARE(r.dataIndex, -1);
        QVERIFY(!r.dataOk);
        // The lines starting with # say what the search saw: an empty name, index -1, the work's
        // id and the names of the members.
        QCOMPARE(texts(r.lines),
                 (QStringList{"No Meta File is in Work: T-1 ", "# No guessing File Name : [] [-1]", "# in Work : -1 w1",
                              "# readme.txt, a.dat"}));
        // There was no metadata to keep, so no file may appear under this tag.
        QVERIFY(!QFile::exists(QDir(dir()).filePath(QStringLiteral("err-meta-T-1.json"))));
    }

    void unknownLayoutKeepsTheMetadata()
    {
        const QByteArray meta = localMeta(QStringLiteral("other"), QStringLiteral("a.dat"));
        // The member a.dat is there, but an unknown layout yields no data name, so nothing points
        // to it and the work counts as having no data.
        const QList<ZipMember> members{{metaName, QString(), meta}, {QStringLiteral("a.dat"), QString(), "1 2\n3 4\n"}};
        DataNameFlags flags;
        XafsSpectrum s;
        const Resolution r =
            resolveMembers(members, rules, {QStringLiteral("T-2"), QStringLiteral("w2"), dir()}, flags, s);
        QCOMPARE(r.problems,
                 (QStringList{"Unknown Meta Type", "No Data Name in Meta", "No Data Name Found in Work",
                              "No Data in Work"}));
        QCOMPARE(r.metaTypeLabel, QStringLiteral("NONE"));
        QCOMPARE(r.metaType, -1);
        // The metadata was found, at index 0, but not recognised, metaType -1. The two values must
        // not be mixed up.
        QCOMPARE(r.metaIndex, 0);
        QVERIFY(texts(r.lines).contains(QStringLiteral("Unknown Meta Type : T-2")));
        QVERIFY(texts(r.lines).contains(QStringLiteral("No Data Name Found in Meta: T-2 ")));
        // The bytes are kept exactly as received, so that the unknown layout can be looked at
        // later.
        QCOMPARE(fileBytes(QDir(dir()).filePath(QStringLiteral("err-meta-T-2.json"))), meta);
    }

    void unreadableDataGoesToErrDat()
    {
        const QByteArray bad("only one line, no numbers\n");
        const QList<ZipMember> members{
            {metaName, QString(), localMeta(QStringLiteral("plain"), QStringLiteral("a.dat"))},
            {QStringLiteral("a.dat"), QString(), bad}};
        DataNameFlags flags;
        XafsSpectrum s;
        const Resolution r =
            resolveMembers(members, rules, {QStringLiteral("T-3"), QStringLiteral("w3"), dir()}, flags, s);
        // One problem only: the layout and the data name were both found, and it is the reading of
        // the data that failed.
        QCOMPARE(r.problems, QStringList{"Can't Read Data"});
        QVERIFY(!r.dataOk);
        // The name is cleared although the index below stays, so an empty name does not mean that
        // no member was found.
        QVERIFY(r.dataName.isEmpty());
        QCOMPARE(r.dataIndex, 1); // still saved by Save Data
        QCOMPARE(r.metaTypeLabel, QStringLiteral("Local Plain"));
        const QStringList lines = texts(r.lines);
        QCOMPARE(lines, (QStringList{"Can't Read Data File in Work: T-3 : a.dat", "Writing err.dat"}));
        // Unlike err-meta-T-3.json, this file has no tag in its name, so a folder has one err.dat
        // for all downloads.
        QCOMPARE(fileBytes(QDir(dir()).filePath(QStringLiteral("err.dat"))), bad);
    }

    // After a retry the newest metadata member counts, while the oldest
    // member of the data name is read.
    void grownMemberList()
    {
        const QByteArray data = sampleBytes();
        // A missing sample file fails here and not later as unreadable data.
        QVERIFY(!data.isEmpty());
        // Positions 0 and 1 are from the first try, 2 and 3 from the retry. The old metadata has
        // an unknown layout and the new data is garbage, so taking the wrong member of either pair
        // would show.
        const QList<ZipMember> members{
            {metaName, QString(), localMeta(QStringLiteral("other"), sampleName)},
            {sampleName, QString(), data},
            {metaName, QString(), localMeta(QStringLiteral("plain"), sampleName)},
            {sampleName, QString(), QByteArray("garbage")},
        };
        DataNameFlags flags;
        XafsSpectrum s;
        const Resolution r =
            resolveMembers(members, rules, {QStringLiteral("T-4"), QStringLiteral("w4"), dir()}, flags, s);
        // The two 2s are different things: metaIndex is the position of the newer metadata in the
        // list, metaType the layout "plain".
        QCOMPARE(r.metaIndex, 2);
        QCOMPARE(r.metaType, 2);
        // The older data member, read well. Position 3 would have given unreadable data and a
        // problem text.
        QCOMPARE(r.dataIndex, 1);
        QVERIFY(r.dataOk);
        QVERIFY(r.problems.isEmpty());
        // A successful resolution logs nothing, so lines in the log mean that something was
        // missing or failed.
        QVERIFY(r.lines.isEmpty());
        QCOMPARE(r.dataName, sampleName);
    }

    void errorFileThatCannotBeWritten()
    {
        const QString missing = QDir(dir()).filePath(QStringLiteral("no/such/dir"));
        const QList<ZipMember> members{{metaName, QString(), QByteArray("{}")}};
        // The failure comes back as a log line, and the missing folders are not created.
        QCOMPARE(
            writeErrMeta(members, 0, QStringLiteral("T-5"), missing),
            QStringLiteral("!!!! Can't write : err-meta-T-5.json : cannot open the folder: No such file or directory"));
        // Index -1 means that there is no metadata. That is no failure, so the line is empty even
        // for a folder that does not exist.
        QVERIFY(writeErrMeta(members, -1, QStringLiteral("T-5"), missing).isEmpty());
    }

    // A link planted at a diagnostic file's name is not written through:
    // the file is refused and the link's target keeps its bytes.
    void linkPlantedAtTheDiagnosticFiles()
    {
        const QString victim = QDir(dir()).filePath(QStringLiteral("victim"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("precious");
        v.close();
        const QString folder = QDir(dir()).filePath(QStringLiteral("planted"));
        QVERIFY(QDir().mkpath(folder));
        for (const char *name : {"err.dat", "err-meta-T-6.json"})
            QVERIFY(QFile::link(victim, QDir(folder).filePath(QLatin1String(name))));
        // The layout is known and the data is not readable, so resolveMembers goes on to write
        // err.dat, where a link waits.
        const QList<ZipMember> members{
            {metaName, QString(), localMeta(QStringLiteral("plain"), QStringLiteral("a.dat"))},
            {QStringLiteral("a.dat"), QString(), QByteArray("no numbers here\n")}};
        // Called directly, because the resolution below has a known layout and so no reason to
        // keep the metadata.
        QCOMPARE(writeErrMeta(members, 0, QStringLiteral("T-6"), folder),
                 QStringLiteral("!!!! Can't write : err-meta-T-6.json : a link stands at the file"));
        DataNameFlags flags;
        XafsSpectrum s;
        const Resolution r =
            resolveMembers(members, rules, {QStringLiteral("T-6"), QStringLiteral("w6"), folder}, flags, s);
        // This line names the full path of the file, while the one for the metadata above gives
        // the bare file name.
        QVERIFY(texts(r.lines).contains(QStringLiteral("!!!! Can't write : %1/err.dat : a link stands at the file")
                                            .arg(QDir(folder).absolutePath())));
        // Checked after both attempts, so it covers both links, which point to the same file.
        QCOMPARE(fileBytes(victim), QByteArray("precious"));
    }

    // A reply with an error and an empty body: logged, nothing received,
    // grey with both problem texts.
    void errorReplyWithEmptyBody()
    {
        ReceivedBody reply;
        reply.networkError = 203;
        reply.errorString = QStringLiteral("Not Found");
        ReplyContext ctx;
        ctx.downloadTag = QStringLiteral("T-6");
        ctx.id = QStringLiteral("w6");
        ctx.rules = rules;
        ctx.workDir = dir();
        QList<ZipMember> members;
        DataNameFlags flags;
        XafsSpectrum s;
        const ReplyOutcome o = readReply(reply, ctx, members, flags, s);
        const QStringList lines = texts(o.lines);
        // Just the first three lines belong to the reply. The lines after them come from resolving
        // an empty member list, which noMetaMember covers.
        QCOMPARE(lines.mid(0, 3),
                 (QStringList{"Work : Reply Error : T-6 : 203", "Work : Reply Error Text : T-6 : Not Found",
                              "Received File Names in Work: T-6 : "}));
        QCOMPARE(o.state, ReadState::NotRead);
        // The label is the resolution's problem texts joined with a comma, the same two as in
        // noMetaMember.
        QCOMPARE(o.dataFileLabel, QStringLiteral("No Meta, No Data in Work"));
        QVERIFY(members.isEmpty());
        QVERIFY(QDir(dir()).entryList({QStringLiteral("zipped-*")}).isEmpty());
    }

    void abandonedBodyIsNotUnpacked()
    {
        ReceivedBody reply;
        reply.networkError = 5;
        reply.abandoned = true;
        reply.bodyCap = 1000;
        // The body is a complete, readable archive on purpose: if no members come out, it is the
        // abandoned flag that kept it from being unpacked, not damaged bytes.
        reply.body = readableArchive();
        ReplyContext ctx;
        ctx.downloadTag = QStringLiteral("T-7");
        ctx.rules = rules;
        ctx.workDir = dir();
        QList<ZipMember> members;
        DataNameFlags flags;
        XafsSpectrum s;
        const ReplyOutcome o = readReply(reply, ctx, members, flags, s);
        QVERIFY(texts(o.lines).contains(QStringLiteral("Work : Reply Body Over 1000 Bytes Abandoned : T-7")));
        QVERIFY(members.isEmpty());
        QCOMPARE(o.state, ReadState::NotRead);
    }

    // The searched element and edge set the window; an edge that names no
    // picker button falls back to the picker's edge.
    void readableReplySetsTheEdge_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("element");
        QTest::addColumn<QString>("edge");
        QTest::addColumn<QString>("pickerEdge");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<double>("windowEv");
        QTest::newRow("Cu K") << sampleName << "Cu"
                              << "K"
                              << "K"
                              << "Cu K"
                              << "K" << tabulatedEv("Cu", "K");
        // The picker stands at K while the search was for L3, so an L3 in the result must come
        // from the search.
        QTest::newRow("Hg L3") << "pf_bl12c_hg_l3.9809"
                               << "Hg"
                               << "L3"
                               << "K"
                               << "Hg L3"
                               << "L3" << tabulatedEv("Hg", "L3");
        // "L" alone is not an edge the picker has. The label and the window use the picker's K,
        // and checkedEdge stays empty, which tells this fallback apart from a searched K.
        QTest::newRow("edge L: picker's K") << sampleName << "Cu"
                                            << "L"
                                            << "K"
                                            << "Cu K"
                                            << "" << tabulatedEv("Cu", "K");
        // Without an element there is no tabulated energy, so the window is -1. The label keeps
        // its blank, and the spectrum is still normalised, as checked for each row.
        QTest::newRow("no element") << sampleName << ""
                                    << "K"
                                    << "K"
                                    << " K"
                                    << "K" << -1.0;
    }
    void readableReplySetsTheEdge()
    {
        QFETCH(QString, file);
        QFETCH(QString, element);
        QFETCH(QString, edge);
        QFETCH(QString, pickerEdge);
        QFETCH(QString, label);
        QFETCH(QString, checked);
        QFETCH(double, windowEv);
        ReceivedBody reply;
        // The metadata names the very file that is packed beside it, so resolving has to end at
        // these bytes.
        reply.body = archive({{metaName, localMeta(QStringLiteral("plain"), file)}, {file, sampleBytes(file)}});
        ReplyContext ctx;
        ctx.downloadTag = QStringLiteral("T-8");
        ctx.aName = element;
        ctx.hole = edge;
        ctx.pickerEdge = pickerEdge;
        ctx.rules = rules;
        ctx.workDir = dir();
        QList<ZipMember> members;
        DataNameFlags flags;
        XafsSpectrum s;
        const ReplyOutcome o = readReply(reply, ctx, members, flags, s);
        QCOMPARE(o.state, ReadState::Read);
        QCOMPARE(o.dataFileLabel, file);
        QCOMPARE(o.edge.label, label);
        QCOMPARE(o.edge.checkedEdge, checked);
        // The window energy is written into the caller's spectrum, while the label and the checked
        // edge come back in the outcome.
        QCOMPARE(s.edgeEnergy, windowEv);
        QVERIFY(o.edge.normalised);
        QVERIFY(s.normalised);
        // The log opens with the state of the reply and ends with the names received. With the
        // resolution silent, these are the lines of a good reply.
        QCOMPARE(texts(o.lines).first(), QStringLiteral("Work : Success to Receive Any Reply : T-8"));
        QCOMPARE(texts(o.lines).last(),
                 QStringLiteral("Received File Names in Work: T-8 : %1, %2").arg(metaName, file));
        QVERIFY(QDir(dir()).entryList({QStringLiteral("zipped-*")}).isEmpty());
    }

    // The archive is unpacked from memory: nothing is written beside the
    // error files, so a folder or another program's file where a temporary
    // archive of that tag would go neither stops the reading nor is touched.
    void archiveIsUnpackedFromMemory_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("a folder of that name") << true;
        QTest::newRow("another program's file of that name") << false;
    }
    void archiveIsUnpackedFromMemory()
    {
        QFETCH(bool, folder);
        // A folder of its own and not the shared one, because the listing below is compared as a
        // whole.
        QTemporaryDir work;
        const QString path = QDir(work.path()).filePath(QStringLiteral("zipped-T-9.zip"));
        if (folder) {
            QVERIFY(QDir().mkdir(path));
        } else {
            QFile other(path);
            QVERIFY(other.open(QIODevice::WriteOnly));
            other.write("another download");
        }
        ReceivedBody reply;
        reply.body = readableArchive();
        ReplyContext ctx;
        ctx.downloadTag = QStringLiteral("T-9");
        ctx.rules = rules;
        ctx.workDir = work.path();
        QList<ZipMember> members;
        DataNameFlags flags;
        XafsSpectrum s;
        const ReplyOutcome o = readReply(reply, ctx, members, flags, s);
        QCOMPARE(o.state, ReadState::Read);
        QCOMPARE(members.size(), 2);
        // The prefix "!!!! " marks a file that could not be written, as in the error file cases,
        // so none of these lines may carry it.
        for (const QString &line : texts(o.lines))
            QVERIFY2(!line.startsWith(QStringLiteral("!!!! ")), qPrintable(line));
        // AllEntries counts folders as well as files, so one check serves both rows: what stood
        // there before is still there, and nothing was added.
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("zipped-T-9.zip")});
        if (!folder) {
            QFile other(path);
            QVERIFY(other.open(QIODevice::ReadOnly));
            QCOMPARE(other.readAll(), QByteArray("another download"));
        }
    }

    // The rows come from the test fixture, not from this class; an empty element stands for an
    // energy where no edge can be guessed.
    void localEdgeGuess_data() { addLocalEdgeRows(); }
    void localEdgeGuess()
    {
        QFETCH(double, edgeEv);
        QFETCH(QString, label);
        QFETCH(QString, element);
        QFETCH(QString, edge);
        if (element.isEmpty()) {
            QList<EdgeEntry> near;
            // No tabulated edge may lie within 25 eV of the step. If the table gained one, the row
            // would fail here and not look like a wrong guess.
            QCOMPARE(xrayData().edgesNear(edgeEv, 25.0, near), qint64(0)); // the premise of the row
        }
        XafsSpectrum s = stepAt(edgeEv);
        // Element and edge are passed empty, so the setup has to find them from the step in the
        // spectrum itself.
        const EdgeSetup e = setUpEdge(s, QString(), QString(), false, QStringLiteral("K"));
        QCOMPARE(e.label, label);
        QCOMPARE(e.aName, element);
        QCOMPARE(e.hole, edge);
        QVERIFY(e.normalised);
        if (!element.isEmpty()) {
            QCOMPARE(e.checkedEdge, edge);
            QCOMPARE(e.pickedElement, xrayData().elementByName(element).atomicNumber);
            // Compared with the tabulated energy of the guessed edge, not with the step's energy:
            // the table sets the window.
            QCOMPARE(s.edgeEnergy, tabulatedEv(element, edge));
        } else {
            // Without a guess both values are -1, no element to pick and no window, yet the
            // spectrum was normalised, as checked above for each row.
            QCOMPARE(e.pickedElement, -1);
            QCOMPARE(s.edgeEnergy, -1.0);
        }
    }
};

// The .moc file is included after this line because the class with Q_OBJECT stands in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestResolve)
#include "tst_resolve.moc"
