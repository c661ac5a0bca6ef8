/*
 * Draws the works of the search list and the local list as one chart, and moves, aligns, compares
 * and fits them. The boxes and fields write into the controls value, and draw() turns that value
 * and the shown works into curves, a layout and a painted chart, picking the work under the mouse
 * on the way. The actions take the shown works as a list, and the positions in their results are
 * positions in that list. A fit runs as a job that fitMixture() starts and fitFinished() receives.
 * Charts of many curves are painted into an image in timed slices.
 */
#include "spectrum/gui/viewer.h"

#include "elements/xraydata.h"
#include "plot/chartexport.h"
#include "plot/gui/fieldwidth.h"
#include "plot/gui/numberfield.h"
#include "plot/mousec.h"
#include "spectrum/align.h"
#include "spectrum/calibrate.h"
#include "spectrum/compare.h"
#include "spectrum/gui/fitpane.h"
#include "spectrum/gui/fitsettingspanel.h"
#include "spectrum/gui/pcadialog.h"
#include "spectrum/lcf.h"
#include "work/work.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace {

// The number of the work in its list.
int numberOf(const Work *w)
{
    return w->number();
}

// The spectra of the works, in their order.
QList<XafsSpectrum *> spectraOf(const QList<Work *> &works)
{
    // Position i here is position i in the works, which is how comparison and alignment results
    // are led back to their work. The pointers reach into the works and last no longer than they
    // do.
    QList<XafsSpectrum *> spectra;
    spectra.reserve(works.size());
    for (Work *w : works)
        spectra.append(&w->spectrum());
    return spectra;
}

// The position of the first of `shown` that is single-selected: the target
// of a comparison, an alignment or a fit; -1 when none is.
int singleSelectedIn(const QList<Work *> &shown)
{
    for (int i = 0; i < shown.size(); ++i) {
        if (shown.at(i)->isSingleSelected())
            return i;
    }
    return -1;
}

} // namespace

Viewer::Viewer(QWidget *parent) : QFrame(parent), activeCoord(&origCoord), viewMouse(nullptr)
{
    ui.setupUi(this);
    // The fields show their usual values whole in any font.
    unclipButtons(this);
    fitFieldTo(ui.EdgeEeV, QStringLiteral("99999.9"));
    for (QLineEdit *field : {ui.BeforeEeV, ui.AfterEeV})
        fitFieldTo(field, QStringLiteral("9999"));
    fitFieldTo(ui.ShiftByVal, QStringLiteral("0.25"));
    fitFieldTo(ui.EdgeTh, QStringLiteral("0.95"));
    for (QLineEdit *field : {ui.DispEeV, ui.DispMutOrig, ui.DispMutNorm})
        fitFieldTo(field, QStringLiteral("-99999.99"));
    viewMouse = &ui.ViewA->mouseC;
    // Both timers fire once per start. paintSlice() starts the slice timer again while curves are
    // left; the other one merely asks for a repaint, which then begins the postponed picture.
    sliceTimer.setSingleShot(true);
    nextPictureTimer.setSingleShot(true);
    connect(&sliceTimer, &QTimer::timeout, this, &Viewer::paintSlice);
    connect(&nextPictureTimer, &QTimer::timeout, ui.ViewA, qOverload<>(&QWidget::update));
    fitPane = new FitPane(this);
    fitPane->setSetup(&fitSetup);
    fitPane->setJob(&fitJob);
    fitPane->setResults(&fitResults);
    ui.gridLayout->addWidget(fitPane, ui.gridLayout->rowCount(), 0);
    // The settings' fields take room from the chart: shown at once where
    // the screen has it, a click away on a small one.
    const QScreen *display = QGuiApplication::primaryScreen();
    fitPane->setSettingsShown(display && display->availableGeometry().height() >= kFitSettingsShownFromHeight);
    setUpFigureControls();
    // This has to come before resetView(), whose setChecked() and setText() reach the controls
    // through the connections made here. makeConnections() comes last, so a toggle changes the
    // controls first and asks for the repaint after that.
    takeControlEdits();
    resetView();
    makeConnections();
}

Viewer::~Viewer() = default;

void Viewer::makeConnections()
{
    connect(ui.ViewA, &DispA::drawImage2, this, &Viewer::draw);
    connect(ui.AlignPeaks, &QPushButton::clicked, this, &Viewer::alignPeaks);
    connect(ui.ResetScale, &QPushButton::clicked, this, &Viewer::resetScale);
    connect(ui.ExportChart, &QPushButton::clicked, this, &Viewer::exportChartAs);
    // A toggle or a finished edit repaints (takeControlEdits keeps the
    // controls' value).
    const QList<QCheckBox *> boxes{ui.XANES,     ui.Normalized,         ui.ShiftBy,
                                   ui.AutoScale, ui.ShowOnlySMSelected, ui.ShowOnlyTargetEdge};
    for (QCheckBox *box : boxes)
        connect(box, &QCheckBox::toggled, this, &Viewer::update);
    for (QLineEdit *field : {ui.BeforeEeV, ui.AfterEeV, ui.ShiftByVal, ui.EdgeTh})
        connect(field, &QLineEdit::editingFinished, this, &Viewer::update);
    // Enter in an edge field shows the range the fields set, also after a
    // zoom or pan.
    for (QLineEdit *field : {ui.EdgeEeV, ui.BeforeEeV, ui.AfterEeV})
        connect(field, &QLineEdit::returnPressed, this, &Viewer::resetScale);
    // The edge's energy takes a detour through its field: the choice writes the text, and the
    // field's valueChanged then sets controls.edgeEv.
    connect(ui.Edges, &QComboBox::currentIndexChanged, this, &Viewer::setNewEdgeEnergy);
    connect(viewMouse, &MouseC::mPressed, this, &Viewer::mPressed);
    connect(viewMouse, &MouseC::mReleased, this, &Viewer::mReleased);
    connect(viewMouse, &MouseC::mMoved, this, &Viewer::mMoved);
    connect(viewMouse, &MouseC::wMoved, this, &Viewer::wMoved);
    connect(&fitJob, &FitJob::finished, this, &Viewer::fitFinished);
    connect(fitPane, &FitPane::pcaRequested, this, &Viewer::showPca);
}

