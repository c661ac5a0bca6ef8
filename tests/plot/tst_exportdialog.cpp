// The Export dialog: the choices typed into it become the written file's
// size and resolution (known answers: 85 mm at 300 dpi is 1004 pixels,
// 3.5 in is 252 pt), its texts' size and legend; refused choices write
// nothing and say why.
#include "plot/gui/exportdialog.h"
#include "plot/gui/numberfield.h"
#include "tests/spectrum/synthetic.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Two synthetic spectra with the curves, screen settings and painter needed to write or lay out a
// figure. The curves are given the addresses of target and other in this same object, so a copied
// Chart would have curves that still refer to the original.
struct Chart
{
    XafsSpectrum target = makeEdgeSpectrum(SyntheticEdge{});
    XafsSpectrum other = makeEdgeSpectrum(SyntheticEdge{9003.0});
    QList<ChartCurve> curves;
    ChartSettings screen;
    ChartPainter painter;

    Chart()
    {
        target.normaliseWithShift();
        other.normaliseWithShift();
        for (XafsSpectrum *s : {&target, &other}) {
            ChartCurve c;
            c.spectrum = s;
            // Numbers count from 1, as curves grows: the labels become "curve 1" and "curve 2".
            c.number = int(curves.size()) + 1;
            c.label = QStringLiteral("curve %1").arg(c.number);
            curves << c;
        }
        curves[0].target = true;
        screen.size = QSize(900, 500); // the screen's, which no file takes
        screen.stackStep = 0.2;
    }

    // The returned function captures this, so the Chart must outlive each save made through it.
    // The tests declare the Chart before the dialog, which is therefore destroyed first.
    ExportDialog::Writer writer()
    {
        return [this](const QString &path, const FigureExport &e, QString *error) {
            return writeFigureExport(path, e, curves, screen, painter, QStringLiteral("test"), error);
        };
    }
};

// Looks a widget up by object name and type, at any depth in the dialog. A miss aborts the run
// with the name, so callers can use the result without a null check.
template <typename T>
T *child(ExportDialog &d, const char *name)
{
    T *w = d.findChild<T *>(QLatin1String(name));
    if (!w)
        qFatal("no %s in the dialog", name);
    return w;
}

