// kestix-xafs plot: PNG, SVG and PDF charts drawn headless through the
// chart painter the viewer paints with, run as a process without a display,
// and a kestix-xafs that links no Qt Widgets.
#include "tests/cli/clirunner.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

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

// The points of the polylines drawn with stroke colour `colour` in an SVG
// text of Qt's generator (one group per pen).
QList<QPointF> pointsOfStroke(const QByteArray &svg, const char *colour)
{
    QList<QPointF> points;
    const QString text = QString::fromUtf8(svg);
    const QString mark = QStringLiteral("stroke=\"%1\"").arg(QLatin1String(colour));
    static const QRegularExpression polyline(QStringLiteral("<polyline[^>]*points=\"([^\"]*)\""));
    for (qsizetype at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, at + 1)) {
        const qsizetype end = text.indexOf(QStringLiteral("</g>"), at);
        const QString group = text.mid(at, end - at);
        for (const QRegularExpressionMatch &m : polyline.globalMatch(group)) {
            for (const QString &pair : m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QStringList xy = pair.split(QLatin1Char(','));
                points << QPointF(xy.value(0).toDouble(), xy.value(1).toDouble());
            }
        }
    }
    return points;
}

// The pens of the viewer's local works: single-selected (the target) and normal.
const QColor kTargetColour(255, 192, 0);
const QColor kNormalColour(220, 165, 165);

} // namespace

class TstPlotCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void png();
    void svgAndPdf();
    void failures_data();
    void failures();
    void unreadableFileIsNamed();
    void linksNoWidgets();

private:
    QTemporaryDir tmp;
    const QStringList files{demo("cu.xmu"), demo("cu_10k.xmu")};
};

// kestix-xafs runs without QT_QPA_PLATFORM and without a display: plot
// must choose the offscreen platform itself.
void TstPlotCli::initTestCase()
{
    qunsetenv("QT_QPA_PLATFORM");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
}

void TstPlotCli::png()
{
    const QString out = tmp.filePath(QStringLiteral("cu.png"));
    const Run r =
        run(QStringList{"plot", "--output", out, "--size", "480x300", "--target", demo("cu_metal_rt.xdi")} + files);
    QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
    QVERIFY(r.out.isEmpty());
    QVERIFY2(r.err.isEmpty(), qPrintable(r.errText()));
    const QImage image(out);
    QCOMPARE(image.size(), QSize(480, 300));
    QCOMPARE(image.pixelColor(1, 1), QColor(Qt::white));
    // The target in its colour, the other files in the local pen.
    QVERIFY(pixelsNear(image, kTargetColour) > 50);
    QVERIFY(pixelsNear(image, kNormalColour) > 50);

    // Raw display of one file: no target colour anywhere.
    const QString raw = tmp.filePath(QStringLiteral("raw.png"));
    QCOMPARE(run({"plot", "--raw", "--output", raw, "--size", "300x200", files.first()}).exitCode, 0);
    const QImage rawImage(raw);
    QCOMPARE(rawImage.size(), QSize(300, 200));
    QCOMPARE(pixelsNear(rawImage, kTargetColour), 0);
    QVERIFY(pixelsNear(rawImage, kNormalColour) > 20);
}

