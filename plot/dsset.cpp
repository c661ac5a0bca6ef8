/*
 * Starts all six pens alike, black and one wide, so the states look identical until reassigned.
 */
#include "plot/dsset.h"

DSSet::DSSet()
    : normal(pen(Qt::black, 1)),
      highlight(pen(Qt::black, 1)),
      fitLines(pen(Qt::black, 1)),
      edgeMark(pen(Qt::black, 1)),
      mSelected(pen(Qt::black, 1)),
      sSelected(pen(Qt::black, 1))
{ }

QPen DSSet::pen(const QColor &color, int width)
{
    return QPen(color, width);
}
