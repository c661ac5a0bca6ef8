// What every kestix-xafs command writes, run as a user runs it: file names
// with tabs, line breaks, quotes, backslashes and non-ASCII letters through
// every table command and back through TSV, CSV and JSON readers written
// here from the formats' rules; write errors on a full disk and a closed
// standard output; the exit statuses; one diagnostic line per problem; the
// folder of search's diagnostic files; the edges of an --or search.
#include "repository/server.h"
#include "tests/cli/clirunner.h"
#include "tests/work/workfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace fixture;

namespace {

const QString kCli = QStringLiteral(KX_CLI_PATH);

// File names as users and instruments make them. Each names a copy of the
// copper foil sample.
const QStringList kOddNames = {QStringLiteral("tab\there.xmu"),     QStringLiteral("new\nline.xmu"),
                               QStringLiteral("\"quoted\" cu.xmu"), QStringLiteral("back\\slash.xmu"),
                               QStringLiteral("試料 (Cu) ü.xmu"),   QStringLiteral("comma, semi; cu.xmu"),
                               QStringLiteral("-dash.xmu")};

// A table as read back: the header's names and the rows, every field as
// the text it stands for.
struct Table
{
    QStringList names;
    QList<QStringList> rows;
    bool wellFormed = true; // every row has as many fields as the header

    // For an unknown name the index is -1 and value() gives an empty string per row, so the result
    // has the right length but no text.
    QStringList column(const QString &name) const
    {
        QStringList out;
        const qsizetype i = names.indexOf(name);
        for (const QStringList &r : rows)
            out << r.value(i);
        return out;
    }
};

// The TSV rule: fields split at tabs, then \\ \t \n \r \" and \xNN read back.
QString unescapeTsv(const QString &field)
{
    QString s;
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        // A backslash that ends the field has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == field.size()) {
            s += c;
            continue;
        }
        // The index now stands on the character after the backslash. In `\x1b` that is 1; the two
        // digits from index 2 give 27, and i moves on to 3, the last digit, before the loop steps
        // past it. With fewer than two characters left, the x is taken as plain text.
        const QChar e = field.at(++i);
        if (e == QLatin1Char('t'))
            s += QLatin1Char('\t');
        else if (e == QLatin1Char('n'))
            s += QLatin1Char('\n');
        else if (e == QLatin1Char('r'))
            s += QLatin1Char('\r');
        else if (e == QLatin1Char('x') && i + 2 < field.size())
            s += QChar(field.mid(i + 1, 2).toUShort(nullptr, 16)), i += 2;
        else
            s += e; // \\ and \"
    }
    return s;
}

Table readTsv(const QString &text)
{
    Table t;
    // Splitting comes before unescaping. A line break inside a name is still written as `\n` here
    // and cannot cut the row in two.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The same order holds for tabs: `tab\there.xmu` is one field when the line is split and
        // gets its real tab only afterwards.
        QStringList fields = lines.at(i).split(QLatin1Char('\t'));
        for (QString &f : fields)
            f = unescapeTsv(f);
        if (i == 0)
            t.names = fields;
        else
            t.rows << fields;
        // The header is compared with itself, so only later rows can differ in length. A bare
        // quote at the start of a line also counts as malformed, since a quote in a name is to
        // arrive as `\"`.
        t.wellFormed = t.wellFormed && fields.size() == t.names.size() && !lines.at(i).startsWith(QLatin1Char('"'));
    }
    return t;
}

// RFC 4180: fields separated by commas, records by line ends; a field in
// double quotes may hold commas, quotes (doubled) and line ends.
Table readCsv(const QString &text)
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes only a quote is special, and the next character decides: a second one
        // stands for a literal quote, anything else ends the quoted part. `"""quoted"" cu.xmu"`
        // opens, takes a pair as one quote, reads the word, takes another pair, reads the rest and
        // closes, which gives `"quoted" cu.xmu`.
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                field += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\n')) {
            // This branch is reached only outside quotes, so a line break within a name stays in
            // its field and does not end the record.
            record << field;
            records << record;
            record.clear();
            field.clear();
        } else if (c != QLatin1Char('\r')) {
            // A carriage return outside quotes is dropped, so records may end in CR LF or in LF
            // alone.
            field += c;
        }
        any = true;
    }
    // A text without a final line end still has its last record pending. After a final line end
    // both parts are empty, and no empty row is added.
    if (any && (!field.isEmpty() || !record.isEmpty()))
        records << (record << field);
    Table t;
    // value() and mid() give empty lists when there are no records, so an empty text makes an
    // empty table.
    t.names = records.value(0);
    t.rows = records.mid(1);
    for (const QStringList &r : t.rows)
        t.wellFormed = t.wellFormed && r.size() == t.names.size();
    return t;
}

