#pragma once
// Drop target for local files. Every drag is accepted; a drop emits the
// dragged URLs in the order the drag carried them (an empty list when the
// data carries none, for example plain text). Usable as a promoted widget
// in forms (header "plot/gui/droparea.h").

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QUrl>
#include <QWidget>

class DropArea : public QWidget
{
    Q_OBJECT

public:
    explicit DropArea(QWidget *parent = nullptr);

signals:
    void dropped(QList<QUrl> urls);

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;
};