void Viewer::takeControlEdits()
{
    // The boxes and fields edit the controls' value as the user changes
    // them; nothing is read back from them later.
    const std::pair<QCheckBox *, bool Controls::*> boxes[] = {
        {ui.XANES, &Controls::xanes},         {ui.Normalized, &Controls::normalised},
        {ui.ShiftBy, &Controls::shiftBy},     {ui.AutoScale, &Controls::autoScale},
        {ui.ShowOnlySMSelected, &Controls::onlySMSelected}, {ui.ShowOnlyTargetEdge, &Controls::onlyTargetEdge}};
    for (const auto &[box, member] : boxes) {
        box->setChecked(controls.*member);
        // The member pointer is copied into the lambda because the connection outlives the loop
        // variable.
        connect(box, &QCheckBox::toggled, this, [this, m = member](bool on) { controls.*m = on; });
    }
    const std::pair<QLineEdit *, double Controls::*> fields[] = {{ui.EdgeEeV, &Controls::edgeEv},
                                                                 {ui.BeforeEeV, &Controls::beforeEv},
                                                                 {ui.AfterEeV, &Controls::afterEv},
                                                                 {ui.ShiftByVal, &Controls::shiftByVal},
                                                                 {ui.EdgeTh, &Controls::edgeTh}};
    // The fields start the other way round from the boxes: the controls take over the number a
    // field holds at the start, while a box is set from the controls.
    for (const auto &[field, member] : fields) {
        const NumberField *number = NumberField::of(field);
        controls.*member = number->value();
        connect(number, &NumberField::valueChanged, this, [this, m = member](double v) { controls.*m = v; });
    }
    controls.targetEdge = ui.Edges->currentText();
    connect(ui.Edges, &QComboBox::currentTextChanged, this, [this](const QString &edge) { controls.targetEdge = edge; });
}

// The search works come first and the local ones after them. selectShown() relies on this order to
// tell by position where a work comes from.
QList<Work *> Viewer::allWorks() const
{
    QList<Work *> all;
    if (searchWorks)
        all += searchWorks->works();
    if (localWorks)
        all += localWorks->works();
    return all;
}

void Viewer::update()
{
    ui.ViewA->update();
}

void Viewer::resetView()
{
    ui.XANES->setChecked(saved.xanes);
    ui.Normalized->setChecked(saved.normalized);
    ui.ShiftBy->setChecked(saved.shiftBy);
    ui.ShowOnlySMSelected->setChecked(saved.showOnlySMSelected);
    ui.AutoScale->setChecked(saved.autoScale);
    ui.ShiftByVal->setText(saved.shiftByVal);
    ui.EdgeTh->setText(saved.edgeTh);

    // Whatever points at a work or a position is dropped together, so that no drag, hover or
    // ranking survives into the new view.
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
        w->setTookPart(false);
        w->clearRanking();
    }
}

// Drops the ranking alone; the selections, the fit and the view settings stay, unlike in
// resetView().
void Viewer::forgetRanking()
{
    ranking.clear();
    rankTarget = nullptr;
    for (Work *w : allWorks()) {
        w->setTookPart(false);
        w->clearRanking();
    }
    update();
}

void Viewer::resetScale()
{
    // Each display keeps its own range, so both flags are cleared. The next paint of a display
    // finds its flag false, passes no range to the painter and lets it fit the data.
    origScaled = false;
    normScaled = false;
    update();
}

QList<Work *> Viewer::collectShown(bool onlySelected)
{
    const QList<Work *> all = allWorks();
    // No row is marked until the next paint picks the work under the mouse.
    for (Work *w : all)
        w->setPicked(false, false);
    // Forgotten as well, so that markRowsLater() sees a difference after the next paint and marks
    // the row again even when the same work is picked.
    markedCurrent = nullptr;
    markedDragged = nullptr;
    return selectShown(all, onlySelected);
}

QList<Work *> Viewer::selectShown(const QList<Work *> &all, bool onlySelected) const
{
    QList<Work *> shown;
    shown.reserve(all.size());
    const qsizetype repositoryCount = searchWorks ? searchWorks->size() : 0;
    for (qsizetype i = 0; i < all.size(); ++i) {
        Work *w = all.at(i);
        // Positions below repositoryCount belong to the search list. Such a work is left out
        // unless it is local or its data are there; works of the local list are not tested for
        // this.
        if (i < repositoryCount && !(w->isLocal() || w->dataOk()))
            continue;
        if (!w->isShown())
            continue;
        if (onlySelected && !(w->isMultiSelected() || w->isSingleSelected()))
            continue;
        // The edge must match the text of the edge list exactly, case included: name "Fe" and hole
        // "K" give "Fe K".
        if (controls.onlyTargetEdge && QStringLiteral("%1 %2").arg(w->aName(), w->hole()) != controls.targetEdge)
            continue;
        shown.append(w);
    }
    return shown;
}

double Viewer::stackOffset(const QList<Work *> &shown, Work *work) const
{
    // indexOf() gives -1 for a work that is not shown, which is then stacked at the end of a copy
    // of the list.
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
    // Stacking needs the ranks alone, not the spectra.
    QList<ChartCurve> curves(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        curves[i].spectrum = &shown.at(i)->spectrum();
        curves[i].ranked = shown.at(i)->ranked();
        curves[i].rank = shown.at(i)->rank();
    }
    return ChartPainter::stackOffsets(curves, chartSettings(chartSize(), false));
}

ChartSettings Viewer::chartSettings(const QSize &size, bool legend) const
{
    ChartSettings s;
    s.display = controls.normalised ? ChartSettings::Display::Normalised : ChartSettings::Display::Read;
    // Without an edge energy there is no window: the shown scans whole.
    s.xanesWindow = controls.xanes && controls.edgeEv > 0;
    // The window is passed as the edge energy and two distances; xanesWindow above decides whether
    // it applies.
    s.edgeEv = controls.edgeEv;
    s.beforeEv = controls.beforeEv;
    s.afterEv = controls.afterEv;
    // A step of 0 switches the stacking off, so the painter needs no separate flag for it.
    s.stackStep = controls.shiftBy ? controls.shiftByVal : 0.0;
    s.size = size;
    s.style = style;
    chartLook.applyTo(s, locale());
    // The legend appears when either the user's look or the caller asks for it; an export can
    // force it on but not off.
    s.legend = s.legend || legend;
    return s;
}

QList<ChartCurve> Viewer::curvesOf(const QList<Work *> &shown, bool labels)
{
    const bool normalised = controls.normalised;
    QList<ChartCurve> curves(shown.size());
    for (qsizetype i = 0; i < shown.size(); ++i) {
        Work *w = shown.at(i);
        XafsSpectrum &s = w->spectrum();
        if (normalised)
            s.normaliseWithShift(); // refits only when the spectrum changed
        ChartCurve &c = curves[i];
        // The curve points into the work and copies nothing. A list of curves is therefore good
        // only while the works exist, which is why a picture painted over several events watches
        // for lists being cleared.
        c.spectrum = &s;
        c.shiftEv = s.dx;
        c.origin = w->isLocal() ? ChartCurve::Origin::Local : ChartCurve::Origin::Found;
        c.target = w->isSingleSelected();
        c.selected = w->isMultiSelected();
        c.ranked = w->ranked();
        c.rank = w->rank();
        c.number = numberOf(w);
        c.name = w->dataFileText();
        if (labels)
            c.label = legendLabel(w);
        // Only the fitted target carries the fit. The pointer leads to mixtureFit, whose contents
        // clearFit() replaces.
        if (mixtureFit.active && mixtureFit.target == w)
            c.fit = &mixtureFit.curves;
    }
    return curves;
}