void TstPlotCli::svgAndPdf()
{
    const QString svg = tmp.filePath(QStringLiteral("cu.svg"));
    const Run r =
        run(QStringList{"plot", "--output", svg, "--size", "800x500", "--target", demo("cu_metal_rt.xdi")} + files);
    QVERIFY2(r.exitCode == 0, qPrintable(r.errText()));
    const QByteArray text = fileBytes(svg);
    QVERIFY(text.contains("<svg"));
    QVERIFY(text.contains("viewBox=\"0 0 800 500\""));
    // Vector lines in the target's colour and the legend's file names.
    QVERIFY(text.contains("<polyline"));
    QVERIFY(text.contains("stroke=\"#ffc000\""));
    QVERIFY(text.contains("cu_metal_rt.xdi"));
    QVERIFY(text.contains("cu_10k.xmu"));
    // Every point of the spectra's lines lies inside the frame (80..760 x
    // 25..450 at this size): the XANES window cuts the scans at both ends.
    // The energy labels under the plot, at a readable size for the chart's
    // own height (not the hidden window's).
    static const QRegularExpression energyLabel(
        QStringLiteral("<text[^>]*font-size=\"([0-9.]+)\"[^>]*>([0-9],[0-9]{3})</text>"));
    int labels = 0;
    for (const QRegularExpressionMatch &m : energyLabel.globalMatch(QString::fromUtf8(text))) {
        QVERIFY2(m.captured(1).toDouble() >= 8.0, qPrintable(m.captured(0)));
        ++labels;
    }
    QVERIFY(labels >= 5);
    const QList<QPointF> points = pointsOfStroke(text, "#dca5a5") + pointsOfStroke(text, "#ffc000");
    QVERIFY(points.size() > 100);
    for (const QPointF &q : points)
        QVERIFY2(q.x() >= 79.9 && q.x() <= 760.1 && q.y() >= 24.9 && q.y() <= 450.1,
                 qPrintable(QStringLiteral("%1,%2").arg(q.x()).arg(q.y())));

    const QString pdf = tmp.filePath(QStringLiteral("cu.pdf"));
    QCOMPARE(run(QStringList{"plot", "--output", pdf} + files).exitCode, 0);
    const QByteArray bytes = fileBytes(pdf);
    QVERIFY(bytes.startsWith("%PDF-"));
    QVERIFY(bytes.contains("/MediaBox [0 0 1600.000000 1000.000000]")); // one point per pixel
}

void TstPlotCli::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    const QString cu = demo("cu.xmu");
    QTest::newRow("no output") << QStringList{"plot", cu} << "--output FILE is required";
    QTest::newRow("unknown format") << QStringList{"plot", "--output", "a.gif", cu}
                                    << "--output must end in .png, .svg or .pdf";
    QTest::newRow("size") << QStringList{"plot", "--output", "a.png", "--size", "100", cu}
                          << "--size needs WIDTHxHEIGHT";
    QTest::newRow("size too large") << QStringList{"plot", "--output", "a.png", "--size", "20000x10", cu}
                                    << "--size needs WIDTHxHEIGHT";
    QTest::newRow("stack") << QStringList{"plot", "--output", "a.png", "--stack", "up", cu} << "--stack needs a number";
    QTest::newRow("no file") << QStringList{"plot", "--output", "a.png"} << "no input file";
    QTest::newRow("compare option") << QStringList{"plot", "--output", "a.png", "--metric", "angle", cu}
                                    << "unknown option '--metric'";
}

void TstPlotCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const Run r = run(args);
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
}

// kestix-xafs paints without Qt Widgets: the libraries it loads (ldd: the
// whole closure; objdump: the ones it names) hold Qt Gui but no Widgets.
void TstPlotCli::linksNoWidgets()
{
    const QString ldd = QStandardPaths::findExecutable(QStringLiteral("ldd"));
    const QString objdump = QStandardPaths::findExecutable(QStringLiteral("objdump"));
    if (ldd.isEmpty() && objdump.isEmpty())
        QSKIP("neither ldd nor objdump is installed");
    const Run r =
        ldd.isEmpty() ? cli::run(objdump, {"-p", KX_CLI_PATH}, QString()) : cli::run(ldd, {KX_CLI_PATH}, QString());
    QCOMPARE(r.exitCode, 0);
    const QString libraries = r.outText();
    QVERIFY2(libraries.contains(QStringLiteral("libQt6Gui")), qPrintable(libraries));
    QVERIFY2(!libraries.contains(QStringLiteral("libQt6Widgets")), qPrintable(libraries));
}

QTEST_GUILESS_MAIN(TstPlotCli)
#include "tst_plot_cli.moc"
