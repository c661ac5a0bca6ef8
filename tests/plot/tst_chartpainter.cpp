// The chart painter on its own, without widgets (this test links the
// painting library alone and runs under a QGuiApplication): the layout it
// works out from given curves and settings (plot rectangle, ranges, ticks,
// stack offsets, drawing order, pens), and the pixels or SVG elements where
// a layout cannot show a fault (the curve's path, the flat line and its
// note, the fit and its residual, the legend's order, the hover labels).
#include "plot/chartpainter.h"
#include "spectrum/lcf.h"
#include "spectrum/spectrum.h"
#include "spectrum/views.h"
#include "tests/plot/pixels.h"
#include "tests/spectrum/synthetic.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A normalised edge spectrum at `edge` eV (stored energies), shifted by
// shiftEv.
XafsSpectrum normalisedEdge(double edge, double shiftEv = 0.0)
{
    SyntheticEdge p;
    p.edge = edge;
    p.first = edge - 200;
    p.last = edge + 600;
    p.peakAt = edge + 12;
    p.peakHeight = 0.4;
    p.wiggle = 0.05;
    XafsSpectrum s = makeEdgeSpectrum(p);
    s.setEdgeWindow(edge, 50, 50);
    s.dx = shiftEv;
    s.normaliseWithShift();
    return s;
}

// Spectra kept at fixed addresses while curves point at them.
struct Spectra
{
    std::vector<std::unique_ptr<XafsSpectrum>> held;

    const XafsSpectrum *add(const XafsSpectrum &s)
    {
        held.push_back(std::make_unique<XafsSpectrum>(s));
        return held.back().get();
    }
};

ChartCurve curveOf(const XafsSpectrum *s, int number)
{
    ChartCurve c;
    c.spectrum = s;
    c.shiftEv = s->dx;
    c.number = number;
    c.name = QStringLiteral("file%1.dat").arg(number);
    c.label = c.name;
    return c;
}

ChartSettings settingsOf(QSize size = QSize(600, 400))
{
    ChartSettings s;
    s.size = size;
    s.edgeEv = 9000;
    return s;
}

QImage paintImage(ChartPainter &painter, const QList<ChartCurve> &curves, const ChartSettings &settings)
{
    QImage image(settings.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    painter.paint(&p, curves, settings);
    return image;
}

QString paintSvg(ChartPainter &painter, const QList<ChartCurve> &curves, const ChartSettings &settings)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(settings.size);
    svg.setViewBox(QRect(QPoint(0, 0), settings.size));
    {
        QPainter p(&svg);
        painter.paint(&p, curves, settings);
    }
    return QString::fromUtf8(buffer.data());
}

using kxtest::countColour;

// The texts of an SVG of Qt's generator, in the order they are drawn.
QStringList svgTexts(const QString &svg)
{
    static const QRegularExpression text(QStringLiteral("<text[^>]*>([^<]*)</text>"));
    QStringList texts;
    for (const QRegularExpressionMatch &m : text.globalMatch(svg))
        texts << m.captured(1).trimmed();
    return texts;
}

// WCAG 2 contrast of two colours, worked out here from the definition:
// relative luminance of the linearised sRGB channels, (L1 + 0.05) / (L2 + 0.05).
double contrast(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto linear = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.red()) + 0.7152 * linear(c.green()) + 0.0722 * linear(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A figure's settings: texts of `pt` points at `dpi` on a device of `mm`.
ChartSettings figureOf(QSizeF mm, double dpi, double pt = 8.0)
{
    ChartSettings s;
    s.edgeEv = 9000;
    s.style = ChartStyle::forFigures();
    ChartPrint print;
    print.dpi = dpi;
    print.fontPt = pt;
    s.print = print;
    s.size = QSize(int(std::lround(mm.width() / 25.4 * dpi)), int(std::lround(mm.height() / 25.4 * dpi)));
    return s;
}

// The names in the legend of an SVG, in order: the texts that are labels
// of curves (or the count of the others).
QStringList legendNames(const QString &svg, const QList<ChartCurve> &curves)
{
    QStringList names;
    for (const QString &t : svgTexts(svg)) {
        const bool isLabel =
            std::any_of(curves.cbegin(), curves.cend(), [&t](const ChartCurve &c) { return c.label == t; });
        if (isLabel || t.startsWith(QStringLiteral("… and ")))
            names << t;
    }
    return names;
}

// The distance of q from the segment a-b.
double distanceToSegment(const QPointF &q, const QPointF &a, const QPointF &b)
{
    const double length2 = (b.x() - a.x()) * (b.x() - a.x()) + (b.y() - a.y()) * (b.y() - a.y());
    const double along = (q.x() - a.x()) * (b.x() - a.x()) + (q.y() - a.y()) * (b.y() - a.y());
    const double t = length2 > 0 ? std::clamp(along / length2, 0.0, 1.0) : 0.0;
    return std::hypot(a.x() + t * (b.x() - a.x()) - q.x(), a.y() + t * (b.y() - a.y()) - q.y());
}

// A spectrum as read whose points are `points` (energy, absorption).
XafsSpectrum readSpectrum(const QList<QPointF> &points)
{
    XafsSpectrum s;
    for (const QPointF &q : points)
        s.addPoint(q.x(), q.y());
    s.valid = true;
    return s;
}

} // namespace

class TstChartPainter : public QObject
{
    Q_OBJECT

private slots:
    void runsWithoutWidgets();
    void defaultStyle_data();
    void defaultStyle();
    void emptyLayout_data();
    void emptyLayout();
    void plotRectangleAndTicks();
    void automaticRange_data();
    void automaticRange();
    void readRangeFollowsShownEnergies();
    void zeroWidthRangeFallsBack();
    void givenRange_data();
    void givenRange();
    void stackOffsets_data();
    void stackOffsets();
    void drawOrder_data();
    void drawOrder();
    void curvePens_data();
    void curvePens();
    void targetFirstIsBelow();
    void xTickLabelBox_data();
    void xTickLabelBox();
    void curveMatchesPlainPath_data();
    void curveMatchesPlainPath();
    void flatLineWithNote();
    void fitAndResidual();
    void legendInStackOrder();
    void hoverLabels_data();
    void hoverLabels();

    void contrastOnWhite_data();
    void contrastOnWhite();
    void paletteTurns_data();
    void paletteTurns();
    void targetRecognisable();
    void axisTitles_data();
    void axisTitles();
    void tickLabels_data();
    void tickLabels();
    void figureSizesInPoints();
    void figureLabelsApart_data();
    void figureLabelsApart();
    void figureExactRange();
    void legendEntries_data();
    void legendEntries();
    void legendLeavesOutCurvesOutsideTheRange();
    void legendBestCorner_data();
    void legendBestCorner();
    void legendOutside();
    void derivativeOfParabola();
    void differenceOfLines();
    void derivedDisplays();
    void differenceWithoutTarget();
    void simplifiedLine_data();
    void simplifiedLine();
    void vectorPageLines();
    void screenYTickLabelsNeverOverlap_data();
    void screenYTickLabelsNeverOverlap();
    void hoverLabelsInsideAndApart_data();
    void hoverLabelsInsideAndApart();
};

// The painter needs no widget: the test's application is a QGuiApplication
// (a QApplication when Qt Widgets is linked in).
void TstChartPainter::runsWithoutWidgets()
{
    QVERIFY(qobject_cast<QGuiApplication *>(QCoreApplication::instance()));
    QVERIFY(!QCoreApplication::instance()->inherits("QApplication"));
}

void TstChartPainter::defaultStyle_data()
{
    QTest::addColumn<QPen>("pen");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("width");
    const ChartStyle s;
    // The chart's parts darker than the specified greys, cyan and pink, so
    // that every line reaches 3:1 and every text 4.5:1 on white.
    QTest::newRow("frame") << s.frame << QColor(128, 128, 128) << 2;
    QTest::newRow("grid") << s.grid << QColor(0, 140, 140) << 1;
    QTest::newRow("tick text") << s.tickText << QColor(96, 96, 96) << 1;
    QTest::newRow("text") << s.text << QColor(0, 0, 0) << 1;
    QTest::newRow("note text") << s.noteText << QColor(190, 0, 0) << 1;
    QTest::newRow("found normal") << s.found.normal << QColor(165, 165, 220) << 1;
    QTest::newRow("found highlight") << s.found.highlight << QColor(0, 0, 255) << 2;
    QTest::newRow("found fit lines") << s.found.fitLines << QColor(0, 192, 255) << 1;
    QTest::newRow("found edge mark") << s.found.edgeMark << QColor(0, 192, 255) << 1;
    QTest::newRow("found multi") << s.found.mSelected << QColor(0, 220, 220) << 2;
    QTest::newRow("found single") << s.found.sSelected << QColor(0, 170, 0) << 2;
    QTest::newRow("local normal") << s.local.normal << QColor(220, 165, 165) << 1;
    QTest::newRow("local highlight") << s.local.highlight << QColor(255, 0, 0) << 2;
    QTest::newRow("local fit lines") << s.local.fitLines << QColor(220, 220, 0) << 1;
    QTest::newRow("local edge mark") << s.local.edgeMark << QColor(220, 220, 0) << 1;
    QTest::newRow("local multi") << s.local.mSelected << QColor(255, 0, 255) << 2;
    QTest::newRow("local single") << s.local.sSelected << QColor(255, 192, 0) << 2;
}

