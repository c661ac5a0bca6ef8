#include "spectrum/gui/viewer.h"

#include "comLib/textutil.h"
#include "elements/gui/stylecolor.h"
#include "elements/xraydata.h"
#include "plot/fieldwidth.h"
#include "plot/mousec.h"
#include "spectrum/align.h"
#include "spectrum/compare.h"
#include "spectrum/gui/chartexport.h"
#include "spectrum/lcf.h"
#include "work/gui/work.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QSignalBlocker>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// A pen from a colour written as a style sheet, e.g.
// "background-color: rgb(   0, 192, 255 );".
QPen stylePen(const char *style, int width)
{
    return DSSet::pen(colorOfStyle(QLatin1String(style)), width);
}

// Draws a chart text into `box`, aligned there, in the default font at the
// point size that makes it fit, at most maxPointSize.
void drawLabel(DrawText &texts, QPainter *p, QRectF box, Qt::Alignment alignment, const QString &text,
               double maxPointSize)
{
    const int fitToBox = 1; // drawTextFitted's fit mode that sizes the text to the box
    texts.drawTextFitted(p, box, QFont(), int(alignment), fitToBox, text, maxPointSize);
}

// The number in a field; 0 when the text is no number.
double numberIn(const QLineEdit *field)
{
    return field->text().toDouble();
}

// Makes [lo, hi] a range the chart mapping can use: finite ends that are
// apart. Without data (`hasData` false) or with a non-finite end the range
// is centred on `centre`; a range of zero width (one point, a flat curve, a
// XANES window of zero width) gets a span of 0.1 % of its value, at least 1.
void makeUsable(double &lo, double &hi, bool hasData, double centre)
{
    if (!hasData || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo)) {
        lo = centre;
        hi = centre;
    }
    const double mid = 0.5 * lo + 0.5 * hi;
    const double span = std::max(std::fabs(mid) * 1e-3, 1.0);
    // A width lost in the rounding of the ends is no width either.
    if (lo == hi || mid + 0.5 * span == mid) {
        lo = mid - 0.5 * span;
        hi = mid + 0.5 * span;
    }
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo == hi) {
        lo = 0.0;
        hi = 1.0;
    }
}

bool usableSpan(double a, double b)
{
    return std::isfinite(a) && std::isfinite(b) && a != b && std::isfinite(b - a);
}

// The ticks of tickRange between a and b: first, first + step, ... up to
// last; none when tickRange gives no step. Counted, so that rounding in the
// additions can neither lose the last tick nor run on.
struct Ticks
{
    double step = 0.0;
    QList<double> values;
};

Ticks ticksBetween(double a, double b)
{
    Ticks ticks;
    double first = 1.0;
    double last = 0.0;
    ChCoord::tickRange(a, b, ticks.step, first, last);
    if (!(ticks.step > 0.0) || first > last)
        return ticks;
    const double n = std::floor((last - first) / ticks.step + 0.5);
    if (!(n >= 0.0) || n > 1000.0)
        return ticks;
    for (int k = 0; k <= int(n); ++k) {
        double t = first + k * ticks.step;
        if (std::fabs(t) < ticks.step * 1e-9)
            t = 0.0; // no "-0" or "1e-17" on the axis
        ticks.values.append(t);
    }
    return ticks;
}

// ChCoord's data-to-screen mapping with the scale factors worked out once
// per curve instead of once per point; the same operations in the same
// order, so the same pixels.
struct ScreenMap
{
    double kx, x0, px0, ky, y0, py0;

    explicit ScreenMap(const ChCoord &c)
        : kx((c.px1 - c.px0) / (c.x1 - c.x0)),
          x0(c.x0),
          px0(c.px0),
          ky((c.py1 - c.py0) / (c.y1 - c.y0)),
          y0(c.y0),
          py0(c.py0)
    { }
    double x(double v) const { return kx * (v - x0) + px0; }
    double y(double v) const { return ky * (v - y0) + py0; }
};

// The zero line of a fit's residual, below the normalised curves.
constexpr double kResidualBase = -0.15;

// The number of the work as its No label shows it (0 when it is none).
int numberOf(const Work *w)
{
    return w->No->text().toInt();
}

// The curve the chart shows of `s`: the spectrum itself in read display,
// its normalised copy in normalised display (normalised here when it is not
// current), null when the spectrum does not normalise.
const Spectrum *shownCurve(XafsSpectrum &s, bool normalisedMode)
{
    if (!normalisedMode)
        return &s;
    return s.normaliseWithShift() ? &s.norm : nullptr;
}

// The spectra of the works, in their order.
QList<XafsSpectrum *> spectraOf(const QList<Work *> &works)
{
    QList<XafsSpectrum *> spectra;
    spectra.reserve(works.size());
    for (Work *w : works)
        spectra.append(&w->spectrum);
    return spectra;
}

// The position of the first of `shown` whose SSelect is checked: the target
// of a comparison, an alignment or a fit; -1 when none is.
int singleSelectedIn(const QList<Work *> &shown)
{
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i)->SSelect->isChecked())
            return i;
    }
    return -1;
}

// Cuts the segment a-b to the part inside `r` (Liang-Barsky); false when
// no part of it is inside.
bool cutToRect(QPointF &a, QPointF &b, const QRectF &r)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const QPointF start = a;
    a = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    b = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

// Draws the polyline of `count` points, only its parts inside `r`.
void drawInside(QPainter *p, const QPointF *pt, qsizetype count, const QRectF &r)
{
    QPolygonF run;
    const auto flush = [&run, p]() {
        if (run.size() > 1)
            p->drawPolyline(run);
        run.clear();
    };
    for (qsizetype k = 0; k + 1 < count; ++k) {
        QPointF a = pt[k];
        QPointF b = pt[k + 1];
        if (!cutToRect(a, b, r)) {
            flush();
            continue;
        }
        if (run.isEmpty() || run.last() != a) {
            flush();
            run << a;
        }
        run << b;
        if (b != pt[k + 1])
            flush(); // the line leaves the rectangle here
    }
    flush();
}

} // namespace