// Replaces a field's text by key events, so the dialog sees it as typing. An empty text leaves the
// field cleared, which the "no dpi" row relies on.
void type(ExportDialog &d, const char *field, const QString &text)
{
    QLineEdit *e = child<QLineEdit>(d, field);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

// click() runs the connected slots before it returns, so message(), result() and the file can be
// checked right after.
void save(ExportDialog &d)
{
    child<QDialogButtonBox>(d, "Buttons")->button(QDialogButtonBox::Save)->click();
}

// The page of a PDF in points, from its MediaBox.
QSizeF pdfPage(const QByteArray &pdf)
{
    // Matches a box whose origin is 0 0. Latin-1 maps each byte to one character, so the binary
    // parts of the PDF do no harm. Without a match the size is -1 by -1, which fails the caller's
    // comparison.
    const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The drawing's size in millimetres, from its width and height attributes.
QSizeF svgMillimetres(const QByteArray &svg)
{
    // Width must come before height, both in mm and inside the same svg tag, as [^>]* cannot run
    // past its end. No match gives the invalid size -1 by -1 here too.
    const QRegularExpression size(QStringLiteral(R"(<svg[^>]*width="([\d.]+)mm"[^>]*height="([\d.]+)mm")"));
    const QRegularExpressionMatch m = size.match(QString::fromUtf8(svg));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// A file that cannot be opened reads as empty, so one isEmpty() check covers both a missing and an
// empty file.
QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestExportDialog : public QObject
{
    Q_OBJECT

private slots:
    void choicesSizeTheFile_data();
    void choicesSizeTheFile();
    void textsAndLegendAsChosen();
    void unitChangeKeepsTheSize();
    void refusedChoicesWriteNothing_data();
    void refusedChoicesWriteNothing();
};

void TestExportDialog::choicesSizeTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<int>("unit"); // row of UnitBox: mm, in, px
    QTest::addColumn<QString>("dpi");
    QTest::addColumn<QSizeF>("expected"); // pixels (PNG), millimetres (SVG), points (PDF)
    // Read for PNG alone; the SVG and PDF rows carry 0 as a filler.
    QTest::addColumn<double>("dpiWritten");
    // 85 mm / 25.4 * 300 = 1003.9; 60 mm: 708.7.
    QTest::newRow("PNG 85x60 mm at 300 dpi") << "fig.png" << "85" << "60" << 0 << "300" << QSizeF(1004, 709) << 300.0;
    // Inches times dpi: 3.5 * 200 = 700 and 2.5 * 200 = 500.
    QTest::newRow("PNG 3.5x2.5 in at 200 dpi") << "fig.png" << "3.5" << "2.5" << 1 << "200" << QSizeF(700, 500)
                                               << 200.0;
    QTest::newRow("PNG 800x500 px at 96 dpi") << "fig.png" << "800" << "500" << 2 << "96" << QSizeF(800, 500) << 96.0;
    QTest::newRow("SVG 85x60 mm") << "fig.svg" << "85" << "60" << 0 << "300" << QSizeF(85, 60) << 0.0;
    // Inches times 25.4: 3.5 gives 88.9 mm and 2.5 gives 63.5 mm. The dpi typed has no part in a
    // vector file's size.
    QTest::newRow("SVG 3.5x2.5 in") << "fig.svg" << "3.5" << "2.5" << 1 << "300" << QSizeF(88.9, 63.5) << 0.0;
    // 85 mm is 240.94 pt, 60 mm 170.08 pt; 3.5 in 252 pt.
    QTest::newRow("PDF 85x60 mm") << "fig.pdf" << "85" << "60" << 0 << "300" << QSizeF(240.94, 170.08) << 0.0;
    // The upper-case suffix must be recognised as PDF as well. The height is 2.5 * 72 = 180 pt.
    QTest::newRow("PDF 3.5x2.5 in") << "fig.PDF" << "3.5" << "2.5" << 1 << "300" << QSizeF(252, 180) << 0.0;
}

void TestExportDialog::choicesSizeTheFile()
{
    QFETCH(QString, file);
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(int, unit);
    QFETCH(QString, dpi);
    QFETCH(QSizeF, expected);
    QFETCH(double, dpiWritten);
    QTemporaryDir dir;
    Chart chart;
    ExportDialog d;
    d.setWriter(chart.writer());
    const QString path = dir.filePath(file);
    type(d, "PathEdit", path);
    // The unit is set before the sizes are typed, because a change of unit rewrites the numbers
    // already in the size fields, as unitChangeKeepsTheSize shows.
    child<QComboBox>(d, "UnitBox")->setCurrentIndex(unit);
    type(d, "WidthEdit", width);
    type(d, "HeightEdit", height);
    type(d, "DpiEdit", dpi);
    save(d);
    // Checked before the result, so that a refused save fails with the dialog's own reason.
    QVERIFY2(d.message().isEmpty(), qPrintable(d.message()));
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const QByteArray bytes = contents(path);
    QVERIFY(!bytes.isEmpty());
    switch (chartFormatOf(path)) {
    case ChartFormat::Png: {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "png"));
        QCOMPARE(QSizeF(image.size()), expected);
        // The resolution is held in whole dots per metre: 300 / 0.0254 = 11811.02 becomes 11811,
        // and 96 dpi, 3779.53, becomes 3780.
        QCOMPARE(image.dotsPerMeterX(), int(std::lround(dpiWritten / 0.0254)));
        break;
    }
    case ChartFormat::Svg: {
        const QSizeF mm = svgMillimetres(bytes);
        QVERIFY2(std::abs(mm.width() - expected.width()) < 0.05 && std::abs(mm.height() - expected.height()) < 0.05,
                 qPrintable(QStringLiteral("%1 x %2 mm").arg(mm.width()).arg(mm.height())));
        break;
    }
    case ChartFormat::Pdf: {
        const QSizeF pt = pdfPage(bytes);
        // Half a point leaves room for a page rounded to whole points, such as 241 by 170 for
        // 240.94 by 170.08.
        QVERIFY2(std::abs(pt.width() - expected.width()) < 0.5 && std::abs(pt.height() - expected.height()) < 0.5,
                 qPrintable(QStringLiteral("%1 x %2 pt").arg(pt.width()).arg(pt.height())));
        break;
    }
    case ChartFormat::Unknown:
        QFAIL("no format");
    }
}

// The font size, colours, legend and an exact range chosen are those the
// painter lays the figure out with.
void TestExportDialog::textsAndLegendAsChosen()
{
    Chart chart;
    ExportDialog d;
    type(d, "FontEdit", QStringLiteral("10"));
    child<QComboBox>(d, "ColoursBox")->setCurrentIndex(1);
    child<QComboBox>(d, "LegendBox")->setCurrentIndex(5); // right of the chart
    child<QCheckBox>(d, "XExact")->setChecked(true);
    type(d, "XFromEdit", QStringLiteral("8950"));
    type(d, "XToEdit", QStringLiteral("9100"));
    const FigureExport e = d.choices();
    QCOMPARE(e.fontPt, 10.0);
    QCOMPARE(e.colours, ChartSettings::Colours::States);
    QVERIFY(e.legend);
    // No size was typed, so the page is the one the dialog opens with: 85 by 60 mm at 300 dpi, or
    // 1004 by 709 pixels.
    const ChartPage page = chartPageOf(e.figure(), ChartFormat::Png);
    const ChartLayout l = ChartPainter().layout(chart.curves, settingsOnPage(e.settingsFrom(chart.screen), page));
    QCOMPARE(page.pixels, QSize(1004, 709));
    // Points to pixels at the page's resolution: 10 * 300 / 72 = 41.67.
    QVERIFY(std::abs(l.fontPx - 10.0 * 300.0 / 72.0) < 1e-9);
    QVERIFY(l.legend.shown);
    QCOMPARE(l.legend.place, ChartSettings::LegendPlace::Outside);
    QCOMPARE(l.legend.entries.size(), 2);
    QCOMPARE(l.left, 8950.0);
    QCOMPARE(l.right, 9100.0);
    // Only the x range was made exact, so y is still fitted.
    QVERIFY(l.yFitted);

    // e keeps the choices as they were read; choices() has to be called again to see this one.
    child<QComboBox>(d, "LegendBox")->setCurrentIndex(6); // none
    QVERIFY(!d.choices().legend);
    const ChartLayout none =
        ChartPainter().layout(chart.curves, settingsOnPage(d.choices().settingsFrom(chart.screen), page));
    QVERIFY(!none.legend.shown);
}

