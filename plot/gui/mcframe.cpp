/*
 * Paints the frame, then lets the slots of draw paint over it.
 */
#include "plot/gui/mcframe.h"

McFrame::McFrame(QWidget *parent) : QFrame(parent)
{ }

void McFrame::paintEvent(QPaintEvent *e)
{
    QFrame::paintEvent(e);
    QPainter p(this);
    emit draw(&p);
}
