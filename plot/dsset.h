// The pens a spectrum is drawn with in its drawing states. Kept apart from
// the spectrum model because pens belong to the GUI side (Qt Gui).
#pragma once

#include <QColor>
#include <QPen>

struct DSSet
{
    DSSet();

    QPen normal;    // ordinary state
    QPen highlight; // under the mouse or being dragged
    QPen fitLines;  // pre-edge and post-edge lines
    QPen edgeMark;  // vertical line at the edge energy
    QPen mSelected; // multi-select box checked
    QPen sSelected; // single-select button checked

    // A solid pen of the colour and width.
    static QPen pen(const QColor &color, int width);
};