void TestExportDialog::unitChangeKeepsTheSize()
{
    ExportDialog d;
    // As it opens: every field holds a number.
    for (QLineEdit *e : d.findChildren<QLineEdit *>()) {
        // Line edits that have no NumberField are passed over.
        if (NumberField::of(e))
            QVERIFY2(!e->property(NumberField::kRefusedProperty).toBool(), qPrintable(e->objectName()));
    }
    QComboBox *unit = child<QComboBox>(d, "UnitBox");
    unit->setCurrentIndex(1); // 85 x 60 mm in inches
    // 85 / 25.4 = 3.3465 and 60 / 25.4 = 2.3622, shown with three decimals.
    QCOMPARE(child<QLineEdit>(d, "WidthEdit")->text(), QStringLiteral("3.346"));
    QCOMPARE(child<QLineEdit>(d, "HeightEdit")->text(), QStringLiteral("2.362"));
    unit->setCurrentIndex(2); // at 300 dpi
    // 85 mm is 1003.9 pixels, shown as a whole number. The rounded 3.346 in would give 1003.8 and
    // so the same 1004.
    QCOMPARE(child<QLineEdit>(d, "WidthEdit")->text(), QStringLiteral("1004"));
    QCOMPARE(child<QLineEdit>(d, "HeightEdit")->text(), QStringLiteral("709"));
    // With pixels as the unit the figure follows the whole number shown, so its width is 1004 *
    // 25.4 / 300 = 85.005 mm and not 85.
    QCOMPARE(d.choices().figure().sizeMm.width(), 1004 * 25.4 / 300);
    // Pixels bound the side to a picture's: 20000 is refused.
    type(d, "WidthEdit", QStringLiteral("20000"));
    QVERIFY(child<QLineEdit>(d, "WidthEdit")->property(NumberField::kRefusedProperty).toBool());
}

// Each row spoils one choice of an otherwise valid export. An empty field name means that the file
// name itself is at fault, and said need only be a part of the message.
void TestExportDialog::refusedChoicesWriteNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("said");
    QTest::newRow("decimal comma") << "fig.png" << "WidthEdit" << "8,5" << "Width: \"8,5\" is not a number";
    QTest::newRow("too narrow") << "fig.png" << "WidthEdit" << "5" << "Width: 5 is outside 10 to 2000";
    QTest::newRow("no dpi") << "fig.png" << "DpiEdit" << "" << "Resolution (dpi): no number given";
    QTest::newRow("font size") << "fig.png" << "FontEdit" << "100" << "Font size (pt): 100 is outside 4 to 36";
    QTest::newRow("no format") << "fig.txt" << "" << "" << "the file name must end in .png, .svg or .pdf";
    QTest::newRow("range backwards") << "fig.png" << "XToEdit" << "8000" << "The energy range must run";
}

void TestExportDialog::refusedChoicesWriteNothing()
{
    QFETCH(QString, file);
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, said);
    QTemporaryDir dir;
    Chart chart;
    ExportDialog d;
    d.setWriter(chart.writer());
    const QString path = dir.filePath(file);
    type(d, "PathEdit", path);
    // Switched on in each row, so that the x range counts; 8950 to 9100 is valid until the "range
    // backwards" row puts 8000 at its end.
    child<QCheckBox>(d, "XExact")->setChecked(true);
    type(d, "XFromEdit", QStringLiteral("8950"));
    type(d, "XToEdit", QStringLiteral("9100"));
    if (!field.isEmpty())
        type(d, field.toLatin1().constData(), text);
    save(d);
    QVERIFY2(d.message().contains(said), qPrintable(d.message()));
    QVERIFY(!QFile::exists(path));
    QVERIFY(d.result() != QDialog::Accepted);
    // Mended, it writes.
    if (!field.isEmpty() && field != QLatin1String("XToEdit"))
        child<QLineEdit>(d, field.toLatin1().constData())->setText(field == QLatin1String("DpiEdit") ? "300" : "10");
    else if (field == QLatin1String("XToEdit"))
        child<QLineEdit>(d, "XToEdit")->setText(QStringLiteral("9100"));
    else
        type(d, "PathEdit", dir.filePath(QStringLiteral("fig.svg")));
    // The 10 set above suits both fields that get it: it is the least width allowed in mm and lies
    // within 4 to 36 for the font size. This save must also clear the earlier message.
    save(d);
    QVERIFY2(d.message().isEmpty(), qPrintable(d.message()));
    QCOMPARE(d.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestExportDialog)
#include "tst_exportdialog.moc"
