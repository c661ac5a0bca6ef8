#pragma once
// A frame that records the mouse over it in its own MouseC (MouseForward)
// and lets its owner paint on top of the frame through draw. Mouse events go
// on to the frame's own handlers afterwards, so they also reach the parent
// widgets. Usable as a promoted widget in forms (header "plot/gui/mcframe.h").

#include "plot/gui/mouseforward.h"
#include "plot/mousec.h"

#include <QFrame>
#include <QPaintEvent>
#include <QPainter>

class McFrame : public QFrame
{
    Q_OBJECT

public:
    explicit McFrame(QWidget *parent = nullptr);

    MouseC mouseC;

    MouseC *getMouseC() { return &mouseC; }

signals:
    void draw(QPainter *p);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    MouseForward forward{this, mouseC, MouseForward::Events::Pass};
};
