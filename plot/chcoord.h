#pragma once
// The mapping of one chart (ChartMapping: screen rectangle, plot rectangle
// and data range) with the state of an interactive chart: which axes were
// set explicitly or zoomed. Attached to a MouseC it pans (Shift + left drag
// by default), zooms with the wheel and zooms to a right-dragged rectangle.

#include "plot/chartmapping.h"
#include "plot/mousec.h"

#include <QObject>
#include <QPointer>

class ChCoord : public QObject, public ChartMapping
{
    Q_OBJECT

public:
    explicit ChCoord(QObject *parent = nullptr);

    // Mouse controller whose signals drive the interactive slots; not owned.
    // Guarded: it reads as null once that controller is destroyed.
    QPointer<MouseC> mouse;
    bool wheelZoom = true;
    int panCode = 1; // mouse code of the panning drag: left button with Shift
    bool xFixed = false;
    bool yFixed = false;

    void setMouse(MouseC *m);
    // The range setters mark the axes they set as fixed.
    void setDataRange(double x0, double y0, double x1, double y1);
    void setXRange(double x0, double x1);
    void setYRange(double y0, double y1);

    // Mouse code of a button and modifiers: left 0..7, right 8..15 by the
    // combination of Shift, Ctrl and Alt, any other button 16.
    static int mouseCode(int button, int modifiers);
    // Code of the latest press of the attached mouse; -1 without a mouse.
    int pressCode() const;

signals:
    void updated();
    void nowPos(double x, double y);
    void newVLines();

public slots:
    void clearScale();
    void mMoved();
    void mPressed();
    void mReleased();
    void mDClicked();
    void wheelMoved(int step);
};
