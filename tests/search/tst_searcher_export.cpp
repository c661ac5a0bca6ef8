// What leaves the main window and the viewer: the works' table as CSV and
// on the clipboard, the shown works' normalised spectra as XDI files, the
// chart as PNG, SVG and PDF; each file written is logged with its full path.
#include "config/config.h"
#include "search/gui/searcher.h"
#include "testsupport/searcherform.h"
#include "search/workstable.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/viewerform.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Literal concatenation needs KX_DEMO_SPECTRA_DIR to be a string literal set at build time; names
// passed here must be Latin-1.
QString demo(const char *name)
{
    return QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + QLatin1String(name);
}

// A file that can't be opened gives empty bytes, so a missing export fails in the caller's
// comparison and not here.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the first argument of the recorded signals, in order of emission. The spy keeps what it
// has recorded, so later calls on it return the earlier lines too.
QStringList logLines(const QSignalSpy &spy)
{
    QStringList lines;
    for (const QList<QVariant> &args : spy)
        lines << args.at(0).toString();
    return lines;
}

// Data lines of an XDI text, split at tabs.
QList<QStringList> dataRows(const QByteArray &xdi)
{
    QList<QStringList> rows;
    // The text ends with a line end, which leaves an empty last piece; skipping empty lines keeps
    // it from counting as a row.
    for (const QByteArray &line : xdi.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            rows << QString::fromLatin1(line).split(QLatin1Char('\t'));
    }
    return rows;
}

// Fields not set here (id, meta type, similarity, rank, date, specimen) stay empty and must still
// appear as empty columns in the exports.
WorkRow row(const QString &no, const QString &dataFile, const QString &keyWords)
{
    WorkRow r;
    r.list = QStringLiteral("local");
    r.no = no;
    r.dataFile = dataFile;
    r.edge = QStringLiteral("Cu K");
    r.shift = QStringLiteral("0");
    r.keyWords = keyWords;
    return r;
}

} // namespace

