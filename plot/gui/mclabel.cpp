#include "plot/gui/mclabel.h"

McLabel::McLabel(QWidget *parent) : QLabel(parent)
{
    setMouseTracking(true);
}

void McLabel::setText(QString txt)
{
    QLabel::setText(txt);
}

void McLabel::mouseMoveEvent(QMouseEvent *e)
{
    mouseC.recordMove(e);
    update();
    QLabel::mouseMoveEvent(e);
}

void McLabel::mousePressEvent(QMouseEvent *e)
{
    if (!inDoubleClick) {
        mouseC.recordPress(e);
        update();
    }
    QLabel::mousePressEvent(e);
}

void McLabel::mouseReleaseEvent(QMouseEvent *e)
{
    mouseC.recordRelease(e);
    update();
    QLabel::mouseReleaseEvent(e);
}

void McLabel::mouseDoubleClickEvent(QMouseEvent *e)
{
    mouseC.recordDoubleClick(e);
    update();
    inDoubleClick = true;
    QWidget::mouseDoubleClickEvent(e);
    inDoubleClick = false;
}

void McLabel::wheelEvent(QWheelEvent *e)
{
    mouseC.recordWheel(e);
    update();
    QWidget::wheelEvent(e);
}

void McLabel::enterEvent(QEnterEvent *e)
{
    mouseC.recordEnter();
    update();
    QWidget::enterEvent(e);
}

void McLabel::leaveEvent(QEvent *e)
{
    mouseC.recordLeave();
    update();
    QWidget::leaveEvent(e);
}