void TstChartPainter::defaultStyle()
{
    QFETCH(QPen, pen);
    QFETCH(QColor, colour);
    QFETCH(int, width);
    QCOMPARE(pen.color(), colour);
    QCOMPARE(pen.width(), width);
}

void TstChartPainter::emptyLayout_data()
{
    QTest::addColumn<int>("curves");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QSize>("size");
    QTest::newRow("no curve") << 0 << true << QSize(600, 400);
    QTest::newRow("none shown") << 2 << false << QSize(600, 400);
    QTest::newRow("no width") << 2 << true << QSize(0, 400);
    QTest::newRow("no height") << 2 << true << QSize(600, 0);
}

// Nothing to draw: nothing painted over the background.
void TstChartPainter::emptyLayout()
{
    QFETCH(int, curves);
    QFETCH(bool, shown);
    QFETCH(QSize, size);
    Spectra spectra;
    QList<ChartCurve> list;
    for (int i = 0; i < curves; ++i) {
        list << curveOf(spectra.add(normalisedEdge(9000)), i + 1);
        list.last().shown = shown;
    }
    ChartPainter painter;
    ChartSettings s = settingsOf(size);
    s.legend = true;
    QVERIFY(painter.layout(list, s).empty);
    if (size.isEmpty())
        return;
    const QImage image = paintImage(painter, list, s);
    QCOMPARE(countColour(image, Qt::white), image.width() * image.height());
}

void TstChartPainter::plotRectangleAndTicks()
{
    Spectra spectra;
    const QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1)};
    ChartSettings s = settingsOf(QSize(600, 400));
    s.xRange = {false, 7000, 7400};
    s.yRange = {false, 0, 1};
    const ChartLayout l = ChartPainter().layout(curves, s);
    QVERIFY(!l.empty);
    // 10 % of the width free on the left, 5 % on the right, 10 % of the
    // height at the bottom and 5 % at the top; y grows upwards.
    QCOMPARE(l.map.px0, 60.0);
    QCOMPARE(l.map.px1, 570.0);
    QCOMPARE(l.map.py0, 360.0);
    QCOMPARE(l.map.py1, 20.0);
    QCOMPARE(l.plotRect(), QRectF(60, 20, 510, 340));
    QCOMPARE(l.left, 7000.0);
    QCOMPARE(l.right, 7400.0);
    QCOMPARE(l.bottom, 0.0);
    QCOMPARE(l.top, 1.0);
    // 400 eV: decade 100, n 4, a step of 50; 0 to 1: step 0.2.
    QCOMPARE(l.xTicks.step, 50.0);
    QCOMPARE(l.xTicks.values, (QList<double>{7000, 7050, 7100, 7150, 7200, 7250, 7300, 7350, 7400}));
    QCOMPARE(l.yTicks.step, 0.2);
    QCOMPARE(l.yTicks.values.size(), 6);
    QCOMPARE(l.yTicks.values.first(), 0.0);
    QCOMPARE(l.yTicks.values.last(), 1.0);
}

void TstChartPainter::automaticRange_data()
{
    QTest::addColumn<int>("curves");
    QTest::addColumn<double>("stack");
    QTest::addColumn<bool>("fit");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    // -0.2 to (n - 1) s + 1.6, widened by 5 % at both ends; with a fit the
    // bottom is 0.3 below the residual's zero line at -0.15.
    QTest::newRow("4 stacked at 0.2") << 4 << 0.2 << false << -0.32 << 2.32;
    QTest::newRow("4 not stacked") << 4 << 0.0 << false << -0.29 << 1.69;
    QTest::newRow("1 stacked") << 1 << 0.2 << false << -0.29 << 1.69;
    QTest::newRow("2 stacked, a fit") << 2 << 0.5 << true << -0.42 << 2.22;
}

void TstChartPainter::automaticRange()
{
    QFETCH(int, curves);
    QFETCH(double, stack);
    QFETCH(bool, fit);
    QFETCH(double, bottom);
    QFETCH(double, top);
    Spectra spectra;
    LcfCurves fitCurves;
    fitCurves.energies = {8990, 9000, 9010};
    fitCurves.fit = {0.1, 0.5, 1.0};
    fitCurves.residual = {0.0, 0.01, -0.01};
    QList<ChartCurve> list;
    for (int i = 0; i < curves; ++i)
        list << curveOf(spectra.add(normalisedEdge(8980 + 5 * i)), i + 1);
    if (fit)
        list.first().fit = &fitCurves;
    ChartSettings s = settingsOf();
    s.stackStep = stack;
    s.edgeEv = 8984.36;
    const ChartLayout l = ChartPainter().layout(list, s);
    QVERIFY(l.xFitted && l.yFitted);
    QCOMPARE(l.map.y0, bottom);
    QCOMPARE(l.map.y1, top);
    // The XANES window 8984.36 - 50 to + 150 eV, widened by 10 eV.
    QCOMPARE(l.map.x0, 8924.36);
    QCOMPARE(l.map.x1, 9144.36);
}

void TstChartPainter::readRangeFollowsShownEnergies()
{
    Spectra spectra;
    const XafsSpectrum *a = spectra.add(normalisedEdge(9000));
    const XafsSpectrum *b = spectra.add(normalisedEdge(9010, -25));
    QList<ChartCurve> curves{curveOf(a, 1), curveOf(b, 2)};
    ChartSettings s = settingsOf();
    s.display = ChartSettings::Display::Read;
    s.xanesWindow = false;
    s.stackStep = 0.2;
    const ChartLayout l = ChartPainter().layout(curves, s);

    double xmin = HUGE_VAL, xmax = -HUGE_VAL, ymin = HUGE_VAL, ymax = -HUGE_VAL;
    for (const XafsSpectrum *sp : {a, b}) {
        for (const QPointF &pt : sp->points) {
            xmin = std::min(xmin, pt.x() - sp->dx);
            xmax = std::max(xmax, pt.x() - sp->dx);
            ymin = std::min(ymin, pt.y());
            ymax = std::max(ymax, pt.y());
        }
    }
    QCOMPARE(l.map.x0, xmin - 0.05 * (xmax - xmin));
    QCOMPARE(l.map.x1, xmax + 0.05 * (xmax - xmin));
    QCOMPARE(l.map.y0, ymin - 0.05 * (ymax - ymin));
    QCOMPARE(l.map.y1, ymax + 0.05 * (ymax - ymin));
    // Read display never stacks.
    QCOMPARE(l.offsets, (QList<double>{0.0, 0.0}));
}

void TstChartPainter::zeroWidthRangeFallsBack()
{
    Spectra spectra;
    XafsSpectrum flat;
    flat.addPoint(9000, 2.0);
    flat.addPoint(9000, 2.0);
    const QList<ChartCurve> curves{curveOf(spectra.add(flat), 1)};
    ChartSettings s = settingsOf();
    s.display = ChartSettings::Display::Read;
    s.xanesWindow = false;
    ChartLayout l = ChartPainter().layout(curves, s);
    // One energy and one absorption: spans of 0.1 % of the value (at least
    // 1) around them, plus the margins.
    QCOMPARE(l.map.x0, 9000 - 4.5 - 0.45);
    QCOMPARE(l.map.x1, 9000 + 4.5 + 0.45);
    QCOMPARE(l.map.y0, 2.0 - 0.5 - 0.05);
    QCOMPARE(l.map.y1, 2.0 + 0.5 + 0.05);
    QVERIFY(!l.xTicks.values.isEmpty() && !l.yTicks.values.isEmpty());

    // A XANES window of zero width in normalised display: the spectrum does
    // not normalise, x comes from the window alone.
    s.display = ChartSettings::Display::Normalised;
    s.xanesWindow = true;
    s.beforeEv = 0;
    s.afterEv = 0;
    l = ChartPainter().layout(curves, s);
    QCOMPARE(l.map.x0, 9000 - 4.5 - 0.45);
    QCOMPARE(l.map.x1, 9000 + 4.5 + 0.45);
}

void TstChartPainter::givenRange_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<bool>("fitted");
    QTest::newRow("a range") << 8990.0 << 9010.0 << false;
    QTest::newRow("reversed") << 9010.0 << 8990.0 << false;
    QTest::newRow("no width") << 9000.0 << 9000.0 << true;
    QTest::newRow("not finite") << 8990.0 << double(INFINITY) << true;
    QTest::newRow("not a number") << double(NAN) << 9010.0 << true;
}

// A given range is drawn exactly; one that no mapping can use is fitted,
// each axis on its own.
void TstChartPainter::givenRange()
{
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(bool, fitted);
    Spectra spectra;
    const QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1)};
    ChartSettings s = settingsOf();
    s.xRange = {false, from, to};
    s.yRange = {false, -0.5, 1.5};
    const ChartLayout l = ChartPainter().layout(curves, s);
    QCOMPARE(l.xFitted, fitted);
    QVERIFY(!l.yFitted);
    QCOMPARE(l.map.y0, -0.5);
    QCOMPARE(l.map.y1, 1.5);
    if (fitted) {
        QCOMPARE(l.map.x0, 8940.0); // the XANES window 9000 - 50 .. + 150, widened by 10 eV
        QCOMPARE(l.map.x1, 9160.0);
    } else {
        QCOMPARE(l.map.x0, from);
        QCOMPARE(l.map.x1, to);
    }
}