// Tests the text-making functions worksCsv, worksTsv and csvPathOf directly, then the writing
// through a real Searcher filled by dropped demo files. The slots share one temporary folder, so
// the file names they use must not clash.
class TestSearcherExport : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The configuration is shared by the whole process; settings left by one test would change
        // how the next Searcher behaves.
        config.clear();
        QVERIFY(tmp.isValid());
        dataDir = tmp.path();
    }

    void csvAndTsv_data()
    {
        QTest::addColumn<QString>("keyWords");
        QTest::addColumn<QString>("csvField");
        QTest::addColumn<QString>("tsvField");
        QTest::newRow("plain") << "foil"
                               << "foil"
                               << "foil";
        // The comma separates CSV fields, so the field is quoted there; in TSV it is an ordinary
        // character.
        QTest::newRow("comma") << "foil, Cu"
                               << "\"foil, Cu\""
                               << "foil, Cu";
        // Inside a quoted CSV field a quote is doubled: say "Cu" gets two quotes on either side of
        // Cu, plus the outer pair.
        QTest::newRow("quote") << "say \"Cu\""
                               << "\"say \"\"Cu\"\"\""
                               << "say \"Cu\"";
        // CSV can hold a line end inside quotes. TSV has no quoting here, so it becomes one space;
        // kept as is, it would split the row in two.
        QTest::newRow("line end") << "a\nb"
                                  << "\"a\nb\""
                                  << "a b";
        QTest::newRow("tab") << "a\tb"
                             << "a\tb"
                             << "a b";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
        // The leading apostrophe makes a spreadsheet take the cell as text. It goes inside the CSV
        // quotes, before the equals sign.
        QTest::newRow("formula") << "=HYPERLINK(\"http://x\")"
                                 << "\"'=HYPERLINK(\"\"http://x\"\")\""
                                 << "'=HYPERLINK(\"http://x\")";
        // A guarded field is quoted in CSV even when it holds no comma, quote or line end.
        QTest::newRow("at sign") << "@cmd"
                                 << "\"'@cmd\""
                                 << "'@cmd";
    }
    // A field as a spreadsheet reads it back: quoted in CSV where it must
    // be, without tabs and line ends in TSV, a formula kept as text.
    void csvAndTsv()
    {
        QFETCH(QString, keyWords);
        QFETCH(QString, csvField);
        QFETCH(QString, tsvField);
        const QList<WorkRow> rows{row(QStringLiteral("1"), QStringLiteral("/d/cu.xmu"), keyWords)};
        const QString header =
            QStringLiteral("list,no,id,data_file,meta_type,edge,shift_eV,similarity_deg,rank,date,key_words,specimen");
        // Twelve fields, as in the header: id, meta type, similarity, rank, date and specimen are
        // empty. CSV lines end in CR LF, TSV lines in LF alone.
        QCOMPARE(worksCsv(rows), header + QStringLiteral("\r\nlocal,1,,/d/cu.xmu,,Cu K,0,,,,%1,\r\n").arg(csvField));
        const QString tsv = worksTsv(rows);
        const QStringList lines = tsv.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3); // header, row, the empty piece after the last line end
        QCOMPARE(lines.at(0), QString(header).replace(QLatin1Char(','), QLatin1Char('\t')));
        const QStringList cells = lines.at(1).split(QLatin1Char('\t'));
        // A tab left in the key words would give a thirteenth cell; key_words is the cell at index
        // 10.
        QCOMPARE(cells.size(), 12);
        QCOMPARE(cells.at(10), tsvField);
    }

    // The table of the window's works to a file and to the clipboard.
    void tableFileGetsItsSuffix_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << "/d/works"
                                   << "/d/works.csv";
        QTest::newRow("csv") << "/d/works.csv"
                             << "/d/works.csv";
        QTest::newRow("another suffix kept") << "/d/works.txt"
                                             << "/d/works.txt";
        // The suffix is looked for in the file name alone: the dot in "d.e" doesn't count, so
        // "works" still gets ".csv".
        QTest::newRow("a dot in the folder") << "/d.e/works"
                                             << "/d.e/works.csv";
    }
    void tableFileGetsItsSuffix()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QCOMPARE(csvPathOf(typed), written);
    }

    void tableOfTheWindow()
    {
        Searcher s;
        s.dropped({QUrl::fromLocalFile(demo("cu_rt01.xmu")), QUrl::fromLocalFile(demo("fe2o3_rt1.xmu"))});
        QCOMPARE(s.localWorks.works().size(), 2);
        // Attached after the drop, so that the log holds the export's line alone when it is
        // compared below.
        QSignalSpy logs(&s, &Searcher::log);
        const QString path = tmp.filePath(QStringLiteral("works.csv"));
        QVERIFY(s.writeWorksCsv(path));
        QCOMPARE(logLines(logs), QStringList{QStringLiteral("Table exported : ") + path});
        QCOMPARE(s.statusText(), QStringLiteral("Table exported : ") + path);
        const QStringList lines = QString::fromUtf8(fileBytes(path)).split(QStringLiteral("\r\n"));
        // Header, two works and the empty piece after the last CR LF.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("list,no,id,data_file,")));
        // Splitting at plain commas works as long as the demo folder's path needs no quoting.
        QCOMPARE(lines.at(1).split(QLatin1Char(',')).mid(0, 6),
                 (QStringList{"local", "1", "", demo("cu_rt01.xmu"), "", "Cu K"}));
        QCOMPARE(lines.at(2).split(QLatin1Char(',')).value(5), QStringLiteral("Fe K"));

        SearcherForm(s).CopyWorks->click();
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied, worksTsv(s.workRows()));
        QCOMPARE(copied.split(QLatin1Char('\n')).at(2).split(QLatin1Char('\t')).value(3), demo("fe2o3_rt1.xmu"));

        // The table's folder must exist already; unlike saveNormalisedInto, this export doesn't
        // create it.
        QVERIFY(!s.writeWorksCsv(tmp.filePath(QStringLiteral("no/such/dir/works.csv"))));
        QVERIFY(logLines(logs).last().startsWith(QStringLiteral("Table not exported : ")));
        // A link planted at the name is refused, its target kept.
        const QString victim = tmp.filePath(QStringLiteral("victim.csv"));
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly));
        v.write("precious");
        v.close();
        const QString linked = tmp.filePath(QStringLiteral("linked.csv"));
        QVERIFY(QFile::link(victim, linked));
        QVERIFY(!s.writeWorksCsv(linked));
        QCOMPARE(logLines(logs).last(),
                 QStringLiteral("Table not exported : %1 : a link stands at the file").arg(linked));
        // Had the export followed the link, the table would stand here in place of the old bytes.
        QCOMPARE(fileBytes(victim), QByteArray("precious"));
    }

    // One XDI file per shown work, shifted energies as shown; a second work
    // of the same file name gets its own file.
    void normalisedSpectra()
    {
        Searcher s;
        s.dropped({QUrl::fromLocalFile(demo("cu_rt01.xmu")), QUrl::fromLocalFile(demo("cu_rt01.xmu")),
                   QUrl::fromLocalFile(demo("fe2o3_rt1.xmu"))});
        QCOMPARE(s.localWorks.works().size(), 3);
        Work *shifted = s.localWorks.works().at(1);
        shifted->setShiftEv(2.5);
        // With the box set, the viewer follows the edge of the last drop, Fe K, and the two Cu
        // works would be left out of the save.
        ViewerForm(*s.viewer).ShowOnlyTargetEdge->setChecked(false);
        s.localWorks.works().at(2)->setShown(false); // not shown: not saved

        QSignalSpy logs(&s, &Searcher::log);
        const QString dir = tmp.filePath(QStringLiteral("spectra/new"));
        // Creates both missing folder levels and returns the number of files written.
        QCOMPARE(s.saveNormalisedInto(dir), 2);
        const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
        // Sorted by name, "-" comes before ".", so the second work's file is listed first; the log
        // below keeps the order of saving.
        QCOMPARE(names, (QStringList{"cu_rt01.xmu-2.norm.xdi", "cu_rt01.xmu.norm.xdi"}));
        QCOMPARE(logLines(logs),
                 (QStringList{QStringLiteral("Saved : ") + dir + QStringLiteral("/cu_rt01.xmu.norm.xdi"),
                              QStringLiteral("Saved : ") + dir + QStringLiteral("/cu_rt01.xmu-2.norm.xdi")}));

        QCOMPARE(s.statusText(), QStringLiteral("2 normalised spectra saved into ") + dir);
        const QByteArray plain = fileBytes(dir + QStringLiteral("/cu_rt01.xmu.norm.xdi"));
        const QByteArray moved = fileBytes(dir + QStringLiteral("/cu_rt01.xmu-2.norm.xdi"));
        QVERIFY(plain.startsWith("# XDI/1.0 kestixXAFS/"));
        QVERIFY(plain.contains("\n# Element.symbol: Cu\n# Element.edge: K\n"));
        QVERIFY(moved.contains("\n# kestixXAFS.shift_eV: 2.5\n"));
        const QList<QStringList> a = dataRows(plain);
        const QList<QStringList> b = dataRows(moved);
        const XafsSpectrum &sp = s.localWorks.works().at(0)->spectrum();
        // One data line per measured point, none dropped or resampled.
        QCOMPARE(a.size(), sp.points.size());
        QCOMPARE(b.size(), a.size());
        for (qsizetype i = 0; i < a.size(); ++i) {
            // Compared with == because QCOMPARE on doubles allows a small tolerance: the file must
            // carry enough digits to read back the very same number.
            QVERIFY(a.at(i).at(0).toDouble() == sp.points.at(i).x());
            QVERIFY(a.at(i).at(2).toDouble() == sp.points.at(i).y());
            // The same file shifted by 2.5 eV: shown 2.5 eV lower, the same values.
            QVERIFY(b.at(i).at(0).toDouble() == sp.points.at(i).x() - 2.5);
            // Compared as text: the shift moves the energies and must leave the values untouched
            // to the last digit.
            QCOMPARE(b.at(i).at(2), a.at(i).at(2));
        }
    }

    // The viewer's Export writes the chart as shown, in each format.
    void chartExport()
    {
        Searcher s;
        s.dropped({QUrl::fromLocalFile(demo("cu_rt01.xmu")), QUrl::fromLocalFile(demo("cu_10k.xmu"))});
        s.viewer->resize(640, 480);
        ViewerForm(*s.viewer).ViewA->resize(600, 400);
        QString why;
        const QString png = tmp.filePath(QStringLiteral("chart.png"));
        // An empty size means the chart widget's own, 600 by 400 here if no layout changes it; the
        // check therefore asks the widget.
        QVERIFY2(s.viewer->exportChart(png, QSize(), &why), qPrintable(why));
        const QImage image(png);
        QCOMPARE(image.size(), ViewerForm(*s.viewer).ViewA->size());
        int coloured = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Counts reddish pixels. A white background fails the green and blue limits and
                // black lines fail the red one, so the count shows that curves were drawn and not
                // just an empty chart.
                coloured += c.red() > 200 && c.green() < 190 && c.blue() < 190 ? 1 : 0; // the local pen
            }
        }
        QVERIFY(coloured > 50);

        const QString svg = tmp.filePath(QStringLiteral("chart.svg"));
        QVERIFY(s.viewer->exportChart(svg, QSize(300, 200)));
        const QByteArray svgText = fileBytes(svg);
        QVERIFY(svgText.contains("viewBox=\"0 0 300 200\""));
        // The file name is found in the SVG's source, so the label is written as text and not as
        // outlines.
        QVERIFY(svgText.contains("cu_10k.xmu"));
        const QString pdf = tmp.filePath(QStringLiteral("chart.pdf"));
        QVERIFY(s.viewer->exportChart(pdf));
        QVERIFY(fileBytes(pdf).startsWith("%PDF-"));

        // The suffix chooses the format; an unknown one is refused with a reason that names the
        // accepted ones.
        QVERIFY(!s.viewer->exportChart(tmp.filePath(QStringLiteral("chart.bmp")), QSize(), &why));
        QVERIFY(why.contains(QStringLiteral(".png, .svg or .pdf")));
        // A missing folder makes the export fail; it isn't created.
        QVERIFY(!s.viewer->exportChart(tmp.filePath(QStringLiteral("none/chart.svg")), QSize(), &why));
    }

private:
    // Lives as long as the test object, and its folder is deleted with it.
    QTemporaryDir tmp;
};

// Supplies the application object that the widgets and the clipboard need.
QTEST_MAIN(TestSearcherExport)
#include "tst_searcher_export.moc"
