/*
 * Builds the window's child widgets from the generated form on construction.
 */
#include "spectrum/viewer.h"

Viewer::Viewer(QWidget *parent) : QFrame(parent)
{
    setupUi(this);
}