void TstChartPainter::stackOffsets_data()
{
    QTest::addColumn<QList<int>>("ranks"); // -1: not ranked
    QTest::addColumn<QList<bool>>("shown");
    QTest::addColumn<int>("target"); // -1: none
    QTest::addColumn<bool>("targetFirst");
    QTest::addColumn<bool>("normalised");
    QTest::addColumn<QList<int>>("bands"); // offset / step of each curve
    QTest::newRow("in list order") << QList<int>{-1, -1, -1} << QList<bool>{true, true, true} << -1 << false << true
                                   << QList<int>{0, 1, 2};
    // The target (ranked, no rank) first, then by rank, the others above.
    QTest::newRow("after a comparison") << QList<int>{-1, 2, 0, 1} << QList<bool>{true, true, true, true} << 2 << false
                                        << true << QList<int>{3, 2, 0, 1};
    QTest::newRow("a hidden curve leaves no band")
        << QList<int>{-1, -1, -1} << QList<bool>{true, false, true} << -1 << false << true << QList<int>{0, 0, 1};
    QTest::newRow("the target at the bottom")
        << QList<int>{-1, -1, -1} << QList<bool>{true, true, true} << 2 << true << true << QList<int>{1, 2, 0};
    QTest::newRow("the target in its place")
        << QList<int>{-1, -1, -1} << QList<bool>{true, true, true} << 2 << false << true << QList<int>{0, 1, 2};
    QTest::newRow("read display") << QList<int>{-1, 1, 0} << QList<bool>{true, true, true} << 2 << false << false
                                  << QList<int>{0, 0, 0};
}

void TstChartPainter::stackOffsets()
{
    QFETCH(QList<int>, ranks);
    QFETCH(QList<bool>, shown);
    QFETCH(int, target);
    QFETCH(bool, targetFirst);
    QFETCH(bool, normalised);
    QFETCH(QList<int>, bands);
    Spectra spectra;
    QList<ChartCurve> curves;
    for (int i = 0; i < ranks.size(); ++i) {
        curves << curveOf(spectra.add(normalisedEdge(9000)), i + 1);
        curves[i].ranked = ranks.at(i) >= 0;
        curves[i].rank = std::max(0, ranks.at(i));
        curves[i].shown = shown.at(i);
        curves[i].target = i == target;
    }
    ChartSettings s = settingsOf();
    s.stackStep = 0.25;
    s.targetFirst = targetFirst;
    s.display = normalised ? ChartSettings::Display::Normalised : ChartSettings::Display::Read;
    QList<double> expected;
    for (int b : bands)
        expected << 0.25 * b;
    QCOMPARE(ChartPainter::stackOffsets(curves, s), expected);
    QCOMPARE(ChartPainter().layout(curves, s).offsets, expected);
    s.stackStep = 0.0;
    QCOMPARE(ChartPainter::stackOffsets(curves, s), QList<double>(curves.size(), 0.0));
}

void TstChartPainter::drawOrder_data()
{
    QTest::addColumn<QList<bool>>("shown");
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("targetFirst");
    QTest::addColumn<QList<int>>("order");
    QTest::newRow("list order") << QList<bool>{true, true, true} << 2 << false << QList<int>{0, 1, 2};
    QTest::newRow("target first") << QList<bool>{true, true, true} << 2 << true << QList<int>{2, 0, 1};
    QTest::newRow("no target") << QList<bool>{true, true, true} << -1 << true << QList<int>{0, 1, 2};
    QTest::newRow("hidden target") << QList<bool>{true, true, false} << 2 << true << QList<int>{0, 1};
    QTest::newRow("hidden curve") << QList<bool>{true, false, true} << 2 << true << QList<int>{2, 0};
}

void TstChartPainter::drawOrder()
{
    QFETCH(QList<bool>, shown);
    QFETCH(int, target);
    QFETCH(bool, targetFirst);
    QFETCH(QList<int>, order);
    Spectra spectra;
    QList<ChartCurve> curves;
    for (int i = 0; i < shown.size(); ++i) {
        curves << curveOf(spectra.add(normalisedEdge(9000)), i + 1);
        curves[i].shown = shown.at(i);
        curves[i].target = i == target;
    }
    ChartSettings s = settingsOf();
    s.targetFirst = targetFirst;
    QCOMPARE(ChartPainter::drawOrder(curves, s), order);
    QCOMPARE(ChartPainter().layout(curves, s).order, order);
}

void TstChartPainter::curvePens_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("target");
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("dragged");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("width");
    QTest::newRow("local") << true << false << false << false << false << QColor(220, 165, 165) << 1;
    QTest::newRow("local M") << true << true << false << false << false << QColor(255, 0, 255) << 2;
    QTest::newRow("local S over M") << true << true << true << false << false << QColor(255, 192, 0) << 2;
    QTest::newRow("local under the mouse") << true << true << true << true << false << QColor(255, 0, 0) << 2;
    QTest::newRow("local dragged") << true << false << false << false << true << QColor(255, 0, 0) << 2;
    QTest::newRow("found") << false << false << false << false << false << QColor(165, 165, 220) << 1;
    QTest::newRow("found M") << false << true << false << false << false << QColor(0, 220, 220) << 2;
    QTest::newRow("found S") << false << false << true << false << false << QColor(0, 170, 0) << 2;
    QTest::newRow("found under the mouse") << false << false << false << true << false << QColor(0, 0, 255) << 2;
}

// Each state's pen, in the layout's rule and in the pixels of a curve that
// crosses the whole plot.
void TstChartPainter::curvePens()
{
    QFETCH(bool, local);
    QFETCH(bool, selected);
    QFETCH(bool, target);
    QFETCH(bool, current);
    QFETCH(bool, dragged);
    QFETCH(QColor, colour);
    QFETCH(int, width);
    Spectra spectra;
    ChartCurve c = curveOf(spectra.add(normalisedEdge(9000)), 1);
    c.origin = local ? ChartCurve::Origin::Local : ChartCurve::Origin::Found;
    c.selected = selected;
    c.target = target;
    c.current = current;
    c.dragged = dragged;
    const ChartSettings s = settingsOf(QSize(800, 500));
    const QPen pen = ChartPainter::curvePen(c, s);
    QCOMPARE(pen.color(), colour);
    QCOMPARE(pen.width(), width);

    ChartPainter painter;
    const QImage image = paintImage(painter, {c}, s);
    QVERIFY2(countColour(image, colour) > 500, qPrintable(QString::number(countColour(image, colour))));
    for (const DSSet *set : {&s.style.local, &s.style.found}) {
        for (const QPen *other : {&set->normal, &set->highlight, &set->mSelected, &set->sSelected}) {
            if (other->color() != colour)
                QCOMPARE(countColour(image, other->color()), 0);
        }
    }
}

// With targetFirst the target's wide line lies under the others: where two
// equal curves overlap, the other one's pen shows; in list order the
// target, drawn last, covers it.
void TstChartPainter::targetFirstIsBelow()
{
    Spectra spectra;
    const XafsSpectrum *s = spectra.add(normalisedEdge(9000));
    QList<ChartCurve> curves{curveOf(s, 1), curveOf(s, 2)};
    curves[1].target = true;
    ChartSettings settings = settingsOf(QSize(800, 500));
    const QColor normal = settings.style.local.normal.color();
    const QColor target = settings.style.local.sSelected.color();
    ChartPainter painter;
    settings.targetFirst = true;
    QImage image = paintImage(painter, curves, settings);
    QVERIFY(countColour(image, normal) > 500);
    QVERIFY(countColour(image, target) > 500); // the wider line's other half
    settings.targetFirst = false;
    image = paintImage(painter, curves, settings);
    QCOMPARE(countColour(image, normal), 0);
    QVERIFY(countColour(image, target) > 500);
}

void TstChartPainter::xTickLabelBox_data()
{
    QTest::addColumn<double>("plotBottom");
    QTest::addColumn<double>("chartHeight");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("height");
    QTest::newRow("tall chart: 10 below, 30 tall") << 540.0 << 600.0 << 550.0 << 30.0;
    QTest::newRow("just room") << 160.0 << 200.0 << 170.0 << 30.0;
    QTest::newRow("short chart: the gap gives way") << 180.0 << 200.0 << 181.0 << 19.0;
    QTest::newRow("no room") << 200.0 << 200.0 << 201.0 << 1.0;
}

// The energy labels under the plot end at the chart's bottom edge at the
// latest: none is cut off in a short chart (the viewer below the comparison
// bar at 1366x768 is about 200 pixels tall).
void TstChartPainter::xTickLabelBox()
{
    QFETCH(double, plotBottom);
    QFETCH(double, chartHeight);
    QFETCH(double, top);
    QFETCH(double, height);
    const QRectF box = ChartPainter::xTickLabelBox(500.0, 100.0, plotBottom, chartHeight);
    QCOMPARE(box.top(), top);
    QCOMPARE(box.height(), height);
    QCOMPARE(box.left(), 455.0);
    QCOMPARE(box.width(), 90.0);
    if (chartHeight - plotBottom >= 2.0)
        QVERIFY(box.bottom() <= chartHeight);
}

