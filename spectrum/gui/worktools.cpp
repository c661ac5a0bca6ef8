/*
 * Carries the normalisation panel's requests to the works and reports each outcome as a log line.
 * The panel's signals lead to the apply, calibrate and merge methods, which act on the chosen work
 * or on the works the viewer shows; changes in a work come back through the lists' signals and
 * refresh the panel. The chosen work is shared by these paths and held by a guarded pointer, since
 * works can be deleted while a modal dialog runs. Free functions at the top word the log texts and
 * place the panel's window beside the chart.
 */
#include "spectrum/gui/worktools.h"

#include "elements/xraydata.h"
#include "spectrum/gui/calibratedialog.h"
#include "spectrum/gui/mergedialog.h"
#include "spectrum/gui/normpanel.h"
#include "spectrum/gui/viewer.h"
#include "work/reading.h"

#include <QEvent>
#include <QFileInfo>
#include <QJsonObject>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// "e0 7112 eV, pre-edge -150 to -30 eV, ..." of the settings fixed; "auto"
// when none is.
QString parametersText(const NormalisationParameters &p)
{
    // Only the settings that are fixed get a part, in a set order; the tr() of WorkTools is
    // borrowed because a free function has no translation context of its own.
    QStringList parts;
    if (p.hasE0())
        parts << WorkTools::tr("e0 %1 eV").arg(p.e0Ev, 0, 'g', 10);
    if (p.hasPre())
        parts << WorkTools::tr("pre-edge %1 to %2 eV").arg(p.preFromEv, 0, 'g', 10).arg(p.preToEv, 0, 'g', 10);
    if (p.hasPost())
        parts << WorkTools::tr("post-edge %1 to %2 eV").arg(p.postFromEv, 0, 'g', 10).arg(p.postToEv, 0, 'g', 10);
    if (p.hasStep())
        parts << WorkTools::tr("edge step %1").arg(p.edgeStep, 0, 'g', 10);
    return parts.isEmpty() ? WorkTools::tr("all auto") : parts.join(QStringLiteral(", "));
}

QString modeWord(NormalisationMode mode)
{
    switch (mode) {
    case NormalisationMode::Adaptive:
        return QStringLiteral("adaptive");
    case NormalisationMode::ShortScanFallback:
        return QStringLiteral("fallback");
    // Standard leaves the switch and gets "strict" below, as would a value outside the cases.
    case NormalisationMode::Standard:
        break;
    }
    return QStringLiteral("strict");
}

// "Local:2 cu_foil.xmu": the work's label and its data file's name.
QString workName(Work *w)
{
    // Both texts go in with one arg() call, which replaces in a single pass: a "%2" inside the
    // label is not taken for a placeholder.
    return WorkTools::tr("%1 %2").arg(Viewer::workLabel(w), QFileInfo(w->dataFileText()).fileName());
}

// Raises the panel's button when the panel is closed by its window frame.
class PanelCloseWatch : public QObject
{
public:
    // Owned by the panel, while the button belongs to the viewer; the guarded pointer turns null
    // if the button is destroyed first.
    PanelCloseWatch(QPushButton *toggle, QObject *parent) : QObject(parent), m_toggle(toggle) { }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Hide also arrives when the button itself hid the panel. The button is already up then,
        // so setChecked(false) changes nothing and no second toggle follows.
        if (event->type() == QEvent::Hide && m_toggle)
            m_toggle->setChecked(false);
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QPushButton> m_toggle;
};

// Where the panel's window goes (move() places its frame): its frame at
// the top right of the chart of `viewer`, inside the screen the viewer is
// on. The frame is the panel's `size` and a title bar.
QPoint panelPosition(const Viewer *viewer, const QWidget *panel, const QSize &size)
{
    const QWidget *chart = viewer->chartWidget();
    const QPoint chartTopRight = chart->mapToGlobal(QPoint(chart->width(), 0));
    // The frame is estimated because the window has not been shown yet and its real margins are
    // not known: 8 pixels for the borders plus the style's title bar height.
    const QSize frame(size.width() + 8, size.height() + panel->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8);
    QRect r(QPoint(chartTopRight.x() - frame.width(), chartTopRight.y()), frame);
    if (const QScreen *screen = viewer->screen()) {
        const QRect available = screen->availableGeometry();
        // Right and bottom are limited first, left and top last, so the latter win when the frame
        // is larger than the screen. With 1920 pixels available from 0, a frame 2000 wide is first
        // moved to left -80, then back to 0, and its top left corner stays visible.
        r.moveRight(std::min(r.right(), available.right()));
        r.moveBottom(std::min(r.bottom(), available.bottom()));
        r.moveLeft(std::max(r.left(), available.left()));
        r.moveTop(std::max(r.top(), available.top()));
    }
    return r.topLeft();
}

} // namespace

