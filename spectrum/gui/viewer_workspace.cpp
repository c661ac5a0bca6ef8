// The viewer's part of a workspace: its settings as the controls hold them,
// and the controls set from a workspace's.
#include "spectrum/gui/viewer.h"

namespace {

// A number as a field of the form shows it: as typed when it was typed
// (7112.5), never with an exponent for an energy.
QString fieldText(double value)
{
    return QString::number(value, 'g', 12);
}

} // namespace

WorkspaceViewer Viewer::workspaceSettings() const
{
    WorkspaceViewer v;
    v.xanes = controls.xanes;
    v.normalised = controls.normalised;
    v.shiftBy = controls.shiftBy;
    v.autoScale = controls.autoScale;
    v.onlySMSelected = controls.onlySMSelected;
    v.onlyTargetEdge = controls.onlyTargetEdge;
    v.edgeEv = controls.edgeEv;
    v.beforeEv = controls.beforeEv;
    v.afterEv = controls.afterEv;
    v.shiftByVal = controls.shiftByVal;
    v.edgeTh = controls.edgeTh;
    v.targetEdge = controls.targetEdge;
    v.display = controls.normalised ? QStringLiteral("normalised") : QStringLiteral("read");
    // The range the user zoomed or panned to, while Auto Scale is off.
    const bool scaled = controls.normalised ? normScaled : origScaled;
    const ChCoord &range = controls.normalised ? normCoord : origCoord;
    if (!controls.autoScale && scaled) {
        v.xRange = {false, range.x0, range.x1};
        v.yRange = {false, range.y0, range.y1};
    }
    return v;
}

void Viewer::applyWorkspaceSettings(const WorkspaceViewer &v)
{
    if (!v.targetEdge.isEmpty())
        setNewEdge(v.targetEdge);
    XANES->setChecked(v.xanes);
    Normalized->setChecked(v.normalised && v.display != QLatin1String("read"));
    ShiftBy->setChecked(v.shiftBy);
    AutoScale->setChecked(v.autoScale);
    ShowOnlySMSelected->setChecked(v.onlySMSelected);
    ShowOnlyTargetEdge->setChecked(v.onlyTargetEdge);
    EdgeEeV->setText(fieldText(v.edgeEv));
    BeforeEeV->setText(fieldText(v.beforeEv));
    AfterEeV->setText(fieldText(v.afterEv));
    ShiftByVal->setText(fieldText(v.shiftByVal));
    EdgeTh->setText(fieldText(v.edgeTh));
    takeControls();
    if (!v.autoScale && !v.xRange.automatic && !v.yRange.automatic) {
        ChCoord &range = controls.normalised ? normCoord : origCoord;
        range.setDataRange(v.xRange.from, v.yRange.from, v.xRange.to, v.yRange.to);
        (controls.normalised ? normScaled : origScaled) = true;
    }
    update();
}
