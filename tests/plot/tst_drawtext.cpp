// DrawText: fitted, rotated, column and table text, legend check boxes and
// occupied rectangles. A recording paint device captures the text items
// with the font they were drawn in.

#include "plot/drawtext.h"

#include "tests/plot/eventhelpers.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QtTest>

#include <cmath>

namespace {

// One recorded text draw, copied out at the moment of drawing, so a later change of the painter's
// font or transform does not alter it.
struct TextItem
{
    QString text;
    double pointSize;
    QPointF pos; // baseline start in the painter's coordinates
    QTransform transform;
};

// Claims every paint feature so that QPainter passes its work on instead of emulating it. Text
// then arrives in drawTextItem with its font still attached, which is what the size checks read.
class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) { }
    QList<TextItem> items;
    QTransform transform;

    // Must return true: otherwise QPainter::begin() fails, the painter stays inactive and no item
    // is ever recorded.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // Qt calls this only when some painter state has changed, and s.transform() is meaningful only
    // with the matching dirty flag. The last transform is therefore kept for the items that
    // follow.
    void updateState(const QPaintEngineState &s) override
    {
        if (s.state() & QPaintEngine::DirtyTransform)
            transform = s.transform();
    }
    // Pure virtual in QPaintEngine, so it has to exist. Pixmaps are dropped because the tests on
    // this device look at text alone.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawTextItem(const QPointF &p, const QTextItem &ti) override
    {
        // pointSizeF() keeps fractions such as 13.5, and gives -1 for a font sized in pixels. The
        // tests compare the number of items with the number of strings, so they depend on each
        // string arriving as a single item.
        items.append(TextItem{ti.text(), ti.font().pointSizeF(), p, transform});
    }
    Type type() const override { return QPaintEngine::User; }
};

// Owns its engine and hands the painter a pointer to it. The tests declare the device before the
// painter, so the painter is destroyed, and ends, while the engine still exists.
class RecordingDevice : public QPaintDevice
{
public:
    RecordingEngine engine;
    // paintEngine() is const in QPaintDevice but must return a mutable pointer, hence the cast.
    // Writing through it is well defined because the tests create their devices as non-const
    // objects.
    QPaintEngine *paintEngine() const override { return const_cast<RecordingEngine *>(&engine); }

protected:
    // Fixed metrics make the conversion from points to pixels the same on every screen: at 96 dpi,
    // 10 pt is 10 / 72 * 96 = 13.3 pixels. The sizes agree with each other, as 2000 / 96 * 25.4 is
    // about 529 mm.
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth:
        case PdmHeight:
            return 2000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 529;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 0xffffff;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The scaled metric is the pixel ratio multiplied by this factor, so returning the
            // factor itself means a ratio of exactly 1, in line with the case above.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

// What fitting should choose: 10 pt scaled by the tighter ratio.
double expectedFit(QPainter &p, const QRectF &r, int flags, const QString &text)
{
    QFont f;
    f.setPointSizeF(10);
    // The caller's font is put back after measuring, so that working out the expectation does not
    // change the state the tested call starts from.
    const QFont saved = p.font();
    p.setFont(f);
    // The box is far larger than the test strings, so it has no influence on the measured size.
    const QRectF b = p.boundingRect(QRectF(0, 0, 5000, 5000), flags, text);
    p.setFont(saved);
    // An empty side counts as ratio 1 and avoids a division by zero. For example, a text of 200 x
    // 16 in a 60 x 30 rectangle gives 0.3 and 1.875; the smaller one wins and the result is 3 pt.
    const double sx = b.width() == 0 ? 1 : r.width() / b.width();
    const double sy = b.height() == 0 ? 1 : r.height() / b.height();
    return 10 * std::min(sx, sy);
}

const int leftCentre = Qt::AlignLeft | Qt::AlignVCenter;   // 129
const int rightCentre = Qt::AlignRight | Qt::AlignVCenter; // 130
const int centre = Qt::AlignCenter;                        // 132

} // namespace