// JSON lines: one object per line, all with the keys of the first.
Table readJson(const QString &text)
{
    Table t;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // QJsonObject returns its keys sorted, so the columns come in alphabetical order and not in
    // that of the TSV header. Compare this table by column name.
    t.names = lines.isEmpty() ? QStringList() : QJsonDocument::fromJson(lines.first().toUtf8()).object().keys();
    const QStringList &names = t.names;
    for (const QString &line : lines) {
        QJsonParseError e;
        const QJsonDocument d = QJsonDocument::fromJson(line.toUtf8(), &e);
        const QJsonObject o = d.object();
        // An equal number of keys here and the presence of each name in the loop below together
        // mean that the line has exactly the first line's keys.
        t.wellFormed = t.wellFormed && e.error == QJsonParseError::NoError && d.isObject() &&
            QStringList(o.keys()).size() == names.size();
        QStringList row;
        for (const QString &n : names) {
            const QJsonValue v = o.value(n);
            t.wellFormed = t.wellFormed && !v.isUndefined();
            // Seventeen significant digits are enough to tell any two doubles apart, so 0.1 reads
            // as 0.10000000000000001 while 8979 stays 8979. Null, true and false become empty
            // text.
            row << (v.isString() ? v.toString() : v.isDouble() ? QString::number(v.toDouble(), 'g', 17) : QString());
        }
        // There is no header line in this format, so the first line is a row as well.
        t.rows << row;
    }
    return t;
}

// A file that cannot be opened gives empty bytes, the same as an empty file. Callers have to check
// for expected content.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// False means that the file did not open or took fewer bytes than given. The file is closed on
// return, so a command started next can read it.
bool saveFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The lines of standard error that are the command's own diagnostics.
QStringList diagnostics(const cli::Result &r, const QString &command)
{
    QStringList out;
    for (const QString &line : r.errText().split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The prefix must name the command, which leaves out usage text, debug lines and messages
        // that start with the program name alone.
        if (line.startsWith(QStringLiteral("kestix-xafs %1: ").arg(command)))
            out << line;
    }
    return out;
}

} // namespace