Viewer::Viewer(QWidget *parent) : QFrame(parent), activeCoord(&origCoord), viewMouse(nullptr)
{
    setupUi(this);
    // The fields show their usual values whole in any font.
    unclipButtons(this);
    fitFieldTo(EdgeEeV, QStringLiteral("99999.9"));
    for (QLineEdit *field : {BeforeEeV, AfterEeV})
        fitFieldTo(field, QStringLiteral("9999"));
    fitFieldTo(ShiftByVal, QStringLiteral("0.25"));
    fitFieldTo(EdgeTh, QStringLiteral("0.95"));
    for (QLineEdit *field : {DispEeV, DispMutOrig, DispMutNorm})
        fitFieldTo(field, QStringLiteral("-99999.99"));
    saved.xanes = XANES->isChecked();
    saved.normalized = Normalized->isChecked();
    saved.shiftBy = ShiftBy->isChecked();
    saved.showOnlySMSelected = ShowOnlySMSelected->isChecked();
    saved.autoScale = AutoScale->isChecked();
    saved.shiftByVal = ShiftByVal->text();
    saved.edgeTh = EdgeTh->text();
    viewMouse = &ViewA->mouseC;
    setUpPens();
    resetView();
    makeConnections();
}

Viewer::~Viewer() = default;

void Viewer::setUpPens()
{
    framePen = stylePen("background-color: rgb( 160, 160, 160 );", 2);
    gridPen = stylePen("background-color: rgb( 160, 220, 220 );", 1);
    tickTextPen = stylePen("background-color: rgb( 192, 192, 192 );", 1);
    noteTextPen = stylePen("background-color: rgb( 255, 160, 160 );", 1);
    fitPen = stylePen("background-color: rgb(  20,  20,  20 );", 2);
    fitPen.setStyle(Qt::DashLine);
    residualPen = stylePen("background-color: rgb(  90,  90,  90 );", 1);

    searchSet.normal = stylePen("background-color: rgb( 165, 165, 220 );", 1);
    searchSet.highlight = stylePen("background-color: rgb(   0,   0, 255 );", 2);
    searchSet.fitLines = stylePen("background-color: rgb(   0, 192, 255 );", 1);
    searchSet.edgeMark = stylePen("background-color: rgb(   0, 192, 255 );", 1);
    searchSet.mSelected = stylePen("background-color: rgb(   0, 220, 220 );", 2);
    searchSet.sSelected = stylePen("background-color: rgb(   0, 170,   0 );", 2);

    localSet.normal = stylePen("background-color: rgb( 220, 165, 165 );", 1);
    localSet.highlight = stylePen("background-color: rgb( 255,   0,   0 );", 2);
    localSet.fitLines = stylePen("background-color: rgb( 220, 220,   0 );", 1);
    localSet.edgeMark = stylePen("background-color: rgb( 220, 220,   0 );", 1);
    localSet.mSelected = stylePen("background-color: rgb( 255,   0, 255 );", 2);
    localSet.sSelected = stylePen("background-color: rgb( 255, 192,   0 );", 2);
}

void Viewer::makeConnections()
{
    connect(ViewA, &DispA::drawImage2, this, &Viewer::draw);
    connect(AlignPeaks, &QPushButton::clicked, this, &Viewer::alignPeaks);
    connect(ResetScale, &QPushButton::clicked, this, &Viewer::resetScale);
    connect(ExportChart, &QPushButton::clicked, this, &Viewer::exportChartAs);
    for (QCheckBox *box : {XANES, Normalized, ShiftBy, AutoScale, ShowOnlySMSelected, ShowOnlyTargetEdge})
        connect(box, &QCheckBox::toggled, this, &Viewer::update);
    for (QLineEdit *field : {BeforeEeV, AfterEeV, ShiftByVal, EdgeTh})
        connect(field, &QLineEdit::editingFinished, this, &Viewer::update);
    // Enter in an edge field shows the range the fields set, also after a
    // zoom or pan.
    for (QLineEdit *field : {EdgeEeV, BeforeEeV, AfterEeV})
        connect(field, &QLineEdit::returnPressed, this, &Viewer::resetScale);
    connect(Edges, &QComboBox::currentIndexChanged, this, &Viewer::setNewEdgeEnergy);
    connect(viewMouse, &MouseC::mPressed, this, &Viewer::mPressed);
    connect(viewMouse, &MouseC::mReleased, this, &Viewer::mReleased);
    connect(viewMouse, &MouseC::mMoved, this, &Viewer::mMoved);
    connect(viewMouse, &MouseC::wMoved, this, &Viewer::wMoved);
}

QList<Work *> Viewer::allWorks() const
{
    QList<Work *> all;
    if (searchWorks)
        all += searchWorks->works;
    if (localWorks)
        all += localWorks->works;
    return all;
}

void Viewer::update()
{
    ViewA->update();
}

void Viewer::resetView()
{
    XANES->setChecked(saved.xanes);
    Normalized->setChecked(saved.normalized);
    ShiftBy->setChecked(saved.shiftBy);
    ShowOnlySMSelected->setChecked(saved.showOnlySMSelected);
    AutoScale->setChecked(saved.autoScale);
    ShiftByVal->setText(saved.shiftByVal);
    EdgeTh->setText(saved.edgeTh);

    current = nullptr;
    currentIndex = -1;
    dragging = false;
    dragged = nullptr;
    panning = false;
    pointedWork = nullptr;
    ranking.clear();
    rankTarget = nullptr;
    clearFit();
    origScaled = false;
    normScaled = false;
    update();

    for (Work *w : allWorks()) {
        w->ranked = false;
        w->Similarity->setText(QString());
        w->Rank->setText(QString());
    }
}

void Viewer::forgetRanking()
{
    ranking.clear();
    rankTarget = nullptr;
    for (Work *w : allWorks()) {
        w->ranked = false;
        w->Similarity->setText(QString());
        w->Rank->setText(QString());
    }
    update();
}

void Viewer::resetScale()
{
    origScaled = false;
    normScaled = false;
    update();
}

QList<Work *> Viewer::collectShown(bool onlySelected)
{
    const QList<Work *> all = allWorks();
    clearFlags(all);
    markCurrent(all, nullptr);
    return selectShown(all, onlySelected);
}

void Viewer::clearFlags(const QList<Work *> &all)
{
    for (Work *w : all) {
        w->nearFlag = false;
        w->movingFlag = false;
    }
}

void Viewer::markCurrent(const QList<Work *> &all, const Work *mark)
{
    for (Work *w : all)
        w->markPicked(w == mark);
}

QList<Work *> Viewer::selectShown(const QList<Work *> &all, bool onlySelected) const
{
    const bool onlyTargetEdge = ShowOnlyTargetEdge->isChecked();
    const QString targetEdge = Edges->currentText();
    QList<Work *> shown;
    shown.reserve(all.size());
    const qsizetype repositoryCount = searchWorks ? searchWorks->works.size() : 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        Work *w = all.at(i);
        if (i < repositoryCount && !(w->isLocal || w->dataOk))
            continue;
        if (!w->Show->isChecked())
            continue;
        if (onlySelected && !(w->MSelect->isChecked() || w->SSelect->isChecked()))
            continue;
        if (onlyTargetEdge && QStringLiteral("%1 %2").arg(w->aName, w->hole) != targetEdge)
            continue;
        shown.append(w);
    }
    return shown;
}