// Expects the `shown` list that pickCurrent() has just used, because currentIndex is a position in
// that list and is used here without a further check.
void Viewer::markPointed(QList<ChartCurve> &curves, const QList<Work *> &shown)
{
    for (qsizetype i = 0; i < shown.size(); ++i) {
        curves[i].current = shown.at(i) == current;
        curves[i].dragged = shown.at(i) == dragged;
    }
    if (!current)
        return;
    // What the hover labels and the edge lines need of the current work alone.
    ChartCurve &c = curves[currentIndex];
    // As the Similarity cell shows it.
    c.similarity = current->rankState() == RankState::Ranked ? formatAngle(current->similarityDeg()).toDouble() : 0.0;
    if (!controls.normalised) {
        current->spectrum().fitLines(); // refits only when the lines are not current
        c.edgeLines = true;
    }
}

void Viewer::pickCurrent(double x, double y, const QList<Work *> &shown)
{
    // For callers outside a paint: builds the curves and offsets that draw() would otherwise have
    // at hand, then picks as a paint does.
    const QList<ChartCurve> curves = curvesOf(shown, false);
    pickCurrent(x, y, shown, curves, ChartPainter::stackOffsets(curves, chartSettings(chartSize(), false)));
}

void Viewer::pickCurrent(double x, double y, const QList<Work *> &shown, const QList<ChartCurve> &curves,
                         const QList<double> &offsets, const QList<Spectrum> &derived)
{
    // With the mouse outside the chart, the work pointed at in the table counts as current,
    // provided it is shown.
    if (!viewMouse->inside) {
        const int at = pointedWork ? int(shown.indexOf(pointedWork.data())) : -1;
        if (at >= 0) {
            current = pointedWork;
            currentIndex = at;
        } else {
            // currentIndex keeps its old value here, so it may be read only after current has been
            // found to be set.
            current = nullptr;
        }
        return;
    }

    const ChartSettings::Display display =
        controls.normalised ? ChartSettings::Display::Normalised : ChartSettings::Display::Read;
    Work *best = nullptr;
    double bestDistance = HUGE_VAL;
    int bestIndex = -1;
    for (int i = 0; i < shown.size(); ++i) {
        // A curve the layout derived takes the place of the one stored in the spectrum, so the
        // distance is measured to what is drawn.
        const Spectrum *curve = i < derived.size() ? &derived.at(i) : ChartPainter::drawnCurve(curves.at(i), display);
        // The curve is drawn at its own energy minus dx, so the shown energy is turned back by
        // adding it: with dx = 0.5 the mouse at 7112.0 reads the curve at 7112.5.
        const double v = curve ? curve->valueAt(x + curve->dx) : 0.0;
        // The distance is vertical only, with the stacking included: offset 0.2, value 1.0 and the
        // mouse at 1.3 give 0.1.
        double d = std::fabs(offsets.at(i) + v - y);
        if (std::isnan(d))
            d = HUGE_VAL; // a curve without a value here is never closer
        // The first curve is taken whatever its distance, so some work is current as soon as one
        // is shown, even if none has a value here. On a tie the earlier curve stays.
        if (!best || d < bestDistance) {
            best = shown.at(i);
            bestDistance = d;
            bestIndex = i;
        }
    }
    current = best;
    if (best)
        currentIndex = bestIndex;
}

QString Viewer::legendLabel(Work *w)
{
    return w->isLocal() ? QFileInfo(w->dataFileText()).fileName()
                        : QStringLiteral("%1: %2").arg(workLabel(w), w->dataFileText());
}

QString Viewer::workLabel(Work *w)
{
    if (w->isLocal())
        return QStringLiteral("Local:%1").arg(numberOf(w));
    return QStringLiteral("Kestix:%1:%2").arg(QString::number(numberOf(w)), w->id());
}

