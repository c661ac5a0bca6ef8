#pragma once
// A frame that records the mouse over it in its own MouseC and lets its
// owner paint on top of the frame through draw. Mouse events go on to the
// base handler afterwards, so they also reach the parent widgets. Usable as
// a promoted widget in forms (header "plot/gui/mcframe.h").

#include "plot/mousec.h"

#include <QEnterEvent>
#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

class McFrame : public QFrame
{
    Q_OBJECT

public:
    explicit McFrame(QWidget *parent = nullptr);

    MouseC mouseC;

    MouseC *getMouseC() { return &mouseC; }

signals:
    void draw(QPainter *p);

private slots:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    // QWidget's double-click handler passes the event on to mousePressEvent;
    // that press belongs to the double click and is not recorded again.
    bool inDoubleClick = false;
};
