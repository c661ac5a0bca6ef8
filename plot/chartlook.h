// How the viewer's chart looks, as its controls set it: the display of the
// normalised curves (themselves, their first derivative or their difference
// from the target), the colours (the lists' state colours or one colour per
// curve), the legend and its place, and how tick labels write numbers.
#pragma once

#include "plot/chartpainter.h"

#include <QLocale>

struct ChartLook
{
    enum class View {
        Normalised, // the normalised curves
        Derivative, // their first derivative
        Difference  // each less the target's
    };
    View view = View::Normalised; // with normalised display on; read display shows the curves as read
    ChartSettings::Colours colours = ChartSettings::Colours::States;
    bool legend = true;
    ChartSettings::LegendPlace legendPlace = ChartSettings::LegendPlace::Best;
    ChartSettings::TickNumbers tickNumbers = ChartSettings::TickNumbers::Grouped;

    bool operator==(const ChartLook &o) const
    {
        return view == o.view && colours == o.colours && legend == o.legend && legendPlace == o.legendPlace &&
               tickNumbers == o.tickNumbers;
    }
    bool operator!=(const ChartLook &o) const { return !(*this == o); }

    // Sets `s` as the look has it; a normalised display becomes the view's,
    // read display stays. Tick numbers in the locale take `uiLocale`.
    void applyTo(ChartSettings &s, const QLocale &uiLocale) const;
};
