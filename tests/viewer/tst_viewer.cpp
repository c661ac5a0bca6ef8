// The spectrum viewer on works made from the sample files: automatic range
// and stacking, picking, wheel bands, dragging and panning, hiding, the edge
// energy, comparison, peak alignment and the linear-combination fit, and the
// pixels of what the viewer hands the chart painter (state pens, the edge
// mark, the fit and its residual), a chart of many curves painted in pieces
// (its numbers at once, then the whole paint's picture); the painting itself is tested with the
// painter (tests/plot/tst_chartpainter.cpp).
#include "elements/xraydata.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/viewerform.h"
#include "tests/plot/eventhelpers.h"
#include "tests/plot/pixels.h"
#include "tests/spectrum/synthetic.h"
#include "work/work.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QImage>
#include <QJsonObject>
#include <QLineEdit>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cmath>
#include <cstdio>

namespace {

QString demoFile(const char *name)
{
    return QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + QLatin1String(name);
}

// Copper K spectra of a foil at 10 K (cu.xmu and cu_10k.xmu hold the same
// scan under two headers), 50 K and 150 K.
const char *const kCopper[] = {"cu.xmu", "cu_10k.xmu", "cu_50k.xmu", "cu_150k.xmu"};

// A normalisable spectrum with a white-line peak at `peak` eV.
XafsSpectrum withPeak(double peak)
{
    SyntheticEdge p;
    p.edge = peak - 15;
    p.first = peak - 215;
    p.last = peak + 585;
    p.points = 801;
    p.peakAt = peak;
    p.peakHeight = 0.6;
    p.peakWidth = 5;
    return makeEdgeSpectrum(p);
}

// A viewer with its two registries, sized and laid out without being shown.
struct Chart
{
    Works searchWorks;
    Works localWorks;
    Viewer viewer;

    Chart()
    {
        viewer.searchWorks = &searchWorks;
        viewer.localWorks = &localWorks;
        viewer.resize(1000, 760);
        viewer.layout()->activate();
    }
    ~Chart()
    {
        searchWorks.clear();
        localWorks.clear();
    }

    // As the main window makes a work of a dropped file.
    Work *addLocal(const QString &path)
    {
        auto *w = new Work(-1, QJsonObject());
        w->setLocal(path);
        XafsSpectrum s;
        if (s.readFile(path))
            w->setReadSpectrum(s);
        w->applyEdge(false);
        w->setNumber(int(localWorks.size()) + 1);
        localWorks.addWork(w);
        return w;
    }

    // A local work holding a spectrum made in memory.
    Work *addLocal(const XafsSpectrum &s, const QString &name)
    {
        auto *w = new Work(-1, QJsonObject());
        w->setLocal(name);
        w->setReadSpectrum(s);
        w->applyEdge(false);
        w->setNumber(int(localWorks.size()) + 1);
        localWorks.addWork(w);
        return w;
    }

    // A repository work found by a search for Cu K whose data member was read.
    Work *addRepository(const QString &path)
    {
        const int no = int(searchWorks.size()) + 1;
        auto *w = new Work(no, QJsonObject{{QStringLiteral("id"), QStringLiteral("work%1").arg(no)}});
        XafsSpectrum s;
        if (s.readFile(path))
            w->setReadSpectrum(s, QFileInfo(path).fileName());
        w->setElementAndEdge(QStringLiteral("Cu"), QStringLiteral("K"));
        w->applyEdge(true);
        searchWorks.addWork(w);
        return w;
    }

    QImage paint()
    {
        QImage image(ViewerForm(viewer).ViewA->size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        ViewerForm(viewer).ViewA->render(&image);
        return image;
    }

    ChCoord &coord() { return ViewerForm(viewer).Normalized->isChecked() ? viewer.normCoord : viewer.origCoord; }

    // Pixel of a data point in the current display.
    QPoint pixelOf(double x, double y) { return QPoint(int(coord().toScreenX(x)), int(coord().toScreenY(y))); }

    void enter(QPoint pos)
    {
        QEnterEvent e(pos, pos, ViewerForm(viewer).ViewA->mapToGlobal(pos));
        QApplication::sendEvent(ViewerForm(viewer).ViewA, &e);
        kxtest::move(ViewerForm(viewer).ViewA, pos);
    }
};

using kxtest::countColour;
using kxtest::sameColour;

// Angle in degrees between the normalised curves of `q` and `target` on the
// comparison grid, computed plainly.
double referenceAngle(XafsSpectrum &q, XafsSpectrum &target, double edge, double before, double after)
{
    q.norm.dx = q.dx;
    target.norm.dx = target.dx;
    if (!q.normalise() || !target.normalise())
        return std::nan("");
    double tt = 0.0;
    double qq = 0.0;
    double tq = 0.0;
    for (double e = edge - before; e <= edge + after; e += 0.3) {
        const double r = target.norm.valueAt(e + target.dx);
        const double v = q.norm.valueAt(e + q.dx);
        tt += r * r;
        qq += v * v;
        tq += r * v;
    }
    const double cosine = tq / std::sqrt(qq) / std::sqrt(tt);
    return cosine == 1.0 ? 0.0 : std::acos(cosine) / M_PI * 180.0;
}

QString printfAngle(double angle)
{
    char text[64];
    std::snprintf(text, sizeof text, "%4.3lf", angle);
    return QString::fromLatin1(text);
}

} // namespace

class TstViewer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void formDefaults();
    void japaneseForm();
    void automaticRange_data();
    void automaticRange();
    void readRangeFollowsShownEnergies();
    void zeroWidthRangeFallsBack();
    void stackOffsetAfterComparison();
    void pickCurrentTakesClosest();
    void wheelBands_data();
    void wheelBands();
    void zoomAndPanTurnAutoScaleOff_data();
    void zoomAndPanTurnAutoScaleOff();
    void bottomRowKeepsTogether();
    void enterInEdgeFieldsApplies_data();
    void enterInEdgeFieldsApplies();
    void dragShiftsSpectrum();
    void shiftDragPansView();
    void rightClickHides_data();
    void rightClickHides();
    void newEdge_data();
    void newEdge();
    void compareWritesRanks_data();
    void compareWritesRanks();
    void compareMessages_data();
    void compareMessages();
    void alignPeaksShiftsToReference();
    void alignPeaksKeepsTheTarget();
    void compareShowsNoData();
    void fitShowsWeightsAndCurves();
    void fitExportWritesTheFitAndItsChart();
    void figureExportAsChosen_data();
    void figureExportAsChosen();
    void legendOnAndTargetFirst();
    void fieldsRefuseTextThatIsNoNumber();
    void fitClearedBySelection_data();
    void fitClearedBySelection();
    void fitMessages_data();
    void fitMessages();
    void fitUsesThePanelsSettings_data();
    void fitUsesThePanelsSettings();
    void fitShowsTheEnginesWeights();
    void fitStoppedLeavesNothing();
    void fitRefusedAtOnce();
    void resetViewRestores();
    void nothingShownPaintsBackground();
    void statePens_data();
    void statePens();
    void edgeMarkOnlyInReadDisplay_data();
    void edgeMarkOnlyInReadDisplay();
    void manyCurvesPaintInPieces_data();
    void manyCurvesPaintInPieces();
};

void TstViewer::initTestCase()
{
    qRegisterMetaType<Work *>();
    loadBuiltInXrayData();
}

void TstViewer::formDefaults()
{
    Viewer v;
    QCOMPARE(v.objectName(), QStringLiteral("Viewer"));
    QCOMPARE(v.windowTitle(), QStringLiteral("Viewer"));
    QCOMPARE(ViewerForm(v).EdgeEeV->text(), QStringLiteral("9000"));
    QCOMPARE(ViewerForm(v).BeforeEeV->text(), QStringLiteral("50"));
    QCOMPARE(ViewerForm(v).AfterEeV->text(), QStringLiteral("150"));
    QCOMPARE(ViewerForm(v).ShiftByVal->text(), QStringLiteral("0.2"));
    QCOMPARE(ViewerForm(v).EdgeTh->text(), QStringLiteral("0.9"));
    QVERIFY(ViewerForm(v).XANES->isChecked());
    QVERIFY(ViewerForm(v).ShowOnlyTargetEdge->isChecked());
    QVERIFY(ViewerForm(v).Normalized->isChecked());
    QVERIFY(ViewerForm(v).ShiftBy->isChecked());
    QVERIFY(!ViewerForm(v).ShowOnlySMSelected->isChecked());
    QVERIFY(ViewerForm(v).AutoScale->isChecked());
    QCOMPARE(ViewerForm(v).Edges->count(), 0);
    QVERIFY(ViewerForm(v).DispEeV->isReadOnly());
    // The chart is painted in the state colours.
    QCOMPARE(v.style.found.highlight.color(), QColor(0, 0, 255));
    QCOMPARE(v.style.found.highlight.width(), 2);
    QCOMPARE(v.style.local.sSelected.color(), QColor(255, 192, 0));
    // The frame darker than the specified 160 grey, for 3:1 on white.
    QCOMPARE(v.style.frame.color(), QColor(128, 128, 128));
    QCOMPARE(v.style.frame.width(), 2);
}

