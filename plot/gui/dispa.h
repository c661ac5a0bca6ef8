#pragma once
// Drawing area of a chart. It owns a ChCoord attached to its own MouseC,
// paints its background, sets the chart's screen rectangle to its size with
// y growing upwards, and lets its owner paint in two layers (drawImage1,
// then drawImage2). Usable as a promoted widget in forms
// (header "plot/gui/dispa.h").

#include "plot/chcoord.h"
#include "plot/mousec.h"

#include <QColor>
#include <QEnterEvent>
#include <QEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

class DispA : public QFrame
{
    Q_OBJECT

public:
    explicit DispA(QWidget *parent = nullptr);

    ChCoord coord;     // screen rectangle reset on every paint; range kept
    MouseC mouseC;     // drives coord's interactive slots
    QColor background; // opaque white

    ChCoord *getCoord() { return &coord; }
    MouseC *getMouseC() { return &mouseC; }

signals:
    void drawImage1(QPainter *p);
    void drawImage2(QPainter *p);

private slots:
    void paintEvent(QPaintEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
};
