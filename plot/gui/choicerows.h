// The rows of the choice boxes of the chart controls and the Export dialog:
// which value each row of a box stands for, and the legend's rows (its
// places, then "none"), the same in both.
#pragma once

#include "plot/chartpainter.h"

#include <algorithm>
#include <cstddef>

namespace choicerows {

// The legend's places in the order of the boxes' rows; the row after them
// is "none".
inline constexpr ChartSettings::LegendPlace kLegendPlaces[] = {
    ChartSettings::LegendPlace::Best,       ChartSettings::LegendPlace::TopLeft,
    ChartSettings::LegendPlace::TopRight,   ChartSettings::LegendPlace::BottomLeft,
    ChartSettings::LegendPlace::BottomRight, ChartSettings::LegendPlace::Outside};
inline constexpr int kNoLegendRow = 6;

// The row of `value` (0 when it has none).
template <typename T, size_t N>
int rowOf(const T (&rows)[N], T value)
{
    for (size_t i = 0; i < N; ++i)
        if (rows[i] == value)
            return int(i);
    return 0;
}

// The value of `row`, the nearest row's when it lies outside.
template <typename T, size_t N>
T valueAt(const T (&rows)[N], int row)
{
    return rows[std::clamp(row, 0, int(N) - 1)];
}

// The legend's row of (legend shown, place), and back.
inline int legendRow(bool legend, ChartSettings::LegendPlace place)
{
    return legend ? rowOf(kLegendPlaces, place) : kNoLegendRow;
}
inline bool legendShownAt(int row)
{
    return row != kNoLegendRow;
}

} // namespace choicerows