QPushButton *attachPanel(Viewer *viewer, QWidget *panel, const QString &toggleText)
{
    auto *toggle = new QPushButton(toggleText, viewer);
    toggle->setObjectName(QStringLiteral("NormPanelToggle"));
    toggle->setCheckable(true);
    viewer->addDisplayToggle(toggle);
    // The viewer becomes the owner, and the Tool flag keeps the panel a window of its own instead
    // of a child laid inside the viewer.
    panel->setParent(viewer, Qt::Tool);
    panel->hide();
    panel->installEventFilter(new PanelCloseWatch(toggle, panel));
    // With the panel as context object, the connection ends when the panel is destroyed, so the
    // lambda cannot run on a dead pointer.
    QObject::connect(toggle, &QPushButton::toggled, panel, [viewer, panel](bool on) {
        if (!on) {
            panel->hide();
            return;
        }
        // The size must be settled before panelPosition uses it, and the move comes before show()
        // so that the window opens in place. This is worked out at each opening and so follows a
        // viewer that has moved.
        panel->adjustSize();
        panel->move(panelPosition(viewer, panel, panel->size()));
        panel->show();
        panel->raise();
    });
    return toggle;
}

WorkTools::WorkTools(Viewer *viewer, Works *searchWorks, Works *localWorks, NormPanel *panel, QObject *parent)
    : QObject(parent),
      runDialog([](QDialog &d) { return d.exec() == QDialog::Accepted; }),
      m_viewer(viewer),
      m_searchWorks(searchWorks),
      m_localWorks(localWorks),
      m_panel(panel)
{
    connect(panel, &NormPanel::parametersChosen, this, &WorkTools::applyToChosen);
    connect(panel, &NormPanel::parametersChosenForAllShown, this, &WorkTools::applyToAllShown);
    connect(panel, &NormPanel::calibrateRequested, this, &WorkTools::calibrateChosen);
    connect(panel, &NormPanel::mergeRequested, this, &WorkTools::mergeTicked);
    for (Works *list : {searchWorks, localWorks}) {
        connect(list, &Works::workChanged, this, &WorkTools::workChanged);
        // The guarded pointer alone would turn null without telling the panel. Dropping the choice
        // while the list can still find the work also refreshes the panel; a choice from the other
        // list is left alone.
        connect(list, &Works::aboutToClear, this, [this, list]() {
            if (m_chosen && list->indexOf(m_chosen) >= 0)
                chooseWork(nullptr);
        });
    }
    showChosen();
}

void WorkTools::chooseWork(Work *w)
{
    m_chosen = w;
    showChosen();
}

void WorkTools::showChosen()
{
    Work *w = m_chosen.data();
    // Covers no choice, a work deleted since it was chosen, and one without usable data.
    if (!w || !w->dataOk()) {
        m_panel->showNoWork();
        return;
    }
    const XafsSpectrum &s = w->spectrum();
    m_panel->showParameters(workName(w), s.normalisationParameters(), s.normalisationMode());
    m_panel->showOutcome(s);
}

void WorkTools::workChanged(Work *w, Work::Aspects what)
{
    // The apply and calibrate methods do not refresh the panel themselves; it follows when the
    // work reports one of these aspects.
    if (w == m_chosen.data() && (what & (Work::Aspect::Edge | Work::Aspect::ReadState | Work::Aspect::Shift)))
        showChosen();
}

void WorkTools::applyToChosen(const NormalisationParameters &p, NormalisationMode mode)
{
    Work *w = m_chosen.data();
    if (!w)
        return;
    w->setNormalisation(p, mode);
    // Read back after the work has normalised again, so the log tells the outcome and not just the
    // request.
    const XafsSpectrum &s = w->spectrum();
    const QString outcome = s.normalised
        ? tr("normalised")
        : tr("not normalised: %1").arg(normalisationProblemText(s.normalisationProblem()));
    emit log(
        tr("Normalisation of [%1]: %2 (%3): %4").arg(Viewer::workLabel(w), parametersText(p), modeWord(mode), outcome));
}

void WorkTools::applyToAllShown(const NormalisationParameters &p, NormalisationMode mode)
{
    if (!m_viewer)
        return;
    const QList<Work *> shown = m_viewer->collectShown(false);
    if (shown.isEmpty()) {
        emit log(tr("No shown spectra to set the normalisation of."));
        return;
    }
    // One line for them all, naming the first few that do not normalise:
    // a search shows thousands.
    constexpr int kNamedFailures = 5;
    QStringList failed;
    // Counts every failure, while `failed` holds at most five labels: 7 failures among 100 works
    // give "93 normalised, 7 not", five labels and ", ...".
    int failures = 0;
    for (Work *w : shown) {
        w->setNormalisation(p, mode);
        if (w->spectrum().normalised)
            continue;
        if (++failures <= kNamedFailures)
            failed << Viewer::workLabel(w);
    }
    QString text = tr("Normalisation of %1 shown works: %2 (%3): %4 normalised")
                       .arg(shown.size())
                       .arg(parametersText(p), modeWord(mode))
                       .arg(shown.size() - failures);
    if (failures > 0)
        text += tr(", %1 not (%2%3)")
                    .arg(failures)
                    .arg(failed.join(QStringLiteral(", ")), failures > kNamedFailures ? tr(", ...") : QString());
    emit log(text);
}

