/*
 * Hands the text to QLabel unchanged; setText here hides QLabel's own, which is not virtual.
 */
#include "plot/gui/mclabel.h"

McLabel::McLabel(QWidget *parent) : QLabel(parent)
{ }

void McLabel::setText(QString txt)
{
    QLabel::setText(txt);
}
