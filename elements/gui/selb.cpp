/*
 * A checkable button that adds its number to mouse signals, reporting moves just while unchecked.
 */
#include "elements/gui/selb.h"

#include <QMouseEvent>

SelB::SelB(QWidget *parent, const QString &text) : QPushButton(parent)
{
    if (!text.isEmpty())
        setText(text);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCheckable(true);
    setChecked(false);
    // Without tracking, Qt sends move events only while a mouse button is held.
    setMouseTracking(true);
}

void SelB::mouseMoveEvent(QMouseEvent *e)
{
    QPushButton::mouseMoveEvent(e);
    if (!isChecked())
        emit pointed(no);
}

void SelB::mousePressEvent(QMouseEvent *e)
{
    QPushButton::mousePressEvent(e);
    emit pressed(no, e);
}
