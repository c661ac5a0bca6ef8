#pragma once
// A label that records the mouse over it in its own MouseC. Usable as a
// promoted widget in forms (header "plot/gui/mclabel.h").

#include "plot/mousec.h"

#include <QEnterEvent>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QString>
#include <QWheelEvent>

class McLabel : public QLabel
{
    Q_OBJECT

public:
    explicit McLabel(QWidget *parent = nullptr);

    MouseC mouseC;

    MouseC *getMouseC() { return &mouseC; }

public slots:
    void setText(QString txt);

private slots:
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
