// The chart painter on its own, without widgets (this test links the
// painting library alone and runs under a QGuiApplication): the layout it
// works out from given curves and settings (plot rectangle, ranges, ticks,
// stack offsets, drawing order, pens), and the pixels or SVG elements where
// a layout cannot show a fault (the curve's path, the flat line and its
// note, the fit and its residual, the legend's order, the hover labels).
#include "plot/chartpainter.h"
#include "spectrum/lcf.h"
#include "spectrum/spectrum.h"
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
    QTest::newRow("frame") << s.frame << QColor(160, 160, 160) << 2;
    QTest::newRow("grid") << s.grid << QColor(160, 220, 220) << 1;
    QTest::newRow("tick text") << s.tickText << QColor(192, 192, 192) << 1;
    QTest::newRow("note text") << s.noteText << QColor(255, 160, 160) << 1;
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
    // The note in its pen, right-aligned at the line's end, just above it.
    const int end = int(k.toScreenX(9050));
    int noteInk = 0;
    for (int y = row - 14; y < row - 1; ++y) {
        for (int x = std::max(0, end - 400); x < end; ++x) {
            const QRgb px = image.pixel(x, y);
            if (qRed(px) == 255 && qGreen(px) == qBlue(px) && qGreen(px) < 240)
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

    settings.display = ChartSettings::Display::Read;
    const QImage read = paintImage(painter, curves, settings);
    QCOMPARE(countColour(read, fitColour), 0);
    QCOMPARE(countColour(read, residualColour), 0);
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

QTEST_MAIN(TstChartPainter)
#include "tst_chartpainter.moc"