void TstViewer::japaneseForm()
{
    QTranslator japanese;
    QVERIFY(japanese.load(QStringLiteral(":kestixXAFS_ja_JP")));
    QCoreApplication::installTranslator(&japanese);
    Viewer v;
    // The chart's own texts come from the painter's context.
    const QString note = ChartPainter::notNormalisedNote(1, true, true);
    QCoreApplication::removeTranslator(&japanese);
    QCOMPARE(note, QStringLiteral("1: 未規格化"));
    QCOMPARE(v.windowTitle(), QStringLiteral("スペクトル表示"));
    QCOMPARE(ViewerForm(v).AlignPeaks->text(), QStringLiteral("ピーク整列"));
    QCOMPARE(ViewerForm(v).ShiftBy->text(), QStringLiteral("積上表示"));
    QCOMPARE(ViewerForm(v).label_7->text(), QStringLiteral("閾値"));
    QVERIFY(ViewerForm(v).AutoScale->toolTip().contains(QStringLiteral("マウスホイール")));
    QCOMPARE(ViewerForm(v).XANES->text(), QStringLiteral("XANES")); // no translation: stays English
}

void TstViewer::automaticRange_data()
{
    QTest::addColumn<int>("works");
    QTest::addColumn<bool>("shiftBy");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<double>("top");
    // -0.2 to (n - 1) s + 1.6, widened by 5 % at both ends.
    QTest::newRow("4 stacked at 0.2") << 4 << true << -0.32 << 2.32;
    QTest::newRow("4 not stacked") << 4 << false << -0.29 << 1.69;
    QTest::newRow("1 stacked") << 1 << true << -0.29 << 1.69;
}

void TstViewer::automaticRange()
{
    QFETCH(int, works);
    QFETCH(bool, shiftBy);
    QFETCH(double, bottom);
    QFETCH(double, top);
    Chart c;
    for (int i = 0; i < works; ++i)
        QVERIFY(c.addLocal(demoFile(kCopper[i]))->dataOk());
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    ViewerForm(c.viewer).ShiftBy->setChecked(shiftBy);
    c.paint();
    QCOMPARE(c.viewer.activeCoord, &c.viewer.normCoord);
    QCOMPARE(c.viewer.normCoord.y0, bottom);
    QCOMPARE(c.viewer.normCoord.y1, top);
    // The XANES window 8979 - 50 to + 150 eV (the published Cu K edge),
    // widened by 10 eV.
    QCOMPARE(c.viewer.normCoord.x0, 8919.0);
    QCOMPARE(c.viewer.normCoord.x1, 9139.0);
}

void TstViewer::readRangeFollowsShownEnergies()
{
    Chart c;
    Work *a = c.addLocal(demoFile("cu.xmu"));
    Work *b = c.addLocal(demoFile("cu_10k.xmu"));
    b->setShiftEv(-25);
    ViewerForm(c.viewer).ShowOnlyTargetEdge->setChecked(false);
    ViewerForm(c.viewer).XANES->setChecked(false);
    ViewerForm(c.viewer).Normalized->setChecked(false);
    c.paint();

    double xmin = HUGE_VAL, xmax = -HUGE_VAL, ymin = HUGE_VAL, ymax = -HUGE_VAL;
    for (const Work *w : {a, b}) {
        for (const QPointF &pt : w->spectrum().points) {
            xmin = std::min(xmin, pt.x() - w->spectrum().dx);
            xmax = std::max(xmax, pt.x() - w->spectrum().dx);
            ymin = std::min(ymin, pt.y());
            ymax = std::max(ymax, pt.y());
        }
    }
    const ChCoord &k = c.viewer.origCoord;
    QCOMPARE(k.x0, xmin - 0.05 * (xmax - xmin));
    QCOMPARE(k.x1, xmax + 0.05 * (xmax - xmin));
    QCOMPARE(k.y0, ymin - 0.05 * (ymax - ymin));
    QCOMPARE(k.y1, ymax + 0.05 * (ymax - ymin));
    // Read display never stacks.
    QCOMPARE(c.viewer.stackOffset(c.viewer.collectShown(false), b), 0.0);
}

void TstViewer::zeroWidthRangeFallsBack()
{
    Chart c;
    XafsSpectrum flat;
    flat.addPoint(9000, 2.0);
    flat.addPoint(9000, 2.0);
    c.addLocal(flat, QStringLiteral("flat"));
    ViewerForm(c.viewer).ShowOnlyTargetEdge->setChecked(false);
    ViewerForm(c.viewer).XANES->setChecked(false);
    ViewerForm(c.viewer).Normalized->setChecked(false);
    c.paint();
    const ChCoord &k = c.viewer.origCoord;
    // One energy and one absorption: spans of 0.1 % of the value (at least
    // 1) around them, plus the margins.
    QVERIFY(std::isfinite(k.x0) && std::isfinite(k.x1) && std::isfinite(k.y0) && std::isfinite(k.y1));
    QCOMPARE(k.x0, 9000 - 4.5 - 0.45);
    QCOMPARE(k.x1, 9000 + 4.5 + 0.45);
    QCOMPARE(k.y0, 2.0 - 0.5 - 0.05);
    QCOMPARE(k.y1, 2.0 + 0.5 + 0.05);

    // A XANES window of zero width in normalised display: no spectrum
    // normalises, x comes from the window alone.
    ViewerForm(c.viewer).XANES->setChecked(true);
    ViewerForm(c.viewer).BeforeEeV->setText(QStringLiteral("0"));
    ViewerForm(c.viewer).AfterEeV->setText(QStringLiteral("0"));
    ViewerForm(c.viewer).Normalized->setChecked(true);
    c.paint();
    QCOMPARE(c.viewer.normCoord.x0, 9000 - 4.5 - 0.45);
    QCOMPARE(c.viewer.normCoord.x1, 9000 + 4.5 + 0.45);
}

void TstViewer::stackOffsetAfterComparison()
{
    Chart c;
    QList<Work *> w;
    for (const char *name : kCopper)
        w << c.addLocal(demoFile(name));
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    w[1]->setSingleSelected(true);
    c.viewer.compare(false, 0, false, 0.0);
    QCOMPARE(c.viewer.ranking.size(), 3);

    // Works added after the comparison were not ranked.
    w << c.addLocal(demoFile("cu.xmu")) << c.addLocal(demoFile("cu_10k.xmu"));
    const QList<Work *> shown = c.viewer.collectShown(false);
    QCOMPARE(shown, w);
    QCOMPARE(c.viewer.stackOffset(shown, w[1]), 0.0); // the target: ranked without rank
    for (int i : {0, 2, 3}) {
        QVERIFY(w[i]->ranked());
        QCOMPARE(c.viewer.stackOffset(shown, w[i]), 0.2 * w[i]->rank());
    }
    // One band each: the unranked ones after the last rank.
    QCOMPARE(c.viewer.stackOffset(shown, w[4]), 0.2 * 4);
    QCOMPARE(c.viewer.stackOffset(shown, w[5]), 0.2 * 5);
    // Hiding the first rank leaves no empty band: the others move down.
    Work *first = nullptr;
    for (Work *x : w) {
        if (x->rank() == 1)
            first = x;
    }
    QVERIFY(first);
    first->setShown(false);
    const QList<Work *> fewer = c.viewer.collectShown(false);
    QList<double> bands;
    for (Work *x : fewer)
        bands << c.viewer.stackOffset(fewer, x);
    std::sort(bands.begin(), bands.end());
    for (int i = 0; i < bands.size(); ++i)
        QCOMPARE(bands.at(i), 0.2 * i);
    first->setShown(true);

    ViewerForm(c.viewer).Normalized->setChecked(false);
    QCOMPARE(c.viewer.stackOffset(shown, w[5]), 0.0);
    ViewerForm(c.viewer).Normalized->setChecked(true);
    ViewerForm(c.viewer).ShiftByVal->setText(QStringLiteral("0"));
    QCOMPARE(c.viewer.stackOffset(shown, w[5]), 0.0);
}

void TstViewer::pickCurrentTakesClosest()
{
    Chart c;
    Work *a = c.addLocal(demoFile("cu.xmu"));
    Work *b = c.addLocal(demoFile("cu_10k.xmu"));
    Work *hidden = c.addLocal(demoFile("cu_50k.xmu"));
    hidden->setShown(false);
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    c.paint();
    const QList<Work *> shown = c.viewer.collectShown(false);
    QCOMPARE(shown.size(), 2);

    // Below the edge both normalised curves are near 0; b is stacked at 0.2.
    c.enter(QPoint(10, 10));
    c.viewer.pickCurrent(8940, 0.18, shown);
    QCOMPARE(c.viewer.current.data(), b);
    QCOMPARE(c.viewer.currentIndex, 1);
    c.viewer.pickCurrent(8940, 0.03, shown);
    QCOMPARE(c.viewer.current.data(), a);
    QCOMPARE(c.viewer.currentIndex, 0);

    // Outside the chart the work whose row the mouse is over is current,
    // when it is shown.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ViewerForm(c.viewer).ViewA, &leave);
    c.viewer.mIn(b);
    c.viewer.pickCurrent(8940, 0.03, shown);
    QCOMPARE(c.viewer.current.data(), b);
    QCOMPARE(c.viewer.currentIndex, 1);
    c.viewer.mIn(hidden);
    c.viewer.pickCurrent(8940, 0.03, shown);
    QVERIFY(!c.viewer.current);
    QCOMPARE(c.viewer.currentIndex, 1);
}