// Uses two kinds of target: the recording device where font sizes, positions and the number of
// texts matter, and a QImage where the pixels matter. Expected sizes are measured at run time,
// since font metrics differ between machines.
class TestDrawText : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. The setting lasts for one test function
    // only, so it has to be made here and not once for the whole class. It concerns warnings;
    // debug messages do not trip it.
    void init()
    {
        // No Qt complaints (for example about point sizes <= 0) either.
        QTest::failOnWarning(QRegularExpression(".*"));
    }

    // Pins the numeric values: left 1, right 2 and horizontal centre 4, each added to vertical
    // centre 128.
    void flagsAreThoseOfTheCallers()
    {
        QCOMPARE(leftCentre, 129);
        QCOMPARE(rightCentre, 130);
        QCOMPARE(centre, 132);
    }

    // The literal colours are checked here only; checkBox() compares pixels with the members, so
    // it would not notice a changed default.
    void colours()
    {
        DrawText t;
        QCOMPARE(t.boxLineColor, QColor(0, 220, 220));
        QCOMPARE(t.boxOnColor, QColor(170, 255, 170));
        QCOMPARE(t.boxOffColor, QColor(140, 180, 140));
        QCOMPARE(t.textColor, QColor(0, 0, 0));
        QVERIFY(t.occupied.isEmpty());
    }

    // The rectangle is passed by reference, and the caller sees it normalised after the call. This
    // holds with fitting (1) and without (0), and a rectangle that is already normal stays as it
    // is.
    void rectNormalisedInCallersVariable()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        // The negative sides move the corner: 100 - 80 = 20 and 50 - 30 = 20, with the sides
        // becoming 80 and 30.
        QRectF r(100, 50, -80, -30);
        t.drawTextFitted(&p, r, QFont(), leftCentre, 1, "abc", -1);
        QCOMPARE(r, QRectF(20, 20, 80, 30));
        QRectF r2(10, 10, 40, -20);
        QFont f;
        t.textBounds(&p, r2, f, leftCentre, 0, "x");
        QCOMPARE(r2, QRectF(10, -10, 40, 20));
        QRectF r3(0, 0, 50, 50);
        t.drawTextFitted(&p, r3, QFont(), leftCentre, 0, "x", -1);
        QCOMPARE(r3, QRectF(0, 0, 50, 50));
    }

    void fittedSizes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRectF>("rect");
        // A cap of zero or less means no limit, which the -1 and 0 rows for the same text and
        // rectangle show.
        QTest::addColumn<double>("cap");
        QTest::addColumn<int>("relation"); // -1 below 10 pt, +1 above
        QTest::addColumn<bool>("capped");
        const QString longText = "A rather long label for a narrow box";
        QTest::newRow("long, narrow") << longText << QRectF(0, 0, 60, 30) << -1.0 << -1 << false;
        QTest::newRow("long, narrow, cap 20") << longText << QRectF(0, 0, 60, 30) << 20.0 << -1 << false;
        QTest::newRow("short, big, no cap") << "7,200" << QRectF(0, 0, 1000, 300) << -1.0 << 1 << false;
        QTest::newRow("short, big, cap 0") << "7,200" << QRectF(0, 0, 1000, 300) << 0.0 << 1 << false;
        QTest::newRow("short, big, cap 15") << "7,200" << QRectF(0, 0, 1000, 300) << 15.0 << 1 << true;
        QTest::newRow("short, big, cap 20") << "7,200" << QRectF(0, 0, 1000, 300) << 20.0 << 1 << true;
        QTest::newRow("tick label, cap 20") << "0.5" << QRectF(0, 0, 1490, 60) << 20.0 << 1 << true;
        // The cap lies above what 60 x 30 allows, so the fit decides and the cap must not enlarge
        // the text.
        QTest::newRow("cap above the fit") << "7,200" << QRectF(0, 0, 60, 30) << 200.0 << 1 << false;
    }
    void fittedSizes()
    {
        QFETCH(QString, text);
        QFETCH(QRectF, rect);
        QFETCH(double, cap);
        QFETCH(int, relation);
        QFETCH(bool, capped);
        RecordingDevice dev;
        QPainter p(&dev);
        // Deliberately unlike the 10 pt default font, so a measurement made in whatever font the
        // painter holds would give a wrong size. After the call the painter has the QFont() that
        // was passed in, not this one.
        QFont painterFont("Sans", 7);
        p.setFont(painterFont);
        DrawText t;
        const double fit = expectedFit(p, rect, centre, text);
        QRectF r = rect;
        const QRectF result = t.drawTextFitted(&p, r, QFont(), centre, 1, text, cap);
        QCOMPARE(dev.engine.items.size(), 1);
        const double drawn = dev.engine.items.at(0).pointSize;
        if (capped)
            QCOMPARE(drawn, cap);
        else
            QCOMPARE(drawn, fit);
        if (relation < 0)
            QVERIFY2(drawn < 10, qPrintable(QString::number(drawn)));
        else
            QVERIFY2(drawn > 10, qPrintable(QString::number(drawn)));
        // The result is the size measured at 10 pt.
        QVERIFY(result.width() > 0 && result.height() > 0);
        // Recomputing the fit from the returned size works for the capped rows too: the rectangle
        // describes the text at 10 pt and says nothing about the size finally drawn.
        QCOMPARE(10 * std::min(rect.width() / result.width(), rect.height() / result.height()), fit);
        // The painter's font is back.
        QCOMPARE(p.font(), QFont());
    }

    // Checks real pixels, since a correct point size alone does not prove that the glyphs land
    // inside the rectangle.
    void fittedTextFitsItsRectangle()
    {
        QImage img(400, 100, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        DrawText t;
        QRectF r(50, 20, 300, 40);
        t.drawTextFitted(&p, r, QFont(), centre, 1, "Fitted 123", -1);
        p.end();
        // The ink stays inside the rectangle (with a pixel of slack for
        // antialiasing) and fills a good part of it.
        int minX = 400, maxX = -1, minY = 100, maxY = -1;
        // The limits start inverted, so an image without ink leaves maxX at -1 and is caught by
        // the first check below.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) != QColor(Qt::white)) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
        QVERIFY(maxX >= 0);
        QVERIFY2(minX >= 49 && maxX <= 351 && minY >= 19 && maxY <= 61,
                 qPrintable(QString("%1..%2 x %3..%4").arg(minX).arg(maxX).arg(minY).arg(maxY)));
        // Half of either side is enough. The tighter ratio sets the size, so the text normally
        // fills one direction and leaves room in the other.
        QVERIFY(maxX - minX > 150 || maxY - minY > 20);
    }

    void noFitDrawsInTheGivenFont()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QFont f;
        // A fractional size shows that the font is used unchanged; rounding to whole points would
        // turn 13.5 into 13 or 14.
        f.setPointSizeF(13.5);
        QRectF r(0, 0, 10, 10);
        const QRectF result = t.drawTextFitted(&p, r, f, leftCentre, 0, "long text in a tiny box", 20);
        // Without fitting nothing is measured for the caller, who gets an empty rectangle even
        // though the text was drawn.
        QCOMPARE(result, QRectF(0, 0, 0, 0));
        QCOMPARE(dev.engine.items.size(), 1);
        QCOMPARE(dev.engine.items.at(0).pointSize, 13.5);
        QCOMPARE(p.font(), f);
    }

    void emptyString()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QRectF r(0, 0, 200, 50);
        const QRectF result = t.drawTextFitted(&p, r, QFont(), centre, 1, QString(), 20);
        QCOMPARE(result.width(), 0.0);
        QCOMPARE(result.height(), 0.0);
        // Both measured sides are zero, so both ratios count as 1 and the size stays at 10 pt.
        QCOMPARE(t.fitPointSize(&p, r, QFont(), centre, QString()), 10.0);
        QCOMPARE(p.font(), QFont());
    }

    // Zero width makes the fit 0 pt. Setting such a font would raise a Qt warning, which init()
    // turns into a failure, so the drawing has to be skipped while the painter still ends up with
    // the given font.
    void zeroRectangleDrawsNothing()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QRectF r(10, 10, 0, 30);
        t.drawTextFitted(&p, r, QFont(), centre, 1, "no room", -1);
        QCOMPARE(dev.engine.items.size(), 0);
        QCOMPARE(p.font(), QFont());
    }

    void fitPointSize()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QFont f("Serif", 22);
        const QString text = "Cu K edge";
        QFont probe;
        probe.setPointSizeF(10);
        p.setFont(probe);
        const QRectF b = p.boundingRect(QRectF(0, 0, 1000, 1000), leftCentre, text);
        const QRectF r(0, 0, 300, 12);
        const double s = t.fitPointSize(&p, r, f, leftCentre, text);
        // The same rule as in expectedFit(), written with inverse ratios: a text 16 high in a
        // rectangle 12 high gives 16 / 12 = 1.33, hence 7.5 pt. The 22 pt Serif font passed in
        // does not enter the measurement.
        QCOMPARE(s, 10 / std::max(b.width() / 300, b.height() / 12));
        // The zero width gives ratio 1 and the height ratio is far below 1, so the larger is 1 and
        // the result is 10 pt. drawTextFitted() behaves differently with zero width: it draws
        // nothing.
        QCOMPARE(p.font(), f);
        // A zero side counts as a ratio of 1.
        QCOMPARE(t.fitPointSize(&p, QRectF(0, 0, 0, 1000), f, leftCentre, text), 10 / std::max(1.0, b.height() / 1000));
        // Normalised first.
        QCOMPARE(t.fitPointSize(&p, QRectF(300, 12, -300, -12), f, leftCentre, text), s);
    }

    void textBounds()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QFont f;
        f.setPointSize(12);
        QRectF r(0, 0, 400, 40);
        // Measuring inside the lambda leaves f set on the painter. The Serif 30 font set next
        // replaces it, so the comparison fails if textBounds() measures in the painter's font
        // instead of in f.
        const QRectF expected = [&] {
            p.setFont(f);
            return p.boundingRect(r, leftCentre, "Bounds");
        }();
        p.setFont(QFont("Serif", 30));
        const QRectF got = t.textBounds(&p, r, f, leftCentre, 0, "Bounds");
        QCOMPARE(got, expected);
        QCOMPARE(f.pointSize(), 12);
        QCOMPARE(p.font(), f);

        // Fitting: measured in the painter's font, then the font is scaled to
        // the box for the measurement and gets its size back afterwards.
        QFont probe;
        probe.setPointSize(10);
        p.setFont(probe);
        const QRectF b = p.boundingRect(QRectF(0, 0, 1000, 1000), leftCentre, "Bounds");
        QRectF small(0, 0, 30, 8);
        QFont g;
        g.setPointSize(10);
        // The fit is cut to whole points here. A text of 50 x 16 in the 30 x 8 box gives ratios
        // 1.67 and 2, hence 10 / 2 = 5 pt.
        const int fitted = int(10 / std::max(b.width() / 30, b.height() / 8));
        QFont atFit = g;
        // At least 1 pt, because QFont warns about sizes of zero or less and a warning fails the
        // test.
        atFit.setPointSize(std::max(1, fitted));
        p.setFont(atFit);
        const QRectF fitBounds = p.boundingRect(small, leftCentre, "Bounds");
        // The probe font must be back before the call, since fitting starts from a measurement in
        // the painter's font.
        p.setFont(probe);
        QCOMPARE(t.textBounds(&p, small, g, leftCentre, 1, "Bounds"), fitBounds);
        QCOMPARE(g.pointSize(), 10);
        QCOMPARE(p.font(), g);
    }

    void rotatedText()
    {
        QImage img(200, 200, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(Qt::black);
        const QFont before = p.font();
        const QTransform tBefore = p.worldTransform();
        DrawText t;
        // The x and y of the rectangle are the centre of the drawing, not its corner. The yellow
        // background makes the whole rotated rectangle visible, so its extent can be checked apart
        // from the ink.
        t.drawTextRotated(&p, 90, QRectF(100, 100, 80, 20), QFont(), centre, 1, "WWWWWW", -1, true,
                          QColor(255, 255, 0));
        QCOMPARE(p.worldTransform(), tBefore);
        QCOMPARE(p.font(), before);
        p.end();
        // The 80 x 20 drawing rectangle, turned upright, is centred on (100, 100).
        int minX = 200, maxX = -1, minY = 200, maxY = -1;
        int inkMinX = 200, inkMaxX = -1, inkMinY = 200, inkMaxY = -1;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const QColor c = img.pixelColor(x, y);
                if (c != QColor(Qt::white)) {
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
                if (c.blue() < 200 && c.red() < 200) { // text, not the yellow fill
                    inkMinX = std::min(inkMinX, x);
                    inkMaxX = std::max(inkMaxX, x);
                    inkMinY = std::min(inkMinY, y);
                    inkMaxY = std::max(inkMaxY, y);
                }
            }
        const QString extent = QString("%1..%2 x %3..%4").arg(minX).arg(maxX).arg(minY).arg(maxY);
        // Turned by 90 degrees, the height of 20 becomes the width: 100 - 10 = 90 up to column
        // 109. The length of 80 runs from row 60 to row 139. One pixel of tolerance covers
        // rounding at the edges.
        QVERIFY2(std::abs(minX - 90) <= 1 && std::abs(maxX - 109) <= 1, qPrintable(extent));
        QVERIFY2(std::abs(minY - 60) <= 1 && std::abs(maxY - 139) <= 1, qPrintable(extent));
        QVERIFY(inkMaxX >= 0);
        QVERIFY(inkMaxY - inkMinY > inkMaxX - inkMinX); // running down the page
        QVERIFY(std::abs((inkMinY + inkMaxY) / 2 - 100) <= 3);
    }

    // The angles are odd on purpose: undoing the turn with an opposite rotation could leave
    // rounding errors, while a saved and restored transform compares equal.
    void rotatedTextRestoresAnExistingTransform()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        p.translate(30, 40);
        p.rotate(12.5);
        const QTransform before = p.worldTransform();
        DrawText t;
        t.drawTextRotated(&p, 33.3, QRectF(10, 10, 50, 10), QFont(), centre, 0, "x", -1, false, Qt::red);
        QCOMPARE(p.worldTransform(), before);
        QCOMPARE(dev.engine.items.size(), 1);
    }

    void isInBox_data()
    {
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<bool>("inside");
        // Box x 10..20, bottom 50, size 10: 10 < px < 20, 40 < py < 50.
        QTest::newRow("centre") << QPointF(15, 45) << true;
        // Half a pixel within the left and bottom borders; together with the border rows it shows
        // that all four limits are exclusive.
        QTest::newRow("just inside") << QPointF(10.5, 49.5) << true;
        QTest::newRow("left border") << QPointF(10, 45) << false;
        QTest::newRow("right border") << QPointF(20, 45) << false;
        QTest::newRow("top border") << QPointF(15, 40) << false;
        QTest::newRow("bottom border") << QPointF(15, 50) << false;
        QTest::newRow("corner") << QPointF(10, 40) << false;
        QTest::newRow("outside") << QPointF(25, 45) << false;
    }
    void isInBox()
    {
        QFETCH(QPointF, at);
        QFETCH(bool, inside);
        DrawText t;
        QMouseEvent e =
            kxtest::mouseEvent(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        // The second number is the bottom edge and the box extends upwards from it, from 50 to 40.
        QCOMPARE(t.isInBox(&e, 10, 50, 10), inside);
    }

    void checkBox_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void checkBox()
    {
        QFETCH(bool, on);
        QImage img(200, 60, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        const QFont before = p.font();
        DrawText t;
        // The box starts at column 10 and stands on y = 40 with a side of 12, so its first row is
        // 40 - 12 = 28.
        t.drawCheckBox(&p, on, "Cu foil", 10, 150, 40, 12);
        QCOMPARE(p.font(), before);
        p.end();
        // Columns 10..21, rows 28..39.
        const QColor fill = on ? t.boxOnColor : t.boxOffColor;
        QCOMPARE(img.pixelColor(15, 34), fill);
        QCOMPARE(img.pixelColor(10, 34), t.boxLineColor);
        QCOMPARE(img.pixelColor(21, 34), t.boxLineColor);
        QCOMPARE(img.pixelColor(15, 28), t.boxLineColor);
        QCOMPARE(img.pixelColor(15, 39), t.boxLineColor);
        // This pixel and the next three lie just outside each edge, which proves that the outline
        // is drawn within the 12 pixels and not around them.
        QCOMPARE(img.pixelColor(15, 40), QColor(Qt::white));
        QCOMPARE(img.pixelColor(9, 34), QColor(Qt::white));
        QCOMPARE(img.pixelColor(22, 34), QColor(Qt::white));
        QCOMPARE(img.pixelColor(15, 27), QColor(Qt::white));
        // The label is dark ink to the right of the box, within its rectangle
        // (x from 24.4, rows 28.6 .. 39.4).
        int ink = 0;
        bool outside = false;
        // Starts right of the box and accepts only dark pixels. value() is the largest colour
        // component: 220 for the outline and 0 for black text, so only the label can count.
        for (int y = 0; y < 60; ++y)
            for (int x = 23; x < 200; ++x)
                if (img.pixelColor(x, y).value() < 128) {
                    ++ink;
                    if (y < 27 || y > 41)
                        outside = true;
                }
        QVERIFY(ink > 10);
        QVERIFY(!outside);
    }

    void columnEmptyList()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QFont f;
        t.drawTextColumn(&p, QRectF(0, 0, 100, 20), 0, 20, f, leftCentre, 0, QStringList(), -1);
        // The size is written to the caller's font even when there is nothing to draw. A caller
        // that reuses the font after an empty list has to set its size again.
        QCOMPARE(f.pointSize(), 90000);
        QCOMPARE(dev.engine.items.size(), 0);
    }

    void columnCommonSize()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QFont f;
        const QRectF r(10, 10, 120, 20);
        const QStringList texts = {"short", "a much longer text", "mid length"};
        // Starts above any possible fit, so the first text always replaces it.
        double smallest = 1e9;
        for (const QString &s : texts)
            smallest = std::min(smallest, t.fitPointSize(&p, r, f, leftCentre, s));
        t.drawTextColumn(&p, r, 5, 25, f, leftCentre, 0, texts, -1);
        // The smallest fit decides for all texts, is reduced to 0.9 and cut to whole points: 9.7
        // gives 8.73 and so 8 pt. The caller reads the chosen size from its own font.
        QCOMPARE(f.pointSize(), int(0.9 * smallest));
        QCOMPARE(dev.engine.items.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(dev.engine.items.at(i).text, texts.at(i));
            QCOMPARE(dev.engine.items.at(i).pointSize, double(int(0.9 * smallest)));
        }
        // Each text one step further on.
        QCOMPARE(dev.engine.items.at(1).pos.x() - dev.engine.items.at(0).pos.x(), 5.0);
        // Equal font and rectangle height give equal baseline offsets, so the difference between
        // two baselines is exactly the vertical step.
        QCOMPARE(dev.engine.items.at(2).pos.y() - dev.engine.items.at(1).pos.y(), 25.0);
    }

    void columnFittedEach()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QFont f;
        f.setPointSize(11);
        const QRectF r(0, 0, 120, 20);
        t.drawTextColumn(&p, r, 0, 20, f, leftCentre, 1, {"x", "a much longer text"}, -1);
        QCOMPARE(f.pointSize(), 11); // fitted one by one, the font stays
        QCOMPARE(dev.engine.items.size(), 2);
        // Both rectangles have the same size, so the shorter text gets the larger font.
        QVERIFY(dev.engine.items.at(0).pointSize > dev.engine.items.at(1).pointSize);
    }

    void table()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QFont f;
        const QRectF r(0, 0, 200, 20);
        const QStringList left = {"E0", "Shift", "Similarity"};
        const QStringList right = {"8979", "-1.5", "0.99871"};
        double smallest = 1e9;
        // The left and right text of a row share one rectangle, so the size is fitted to the two
        // joined together. The factor 0.9 applied afterwards leaves a gap between them.
        for (int i = 0; i < 3; ++i)
            smallest = std::min(smallest, t.fitPointSize(&p, r, f, leftCentre, left.at(i) + right.at(i)));
        t.drawTextTable(&p, r, 0, 20, f, left, right, -1);
        QCOMPARE(f.pointSize(), int(0.9 * smallest));
        QCOMPARE(dev.engine.items.size(), 6);
        for (int i = 0; i < 3; ++i) {
            // Items arrive row by row, left before right: row 1 is items 2 and 3.
            const TextItem &l = dev.engine.items.at(2 * i);
            const TextItem &rt = dev.engine.items.at(2 * i + 1);
            QCOMPARE(l.text, left.at(i));
            QCOMPARE(rt.text, right.at(i));
            QCOMPARE(l.pos.x(), 0.0);  // left-aligned
            QVERIFY(rt.pos.x() > 100); // right-aligned
            QCOMPARE(l.pos.y(), rt.pos.y());
        }
        QCOMPARE(dev.engine.items.at(2).pos.y() - dev.engine.items.at(0).pos.y(), 20.0);
    }

    void tableEmptyAndUneven()
    {
        RecordingDevice dev;
        QPainter p(&dev);
        DrawText t;
        QFont f;
        t.drawTextTable(&p, QRectF(0, 0, 100, 20), 0, 20, f, {}, {}, -1);
        QCOMPARE(f.pointSize(), 90000);
        QCOMPARE(dev.engine.items.size(), 0);

        // Must be announced before the call, and the test also fails if the message does not
        // appear. With 3 left and 1 right texts one row is drawn, which makes two items.
        QTest::ignoreMessage(QtDebugMsg, "DrawText::drawTextTable: 3 left and 1 right texts; drawing the first 1 rows");
        QFont g;
        t.drawTextTable(&p, QRectF(0, 0, 100, 20), 0, 20, g, {"a", "b", "c"}, {"1"}, -1);
        QCOMPARE(dev.engine.items.size(), 2);
    }

    void occupied_data()
    {
        QTest::addColumn<QRectF>("probe");
        QTest::addColumn<bool>("overlaps");
        // Occupied: (10, 10, 50, 20) and, given with negative size, (100, 0, 20, 20).
        QTest::newRow("overlapping") << QRectF(40, 20, 30, 30) << true;
        QTest::newRow("inside") << QRectF(20, 15, 5, 5) << true;
        QTest::newRow("separate") << QRectF(70, 10, 10, 10) << false;
        // Normalises to (50, 20, 20, 20), which shares x 50..60 and y 20..30 with the first
        // occupied rectangle.
        QTest::newRow("negative probe overlapping") << QRectF(70, 40, -20, -20) << true;
        QTest::newRow("second, stored negative") << QRectF(105, 5, 2, 2) << true;
        QTest::newRow("below both") << QRectF(0, 40, 200, 10) << false;
    }
    void occupied()
    {
        QFETCH(QRectF, probe);
        QFETCH(bool, overlaps);
        DrawText t;
        // With nothing occupied yet, no probe may overlap, including those that do so after the
        // two additions.
        QVERIFY(!t.overlapsOccupied(probe));
        t.addOccupied(QRectF(10, 10, 50, 20));
        t.addOccupied(QRectF(120, 20, -20, -20));
        QCOMPARE(t.occupied.size(), 2);
        QCOMPARE(t.overlapsOccupied(probe), overlaps);
    }
};

// Creates the application object first, which fonts and painting need. The moc file is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDrawText)
#include "tst_drawtext.moc"
