/*
 * Accepts each drag as it enters, since Qt delivers a drop only to a widget that accepted the
 * drag.
 */
#include "plot/gui/droparea.h"

#include <QMimeData>

DropArea::DropArea(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
}

void DropArea::dragEnterEvent(QDragEnterEvent *e)
{
    e->acceptProposedAction();
}

void DropArea::dropEvent(QDropEvent *e)
{
    const QMimeData *data = e->mimeData();
    e->acceptProposedAction();
    emit dropped(data ? data->urls() : QList<QUrl>());
}
