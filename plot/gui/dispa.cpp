#include "plot/gui/dispa.h"

DispA::DispA(QWidget *parent) : QFrame(parent), background(255, 255, 255)
{
    setFrameShape(QFrame::StyledPanel);
    coord.setMouse(&mouseC);
}

void DispA::paintEvent(QPaintEvent *)
{
    // The frame itself is not painted: the background covers the widget.
    QPainter p(this);
    p.fillRect(rect(), background);
    coord.setScreenRect(0, height(), width(), 0);
    emit drawImage1(&p);
    emit drawImage2(&p);
}