double Viewer::stackOffset(const QList<Work *> &shown, Work *work) const
{
    const qsizetype at = shown.indexOf(work);
    if (at < 0) {
        // Not shown: stacked as if it came after the shown works.
        QList<Work *> extended = shown;
        extended.append(work);
        return stackOffsets(extended).last();
    }
    return stackOffsets(shown).at(at);
}

QList<double> Viewer::stackOffsets(const QList<Work *> &shown) const
{
    QList<double> offsets(shown.size(), 0.0);
    if (!(ShiftBy->isChecked() && Normalized->isChecked()))
        return offsets;
    const double s = numberIn(ShiftByVal);
    if (s == 0.0)
        return offsets;
    // Over the shown works only, one band each: the ranked ones in the order
    // of their ranks (the target, which has none, first), then the others in
    // shown order. A hidden work leaves no empty band.
    QList<qsizetype> order;
    order.reserve(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i)->ranked)
            order.append(i);
    }
    std::stable_sort(order.begin(), order.end(), [&shown](qsizetype a, qsizetype b) {
        return shown.at(a)->Rank->text().toInt() < shown.at(b)->Rank->text().toInt();
    });
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (!shown.at(i)->ranked)
            order.append(i);
    }
    for (qsizetype band = 0; band < order.size(); ++band)
        offsets[order.at(band)] = s * double(band);
    return offsets;
}

void Viewer::pickCurrent(double x, double y, const QList<Work *> &shown)
{
    pickCurrent(x, y, shown, stackOffsets(shown));
}

void Viewer::pickCurrent(double x, double y, const QList<Work *> &shown, const QList<double> &offsets)
{
    if (!viewMouse->inside) {
        const int at = pointedWork ? int(shown.indexOf(pointedWork.data())) : -1;
        if (at >= 0) {
            current = pointedWork;
            currentIndex = at;
        } else {
            current = nullptr;
        }
        return;
    }

    const bool normalisedMode = Normalized->isChecked();
    Work *best = nullptr;
    double bestDistance = HUGE_VAL;
    int bestIndex = -1;
    for (int i = 0; i < shown.size(); ++i) {
        Work *w = shown.at(i);
        const Spectrum *curve = shownCurve(w->spectrum, normalisedMode);
        const double v = curve ? curve->valueAt(x + curve->dx) : 0.0;
        double d = std::fabs(offsets.at(i) + v - y);
        if (std::isnan(d))
            d = HUGE_VAL; // a curve without a value here is never closer
        if (!best || d < bestDistance) {
            best = w;
            bestDistance = d;
            bestIndex = i;
        }
    }
    current = best;
    if (best)
        currentIndex = bestIndex;
}

QString Viewer::workLabel(Work *w)
{
    if (w->isLocal)
        return QStringLiteral("Local:%1").arg(numberOf(w));
    return QStringLiteral("Kestix:%1:%2").arg(QString::number(numberOf(w)), w->ID->text());
}

QString Viewer::notNormalisedNote(Work *w)
{
    QStringList parts{tr("%1: Not Normalized").arg(numberOf(w))};
    if (!w->spectrum.preOk)
        parts << tr("Pre-Line failed");
    if (!w->spectrum.postOk)
        parts << tr("Post-Line failed");
    return parts.join(QStringLiteral(", "));
}

void Viewer::setNewEdge(const QString &edge)
{
    int index = Edges->findText(edge, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        Edges->addItem(edge);
        index = Edges->count() - 1;
    }
    Edges->setCurrentIndex(index);
    setNewEdgeEnergy();
}

void Viewer::setNewEdgeEnergy()
{
    EdgeEeV->setText(QString::number(edgeFieldEnergy(Edges->currentText()), 'g', 6));
    update();
}

void Viewer::mIn(Work *w)
{
    pointedWork = w;
    update();
}

void Viewer::mPressed()
{
    if (!(viewMouse->button & Qt::LeftButton))
        return;
    if (viewMouse->modifiers == Qt::NoModifier && current) {
        dragged = current;
        dragging = true;
        dragBase = activeCoord->toDataX(viewMouse->pos.x) + numberIn(dragged->ShiftEeV);
    } else if (viewMouse->modifiers == Qt::ShiftModifier) {
        panning = true;
    }
}

void Viewer::mMoved()
{
    if (dragging && dragged) {
        const double x = activeCoord->toDataX(viewMouse->pos.x);
        dragged->ShiftEeV->setText(QString::number(dragBase - x, 'g', 6));
        dragged->newShift();
    }
    if (panning) {
        const double px = activeCoord->toDataX(viewMouse->prevPos.x);
        const double py = activeCoord->toDataY(viewMouse->prevPos.y);
        const double cx = activeCoord->toDataX(viewMouse->pos.x);
        const double cy = activeCoord->toDataY(viewMouse->pos.y);
        activeCoord->x0 += px - cx;
        activeCoord->x1 += px - cx;
        activeCoord->y0 += py - cy;
        activeCoord->y1 += py - cy;
        keepUserRange();
    }

    const double x = activeCoord->toDataX(viewMouse->pos.x);
    DispEeV->setText(QStringLiteral("%1").arg(x));
    if (current) {
        XafsSpectrum &s = current->spectrum;
        DispMutOrig->setText(QStringLiteral("%1").arg(s.valueAt(s.dx + x), 0, 'g', 3));
        const double v = s.normaliseWithShift() ? s.norm.valueAt(x + s.norm.dx) : 0.0;
        DispMutNorm->setText(QStringLiteral("%1").arg(v, 0, 'g', 3));
    } else {
        DispMutOrig->setText(QStringLiteral("-.-"));
        DispMutNorm->setText(QStringLiteral("-.-"));
    }
}

void Viewer::mReleased()
{
    if ((viewMouse->button & Qt::RightButton) && current)
        emit hide(current);
    dragging = false;
    dragged = nullptr;
    panning = false;
}

void Viewer::wMoved(int step)
{
    const double factor = step < 0 ? 1.1 : 0.9;
    ChCoord &c = Normalized->isChecked() ? normCoord : origCoord;
    const int w = int(std::fabs(c.sx1 - c.sx0));
    const int h = int(std::fabs(c.sy1 - c.sy0));
    const double mx = viewMouse->pos.x;
    const double my = viewMouse->pos.y;
    const double ax = c.toDataX(mx);
    const double ay = c.toDataY(my);
    double x0 = c.x0;
    double x1 = c.x1;
    double y0 = c.y0;
    double y1 = c.y1;
    if (0.1 * w <= mx && mx <= 0.9 * w) {
        x0 = (x0 - ax) * factor + ax;
        x1 = (x1 - ax) * factor + ax;
    }
    if (0.1 * h <= my && my <= 0.9 * h) {
        y0 = (y0 - ay) * factor + ay;
        y1 = (y1 - ay) * factor + ay;
    }
    c.setDataRange(x0, y0, x1, y1);
    keepUserRange();
    update();
}