void TstChartPainter::curveMatchesPlainPath_data()
{
    QTest::addColumn<bool>("ordered");
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("XANES window") << true << false;
    QTest::newRow("energies out of order") << false << false;
    QTest::newRow("zoomed into the edge") << true << true;
}

// The curve of a spectrum has exactly the pixels of the plain path through
// its points at their shown energies, valueAt(x - shift + shift), drawn with
// its pen and clipped to the plot rectangle, whatever parts of it lie
// outside.
void TstChartPainter::curveMatchesPlainPath()
{
    QFETCH(bool, ordered);
    QFETCH(bool, zoomed);
    XafsSpectrum read = normalisedEdge(8979, 2.5);
    if (!ordered) {
        read.points.swapItemsAt(100, 101);
        read.points.swapItemsAt(300, 340);
    }
    Spectra spectra;
    const XafsSpectrum *s = spectra.add(read);
    const QList<ChartCurve> curves{curveOf(s, 1)};
    ChartSettings settings = settingsOf(QSize(900, 600));
    settings.display = ChartSettings::Display::Read;
    settings.edgeEv = 8979;
    if (zoomed) {
        settings.xRange = {false, 8975, 8995};
        settings.yRange = {false, 0.0, 1.6};
    }
    ChartPainter painter;
    const ChartLayout l = painter.layout(curves, settings);
    const QImage image = paintImage(painter, curves, settings);

    const ChartMapping &k = l.map;
    QPolygonF path;
    for (const QPointF &pt : s->points)
        path << QPointF(k.toScreenX(pt.x() - s->dx), k.toScreenY(s->valueAt(pt.x() - s->dx + s->dx)));
    QImage reference(image.size(), QImage::Format_RGB32);
    reference.fill(Qt::white);
    const QColor colour = settings.style.local.normal.color();
    {
        QPainter p(&reference);
        p.setClipRect(l.plotRect());
        p.setPen(QPen(colour, 1));
        p.drawPolyline(path);
    }
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool drawn = kxtest::sameColour(image.pixel(x, y), colour);
            QCOMPARE(drawn, kxtest::sameColour(reference.pixel(x, y), colour));
            inked += drawn;
        }
    }
    QVERIFY(inked > 500);
}

// A curve that does not normalise is drawn flat at 0 of its band, over its
// shown energies, with a note of why at its right end.
void TstChartPainter::flatLineWithNote()
{
    QCOMPARE(ChartPainter::notNormalisedNote(2, false, false),
             QStringLiteral("2: Not Normalized, Pre-Line failed, Post-Line failed"));
    QCOMPARE(ChartPainter::notNormalisedNote(7, true, false), QStringLiteral("7: Not Normalized, Post-Line failed"));
    QCOMPARE(ChartPainter::notNormalisedNote(3, true, true), QStringLiteral("3: Not Normalized"));

    Spectra spectra;
    XafsSpectrum three;
    QVERIFY(three.readData("8950 1\n9000 2\n9050 3\n"));
    three.setEdgeWindow(9000, 50, 50);
    QVERIFY(!three.normaliseWithShift());
    QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1), curveOf(spectra.add(three), 2)};
    ChartSettings s = settingsOf(QSize(1000, 600));
    s.stackStep = 0.2;
    ChartPainter painter;
    const ChartLayout l = painter.layout(curves, s);
    const QImage image = paintImage(painter, curves, s);

    const ChartMapping &k = l.map;
    const QColor pen = s.style.local.normal.color();
    const int row = int(std::lround(k.toScreenY(0.0) + k.toScreenDY(0.2)));
    for (double e : {8953.0, 8958.0, 9010.0, 9030.0, 9047.0}) {
        const int x = int(std::lround(k.toScreenX(e)));
        QVERIFY2(countColour(image, pen, QRect(x, row - 1, 1, 3)) > 0, qPrintable(QString::number(e)));
    }
    // Not beyond its last point.
    const int after = int(std::lround(k.toScreenX(9070)));
    QCOMPARE(countColour(image, pen, QRect(after, row - 1, 1, 3)), 0);
    // The note in its dark red pen, right-aligned at the line's end, just
    // above it.
    const int end = int(k.toScreenX(9050));
    int noteInk = 0;
    for (int y = row - 14; y < row - 1; ++y) {
        for (int x = std::max(0, end - 400); x < end; ++x) {
            const QRgb px = image.pixel(x, y);
            if (qGreen(px) == qBlue(px) && qRed(px) > qGreen(px) + 40)
                ++noteInk;
        }
    }
    QVERIFY(noteInk > 20);
}

// The fit over its target at the target's band, the residual about its
// zero line below the curves; neither in read display.
void TstChartPainter::fitAndResidual()
{
    Spectra spectra;
    const XafsSpectrum *s = spectra.add(normalisedEdge(9000));
    LcfCurves fit;
    for (double e = 8990; e <= 9080; e += 1.0) {
        fit.energies << e;
        fit.fit << s->norm.valueAt(e);
        fit.residual << 0.02 * std::sin(e / 3.0);
    }
    QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9005)), 1), curveOf(s, 2)};
    curves[1].fit = &fit;
    ChartSettings settings = settingsOf(QSize(900, 600));
    settings.stackStep = 0.3;
    ChartPainter painter;
    const ChartLayout l = painter.layout(curves, settings);
    QCOMPARE(l.offsets.at(1), 0.3);
    const QImage image = paintImage(painter, curves, settings);
    const QColor fitColour = settings.style.fit.color();
    const QColor residualColour = settings.style.residual.color();
    QVERIFY(countColour(image, fitColour) > 100);
    QVERIFY(countColour(image, residualColour) > 100);
    // The fit follows its target at the target's band (at 9040 eV, in the
    // middle of the fit range), the residual lies about -0.15.
    const ChartMapping &k = l.map;
    const int x = int(k.toScreenX(9040));
    const int fitRow = int(k.toScreenY(s->norm.valueAt(9040) + 0.3));
    QVERIFY(countColour(image, fitColour, QRect(x - 3, fitRow - 3, 7, 7)) > 0);
    const int residualRow = int(k.toScreenY(ChartPainter::residualBase));
    QVERIFY(countColour(image, residualColour, QRect(x - 3, residualRow - 10, 7, 21)) > 0);

    // In the plot: the axis titles around it are dark text, whose smoothed
    // edges take every grey.
    settings.display = ChartSettings::Display::Read;
    const QImage read = paintImage(painter, curves, settings);
    const QRect plot = painter.layout(curves, settings).plotRect().toRect();
    QCOMPARE(countColour(read, fitColour, plot), 0);
    QCOMPARE(countColour(read, residualColour, plot), 0);
}

// The legend names the top curve of a stack first; the target drawn first
// stays the bottom one.
void TstChartPainter::legendInStackOrder()
{
    Spectra spectra;
    QList<ChartCurve> curves;
    for (int i = 0; i < 3; ++i)
        curves << curveOf(spectra.add(normalisedEdge(9000 + 3 * i)), i + 1);
    curves[0].label = QStringLiteral("alpha");
    curves[1].label = QStringLiteral("beta");
    curves[2].label = QStringLiteral("gamma");
    curves[2].target = true;
    ChartSettings s = settingsOf(QSize(900, 600));
    s.stackStep = 0.2;
    s.targetFirst = true;
    s.legend = true;
    ChartPainter painter;
    QStringList names = svgTexts(paintSvg(painter, curves, s));
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &t) { return t != "alpha" && t != "beta" && t != "gamma"; }),
                names.end());
    QCOMPARE(names, (QStringList{"beta", "alpha", "gamma"}));

    // Not stacked: in drawing order.
    s.stackStep = 0.0;
    names = svgTexts(paintSvg(painter, curves, s));
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &t) { return t != "alpha" && t != "beta" && t != "gamma"; }),
                names.end());
    QCOMPARE(names, (QStringList{"gamma", "alpha", "beta"}));

    s.legend = false;
    QVERIFY(!svgTexts(paintSvg(painter, curves, s)).contains(QStringLiteral("alpha")));
}

void TstChartPainter::hoverLabels_data()
{
    QTest::addColumn<bool>("current");
    QTest::addColumn<bool>("hover");
    QTest::addColumn<bool>("labelled");
    QTest::newRow("current, mouse given") << true << true << true;
    QTest::newRow("no current") << false << true << false;
    QTest::newRow("no mouse") << true << false << false;
}

