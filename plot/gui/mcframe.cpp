#include "plot/gui/mcframe.h"

McFrame::McFrame(QWidget *parent) : QFrame(parent)
{
    setMouseTracking(true);
}

void McFrame::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    emit draw(&p);
}

void McFrame::mouseMoveEvent(QMouseEvent *e)
{
    mouseC.recordMove(e);
    update();
    QWidget::mouseMoveEvent(e);
}

void McFrame::mousePressEvent(QMouseEvent *e)
{
    if (!inDoubleClick) {
        mouseC.recordPress(e);
        update();
    }
    QWidget::mousePressEvent(e);
}

void McFrame::mouseReleaseEvent(QMouseEvent *e)
{
    mouseC.recordRelease(e);
    update();
    QWidget::mouseReleaseEvent(e);
}

void McFrame::mouseDoubleClickEvent(QMouseEvent *e)
{
    mouseC.recordDoubleClick(e);
    update();
    inDoubleClick = true;
    QWidget::mouseDoubleClickEvent(e);
    inDoubleClick = false;
}

void McFrame::wheelEvent(QWheelEvent *e)
{
    mouseC.recordWheel(e);
    update();
    QWidget::wheelEvent(e);
}

void McFrame::enterEvent(QEnterEvent *e)
{
    mouseC.recordEnter();
    update();
    QWidget::enterEvent(e);
}

void McFrame::leaveEvent(QEvent *e)
{
    mouseC.recordLeave();
    update();
    QWidget::leaveEvent(e);
}