void TstViewer::wheelBands_data()
{
    QTest::addColumn<double>("fx"); // mouse position as fractions of the chart
    QTest::addColumn<double>("fy");
    QTest::addColumn<int>("delta"); // wheel angle delta
    QTest::addColumn<bool>("zoomX");
    QTest::addColumn<bool>("zoomY");
    QTest::addColumn<double>("factor");
    QTest::newRow("middle, zoom in") << 0.5 << 0.5 << 120 << true << true << 0.9;
    QTest::newRow("middle, zoom out") << 0.5 << 0.5 << -120 << true << true << 1.1;
    QTest::newRow("middle, step 0 zooms in") << 0.5 << 0.5 << 60 << true << true << 0.9;
    QTest::newRow("left band: y alone") << 0.05 << 0.5 << 120 << false << true << 0.9;
    QTest::newRow("right band: y alone") << 0.95 << 0.4 << 120 << false << true << 0.9;
    QTest::newRow("bottom band: x alone") << 0.5 << 0.95 << 120 << true << false << 0.9;
    QTest::newRow("top band: x alone") << 0.3 << 0.05 << -120 << true << false << 1.1;
    QTest::newRow("corner: nothing") << 0.05 << 0.95 << 120 << false << false << 0.9;
}

void TstViewer::wheelBands()
{
    QFETCH(double, fx);
    QFETCH(double, fy);
    QFETCH(int, delta);
    QFETCH(bool, zoomX);
    QFETCH(bool, zoomY);
    QFETCH(double, factor);
    Chart c;
    c.addLocal(demoFile("cu.xmu"));
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    ViewerForm(c.viewer).AutoScale->setChecked(false);
    c.paint();

    const QPoint at(int(fx * ViewerForm(c.viewer).ViewA->width()), int(fy * ViewerForm(c.viewer).ViewA->height()));
    c.enter(at);
    const ChCoord &k = c.viewer.normCoord;
    const double ax = k.toDataX(at.x());
    const double ay = k.toDataY(at.y());
    const double x0 = k.x0, x1 = k.x1, y0 = k.y0, y1 = k.y1;
    kxtest::wheel(ViewerForm(c.viewer).ViewA, at, QPoint(0, delta));
    QCOMPARE(k.x0, zoomX ? (x0 - ax) * factor + ax : x0);
    QCOMPARE(k.x1, zoomX ? (x1 - ax) * factor + ax : x1);
    QCOMPARE(k.y0, zoomY ? (y0 - ay) * factor + ay : y0);
    QCOMPARE(k.y1, zoomY ? (y1 - ay) * factor + ay : y1);
    QVERIFY(k.xFixed && k.yFixed);

    // With Auto Scale off the next paint keeps the zoomed range.
    c.paint();
    QCOMPARE(k.x0, zoomX ? (x0 - ax) * factor + ax : x0);
    QCOMPARE(k.y1, zoomY ? (y1 - ay) * factor + ay : y1);
}

void TstViewer::zoomAndPanTurnAutoScaleOff_data()
{
    QTest::addColumn<bool>("pan");
    QTest::newRow("wheel") << false;
    QTest::newRow("shift-drag") << true;
}

// At the width of a 1366 pixel screen the read-out row keeps each label by
// its field: the spare width goes to the gap before the check boxes.
void TstViewer::bottomRowKeepsTogether()
{
    Viewer v;
    v.resize(1366, 330);
    v.show();
    QVERIFY(QTest::qWaitForWindowExposed(&v));
    for (QLabel *label : {ViewerForm(v).label_4, ViewerForm(v).label_5, ViewerForm(v).label_6})
        QCOMPARE(label->width(), label->sizeHint().width());
    QVERIFY(ViewerForm(v).DispEeV->geometry().left() - ViewerForm(v).label_4->geometry().right() < 20);
    QCOMPARE(ViewerForm(v).ResetScale->width(), ViewerForm(v).ResetScale->sizeHint().width());
    QVERIFY(ViewerForm(v).FitStatus->width() > v.width() / 2);
}

void TstViewer::enterInEdgeFieldsApplies_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("left");  // the range's left end after Enter
    QTest::addColumn<double>("right"); // and its right end
    // Cu K at 8979 eV in the table; the range is the edge -before/+after
    // widened by the chart's margins, so only its order is pinned here.
    QTest::newRow("edge energy") << "EdgeEeV"
                                 << "9100" << 9050.0 << 9250.0;
    QTest::newRow("before") << "BeforeEeV"
                            << "10" << 8969.0 << 9129.0;
    QTest::newRow("after") << "AfterEeV"
                           << "30" << 8929.0 << 9009.0;
}

void TstViewer::enterInEdgeFieldsApplies()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(double, left);
    QFETCH(double, right);
    Chart c;
    c.addLocal(demoFile("cu.xmu"));
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    ViewerForm(c.viewer).EdgeEeV->setText(QStringLiteral("8979"));
    c.paint();
    // The user zooms: Auto Scale goes off and the range is theirs.
    const QPoint at(ViewerForm(c.viewer).ViewA->width() / 2, ViewerForm(c.viewer).ViewA->height() / 2);
    c.enter(at);
    kxtest::wheel(ViewerForm(c.viewer).ViewA, at, QPoint(0, 480));
    QVERIFY(!ViewerForm(c.viewer).AutoScale->isChecked());
    c.paint();
    auto *edit = c.viewer.findChild<QLineEdit *>(field);
    QVERIFY(edit);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    c.paint();
    const ChCoord &k = c.viewer.normCoord;
    const double span = right - left;
    // The shown range is the fields' window with some margin, not the zoom.
    QVERIFY2(k.x0 <= left && k.x0 > left - span, qPrintable(QString::number(k.x0)));
    QVERIFY2(k.x1 >= right && k.x1 < right + span, qPrintable(QString::number(k.x1)));
}

void TstViewer::zoomAndPanTurnAutoScaleOff()
{
    QFETCH(bool, pan);
    Chart c;
    c.addLocal(demoFile("cu.xmu"));
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    QVERIFY(ViewerForm(c.viewer).AutoScale->isChecked()); // the form's default
    c.paint();
    const ChCoord &k = c.viewer.normCoord;
    const double x0 = k.x0;
    const double y1 = k.y1;
    const QPoint at(ViewerForm(c.viewer).ViewA->width() / 2, ViewerForm(c.viewer).ViewA->height() / 2);
    c.enter(at);
    if (pan) {
        kxtest::press(ViewerForm(c.viewer).ViewA, at, Qt::LeftButton, Qt::ShiftModifier);
        kxtest::move(ViewerForm(c.viewer).ViewA, at + QPoint(40, 30), Qt::LeftButton, Qt::ShiftModifier);
        kxtest::release(ViewerForm(c.viewer).ViewA, at + QPoint(40, 30), Qt::LeftButton, Qt::ShiftModifier);
    } else {
        kxtest::wheel(ViewerForm(c.viewer).ViewA, at, QPoint(0, 120));
    }
    QVERIFY(!ViewerForm(c.viewer).AutoScale->isChecked());
    const double zx0 = k.x0;
    const double zy1 = k.y1;
    QVERIFY(zx0 != x0 && zy1 != y1);
    // The next paint keeps what the user chose instead of fitting the data again.
    c.paint();
    QCOMPARE(k.x0, zx0);
    QCOMPARE(k.y1, zy1);
    // Checking Auto Scale again fits the data again.
    ViewerForm(c.viewer).AutoScale->setChecked(true);
    c.paint();
    QCOMPARE(k.x0, x0);
    QCOMPARE(k.y1, y1);
}