// The curve under the mouse is named at the mouse (number, rank,
// similarity) and above the plot (number and file).
void TstChartPainter::hoverLabels()
{
    QFETCH(bool, current);
    QFETCH(bool, hover);
    QFETCH(bool, labelled);
    Spectra spectra;
    QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1),
                             curveOf(spectra.add(normalisedEdge(9004)), 3)};
    curves[1].current = current;
    curves[1].rank = 2;
    curves[1].similarity = 1.5;
    curves[1].name = QStringLiteral("sample.dat");
    ChartSettings s = settingsOf(QSize(900, 600));
    if (hover)
        s.hoverAt = QPointF(400, 300);
    ChartPainter painter;
    const QStringList texts = svgTexts(paintSvg(painter, curves, s));
    QCOMPARE(texts.contains(QStringLiteral("3(R:2,S:1.5)")), labelled);
    QCOMPARE(texts.contains(QStringLiteral("3: sample.dat")), labelled);
}

void TstChartPainter::contrastOnWhite_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("least");
    const ChartStyle screen;
    const ChartStyle figure = ChartStyle::forFigures();
    // Texts 4.5:1, lines of the chart's parts and the palette's curves 3:1.
    for (const auto &[name, style] : {std::pair{"screen ", screen}, std::pair{"figure ", figure}}) {
        const QString prefix = QString::fromLatin1(name);
        QTest::newRow(qPrintable(prefix + "tick text")) << style.tickText.color() << 4.5;
        QTest::newRow(qPrintable(prefix + "text")) << style.text.color() << 4.5;
        QTest::newRow(qPrintable(prefix + "note")) << style.noteText.color() << 4.5;
        QTest::newRow(qPrintable(prefix + "frame")) << style.frame.color() << 3.0;
        QTest::newRow(qPrintable(prefix + "grid")) << style.grid.color() << 3.0;
        for (int i = 0; i < style.palette.size(); ++i)
            QTest::newRow(qPrintable(prefix + QStringLiteral("palette %1").arg(i))) << style.palette.at(i) << 3.0;
        QTest::newRow(qPrintable(prefix + "target")) << style.paletteTarget << 3.0;
    }
}

void TstChartPainter::contrastOnWhite()
{
    QFETCH(QColor, colour);
    QFETCH(double, least);
    // The formula against published answers: black 21:1, #767676 4.54:1,
    // #0072B2 5.1:1 (WebAIM's checker).
    QVERIFY(std::fabs(contrast(Qt::black, Qt::white) - 21.0) < 1e-9);
    QVERIFY(std::fabs(contrast(QColor(0x76, 0x76, 0x76), Qt::white) - 4.54) < 0.01);
    QVERIFY(std::fabs(contrast(QColor(0x00, 0x72, 0xB2), Qt::white) - 5.1) < 0.1);
    QVERIFY2(contrast(colour, Qt::white) >= least, qPrintable(QString::number(contrast(colour, Qt::white))));
}

void TstChartPainter::paletteTurns_data()
{
    QTest::addColumn<int>("curves");
    QTest::addColumn<int>("target"); // -1: none
    QTest::addColumn<QStringList>("colours");
    QTest::addColumn<QList<int>>("styles"); // Qt::PenStyle of each
    const int solid = Qt::SolidLine;
    const int dash = Qt::DashLine;
    const int dot = Qt::DotLine;
    // The darker Okabe-Ito colours in their order, then again dashed.
    QTest::newRow("seven, no target") << 7 << -1 << QStringList{"#0072b2", "#d55e00", "#009e73", "#cc79a7",
                                                                "#000000", "#0072b2", "#d55e00"}
                                      << QList<int>{solid, solid, solid, solid, solid, dash, dash};
    // The target black and solid; black is its own, the others skip it.
    QTest::newRow("a target and six") << 7 << 2 << QStringList{"#0072b2", "#d55e00", "#000000", "#009e73",
                                                               "#cc79a7", "#0072b2", "#d55e00"}
                                      << QList<int>{solid, solid, solid, solid, solid, dash, dash};
    QTest::newRow("beyond two rounds") << 11 << -1
                                       << QStringList{"#0072b2", "#d55e00", "#009e73", "#cc79a7", "#000000", "#0072b2",
                                                      "#d55e00", "#009e73", "#cc79a7", "#000000", "#0072b2"}
                                       << QList<int>{solid, solid, solid, solid, solid, dash,
                                                     dash,  dash,  dash,  dash,  dot};
}

// Colours by curve: each its turn of the palette in the list's order,
// cycling with line styles; the state colours stay a setting away.
void TstChartPainter::paletteTurns()
{
    QFETCH(int, curves);
    QFETCH(int, target);
    QFETCH(QStringList, colours);
    QFETCH(QList<int>, styles);
    Spectra spectra;
    QList<ChartCurve> list;
    for (int i = 0; i < curves; ++i) {
        list << curveOf(spectra.add(normalisedEdge(9000 + i)), i + 1);
        list.last().target = i == target;
    }
    ChartSettings s = settingsOf();
    s.colours = ChartSettings::Colours::Palette;
    const ChartLayout l = ChartPainter().layout(list, s);
    for (int i = 0; i < curves; ++i) {
        const QPen pen = ChartPainter::curvePen(list.at(i), s, l.paletteSlot.at(i));
        QCOMPARE(pen.color().name(), colours.at(i));
        QCOMPARE(int(pen.style()), styles.at(i));
        QCOMPARE(pen.widthF(), i == target ? 1.75 : 1.0);
    }
    s.colours = ChartSettings::Colours::States;
    QCOMPARE(ChartPainter::curvePen(list.at(0), s, l.paletteSlot.at(0)).color(), QColor(220, 165, 165));
}

// In the palette the target is drawn first (below every other curve, at
// the bottom of the stack), black and wider than the others.
void TstChartPainter::targetRecognisable()
{
    Spectra spectra;
    QList<ChartCurve> curves;
    for (int i = 0; i < 4; ++i)
        curves << curveOf(spectra.add(normalisedEdge(9000 + 2 * i)), i + 1);
    curves[3].target = true;
    ChartSettings s = settingsOf(QSize(800, 500));
    s.colours = ChartSettings::Colours::Palette;
    s.targetFirst = true;
    s.stackStep = 0.2;
    ChartPainter painter;
    const ChartLayout l = painter.layout(curves, s);
    QCOMPARE(l.order.first(), 3);
    QCOMPARE(l.offsets.at(3), 0.0);
    const QImage image = paintImage(painter, curves, s);
    const QRect plot = l.plotRect().toRect();
    QVERIFY(countColour(image, Qt::black, plot) > 800); // two pixels wide along the plot
    QVERIFY(countColour(image, QColor(0x00, 0x72, 0xB2), plot) > 300);
}

void TstChartPainter::axisTitles_data()
{
    QTest::addColumn<int>("display");
    QTest::addColumn<bool>("figure");
    QTest::addColumn<QString>("yTitle");
    QTest::newRow("normalised, screen") << int(ChartSettings::Display::Normalised) << false << "Normalised absorption";
    QTest::newRow("read, screen") << int(ChartSettings::Display::Read) << false << "Absorption μ(E)";
    QTest::newRow("normalised, figure") << int(ChartSettings::Display::Normalised) << true << "Normalised absorption";
    QTest::newRow("derivative, figure") << int(ChartSettings::Display::Derivative) << true << "Normalised dμ/dE (1/eV)";
}

// Axis titles with units, the y one of the display; titles given replace
// them, an empty one leaves the axis without, and they can be turned off.
void TstChartPainter::axisTitles()
{
    QFETCH(int, display);
    QFETCH(bool, figure);
    QFETCH(QString, yTitle);
    Spectra spectra;
    const QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1)};
    ChartSettings s = figure ? figureOf(QSizeF(85, 60), 150) : settingsOf(QSize(900, 600));
    s.display = ChartSettings::Display(display);
    ChartPainter painter;
    ChartLayout l = painter.layout(curves, s);
    QVERIFY(l.xTitle && l.yTitle);
    QCOMPARE(l.xTitle->text, QStringLiteral("Energy (eV)"));
    QCOMPARE(l.yTitle->text, yTitle);
    QVERIFY(l.yTitle->vertical);
    // Below the energy labels, left of the value labels.
    QVERIFY(l.xTitle->box.top() >= l.xTickLabels.first().box.bottom());
    const QRectF yTitleBox = QTransform()
                                 .translate(l.yTitle->box.center().x(), l.yTitle->box.center().y())
                                 .rotate(-90)
                                 .translate(-l.yTitle->box.center().x(), -l.yTitle->box.center().y())
                                 .mapRect(l.yTitle->box);
    for (const ChartText &t : l.yTickLabels)
        QVERIFY(yTitleBox.right() <= t.box.left() + 1e-9);

    s.xTitle = QStringLiteral("E (eV)");
    s.yTitle = QString();
    s.title = QStringLiteral("Cu foil");
    l = painter.layout(curves, s);
    QCOMPARE(l.xTitle->text, QStringLiteral("E (eV)"));
    QVERIFY(!l.yTitle);
    QVERIFY(l.title && l.title->text == QStringLiteral("Cu foil"));
    QVERIFY(l.title->box.bottom() <= l.plotRect().top());
    s.axisTitles = false;
    l = painter.layout(curves, s);
    QVERIFY(!l.xTitle && !l.yTitle);
}

