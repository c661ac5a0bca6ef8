// The whole run of the application, from the command line to the end of the
// event loop. `started`, when given, is called once the main window and the
// viewer are shown, just before the event loop runs.
#pragma once

#include <QRect>

#include <functional>

class Searcher;
class QWidget;

int runApplication(int argc, char **argv, const std::function<void(Searcher &)> &started = {});

// Places the main window and the viewer inside `available` (a screen's
// available area), side by side: each is shrunk to fit where its layout
// allows; only when even their narrowest widths do not fit does the viewer
// overlap the main window's right side.
void placeWindows(QWidget &mainWindow, QWidget &viewer, const QRect &available);
