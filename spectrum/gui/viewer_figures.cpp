// The viewer's figures: the chart controls above the chart, the number
// rule of its fields, the Export dialog, the fit's export beside the fit
// line and the undo of the last shift change.
#include "spectrum/gui/viewer.h"

#include "comLib/safefile.h"
#include "plot/gui/chartcontrols.h"
#include "plot/gui/exportdialog.h"
#include "plot/gui/numberfield.h"
#include "spectrum/lcfxdi.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>

#include <utility>

namespace {

// A work as the files the window writes name it.
QString sourceOf(Work *w)
{
    return w->isLocal() ? w->dataFileText() : QStringLiteral("%1 %2").arg(Viewer::workLabel(w), w->dataFileText());
}

} // namespace

void Viewer::setUpFigureControls()
{
    // The chart controls, in a row of their own under the display row.
    chartControls = new ChartControls(ui.frame);
    chartControls->setLook(chartLook);
    ui.gridLayout_2->addWidget(chartControls, 2, 0, 1, 12);
    connect(chartControls, &ChartControls::lookChanged, this, [this](const ChartLook &look) {
        chartLook = look;
        update();
    });
    chartControls->setNormalised(controls.normalised);
    connect(ui.Normalized, &QCheckBox::toggled, chartControls, &ChartControls::setNormalised);

    // Text that is no number is refused, never read as 0: the field keeps
    // its last number, turns red, and the status line says why.
    const struct
    {
        QLineEdit *edit;
        QString what;
        NumberBounds bounds;
        double fallback;
    } fields[] = {{ui.EdgeEeV, tr("Edge Energy [eV]"), {0.0, 1e6}, controls.edgeEv},
                  {ui.BeforeEeV, tr("Energy below the edge [eV]"), {}, controls.beforeEv},
                  {ui.AfterEeV, tr("Energy above the edge [eV]"), {}, controls.afterEv},
                  {ui.ShiftByVal, tr("Shift By"), {}, controls.shiftByVal},
                  {ui.EdgeTh, tr("Th"), {0.0, 1.0}, controls.edgeTh}};
    for (const auto &f : fields) {
        NumberField *field = NumberField::attach(f.edit, f.what, f.bounds, f.fallback);
        connect(field, &NumberField::refused, this, &Viewer::status);
        numberFields << field;
    }
    // An edge the table has no energy for leaves Edge Energy empty: no edge
    // energy, which Compare, Align Peaks and Fit then say.
    numberFields.first()->setEmptyValue(0.0);

    // Export beside the fit line, while a fit is shown.
    ExportFit = new QPushButton(tr("Export fit…"), this);
    ExportFit->setObjectName(QStringLiteral("ExportFit"));
    ExportFit->setToolTip(tr("Writes the fit as kestix-xafs lcf --write does (energy, sample, fit, residual and each "
                             "weighted component, in XDI) and its chart beside it as a PDF figure"));
    ExportFit->setEnabled(false);
    ui.gridLayout->removeWidget(ui.FitStatus);
    auto *fitRow = new QHBoxLayout;
    fitRow->addWidget(ui.FitStatus, 1);
    fitRow->addWidget(ExportFit);
    ui.gridLayout->addLayout(fitRow, 4, 0);
    connect(ExportFit, &QPushButton::clicked, this, &Viewer::exportFitAs);

    auto *undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, &Viewer::undoShift);
    ui.ViewA->setToolTip(
        tr("Wheel: zoom about the mouse\nShift+drag: move the view\nDrag a curve: shift its energy (the "
           "shift shows by the mouse)\nCtrl+Z: undo the last shift change\nRight-click a curve: hide "
           "it\nReset Scale: the whole range again"));
}

int Viewer::heightForChart(int chartPx) const
{
    // Everything but the chart keeps the height its layout gives it.
    return std::max(height(), minimumSizeHint().height()) - ui.ViewA->height() + chartPx;
}

bool Viewer::exportFigure(const QString &path, const FigureExport &choices, QString *error)
{
    const QList<Work *> shown = selectShown(allWorks(), controls.onlySMSelected);
    ChartSettings settings = chartSettings(ui.ViewA->size(), choices.legend);
    // The range on the screen, zoomed or panned, unless it is fitted anew.
    const ChCoord &coord = controls.normalised ? normCoord : origCoord;
    const bool scaled = controls.normalised ? normScaled : origScaled;
    if (scaled && !controls.autoScale) {
        settings.xRange = {false, coord.x0, coord.x1};
        settings.yRange = {false, coord.y0, coord.y1};
    }
    return writeFigureExport(path, choices, curvesOf(shown, true), settings, painter, windowTitle(), error);
}

