// kestix-xafs plot: PNG, SVG and PDF figures drawn headless through the
// chart painter the viewer paints with, run as a process without a display:
// the figure's size in pixels or millimetres with its resolution, the
// palette and the state colours, exact ranges in locale-free labels, titles,
// the views, the files drawn nowhere, refused options, and a kestix-xafs
// that links no Qt Widgets.
#include "tests/cli/clirunner.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

using Run = cli::Result;

Run run(const QStringList &args)
{
    return cli::run(QStringLiteral(KX_CLI_PATH), args, QString());
}

QString demo(const char *name)
{
    return QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + QLatin1String(name);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Pixels of the picture close to `c` (each channel within 12).
int pixelsNear(const QImage &image, const QColor &c)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (qAbs(p.red() - c.red()) <= 12 && qAbs(p.green() - c.green()) <= 12 && qAbs(p.blue() - c.blue()) <= 12)
                ++n;
        }
    }
    return n;
}

// The groups of an SVG text of Qt's generator (one per pen) drawn with
// stroke colour `colour`, with their stroke widths.
struct Stroke
{
    double width = 0.0;
    QList<QStringList> polylines; // the coordinates of each, as written
};

QList<Stroke> strokesOf(const QByteArray &svg, const QString &colour)
{
    QList<Stroke> strokes;
    const QString text = QString::fromUtf8(svg);
    static const QRegularExpression group(QStringLiteral("<g [^>]*stroke=\"([^\"]*)\"[^>]*stroke-width=\"([^\"]*)\""));
    static const QRegularExpression polyline(QStringLiteral("<polyline[^>]*points=\"([^\"]*)\""));
    for (const QRegularExpressionMatch &g : group.globalMatch(text)) {
        if (g.captured(1) != colour)
            continue;
        Stroke s;
        s.width = g.captured(2).toDouble();
        const qsizetype end = text.indexOf(QStringLiteral("</g>"), g.capturedEnd());
        const QString body = text.mid(g.capturedEnd(), end - g.capturedEnd());
        for (const QRegularExpressionMatch &m : polyline.globalMatch(body)) {
            QStringList coordinates;
            for (const QString &pair : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                coordinates << pair.split(QLatin1Char(','));
            s.polylines << coordinates;
        }
        if (!s.polylines.isEmpty())
            strokes << s;
    }
    return strokes;
}

// The texts of an SVG of Qt's generator with their font sizes.
QList<QPair<QString, double>> svgTexts(const QByteArray &svg)
{
    static const QRegularExpression text(QStringLiteral("<text[^>]*font-size=\"([0-9.]+)\"[^>]*>([^<]*)</text>"));
    QList<QPair<QString, double>> texts;
    for (const QRegularExpressionMatch &m : text.globalMatch(QString::fromUtf8(svg)))
        texts << qMakePair(m.captured(2).trimmed(), m.captured(1).toDouble());
    return texts;
}

QStringList textsOnly(const QByteArray &svg)
{
    QStringList texts;
    for (const auto &t : svgTexts(svg))
        texts << t.first;
    return texts;
}

// The numbers among the texts, as written.
QStringList numberTexts(const QByteArray &svg)
{
    static const QRegularExpression number(QStringLiteral("^[\u2212-]?[0-9][0-9.,]*$"));
    QStringList numbers;
    for (const QString &t : textsOnly(svg)) {
        if (number.match(t).hasMatch())
            numbers << t;
    }
    return numbers;
}

// The MediaBox of a PDF: its width and height in points.
QSizeF mediaBox(const QByteArray &pdf)
{
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(pdf));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The palette's colours and the state pens of the viewer's local works.
const QColor kBlue(0x00, 0x72, 0xB2);
const QColor kVermillion(0xD5, 0x5E, 0x00);
const QColor kStateTarget(255, 192, 0);
const QColor kStateNormal(220, 165, 165);

// 8 points at 1200 dots per inch, the vector files' grid.
constexpr double kEightPointsOnGrid = 8.0 * 1200.0 / 72.0;

} // namespace

class TstPlotCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pngSizes_data();
    void pngSizes();
    void paletteAndStates();
    void svgFigure();
    void pdfPages_data();
    void pdfPages();
    void exactRangesInPlainNumbers();
    void titlesAndViews_data();
    void titlesAndViews();
    void fileOutsideTheRangeIsNamed();
    void failures_data();
    void failures();
    void unreadableFileIsNamed();
    void linksNoWidgets();

private:
    QTemporaryDir tmp;
    const QStringList files{demo("cu.xmu"), demo("cu_10k.xmu")};
    const QStringList withTarget{"--target", demo("cu_metal_rt.xdi"), demo("cu.xmu"), demo("cu_10k.xmu")};
};

// kestix-xafs runs without QT_QPA_PLATFORM and without a display: plot
// must choose the offscreen platform itself.
void TstPlotCli::initTestCase()
{
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
}

void TstPlotCli::pngSizes_data()
{
    QTest::addColumn<QStringList>("size");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("dotsPerMetre");
    // 85 x 60 mm at 300 dpi: 1003.9 x 708.7 pixels; 300 dpi is 11811 dots a metre.
    QTest::newRow("default: one column at 300 dpi") << QStringList{} << QSize(1004, 709) << 11811;
    QTest::newRow("millimetres at 150 dpi")
        << QStringList{"--size", "85mmx60mm", "--dpi", "150"} << QSize(502, 354) << 5906;
    QTest::newRow("inches") << QStringList{"--size", "3.5inx2.5in"} << QSize(1050, 750) << 11811;
    QTest::newRow("one unit for both") << QStringList{"--size", "8x6cm", "--dpi", "100"} << QSize(315, 236) << 3937;
    QTest::newRow("pixels at 96 dpi") << QStringList{"--size", "480x300"} << QSize(480, 300) << 3780;
    QTest::newRow("pixels at 200 dpi") << QStringList{"--size", "480x300", "--dpi", "200"} << QSize(480, 300) << 7874;
}

// The picture has the pixels of its size at its resolution, and records it.
void TstPlotCli::pngSizes()
{
    QFETCH(QStringList, size);
    QFETCH(QSize, pixels);
    QFETCH(int, dotsPerMetre);
    const QString out = tmp.filePath(QStringLiteral("size.png"));
    const Run r = run(QStringList{"plot", "--output", out} + size + files);
    QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.isEmpty(), qPrintable(r.errText()));
    const QImage image(out);
    QCOMPARE(image.size(), pixels);
    QCOMPARE(image.dotsPerMeterX(), dotsPerMetre);
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::white));
}

// By default each file in its colour of the palette and the target black;
// --colours states gives the viewer's state colours (target, local files).
void TstPlotCli::paletteAndStates()
{
    const QString palette = tmp.filePath(QStringLiteral("palette.png"));
    QCOMPARE(run(QStringList{"plot", "--output", palette} + withTarget).exitCode, 0);
    QImage image(palette);
    QVERIFY(pixelsNear(image, kBlue) > 200);
    QVERIFY(pixelsNear(image, kVermillion) > 200);
    QCOMPARE(pixelsNear(image, kStateTarget), 0);
    QCOMPARE(pixelsNear(image, kStateNormal), 0);

    const QString states = tmp.filePath(QStringLiteral("states.png"));
    QCOMPARE(run(QStringList{"plot", "--colours", "states", "--output", states} + withTarget).exitCode, 0);
    image = QImage(states);
    QVERIFY(pixelsNear(image, kStateTarget) > 200);
    QVERIFY(pixelsNear(image, kStateNormal) > 200);
    QCOMPARE(pixelsNear(image, kBlue), 0);
}

