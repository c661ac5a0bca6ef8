#pragma once
// Data-to-pixel mapping of one chart: the screen rectangle (the whole
// drawing area), the plot rectangle (the screen less margins) and the data
// range shown in the plot rectangle, each axis mapped linearly on its own.
// A plain value: the chart painter lays a chart out with it alone; ChCoord
// adds mouse panning and zooming on top of it.

struct ChartMapping
{
    // Screen rectangle: first and second vertical edge (x), first and second
    // horizontal edge (y). The edges are not ordered; a chart whose y grows
    // upwards passes the bottom row as sy0.
    double sx0 = 0, sx1 = 1, sy0 = 0, sy1 = 1;
    // Plot rectangle, same convention.
    double px0 = 0, px1 = 1, py0 = 0, py1 = 1;
    // Data range: x0 maps to px0, x1 to px1, y0 to py0, y1 to py1.
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;

    double screenEdgeZone = 0.1; // fraction of the screen rectangle
    double plotEdgeZone = 0.1;   // fraction of the plot rectangle
    double marginX0 = 0.1;       // at the sx0 side, fraction of the width
    double marginX1 = 0.05;      // at the sx1 side
    double marginY1 = 0.05;      // at the sy1 side, fraction of the height
    double marginY0 = 0.1;       // at the sy0 side

    // Sets the screen rectangle and the plot rectangle to the same edges.
    void setScreenRect(double x0, double y0, double x1, double y1);
    void setPlotRect(double x0, double y0, double x1, double y1);
    // The plot rectangle from the screen rectangle less the four margins,
    // each truncated to whole pixels.
    void applyMargins();

    double toScreenX(double x) const;
    double toScreenY(double y) const;
    double toScreenDX(double dx) const;
    double toScreenDY(double dy) const;
    double toDataX(double sx) const;
    double toDataY(double sy) const;
    double toDataOffsetX(double sx) const;
    double toDataOffsetY(double sy) const;
    double toDataXClamped(double sx) const;
    double toDataYClamped(double sy) const;
    double toDataDX(double dsx) const;
    double toDataDY(double dsy) const;

    bool nearPlotEdgeX(double sx) const;
    bool nearPlotEdgeY(double sy) const;
    bool nearScreenEdgeX(double sx) const;
    bool nearScreenEdgeY(double sy) const;

    // Axis ticks for the interval between a and b: ticks are first,
    // first + step, ... up to last. For an interval that has no usable width
    // (zero, infinite, NaN, or too narrow to step through at its magnitude)
    // step is 0 and first > last, so that a loop over the ticks draws none;
    // callers check step before looping.
    static void tickRange(double a, double b, double &step, double &first, double &last);
};