void Viewer::exportChartAs()
{
    ExportDialog dialog(this);
    dialog.setChoices(lastFigure);
    const QString dir = lastExportDir.isEmpty() ? QDir::currentPath() : lastExportDir;
    dialog.setPath(QDir(dir).filePath(QStringLiteral("spectra.pdf")));
    dialog.setShownRanges(activeCoord->x0, activeCoord->x1, activeCoord->y0, activeCoord->y1);
    dialog.setWriter([this](const QString &path, const FigureExport &choices, QString *error) {
        return exportFigure(path, choices, error);
    });
    if (dialog.exec() != QDialog::Accepted)
        return;
    lastFigure = dialog.choices();
    const QString full = QFileInfo(dialog.path()).absoluteFilePath();
    lastExportDir = QFileInfo(full).absolutePath();
    emit log(tr("Chart exported : %1").arg(full), QColor(Qt::black));
}

bool Viewer::exportFit(const QString &xdiPath, QString *error)
{
    Work *target = mixtureFit.target;
    if (!mixtureFit.active || !target) {
        if (error)
            *error = tr("no fit is shown");
        return false;
    }
    XdiFacts facts;
    facts.element = target->aName();
    facts.edge = target->hole();
    facts.source = sourceOf(target);
    facts.creator = QStringLiteral("kestixXAFS/" KX_VERSION);
    const QByteArray xdi =
        lcfFitXdi(1, mixtureFit.fit, mixtureFit.written, facts, mixtureFit.referenceNames, mixtureFit.edgeEv);
    const WriteResult written = writeFileAt(xdiPath, xdi);
    if (!written.ok) {
        if (error)
            *error = written.error;
        return false;
    }
    // The chart of the fit alone: the target with the fit and residual over
    // it, and its components.
    QList<Work *> drawn{target};
    for (const FitComponent &c : std::as_const(mixtureFit.components)) {
        if (c.work)
            drawn << c.work.data();
    }
    ChartSettings settings = chartSettings(ui.ViewA->size(), true);
    settings.display = ChartSettings::Display::Normalised; // where the fit is drawn
    const QFileInfo xdiFile(xdiPath);
    const QString pdf = xdiFile.dir().filePath(xdiFile.completeBaseName() + QStringLiteral(".pdf"));
    return writeFigureExport(pdf, FigureExport(), curvesOf(drawn, true), settings, painter,
                             tr("Fit of %1").arg(sourceOf(target)), error);
}

void Viewer::exportFitAs()
{
    if (!mixtureFit.active || !mixtureFit.target)
        return;
    const QString dir = lastExportDir.isEmpty() ? QDir::currentPath() : lastExportDir;
    const QString name = QFileInfo(mixtureFit.target->dataFileText()).completeBaseName() + QStringLiteral(".lcf1.xdi");
    QString path =
        QFileDialog::getSaveFileName(this, tr("Export the fit"), QDir(dir).filePath(name), tr("XDI file (*.xdi)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".xdi");
    const QString full = QFileInfo(path).absoluteFilePath();
    lastExportDir = QFileInfo(full).absolutePath();
    QString why;
    if (exportFit(full, &why))
        emit log(tr("Fit exported : %1 and its chart beside it").arg(full), QColor(Qt::black));
    else
        emit log(tr("Fit not exported : %1 : %2").arg(full, why), QColor(Qt::red));
}

void Viewer::rememberShifts(const QList<Work *> &works)
{
    shiftsBefore.clear();
    for (Work *w : works)
        shiftsBefore.append({w, w->shiftEv()});
}

void Viewer::commitShifts()
{
    QList<ShiftBefore> moved;
    for (const ShiftBefore &b : std::as_const(shiftsBefore)) {
        if (b.work && b.work->shiftEv() != b.shiftEv)
            moved.append(b);
    }
    shiftsBefore.clear();
    if (!moved.isEmpty())
        shiftUndo = moved;
}

bool Viewer::canUndoShift() const
{
    return std::any_of(shiftUndo.cbegin(), shiftUndo.cend(), [](const ShiftBefore &b) { return !b.work.isNull(); });
}

void Viewer::undoShift()
{
    if (!canUndoShift()) {
        emit status(tr("No shift change to undo"));
        return;
    }
    const QList<ShiftBefore> undone = std::exchange(shiftUndo, {});
    int n = 0;
    for (const ShiftBefore &b : undone) {
        if (b.work) {
            b.work->setShiftEv(b.shiftEv);
            ++n;
        }
    }
    emit status(tr("The last shift change is undone (%n spectra)", nullptr, n));
    update();
}
