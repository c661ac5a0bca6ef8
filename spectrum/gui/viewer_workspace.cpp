// The viewer's part of a workspace: its settings as the controls hold them,
// and the controls set from a workspace's.
#include "spectrum/gui/viewer.h"

#include "plot/gui/chartcontrols.h"

namespace {

// One row of a two-way table: nameOf searches it by value when settings are saved, valueOf by name
// when they are applied, so a single row serves both directions.
template<class E> struct Named
{
    const char *name;
    E value;
};

// The names the workspace file gives the chart's choices.
const Named<ChartLook::View> kViews[] = {{"normalised", ChartLook::View::Normalised},
                                         {"derivative", ChartLook::View::Derivative},
                                         {"difference", ChartLook::View::Difference}};
const Named<ChartSettings::Colours> kColours[] = {{"states", ChartSettings::Colours::States},
                                                  {"palette", ChartSettings::Colours::Palette}};
const Named<ChartSettings::LegendPlace> kPlaces[] = {{"best", ChartSettings::LegendPlace::Best},
                                                     {"top-left", ChartSettings::LegendPlace::TopLeft},
                                                     {"top-right", ChartSettings::LegendPlace::TopRight},
                                                     {"bottom-left", ChartSettings::LegendPlace::BottomLeft},
                                                     {"bottom-right", ChartSettings::LegendPlace::BottomRight},
                                                     {"outside", ChartSettings::LegendPlace::Outside}};
const Named<ChartSettings::TickNumbers> kTicks[] = {{"grouped", ChartSettings::TickNumbers::Grouped},
                                                    {"plain", ChartSettings::TickNumbers::Plain},
                                                    {"locale", ChartSettings::TickNumbers::Locale}};

// Scans the table for `value`. A value without a row is saved under the first row's name, so an
// unlisted legend place would become "best"; a new enum value needs its own row to survive a save.
template<class E, size_t N> QString nameOf(const Named<E> (&names)[N], E value)
{
    for (const Named<E> &n : names) {
        if (n.value == value)
            return QString::fromLatin1(n.name);
    }
    return QString::fromLatin1(names[0].name);
}

// The choice `name` names; `fallback` for a name of none (the reader has
// refused those already).
template<class E, size_t N> E valueOf(const Named<E> (&names)[N], const QString &name, E fallback)
{
    for (const Named<E> &n : names) {
        if (name == QLatin1String(n.name))
            return n.value;
    }
    return fallback;
}

// A number as a field of the form shows it: as typed when it was typed
// (7112.5), never with an exponent for an energy.
QString fieldText(double value)
{
    // Twelve significant digits without trailing zeros: 7112.125 stays whole, where the default
    // six would round it. The 'g' format turns to an exponent only from 1e12 up or below 0.0001.
    return QString::number(value, 'g', 12);
}

} // namespace

WorkspaceViewer Viewer::workspaceSettings() const
{
    WorkspaceViewer v;
    // Assigning through the base reference copies all the shared control fields at once; the
    // fields WorkspaceViewer adds are filled below.
    static_cast<ViewerControls &>(v) = controls;
    // "read" has no row in kViews: it stands for the Normalised control being off, and the view
    // picked for normalised display is then not saved.
    v.display = controls.normalised ? nameOf(kViews, chartLook.view) : QStringLiteral("read");
    v.colours = nameOf(kColours, chartLook.colours);
    v.legend = chartLook.legend;
    v.legendPlace = nameOf(kPlaces, chartLook.legendPlace);
    v.tickNumbers = nameOf(kTicks, chartLook.tickNumbers);
    // The range the user zoomed or panned to, while Auto Scale is off.
    const bool scaled = controls.normalised ? normScaled : origScaled;
    const ChCoord &range = controls.normalised ? normCoord : origCoord;
    // Without a range of the user's own, both ranges keep the defaults of WorkspaceViewer.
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
    ui.XANES->setChecked(v.xanes);
    // Both fields must agree: a display of "read" switches normalised display off even where
    // `normalised` is true.
    ui.Normalized->setChecked(v.normalised && v.display != QLatin1String("read"));
    ui.ShiftBy->setChecked(v.shiftBy);
    ui.AutoScale->setChecked(v.autoScale);
    ui.ShowOnlySMSelected->setChecked(v.onlySMSelected);
    ui.ShowOnlyTargetEdge->setChecked(v.onlyTargetEdge);
    ui.EdgeEeV->setText(fieldText(v.edgeEv));
    ui.BeforeEeV->setText(fieldText(v.beforeEv));
    ui.AfterEeV->setText(fieldText(v.afterEv));
    ui.ShiftByVal->setText(fieldText(v.shiftByVal));
    ui.EdgeTh->setText(fieldText(v.edgeTh));
    ChartLook look;
    // For "read" valueOf finds no row, so the view in use now is kept for a return to normalised
    // display. The other choices fall back to those of a fresh ChartLook instead.
    look.view = valueOf(kViews, v.display, chartLook.view);
    look.colours = valueOf(kColours, v.colours, look.colours);
    look.legend = v.legend;
    look.legendPlace = valueOf(kPlaces, v.legendPlace, look.legendPlace);
    look.tickNumbers = valueOf(kTicks, v.tickNumbers, look.tickNumbers);
    chartLook = look;
    if (chartControls)
        chartControls->setLook(look);
    // Applied only when both axes are fixed; with one of them automatic, neither stored range is
    // touched.
    if (!v.autoScale && !v.xRange.automatic && !v.yRange.automatic) {
        ChCoord &range = controls.normalised ? normCoord : origCoord;
        // The order is both lower ends, then both upper ends, not one axis after the other. The
        // flag set next is what workspaceSettings checks before it saves a range.
        range.setDataRange(v.xRange.from, v.yRange.from, v.xRange.to, v.yRange.to);
        (controls.normalised ? normScaled : origScaled) = true;
    }
    update();
}