void TstViewer::dragShiftsSpectrum()
{
    Chart c;
    Work *w = c.addLocal(demoFile("cu.xmu"));
    w->setShiftEv(1.5);
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    ViewerForm(c.viewer).Normalized->setChecked(false);
    ViewerForm(c.viewer).AutoScale->setChecked(false);
    c.paint();
    // Two pixels per eV, so that a move of 10 pixels is exactly 5 eV.
    ChCoord &k = c.viewer.origCoord;
    k.setXRange(8900, 8900 + (k.px1 - k.px0) / 2);

    const QPoint at(int(k.px0) + 200, ViewerForm(c.viewer).ViewA->height() / 2);
    c.enter(at);
    c.paint();
    QCOMPARE(c.viewer.current.data(), w);
    kxtest::press(ViewerForm(c.viewer).ViewA, at);
    QVERIFY(c.viewer.dragging);
    QSignalSpy updated(&c.localWorks, &Works::updated);
    kxtest::move(ViewerForm(c.viewer).ViewA, at + QPoint(10, 0), Qt::LeftButton);
    QCOMPARE(w->shiftEv(), -3.5);
    QCOMPARE(w->spectrum().dx, -3.5);
    QCOMPARE(w->spectrum().norm.dx, -3.5);
    // The 1.5 eV set as an alignment stays one; the drag is the user's own
    // correction of the energy scale, which a fit takes.
    QCOMPARE(w->calibrationShiftEv(), -5.0);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(ViewerForm(c.viewer).DispEeV->text(), QStringLiteral("%1").arg(8900 + 105.0));

    kxtest::release(ViewerForm(c.viewer).ViewA, at + QPoint(10, 0));
    QVERIFY(!c.viewer.dragging);
    QVERIFY(!c.viewer.dragged);
    kxtest::move(ViewerForm(c.viewer).ViewA, at + QPoint(30, 0));
    QCOMPARE(w->shiftEv(), -3.5);
    // Ctrl+Z puts back the shift before the drag, once.
    QVERIFY(c.viewer.canUndoShift());
    c.viewer.undoShift();
    QCOMPARE(w->shiftEv(), 1.5);
    QVERIFY(!c.viewer.canUndoShift());
}

void TstViewer::shiftDragPansView()
{
    Chart c;
    Work *w = c.addLocal(demoFile("cu.xmu"));
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    ViewerForm(c.viewer).AutoScale->setChecked(false);
    c.paint();
    ChCoord &k = c.viewer.normCoord;
    k.setDataRange(8900, 0, 8900 + (k.px1 - k.px0) / 2, std::fabs(k.py1 - k.py0) / 100); // 2 px per eV, 100 px per unit

    const QPoint at(300, 300);
    c.enter(at);
    c.paint();
    kxtest::press(ViewerForm(c.viewer).ViewA, at, Qt::LeftButton, Qt::ShiftModifier);
    QVERIFY(c.viewer.panning);
    QVERIFY(!c.viewer.dragging);
    kxtest::move(ViewerForm(c.viewer).ViewA, at + QPoint(10, -50), Qt::LeftButton, Qt::ShiftModifier);
    // The data under the mouse stays under it: 5 eV and 0.5 units.
    QCOMPARE(k.x0, 8900 - 5.0);
    QCOMPARE(k.y0, -0.5);
    QCOMPARE(w->shiftEv(), 0.0);
    kxtest::release(ViewerForm(c.viewer).ViewA, at + QPoint(10, -50), Qt::LeftButton, Qt::ShiftModifier);
    QVERIFY(!c.viewer.panning);
}

void TstViewer::rightClickHides_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("nothing under the mouse") << false;
    QTest::newRow("a spectrum under the mouse") << true;
}

void TstViewer::rightClickHides()
{
    QFETCH(bool, shown);
    Chart c;
    Work *w = c.addLocal(demoFile("cu.xmu"));
    w->setShown(shown);
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    const QPoint at(400, 300);
    c.enter(at);
    c.paint();
    QSignalSpy hide(&c.viewer, &Viewer::hide);
    kxtest::press(ViewerForm(c.viewer).ViewA, at, Qt::RightButton);
    kxtest::release(ViewerForm(c.viewer).ViewA, at, Qt::RightButton);
    QCOMPARE(hide.count(), shown ? 1 : 0);
    if (shown)
        QCOMPARE(hide.at(0).at(0).value<Work *>(), w);
}

void TstViewer::newEdge_data()
{
    QTest::addColumn<QString>("edge");
    QTest::addColumn<QString>("energy");
    QTest::newRow("Cu K") << "Cu K" // the published edge
                          << "8979";
    QTest::newRow("Hg L3") << "Hg L3"
                           << "12284";
    QTest::newRow("extra blanks") << "  Hg   L3 "
                                  << "12284";
    // No tabulated energy: an empty field that says so.
    QTest::newRow("unknown element") << "Xx K"
                                     << "";
    QTest::newRow("unknown edge") << "Cu M5"
                                  << "";
    QTest::newRow("element alone") << "Cu"
                                   << "";
    QTest::newRow("no edge") << ""
                             << "";
}

void TstViewer::newEdge()
{
    QFETCH(QString, edge);
    QFETCH(QString, energy);
    Viewer v;
    ViewerForm(v).EdgeEeV->setText(QStringLiteral("1"));
    v.setNewEdge(edge);
    QCOMPARE(ViewerForm(v).EdgeEeV->text(), energy);
    QCOMPARE(ViewerForm(v).EdgeEeV->placeholderText(),
             energy.isEmpty() ? QStringLiteral("no tabulated edge") : QString());
    QCOMPARE(ViewerForm(v).Edges->currentText(), edge);
    // A known item is made current again, not added twice.
    v.setNewEdge(QStringLiteral("Fe K"));
    v.setNewEdge(edge);
    QCOMPARE(ViewerForm(v).Edges->count(), 2);
    QCOMPARE(ViewerForm(v).Edges->currentIndex(), 0);
    QCOMPARE(ViewerForm(v).EdgeEeV->text(), energy);
}

void TstViewer::compareWritesRanks_data()
{
    QTest::addColumn<bool>("selTopRanks");
    QTest::addColumn<int>("topRankLimit");
    QTest::addColumn<bool>("selSimTh");
    QTest::addColumn<int>("thresholdAfterRank"); // threshold between this rank's angle and the next
    QTest::addColumn<QList<bool>>("selected");   // MSelect by rank
    QTest::newRow("top 1") << true << 1 << false << 0 << QList<bool>{true, false};
    QTest::newRow("top 5") << true << 5 << false << 0 << QList<bool>{true, true};
    QTest::newRow("threshold after rank 1") << false << 0 << true << 1 << QList<bool>{true, false};
    QTest::newRow("threshold below every angle") << false << 0 << true << 0 << QList<bool>{false, false};
    QTest::newRow("top 0 and threshold after rank 2") << true << 0 << true << 2 << QList<bool>{true, true};
    QTest::newRow("neither") << false << 3 << false << 2 << QList<bool>{false, false};
}

void TstViewer::compareWritesRanks()
{
    QFETCH(bool, selTopRanks);
    QFETCH(int, topRankLimit);
    QFETCH(bool, selSimTh);
    QFETCH(int, thresholdAfterRank);
    QFETCH(QList<bool>, selected);
    Chart c;
    Work *a = c.addLocal(demoFile("cu.xmu"));
    Work *target = c.addLocal(demoFile("cu_50k.xmu"));
    Work *b = c.addLocal(demoFile("cu_150k.xmu"));
    b->setShiftEv(1.2);
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    target->setSingleSelected(true);
    target->setMultiSelected(true);
    target->setRanking(99.0, 3); // from an earlier comparison
    a->setMultiSelected(true);

    // Reference angles, ranked ascending.
    const double edge = ViewerForm(c.viewer).EdgeEeV->text().toDouble();
    QList<QPair<double, Work *>> expected;
    for (Work *w : {a, b})
        expected.append({referenceAngle(w->spectrum(), target->spectrum(), edge, 50, 150), w});
    std::sort(expected.begin(), expected.end(), [](const auto &l, const auto &r) { return l.first < r.first; });
    QVERIFY2(expected[0].first > 0.0,
             qPrintable(QStringLiteral("%1 %2").arg(expected[0].first).arg(expected[1].first)));
    QVERIFY(expected[0].first < expected[1].first);
    double threshold = -1.0;
    if (thresholdAfterRank == 1)
        threshold = 0.5 * (expected[0].first + expected[1].first);
    else if (thresholdAfterRank == 2)
        threshold = expected[1].first + 1.0;

    c.viewer.compare(selTopRanks, topRankLimit, selSimTh, threshold);

    QCOMPARE(c.viewer.rankTarget.data(), target);
    QVERIFY(target->ranked() && a->ranked() && b->ranked());
    QCOMPARE(target->rankState(), RankState::Cleared);
    QCOMPARE(target->rank(), 0);
    QVERIFY(target->isMultiSelected()); // the target keeps its selection
    QCOMPARE(c.viewer.ranking.size(), 2);
    for (int j = 0; j < 2; ++j) {
        Work *w = expected[j].second;
        QCOMPARE(c.viewer.ranking[j].work, w);
        QCOMPARE(c.viewer.ranking[j].position, int(c.viewer.collectShown(false).indexOf(w)));
        QCOMPARE(w->rankState(), RankState::Ranked);
        QCOMPARE(w->rank(), j + 1);
        QCOMPARE(formatAngle(w->similarityDeg()), printfAngle(expected[j].first));
        QCOMPARE(w->isMultiSelected(), selected[j]);
    }
}

void TstViewer::compareMessages_data()
{
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("target");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("message");
    QTest::newRow("nothing shown") << false << true << "50"
                                   << "No spectra to compare.";
    QTest::newRow("no target") << true << false << "50"
                               << "No spectrum is selected to compare.";
    // The grid starts above its end: no grid points, a target norm of 0.
    QTest::newRow("empty grid") << true << true << "-200"
                                << "The selected spectrum has no data in the comparison window.";
}

