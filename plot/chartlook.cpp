#include "plot/chartlook.h"

void ChartLook::applyTo(ChartSettings &s, const QLocale &uiLocale) const
{
    if (s.display != ChartSettings::Display::Read) {
        switch (view) {
        case View::Normalised:
            s.display = ChartSettings::Display::Normalised;
            break;
        case View::Derivative:
            s.display = ChartSettings::Display::Derivative;
            break;
        case View::Difference:
            s.display = ChartSettings::Display::Difference;
            break;
        }
    }
    s.colours = colours;
    s.legend = legend;
    s.legendPlace = legendPlace;
    s.tickNumbers = tickNumbers;
    s.locale = uiLocale;
    // The target drawn first, below the others, so that it stays in sight
    // under a stack of many.
    s.targetFirst = true;
}
