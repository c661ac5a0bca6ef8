// The workspace file: a workspace written and read back is the same one, the
// documented form reads to the values it states, and a damaged or foreign
// file is refused with a reason that names the field.
#include "workspace/workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>

// Checks that a workspace survives being written and read, that hand-written JSON reads to stated
// values, and that bad input is refused with a reason. fullWorkspace() supplies a populated value
// for the round trip and the failed write, while workspaceText() wraps JSON fragments in a valid
// envelope for readWorkspace(). Workspace values travel through QtTest data tables, which is why
// the type is declared to Qt's meta-type system here. The failed-write test replaces the writer's
// shared system calls and must put them back before it checks anything.
Q_DECLARE_METATYPE(Workspace)

namespace {

// A workspace with every field away from its default.
Workspace fullWorkspace()
{
    Workspace ws;
    // The query is filled by position, so these values must stay in the order in which its members
    // are declared. The Japanese text checks that non-ASCII characters survive, and 7 lies within
    // the 1 .. 10 the reader accepts for maxDownloads.
    ws.query = {QStringLiteral("XANES"),
                QStringLiteral("26"),
                QStringLiteral("L3"),
                QStringLiteral("oxide 酸化物"),
                false,
                false,
                7};

    WorkspaceFoundWork a;
    a.id = QStringLiteral("kx-0001");
    // The document repeats the work's own id because the reader refuses a document whose id
    // differs from that of the entry holding it.
    a.document = QJsonObject{{QStringLiteral("id"), a.id},
                             {QStringLiteral("title_tesim"), QJsonArray{QStringLiteral("Fe foil")}},
                             {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}}};
    a.element = QStringLiteral("Fe");
    a.edge = QStringLiteral("K");
    // Fourteen significant digits: a writer that rounded to a few decimals would not give this
    // shift back.
    a.state.shiftEv = -1.2345678901234;
    a.state.calibrationShiftEv = -0.75;
    a.state.hasNormalisationMode = true;
    a.state.normalisationMode = NormalisationMode::ShortScanFallback;
    a.state.multi = true;
    a.state.ranking = WorkspaceRanking::Ranked;
    a.state.similarityDeg = 3.25;
    a.state.rank = 2;
    a.state.tookPart = true;
    // Also filled by position: active, weight, error, component, components, target. The component
    // must not exceed the count, here 1 of 2; the reader refuses 3 of 2.
    a.state.fit = {true, 0.62, 0.031, 1, 2, QStringLiteral("Local:1")};
    // In the file the picked element and edge sit together in one object, pickedEdge, so they are
    // set as a pair.
    a.state.pickedElement = 26;
    a.state.pickedEdge = QStringLiteral("L3");
    ws.found << a;

    WorkspaceFoundWork b;
    b.id = QStringLiteral("kx-0002"); // listed by its id alone
    b.state.shown = false;
    b.state.ranking = WorkspaceRanking::NoData;
    b.state.rankNote = QStringLiteral("no data in the window");
    ws.found << b;

    // One file is kept by path only and the other carries its bytes, so both forms of a files
    // entry are written.
    WorkspaceFile plain;
    plain.path = QStringLiteral("/data/sample Ü.xdi");
    WorkspaceFile kept;
    kept.path = QStringLiteral("/data/refs.prj");
    kept.embedded = true;
    // All 256 byte values, including NUL and bytes that are not valid UTF-8, so the content
    // survives only if it is encoded before it goes into JSON text.
    for (int i = 0; i < 256; ++i)
        kept.data.append(char(i));
    // The order matters: the local works below refer to files by index, 0 for the plain one and 1
    // for the embedded one.
    ws.files << plain << kept;

    WorkspaceLocalWork s;
    s.file = 0;
    // The only target in this workspace. The reader counts targets over found and local works
    // together and refuses a second one, so the found works above leave single unset.
    s.state.single = true;
    s.state.tookPart = true;
    // In double arithmetic this is 0.30000000000000004, not 0.3, so it needs 17 significant digits
    // to come back as the same number.
    s.state.shiftEv = 0.1 + 0.2;
    s.state.normalisation.e0Ev = 7112.5;
    // Both ends of the pre-edge region are set because the reader refuses one without the other.
    s.state.normalisation.preFromEv = -150;
    s.state.normalisation.preToEv = -30;
    // One third has no finite decimal form, another number that comes back equal only when written
    // with full precision.
    s.state.normalisation.edgeStep = 1.0 / 3.0;
    WorkspaceLocalWork g;
    g.file = 1;
    g.group = QStringLiteral("Fe2O3 #2");
    g.state.shiftEv = 5.81;
    g.state.ranking = WorkspaceRanking::Cleared;
    ws.local << s << g;

