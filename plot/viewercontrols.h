// The viewer's controls as a value: its check boxes, the numbers of its
// fields and the edge chosen, which the viewer's form edits and a workspace
// keeps.
#pragma once

#include <QString>

struct ViewerControls
{
    bool xanes = true;
    bool normalised = true;
    bool shiftBy = true;
    bool autoScale = true;
    bool onlySMSelected = false;
    bool onlyTargetEdge = true;
    double edgeEv = 9000.0;
    double beforeEv = 50.0;
    double afterEv = 150.0;
    double shiftByVal = 0.2;
    double edgeTh = 0.9;
    QString targetEdge; // "Cu K"; empty: none chosen

    bool operator==(const ViewerControls &o) const
    {
        return xanes == o.xanes && normalised == o.normalised && shiftBy == o.shiftBy && autoScale == o.autoScale &&
            onlySMSelected == o.onlySMSelected && onlyTargetEdge == o.onlyTargetEdge && edgeEv == o.edgeEv &&
            beforeEv == o.beforeEv && afterEv == o.afterEv && shiftByVal == o.shiftByVal && edgeTh == o.edgeTh &&
            targetEdge == o.targetEdge;
    }
};