void TstChartPainter::tickLabels_data()
{
    QTest::addColumn<int>("numbers");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("precision");
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("text");
    const int grouped = int(ChartSettings::TickNumbers::Grouped);
    const int plain = int(ChartSettings::TickNumbers::Plain);
    const int locale = int(ChartSettings::TickNumbers::Locale);
    QTest::newRow("grouped energy") << grouped << 8940.0 << 6 << true << "8,940";
    QTest::newRow("grouped value") << grouped << -0.2 << 4 << false << "-0.2";
    QTest::newRow("plain energy") << plain << 8940.0 << 6 << true << "8940";
    QTest::newRow("plain minus") << plain << -0.2 << 4 << false << QString(QChar(0x2212)) + "0.2";
    QTest::newRow("plain large") << plain << 12000.0 << 6 << true << "12000";
    QTest::newRow("German energy") << locale << 8940.0 << 6 << true << "8.940";
    QTest::newRow("German value") << locale << -0.25 << 4 << false << "-0,25";
}

// Plain labels whatever the locale; the window may follow its own.
void TstChartPainter::tickLabels()
{
    QFETCH(int, numbers);
    QFETCH(double, value);
    QFETCH(int, precision);
    QFETCH(bool, grouped);
    QFETCH(QString, text);
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ChartSettings s;
    s.tickNumbers = ChartSettings::TickNumbers(numbers);
    s.locale = QLocale(QLocale::German, QLocale::Germany);
    const QString label = ChartPainter::tickLabel(value, precision, grouped, s);
    QLocale::setDefault(saved);
    QCOMPARE(label, text);
}

// A figure of 85 mm at 300 dpi: 8-point text is 33.3 pixels, a 1-point line
// 4.17; the SVG of it says so.
void TstChartPainter::figureSizesInPoints()
{
    Spectra spectra;
    QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1)};
    const ChartSettings s = figureOf(QSizeF(85, 60), 300);
    QCOMPARE(s.size, QSize(1004, 709));
    ChartPainter painter;
    const ChartLayout l = painter.layout(curves, s);
    QVERIFY(std::fabs(l.fontPx - 33.3333) < 1e-3);
    QVERIFY(std::fabs(l.lineScale - 4.16667) < 1e-3);
    QVERIFY(std::fabs(l.tickLengthPx - 3.5 * 300 / 72) < 1e-9);
    for (const ChartText &t : l.xTickLabels + l.yTickLabels)
        QCOMPARE(t.sizePx, l.fontPx);

    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(s.size);
    svg.setViewBox(QRect(QPoint(0, 0), s.size));
    svg.setResolution(300);
    {
        QPainter p(&svg);
        painter.paint(&p, curves, s);
    }
    const QString text = QString::fromUtf8(buffer.data());
    static const QRegularExpression energy(QStringLiteral("font-size=\"([0-9.]+)\"[^>]*>\\s*9,000\\s*<"));
    const QRegularExpressionMatch m = energy.match(text);
    QVERIFY2(m.hasMatch(), qPrintable(svgTexts(text).join(QLatin1Char('|'))));
    QVERIFY(std::fabs(m.captured(1).toDouble() - 33.3333) < 1e-3);
    QVERIFY(text.contains(QStringLiteral("stroke=\"#dca5a5\" stroke-opacity=\"1\" stroke-width=\"4.16667\"")));
}

void TstChartPainter::figureLabelsApart_data()
{
    QTest::addColumn<QSizeF>("mm");
    QTest::addColumn<double>("pt");
    QTest::newRow("one column") << QSizeF(85, 60) << 8.0;
    QTest::newRow("narrow") << QSizeF(40, 30) << 8.0;
    QTest::newRow("large text") << QSizeF(85, 60) << 14.0;
    QTest::newRow("wide") << QSizeF(300, 100) << 7.0;
}

// However small the figure, no two tick labels touch and every text stays
// on the page.
void TstChartPainter::figureLabelsApart()
{
    QFETCH(QSizeF, mm);
    QFETCH(double, pt);
    Spectra spectra;
    const QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1)};
    const ChartSettings s = figureOf(mm, 300, pt);
    const ChartLayout l = ChartPainter().layout(curves, s);
    QVERIFY(l.xTickLabels.size() >= 2 && l.yTickLabels.size() >= 2);
    const QRectF page(QPointF(0, 0), QSizeF(s.size));
    for (qsizetype i = 0; i + 1 < l.xTickLabels.size(); ++i)
        QVERIFY(l.xTickLabels.at(i).box.right() < l.xTickLabels.at(i + 1).box.left());
    for (qsizetype i = 0; i + 1 < l.yTickLabels.size(); ++i)
        QVERIFY(l.yTickLabels.at(i + 1).box.bottom() < l.yTickLabels.at(i).box.top());
    for (const ChartText &t : l.xTickLabels + l.yTickLabels)
        QVERIFY2(page.contains(t.box), qPrintable(t.text));
    QVERIFY(page.contains(l.xTitle->box));
    QVERIFY(l.xTickLabels.last().box.top() > l.plotRect().bottom());
}

// A figure's given range is exactly its plot's edges.
void TstChartPainter::figureExactRange()
{
    Spectra spectra;
    const QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1)};
    ChartSettings s = figureOf(QSizeF(120, 120), 300);
    s.xRange = {false, 8961, 9039};
    s.yRange = {false, -0.35, 1.35};
    const ChartLayout l = ChartPainter().layout(curves, s);
    QCOMPARE(l.left, 8961.0);
    QCOMPARE(l.right, 9039.0);
    QCOMPARE(l.bottom, -0.35);
    QCOMPARE(l.top, 1.35);
    QCOMPARE(l.map.toScreenX(8961), l.plotRect().left());
    QCOMPARE(l.map.toScreenX(9039), l.plotRect().right());
    QCOMPARE(l.xTicks.values.first(), 8970.0);
    QCOMPARE(l.yTicks.values.last(), 1.2);
}

void TstChartPainter::legendEntries_data()
{
    QTest::addColumn<int>("curves");
    QTest::addColumn<bool>("figure");
    QTest::addColumn<int>("named"); // -1: as many as the room holds
    QTest::addColumn<int>("more");
    // The room: six tenths of the plot less the padding. Screen: 18-pixel
    // lines in a plot 340 pixels tall, 196 pixels: 10 lines, the last one
    // counting the rest. Figure: lines of its font.
    QTest::newRow("four on the screen") << 4 << false << 4 << 0;
    QTest::newRow("forty on the screen") << 40 << false << 9 << 31;
    QTest::newRow("four in a figure") << 4 << true << 4 << 0;
    QTest::newRow("thirty in a figure") << 30 << true << -1 << -1;
}

// The legend names the top of the stack first; what does not fit ends in
// "… and N more", so that every curve is named or counted.
void TstChartPainter::legendEntries()
{
    QFETCH(int, curves);
    QFETCH(bool, figure);
    QFETCH(int, named);
    QFETCH(int, more);
    Spectra spectra;
    QList<ChartCurve> list;
    const XafsSpectrum *edge = spectra.add(normalisedEdge(9000));
    for (int i = 0; i < curves; ++i) {
        list << curveOf(edge, i + 1);
        list.last().label = QStringLiteral("curve %1").arg(i + 1);
    }
    ChartSettings s = figure ? figureOf(QSizeF(85, 60), 300) : settingsOf(QSize(600, 400));
    s.stackStep = 0.01;
    s.legend = true;
    ChartPainter painter;
    const ChartLayout l = painter.layout(list, s);
    QVERIFY(l.legend.shown);
    if (named >= 0) {
        QCOMPARE(l.legend.entries.size(), named);
        QCOMPARE(l.legend.more, more);
    } else {
        QVERIFY(l.legend.more > 0 && l.legend.entries.size() > 1);
        QVERIFY(l.legend.box.height() <= 0.6 * l.plotRect().height() + 1e-9);
    }
    QCOMPARE(l.legend.entries.size() + l.legend.more, curves);
    for (qsizetype k = 0; k < l.legend.entries.size(); ++k)
        QCOMPARE(l.legend.entries.at(k), curves - 1 - int(k)); // the top first
    QVERIFY(l.plotRect().contains(l.legend.box));

    QStringList expected;
    for (int i : l.legend.entries)
        expected << list.at(i).label;
    if (l.legend.more > 0)
        expected << QStringLiteral("… and %1 more").arg(l.legend.more);
    QCOMPARE(legendNames(paintSvg(painter, list, s), list), expected);
}

// A curve with no point in the energy range is not in the legend.
void TstChartPainter::legendLeavesOutCurvesOutsideTheRange()
{
    Spectra spectra;
    QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1),
                             curveOf(spectra.add(normalisedEdge(7112)), 2),
                             curveOf(spectra.add(normalisedEdge(9010)), 3)};
    ChartSettings s = settingsOf(QSize(900, 600));
    s.legend = true;
    const ChartLayout l = ChartPainter().layout(curves, s);
    QCOMPARE(l.outsideRange, QList<int>{1});
    QCOMPARE(l.legend.entries, (QList<int>{0, 2}));
    // Seen through a window of its own, it is drawn and named.
    s.xRange = {false, 6900, 9700};
    QCOMPARE(ChartPainter().layout(curves, s).outsideRange, QList<int>{});
}

