// Widths of short entry fields from their font: a field that a form gives a
// fixed narrow width clips its text in a larger font or another style.
#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// The width `field` needs to show `sample` whole, frame and text margins
// included, in its own font and style.
int fieldWidthFor(const QLineEdit *field, const QString &sample);

// Widens `field` so that `sample` (its longest usual text) shows whole: its
// minimum width becomes fieldWidthFor(field, sample), and its maximum width
// is raised to that when it was smaller. A field wide enough stays as it is.
void fitFieldTo(QLineEdit *field, const QString &sample);

// Raises the maximum width of every button under `root` whose form caps it
// below the width its text needs (a longer translation, a larger font).
void unclipButtons(QWidget *root);