void Viewer::keepUserRange()
{
    // A range the user zoomed or panned to is theirs: with Auto Scale still on
    // the next paint would fit the data again and undo it at once.
    if (AutoScale->isChecked()) {
        const QSignalBlocker quiet(AutoScale);
        AutoScale->setChecked(false);
    }
}

void Viewer::alignPeaks()
{
    const QList<Work *> shown = collectShown(false);
    if (shown.isEmpty())
        return;
    // With a target chosen the others move onto it and it stays where it is.
    const int target = singleSelectedIn(shown);
    if (alignMethod == AlignMethod::Derivative) {
        alignByDerivativeToTarget(shown, target);
        update();
        return;
    }
    const PeakAlignment a = alignSpectra(spectraOf(shown), numberIn(EdgeTh), target, alignMaxShiftEv);
    for (const PeakShift &p : a.results) {
        if (p.status != PeakShift::Shifted)
            continue;
        Work *w = shown.at(p.position);
        w->ShiftEeV->setText(p.shiftText);
        w->newShift();
    }
    update();
}

void Viewer::alignByDerivativeToTarget(const QList<Work *> &shown, int target)
{
    // The single-selected spectrum is the reference and keeps its place;
    // without one, the first shown spectrum that normalises.
    int reference = target;
    for (int i = 0; i < shown.size() && reference < 0; ++i) {
        if (shown.at(i)->spectrum.normaliseWithShift())
            reference = i;
    }
    if (reference < 0)
        return;
    const QList<double> grid = comparisonGrid(numberIn(EdgeEeV), numberIn(BeforeEeV), numberIn(AfterEeV));
    const DerivativeAlignment a = alignByDerivative(spectraOf(shown), reference, grid, alignMaxShiftEv);
    for (const DerivativeShift &d : a.results) {
        if (d.status != DerivativeShift::Status::Shifted)
            continue;
        Work *w = shown.at(d.position);
        w->ShiftEeV->setText(d.shiftText);
        w->newShift();
    }
}

void Viewer::compare(bool selTopRanks, int topRankLimit, bool selSimTh, double simThLimit)
{
    const QList<Work *> shown = collectShown(false);
    if (shown.isEmpty()) {
        emit log(tr("No spectra to compare."), QColor(Qt::black));
        return;
    }
    const int target = singleSelectedIn(shown);
    if (target < 0) {
        emit log(tr("No spectrum is selected to compare."), QColor(Qt::black));
        return;
    }

    const QList<double> grid = comparisonGrid(numberIn(EdgeEeV), numberIn(BeforeEeV), numberIn(AfterEeV));
    const SpectrumComparison c = compareSpectra(spectraOf(shown), target, grid, similarity);
    if (c.status == SpectrumComparison::TargetNotNormalised)
        return;
    if (c.status == SpectrumComparison::TargetNormAbnormal) {
        emit log(tr("Norm of selected spectrum is abnormal : %1").arg(c.targetNorm), QColor(Qt::black));
        return;
    }
    if (c.status == SpectrumComparison::TargetOutsideWindow) {
        emit log(tr("The selected spectrum has no data in the comparison window."), QColor(Qt::black));
        return;
    }

    ranking.clear();
    Work *t = shown.at(target);
    rankTarget = t;
    t->ranked = true;
    t->Similarity->setText(QString());
    t->Rank->setText(QString());
    for (int p = 0; p < shown.size(); ++p) {
        if (p != target)
            shown.at(p)->ranked = true;
    }
    for (const RankSkip &s : c.skipped) {
        if (s.reason == RankSkip::AbnormalNorm)
            emit log(tr("Norm of a spectrum [%1] is abnormal : %2")
                         .arg(workLabel(shown.at(s.position)), QStringLiteral("%1").arg(s.norm)),
                     QColor(Qt::black));
        if (s.reason == RankSkip::OutsideWindow) {
            // Not ranked: the reason stands in place of the angle.
            Work *w = shown.at(s.position);
            w->Similarity->setText(tr("no data"));
            w->Similarity->setToolTip(tr("Not ranked: %1 of %2 points of the comparison window have data")
                                          .arg(s.overlap)
                                          .arg(c.targetPoints));
            emit log(tr("Spectrum [%1] is not ranked: no data in the comparison window").arg(workLabel(w)),
                     QColor(Qt::black));
        }
    }

    for (const SpectrumRank &r : c.ranking)
        ranking.append({shown.at(r.position), r.angle, r.position});
    const QList<bool> selected = rankSelection(c.ranking, selTopRanks, topRankLimit, selSimTh, simThLimit);
    for (int j = 0; j < ranking.size(); ++j) {
        Work *w = ranking.at(j).work;
        w->MSelect->setChecked(false);
        w->Similarity->setText(formatAngle(ranking.at(j).angle));
        w->Similarity->setToolTip(QString());
        w->Rank->setText(QString::number(j + 1));
        if (selected.at(j))
            w->MSelect->setChecked(true);
    }
}

// ---- linear-combination fit ---------------------------------------------------

QString Viewer::fitSkipText(const LcfSkip &s)
{
    switch (s.reason) {
    case LcfSkip::NotNormalised:
        return tr("not normalised");
    case LcfSkip::NoData:
        return tr("no data in the fit range");
    case LcfSkip::PartialCoverage:
        return tr("covers only %1 % of the fit range").arg(QString::number(100 * s.coverage, 'f', 0));
    case LcfSkip::NotFinite:
        return tr("values that are not finite in the fit range");
    case LcfSkip::Flat:
        break;
    }
    return tr("zero over the fit range");
}

void Viewer::reportFit(const QString &text)
{
    FitStatus->setText(text);
    FitStatus->setToolTip(text);
    emit log(text, QColor(Qt::black));
}

void Viewer::clearFit()
{
    for (const QMetaObject::Connection &c : std::as_const(fitWatch))
        disconnect(c);
    fitWatch.clear();
    for (const FitComponent &c : std::as_const(mixtureFit.components)) {
        if (c.work)
            c.work->Similarity->setToolTip(c.toolTip);
    }
    const bool wasActive = mixtureFit.active;
    mixtureFit = MixtureFit();
    FitStatus->clear();
    FitStatus->setToolTip(QString());
    if (wasActive) {
        normScaled = false; // the room for the residual goes
        update();
    }
}