// The default SVG is one column wide, its texts 8 points, its lines 1 point
// (the target's 1.75) on the 1200-dpi grid in whole dots, all inside the
// frame; the legend names every file, the axes have their titles.
void TstPlotCli::svgFigure()
{
    const QString svg = tmp.filePath(QStringLiteral("cu.svg"));
    const Run r = run(QStringList{"plot", "--output", svg} + withTarget);
    QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
    const QByteArray text = fileBytes(svg);
    QVERIFY(text.contains("<svg width=\"85.0"));
    QVERIFY(text.contains("mm\" height=\"60.0"));
    QVERIFY(text.contains("viewBox=\"0 0 4016 2835\""));

    const QList<QPair<QString, double>> texts = svgTexts(text);
    QStringList names;
    for (const auto &t : texts) {
        names << t.first;
        QVERIFY2(std::fabs(t.second - kEightPointsOnGrid) < 0.01, qPrintable(t.first));
    }
    for (const char *name : {"cu_metal_rt.xdi", "cu.xmu", "cu_10k.xmu", "Energy (eV)", "Normalised absorption"})
        QVERIFY2(names.contains(QString::fromUtf8(name)), name);

    const QList<Stroke> target = strokesOf(text, QStringLiteral("#000000"));
    const QList<Stroke> blue = strokesOf(text, QStringLiteral("#0072b2"));
    QVERIFY(!blue.isEmpty());
    QVERIFY(std::fabs(blue.first().width - 1200.0 / 72.0) < 1e-3); // 1 point
    double widest = 0.0;
    for (const Stroke &s : target)
        widest = std::max(widest, s.width);
    QVERIFY(std::fabs(widest - 1.75 * 1200.0 / 72.0) < 1e-3);
    // The curves (lines of more than two points; the frame, the ticks and
    // the legend's samples have two) in whole dots, inside the frame: the
    // XANES window cuts the scans at both ends.
    static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]+$"));
    int points = 0;
    for (const Stroke &s : target + blue + strokesOf(text, QStringLiteral("#d55e00"))) {
        for (const QStringList &line : s.polylines) {
            if (line.size() <= 4)
                continue;
            for (qsizetype k = 0; k + 1 < line.size(); k += 2) {
                QVERIFY2(wholeNumber.match(line.at(k)).hasMatch() && wholeNumber.match(line.at(k + 1)).hasMatch(),
                         qPrintable(line.at(k) + QLatin1Char(',') + line.at(k + 1)));
                const double x = line.at(k).toDouble();
                const double y = line.at(k + 1).toDouble();
                QVERIFY(x > 300 && x < 4016 - 100 && y > 50 && y < 2835 - 300);
                ++points;
            }
        }
    }
    QVERIFY(points > 100);
}

void TstPlotCli::pdfPages_data()
{
    QTest::addColumn<QStringList>("size");
    QTest::addColumn<QSizeF>("points");
    // 85 x 60 mm is 240.94 x 170.08 points; 800 x 500 pixels at 96 dpi are
    // 600 x 375 points.
    QTest::newRow("default") << QStringList{} << QSizeF(240.94, 170.08);
    QTest::newRow("inches") << QStringList{"--size", "3.5inx2.5in"} << QSizeF(252, 180);
    QTest::newRow("pixels") << QStringList{"--size", "800x500"} << QSizeF(600, 375);
}

void TstPlotCli::pdfPages()
{
    QFETCH(QStringList, size);
    QFETCH(QSizeF, points);
    const QString pdf = tmp.filePath(QStringLiteral("cu.pdf"));
    QCOMPARE(run(QStringList{"plot", "--output", pdf} + size + files).exitCode, 0);
    const QByteArray bytes = fileBytes(pdf);
    QVERIFY(bytes.startsWith("%PDF-"));
    const QSizeF box = mediaBox(bytes);
    QVERIFY2(std::fabs(box.width() - points.width()) < 0.5 && std::fabs(box.height() - points.height()) < 0.5,
             qPrintable(QStringLiteral("%1 x %2").arg(box.width()).arg(box.height())));
}

// A range given is drawn exactly: 8961 to 9039 eV has the ticks 8970 to
// 9030 (5 % margins would add 8960 and 9040), -0.35 to 1.35 those of -0.2
// to 1.2 (margins would add -0.4 and 1.4). The labels are plain numbers
// with a minus sign, also where the locale groups thousands with a point.
void TstPlotCli::exactRangesInPlainNumbers()
{
    const QByteArray savedLocale = qgetenv("LC_ALL");
    qputenv("LC_ALL", "de_DE.UTF-8");
    const QString svg = tmp.filePath(QStringLiteral("range.svg"));
    const Run r = run(QStringList{"plot", "--output", svg, "--size", "120mmx120mm", "--x-range", "8961:9039",
                                  "--y-range", "-0.35:1.35", "--stack", "0"} +
                      files);
    qputenv("LC_ALL", savedLocale);
    QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
    const QStringList numbers = numberTexts(fileBytes(svg));
    const QString minus(QChar(0x2212));
    const QStringList expected{"8970", "8980", "8990", "9000", "9010", "9020", "9030", minus + "0.2",
                               "0",    "0.2",  "0.4",  "0.6",  "0.8",  "1",    "1.2"};
    QCOMPARE(numbers, expected);
}

