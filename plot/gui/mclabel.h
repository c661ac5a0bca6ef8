#pragma once
// A label that records the mouse over it in its own MouseC (MouseForward);
// mouse events go on to the label and its parents. Usable as a promoted
// widget in forms (header "plot/gui/mclabel.h").

#include "plot/gui/mouseforward.h"
#include "plot/mousec.h"

#include <QLabel>
#include <QString>

class McLabel : public QLabel
{
    Q_OBJECT

public:
    explicit McLabel(QWidget *parent = nullptr);

    MouseC mouseC;

    MouseC *getMouseC() { return &mouseC; }

public slots:
    void setText(QString txt);

private:
    MouseForward forward{this, mouseC, MouseForward::Events::Pass};
};