void TstChartPainter::legendBestCorner_data()
{
    QTest::addColumn<QList<QPointF>>("points");
    QTest::addColumn<int>("corner");
    using Place = ChartSettings::LegendPlace;
    // On a range of 0 to 10 each way. The corners are tried top right, top
    // left, bottom left, bottom right; the first of those covering fewest
    // points wins.
    QList<QPointF> rising, falling, top, right, everywhere;
    for (int i = 0; i <= 100; ++i) {
        rising << QPointF(0.1 * i, 0.1 * i);
        falling << QPointF(0.1 * i, 10 - 0.1 * i);
        top << QPointF(0.1 * i, 9.5);
        right << QPointF(9.5, 0.1 * i);
    }
    for (int i = 0; i <= 100; ++i)
        everywhere << QPointF(0.1 * i, 9.5) << QPointF(0.1 * i, 0.5);
    for (int i = 0; i <= 100; ++i)
        everywhere << QPointF(0.5, 0.1 * i) << QPointF(9.5, 0.1 * (i % 50));
    QTest::newRow("rising: top left") << rising << int(Place::TopLeft);
    QTest::newRow("falling: top right") << falling << int(Place::TopRight);
    QTest::newRow("along the top: bottom left") << top << int(Place::BottomLeft);
    QTest::newRow("along the right: top left") << right << int(Place::TopLeft);
    QTest::newRow("the right's lower half open") << everywhere << int(Place::TopRight);
}

void TstChartPainter::legendBestCorner()
{
    QFETCH(QList<QPointF>, points);
    QFETCH(int, corner);
    Spectra spectra;
    // In energy order, the curve as read.
    std::stable_sort(points.begin(), points.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); });
    QList<QPointF> sorted = points;
    XafsSpectrum s = readSpectrum(sorted);
    QList<ChartCurve> curves{curveOf(spectra.add(s), 1)};
    curves[0].label = QStringLiteral("a curve");
    ChartSettings settings = settingsOf(QSize(900, 600));
    settings.display = ChartSettings::Display::Read;
    settings.xRange = {false, 0, 10};
    settings.yRange = {false, 0, 10};
    settings.legend = true;
    const ChartLayout l = ChartPainter().layout(curves, settings);
    QCOMPARE(int(l.legend.place), corner);
    // The box in that corner of the plot.
    const QRectF plot = l.plotRect();
    const bool leftSide =
        corner == int(ChartSettings::LegendPlace::TopLeft) || corner == int(ChartSettings::LegendPlace::BottomLeft);
    const bool topSide =
        corner == int(ChartSettings::LegendPlace::TopLeft) || corner == int(ChartSettings::LegendPlace::TopRight);
    QVERIFY(leftSide ? l.legend.box.left() < plot.center().x() : l.legend.box.right() > plot.center().x());
    QVERIFY(topSide ? l.legend.box.top() < plot.center().y() : l.legend.box.bottom() > plot.center().y());
}

// Outside: right of the plot, which makes the room, in a figure and on the
// screen; every name whole.
void TstChartPainter::legendOutside()
{
    Spectra spectra;
    QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1),
                             curveOf(spectra.add(normalisedEdge(9004)), 2)};
    for (bool figure : {false, true}) {
        ChartSettings s = figure ? figureOf(QSizeF(85, 60), 300) : settingsOf(QSize(900, 600));
        s.legend = true;
        s.stackStep = 0.2;
        const QRectF inside = ChartPainter().layout(curves, s).plotRect();
        s.legendPlace = ChartSettings::LegendPlace::Outside;
        ChartPainter painter;
        const ChartLayout l = painter.layout(curves, s);
        QCOMPARE(l.legend.place, ChartSettings::LegendPlace::Outside);
        QVERIFY(l.plotRect().right() < inside.right());
        QVERIFY(l.legend.box.left() > l.plotRect().right());
        QVERIFY(l.legend.box.right() <= s.size.width());
        QCOMPARE(legendNames(paintSvg(painter, curves, s), curves), (QStringList{"file2.dat", "file1.dat"}));
    }
}

// The derivative of y = 0.5 x^2 - 3 x + 2 is x - 3 at every point, on
// uneven steps, out of order, with a repeated energy and a value that is
// not a number passed over.
void TstChartPainter::derivativeOfParabola()
{
    Spectrum s;
    for (double x : {0.0, 0.5, 3.1, 1.7, 2.0, 1.7, 5.0, 4.0})
        s.addPoint(x, 0.5 * x * x - 3 * x + 2);
    s.addPoint(6.0, std::nan(""));
    s.dx = 1.5;
    const Spectrum d = derivativeOf(s);
    QCOMPARE(d.dx, 1.5);
    QList<double> energies;
    for (const QPointF &q : d.points) {
        energies << q.x();
        QVERIFY2(std::fabs(q.y() - (q.x() - 3.0)) < 1e-12, qPrintable(QString::number(q.x())));
    }
    QCOMPARE(energies, (QList<double>{0.0, 0.5, 1.7, 2.0, 3.1, 4.0, 5.0}));

    Spectrum two;
    two.addPoint(1.0, 1.0);
    two.addPoint(3.0, 2.0);
    QCOMPARE(derivativeOf(two).points, (QList<QPointF>{{1.0, 0.5}, {3.0, 0.5}}));
    Spectrum one;
    one.addPoint(1.0, 1.0);
    QVERIFY(derivativeOf(one).points.isEmpty());
}

// y = x shown 1 eV lower less the target y = 2x - 1 shown 0.5 eV lower:
// at shown energy E the curve is E + 1 and the target 2E, so the
// difference at stored x is 2 - x, where the target has data (shown 1.5
// to 5.5 eV: stored 2.5 to 6.5).
void TstChartPainter::differenceOfLines()
{
    Spectrum curve;
    for (int x = 0; x <= 8; ++x)
        curve.addPoint(x, x);
    Spectrum target;
    for (double x = 2.0; x <= 6.0; x += 0.25)
        target.addPoint(x, 2 * x - 1);
    const Spectrum d = differenceFrom(curve, 1.0, target, 0.5);
    QCOMPARE(d.points.size(), 4);
    for (const QPointF &q : d.points)
        QVERIFY(std::fabs(q.y() - (2.0 - q.x())) < 1e-12);
    QCOMPARE(d.points.first().x(), 3.0);
    QCOMPARE(d.points.last().x(), 6.0);
    QVERIFY(differenceFrom(curve, 20.0, target, 0.0).points.isEmpty());
}

// The painter's derivative and difference displays draw those curves of
// the normalised copies, stacked, in a range fitted to them.
void TstChartPainter::derivedDisplays()
{
    Spectra spectra;
    const XafsSpectrum *a = spectra.add(normalisedEdge(9000));
    const XafsSpectrum *b = spectra.add(normalisedEdge(9006, 1.0));
    QList<ChartCurve> curves{curveOf(a, 1), curveOf(b, 2)};
    curves[0].target = true;
    ChartSettings s = settingsOf(QSize(900, 600));
    s.targetFirst = true;
    s.display = ChartSettings::Display::Derivative;
    ChartPainter painter;
    ChartLayout l = painter.layout(curves, s);
    QCOMPARE(l.derived.at(1).points, derivativeOf(b->norm).points);
    double peak = 0.0;
    for (const QPointF &q : l.derived.at(0).points)
        peak = std::max(peak, q.y());
    QVERIFY(peak > 0.05);
    QVERIFY(l.yFitted && l.top >= peak && l.bottom <= 0.0 && l.top < 2.0 * peak);
    QVERIFY(countColour(paintImage(painter, curves, s), s.style.local.normal.color()) > 300);

    s.display = ChartSettings::Display::Difference;
    s.stackStep = 0.5;
    l = painter.layout(curves, s);
    QCOMPARE(l.offsets, (QList<double>{0.0, 0.5}));
    QCOMPARE(l.derived.at(1).points, differenceFrom(b->norm, 1.0, a->norm, 0.0).points);
    for (const QPointF &q : l.derived.at(0).points)
        QCOMPARE(q.y(), 0.0); // the target less itself
    QVERIFY(l.top >= 0.5 && l.note.isEmpty());
}

// Without a target the difference display draws no curve and says why.
void TstChartPainter::differenceWithoutTarget()
{
    Spectra spectra;
    const QList<ChartCurve> curves{curveOf(spectra.add(normalisedEdge(9000)), 1)};
    ChartSettings s = settingsOf(QSize(900, 600));
    s.display = ChartSettings::Display::Difference;
    ChartPainter painter;
    const ChartLayout l = painter.layout(curves, s);
    QVERIFY(!l.note.isEmpty());
    QVERIFY(svgTexts(paintSvg(painter, curves, s)).contains(l.note));
    const QImage image = paintImage(painter, curves, s);
    QCOMPARE(countColour(image, s.style.local.normal.color(), l.plotRect().toRect()), 0);
}