void TstViewer::compareMessages()
{
    QFETCH(bool, shown);
    QFETCH(bool, target);
    QFETCH(QString, before);
    QFETCH(QString, message);
    Chart c;
    Work *a = c.addLocal(demoFile("cu.xmu"));
    Work *b = c.addLocal(demoFile("cu_10k.xmu"));
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    a->setShown(shown);
    b->setShown(shown);
    a->setSingleSelected(target);
    ViewerForm(c.viewer).BeforeEeV->setText(before);
    b->setRanking(40.0, 7); // from an earlier comparison
    QSignalSpy log(&c.viewer, &Viewer::log);
    c.viewer.compare(true, 3, false, 0.0);
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.at(0).at(0).toString(), message);
    QCOMPARE(log.at(0).at(1).value<QColor>(), QColor(Qt::black));
    // Nothing was ranked.
    QVERIFY(c.viewer.ranking.isEmpty());
    QVERIFY(!a->ranked() && !b->ranked());
    QCOMPARE(b->rank(), 7);
}

void TstViewer::alignPeaksShiftsToReference()
{
    Chart c;
    Work *a = c.addLocal(withPeak(9000), QStringLiteral("peak at 9000"));
    Work *b = c.addLocal(withPeak(9002), QStringLiteral("peak at 9002"));
    Work *d = c.addLocal(withPeak(8997), QStringLiteral("peak at 8997"));
    ViewerForm(c.viewer).ShowOnlyTargetEdge->setChecked(false);
    QSignalSpy updated(&c.localWorks, &Works::updated);
    c.viewer.alignPeaks();
    QCOMPARE(a->shiftEv(), 0.0); // the reference keeps its shift
    QCOMPARE(shiftFieldText(b->shiftEv()), QStringLiteral("2"));
    QCOMPARE(shiftFieldText(d->shiftEv()), QStringLiteral("-3"));
    QCOMPARE(a->spectrum().dx, 0.0);
    QCOMPARE(b->spectrum().dx, 2.0);
    QCOMPARE(d->spectrum().dx, -3.0);
    QCOMPARE(b->spectrum().norm.dx, 2.0);
    QCOMPARE(updated.count(), 2);
}

void TstViewer::alignPeaksKeepsTheTarget()
{
    // With a target chosen (here the last shown, moved by hand) the others
    // move onto it and it stays where it is.
    Chart c;
    Work *a = c.addLocal(withPeak(9000), QStringLiteral("peak at 9000"));
    Work *b = c.addLocal(withPeak(9002), QStringLiteral("peak at 9002"));
    Work *d = c.addLocal(withPeak(8997), QStringLiteral("peak at 8997"));
    ViewerForm(c.viewer).ShowOnlyTargetEdge->setChecked(false);
    d->setShiftEv(-4.29);
    d->setSingleSelected(true);
    c.viewer.alignPeaks();
    QCOMPARE(d->shiftEv(), -4.29);
    QCOMPARE(d->spectrum().dx, -4.29);
    // Shown peaks: 8997 + 4.29 for the target, stored peak - shift for the others.
    QVERIFY(qAbs((9000 - a->spectrum().dx) - 9001.29) < 1e-9);
    QVERIFY(qAbs((9002 - b->spectrum().dx) - 9001.29) < 1e-9);
}

void TstViewer::compareShowsNoData()
{
    // A Cu K target and an Fe K file: no point of the iron file lies in the
    // copper window, so its row says so in place of an angle.
    Chart c;
    Work *cu = c.addLocal(demoFile("cu_rt01.xmu"));
    Work *cu2 = c.addLocal(demoFile("cu_150k.xmu"));
    Work *fe = c.addLocal(demoFile("feo_rt1.xdi"));
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    ViewerForm(c.viewer).ShowOnlyTargetEdge->setChecked(false);
    cu->setSingleSelected(true);
    QSignalSpy log(&c.viewer, &Viewer::log);
    c.viewer.compare(true, 3, false, 0.0);
    QCOMPARE(cu2->rank(), 1);
    QCOMPARE(fe->rank(), 0);
    QCOMPARE(fe->rankState(), RankState::NoData);
    QVERIFY(fe->rankNote().contains(QStringLiteral("0 of")));
    QCOMPARE(log.count(), 1);
    QVERIFY(log.at(0).at(0).toString().contains(QStringLiteral("not ranked")));
    QCOMPARE(c.viewer.ranking.size(), 1);
}

namespace {

// Edge spectra of one step and background that differ in edge position,
// white line and oscillations; a point-by-point mixture of them normalises
// to the mixture of their normalised curves.
XafsSpectrum fitReference(int i)
{
    SyntheticEdge p;
    p.edge = 9000.0 + 1.5 * i;
    p.peakAt = p.edge + 4.0 + 3.0 * i;
    p.peakHeight = 0.2 + 0.15 * i;
    p.peakWidth = 3.0 + i;
    p.wiggle = 0.05 * (i + 1);
    return makeEdgeSpectrum(p);
}

XafsSpectrum fitSample(double w0, double w1)
{
    const XafsSpectrum a = fitReference(0);
    const XafsSpectrum b = fitReference(1);
    XafsSpectrum s;
    for (qsizetype k = 0; k < a.points.size(); ++k)
        s.addPoint(a.points.at(k).x(), w0 * a.points.at(k).y() + w1 * b.points.at(k).y());
    s.valid = true;
    return s;
}

// Target 0.4 / 0.6 of references a and b; a, b and d ticked.
struct FitChart : Chart
{
    Work *target;
    Work *a;
    Work *b;
    Work *d;

    FitChart()
    {
        // The fit's pixels are counted in the plot: no legend over them,
        // whose antialiased names hold every grey.
        viewer.chartLook.legend = false;
        target = addLocal(fitSample(0.4, 0.6), QStringLiteral("mixture"));
        a = addLocal(fitReference(0), QStringLiteral("a"));
        b = addLocal(fitReference(1), QStringLiteral("b"));
        d = addLocal(fitReference(2), QStringLiteral("d"));
        ViewerForm(viewer).ShowOnlyTargetEdge->setChecked(false);
        ViewerForm(viewer).EdgeEeV->setText(QStringLiteral("9000"));
        target->setSingleSelected(true);
        for (Work *w : {a, b, d})
            w->setMultiSelected(true);
    }

    // The plot alone: the axis titles and tick labels around it are dark
    // text, whose smoothed edges take every grey, the fit's and the
    // residual's too.
    QImage paint()
    {
        const ChCoord &k = coord();
        return Chart::paint().copy(QRectF(QPointF(k.px0, k.py1), QPointF(k.px1, k.py0)).normalized().toRect());
    }

    // Fit, and wait for the fit's outcome when it runs on its thread.
    bool fit()
    {
        QSignalSpy finished(&viewer.fitJob, &FitJob::finished);
        viewer.fitMixture();
        return !viewer.fitJob.isRunning() || finished.wait(30000);
    }

    // n more ticked references, each unlike the others.
    void addReferences(int n)
    {
        for (int i = 0; i < n; ++i) {
            SyntheticEdge p;
            p.edge = 9000.0 + 0.1 * i;
            p.peakAt = p.edge + 5.0 + 0.2 * i;
            p.peakHeight = 0.2 + 0.01 * i;
            p.wiggle = 0.02 + 0.002 * i;
            addLocal(makeEdgeSpectrum(p), QStringLiteral("r%1").arg(i))->setMultiSelected(true);
        }
    }
};

} // namespace