    // A reference, so the assignments below change ws itself; a copy would lose them and leave the
    // viewer at its defaults.
    WorkspaceViewer &v = ws.viewer;
    v.xanes = false;
    v.normalised = false;
    v.shiftBy = false;
    v.autoScale = false;
    v.onlySMSelected = true;
    v.onlyTargetEdge = false;
    v.edgeEv = 7112;
    v.beforeEv = 30;
    // A tiny exponent: written with a fixed number of decimals it would turn into 0.
    v.afterEv = 1e-300;
    v.shiftByVal = 0.35;
    v.edgeTh = 0.5;
    v.targetEdge = QStringLiteral("Fe K");
    v.display = QStringLiteral("difference");
    v.colours = QStringLiteral("palette");
    v.legend = false;
    v.legendPlace = QStringLiteral("outside");
    v.tickNumbers = QStringLiteral("plain");
    // The members are automatic, from and to. With automatic off, the range must end above its
    // start or the reader refuses the file.
    v.xRange = {false, 7080.25, 7200};
    v.yRange = {false, -0.1, 1.6};

    WorkspaceMethods &m = ws.methods;
    m.methods.columns = ColumnRule::FirstTwo;
    m.methods.normalisation = NormalisationMode::Standard;
    m.methods.alignment = AlignMethod::Derivative;
    m.methods.similarity = SimilarityMetric::Pearson;
    m.methods.naming = EdgeNaming::Lowest;
    m.methods.alignMaxShiftEv = 7.5;
    m.autoAlignPeaks = false;
    // The file states this flag as the selectBy choice, where "similarity" reads as false. The
    // rank limit below is still set, so it has to be kept even while it is not the rule in use.
    m.selectTopRanks = false;
    m.topRankLimit = 9;
    m.simThLimit = 4.5;
    m.fit.fitFrom = -30;
    m.fit.fitTo = 60;
    m.fit.gridStep = 0.5;
    m.fit.maxComponents = 4;
    m.fit.sumToOne = false;
    // Zero is a real setting here. A maxShift left out of the file reads as 3, so a writer that
    // dropped zeros would bring back 3 instead.
    m.fit.maxShift = 0;
    m.fit.shiftPerReference = true;
    m.fit.minWeight = 0.1;
    m.fit.significance = 0.05;
    m.fit.keptFits = 10;
    m.fit.errors = LcfErrorMethod::Spacing;
    m.fit.bootstrapCopies = 0;
    m.fit.groupReferences = false;
    m.fit.calibrationShift = 2.5;
    return ws;
}

// A workspace file of version 1 holding `fields` besides its format.
QByteArray workspaceText(const char *fields)
{
    // The object is left open so that fields can be appended before the closing brace is added at
    // the end.
    QByteArray text = R"({"format": "kestixXAFS workspace", "version": 1)";
    // The comma is added only when something follows, since JSON allows no trailing comma. The
    // pointer is read here, so it must not be null; an empty string gives just the format and
    // version.
    if (*fields)
        text += ", " + QByteArray(fields);
    return text + "}";
}

// Takes the place of the writer's write call and fails as a full disk would: it returns -1 with
// the cause in errno, from which the error text can be made.
long long diskFullWrite(int, const char *, long long)
{
    errno = ENOSPC;
    return -1;
}

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills a table first, and the slot
// of the same name then runs once per row, fetching columns by the names given there.
class TestWorkspace : public QObject
{
    Q_OBJECT

private slots:
    void writtenAndReadBack_data()
    {
        QTest::addColumn<Workspace>("workspace");
        QTest::newRow("defaults") << Workspace();
        QTest::newRow("every field set") << fullWorkspace();
        Workspace empty = fullWorkspace();
        // The embedded flag stays set while the data is empty, so the file has to tell an empty
        // "data" field from an absent one; an absent one reads as not embedded.
        empty.files[1].data.clear(); // embedded, but empty
        empty.found.clear();
        QTest::newRow("an empty embedded file, no found works") << empty;
    }

    void writtenAndReadBack()
    {
        QFETCH(Workspace, workspace);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("morning.kxws"));
        const WriteResult written = writeWorkspaceFile(path, workspace);
        QVERIFY2(written.ok, qPrintable(written.error));
        const WorkspaceReading read = readWorkspaceFile(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        // A note would mean that the writer produced a field the reader does not know.
        QVERIFY(read.notes.isEmpty());
        QVERIFY(read.workspace == workspace);
        // What was written is what the reader takes, and no more: writing the
        // read workspace gives the same bytes.
        QCOMPARE(workspaceJson(read.workspace), workspaceJson(workspace));
    }