// Adds an edge once; the case-sensitive exact match keeps edges apart that differ in nothing but
// case.
void Viewer::offerEdge(const QString &edge)
{
    if (ui.Edges->findText(edge, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        ui.Edges->addItem(edge);
}

void Viewer::setNewEdge(const QString &edge)
{
    offerEdge(edge);
    ui.Edges->setCurrentIndex(ui.Edges->findText(edge, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Choosing the edge that is already current emits no index change, so the energy is set by a
    // call of its own. This also replaces an energy typed by hand.
    setNewEdgeEnergy();
}

bool Viewer::hasEdges() const
{
    return ui.Edges->count() > 0;
}

QWidget *Viewer::chartWidget() const
{
    return ui.ViewA;
}

QList<QAbstractButton *> Viewer::actionButtons() const
{
    return {ui.AlignPeaks, ui.ExportChart};
}

void Viewer::addDisplayToggle(QWidget *toggle)
{
    // Goes in before the row's last item, which therefore stays at the end however many toggles
    // are added.
    ui.displayRow->insertWidget(ui.displayRow->count() - 1, toggle);
}

void Viewer::setNormalisedDisplay(bool on)
{
    ui.Normalized->setChecked(on);
}

void Viewer::setAutoScale(bool on)
{
    ui.AutoScale->setChecked(on);
}

void Viewer::setNewEdgeEnergy()
{
    // An edge the table has no energy for leaves the field empty and says
    // so, rather than standing in some other edge's energy.
    const double e = tabulatedEdgeFieldEv(ui.Edges->currentText());
    // Six significant digits keep one decimal up to 99999.9, the width the field was fitted to.
    ui.EdgeEeV->setText(e > 0 ? QString::number(e, 'g', 6) : QString());
    ui.EdgeEeV->setPlaceholderText(e > 0 ? QString() : tr("no tabulated edge"));
    update();
}

QString Viewer::noEdgeEnergyText(const QString &action) const
{
    // An empty text means that the action may go on; callers log any other text and stop. The test
    // is on the energy in force, so a typed one serves as well as a tabulated one.
    if (controls.edgeEv > 0)
        return QString();
    return tr("%1: no edge energy (%2 has no tabulated edge): type one in Edge Energy [eV].")
        .arg(action, ui.Edges->currentText().simplified());
}

void Viewer::mIn(Work *w)
{
    // Takes effect while the mouse is outside the chart, since pickCurrent() asks for this work
    // only then.
    pointedWork = w;
    update();
}

void Viewer::mPressed()
{
    if (!(viewMouse->button & Qt::LeftButton))
        return;
    if (viewMouse->modifiers == Qt::NoModifier && current) {
        // The shifts are remembered before the drag changes any; mReleased() commits them when it
        // ends.
        rememberShifts({current.data()});
        dragged = current;
        dragging = true;
        // The energy on the work's own scale under the mouse. Press at 7112 with a shift of 0.5
        // and it is 7112.5; it stays fixed during the drag.
        dragBase = activeCoord->toDataX(viewMouse->pos.x) + dragged->shiftEv();
    } else if (viewMouse->modifiers == Qt::ShiftModifier) {
        panning = true;
    }
}

void Viewer::mMoved()
{
    if (dragging && dragged) {
        // The new shift is what brings dragBase under the mouse: with a base of 7112.5 and the
        // mouse now at 7110 it is 2.5, up from 0.5, and the curve has moved 2 eV down with the
        // mouse.
        const double x = activeCoord->toDataX(viewMouse->pos.x);
        dragged->setUserShiftEv(fieldShiftEv(dragBase - x));
    }
    if (panning) {
        // Both positions are converted before the range is touched. toDataX() and toDataY() depend
        // on the range, so converting between the changes would mix two mappings.
        const double px = activeCoord->toDataX(viewMouse->prevPos.x);
        const double py = activeCoord->toDataY(viewMouse->prevPos.y);
        const double cx = activeCoord->toDataX(viewMouse->pos.x);
        const double cy = activeCoord->toDataY(viewMouse->pos.y);
        // The range moves against the mouse, so the point grabbed stays under it: a move from 7150
        // to 7140 turns 7100 to 7200 into 7110 to 7210.
        activeCoord->x0 += px - cx;
        activeCoord->x1 += px - cx;
        activeCoord->y0 += py - cy;
        activeCoord->y1 += py - cy;
        keepUserRange();
    }

    const double x = activeCoord->toDataX(viewMouse->pos.x);
    ui.DispEeV->setText(QStringLiteral("%1").arg(x));
    if (current) {
        XafsSpectrum &s = current->spectrum();
        // The read curve and the normalised one each have a dx of their own, so each value is
        // looked up with the one that belongs to it.
        ui.DispMutOrig->setText(QStringLiteral("%1").arg(s.valueAt(s.dx + x), 0, 'g', 3));
        // normaliseWithShift() brings norm up to date before it is read; a spectrum that does not
        // normalise shows 0.
        const double v = s.normaliseWithShift() ? s.norm.valueAt(x + s.norm.dx) : 0.0;
        ui.DispMutNorm->setText(QStringLiteral("%1").arg(v, 0, 'g', 3));
    } else {
        ui.DispMutOrig->setText(QStringLiteral("-.-"));
        ui.DispMutNorm->setText(QStringLiteral("-.-"));
    }
}

void Viewer::mReleased()
{
    if ((viewMouse->button & Qt::RightButton) && current)
        emit hide(current);
    // Only a drag has remembered shifts to commit; a pan or a plain click has none. The drag state
    // is cleared afterwards in every case.
    if (dragging)
        commitShifts();
    dragging = false;
    dragged = nullptr;
    panning = false;
}

void Viewer::wMoved(int step)
{
    // A negative step widens the range by a tenth and shows more; any other step narrows it by a
    // tenth.
    const double factor = step < 0 ? 1.1 : 0.9;
    ChCoord &c = controls.normalised ? normCoord : origCoord;
    const int w = int(std::fabs(c.sx1 - c.sx0));
    const int h = int(std::fabs(c.sy1 - c.sy0));
    const double mx = viewMouse->pos.x;
    const double my = viewMouse->pos.y;
    // The data point under the mouse is the fixed point of the zoom, taken before either axis
    // changes.
    const double ax = c.toDataX(mx);
    const double ay = c.toDataY(my);
    double x0 = c.x0;
    double x1 = c.x1;
    double y0 = c.y0;
    double y1 = c.y1;
    // Each axis is zoomed when the mouse is between a tenth and nine tenths of its length. Near
    // the left or right end only y changes, near the top or bottom only x, and in a corner
    // neither. With w = 500, x is zoomed for mx from 50 to 450.
    if (0.1 * w <= mx && mx <= 0.9 * w) {
        // Each end keeps its side and its distance from ax is scaled: 7100 to 7200 around 7150
        // with a factor of 0.9 becomes 7105 to 7195.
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
    if (controls.autoScale) {
        const QSignalBlocker quiet(ui.AutoScale);
        ui.AutoScale->setChecked(false);
        // The blocked signal would have carried the change into the controls, so the value is set
        // by hand; otherwise the box would be off while draw() went on fitting.
        controls.autoScale = false;
    }
}

void Viewer::alignPeaks()
{
    // Takes all shown works, whether or not the chart is limited to the selected ones.
    const QList<Work *> shown = collectShown(false);
    if (shown.isEmpty())
        return;
    // Remembered before either method moves a work. Both paths end in commitShifts(), also when
    // the derivative method gives up early.
    rememberShifts(shown);
    // With a target chosen the others move onto it and it stays where it is.
    const int target = singleSelectedIn(shown);
    if (alignMethod == AlignMethod::Derivative) {
        alignByDerivativeToTarget(shown, target);
        commitShifts();
        update();
        return;
    }
    // A target of -1 means that no work is held in place.
    const PeakAlignment a = alignSpectra(spectraOf(shown), controls.edgeTh, target, alignMaxShiftEv);
    for (const PeakShift &p : a.results) {
        // A shift beyond the bound is reported and not applied: the status test below lets through
        // nothing but Shifted.
        if (p.status == PeakShift::BeyondBound)
            emit log(tr("Align [%1]: %2").arg(workLabel(shown.at(p.position)), peakShiftNote(p, target >= 0)),
                     QColor(Qt::black));
        if (p.status != PeakShift::Shifted)
            continue;
        shown.at(p.position)->setShiftEv(fieldShiftEv(p.shift));
    }
    commitShifts();
    update();
}

void Viewer::alignByDerivativeToTarget(const QList<Work *> &shown, int target)
{
    // The single-selected spectrum is the reference and keeps its place;
    // without one, the first shown spectrum that normalises.
    int reference = target;
    // Stops at the first work that normalises, and is not entered at all when a target is given.
    // If none normalises, the reference stays -1 and nothing is moved.
    for (int i = 0; i < shown.size() && reference < 0; ++i) {
        if (shown.at(i)->spectrum().normaliseWithShift())
            reference = i;
    }
    if (reference < 0)
        return;
    if (const QString noEdge = noEdgeEnergyText(tr("Align Peaks")); !noEdge.isEmpty()) {
        emit log(noEdge, QColor(Qt::black));
        return;
    }
    const QList<double> grid = comparisonGrid(controls.edgeEv, controls.beforeEv, controls.afterEv);
    const DerivativeAlignment a = alignByDerivative(spectraOf(shown), reference, grid, alignMaxShiftEv);
    for (const DerivativeShift &d : a.results) {
        if (d.status != DerivativeShift::Status::Shifted)
            continue;
        shown.at(d.position)->setShiftEv(fieldShiftEv(d.shift));
        // A shift at the bound has been applied all the same; the message tells the user to doubt
        // it.
        if (d.atBound)
            emit log(tr("Align [%1]: the best shift is the bound of %2 eV: likely no match")
                         .arg(workLabel(shown.at(d.position)), QString::number(alignMaxShiftEv, 'g', 6)),
                     QColor(Qt::black));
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

    if (const QString noEdge = noEdgeEnergyText(tr("Compare")); !noEdge.isEmpty()) {
        emit log(noEdge, QColor(Qt::black));
        return;
    }
    const QList<double> grid = comparisonGrid(controls.edgeEv, controls.beforeEv, controls.afterEv);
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

    // The earlier ranking is dropped only here, after the checks, so a comparison that cannot be
    // made leaves it as it was.
    ranking.clear();
    Work *t = shown.at(target);
    rankTarget = t;
    // The target counts as taking part but has no rank, as it would merely be compared with
    // itself.
    t->setTookPart(true);
    t->clearRanking();
    // Set for all other shown works before the skipped ones are handled, so a work that could not
    // be ranked still counts as having taken part.
    for (int p = 0; p < shown.size(); ++p) {
        if (p != target)
            shown.at(p)->setTookPart(true);
    }
    for (const RankSkip &s : c.skipped) {
        if (s.reason == RankSkip::AbnormalNorm)
            emit log(tr("Norm of a spectrum [%1] is abnormal : %2")
                         .arg(workLabel(shown.at(s.position)), QStringLiteral("%1").arg(s.norm)),
                     QColor(Qt::black));
        if (s.reason == RankSkip::OutsideWindow) {
            // Not ranked: the reason stands in place of the angle.
            Work *w = shown.at(s.position);
            // The text gives the points found against those of the target, for example 12 of 80,
            // so the user sees how far the data fall short of the window.
            w->setNotRanked(tr("Not ranked: %1 of %2 points of the comparison window have data")
                                .arg(s.overlap)
                                .arg(c.targetPoints));
            emit log(tr("Spectrum [%1] is not ranked: no data in the comparison window").arg(workLabel(w)),
                     QColor(Qt::black));
        }
    }

    for (const SpectrumRank &r : c.ranking)
        ranking.append({shown.at(r.position), r.angle, r.position});
    // One entry for each ranked work, in the order of the ranking, hence the shared index j below.
    const QList<bool> selected = rankSelection(c.ranking, selTopRanks, topRankLimit, selSimTh, simThLimit);
    for (int j = 0; j < ranking.size(); ++j) {
        Work *w = ranking.at(j).work;
        // The tick of every ranked work is replaced by the outcome of the selection. The target
        // and the skipped works are not in the ranking and keep theirs. Ranks count from 1, so j =
        // 0 is rank 1.
        w->setMultiSelected(false);
        w->setRanking(ranking.at(j).angle, j + 1);
        if (selected.at(j))
            w->setMultiSelected(true);
    }
}

// ---- linear-combination fit ---------------------------------------------------

QString Viewer::fitSkipText(const LcfSkip &s)
{
    // The coverage is a part of one, shown as a whole percentage: 0.834 gives "83". The last
    // reason shares the return after the switch, so every path yields a text.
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
    ui.FitStatus->setText(text);
    ui.FitStatus->setToolTip(text);
    emit log(text, QColor(Qt::black));
}

void Viewer::clearFit()
{
    // The watch ends first: the shares taken back below change the works, and a change of a work
    // could otherwise lead back into this method.
    for (const QMetaObject::Connection &c : std::as_const(fitWatch))
        disconnect(c);
    fitWatch.clear();
    for (const FitComponent &c : std::as_const(mixtureFit.components)) {
        // A component whose work has been deleted reads as null and has nothing to take back.
        if (c.work)
            c.work->setFitShare(FitShare());
    }
    // Read before the fit is emptied. Without a fit on show the range stays, so a zoom is not lost
    // when there was nothing to clear.
    const bool wasActive = mixtureFit.active;
    mixtureFit = MixtureFit();
    fitResults.clear();
    ui.FitStatus->clear();
    ui.FitStatus->setToolTip(QString());
    ExportFit->setEnabled(false);
    if (wasActive) {
        normScaled = false; // the room for the residual goes
        update();
    }
}

void Viewer::fitMixture()
{
    // The old fit goes before the checks, so an attempt that cannot start leaves no earlier result
    // beside its message.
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
    // The sample is left out even when it is ticked, or it would be fitted with itself.
    for (Work *w : shown) {
        if (w != target && w->isMultiSelected())
            refs.append(w);
    }
    if (refs.isEmpty()) {
        reportFit(tr("No references to fit with: tick the M boxes of the references (Compare ticks the top ranks)."));
        return;
    }
    // The panel's fields have to be committed before fitSetup.settings() is read below.
    if (!fitPane->settingsPanel()->commit()) {
        reportFit(tr("Fit of [%1]: the fit settings are not valid: %2")
                      .arg(workLabel(target), fitPane->settingsPanel()->problem()));
        return;
    }

    if (const QString noEdge = noEdgeEnergyText(tr("Fit")); !noEdge.isEmpty()) {
        reportFit(noEdge);
        return;
    }

    RunningFit fit;
    fit.target = target;
    fit.settings = fitSetup.settings();
    fit.edgeEv = controls.edgeEv;
    QList<const XafsSpectrum *> library;
    library.reserve(refs.size());
    for (Work *w : std::as_const(refs)) {
        // The names are kept beside the works, since a work may be deleted while the job runs and
        // its messages still need a name.
        fit.references.append(w);
        fit.names.append(QFileInfo(w->dataFileText()).fileName());
        library.append(&w->spectrum());
    }
    {
        // The job copies the sample and the references at their
        // calibrations: the alignment a Compare or Align Peaks added moves
        // none of them in the fit.
        QList<XafsSpectrum *> fitted = spectraOf(refs);
        fitted.prepend(&target->spectrum());
        const AtCalibration calibrated(fitted);
        // Started inside the block, while the spectra stand at their calibrations; the guard ends
        // with the block, before anything else uses them. The run number lets fitFinished()
        // recognise this job.
        fit.run = fitJob.start(target->spectrum(), library, fit.edgeEv, fit.settings);
    }
    runningFit = fit;
    ui.FitStatus->setText(tr("Fit of [%1]: fitting %2 references…").arg(workLabel(target)).arg(refs.size()));
}

void Viewer::fitFinished(int run, const FitJobResult &outcome)
{
    // A result of any other run, such as one that a newer fit has replaced, is dropped.
    if (run != runningFit.run)
        return;
    // Copied out and cleared first, so the viewer no longer counts a fit as running, whichever way
    // this method returns.
    const RunningFit fit = runningFit;
    runningFit = RunningFit();
    Work *target = fit.target.data();
    const LcfResult &r = outcome.result;
    const LcfSettings &settings = fit.settings;
    const double edge = fit.edgeEv;
    const QString targetLabel = target ? workLabel(target) : tr("a work no longer listed");
    for (const LcfSkip &s : r.skipped) {
        // value() gives null for a position the list does not have, and a deleted work reads as
        // null too; both fall back on the kept name.
        Work *w = fit.references.value(s.reference).data();
        emit log(
            tr("Left out of the fit [%1]: %2").arg(w ? workLabel(w) : fit.names.value(s.reference), fitSkipText(s)),
            QColor(Qt::black));
    }
    // The settings are relative to the edge: with the edge at 7112, -20 to 30 reads "7092 to 7142
    // eV".
    const QString range =
        tr("%1 to %2 eV")
            .arg(QString::number(edge + settings.fitFrom, 'g', 6), QString::number(edge + settings.fitTo, 'g', 6));
    switch (r.status) {
    case LcfResult::Fitted:
        break;
    case LcfResult::SampleNotNormalised:
        reportFit(tr("Fit of [%1]: the spectrum does not normalise.").arg(targetLabel));
        return;
    case LcfResult::SampleNoData:
        reportFit(tr("Fit of [%1]: the spectrum covers too little of the fit range %2.").arg(targetLabel, range));
        return;
    case LcfResult::NoReferences:
        reportFit(tr("Fit of [%1]: no ticked reference can take part in the fit range %2.").arg(targetLabel, range));
        return;
    case LcfResult::TooManyCombinations:
        reportFit(tr("Fit of [%1]: %2 combinations of up to %3 of %4 references are more than %5; tick fewer "
                     "references or lower the components.")
                      .arg(targetLabel)
                      .arg(r.combinations)
                      .arg(settings.maxComponents)
                      .arg(fit.references.size())
                      .arg(kLcfMaxCombinations));
        return;
    case LcfResult::BadSettings:
        reportFit(tr("Fit of [%1]: the fit range %2 holds no grid.").arg(targetLabel, range));
        return;
    case LcfResult::Cancelled:
        reportFit(tr("Fit of [%1]: stopped.").arg(targetLabel));
        return;
    }
    // The job can succeed without a single usable combination, and both the loop below and
    // showFit() take the first fit.
    if (r.fits.isEmpty()) {
        reportFit(tr("Fit of [%1]: no combination could be fitted in %2.").arg(targetLabel, range));
        return;
    }
    // The works may have gone while the fit ran: nothing to show it on.
    bool present = target != nullptr;
    // Only the works of the best fit have to exist still. A reference that was tried and not used
    // may have gone; showFit() then uses its kept name.
    for (int reference : r.fits.first().references)
        present = present && fit.references.value(reference);
    if (!present) {
        reportFit(tr("Fit of [%1]: a work of the fit was removed while it ran; nothing is shown.").arg(targetLabel));
        return;
    }
    showFit(fit, outcome);
}

// Expects what fitFinished() has checked: at least one fit, and the target and the works of the
// best fit still there. They are used below without a test for null.
void Viewer::showFit(const RunningFit &fit, const FitJobResult &outcome)
{
    const LcfResult &r = outcome.result;
    const LcfSettings &settings = fit.settings;
    Work *target = fit.target.data();
    for (const QString &line : FitResultModel::reportLines(r, fit.names))
        emit log(tr("Fit of [%1]: %2").arg(workLabel(target), line), QColor(Qt::black));

    const LcfFit &best = r.fits.first();
    // The lists below are filled by appending, which relies on clearFit() having emptied
    // mixtureFit when the fit was started.
    mixtureFit.active = true;
    mixtureFit.target = target;
    // The curves lie on the sample's calibrated energies; drawn over the
    // sample as it is shown, with its alignment.
    mixtureFit.curves = outcome.curves;
    mixtureFit.written = outcome.curves; // on the sample's energies, as the XDI file has them
    mixtureFit.fit = best;
    mixtureFit.edgeEv = fit.edgeEv;
    // All references are named here, not just those of the best fit, so positions in the names
    // equal positions in the fit's references.
    for (qsizetype i = 0; i < fit.references.size(); ++i) {
        Work *w = fit.references.at(i).data();
        mixtureFit.referenceNames << (w ? (w->isLocal() ? w->dataFileText()
                                                        : QStringLiteral("%1 %2").arg(workLabel(w), w->dataFileText()))
                                        : fit.names.value(i));
    }
    // Only the drawn copy moves; `written` keeps the calibrated energies. With an alignment shift
    // of 0.5 a point at 7112.0 is drawn at 7111.5, as the aligned sample is.
    for (double &e : mixtureFit.curves.energies)
        e -= target->spectrum().alignmentShiftEv();
    fitResults.setResult(r, fit.names);
    QStringList parts;
    for (int i = 0; i < best.components(); ++i) {
        Work *w = fit.references.at(best.references.at(i)).data();
        FitComponent c;
        c.work = w;
        c.weight = best.weights.at(i);
        c.error = best.weightErrors.at(i);
        mixtureFit.components.append(c);
        // The component's Similarity cell names its weight in its tooltip.
        FitShare share;
        share.active = true;
        share.weight = c.weight;
        share.error = c.error;
        // Counted from 1 for display: the first of three components is 1 of 3.
        share.component = i + 1;
        share.components = best.components();
        share.targetLabel = workLabel(target);
        w->setFitShare(share);
        parts.append(tr("%1: %2").arg(FitResultModel::groupName(r, best.references.at(i), fit.names),
                                      FitResultModel::weightText(best, i)));
    }
    QStringList shifts;
    for (double d : best.shifts)
        shifts << QString::number(d, 'f', 2);
    // Without room to shift there is nothing to tell; otherwise either one shift per reference or
    // the one they share is named.
    const QString shift = settings.maxShift <= 0 ? tr("no shift")
        : best.shiftPerReference                 ? tr("shifts %1 eV").arg(shifts.join(QStringLiteral(", ")))
                                                 : tr("shift %1 eV").arg(QString::number(best.shift(), 'f', 2));
    // The total counts the references that could take part: 8 ticked with 2 left out and 3 in the
    // best fit reads "3 of 6".
    QString text = tr("Fit of [%1]: %2 of %3 references, R-factor %4, %5; weights %6")
                       .arg(workLabel(target))
                       .arg(best.components())
                       .arg(fit.references.size() - r.skipped.size())
                       .arg(QString::number(best.rFactor, 'g', 3), shift, parts.join(QStringLiteral(", ")));
    if (best.atBound)
        text += tr(" (the shift is the bound of %1 eV)").arg(settings.maxShift);
    reportFit(text);
    ExportFit->setEnabled(true);

    // A change of any selection, or of the spectrum of the target or of a
    // component (shift, edge), leaves the fit behind.
    for (Works *works : {searchWorks.data(), localWorks.data()}) {
        // Connected after the shares have been set, so that showing the fit does not count as a
        // change that ends it.
        if (works)
            fitWatch.append(connect(works, &Works::workChanged, this, &Viewer::workChangedUnderFit));
    }
    // Kept in fitWatch with the others, so clearFit() ends this connection too and a later fit is
    // not cleared by an earlier target.
    fitWatch.append(connect(target, &QObject::destroyed, this, &Viewer::clearFit));
    normScaled = false; // room for the residual
    update();
}

void Viewer::showPca()
{
    const QList<Work *> shown = collectShown(false);
    QList<PcaInput> spectra;
    QList<PcaInput> candidates;
    for (Work *w : shown) {
        // The spectrum is copied, so the dialog does not follow later changes of the work. Ticked
        // works are analysed; all other shown ones become candidates.
        PcaInput in{QFileInfo(w->dataFileText()).fileName(), w->spectrum()};
        (w->isMultiSelected() ? spectra : candidates).append(in);
    }
    // Made at the first request and then kept; the connection is made once with it, so each
    // summary is logged once.
    if (!pcaDialog) {
        pcaDialog = std::make_unique<PcaDialog>(this);
        pcaDialog->setWindowFlag(Qt::Window);
        connect(pcaDialog.get(), &PcaDialog::message, this,
                [this](const QString &text) { emit log(tr("PCA: %1").arg(text), QColor(Qt::black)); });
    }
    // The lists and the range are set before analyse(), which reads them and replaces the targets
    // that belonged to the earlier candidates.
    pcaDialog->setSpectra(spectra);
    pcaDialog->setCandidates(candidates);
    const LcfSettings &settings = fitSetup.settings();
    // The analysis starts with the range of the fit, moved from relative to real energies.
    pcaDialog->setRange(controls.edgeEv + settings.fitFrom, controls.edgeEv + settings.fitTo);
    pcaDialog->analyse();
    pcaDialog->show();
    pcaDialog->raise();
}

// Ends the fit when any work's selection changes, as that changes what a fit would take. Other
// changes matter only on the target or a component, and only if they alter the drawing; a shift of
// some other work leaves the fit standing.
void Viewer::workChangedUnderFit(Work *w, Work::Aspects what)
{
    const bool selection = what & (Work::Aspect::Multi | Work::Aspect::Single);
    const bool part = w == mixtureFit.target.data() ||
        std::any_of(mixtureFit.components.cbegin(), mixtureFit.components.cend(),
                    [w](const FitComponent &c) { return c.work.data() == w; });
    if (selection || (part && (what.toInt() & Work::kDrawingAspects)))
        clearFit();
}

// ---- painting --------------------------------------------------------------

void Viewer::draw(QPainter *p)
{
    // Uses selectShown() and not collectShown(), because a paint must not touch the rows; marking
    // them is left to markRowsLater().
    const QList<Work *> shown = selectShown(allWorks(), controls.onlySMSelected);
    ChartSettings settings = chartSettings(chartSize(), exportLegend);
    // The screen's legend is as wide as its place allows, whatever the names:
    // only the curves it names need theirs (of 10,000, some 30).
    QList<ChartCurve> curves = curvesOf(shown, false);

    // The range of this display: the one kept (zoomed, panned) unless it is
    // still to be fitted or Auto Scale fits it on every paint.
    activeCoord = controls.normalised ? &normCoord : &origCoord;
    // A reference, so that setting it below marks the display in use and leaves the other one's
    // range alone.
    bool &scaled = controls.normalised ? normScaled : origScaled;
    if (scaled && !controls.autoScale) {
        settings.xRange = {false, activeCoord->x0, activeCoord->x1};
        settings.yRange = {false, activeCoord->y0, activeCoord->y1};
    }
    const ChartLayout layout = painter.layout(curves, settings);
    // The legend entries are positions in curves and shown alike. The names are filled in after
    // the layout has decided which curves the legend has room for.
    for (int i : layout.legend.entries)
        curves[i].label = legendLabel(shown.at(i));
    if (layout.empty) {
        current = nullptr; // nothing is under the mouse
        markRowsLater();
        return;
    }
    // Assigns the mapping part alone; what ChCoord adds to it, such as the fixed flags, stays.
    static_cast<ChartMapping &>(*activeCoord) = layout.map;
    // From here on the fitted range counts as kept: without Auto Scale the next paint reuses it,
    // until resetScale() or a changed fit clears the flag.
    if (layout.xFitted || layout.yFitted) {
        activeCoord->xFixed = true;
        activeCoord->yFixed = true;
        scaled = true;
    }

    // The work under the mouse, in this paint's mapping.
    const double mouseX = activeCoord->toDataX(viewMouse->pos.x);
    const double mouseY = activeCoord->toDataY(viewMouse->pos.y);
    // Runs after the new mapping is in place. Converted with the previous paint's range, the mouse
    // would point at the wrong curve after a zoom or a fit.
    pickCurrent(mouseX, mouseY, shown, curves, layout.offsets, layout.derived);
    markPointed(curves, shown);
    settings.hoverAt = QPointF(viewMouse->pos.x, viewMouse->pos.y);
    // Pieces are for the screen, where later paints complete the picture. An export has one
    // painter and one chance, so it is painted whole, however many curves there are.
    if (!exportSize.isValid() && layout.order.size() >= kChartInPieces)
        paintInPieces(p, curves, settings, layout);
    else
        painter.paint(p, curves, settings, layout);
    markRowsLater();
}

// Sums up what the picture of the curves depends on. Hover, current and dragged work are left out,
// since they are painted over the picture and would otherwise start a new one at each mouse move.
// Anything new that changes how the curves look has to be added here, or an outdated picture
// passes for current.
quint64 Viewer::chartKey(const QList<ChartCurve> &curves, const ChartSettings &settings, const ChartLayout &layout)
{
    const ChartMapping &m = layout.map;
    size_t key = qHashMulti(0, settings.size.width(), settings.size.height(), int(settings.display), m.x0, m.x1, m.y0,
                            m.y1, settings.stackStep);
    key = qHashMulti(key, int(settings.colours), settings.legend, int(settings.legendPlace), int(settings.tickNumbers),
                     settings.targetFirst);
    for (int i : layout.order) {
        const ChartCurve &c = curves.at(i);
        const XafsSpectrum *s = c.spectrum;
        // The address stands for the spectrum and its points are not hashed, which keeps the key
        // cheap for thousands of curves.
        key = qHashMulti(key, quintptr(s), c.shiftEv, layout.offsets.at(i), c.target, c.selected, int(c.origin),
                         s ? s->edgeEnergy : 0.0, s ? s->e0 : 0.0, s && s->normalised);
    }
    return key;
}

bool Viewer::chartPictureCurrent() const
{
    // False while a picture is being painted, even if an older whole one is on show.
    return shownPicture.whole && !job.running;
}

void Viewer::paintInPieces(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings,
                           const ChartLayout &layout)
{
    const quint64 key = chartKey(curves, settings, layout);
    // This local hides the member `current`: here it says whether the picture on show matches the
    // chart, not which work is under the mouse.
    const bool current = shownPicture.whole && shownPicture.key == key;
    if (!current)
        startPicture(curves, settings, layout, key);
    // The last whole picture, else the first one as far as it is painted.
    const QImage &image = shownPicture.whole ? shownPicture.image : job.picture.image;
    // An older picture stays on show until the new one is whole, so the chart does not go blank.
    // The overlay is left off meanwhile, because its mapping may not fit the old picture.
    if (!image.isNull())
        p->drawImage(0, 0, image);
    // What follows the mouse, over a picture of the chart as it is.
    if (current)
        painter.paintOverlay(p, curves, settings, layout);
}

void Viewer::startPicture(const QList<ChartCurve> &curves, const ChartSettings &settings, const ChartLayout &layout,
                          quint64 key)
{
    if (job.running)
        return; // the next paint after it starts the next one
    // A new picture waits until ten times the last one's painting time has passed since that one
    // began: 200 ms of painting, begun 500 ms ago, leaves 1500 ms. This keeps a large chart from
    // taking all the time of the window's thread.
    const qint64 wait = 10 * lastPictureMs - sincePictureStart.elapsed();
    // The very first picture does not wait, as there is nothing to show in its place.
    if (shownPicture.whole && lastPictureMs > 0 && wait > 0) {
        if (!nextPictureTimer.isActive())
            nextPictureTimer.start(int(wait));
        return;
    }
    job = ChartJob();
    job.running = true;
    job.picture.key = key;
    job.curves = curves;
    // The job outlasts this paint, so what follows the mouse is taken out, and so is the pointer
    // to a fit that clearFit() may empty in the meantime.
    for (ChartCurve &c : job.curves) {
        c.current = false;
        c.dragged = false;
        c.edgeLines = false;
        c.fit = nullptr;
    }
    job.settings = settings;
    job.settings.hoverAt.reset();
    // Hover and legend are left out of the picture; paintOverlay() is given the full settings.
    job.settings.legend = false;
    job.layout = layout;
    job.picture.image = QImage(settings.size, QImage::Format_RGB32);
    job.picture.image.fill(ui.ViewA->background);
    QPainter ip(&job.picture.image);
    painter.paintFrame(&ip, job.settings, job.layout);
    ip.end();
    // The curves point into the works: a list that clears stops the painting.
    for (Works *works : {searchWorks.data(), localWorks.data()}) {
        // Without this the job would go on reading spectra that the list has deleted.
        if (works)
            jobWatch.append(connect(works, &Works::aboutToClear, this, &Viewer::stopPicture));
    }
    sincePictureStart.start();
    // A timeout of 0 lets the event loop return first, so the current paint ends before any curve
    // is painted.
    sliceTimer.start(0);
}

void Viewer::paintSlice()
{
    if (!job.running)
        return;
    QElapsedTimer clock;
    clock.start();
    const qsizetype n = job.layout.order.size();
    QPainter ip(&job.picture.image);
    constexpr qsizetype kCurvesPerStep = 64;
    // The clock is read between steps of 64 curves, so a slice can run over by one step at most.
    // 150 curves are painted up to 64, 128 and 150, over as many slices as it takes.
    while (job.next < n && clock.elapsed() < kChartSliceMs) {
        const qsizetype to = std::min(job.next + kCurvesPerStep, n);
        painter.paintCurves(&ip, job.curves, job.settings, job.layout, job.next, to);
        job.next = to;
    }
    ip.end();
    // Adds up the painting time alone, without the pauses between slices; startPicture() derives
    // its wait from the sum.
    job.ms += clock.elapsed();
    if (job.next < n) {
        sliceTimer.start(0);
        if (!shownPicture.whole)
            ui.ViewA->update(); // the first picture shows as it grows
        return;
    }
    job.picture.whole = true;
    // Taken over before stopPicture(), which empties the job and its image with it.
    shownPicture = job.picture;
    lastPictureMs = job.ms;
    stopPicture();
    ui.ViewA->update();
}

// Ends a job that is finished as well as one that is broken off. The picture on show is not
// touched.
void Viewer::stopPicture()
{
    sliceTimer.stop();
    for (const QMetaObject::Connection &c : std::as_const(jobWatch))
        disconnect(c);
    jobWatch.clear();
    job = ChartJob();
}

void Viewer::markRowsLater()
{
    // Nothing to do when a marking is already queued or when the rows show the present state. The
    // second test also keeps marking and repainting from setting each other off without end.
    if (rowsToMark || (markedCurrent == current && markedDragged == dragged))
        return;
    rowsToMark = true;
    // Queued, so that the rows change after the paint has ended and not in the middle of it.
    QMetaObject::invokeMethod(this, &Viewer::markRows, Qt::QueuedConnection);
}

void Viewer::markRows()
{
    // Cleared before the works are touched, so a change they cause can queue another marking.
    rowsToMark = false;
    for (Work *w : allWorks())
        w->setPicked(w == current, w == dragged);
    markedCurrent = current;
    markedDragged = dragged;
}

// ---- export ------------------------------------------------------------------

QSize Viewer::chartSize() const
{
    // During an export the stacking and the layout use the exported size, so all parts of the
    // chart agree on it.
    return exportSize.isValid() ? exportSize : ui.ViewA->size();
}

void Viewer::paintChart(QPainter *p, const QSize &size, bool legend)
{
    // A valid exportSize is what tells draw() that it is painting an export; it gives the size and
    // turns off the painting in pieces.
    exportSize = size.isEmpty() ? ui.ViewA->size() : size;
    exportLegend = legend;
    draw(p);
    // A default QSize is invalid, which returns draw() to the widget's own size. Left set, it
    // would give later screen paints the size of the export.
    exportSize = QSize();
    exportLegend = false;
}

bool Viewer::exportChart(const QString &path, const QSize &size, QString *error)
{
    // The size is settled once, so the file and the chart painted into it cannot differ.
    const QSize s = size.isEmpty() ? ui.ViewA->size() : size;
    return writeChart(
        path, s, windowTitle(), [this, s](QPainter *p) { paintChart(p, s, true); }, error);
}