void TstViewer::fitShowsWeightsAndCurves()
{
    FitChart c;
    const QColor fitColour(20, 20, 20);
    const QColor residualColour(90, 90, 90);
    QCOMPARE(countColour(c.paint(), fitColour), 0);
    QSignalSpy log(&c.viewer, &Viewer::log);
    QVERIFY(c.fit());
    QCOMPARE(log.count(), 1);
    const QString status = ViewerForm(c.viewer).FitStatus->text();
    QCOMPARE(log.at(0).at(0).toString(), status);
    QVERIFY2(status.startsWith(QStringLiteral("Fit of [Local:1]: 2 of 3 references, R-factor ")), qPrintable(status));
    // Each spectrum is normalised by its own lines (at edges a few eV
    // apart): the mixture's fractions of the normalised curves are near
    // 0.4 and 0.6 weighted by the edge steps (post - pre) of a and b.
    const auto stepOf = [](Work *w) {
        const double e = 9030.0;
        return w->spectrum().postLine.valueAt(e) - w->spectrum().preLine.valueAt(e);
    };
    const double fa = 0.4 * stepOf(c.a) / (0.4 * stepOf(c.a) + 0.6 * stepOf(c.b));
    const QRegularExpression weights(
        QStringLiteral("; weights a: (0\\.\\d{3}) \u00b1 0\\.\\d{3}, b: (0\\.\\d{3}) \u00b1 0\\.\\d{3}$"));
    const QRegularExpressionMatch m = weights.match(status);
    QVERIFY2(m.hasMatch(), qPrintable(status));
    QVERIFY(std::fabs(m.captured(1).toDouble() - fa) < 0.003);
    QVERIFY(std::fabs(m.captured(2).toDouble() - (1 - fa)) < 0.003);
    QVERIFY2(status.contains(QStringLiteral("shift 0.00 eV")), qPrintable(status));
    // Each component's Similarity cell names its weight (its tooltip).
    const FitShare &fa0 = c.a->fitShare();
    QVERIFY(fa0.active);
    QCOMPARE(fa0.targetLabel, QStringLiteral("Local:1"));
    QCOMPARE(QString::number(fa0.weight, 'f', 3), m.captured(1));
    QVERIFY(fa0.error < 0.1);
    QCOMPARE(fa0.component, 1);
    QCOMPARE(fa0.components, 2);
    QVERIFY(c.b->fitShare().active);
    QCOMPARE(QString::number(c.b->fitShare().weight, 'f', 3), m.captured(2));
    QCOMPARE(c.b->fitShare().component, 2);
    QVERIFY(!c.d->fitShare().active);
    QVERIFY(!c.target->fitShare().active);
    // The fit in its own pen, the residual below the curves.
    const QImage image = c.paint();
    QVERIFY(countColour(image, fitColour) > 100);
    QVERIFY(countColour(image, residualColour) > 100);
    QVERIFY(c.viewer.normCoord.y0 < -0.3);
    // Read display: no fit drawn.
    ViewerForm(c.viewer).Normalized->setChecked(false);
    QCOMPARE(countColour(c.paint(), fitColour), 0);
    ViewerForm(c.viewer).Normalized->setChecked(true);
    QVERIFY(countColour(c.paint(), fitColour) > 100);
}

void TstViewer::fitClearedBySelection_data()
{
    QTest::addColumn<int>("change");
    QTest::newRow("a reference unticked") << 0;
    QTest::newRow("another reference ticked off") << 1;
    QTest::newRow("another target") << 2;
    QTest::newRow("the target shifted") << 3;
    QTest::newRow("reset") << 4;
}

void TstViewer::fitClearedBySelection()
{
    QFETCH(int, change);
    FitChart c;
    c.a->setNotRanked(QStringLiteral("before"));
    QVERIFY(c.fit());
    QVERIFY(c.a->fitShare().active);
    QVERIFY(!ViewerForm(c.viewer).FitStatus->text().isEmpty());
    switch (change) {
    case 0:
        c.a->setMultiSelected(false);
        break;
    case 1:
        c.d->setMultiSelected(false);
        break;
    case 2:
        c.b->setSingleSelected(true);
        break;
    case 3:
        c.target->setShiftEv(0.5);
        break;
    default:
        c.viewer.resetView();
        break;
    }
    // The note of the comparison is the cell's tooltip again (reset clears it too).
    QVERIFY(!c.a->fitShare().active);
    QCOMPARE(c.a->rankNote(), change == 4 ? QString() : QStringLiteral("before"));
    QVERIFY(!c.b->fitShare().active);
    QCOMPARE(ViewerForm(c.viewer).FitStatus->text(), QString());
    QCOMPARE(countColour(c.paint(), QColor(20, 20, 20)), 0);
}

void TstViewer::fitMessages_data()
{
    QTest::addColumn<bool>("target");
    QTest::addColumn<bool>("references");
    QTest::addColumn<QString>("edge");
    QTest::addColumn<QString>("message");
    QTest::newRow("no target") << false << true << "9000"
                               << "No spectrum is selected to fit: choose the sample with its S button.";
    QTest::newRow("no reference")
        << true << false << "9000"
        << "No references to fit with: tick the M boxes of the references (Compare ticks the top ranks).";
    QTest::newRow("range beyond the data") << true << true << "12000"
                                           << "Fit of [Local:1]: the spectrum covers too little of the fit range "
                                              "11980 to 12080 eV.";
}

void TstViewer::fitMessages()
{
    QFETCH(bool, target);
    QFETCH(bool, references);
    QFETCH(QString, edge);
    QFETCH(QString, message);
    FitChart c;
    c.target->setSingleSelected(target);
    for (Work *w : {c.a, c.b, c.d})
        w->setMultiSelected(references);
    ViewerForm(c.viewer).EdgeEeV->setText(edge);
    QSignalSpy log(&c.viewer, &Viewer::log);
    QVERIFY(c.fit());
    QCOMPARE(log.count(), 1);
    QCOMPARE(log.at(0).at(0).toString(), message);
    QCOMPARE(ViewerForm(c.viewer).FitStatus->text(), message);
    for (Work *w : {c.a, c.b, c.d})
        QVERIFY(!w->fitShare().active);
}

void TstViewer::fitUsesThePanelsSettings_data()
{
    QTest::addColumn<QString>("field"); // a line edit, or "components" / "sum"
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // what the chosen fit shows of it
    QTest::newRow("one component") << "components"
                                   << "1"
                                   << "components 1";
    QTest::newRow("free sum") << "sum"
                              << "1"
                              << "free sum";
    QTest::newRow("no shift") << "FitShift"
                              << "0"
                              << "no shift";
    QTest::newRow("range to +30 eV") << "FitTo"
                                     << "30"
                                     << "ends 9030";
}

void TstViewer::fitUsesThePanelsSettings()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    FitChart c;
    if (field == QLatin1String("components")) {
        c.viewer.findChild<QSpinBox *>(QStringLiteral("FitComponents"))->setValue(value.toInt());
    } else if (field == QLatin1String("sum")) {
        c.viewer.findChild<QComboBox *>(QStringLiteral("FitSum"))->setCurrentIndex(value.toInt());
    } else {
        // Typed, not entered: Fit takes what the field holds.
        auto *edit = c.viewer.findChild<QLineEdit *>(field);
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, value);
    }
    QVERIFY(c.fit());
    const LcfResult &r = c.viewer.fitResults.result();
    QCOMPARE(r.status, LcfResult::Fitted);
    const LcfFit &best = r.fits.first();
    const QString status = ViewerForm(c.viewer).FitStatus->text();
    if (expected == QLatin1String("components 1")) {
        QCOMPARE(best.components(), 1);
        QCOMPARE(r.steps.size(), 1);
    } else if (expected == QLatin1String("free sum")) {
        QVERIFY(!c.viewer.fitSetup.settings().sumToOne);
        QCOMPARE(best.parameters, best.components() + 1); // no weight fixed by the sum, and the shift
    } else if (expected == QLatin1String("no shift")) {
        QVERIFY2(status.contains(QStringLiteral("no shift")), qPrintable(status));
        QCOMPARE(best.shift(), 0.0);
    } else {
        QVERIFY(best.toEv <= 9030.0 + 1e-9);
        QVERIFY(best.toEv > 9029.0);
    }
}

void TstViewer::fitShowsTheEnginesWeights()
{
    FitChart c;
    QVERIFY(c.fit());
    // The engine on the same spectra and settings, called here directly.
    XafsSpectrum sample = c.target->spectrum();
    QList<XafsSpectrum> copies{c.a->spectrum(), c.b->spectrum(), c.d->spectrum()};
    QList<XafsSpectrum *> library{&copies[0], &copies[1], &copies[2]};
    const LcfResult direct = fitLibrary(sample, library, 9000, c.viewer.fitSetup.settings());
    QCOMPARE(direct.status, LcfResult::Fitted);
    const LcfFit &best = direct.fits.first();

    const FitResultModel &table = c.viewer.fitResults;
    QCOMPARE(table.rowCount(), best.components());
    const QString status = ViewerForm(c.viewer).FitStatus->text();
    for (int i = 0; i < best.components(); ++i) {
        QCOMPARE(table.index(i, FitResultModel::WeightColumn).data(FitResultModel::ValueRole).toDouble(),
                 best.weights.at(i));
        QCOMPARE(table.index(i, FitResultModel::ErrorColumn).data(FitResultModel::ValueRole).toDouble(),
                 best.weightErrors.at(i));
        const QString weight =
            QStringLiteral("%1 \u00b1 %2")
                .arg(QString::number(best.weights.at(i), 'f', 3), QString::number(best.weightErrors.at(i), 'f', 3));
        QVERIFY2(status.contains(weight), qPrintable(status));
        QCOMPARE(table.index(i, FitResultModel::ReferenceColumn).data().toString(),
                 QStringList({"a", "b", "d"}).at(best.references.at(i)));
    }
    // The window's table shows the fit while it stands.
    auto *view = c.viewer.findChild<QTableView *>(QStringLiteral("FitComponentsTable"));
    QVERIFY(view && view->model() == &table);
    c.a->setMultiSelected(false);
    QCOMPARE(table.rowCount(), 0);
}