void TstPlotCli::titlesAndViews_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("titles given") << QStringList{"--title", "Cu foils", "--x-label", "E (eV)", "--y-label", "μ"}
                                  << QStringList{"Cu foils", "E (eV)", "μ"};
    QTest::newRow("raw") << QStringList{"--view", "raw"} << QStringList{"Energy (eV)", "Absorption μ(E)"};
    QTest::newRow("--raw") << QStringList{"--raw"} << QStringList{"Absorption μ(E)"};
    QTest::newRow("derivative") << QStringList{"--view", "derivative"} << QStringList{"Normalised dμ/dE (1/eV)"};
    QTest::newRow("difference") << QStringList{"--view", "difference"} << QStringList{"Difference from the target"};
}

void TstPlotCli::titlesAndViews()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, texts);
    const QString svg = tmp.filePath(QStringLiteral("view.svg"));
    const Run r = run(QStringList{"plot", "--output", svg} + options + withTarget);
    QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
    // A text is written in runs of one font each (μ may come from another
    // font than its neighbours): the texts are read together, without blanks.
    const auto squeezed = [](QString t) { return t.remove(QLatin1Char(' ')); };
    const QString drawn = squeezed(textsOnly(fileBytes(svg)).join(QString()));
    for (const QString &t : texts)
        QVERIFY2(drawn.contains(squeezed(t)), qPrintable(t + QStringLiteral(" in ") + drawn));
    QVERIFY(!strokesOf(fileBytes(svg), QStringLiteral("#0072b2")).isEmpty());
}

// A file with no point in the energy range is named on stderr, not drawn
// and not in the legend; when no file has one, nothing is written.
void TstPlotCli::fileOutsideTheRangeIsNamed()
{
    const QString svg = tmp.filePath(QStringLiteral("outside.svg"));
    const QString iron = demo("fe2o3_rt1.xmu");
    const Run r = run(QStringList{"plot", "--output", svg, "--x-range", "8925:9125"} + files + QStringList{iron});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(r.errText(), QStringLiteral("kestix-xafs plot: %1: no data in 8925\u20139125 eV: not drawn\n").arg(iron));
    const QStringList texts = textsOnly(fileBytes(svg));
    QVERIFY(texts.contains(QStringLiteral("cu_10k.xmu")));
    QVERIFY(!texts.contains(QStringLiteral("fe2o3_rt1.xmu")));

    const QString none = tmp.filePath(QStringLiteral("none.svg"));
    const Run nothing = run({"plot", "--output", none, "--x-range", "8925:9125", iron});
    QCOMPARE(nothing.exitCode, 1);
    QVERIFY(nothing.errText().endsWith(
        QStringLiteral("kestix-xafs plot: no file has data in 8925\u20139125 eV; nothing drawn\n")));
    QVERIFY(!QFile::exists(none));
}