void Viewer::fitMixture()
{
    clearFit();
    const QList<Work *> shown = collectShown(false);
    if (shown.isEmpty()) {
        reportFit(tr("No spectra to fit."));
        return;
    }
    const int selected = singleSelectedIn(shown);
    Work *target = selected < 0 ? nullptr : shown.at(selected);
    if (!target) {
        reportFit(tr("No spectrum is selected to fit: choose the sample with its S button."));
        return;
    }
    QList<Work *> refs;
    for (Work *w : shown) {
        if (w != target && w->MSelect->isChecked())
            refs.append(w);
    }
    if (refs.isEmpty()) {
        reportFit(tr("No references to fit with: tick the M boxes of the references (Compare ticks the top ranks)."));
        return;
    }

    const LcfSettings settings;
    const double edge = numberIn(EdgeEeV);
    const QList<XafsSpectrum *> library = spectraOf(refs);
    const LcfResult r = fitLibrary(target->spectrum, library, edge, settings);
    for (const LcfSkip &s : r.skipped)
        emit log(tr("Left out of the fit [%1]: %2").arg(workLabel(refs.at(s.reference)), fitSkipText(s)),
                 QColor(Qt::black));
    const QString range =
        tr("%1 to %2 eV")
            .arg(QString::number(edge + settings.fitFrom, 'g', 6), QString::number(edge + settings.fitTo, 'g', 6));
    switch (r.status) {
    case LcfResult::Fitted:
        break;
    case LcfResult::SampleNotNormalised:
        reportFit(tr("Fit of [%1]: the spectrum does not normalise.").arg(workLabel(target)));
        return;
    case LcfResult::SampleNoData:
        reportFit(tr("Fit of [%1]: the spectrum covers too little of the fit range %2.").arg(workLabel(target), range));
        return;
    case LcfResult::NoReferences:
        reportFit(
            tr("Fit of [%1]: no ticked reference can take part in the fit range %2.").arg(workLabel(target), range));
        return;
    case LcfResult::TooManyCombinations:
        reportFit(tr("Fit of [%1]: %2 combinations are too many; tick fewer references.")
                      .arg(workLabel(target))
                      .arg(r.combinations));
        return;
    case LcfResult::BadSettings:
        reportFit(tr("Fit of [%1]: the fit range %2 holds no grid.").arg(workLabel(target), range));
        return;
    }
    if (r.fits.isEmpty()) {
        reportFit(tr("Fit of [%1]: no combination could be fitted in %2.").arg(workLabel(target), range));
        return;
    }

    const LcfFit &best = r.fits.first();
    mixtureFit.active = true;
    mixtureFit.target = target;
    mixtureFit.curves = lcfCurves(target->spectrum, library, best);
    QStringList parts;
    for (int i = 0; i < best.components(); ++i) {
        Work *w = refs.at(best.references.at(i));
        FitComponent c;
        c.work = w;
        c.weight = best.weights.at(i);
        c.error = best.weightErrors.at(i);
        c.toolTip = w->Similarity->toolTip();
        mixtureFit.components.append(c);
        const QString weight =
            tr("%1 \u00b1 %2").arg(QString::number(c.weight, 'f', 3), QString::number(c.error, 'f', 3));
        w->Similarity->setToolTip(tr("Fit of [%1]: weight %2 (%3 of %4 components)")
                                      .arg(workLabel(target), weight)
                                      .arg(i + 1)
                                      .arg(best.components()));
        parts.append(tr("%1: %2").arg(numberOf(w)).arg(weight));
    }
    const QString shift = best.shiftPerReference || settings.maxShift <= 0
        ? tr("no shift")
        : tr("shift %1 eV").arg(QString::number(best.shift(), 'f', 2));
    QString text = tr("Fit of [%1]: %2 of %3 references, R-factor %4, %5; weights %6")
                       .arg(workLabel(target))
                       .arg(best.components())
                       .arg(refs.size() - r.skipped.size())
                       .arg(QString::number(best.rFactor, 'g', 3), shift, parts.join(QStringLiteral(", ")));
    if (best.atBound)
        text += tr(" (the shift is the bound of %1 eV)").arg(settings.maxShift);
    reportFit(text);

    // A change of any selection, or of the spectrum of the target or of a
    // component (shift, edge), leaves the fit behind.
    for (Work *w : allWorks()) {
        fitWatch.append(connect(w->MSelect, &QAbstractButton::toggled, this, &Viewer::clearFit));
        fitWatch.append(connect(w->SSelect, &QAbstractButton::toggled, this, &Viewer::clearFit));
    }
    fitWatch.append(connect(target, &Work::updated, this, &Viewer::clearFit));
    for (const FitComponent &c : std::as_const(mixtureFit.components))
        fitWatch.append(connect(c.work.data(), &Work::updated, this, &Viewer::clearFit));
    fitWatch.append(connect(target, &QObject::destroyed, this, &Viewer::clearFit));
    normScaled = false; // room for the residual
    update();
}

void Viewer::drawMixtureFit(QPainter *p, const QList<Work *> &shown, const QList<double> &offsets)
{
    if (!mixtureFit.active || !mixtureFit.target)
        return;
    const qsizetype at = shown.indexOf(mixtureFit.target.data());
    const LcfCurves &c = mixtureFit.curves;
    if (at < 0 || c.energies.isEmpty())
        return;
    const ChCoord &k = *activeCoord;
    const double dy = offsets.at(at);
    const qsizetype n = c.energies.size();
    QPolygonF fit(n);
    QPolygonF residual(n);
    for (qsizetype q = 0; q < n; ++q) {
        const double x = k.toScreenX(c.energies.at(q));
        fit[q] = QPointF(x, k.toScreenY(c.fit.at(q) + dy));
        residual[q] = QPointF(x, k.toScreenY(c.residual.at(q) + kResidualBase));
    }
    p->setPen(fitPen);
    drawCurve(p, fit);
    const double y0 = k.toScreenY(kResidualBase);
    p->setPen(gridPen);
    drawCurve(p, QPolygonF{QPointF(fit.first().x(), y0), QPointF(fit.last().x(), y0)});
    p->setPen(residualPen);
    drawCurve(p, residual);
    drawLabel(textPainter, p, QRectF(fit.last().x() + 4, y0 - 15, 300, 15), Qt::AlignLeft | Qt::AlignVCenter,
              tr("residual"), 12);
    p->setPen(DSSet::pen(fitPen.color(), 1));
    drawLabel(textPainter, p, QRectF(fit.last().x() + 4, fit.last().y() - 15, 300, 15),
              Qt::AlignLeft | Qt::AlignVCenter, tr("fit"), 12);
}