void TstViewer::fitStoppedLeavesNothing()
{
    FitChart c;
    c.addReferences(40);
    QSignalSpy finished(&c.viewer.fitJob, &FitJob::finished);
    c.viewer.fitMixture();
    QVERIFY(c.viewer.fitJob.isRunning());
    auto *stop = c.viewer.findChild<QPushButton *>(QStringLiteral("FitStop"));
    QVERIFY(stop && stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    QVERIFY(finished.wait(30000));
    QCOMPARE(finished.first().at(1).value<FitJobResult>().result.status, LcfResult::Cancelled);
    QCOMPARE(ViewerForm(c.viewer).FitStatus->text(), QStringLiteral("Fit of [Local:1]: stopped."));
    QVERIFY(!stop->isEnabled());
    QCOMPARE(c.viewer.fitResults.rowCount(), 0);
    for (Work *w : c.localWorks.works())
        QVERIFY(!w->fitShare().active);
    QCOMPARE(countColour(c.paint(), QColor(20, 20, 20)), 0);
}

void TstViewer::fitRefusedAtOnce()
{
    // 43 references at up to 6 components: 7,120,524 combinations.
    FitChart c;
    c.addReferences(40);
    c.viewer.findChild<QSpinBox *>(QStringLiteral("FitComponents"))->setValue(6);
    c.viewer.fitMixture();
    // One turn of the event loop: no fit ran.
    QCoreApplication::processEvents();
    QVERIFY(!c.viewer.fitJob.isRunning());
    const QString status = ViewerForm(c.viewer).FitStatus->text();
    QVERIFY2(status.startsWith(QStringLiteral("Fit of [Local:1]: %1 combinations of up to 6 of 43 references are "
                                              "more than 3000000")
                                   .arg(lcfCombinationCount(43, 6))),
             qPrintable(status));
    QCOMPARE(c.viewer.fitResults.rowCount(), 0);
}

void TstViewer::resetViewRestores()
{
    Chart c;
    Work *a = c.addLocal(demoFile("cu.xmu"));
    Work *b = c.addLocal(demoFile("cu_10k.xmu"));
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    a->setSingleSelected(true);
    c.viewer.compare(false, 0, false, 0.0);
    QVERIFY(b->rank() > 0);
    ViewerForm(c.viewer).Normalized->setChecked(false);
    ViewerForm(c.viewer).AutoScale->setChecked(false);
    ViewerForm(c.viewer).ShowOnlySMSelected->setChecked(true);
    ViewerForm(c.viewer).ShiftByVal->setText(QStringLiteral("0.5"));
    ViewerForm(c.viewer).EdgeTh->setText(QStringLiteral("0.7"));
    ViewerForm(c.viewer).BeforeEeV->setText(QStringLiteral("30"));
    c.viewer.mIn(b);

    c.viewer.resetView();
    QVERIFY(ViewerForm(c.viewer).Normalized->isChecked());
    QVERIFY(ViewerForm(c.viewer).AutoScale->isChecked());
    QVERIFY(!ViewerForm(c.viewer).ShowOnlySMSelected->isChecked());
    QCOMPARE(ViewerForm(c.viewer).ShiftByVal->text(), QStringLiteral("0.2"));
    QCOMPARE(ViewerForm(c.viewer).EdgeTh->text(), QStringLiteral("0.9"));
    QCOMPARE(ViewerForm(c.viewer).BeforeEeV->text(), QStringLiteral("30")); // not a saved setting
    QCOMPARE(ViewerForm(c.viewer).EdgeEeV->text(), QStringLiteral("8979"));
    QVERIFY(c.viewer.ranking.isEmpty());
    QVERIFY(!c.viewer.rankTarget);
    QVERIFY(!c.viewer.pointedWork);
    QVERIFY(!c.viewer.origScaled && !c.viewer.normScaled);
    for (Work *w : {a, b}) {
        QVERIFY(!w->ranked());
        QCOMPARE(w->rankState(), RankState::Cleared);
        QCOMPARE(w->rank(), 0);
    }
}

void TstViewer::nothingShownPaintsBackground()
{
    Chart c;
    QImage image = c.paint();
    QCOMPARE(countColour(image, Qt::white), image.width() * image.height());
    Work *w = c.addLocal(demoFile("cu.xmu"));
    w->setShown(false);
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    image = c.paint();
    QCOMPARE(countColour(image, Qt::white), image.width() * image.height());
}

void TstViewer::statePens_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<bool>("mSelect");
    QTest::addColumn<bool>("sSelect");
    QTest::addColumn<bool>("underMouse");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("local") << true << false << false << false << QColor(220, 165, 165);
    QTest::newRow("local M") << true << true << false << false << QColor(255, 0, 255);
    QTest::newRow("local S over M") << true << true << true << false << QColor(255, 192, 0);
    QTest::newRow("local under the mouse") << true << true << true << true << QColor(255, 0, 0);
    QTest::newRow("repository") << false << false << false << false << QColor(165, 165, 220);
    QTest::newRow("repository M") << false << true << false << false << QColor(0, 220, 220);
    QTest::newRow("repository S") << false << false << true << false << QColor(0, 170, 0);
    QTest::newRow("repository under the mouse") << false << false << false << true << QColor(0, 0, 255);
}

void TstViewer::statePens()
{
    QFETCH(bool, local);
    QFETCH(bool, mSelect);
    QFETCH(bool, sSelect);
    QFETCH(bool, underMouse);
    QFETCH(QColor, colour);
    Chart c;
    Work *w = local ? c.addLocal(demoFile("cu.xmu")) : c.addRepository(demoFile("cu.xmu"));
    QVERIFY(w->dataOk());
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    w->setMultiSelected(mSelect);
    w->setSingleSelected(sSelect);
    if (underMouse)
        c.enter(QPoint(500, 300));
    const QImage image = c.paint();
    QCOMPARE(bool(c.viewer.current), underMouse);
    // The curve crosses the whole plot; the other pens of both sets are absent.
    QVERIFY2(countColour(image, colour) > 500, qPrintable(QString::number(countColour(image, colour))));
    for (const DSSet *set : {&c.viewer.style.local, &c.viewer.style.found}) {
        for (const QPen *pen : {&set->normal, &set->highlight, &set->mSelected, &set->sSelected}) {
            if (pen->color() != colour)
                QCOMPARE(countColour(image, pen->color()), 0);
        }
    }
    // The work under the mouse is marked as picked (its row shows it) once
    // the paint is over: no state is written while it paints.
    QCoreApplication::processEvents();
    QCOMPARE(w->isPicked(), underMouse);
}

void TstViewer::edgeMarkOnlyInReadDisplay_data()
{
    QTest::addColumn<bool>("normalised");
    QTest::newRow("read display") << false;
    QTest::newRow("normalised display") << true;
}

void TstViewer::edgeMarkOnlyInReadDisplay()
{
    QFETCH(bool, normalised);
    Chart c;
    Work *w = c.addRepository(demoFile("cu.xmu"));
    w->setShiftEv(3);
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    ViewerForm(c.viewer).Normalized->setChecked(normalised);
    c.enter(QPoint(500, 300));
    const QImage image = c.paint();
    QCOMPARE(c.viewer.current.data(), w);

    const QColor mark(0, 192, 255);
    const ChCoord &k = c.coord();
    if (normalised) {
        QCOMPARE(countColour(image, mark), 0); // neither fit lines nor the edge mark
        return;
    }
    // The mark stays at the stored edge energy; the curve is shown 3 eV lower.
    const int top = int(k.py1) + 1;
    const int bottom = int(k.py0) - 1;
    const auto markRows = [&](double energy) {
        const int x = int(k.toScreenX(energy));
        return countColour(image, mark, QRect(x - 1, top, 3, bottom - top + 1));
    };
    QVERIFY(markRows(w->spectrum().e0) > 0.9 * (bottom - top));
    QVERIFY(markRows(w->spectrum().e0 - 3) < 0.1 * (bottom - top));
}

