#pragma once
// Drawing area of a chart. It owns a ChCoord attached to its own MouseC,
// which records the mouse over it (MouseForward: the events end here, and
// the chart stands still while Alt is held), paints its background, sets
// the chart's screen rectangle to its size with y growing upwards, and lets
// its owner paint in two layers (drawImage1, then drawImage2). Usable as a
// promoted widget in forms (header "plot/gui/dispa.h").

#include "plot/chcoord.h"
#include "plot/gui/mouseforward.h"
#include "plot/mousec.h"

#include <QColor>
#include <QFrame>
#include <QPaintEvent>
#include <QPainter>

class DispA : public QFrame
{
    Q_OBJECT

public:
    explicit DispA(QWidget *parent = nullptr);

    ChCoord coord;     // screen rectangle reset on every paint; range kept
    MouseC mouseC;     // drives coord's interactive slots
    QColor background; // opaque white

    ChCoord *getCoord() { return &coord; }
    MouseC *getMouseC() { return &mouseC; }

signals:
    void drawImage1(QPainter *p);
    void drawImage2(QPainter *p);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    MouseForward forward{this, mouseC, MouseForward::Events::Take};
};