// ---- painting --------------------------------------------------------------

void Viewer::draw(QPainter *p)
{
    const QList<Work *> all = allWorks();
    if (all.isEmpty())
        return;
    // The shown works, with every work's marks cleared; the No and SepLine
    // styles are set once, after the current work is known.
    clearFlags(all);
    const QList<Work *> shown = selectShown(all, ShowOnlySMSelected->isChecked());
    const int w = chartSize().width();
    const int h = chartSize().height();
    if (shown.isEmpty() || w < 1 || h < 1) {
        markCurrent(all, nullptr);
        return;
    }

    const bool normalisedMode = Normalized->isChecked();
    activeCoord = normalisedMode ? &normCoord : &origCoord;
    activeCoord->setScreenRect(0, h, w, 0);
    activeCoord->applyMargins();

    bool &scaled = normalisedMode ? normScaled : origScaled;
    // A range panned or zoomed beyond what doubles can map is fitted anew.
    const bool usable = usableSpan(activeCoord->x0, activeCoord->x1) && usableSpan(activeCoord->y0, activeCoord->y1);
    if (!scaled || AutoScale->isChecked() || !usable) {
        fitRange(shown, normalisedMode);
        scaled = true;
    }

    PlotCorners corners;
    corners.xl = activeCoord->toDataX(activeCoord->px0);
    corners.xr = activeCoord->toDataX(activeCoord->px1);
    corners.yb = activeCoord->toDataY(activeCoord->py0);
    corners.yt = activeCoord->toDataY(activeCoord->py1);
    const double mouseX = activeCoord->toDataX(viewMouse->pos.x);
    const double mouseY = activeCoord->toDataY(viewMouse->pos.y);
    const QList<double> offsets = stackOffsets(shown);
    pickCurrent(mouseX, mouseY, shown, offsets);
    markCurrent(all, current);

    drawFrame(p, corners);
    drawXTicks(p, corners);
    drawYTicks(p, corners);
    // Curves, fit lines and edge marks stay inside the frame, so that a
    // zoomed or panned view does not run over the tick labels; the texts
    // are not clipped.
    p->save();
    p->setClipRect(plotRect(), Qt::IntersectClip);
    drawShown(p, shown, offsets, normalisedMode);
    if (normalisedMode)
        drawMixtureFit(p, shown, offsets);
    p->restore();
    if (current)
        drawCurrentLabels(p, corners, mouseX, mouseY);
}

void Viewer::fitRange(const QList<Work *> &shown, bool normalisedMode)
{
    double xmin = DBL_MAX;
    double xmax = -DBL_MAX;
    double ymin = DBL_MAX;
    double ymax = -DBL_MAX;
    bool hasData = false;
    for (Work *w : shown) {
        const Spectrum *source = shownCurve(w->spectrum, normalisedMode);
        if (!source)
            continue;
        xmin = std::min(xmin, source->minX - source->dx);
        xmax = std::max(xmax, source->maxX - source->dx);
        ymin = std::min(ymin, source->minY);
        ymax = std::max(ymax, source->maxY);
        hasData = hasData || !source->points.isEmpty();
    }
    bool hasX = hasData;
    const double edge = numberIn(EdgeEeV);
    if (XANES->isChecked()) {
        xmin = edge - numberIn(BeforeEeV);
        xmax = edge + numberIn(AfterEeV);
        hasX = true;
    }
    if (normalisedMode) {
        const double s = ShiftBy->isChecked() ? numberIn(ShiftByVal) : 0.0;
        // Room for the residual of a fit below the curves.
        ymin = mixtureFit.active ? kResidualBase - 0.15 : -0.2;
        ymax = (shown.size() - 1) * s + 1.6;
        hasData = true;
    }
    makeUsable(xmin, xmax, hasX, edge);
    makeUsable(ymin, ymax, hasData, 0.0);

    const double mx = (xmax - xmin) * 0.05;
    const double my = (ymax - ymin) * 0.05;
    activeCoord->setDataRange(xmin - mx, ymin - my, xmax + mx, ymax + my);
}

void Viewer::drawFrame(QPainter *p, const PlotCorners &c)
{
    const ChCoord &k = *activeCoord;
    const int left = int(k.toScreenX(c.xl));
    const int right = int(k.toScreenX(c.xr));
    const int bottom = int(k.toScreenY(c.yb));
    const int top = int(k.toScreenY(c.yt));
    p->setPen(framePen);
    p->drawLine(left, bottom, right, bottom);
    p->drawLine(right, bottom, right, top);
    p->drawLine(right, top, left, top);
    p->drawLine(left, top, left, bottom);
}

QRectF Viewer::xTickLabelBox(double x, double stepWidth, double plotBottom, double chartHeight)
{
    const double below = chartHeight - plotBottom;
    const double gap = std::clamp(below - 30.0, 1.0, 10.0);
    const double height = std::clamp(below - gap, 1.0, 30.0);
    return QRectF(x - 0.45 * stepWidth, plotBottom + gap, 0.9 * stepWidth, height);
}

void Viewer::drawXTicks(QPainter *p, const PlotCorners &c)
{
    const ChCoord &k = *activeCoord;
    const Ticks ticks = ticksBetween(c.xl, c.xr);
    const double sw = k.toScreenDX(ticks.step);
    for (double t : ticks.values) {
        p->setPen(gridPen);
        p->drawLine(QLineF(k.toScreenX(t), k.toScreenY(c.yt), k.toScreenX(t), k.toScreenY(c.yb)));
        p->setPen(tickTextPen);
        const QRectF box = xTickLabelBox(k.toScreenX(t), sw, k.toScreenY(c.yb), chartSize().height());
        drawLabel(textPainter, p, box, Qt::AlignCenter, groupThousands(QString::number(t, 'g', 6)), 20);
    }
}

void Viewer::drawYTicks(QPainter *p, const PlotCorners &c)
{
    const ChCoord &k = *activeCoord;
    for (double t : ticksBetween(c.yb, c.yt).values) {
        p->setPen(gridPen);
        p->drawLine(QLineF(k.toScreenX(c.xl), k.toScreenY(t), k.toScreenX(c.xr), k.toScreenY(t)));
        p->setPen(tickTextPen);
        const QRectF box(k.toScreenX(c.xl) - 1500, k.toScreenY(t) - 15, 1490, 30);
        drawLabel(textPainter, p, box, Qt::AlignRight | Qt::AlignVCenter, QString::number(t, 'g', 4), 20);
    }
}

