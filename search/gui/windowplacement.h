// Where the windows open: the main window and the viewer inside the screen,
// and the windows that open later beside the main window's search rows.
#pragma once

#include <QRect>

class QWidget;

// Places the main window and the viewer inside `available` (a screen's
// available area), frames included, side by side: each is shrunk to fit
// where its layout allows. When even their narrowest widths do not fit, the
// viewer goes below `keepVisible` (a widget of the main window: the last of
// the controls that must stay in sight, such as its comparison bar),
// as wide as the screen allows and as tall as the room left there, so that
// those controls and the viewer's own title bar stay reachable.
void placeWindows(QWidget &mainWindow, QWidget &viewer, const QRect &available, const QWidget *keepVisible = nullptr);

// Where the viewer goes when it cannot stand beside the main window: below
// keepVisible (the comparison row) where it is at least minHeight tall
// there, else below orBelow (the search rows, the viewer then covers the
// lists until the main window is raised); and always above keepClearBelow
// (the status line), so that the main window's messages stay in sight.
struct ViewerBelow
{
    const QWidget *keepVisible = nullptr;
    const QWidget *orBelow = nullptr;
    const QWidget *keepClearBelow = nullptr;
    int minHeight = 0; // the viewer's, frame excluded
};
void placeWindows(QWidget &mainWindow, QWidget &viewer, const QRect &available, const ViewerBelow &below);

// Places a window that opens later (log area, periodic table) inside
// `available`, its frame top just below `keepVisible` (a widget of the main
// window, such as its button row), so that it never covers the main
// window's search rows: right of the main window where it fits there (it
// then covers neither list), else with its left edge on the main window's.
void placeBelow(QWidget &w, QWidget &mainWindow, const QWidget *keepVisible, const QRect &available);