void TstChartPainter::simplifiedLine_data()
{
    QTest::addColumn<QPolygonF>("line");
    QTest::addColumn<double>("tolerance");
    QTest::addColumn<int>("kept"); // -1: not fixed
    QPolygonF straight, zigzag, noisy, broken;
    for (int i = 0; i <= 1000; ++i)
        straight << QPointF(i * 0.5, 100 + i * 0.25);
    for (int i = 0; i <= 100; ++i)
        zigzag << QPointF(i * 3.0, (i % 2) * 2.5);
    // An edge with noise, as a scan at the figure's scale.
    for (int i = 0; i <= 3000; ++i) {
        const double x = i * 0.3;
        noisy << QPointF(
            x, 400.0 / (1.0 + std::exp(-(x - 450.0) / 8.0)) + 0.6 * std::sin(i * 1.7) + 0.4 * std::sin(i * 0.37));
    }
    for (int i = 0; i <= 20; ++i)
        broken << QPointF(i, i == 10 ? std::nan("") : 0.0);
    QTest::newRow("straight: its ends") << straight << 1.0 << 2;
    QTest::newRow("zigzag beyond the tolerance: all") << zigzag << 1.0 << 101;
    QTest::newRow("zigzag within it: its ends") << zigzag << 3.0 << 2;
    QTest::newRow("noisy edge") << noisy << 1.0 << -1;
    QTest::newRow("a gap keeps its neighbours") << broken << 1.0 << 5;
}

// The points kept are the line's own, in order, with its ends; every point
// left out lies within the tolerance of the segment drawn past it.
void TstChartPainter::simplifiedLine()
{
    QFETCH(QPolygonF, line);
    QFETCH(double, tolerance);
    QFETCH(int, kept);
    const QPolygonF out = ChartPainter::simplified(line, tolerance);
    if (kept >= 0)
        QCOMPARE(int(out.size()), kept);
    else
        QVERIFY2(out.size() < line.size() / 3, qPrintable(QString::number(out.size())));
    QCOMPARE(out.first(), line.first());
    QCOMPARE(out.last(), line.last());
    const auto same = [](const QPointF &a, const QPointF &b) {
        return (a.x() == b.x() || (std::isnan(a.x()) && std::isnan(b.x()))) &&
            (a.y() == b.y() || (std::isnan(a.y()) && std::isnan(b.y())));
    };
    qsizetype at = 0; // the kept point at or before line[i]
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (at + 1 < out.size() && same(line.at(i), out.at(at + 1))) {
            ++at;
            continue;
        }
        if (same(line.at(i), out.at(at)))
            continue;
        QVERIFY2(at + 1 < out.size(), "the kept points are the line's, in order");
        const QPointF a = out.at(at);
        const QPointF b = out.at(at + 1);
        const QPointF q = line.at(i);
        QVERIFY(std::isfinite(q.y()));
        const double d = distanceToSegment(q, a, b);
        QVERIFY2(d <= tolerance + 1e-9, qPrintable(QStringLiteral("point %1 is %2 off").arg(i).arg(d)));
    }
    QCOMPARE(at, out.size() - 1);
}

// On a vector page a long scan is written with few points, each a whole
// pixel, none farther than the tolerance and the rounding from the curve.
void TstChartPainter::vectorPageLines()
{
    SyntheticEdge p;
    p.first = 8950;
    p.last = 9150;
    p.points = 20001;
    p.peakAt = 9012;
    p.peakHeight = 0.4;
    p.wiggle = 0.05;
    Spectra spectra;
    const XafsSpectrum *s = spectra.add(makeEdgeSpectrum(p));
    const QList<ChartCurve> curves{curveOf(s, 1)};
    ChartSettings settings = figureOf(QSizeF(85, 60), 1200);
    settings.display = ChartSettings::Display::Read;
    settings.simplifyPx = 1.0;
    settings.wholePixels = true;
    ChartPainter painter;
    const ChartLayout l = painter.layout(curves, settings);
    const QString svg = paintSvg(painter, curves, settings);
    static const QRegularExpression polyline(QStringLiteral("<polyline[^>]*points=\"([^\"]*)\""));
    QPolygonF drawn;
    for (const QRegularExpressionMatch &m : polyline.globalMatch(svg)) {
        const QStringList pairs = m.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (pairs.size() <= 2)
            continue; // the grid's lines and the ticks
        for (const QString &pair : pairs) {
            const QStringList xy = pair.split(QLatin1Char(','));
            QVERIFY(xy.size() == 2 && !xy.at(0).contains(QLatin1Char('.')) && !xy.at(1).contains(QLatin1Char('.')));
            drawn << QPointF(xy.at(0).toDouble(), xy.at(1).toDouble());
        }
    }
    QVERIFY2(drawn.size() > 50 && drawn.size() < 2000, qPrintable(QString::number(drawn.size())));
    // Every twentieth point of the scan within 1 + 0.71 pixels of the line drawn.
    const ChartMapping &k = l.map;
    for (qsizetype i = 0; i < s->points.size(); i += 20) {
        const QPointF q(k.toScreenX(s->points.at(i).x()), k.toScreenY(s->points.at(i).y()));
        double nearest = HUGE_VAL;
        for (qsizetype j = 0; j + 1 < drawn.size(); ++j) {
            nearest = std::min(nearest, distanceToSegment(q, drawn.at(j), drawn.at(j + 1)));
        }
        QVERIFY2(nearest <= 1.0 + 0.71, qPrintable(QStringLiteral("%1 eV: %2").arg(s->points.at(i).x()).arg(nearest)));
    }
}

// A low chart (the viewer at 1366x768): y tick labels each in their own
// band, however many stacked curves stretch the axis.
void TstChartPainter::screenYTickLabelsNeverOverlap_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("curves");
    QTest::newRow("130 px tall, 6 curves") << QSize(1340, 130) << 6;
    QTest::newRow("130 px tall, 13 curves") << QSize(1340, 130) << 13;
    QTest::newRow("60 px tall") << QSize(600, 60) << 6;
    QTest::newRow("the viewer at 1366x768") << QSize(1340, 405) << 6;
    QTest::newRow("500 px tall, 2000 curves") << QSize(800, 500) << 2000;
}

void TstChartPainter::screenYTickLabelsNeverOverlap()
{
    QFETCH(QSize, size);
    QFETCH(int, curves);
    Spectra spectra;
    const XafsSpectrum *edge = spectra.add(normalisedEdge(9000));
    QList<ChartCurve> list;
    for (int i = 0; i < curves; ++i)
        list << curveOf(edge, i + 1);
    ChartSettings s = settingsOf(size);
    s.stackStep = 0.2;
    const ChartLayout l = ChartPainter().layout(list, s);
    QVERIFY(l.yTickLabels.size() >= 2);
    // The energy axis keeps its title on a chart of 300 pixels and more.
    if (size.height() >= 300)
        QVERIFY(l.xTitle.has_value());
    for (qsizetype i = 1; i < l.yTickLabels.size(); ++i) {
        const QRectF a = l.yTickLabels.at(i - 1).box;
        const QRectF b = l.yTickLabels.at(i).box;
        QVERIFY2(!a.intersected(b).isValid() || a.intersected(b).height() < 1e-9,
                 qPrintable(QStringLiteral("%1 and %2 overlap").arg(l.yTickLabels.at(i - 1).text, l.yTickLabels.at(i).text)));
        QVERIFY(std::abs(a.center().y() - b.center().y()) >= ChartPainter::minYTickSpacingPx);
    }
}

void TstChartPainter::hoverLabelsInsideAndApart_data()
{
    QTest::addColumn<QPointF>("mouse");
    QTest::addColumn<QSizeF>("name");
    const QSizeF name(220, 18);
    QTest::newRow("middle") << QPointF(400, 200) << name;
    QTest::newRow("top left, on the name") << QPointF(60, 30) << name;
    QTest::newRow("top right") << QPointF(745, 25) << name;
    QTest::newRow("bottom right") << QPointF(745, 375) << name;
    QTest::newRow("bottom left") << QPointF(55, 375) << name;
    QTest::newRow("left of the plot") << QPointF(10, 200) << name;
    QTest::newRow("a name as wide as the plot") << QPointF(100, 30) << QSizeF(2000, 18);
}

void TstChartPainter::hoverLabelsInsideAndApart()
{
    QFETCH(QPointF, mouse);
    QFETCH(QSizeF, name);
    const QRectF plot(50, 20, 700, 360);
    const QSizeF rank(130, 18);
    const ChartPainter::HoverBoxes b = ChartPainter::hoverLabelBoxes(plot, mouse, name, rank);
    QVERIFY(plot.contains(b.name));
    QVERIFY(plot.contains(b.rank));
    QVERIFY(!b.name.intersects(b.rank));
    QCOMPARE(b.rank.size(), rank);
    QCOMPARE(b.name.height(), name.height());
    // While a curve is dragged its label beside the mouse is its shift.
    ChartCurve c;
    c.number = 3;
    c.rank = 1;
    c.similarity = 2.5;
    c.shiftEv = -8.625;
    QCOMPARE(ChartPainter::hoverRankText(c), QStringLiteral("3(R:1,S:2.5)"));
    c.dragged = true;
    QCOMPARE(ChartPainter::hoverRankText(c), QStringLiteral("3: E shift -8.63 eV"));
    // The rank stays by the mouse: within a label's size of it.
    QVERIFY(std::abs(b.rank.center().x() - std::clamp(mouse.x(), plot.left(), plot.right())) < rank.width() + 20);
}

QTEST_MAIN(TstChartPainter)
#include "tst_chartpainter.moc"