void Viewer::drawShown(QPainter *p, const QList<Work *> &shown, const QList<double> &offsets, bool normalisedMode)
{
    for (qsizetype i = 0; i < shown.size(); ++i) {
        Work *w = shown.at(i);
        w->nearFlag = w == current;
        w->movingFlag = w == dragged;
        drawSpectrum(p, w, offsets.at(i), normalisedMode, w->isLocal ? localSet : searchSet);
    }
    // The spectrum under the mouse once more, on top of the others.
    const qsizetype at = shown.indexOf(current.data());
    if (at >= 0)
        drawSpectrum(p, current, offsets.at(at), normalisedMode, current->isLocal ? localSet : searchSet);
}

void Viewer::drawCurrentLabels(QPainter *p, const PlotCorners &c, double mouseX, double mouseY)
{
    const ChCoord &k = *activeCoord;
    const DSSet &set = current->isLocal ? localSet : searchSet;
    p->setPen(DSSet::pen(set.highlight.color(), 1));
    const QString rankText = QStringLiteral("%1(R:%2,S:%3)")
                                 .arg(numberOf(current))
                                 .arg(current->Rank->text().toInt())
                                 .arg(current->Similarity->text().toDouble());
    const QRectF atMouse(k.toScreenX(mouseX) - 10, k.toScreenY(mouseY) + 10, 1000, 30);
    drawLabel(textPainter, p, atMouse, Qt::AlignLeft | Qt::AlignVCenter, rankText, 20);
    const QString nameText =
        QStringLiteral("%1: %2").arg(QString::number(numberOf(current)), current->DataFileName->text());
    const QRectF atTop(k.toScreenX(c.xl), k.toScreenY(c.yt) - 40, 1000, 30);
    drawLabel(textPainter, p, atTop, Qt::AlignLeft | Qt::AlignVCenter, nameText, 20);
}

void Viewer::drawSpectrum(QPainter *p, Work *lw, double dy, bool sn, DSSet dset)
{
    if (!lw)
        return;
    const ChCoord &k = *activeCoord;
    const Spectrum *source = shownCurve(lw->spectrum, sn);
    if (!source) {
        drawFlatLine(p, lw, dy, statePen(lw, dset));
        return;
    }

    buildCurve(*source, k.toScreenDY(dy));
    p->setPen(statePen(lw, dset));
    drawCurve(p, curveBuffer);

    if (lw->nearFlag && !sn)
        drawFitLines(p, lw, dy, dset);
}

QPen Viewer::statePen(Work *lw, const DSSet &dset) const
{
    QPen pen = dset.normal;
    if (lw->MSelect->isChecked())
        pen = dset.mSelected;
    if (lw->SSelect->isChecked())
        pen = dset.sSelected;
    if (lw->nearFlag || lw->movingFlag)
        pen = dset.highlight;
    return pen;
}

void Viewer::drawFlatLine(QPainter *p, Work *lw, double dy, const QPen &pen)
{
    const ChCoord &k = *activeCoord;
    const XafsSpectrum &s = lw->spectrum;
    double x0 = k.x0;
    double x1 = k.x1;
    if (!s.points.isEmpty()) {
        x0 = s.points.first().x() - s.dx;
        x1 = s.points.last().x() - s.dx;
    }
    const double y = k.toScreenY(0.0) + k.toScreenDY(dy);
    p->setPen(pen);
    drawCurve(p, QPolygonF{QPointF(k.toScreenX(x0), y), QPointF(k.toScreenX(x1), y)});

    p->setPen(noteTextPen);
    const QRectF box(k.toScreenX(x1) - 5000, y - 15, 5000, 15);
    drawLabel(textPainter, p, box, Qt::AlignRight | Qt::AlignVCenter, notNormalisedNote(lw), 15);
}

void Viewer::drawFitLines(QPainter *p, Work *lw, double dy, const DSSet &dset)
{
    const ChCoord &k = *activeCoord;
    XafsSpectrum &s = lw->spectrum;
    const double c = numberIn(lw->ShiftEeV);
    s.fitLines(); // refits only when the lines are not current

    const double shiftY = k.toScreenDY(dy);
    const qsizetype n = s.points.size();
    QPolygonF pre(n);
    QPolygonF post(n);
    for (qsizetype i = 0; i < n; ++i) {
        const double x = s.points.at(i).x();
        const double sx = k.toScreenX(x - s.dx);
        pre[i] = QPointF(sx, k.toScreenY(s.preLine.valueAt(x - s.dx + c)) + shiftY);
        post[i] = QPointF(sx, k.toScreenY(s.postLine.valueAt(x - s.dx + c)) + shiftY);
    }
    p->setPen(dset.fitLines);
    drawCurve(p, pre);
    drawCurve(p, post);

    // At the stored edge energy: the mark does not follow the shift.
    p->setPen(dset.edgeMark);
    const double ex = k.toScreenX(s.e0);
    const QLineF mark(ex, k.toScreenY(k.y0), ex, k.toScreenY(k.y1));
    if (std::isfinite(ex))
        p->drawLine(mark);
}

QRectF Viewer::plotRect() const
{
    const ChCoord &k = *activeCoord;
    return QRectF(QPointF(k.px0, k.py1), QPointF(k.px1, k.py0)).normalized();
}

Viewer::CullBounds Viewer::cullBounds() const
{
    // Painting is clipped to the plot rectangle; the widest pen is 2 pixels,
    // a little more keeps every pixel it can reach.
    const double margin = 8.0;
    const QRectF r = plotRect();
    return {r.left() - margin, r.right() + margin, r.top() - margin, r.bottom() + margin};
}

void Viewer::buildCurve(const Spectrum &source, double shiftY)
{
    // Each point at its shown energy x - dx, with the value of the curve
    // there, valueAt(x - dx + dx). sampleOnGrid gives exactly that, walking
    // the points instead of searching them one by one. The value is needed
    // only for points of segments that can reach the chart across x (see
    // drawCurve); the others keep 0, their segments are never drawn.
    const ScreenMap map(*activeCoord);
    const CullBounds bounds = cullBounds();
    const QPointF *pt = source.points.constData();
    const qsizetype n = source.points.size();
    const double dx = source.dx;

    curveBuffer.resize(n);
    QPointF *out = curveBuffer.data();
    // -1 left of the chart, 1 right of it, 0 across it, 2 not a number.
    sideOfX.resize(n);
    signed char *side = sideOfX.data();
    for (qsizetype i = 0; i < n; ++i) {
        const double sx = map.x(pt[i].x() - dx);
        out[i] = QPointF(sx, 0.0);
        side[i] = sx < bounds.left ? -1 : sx > bounds.right ? 1 : sx >= bounds.left ? 0 : 2;
    }
    const auto crosses = [side](qsizetype a, qsizetype b) {
        return side[a] != 2 && side[b] != 2 && !(side[a] == side[b] && side[a] != 0);
    };

    neededEnergies.clear();
    neededIndex.clear();
    for (qsizetype i = 0; i < n; ++i) {
        if ((i > 0 && crosses(i - 1, i)) || (i + 1 < n && crosses(i, i + 1))) {
            neededEnergies.append(pt[i].x() - dx);
            neededIndex.append(i);
        }
    }
    curveValues.resize(neededEnergies.size());
    sampleOnGrid(source, neededEnergies, curveValues.data());
    const double *value = curveValues.constData();
    const qsizetype *index = neededIndex.constData();
    for (qsizetype k = 0; k < neededIndex.size(); ++k)
        out[index[k]].setY(map.y(value[k]) + shiftY);
}