// The tests share one temporary folder, filled by initTestCase() and removed with the object.
// Files that one test writes stay there for the next, so a test that counts files needs a folder
// name of its own.
class TestCliOutput : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    QString sample;     // the copper foil sample
    QString configPath; // the metadata rules of workfixture.h
    QString workDir;    // the commands' current folder, which must stay empty

    // cli::run() keeps this process's event loop turning while it waits. A test that serves a
    // repository has to go through it: a blocking wait would leave the server, which lives in the
    // same process, unable to answer.
    cli::Result run(const QStringList &args, const QByteArray &input = QByteArray()) const
    {
        return cli::run(kCli, args, workDir, input);
    }

    QString odd(const QString &name) const { return tmp.filePath(QStringLiteral("odd/") + name); }

    // A collection whose works' data members carry the odd names.
    void serveOddNames(RepositoryServer &server) const
    {
        // Each work gets an archive with two members: the metadata, which names the data member,
        // and the sample's bytes under that odd name. The name therefore passes through JSON and
        // ZIP before it reaches the table.
        for (qsizetype i = 0; i < kOddNames.size(); ++i) {
            const QString id = QStringLiteral("odd-%1").arg(i);
            server.collection.addDocument(QJsonObject{
                {QStringLiteral("id"), id},
                {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
                {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")}}});
            server.collection.setArchive(id,
                                         archive({{metaName, localMeta(QStringLiteral("plain"), kOddNames.at(i))},
                                                  {kOddNames.at(i), sampleBytes()}}));
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(tmp.isValid());
        loadBuiltInXrayData();
        sample = QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu");
        // QFile::copy() does not make folders, so this one must exist before the copies.
        QVERIFY(QDir().mkpath(tmp.filePath(QStringLiteral("odd"))));
        for (const QString &name : kOddNames)
            QVERIFY(QFile::copy(sample, odd(name)));
        configPath = tmp.filePath(QStringLiteral("test.cfg"));
        // These rules have to match what localMeta() writes for the layout `plain`; the search
        // tests pass this file with `-c`.
        QVERIFY(saveFile(configPath,
                         "META_JSON_NAME meta.json\n"
                         "META_ID_TAG 2 local.layout ^plain$\n"
                         "META_TYPE_NAME 2 \"Local Plain\"\n"));
        // The folder is kept apart from the samples and outputs, so that whatever appears in it
        // was put there by a command.
        workDir = tmp.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkpath(workDir));
    }

    // Qt Test calls this after each row, so a stray file is reported with the row that left it. It
    // is not deleted, so later rows fail too: look at the first failure.
    void cleanup()
    {
        // No command leaves anything in the folder it runs in.
        QCOMPARE(QDir(workDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    void oddNamesReadBack_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("format");
        // Seven commands in three formats make 21 rows. A command added here needs its own branch
        // below unless it takes just a list of files and reports them in a column `file`.
        for (const char *command : {"normalize", "compare", "lcf", "calibrate", "merge", "zip-list", "search"}) {
            for (const char *format : {"tsv", "csv", "json"})
                QTest::addRow("%s %s", command, format) << QString::fromLatin1(command) << QString::fromLatin1(format);
        }
    }

    // Every odd name comes back from the table exactly, in a table whose
    // every row has every column.
    void oddNamesReadBack()
    {
        QFETCH(QString, command);
        QFETCH(QString, format);
        QStringList files;
        for (const QString &name : kOddNames)
            files << odd(name);
        QStringList args{command, QStringLiteral("--format"), format};
        QString nameColumn = QStringLiteral("file");
        // The server is declared outside the branches because it must live until the command has
        // run; only search fills it and makes it listen.
        RepositoryServer server;
        // compare and lcf take the plain sample first, as the target, and the table lists only the
        // copies after it. With at most one component, lcf fits each of the seven copies alone,
        // and `--top 7` leaves room for a row for each.
        if (command == QLatin1String("compare")) {
            args << QStringLiteral("--") << sample << files;
        } else if (command == QLatin1String("lcf")) {
            // Copies of one spectrum are one group unless --no-groups.
            args << QStringLiteral("--no-groups") << QStringLiteral("--max-components") << QStringLiteral("1")
                 << QStringLiteral("--top") << QString::number(files.size()) << QStringLiteral("--") << sample << files;
        } else if (command == QLatin1String("calibrate")) {
            // calibrate needs to be told what to align to; without `--to-edge` or a reference it
            // ends with its usage text.
            args << QStringLiteral("--to-edge") << QStringLiteral("--") << files;
        } else if (command == QLatin1String("merge")) {
            // The format is part of the output name, so the three rows do not write to the same
            // file.
            args << QStringLiteral("--output") << tmp.filePath(QStringLiteral("merge-%1.xdi").arg(format))
                 << QStringLiteral("--") << files;
        } else if (command == QLatin1String("zip-list")) {
            // Only the names matter for a listing, so each member holds a single byte.
            ZipBuilder z;
            for (const QString &name : kOddNames)
                z.add(name.toUtf8(), "x");
            const QString zip = tmp.filePath(QStringLiteral("odd.zip"));
            QVERIFY(saveFile(zip, z.build()));
            args << zip;
            nameColumn = QStringLiteral("name");
        } else if (command == QLatin1String("search")) {
            serveOddNames(server);
            // Port 0 lets the system pick a free one, so baseUrl() is read only after this call.
            QVERIFY(server.listen(0));
            args << QStringLiteral("--repository") << server.baseUrl() << QStringLiteral("-c") << configPath
                 << QStringLiteral("--diagnostics") << tmp.filePath(QStringLiteral("diagnostics"));
            nameColumn = QStringLiteral("data_name");
        } else {
            args << QStringLiteral("--") << files;
        }
        const cli::Result r = run(args);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 0);
        const QString text = r.outText();
        const Table t = format == QLatin1String("tsv") ? readTsv(text)
            : format == QLatin1String("csv")           ? readCsv(text)
                                                       : readJson(text);
        QVERIFY2(t.wellFormed, qPrintable(text));
        QVERIFY2(t.names.contains(nameColumn), qPrintable(t.names.join(QLatin1Char(','))));
        QStringList got = t.column(nameColumn);
        // zip-list and search report the bare member names, the other commands the paths as they
        // were given.
        QStringList expected =
            command == QLatin1String("zip-list") || command == QLatin1String("search") ? kOddNames : files;
        // The order of the rows is not checked here, since a command may rank them.
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    void otherTablesInEveryFormat_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rows");
        QTest::newRow("element") << QStringList{"element", "Fe", "cu"} << 2 * (1 + 4) + 13 + 13;
        QTest::newRow("edges-near") << QStringList{"edges-near", "7112"} << 2;
    }

    // The look-ups' tables read back alike in the three formats; JSON numbers
    // are numbers.
    void otherTablesInEveryFormat()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rows);
        // Without an option the output is TSV. The two calls below also use both ways of giving a
        // value, `--format=csv` and `--format json`.
        const Table tsv = readTsv(run(args).outText());
        const Table csv = readCsv(run(args + QStringList{"--format=csv"}).outText());
        const cli::Result json = run(args + QStringList{"--format", "json"});
        const Table js = readJson(json.outText());
        QVERIFY(tsv.wellFormed && csv.wellFormed && js.wellFormed);
        QCOMPARE(tsv.rows.size(), rows);
        QCOMPARE(csv.names, tsv.names);
        // The fields are compared as text, so a number must be written with the same digits in TSV
        // and CSV.
        QCOMPARE(csv.rows, tsv.rows);
        QCOMPARE(js.rows.size(), rows);
        // Index 1 is the second line, which is a data row because JSON output has no header.
        // value() gives empty bytes if the line is missing, and the checks below then fail.
        const QJsonObject first = QJsonDocument::fromJson(json.out.split('\n').value(1)).object();
        QCOMPARE(QStringList(first.keys()).size(), tsv.names.size());
        // isDouble() is false for a number written as a quoted string.
        QVERIFY(first.value(QStringLiteral("energy_eV")).isDouble());
        // --no-header leaves the rows alone.
        const cli::Result bare = run(args + QStringList{"--no-header"});
        // The command runs again with its header, and that one line is dropped; everything else
        // must be identical.
        QCOMPARE(bare.lines(), run(args).lines().mid(1));
    }

    void writeErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("closed"); // standard output closed (>&-), else /dev/full
        const QString s = QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu");
        const QList<QPair<const char *, QStringList>> commands = {
            {"normalize", {"normalize", s}},
            {"compare", {"compare", s, s}},
            {"lcf", {"lcf", s, s}},
            {"calibrate", {"calibrate", "--to-edge", s}},
            {"merge", {"merge", "--output", tmp.filePath("write-errors.xdi"), s, s}},
            {"element", {"element", "Cu"}},
            {"edges-near", {"edges-near", "8979"}},
            {"zip-list", {"zip-list", QStringLiteral(KX_SOURCE_DIR "/tests/zip/data/infozip.zip")}},
            {"--help", {"--help"}},
            {"--version", {"--version"}}};
        // Each of the ten commands is run twice, once per kind of failure, which makes 20 rows.
        for (const auto &c : commands) {
            QTest::addRow("%s > /dev/full", c.first) << c.second << false;
            QTest::addRow("%s >&-", c.first) << c.second << true;
        }
    }

    // A failed write ends the command with exit 1 and the reason, as cat does.
    void writeErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, closed);
        // cli::run() reads standard output through a pipe, so the redirections here need a process
        // of their own. No server is involved, and a blocking wait will do.
        QProcess p;
        p.setWorkingDirectory(workDir);
        if (closed) {
            // The shell takes the argument after the script as `$0` and the rest as `$@`, quoted
            // so that each stays whole. exec replaces the shell, so the exit status is the
            // command's own.
            p.start(QStringLiteral("/bin/sh"),
                    QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" >&-"), kCli} + args);
        } else {
            // On this device each write fails for lack of space, which stands in for a full disk.
            p.setStandardOutputFile(QStringLiteral("/dev/full"));
            p.start(kCli, args);
        }
        QVERIFY(p.waitForFinished(60000));
        // A process ended by a signal would have no exit code worth comparing.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Only the last line is compared, because a command may report other things first. The
        // text after the last colon is the system's wording for the error.
        QCOMPARE(err.trimmed().split(QLatin1Char('\n')).last(),
                 closed ? QStringLiteral("kestix-xafs: write error: Bad file descriptor")
                        : QStringLiteral("kestix-xafs: write error: No space left on device"));
    }

    // With standard output closed, the files a command writes stay its own:
    // none takes the closed descriptor and receives the table.
    void closedOutputKeepsFilesWhole()
    {
        const QString out = tmp.filePath(QStringLiteral("closed-out"));
        QProcess p;
        // A newly opened file gets the lowest free descriptor. With standard output closed that is
        // number 1, so unless the program guards against it, the table would be written into the
        // output file.
        p.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$@\" >&-"), kCli,
                            QStringLiteral("normalize"), QStringLiteral("--write"), out, sample});
        QVERIFY(p.waitForFinished(60000));
        // The table could not be written, so the command fails, yet the curve file must still be
        // complete.
        QCOMPARE(p.exitCode(), 1);
        const QByteArray xdi = fileBytes(out + QStringLiteral("/cu_foil_k.xmu.norm.xdi"));
        QVERIFY(xdi.startsWith("# XDI/1.0 "));
        // These are the first two column names of the table, the text that would turn up in the
        // file if the two were mixed.
        QVERIFY(!xdi.contains("file\tpoints"));
    }

    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");     // on standard error; empty: nothing there
        QTest::addColumn<int>("diagnosticLines"); // lines "kestix-xafs COMMAND: ..."
        const QString s = QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu");
        const QString fe = QStringLiteral(KX_SAMPLES_DIR "/fe3c_k.xdi");
        const QString missing = QStringLiteral("/nonexistent/x.xmu");
        const QString xanes = QStringLiteral(KX_DEMO_SPECTRA_DIR "/fe_xanes_8ch.xdi");
        // The expected codes follow one scheme: 0 when the work was done, 1 when an input or
        // output failed, even if others succeeded, and 2 when the command line itself was wrong.
        QTest::newRow("every input done") << QStringList{"normalize", s, fe} << 0 << QString() << 0;
        QTest::newRow("one not read") << QStringList{"normalize", s, missing} << 1
                                      << "kestix-xafs normalize: /nonexistent/x.xmu: no such file" << 1;
        QTest::newRow("one not normalised") << QStringList{"normalize", xanes} << 1 << "not normalised" << 1;
        QTest::newRow("not normalised, not written")
            << QStringList{"normalize", "--write", tmp.filePath("w"), xanes} << 1
            << "not normalised: post-edge line failed; no curve written" << 1;
        // The first path is the value of `--write` and names an existing file, so no folder can be
        // made there.
        QTest::newRow("--write into a file") << QStringList{"normalize", "--write", s, s} << 1 << "not a folder" << 1;
        QTest::newRow("usage: unknown option")
            << QStringList{"normalize", "--frobnicate", s} << 2 << "Usage: kestix-xafs normalize" << 1;
        QTest::newRow("usage: no file") << QStringList{"normalize"} << 2 << "Usage: kestix-xafs normalize" << 1;
        QTest::newRow("compare: another edge is an answer") << QStringList{"compare", s, s, fe} << 0 << QString() << 0;
        QTest::newRow("compare: a file not read") << QStringList{"compare", s, missing} << 1 << "no such file" << 1;
        QTest::newRow("compare: target not read") << QStringList{"compare", missing, s} << 1 << "no such file" << 1;
        // A single component gives a single combination, fewer than the 5 asked for. That is
        // reported on one line but is no failure.
        QTest::newRow("lcf: fewer fits than --top")
            << QStringList{"lcf", "--top", "5", s, s} << 0 << "1 combinations could be fitted, fewer than --top 5" << 1;
        QTest::newRow("element not in the table") << QStringList{"element", "Xx"} << 1 << "Xx: not an element" << 1;
        QTest::newRow("edges-near: usage")
            << QStringList{"edges-near", "abc"} << 2 << "Usage: kestix-xafs edges-near" << 1;
        QTest::newRow("zip-list: not an archive") << QStringList{"zip-list", s} << 1 << "not a ZIP archive" << 1;
        QTest::newRow("calibrate: a file not read")
            << QStringList{"calibrate", "--to-edge", s, missing} << 1 << "no such file" << 1;
        QTest::newRow("calibrate: reference not read")
            << QStringList{"calibrate", "--reference", missing, s} << 1 << "no such file" << 1;
        // The reference is copper and the file is iron. Their K edges, near 8979 and 7112 eV, lie
        // about 1870 eV apart.
        QTest::newRow("calibrate: too far from the reference")
            << QStringList{"calibrate", "--reference", s, fe} << 1 << "not calibrated" << 1;
        QTest::newRow("calibrate: --write into a file")
            << QStringList{"calibrate", "--to-edge", "--write", s, s} << 1 << "not a folder" << 1;
        QTest::newRow("calibrate: usage") << QStringList{"calibrate", s} << 2 << "Usage: kestix-xafs calibrate" << 1;
        QTest::newRow("merge: a file not read")
            << QStringList{"merge", "--output", tmp.filePath("m.xdi"), s, s, missing} << 1 << "no such file" << 1;
        QTest::newRow("merge: nothing in common")
            << QStringList{"merge", "--output", tmp.filePath("n.xdi"), s, fe} << 1 << "nothing written" << 1;
        QTest::newRow("merge: usage") << QStringList{"merge", s, s} << 2 << "Usage: kestix-xafs merge" << 1;
        QTest::newRow("plot: usage") << QStringList{"plot", s} << 2 << "Usage: kestix-xafs plot" << 1;
        QTest::newRow("plot: a file not read")
            << QStringList{"plot", "--output", tmp.filePath("p.svg"), s, missing} << 1 << "no such file" << 1;
        // No diagnostic line is counted here because the message is not expected to start with
        // `kestix-xafs frobnicate:`.
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "unknown command" << 0;
        QTest::newRow("no command") << QStringList{} << 2 << "Usage: kestix-xafs COMMAND" << 0;
    }

    // One exit-status table for every command, one diagnostic line per
    // problem, and no library debug line unless --verbose.
    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(int, diagnosticLines);
        const cli::Result r = run(args);
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, code);
        // With no message expected, standard error must be entirely empty, so an added notice on a
        // successful run fails the test.
        if (message.isEmpty())
            QVERIFY2(r.err.isEmpty(), r.err.constData());
        else
            QVERIFY2(r.errText().contains(message), r.err.constData());
        // The row without arguments has no command to look for, and first() must not be called on
        // an empty list.
        if (!args.isEmpty())
            QCOMPARE(diagnostics(r, args.first()).size(), diagnosticLines);
        QVERIFY2(!r.errText().contains(QLatin1String("Spectrum::")), r.err.constData());
    }

    // --verbose lets the readers' debug lines through; without it, one line.
    void verboseAddsDebugLines()
    {
        // This input can always be opened and holds nothing, so reading fails for want of data
        // lines and not for a missing file.
        const QStringList args{QStringLiteral("normalize"), QStringLiteral("/dev/null")};
        const cli::Result plain = run(args);
        QCOMPARE(plain.exitCode, 1);
        QCOMPARE(plain.errText(),
                 QStringLiteral("kestix-xafs normalize: /dev/null: not a table of numbers: no data "
                                "lines\n"));
        const cli::Result verbose = run(args + QStringList{QStringLiteral("--verbose")});
        QCOMPARE(verbose.exitCode, 1);
        QVERIFY(verbose.errText().count(QLatin1Char('\n')) > 1);
        // The debug lines come before the diagnostic, which stays last and unchanged.
        QVERIFY(verbose.errText().endsWith(plain.errText()));
    }

    // search: the diagnostic files of a work that fails to read go to
    // --diagnostics, which the log names, never to the current folder; with
    // --or each work is read at its own edge, or at none.
    void searchDiagnosticsAndOrEdges()
    {
        RepositoryServer server;
        RepositoryCollection &c = server.collection;
        const auto add = [&c](const QString &id, const QJsonArray &keywords, const QByteArray &zip) {
            c.addDocument(QJsonObject{{QStringLiteral("id"), id},
                                      {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
                                      {QStringLiteral("keyword_tesim"), keywords}});
            c.setArchive(id, zip);
        };
        // One iron archive serves two works. They differ only in their keywords, so a difference
        // in the edge column comes from those.
        const QByteArray fe = archive({{metaName, localMeta(QStringLiteral("plain"), QStringLiteral("fe.xdi"))},
                                       {QStringLiteral("fe.xdi"), sampleBytes(QStringLiteral("fe3c_k.xdi"))}});
        add(QStringLiteral("cu"), {QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")}, readableArchive());
        add(QStringLiteral("fe"), {QStringLiteral("XAFS"), QStringLiteral("Fe K-Edge")}, fe);
        add(QStringLiteral("none"), {QStringLiteral("XAFS")}, fe);
        // The metadata names a data member that the archive does not contain, so the work is found
        // but cannot be read.
        add(QStringLiteral("broken"), {QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")},
            archive({{metaName, localMeta(QStringLiteral("plain"), QStringLiteral("gone.dat"))}}));
        QVERIFY(server.listen(0));
        const QString diag = tmp.filePath(QStringLiteral("search-diagnostics"));
        const cli::Result r =
            run({QStringLiteral("search"), QStringLiteral("--repository"), server.baseUrl(), QStringLiteral("-c"),
                 configPath, QStringLiteral("--or"), QStringLiteral("--diagnostics"), diag});
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 0); // works were read
        const Table t = readTsv(r.outText());
        // The rows are compared unsorted: they must come in the order in which the works were
        // added, and the work that failed keeps its row.
        QCOMPARE(t.column(QStringLiteral("id")), (QStringList{"cu", "fe", "none", "broken"}));
        // The work without an edge keyword has an empty field, the unreadable one two dashes.
        QCOMPARE(t.column(QStringLiteral("edge")), (QStringList{"Cu K", "Fe K", "", "--"}));
        // The iron work is normalised at its own edge.
        QVERIFY(qAbs(t.column(QStringLiteral("e0_eV")).at(1).toDouble() - 7112) < 20);
        QVERIFY2(r.errText().contains(QStringLiteral("Diagnostic files of works that fail to read go to ") + diag),
                 r.err.constData());
        QCOMPARE(diagnostics(r, QStringLiteral("search")),
                 QStringList{QStringLiteral("kestix-xafs search: broken: not read: no data file in the archive")});
        // One of the four works failed, so there is exactly one file. The count is taken before
        // the second search, which writes to the same folder.
        const QStringList written = QDir(diag).entryList(QDir::Files);
        QCOMPARE(written.size(), 1);
        QVERIFY(written.first().startsWith(QLatin1String("err-meta-")));

        // No work read at all: the search failed.
        RepositoryServer bad;
        bad.collection.addDocument(QJsonObject{
            {QStringLiteral("id"), QStringLiteral("broken")},
            {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
            {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge")}}});
        // These bytes are no archive, so the collection's only work is found but cannot be read.
        bad.collection.setArchive(QStringLiteral("broken"), QByteArray("not a zip"));
        QVERIFY(bad.listen(0));
        const cli::Result none = run({QStringLiteral("search"), QStringLiteral("--repository"), bad.baseUrl(),
                                      QStringLiteral("-c"), configPath, QStringLiteral("--diagnostics"), diag});
        // Above, three of four works were read and the exit code was 0; one unreadable work fails
        // the command only when nothing else was read.
        QCOMPARE(none.exitCode, 1);
        QCOMPARE(diagnostics(none, QStringLiteral("search")).size(), 1);
    }
};

// This main makes an application object without a graphical one, so no display is needed, while
// the server and the child processes still have the event loop they depend on.
QTEST_GUILESS_MAIN(TestCliOutput)
#include "tst_cli_output.moc"