    // The form docs/window.md shows, written by hand, reads to the values it
    // states; a field left out keeps its default.
    void readsTheDocumentedForm()
    {
        const QByteArray text = workspaceText(R"(
            "query": {"keyWord": "XAFS", "element": "Fe", "edge": "K", "additional": "", "allRequired": true,
                      "clearOnNewSearch": true, "maxDownloads": 4},
            "found": [{"id": "w7", "element": "Fe", "edge": "K", "shiftEv": 1.5, "show": true, "multi": true,
                       "single": false, "ranking": "ranked", "similarityDeg": 2.5, "rank": 1, "tookPart": true,
                       "fit": {"weight": 0.75, "error": 0.02, "component": 1, "components": 1, "target": "Local:1"}}],
            "files": [{"path": "sample.xdi"}, {"path": "/elsewhere/kept.dat", "data": "MS4wIDIuMAo="}],
            "local": [{"file": 0, "single": true, "normalisation": {"e0Ev": 7112, "postFromEv": 50, "postToEv": 800}},
                      {"file": 1, "group": "ref", "show": false}],
            "viewer": {"normalised": true, "edgeEv": 7112, "display": "derivative", "xRange": {"automatic": false, "from": 7000, "to": 7300}},
            "methods": {"alignment": "derivative", "similarity": "centred", "selectBy": "similarity", "simThLimit": 3,
                        "fit": {"fromEv": -25, "toEv": 90, "maxComponents": 2, "sum": "free"}})");
        // The second argument is the folder that relative paths are resolved against: "sample.xdi"
        // becomes /work/day1/sample.xdi, while the absolute path of the second file stays as it
        // is.
        const WorkspaceReading read = readWorkspace(text, QStringLiteral("/work/day1"));
        QVERIFY2(read.ok, qPrintable(read.error));
        const Workspace &ws = read.workspace;
        QCOMPARE(ws.query.element, QStringLiteral("Fe"));
        QCOMPARE(ws.query.maxDownloads, 4);
        QCOMPARE(ws.found.size(), 1);
        QCOMPARE(ws.found[0].id, QStringLiteral("w7"));
        QCOMPARE(ws.found[0].state.shiftEv, 1.5);
        QVERIFY(ws.found[0].state.multi);
        QCOMPARE(ws.found[0].state.ranking, WorkspaceRanking::Ranked);
        QCOMPARE(ws.found[0].state.rank, 1);
        // The text has no "active" field; the presence of the fit object is what switches it on.
        QVERIFY(ws.found[0].state.fit.active);
        QCOMPARE(ws.found[0].state.fit.weight, 0.75);
        QVERIFY(ws.found[0].document.isEmpty());
        QCOMPARE(ws.files.size(), 2);
        QCOMPARE(ws.files[0].path, QStringLiteral("/work/day1/sample.xdi")); // beside the workspace
        QVERIFY(!ws.files[0].embedded);
        QCOMPARE(ws.files[1].path, QStringLiteral("/elsewhere/kept.dat"));
        QVERIFY(ws.files[1].embedded);
        // Twelve base64 characters with one padding sign decode to 8 bytes, the length of this
        // text including its newline.
        QCOMPARE(ws.files[1].data, QByteArray("1.0 2.0\n"));
        QCOMPARE(ws.local.size(), 2);
        QVERIFY(ws.local[0].state.single);
        QCOMPARE(ws.local[0].state.normalisation.e0Ev, 7112.0);
        // The post-edge region counts as present because both of its ends, 50 and 800, are given;
        // neither pre-edge end is, so that region is absent.
        QVERIFY(ws.local[0].state.normalisation.hasPost());
        QVERIFY(!ws.local[0].state.normalisation.hasPre());
        QCOMPARE(ws.local[1].group, QStringLiteral("ref"));
        QVERIFY(!ws.local[1].state.shown);
        QCOMPARE(ws.local[1].state.shiftEv, 0.0); // left out: the default
        QCOMPARE(ws.viewer.display, QStringLiteral("derivative"));
        QVERIFY(!ws.viewer.xRange.automatic);
        QCOMPARE(ws.viewer.xRange.to, 7300.0);
        QVERIFY(ws.viewer.yRange.automatic);
        QCOMPARE(ws.viewer.beforeEv, 50.0);
        QCOMPARE(ws.methods.methods.alignment, AlignMethod::Derivative);
        // The file's word "centred" stands for the Pearson metric, so the names in the file and in
        // the enum differ.
        QCOMPARE(ws.methods.methods.similarity, SimilarityMetric::Pearson);
        QCOMPARE(ws.methods.methods.columns, ColumnRule::Labels);
        QVERIFY(!ws.methods.selectTopRanks);
        QCOMPARE(ws.methods.simThLimit, 3.0);
        QCOMPARE(ws.methods.fit.fitFrom, -25.0);
        QCOMPARE(ws.methods.fit.maxComponents, 2);
        QVERIFY(!ws.methods.fit.sumToOne);
        // Left out although its fit object is present: defaults apply field by field, not only to
        // whole objects.
        QCOMPARE(ws.methods.fit.maxShift, 3.0);
    }