void Viewer::drawCurve(QPainter *p, const QPolygonF &curve)
{
    // A segment whose two ends lie beyond the same side of the chart leaves
    // no pixel in it: such segments are not handed to the painter. In a
    // XANES window most of a spectrum is.
    const CullBounds b = cullBounds();
    // Which sides a point lies beyond (bits), -1 when it is not finite.
    const auto sides = [&b](const QPointF &q) {
        const double x = q.x();
        const double y = q.y();
        if (!(std::isfinite(x) && std::isfinite(y)))
            return -1;
        return (x < b.left ? 1 : 0) | (x > b.right ? 2 : 0) | (y < b.top ? 4 : 0) | (y > b.bottom ? 8 : 0);
    };
    const auto drawable = [](int a, int c) { return a >= 0 && c >= 0 && (a & c) == 0; };

    // Qt's SVG generator writes no clip paths: for it the lines are cut at
    // the frame here, so that none runs over the tick labels.
    const bool cutAtFrame = p->paintEngine() && p->paintEngine()->type() == QPaintEngine::SVG;
    const QPointF *pt = curve.constData();
    const qsizetype n = curve.size();
    qsizetype i = 0;
    int here = n > 0 ? sides(pt[0]) : -1;
    while (i + 1 < n) {
        int next = sides(pt[i + 1]);
        if (!drawable(here, next)) {
            ++i;
            here = next;
            continue;
        }
        const qsizetype start = i;
        do {
            ++i;
            here = next;
            next = i + 1 < n ? sides(pt[i + 1]) : -1;
        } while (i + 1 < n && drawable(here, next));
        if (cutAtFrame)
            drawInside(p, pt + start, i - start + 1, plotRect());
        else
            p->drawPolyline(pt + start, int(i - start + 1));
    }
}

// ---- export ------------------------------------------------------------------

QSize Viewer::chartSize() const
{
    return exportSize.isValid() ? exportSize : ViewA->size();
}

void Viewer::paintChart(QPainter *p, const QSize &size, bool legend)
{
    exportSize = size.isEmpty() ? ViewA->size() : size;
    draw(p);
    if (legend) {
        // draw has just picked the shown works; the same once more for the names.
        const QList<Work *> shown = selectShown(allWorks(), ShowOnlySMSelected->isChecked());
        drawLegend(p, shown);
    }
    exportSize = QSize();
}

bool Viewer::exportChart(const QString &path, const QSize &size, QString *error)
{
    const QSize s = size.isEmpty() ? ViewA->size() : size;
    return writeChart(
        path, s, windowTitle(), [this, s](QPainter *p) { paintChart(p, s, true); }, error);
}

void Viewer::exportChartAs()
{
    const QString png = tr("PNG image (*.png)");
    const QString svg = tr("SVG drawing (*.svg)");
    const QString pdf = tr("PDF document (*.pdf)");
    QString filter = png;
    const QString dir = lastExportDir.isEmpty() ? QDir::currentPath() : lastExportDir;
    QString path =
        QFileDialog::getSaveFileName(this, tr("Export chart"), QDir(dir).filePath(QStringLiteral("spectra.png")),
                                     QStringList{png, svg, pdf}.join(QStringLiteral(";;")), &filter);
    if (path.isEmpty())
        return;
    if (chartFormatOf(path) == ChartFormat::Unknown)
        path += filter == svg ? QStringLiteral(".svg")
            : filter == pdf   ? QStringLiteral(".pdf")
                              : QStringLiteral(".png");
    const QString full = QFileInfo(path).absoluteFilePath();
    lastExportDir = QFileInfo(full).absolutePath();
    QString why;
    if (exportChart(full, QSize(), &why))
        emit log(tr("Chart exported : %1").arg(full), QColor(Qt::black));
    else
        emit log(tr("Chart not exported : %1 : %2").arg(full, why), QColor(Qt::red));
}

void Viewer::drawLegend(QPainter *p, const QList<Work *> &shown)
{
    if (shown.isEmpty())
        return;
    // A stack grows upwards: its top spectrum is named first.
    QList<Work *> order = shown;
    const QList<double> offsets = stackOffsets(shown);
    std::stable_sort(order.begin(), order.end(),
                     [&](Work *a, Work *b) { return offsets.at(shown.indexOf(a)) > offsets.at(shown.indexOf(b)); });
    const double lineHeight = 18.0;
    const double sample = 30.0;
    const QRectF plot = plotRect();
    const double width = std::min(420.0, plot.width() * 0.45);
    const double height = lineHeight * order.size() + 8.0;
    const QRectF box(plot.left() + 8.0, plot.top() + 8.0, width, std::min(height, plot.height() - 16.0));
    p->save();
    p->setPen(framePen);
    p->setBrush(QColor(255, 255, 255, 220));
    p->drawRect(box);
    p->setClipRect(box);
    double y = box.top() + 4.0 + lineHeight / 2.0;
    for (Work *w : std::as_const(order)) {
        const DSSet &set = w->isLocal ? localSet : searchSet;
        const QPen pen = statePen(w, set);
        p->setPen(pen);
        p->drawLine(QLineF(box.left() + 6.0, y, box.left() + 6.0 + sample, y));
        const QString name = w->isLocal ? QFileInfo(w->DataFileName->text()).fileName()
                                        : QStringLiteral("%1: %2").arg(workLabel(w), w->DataFileName->text());
        p->setPen(DSSet::pen(pen.color().darker(150), 1));
        const QRectF text(box.left() + 12.0 + sample, y - lineHeight / 2.0, box.width() - 18.0 - sample, lineHeight);
        drawLabel(textPainter, p, text, Qt::AlignLeft | Qt::AlignVCenter, name, 11);
        y += lineHeight;
    }
    p->restore();
}