void WorkTools::calibrateChosen()
{
    Work *w = m_chosen.data();
    if (!w || !m_viewer)
        return;
    QList<CalibrationReference> references;
    for (Work *r : m_viewer->collectShown(false)) {
        if (r == w)
            continue;
        // The dialog asks for the spectrum through this getter, which gives null once the work is
        // gone, instead of holding an address that could go stale.
        const QPointer<Work> guard(r);
        references.append(
            {workName(r), [guard]() -> const XafsSpectrum * { return guard ? &guard->spectrum() : nullptr; }});
    }
    const ElementRecord element = xrayData().resolveTypedElement(w->aName());
    // Stays 0 when the work's element name resolves to no element.
    const double tabulatedEv = element.name.isEmpty() ? 0.0 : tabulatedEdgeEv(element, w->hole());
    const QString edgeName = tr("%1 %2").arg(w->aName(), w->hole()).trimmed();
    CalibrateDialog dialog(Viewer::workLabel(w), w->spectrum(), references, edgeName, tabulatedEv, m_viewer.data());
    // The dialog runs an event loop in which the work may be deleted, so `w` is used afterwards
    // only through this guard.
    const QPointer<Work> guard(w);
    if (runDialog(dialog) && guard && dialog.isCalibrated())
        calibrate(guard, dialog.calibration(), dialog.targetText());
}

void WorkTools::calibrate(Work *w, const Calibration &c, const QString &target)
{
    // The calibration was found with the spectrum at its calibration: an
    // alignment it had is not kept on top of the new one.
    w->setCalibrationShiftEv(c.shiftEv);
    // The shift is replaced, not added to: a work aligned by 0.4 eV and calibrated to 1.2 eV ends
    // at 1.2, not 1.6.
    w->setShiftEv(c.shiftEv);
    emit log(
        tr("Calibrated [%1] to %2: moved %3 eV, calibration shift %4 eV")
            .arg(Viewer::workLabel(w), target, QString::number(c.movedEv, 'f', 2), QString::number(c.shiftEv, 'f', 2)));
}

void WorkTools::mergeTicked()
{
    if (!m_viewer)
        return;
    // Filled in step with `scans`, so the first entry of each is the same work.
    QList<QPointer<Work>> ticked;
    QList<MergeScanInput> scans;
    for (Work *w : m_viewer->collectShown(false)) {
        if (!w->isMultiSelected())
            continue;
        ticked.append(w);
        scans.append({workName(w), w->spectrum()});
    }
    MergeDialog dialog(scans, m_viewer.data());
    if (!runDialog(dialog) || !dialog.isMerged())
        return;
    for (int i = 0; i < scans.size(); ++i) {
        const QString note = dialog.scanNote(i);
        if (!note.isEmpty())
            emit log(tr("Merge: %1: %2").arg(scans.at(i).label, note));
    }
    // value(0) gives a null pointer when nothing was ticked, and the entry is null too if that
    // work was deleted meanwhile; addMerged accepts null.
    addMerged(dialog.result(), dialog.mergedLabel(), dialog.settings().quantity, ticked.value(0));
}

Work *WorkTools::addMerged(const MergeResult &r, const QString &label, MergeQuantity quantity, const Work *first)
{
    if (!m_localWorks || r.status != MergeResult::Status::Merged)
        return nullptr;
    XafsSpectrum merged(r.merged);
    merged.valid = true;
    // Set on the spectrum before the work receives it below.
    if (first)
        merged.setNormalisationMode(first->spectrum().normalisationMode());
    auto *w = new Work(-1, QJsonObject());
    w->setLocal(label);
    w->setReadSpectrum(merged);
    // Numbered before it is added, so the count does not include the work itself: the fourth local
    // work finds 3 and gets 4.
    w->setNumber(int(m_localWorks->size()) + 1);
    m_localWorks->addWork(w);
    // The merge is of the first scan's element and edge.
    const bool named = first && !first->aName().isEmpty() && !first->hole().isEmpty();
    if (named)
        w->setElementAndEdge(first->aName(), first->hole());
    w->applyEdge(named);
    emit log(tr("Merged %1 of %2 scans into [%3] (%4): %5")
                 .arg(r.used)
                 .arg(r.scans.size())
                 .arg(Viewer::workLabel(w),
                      quantity == MergeQuantity::Normalised ? tr("normalised curves") : tr("absorption"), label));
    return w;
}