    void unknownFieldsNoted()
    {
        const WorkspaceReading read =
            readWorkspace(workspaceText(R"("colour": "blue", "local": [], "files": [{"path": "/a", "size": 3}])"));
        QVERIFY2(read.ok, qPrintable(read.error));
        // Two notes, not three: the empty "local" list is a known field and passes silently. Each
        // note starts with the path of its field, with an index inside lists.
        QCOMPARE(read.notes.size(), 2);
        QVERIFY(read.notes[0].startsWith(QStringLiteral("colour: ")));
        QVERIFY(read.notes[1].startsWith(QStringLiteral("files[0].size: ")));
        QCOMPARE(read.workspace.files.size(), 1);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty file") << QByteArray() << "not JSON";
        // The cut falls inside the object only while the full text is longer than 700 bytes;
        // left() returns a shorter text whole, which would then read without error.
        QTest::newRow("cut short") << workspaceJson(fullWorkspace()).left(700) << "not JSON";
        QTest::newRow("a list") << QByteArray("[]") << "not a workspace: the file holds no JSON object";
        // The rows about format and version spell out the whole text, because workspaceText()
        // always supplies a valid pair.
        QTest::newRow("another format") << QByteArray(R"({"format": "athena", "version": 1})")
                                        << R"(not a workspace: no "format": "kestixXAFS workspace")";
        QTest::newRow("no version") << QByteArray(R"({"format": "kestixXAFS workspace"})")
                                    << "version: missing or not a number";
        QTest::newRow("a later version") << QByteArray(R"({"format": "kestixXAFS workspace", "version": 2})")
                                         << "workspace version 2: this program reads version 1";
        QTest::newRow("query not an object") << workspaceText(R"("query": [1])") << "query: not an object";
        QTest::newRow("too many downloads")
            << workspaceText(R"("query": {"maxDownloads": 11})") << "query.maxDownloads: 11 is outside 1 .. 10";
        QTest::newRow("found not a list") << workspaceText(R"("found": {"id": "a"})") << "found: not a list";
        QTest::newRow("a found work not an object") << workspaceText(R"("found": ["a"])") << "found[0]: not an object";
        // The first entry is valid, so the index 1 in the reason shows that the faulty entry is
        // named and not just the list.
        QTest::newRow("no id") << workspaceText(R"("found": [{"id": "a"}, {"shiftEv": 1}])")
                               << "found[1].id: missing or empty";
        QTest::newRow("shift as text") << workspaceText(R"("found": [{"id": "a", "shiftEv": "1.5"}])")
                                       << "found[0].shiftEv: not a finite number";
        QTest::newRow("show as number") << workspaceText(R"("found": [{"id": "a", "show": 1}])")
                                        << "found[0].show: not true or false";
        QTest::newRow("a document of another work")
            << workspaceText(R"("found": [{"id": "a", "document": {"id": "b"}}])")
            << "found[0].document: its id is not the work's id a";
        QTest::newRow("an unknown ranking")
            << workspaceText(R"("found": [{"id": "a", "ranking": "best"}])")
            << R"(found[0].ranking: "best" is not one of fresh, cleared, ranked, no-data)";
        QTest::newRow("a rank not whole")
            << workspaceText(R"("found": [{"id": "a", "rank": 1.5}])") << "found[0].rank: not a whole number";
        QTest::newRow("a similarity beyond 180") << workspaceText(R"("found": [{"id": "a", "similarityDeg": 200}])")
                                                 << "found[0].similarityDeg: 200 is outside 0 .. 180";
        QTest::newRow("a fit component beyond the fit's")
            << workspaceText(R"("found": [{"id": "a", "fit": {"component": 3, "components": 2}}])")
            << "found[0].fit.component: component 3 of 2";
        QTest::newRow("a fit share without its place")
            << workspaceText(R"("found": [{"id": "a", "fit": {"weight": 0.5}}])") << "found[0].fit.component: missing";
        QTest::newRow("half a pre-edge region")
            << workspaceText(R"("found": [{"id": "a", "normalisation": {"preFromEv": -150}}])")
            << "found[0].normalisation: a pre-edge region needs both preFromEv and preToEv";
        // The reason stops before the list of edges, which works because refused() compares only
        // the start of the message.
        QTest::newRow("a picked edge that is none")
            << workspaceText(R"("found": [{"id": "a", "pickedEdge": {"element": 26, "edge": "M5"}}])")
            << R"(found[0].pickedEdge.edge: "M5" is not one of )";
        QTest::newRow("a file without path")
            << workspaceText(R"("files": [{"data": ""}])") << "files[0].path: missing or empty";
        // The dollar sign is outside the base64 alphabet. Qt's default decoding skips such
        // characters, so the refusal depends on strict decoding.
        QTest::newRow("embedded data not base64")
            << workspaceText(R"("files": [{"path": "/a", "data": "ab$c"}])") << "files[0].data: not base64";
        QTest::newRow("a local work without file")
            << workspaceText(R"("files": [{"path": "/a"}], "local": [{}])") << "local[0].file: missing";
        // Indices run from 0 to the number of files less one. With one file, 0 is accepted and 1
        // is the first to be refused.
        QTest::newRow("a local work of no file")
            << workspaceText(R"("files": [{"path": "/a"}], "local": [{"file": 0}, {"file": 1}])")
            << "local[1].file: 1 names no entry of files (1)";
        // Each list holds just one target, so this is caught only by counting across found and
        // local.
        QTest::newRow("two targets") << workspaceText(
                                            R"("found": [{"id": "a", "single": true}], "files": [{"path": "/a"}],
                                "local": [{"file": 0, "single": true}])")
                                     << "more than one target (S): found[0], local[0]";
        QTest::newRow("an unknown display") << workspaceText(R"("viewer": {"display": "chi"})")
                                            << R"(viewer.display: "chi" is not one of read, normalised)";
        QTest::newRow("a range ending below its start")
            << workspaceText(R"("viewer": {"yRange": {"automatic": false, "from": 2, "to": 1}})")
            << "viewer.yRange: the range does not end above its start";
        QTest::newRow("an unknown alignment") << workspaceText(R"("methods": {"alignment": "peak"})")
                                              << R"(methods.alignment: "peak" is not one of first-peak, derivative)";
        QTest::newRow("a fit range ending below its start")
            << workspaceText(R"("methods": {"fit": {"fromEv": 50, "toEv": -20}})")
            << "methods.fit: the fit range does not end above its start";
        QTest::newRow("seven components") << workspaceText(R"("methods": {"fit": {"maxComponents": 7}})")
                                          << "methods.fit.maxComponents: 7 is outside 1 .. 6";
    }

    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        const WorkspaceReading read = readWorkspace(text);
        QVERIFY(!read.ok);
        QVERIFY2(read.error.startsWith(reason), qPrintable(read.error));
        // A refused text must leave a default workspace, so no fields read before the fault reach
        // the caller.
        QVERIFY(read.workspace == Workspace());
    }

    void fileNotRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << "gone.kxws"
                                 << "no such file";
        // Resolves to the temporary folder itself, which exists but cannot be read as a file.
        QTest::newRow("a folder") << "."
                                  << "is a directory";
    }

    void fileNotRead()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const WorkspaceReading read = readWorkspaceFile(dir.filePath(name));
        QVERIFY(!read.ok);
        // The whole message is compared here, not just its start as in refused().
        QCOMPARE(read.error, reason);
    }

    // A write that fails (the disk full) says why and leaves the earlier
    // file whole.
    void failedWriteKeepsTheEarlierFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("w.kxws"));
        // The earlier file holds the defaults and the failing write attempts the full workspace,
        // so the final comparison can tell which one is on disk.
        QVERIFY(writeWorkspaceFile(path, Workspace()).ok);
        const FileWriteCalls calls = fileWriteCalls();
        // Only the write call is replaced; sync and close stay real, so the file opened for the
        // attempt can still be closed properly.
        setFileWriteCalls({&diskFullWrite, calls.sync, calls.close});
        const WriteResult failed = writeWorkspaceFile(path, fullWorkspace());
        // Restored before the checks: a failed QVERIFY returns from the function at once, and the
        // failing write would stay in force for whatever is written afterwards.
        setFileWriteCalls(calls);
        QVERIFY(!failed.ok);
        QVERIFY2(failed.error.contains(QStringLiteral("No space left on device")), qPrintable(failed.error));
        const WorkspaceReading read = readWorkspaceFile(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        QVERIFY(read.workspace == Workspace());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWorkspace)
#include "tst_workspace.moc"