// The fit's XDI: the columns and fields of kestix-xafs lcf --write, the
// weights near the mixture's (0.4 and 0.6 of a and b, weighted by their
// edge steps), one line per fit point; its chart beside it, 85 x 60 mm.
void TstViewer::fitExportWritesTheFitAndItsChart()
{
    FitChart c;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mixture.lcf1.xdi"));
    QString why;
    QVERIFY(!c.viewer.exportFit(path, &why)); // no fit yet
    QVERIFY(!c.viewer.ExportFit->isEnabled());
    QVERIFY(c.fit());
    QVERIFY(c.viewer.ExportFit->isEnabled());
    QVERIFY2(c.viewer.exportFit(path, &why), qPrintable(why));
    QFile xdi(path);
    QVERIFY(xdi.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(xdi.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(lines.first().startsWith(QLatin1String("# XDI/1.0 ")));
    const QString labels = QStringLiteral("# energy sample fit residual component_1 component_2");
    const qsizetype header = lines.indexOf(labels);
    QVERIFY2(header > 0, qPrintable(lines.mid(0, 30).join(QLatin1Char('\n'))));
    const auto field = [&lines](const QString &key) {
        for (const QString &l : lines)
            if (l.startsWith(QStringLiteral("# kestixXAFS.%1: ").arg(key)))
                return l.section(QStringLiteral(": "), 1);
        return QString();
    };
    QCOMPARE(field(QStringLiteral("rank")), QStringLiteral("1"));
    QCOMPARE(field(QStringLiteral("edge_energy_eV")), QStringLiteral("9000"));
    QVERIFY(field(QStringLiteral("program")).startsWith(QLatin1String("kestixXAFS/")));
    const double r = field(QStringLiteral("r_factor")).toDouble();
    QVERIFY(
        ViewerForm(c.viewer).FitStatus->text().contains(QStringLiteral("R-factor %1").arg(QString::number(r, 'g', 3))));
    const auto stepOf = [](Work *w) {
        const double e = 9030.0;
        return w->spectrum().postLine.valueAt(e) - w->spectrum().preLine.valueAt(e);
    };
    const double fa = 0.4 * stepOf(c.a) / (0.4 * stepOf(c.a) + 0.6 * stepOf(c.b));
    const QRegularExpression component(QStringLiteral("^a weight ([0-9.e-]+) \\+- [0-9.e-]+ shift_eV "));
    const QRegularExpressionMatch m = component.match(field(QStringLiteral("component_1")));
    QVERIFY2(m.hasMatch(), qPrintable(field(QStringLiteral("component_1"))));
    QVERIFY(std::fabs(m.captured(1).toDouble() - fa) < 0.003);
    QVERIFY(field(QStringLiteral("component_2")).startsWith(QLatin1String("b weight ")));
    // Every data line: energy, sample, fit = sample - residual, components.
    const int points = field(QStringLiteral("points")).toInt();
    QCOMPARE(lines.size() - header - 1, qsizetype(points));
    for (qsizetype i = header + 1; i < lines.size(); ++i) {
        const QStringList v = lines.at(i).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        QCOMPARE(v.size(), 6);
        QVERIFY(std::fabs(v.at(1).toDouble() - v.at(3).toDouble() - v.at(2).toDouble()) < 1e-9);
    }
    QFile pdf(dir.filePath(QStringLiteral("mixture.lcf1.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF"));
    // 85 x 60 mm: 240.94 x 170.08 pt.
    const QRegularExpressionMatch page =
        QRegularExpression(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])"))
            .match(QString::fromLatin1(bytes));
    QVERIFY(page.hasMatch());
    QVERIFY(std::fabs(page.captured(1).toDouble() - 240.94) < 0.5);
    QVERIFY(std::fabs(page.captured(2).toDouble() - 170.08) < 0.5);
}

void TstViewer::figureExportAsChosen_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("dpi");
    QTest::addColumn<QSize>("pixels");
    // 85 mm at 300 dpi: 1003.9 pixels; 3.5 in at 200 dpi: 700.
    QTest::newRow("85 x 60 mm at 300 dpi") << "f.png" << QSizeF(85, 60) << 0 << 300.0 << QSize(1004, 709);
    QTest::newRow("3.5 x 2.5 in at 200 dpi") << "f.png" << QSizeF(3.5, 2.5) << 1 << 200.0 << QSize(700, 500);
    QTest::newRow("640 x 480 px") << "f.png" << QSizeF(640, 480) << 2 << 96.0 << QSize(640, 480);
}

// The viewer's export writes the figure chosen, not the screen's size.
void TstViewer::figureExportAsChosen()
{
    QFETCH(QString, file);
    QFETCH(QSizeF, size);
    QFETCH(int, unit);
    QFETCH(double, dpi);
    QFETCH(QSize, pixels);
    Chart c;
    c.addLocal(demoFile("cu.xmu"));
    c.addLocal(demoFile("cu_10k.xmu"));
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    c.paint();
    QTemporaryDir dir;
    FigureExport e;
    e.size = size;
    e.unit = FigureExport::Unit(unit);
    e.dpi = dpi;
    const QString path = dir.filePath(file);
    QString why;
    QVERIFY2(c.viewer.exportFigure(path, e, &why), qPrintable(why));
    QImage image(path);
    QCOMPARE(image.size(), pixels);
    QCOMPARE(image.dotsPerMeterX(), int(std::lround(dpi / 0.0254)));
    QVERIFY(image.size() != ViewerForm(c.viewer).ViewA->size());
}

void TstViewer::legendOnAndTargetFirst()
{
    Chart c;
    const ChartSettings s = c.viewer.chartSettings(QSize(800, 500), false);
    QVERIFY(s.legend);
    QVERIFY(s.targetFirst);
    QCOMPARE(s.colours, ChartSettings::Colours::States);
    QCOMPARE(s.display, ChartSettings::Display::Normalised);
    // The look the controls set: the derivative, one colour per curve, no legend.
    ChartLook look;
    look.view = ChartLook::View::Derivative;
    look.colours = ChartSettings::Colours::Palette;
    look.legend = false;
    c.viewer.chartLook = look;
    const ChartSettings d = c.viewer.chartSettings(QSize(800, 500), false);
    QCOMPARE(d.display, ChartSettings::Display::Derivative);
    QCOMPARE(d.colours, ChartSettings::Colours::Palette);
    QVERIFY(!d.legend);
    ViewerForm(c.viewer).Normalized->setChecked(false); // read display: as read, whatever the view
    QCOMPARE(c.viewer.chartSettings(QSize(800, 500), false).display, ChartSettings::Display::Read);
}

void TstViewer::fieldsRefuseTextThatIsNoNumber()
{
    Chart c;
    QSignalSpy status(&c.viewer, &Viewer::status);
    ViewerForm(c.viewer).ShiftByVal->setText(QStringLiteral("0.3"));
    QCOMPARE(c.viewer.chartSettings(QSize(800, 500), false).stackStep, 0.3);
    ViewerForm(c.viewer).ShiftByVal->setText(QStringLiteral("1,5"));
    QVERIFY(ViewerForm(c.viewer).ShiftByVal->property("numberRefused").toBool());
    QCOMPARE(c.viewer.chartSettings(QSize(800, 500), false).stackStep, 0.3); // not 0, not 1
    QVERIFY(!status.isEmpty());
    QVERIFY2(status.last().at(0).toString().startsWith(QLatin1String("Shift By: \"1,5\" is not a number")),
             qPrintable(status.last().at(0).toString()));
    ViewerForm(c.viewer).EdgeTh->setText(QStringLiteral("2"));
    QVERIFY(ViewerForm(c.viewer).EdgeTh->property("numberRefused").toBool());
    ViewerForm(c.viewer).ShiftByVal->setText(QStringLiteral("0.25"));
    QVERIFY(!ViewerForm(c.viewer).ShiftByVal->property("numberRefused").toBool());
    QCOMPARE(c.viewer.chartSettings(QSize(800, 500), false).stackStep, 0.25);
}

QTEST_MAIN(TstViewer)
void TstViewer::manyCurvesPaintInPieces_data()
{
    QTest::addColumn<int>("curves");
    QTest::addColumn<bool>("inPieces");
    QTest::newRow("one fewer than the bound, painted whole") << Viewer::kChartInPieces - 1 << false;
    QTest::newRow("at the bound, painted in pieces") << Viewer::kChartInPieces << true;
}

void TstViewer::manyCurvesPaintInPieces()
{
    QFETCH(int, curves);
    QFETCH(bool, inPieces);
    Chart c;
    // The tick numbers are counted by their colour: no legend, whose
    // half-clear box blends its text with what lies under it.
    c.viewer.chartLook.legend = false;
    // One spectrum read and normalised, the others found works holding it.
    const Work *read = c.addRepository(demoFile("cu.xmu"));
    QVERIFY(read->spectrum().normalised);
    QList<Work *> more;
    for (int no = 2; no <= curves; ++no) {
        auto *w = new Work(no, QJsonObject{{QStringLiteral("id"), QStringLiteral("work%1").arg(no)}});
        w->setReadSpectrum(read->spectrum());
        w->setElementAndEdge(QStringLiteral("Cu"), QStringLiteral("K"));
        more << w;
    }
    c.searchWorks.addWorks(more);
    c.viewer.setNewEdge(QStringLiteral("Cu K"));
    QCOMPARE(c.viewer.collectShown(false).size(), curves);
    // The whole chart, as an export paints it.
    QImage whole(ViewerForm(c.viewer).ViewA->size(), QImage::Format_RGB32);
    whole.fill(ViewerForm(c.viewer).ViewA->background);
    {
        QPainter p(&whole);
        c.viewer.paintChart(&p, whole.size(), false);
    }
    const QColor found = c.viewer.style.found.normal.color();
    QVERIFY(countColour(whole, found) > 500);

    // A chart in pieces shows no curve before the events that paint them,
    // but its tick numbers and titles at once; then the same picture as the
    // whole paint.
    const QImage first = c.paint();
    QCOMPARE(first == whole, !inPieces);
    QCOMPARE(countColour(first, found) > 0, !inPieces);
    const QColor ticks = c.viewer.chartSettings(whole.size(), false).style.tickText.color();
    QVERIFY(countColour(whole, ticks) > 20);
    QCOMPARE(countColour(first, ticks), countColour(whole, ticks));
    if (inPieces)
        QTRY_VERIFY(c.viewer.chartPictureCurrent());
    QCOMPARE(c.paint(), whole);
}

#include "tst_viewer.moc"
