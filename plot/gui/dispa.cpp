#include "plot/gui/dispa.h"

DispA::DispA(QWidget *parent) : QFrame(parent), background(255, 255, 255)
{
    setFrameShape(QFrame::StyledPanel);
    setMouseTracking(true);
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

void DispA::mouseMoveEvent(QMouseEvent *e)
{
    // While Alt was held at the previous event the chart stands still.
    if (mouseC.modifiers & Qt::AltModifier)
        return;
    mouseC.recordMove(e);
    update();
}

void DispA::mousePressEvent(QMouseEvent *e)
{
    mouseC.recordPress(e);
    update();
}

void DispA::mouseReleaseEvent(QMouseEvent *e)
{
    mouseC.recordRelease(e);
    update();
}

void DispA::mouseDoubleClickEvent(QMouseEvent *e)
{
    mouseC.recordDoubleClick(e);
    update();
}

void DispA::wheelEvent(QWheelEvent *e)
{
    mouseC.recordWheel(e);
    update();
}

void DispA::enterEvent(QEnterEvent *)
{
    mouseC.recordEnter();
    update();
}

void DispA::leaveEvent(QEvent *)
{
    mouseC.recordLeave();
    update();
}
