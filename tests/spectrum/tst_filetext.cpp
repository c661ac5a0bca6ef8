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

#include <sys/stat.h>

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
    void sameAsPlain_data();
    void sameAsPlain();
    void refused_data();
    void refused();
    void gzipOverTheCap();
    void readFileBounds();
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
    QTest::newRow("gzip, damaged") << gzipped(plain).left(300) << false << "damaged gzip data: cut short";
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

// Every form of line end, encoding and gzip layering reads as the plain
// LF text does: the same points, in the same order.
void TstFileText::sameAsPlain_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("note"); // what the reading says it did; empty: nothing
    const QByteArray plain = QByteArray("# Cu foil\n# energy mu\n") + joined(sampleRows(), " ");
    QByteArray crlf = plain;
    crlf.replace("\n", "\r\n");
    QByteArray cr = plain;
    cr.replace('\n', '\r');
    // Every tenth line ended by a lone CR, the others by LF.
    QByteArray mixed;
    int n = 0;
    for (const QByteArray &line : plain.split('\n'))
        if (!line.isEmpty())
            mixed += line + (++n % 10 == 0 ? "\r" : "\n");
    const QString text = QString::fromUtf8(plain);
    const auto encoded = [&text](QStringConverter::Encoding e) {
        QStringEncoder encode(e, QStringConverter::Flag::WriteBom);
        return QByteArray(encode(text));
    };
    QByteArray trailing = gzipped(plain);
    trailing += QByteArray(1024, '\0');
    QTest::newRow("LF") << plain << "";
    QTest::newRow("CR LF") << crlf << "";
    QTest::newRow("CR alone") << cr << "";
    QTest::newRow("CR every tenth line") << mixed << "";
    QTest::newRow("UTF-8 with a mark") << encoded(QStringConverter::Utf8) << "UTF-8 byte order mark dropped";
    QTest::newRow("UTF-16LE") << encoded(QStringConverter::Utf16LE) << "UTF-16LE text";
    QTest::newRow("UTF-16BE") << encoded(QStringConverter::Utf16BE) << "UTF-16BE text";
    QTest::newRow("UTF-16LE, CR LF") << QByteArray(
                                            QStringEncoder(QStringConverter::Utf16LE,
                                                           QStringConverter::Flag::WriteBom)(QString::fromUtf8(crlf)))
                                     << "UTF-16LE text";
    QTest::newRow("UTF-32LE") << encoded(QStringConverter::Utf32LE) << "UTF-32LE text";
    QTest::newRow("gzip with trailing zeros") << trailing << "1024 zero bytes after the gzip data ignored";
    QTest::newRow("gzip with trailing bytes") << gzipped(plain) + "junk"
                                              << "4 bytes after the gzip data ignored";
    QTest::newRow("two gzip members") << gzipped(plain.left(1000)) + gzipped(plain.mid(1000)) << "gzip-compressed";
    QTest::newRow("gzip inside gzip") << gzipped(gzipped(plain)) << "gzip inside gzip";
    QTest::newRow("gzip of CR") << gzipped(cr) << "gzip-compressed";
}

void TstFileText::sameAsPlain()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, note);
    if (!note.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QRegularExpression::escape(note)));
    XafsSpectrum s;
    QVERIFY2(s.readData(bytes), qPrintable(s.readProblem()));
    QCOMPARE(s.points, originalPoints());
    QCOMPARE(s.columnChoice().description, QStringLiteral("column 2"));
}

// What is refused, and why: each its own reason.
void TstFileText::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("problem");
    const QByteArray plain = joined(sampleRows(), " ");
    QByteArray longLine = "# one very long line\n";
    for (int i = 0; longLine.size() < (qsizetype(3) << 20); ++i)
        longLine += QByteArray::number(8000 + i) + ' ';
    QTest::newRow("a line over 1 MiB") << longLine + '\n' + plain
                                       << "not a table of numbers: line 2 is longer than 1 MiB";
    QTest::newRow("one long line of numbers")
        << longLine.mid(21) << "not a table of numbers: line 1 is longer than 1 MiB";
    QTest::newRow("9809 with a long line")
        << QByteArray("9809 x\n") + longLine << "not a table of numbers: line 3 is longer than 1 MiB";
    QTest::newRow("gzip cut short") << gzipped(plain).left(300) << "damaged gzip data: cut short";
    QByteArray damaged = gzipped(plain);
    damaged[20] = char(damaged[20] ^ 0x55);
    damaged[21] = char(damaged[21] ^ 0x55);
    QTest::newRow("gzip damaged") << damaged << "damaged gzip data";
    QTest::newRow("gzip four deep") << gzipped(gzipped(gzipped(gzipped(plain))))
                                    << "gzip data inside gzip data more than 3 times";
    QTest::newRow("UTF-16 without its mark")
        << QByteArray(QStringEncoder(QStringConverter::Utf16LE)(QString::fromUtf8(plain)))
        << "not a table of numbers: binary data";
}

void TstFileText::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, problem);
    XafsSpectrum s;
    QVERIFY(!s.readData(bytes));
    QCOMPARE(s.readProblem(), problem);
    QVERIFY(!s.valid);
}

void TstFileText::gzipOverTheCap()
{
    // 2 MiB of content under a cap of 1 MiB: refused with the cap, not as damaged.
    const QByteArray big = gzipped(QByteArray(2 << 20, '\n'));
    QByteArray content;
    QString problem;
    QVERIFY(!gunzip(big, content, problem, nullptr, 1 << 20));
    QCOMPARE(problem, QStringLiteral("gzip data unpack to more than 1 MiB"));
    QVERIFY(content.isEmpty());
    QVERIFY(gunzip(big, content, problem, nullptr, 2 << 20));
    QCOMPARE(content.size(), 2 << 20);
}

// A file is read only up to the cap: a file over 256 MiB is refused at
// once, a stream such as /dev/zero when it passes the cap; a FIFO without a
// writer is never waited for (it reads as empty).
void TstFileText::readFileBounds()
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const QString huge = dir.filePath(QStringLiteral("huge.dat"));
    {
        QFile f(huge);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.resize(kMaxDataTextBytes + 1)); // sparse: no disk taken
    }
    const QList<QPair<QString, QString>> cases{{fifo, QStringLiteral("not a table of numbers: no data lines")},
                                               {QStringLiteral("/dev/zero"), QStringLiteral("larger than 256 MiB")},
                                               {huge, QStringLiteral("larger than 256 MiB")},
                                               {dir.path(), QStringLiteral("is a directory")},
                                               {dir.filePath(QStringLiteral("none")), QStringLiteral("no such file")}};
    for (const auto &c : cases) {
        XafsSpectrum s;
        QVERIFY(!s.readFile(c.first));
        QCOMPARE(s.readProblem(), c.second);
    }
}

QTEST_APPLESS_MAIN(TstFileText)
#include "tst_filetext.moc"