void TstPlotCli::failures_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown format") << QStringList{"--output", "a.gif"} << "--output must end in .png, .svg or .pdf";
    QTest::newRow("size") << QStringList{"--size", "100"} << "--size needs WIDTHxHEIGHT";
    QTest::newRow("size unit") << QStringList{"--size", "85ptx60pt"} << "--size needs WIDTHxHEIGHT";
    QTest::newRow("pixels too many") << QStringList{"--size", "20000x10"} << "--size in pixels needs whole numbers";
    QTest::newRow("part pixels") << QStringList{"--size", "85mmx600px"} << "both sides in pixels or both";
    QTest::newRow("too small") << QStringList{"--size", "5mmx60mm"} << "each side 10 to 2000 mm";
    QTest::newRow("picture too large") << QStringList{"--size", "1000mmx1000mm", "--dpi", "600"}
                                       << "the picture would be 23622x23622 pixels";
    QTest::newRow("dpi") << QStringList{"--dpi", "0"} << "--dpi needs a number 10 to 4800";
    QTest::newRow("font size") << QStringList{"--font-size", "big"} << "--font-size needs a number 1 to 72";
    QTest::newRow("line width") << QStringList{"--line-width", "0"} << "--line-width needs a number 0.05 to 20";
    QTest::newRow("range reversed") << QStringList{"--x-range", "9100:8900"}
                                    << "--x-range needs LO:HI with LO below HI";
    QTest::newRow("range words") << QStringList{"--y-range", "low:high"} << "--y-range needs LO:HI";
    QTest::newRow("legend") << QStringList{"--legend", "top"} << "--legend needs one of best|outside|none";
    QTest::newRow("colours") << QStringList{"--colours", "rainbow"} << "--colours needs one of palette|states";
    QTest::newRow("view") << QStringList{"--view", "second"}
                          << "--view needs one of normalised|raw|derivative|difference";
    QTest::newRow("difference without target")
        << QStringList{"--view", "difference"} << "--view difference needs --target";
    QTest::newRow("stack") << QStringList{"--stack", "up"} << "--stack needs a number";
    QTest::newRow("compare option") << QStringList{"--metric", "angle"} << "unknown option '--metric'";
}

void TstPlotCli::failures()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QStringList args{"plot"};
    if (!options.contains(QStringLiteral("--output")))
        args << "--output"
             << "a.png";
    const Run r = run(args + options + QStringList{demo("cu.xmu")});
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.errText().contains(message), qPrintable(r.errText()));
    QVERIFY(!QFile::exists(QStringLiteral("a.png")));
}

// A file that cannot be read is named (exit 1); the others are drawn.
void TstPlotCli::unreadableFileIsNamed()
{
    const QString out = tmp.filePath(QStringLiteral("some.png"));
    const QString missing = tmp.filePath(QStringLiteral("missing.dat"));
    const Run r = run({"plot", "--output", out, "--size", "300x200", files.first(), missing});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.errText().contains(missing + QStringLiteral(": no such file")));
    QCOMPARE(QImage(out).size(), QSize(300, 200));

    const QString none = tmp.filePath(QStringLiteral("none.png"));
    const Run nothing = run({"plot", "--output", none, missing});
    QCOMPARE(nothing.exitCode, 1);
    QVERIFY(nothing.errText().contains(QStringLiteral("nothing drawn")));
    QVERIFY(!QFile::exists(none));

    QCOMPARE(run({"plot", "--output", none}).exitCode, 2); // no input file
    QCOMPARE(run({"plot", files.first()}).exitCode, 2);    // no output
}

// kestix-xafs paints without Qt Widgets: the libraries its painter loads
// (ldd: the whole closure; objdump: the ones it names) hold Qt Gui but no
// Widgets, and kestix-xafs itself, which hands plot to the painter, loads
// neither, so that every other command starts on Qt Core and Network.
void TstPlotCli::linksNoWidgets()
{
    const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
    const QString objdump = QStandardPaths::findExecutable(QStringLiteral("objdump"));
    if (ldd.isEmpty() && objdump.isEmpty())
        QSKIP("neither ldd nor objdump is installed");
    const auto libraries = [&](const QString &program) {
        const Run r =
            ldd.isEmpty() ? cli::run(objdump, {"-p", program}, QString()) : cli::run(ldd, {program}, QString());
        return r.exitCode == 0 ? r.outText() : QString();
    };
    const QString painter = libraries(QStringLiteral(KX_PAINTER_PATH));
    QVERIFY2(painter.contains(QStringLiteral("libQt6Gui")), qPrintable(painter));
    QVERIFY2(!painter.contains(QStringLiteral("libQt6Widgets")), qPrintable(painter));
    const QString tool = libraries(QStringLiteral(KX_CLI_PATH));
    QVERIFY2(tool.contains(QStringLiteral("libQt6Core")), qPrintable(tool));
    QVERIFY2(!tool.contains(QStringLiteral("libQt6Gui")), qPrintable(tool));
}

QTEST_GUILESS_MAIN(TstPlotCli)
#include "tst_plot_cli.moc"
