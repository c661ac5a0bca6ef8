// What readData takes as a spectrum and what it refuses: gzip data, binary
// data, prose, comma- and semicolon-separated columns, descending energies,
// decimal commas, lines of text in a table; and diagnostics that name the
// file. Every copy is made from one real spectrum (the Cu K foil sample).
#include "spectrum/filetext.h"
#include "spectrum/spectrum.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <cstring>

namespace {

QByteArray readFileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The data lines of the sample, "energy absorption" as written.
QList<QByteArrayList> sampleRows()
{
    QList<QByteArrayList> rows;
    for (const QByteArray &line : readFileBytes(QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu")).split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.isEmpty() || t.startsWith('#'))
            continue;
        const QByteArrayList items = t.simplified().split(' ');
        if (items.size() >= 2)
            rows.append({items.at(0), items.at(1)});
    }
    return rows;
}

QByteArray joined(const QList<QByteArrayList> &rows, const QByteArray &separator)
{
    QByteArray out;
    for (const QByteArrayList &r : rows)
        out += r.join(separator) + '\n';
    return out;
}

// gzip by zlib itself (a wrapper of 16 + window bits), independent of the
// reader's unpacking.
QByteArray gzipped(const QByteArray &data)
{
    z_stream z;
    std::memset(&z, 0, sizeof z);
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(int(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// The points of the sample as the plain reader gives them.
QList<QPointF> originalPoints()
{
    XafsSpectrum s;
    s.readData(joined(sampleRows(), " "));
    return s.points;
}

} // namespace

class TstFileText : public QObject
{
    Q_OBJECT

private slots:
    void forms_data();
    void forms();
    void labelsOfACommaHeader();
    void textLineInATableIsNoPoint();
    void diagnosticsNameTheFile();
    void readFileOfGzip();
    void fileBytesAsText_data();
    void fileBytesAsText();
};

void TstFileText::forms_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("problem"); // start of readProblem when refused
    const QList<QByteArrayList> rows = sampleRows();
    QList<QByteArrayList> descending = rows;
    std::reverse(descending.begin(), descending.end());
    QList<QByteArrayList> decimalComma;
    for (const QByteArrayList &r : rows)
        decimalComma.append({QByteArray(r.at(0)).replace('.', ','), QByteArray(r.at(1)).replace('.', ',')});
    const QByteArray plain = joined(rows, " ");
    // Compressed data without the gzip header: bytes of every value.
    QByteArray binary = gzipped(plain).mid(10, 400);
    binary[0] = 'x';

    QTest::newRow("plain") << plain << true << "";
    QTest::newRow("gzip") << gzipped(plain) << true << "";
    QTest::newRow("gzip, damaged") << gzipped(plain).left(300) << false << "damaged gzip data";
    QTest::newRow("comma-separated") << joined(rows, ",") << true << "";
    QTest::newRow("comma and blank") << joined(rows, ", ") << true << "";
    QTest::newRow("comma, header line") << QByteArray("energy,mu\n") + joined(rows, ",") << true << "";
    QTest::newRow("semicolon-separated") << QByteArray("E;mu\n") + joined(rows, ";") << true << "";
    QTest::newRow("tab-separated") << joined(rows, "\t") << true << "";
    QTest::newRow("descending") << joined(descending, " ") << true << "";
    QTest::newRow("descending, gzip, csv") << gzipped(joined(descending, ",")) << true << "";
    QList<QByteArrayList> glitch = descending;
    glitch.swapItemsAt(100, 101); // one step back up
    QTest::newRow("descending with a step back") << joined(glitch, " ") << true << "";
    QTest::newRow("decimal comma, blank") << joined(decimalComma, " ") << false << "numbers with a decimal comma";
    QTest::newRow("decimal comma, semicolon") << joined(decimalComma, ";") << false << "numbers with a decimal comma";
    QTest::newRow("decimal comma, tab") << joined(decimalComma, "\t") << false << "numbers with a decimal comma";
    // A header of words with a comma number in it is text, not a decimal comma.
    QTest::newRow("header with 1,5 mM") << QByteArray("sample Cu foil, ratio 1,5 mM\n") + plain << true << "";
    QTest::newRow("binary") << binary << false << "not a table of numbers: binary data";
    QTest::newRow("image") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + plain.left(100) << false
                           << "not a table of numbers: binary data";
    QTest::newRow("prose") << readFileBytes(QStringLiteral(KX_DEMO_SPECTRA_DIR "/README.md")) << false
                           << "not a table of numbers";
    QTest::newRow("empty") << QByteArray() << false << "not a table of numbers: no data lines";
}

void TstFileText::forms()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, read);
    QFETCH(QString, problem);
    XafsSpectrum s;
    QCOMPARE(s.readData(bytes), read);
    QCOMPARE(s.valid, read);
    if (!read) {
        QVERIFY2(s.readProblem().startsWith(problem), qPrintable(s.readProblem()));
        return;
    }
    QVERIFY(s.readProblem().isEmpty());
    // The same points as the plain two-column text, in ascending order.
    const QList<QPointF> expected = originalPoints();
    QCOMPARE(s.points.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(s.points.at(i), expected.at(i));
    QCOMPARE(s.minX, expected.first().x());
    QCOMPARE(s.maxX, expected.last().x());
    QVERIFY(s.normalise());
}

void TstFileText::labelsOfACommaHeader()
{
    // A header line of labels (quoted, with a unit) counts as the column
    // labels: the absorption is the mu column, not the second one.
    QByteArray text = "\"Energy (eV)\",\"i0\",\"mu\"\n";
    for (const QByteArrayList &r : sampleRows())
        text += r.at(0) + ",7.5," + r.at(1) + '\n';
    XafsSpectrum s;
    s.setColumnRule(ColumnRule::Labels);
    QVERIFY(s.readData(text));
    QCOMPARE(s.columnChoice().description, QStringLiteral("mu (column 3)"));
    QCOMPARE(s.points, originalPoints());
}

void TstFileText::textLineInATableIsNoPoint()
{
    // A line of words in the data is left out, never a point at 0 eV.
    const QList<QByteArrayList> rows = sampleRows();
    QByteArray text;
    for (int i = 0; i < rows.size(); ++i) {
        text += rows.at(i).join(' ') + '\n';
        if (i == 100)
            text += "scan paused here\n";
    }
    XafsSpectrum s;
    QVERIFY(s.readData(text));
    QCOMPARE(s.points, originalPoints());
    QVERIFY(s.minX > 8000.0);
}

void TstFileText::diagnosticsNameTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan-17.dat"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(joined(sampleRows(), " ") + "8999.5 nan\n");
    f.close();
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QRegularExpression::escape(path) + QStringLiteral(": 1 lines left out")));
    XafsSpectrum s;
    QVERIFY(s.readFile(path));

    const QString bad = dir.filePath(QStringLiteral("notes.bin"));
    QFile b(bad);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write(QByteArray("\0\1\2\3", 4));
    b.close();
    QTest::ignoreMessage(QtDebugMsg,
                         QRegularExpression(QRegularExpression::escape(bad) + QStringLiteral(": not read: ")));
    XafsSpectrum t;
    QVERIFY(!t.readFile(bad));
    QCOMPARE(t.readProblem(), QStringLiteral("not a table of numbers: binary data"));
}

void TstFileText::readFileOfGzip()
{
    // A gzip file with CR LF line ends reads as its content does.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cu.xmu.gz"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(gzipped(joined(sampleRows(), " ").replace("\n", "\r\n")));
    f.close();
    XafsSpectrum s;
    QVERIFY(s.readFile(path));
    QCOMPARE(s.points, originalPoints());
}

// The bytes of a file (or of standard input) as they are read: gzip
// unpacked, CR removed; damaged gzip kept (still gzip), for the reading to
// refuse.
void TstFileText::fileBytesAsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    const QByteArray plain = joined(sampleRows(), " ");
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    const QByteArray damaged = gzipped(plain).left(300);
    QTest::newRow("plain") << plain << plain;
    QTest::newRow("crlf") << crlf << plain;
    QTest::newRow("gzip") << gzipped(plain) << plain;
    QTest::newRow("gzip of crlf") << gzipped(crlf) << plain;
    QTest::newRow("damaged gzip") << damaged << QByteArray(damaged).replace("\r", "");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TstFileText::fileBytesAsText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QCOMPARE(::fileBytesAsText(bytes), text);
}

QTEST_APPLESS_MAIN(TstFileText)
#include "tst_filetext.moc"
