// Colour helpers for style sheets of the form
// "background-color: rgb(R, G, B);", used by the element buttons and the viewer.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

// True when `s` contains "background-color: rgb(" (case-sensitive).
bool isRgbStyle(const QString &s);

// "background-color: rgb(R, G, B);" from a colour, e.g. rgb(255, 170, 255).
QString rgbStyleOf(const QColor &c);
// The same from v[0], v[1], v[2]; a missing component is written as 0.
QString rgbStyleOf(const QList<int> &v);

// The three integers between "background-color: rgb(" and the next ")";
// always three values, 0 for parts that are missing or not numbers.
QList<int> parseRgbStyle(const QString &s);

// The parsed triple as a colour; invalid when a component is outside 0..255.
QColor colorOfStyle(const QString &s);

// Each component times f (truncated, limited to 0..255) when `s` is an rgb
// style; any other text is returned unchanged.
QString scaleStyle(const QString &s, double f);
