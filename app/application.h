// The whole run of the application, from the command line to the end of the
// event loop. `started`, when given, is called once the main window and the
// viewer are shown, just before the event loop runs.
#pragma once

#include <QRect>

#include <functional>

class Searcher;
class QWidget;

int runApplication(int argc, char **argv, const std::function<void(Searcher &)> &started = {});

// Shows the main window and the viewer inside `available` (a screen's
// available area): the main window is shrunk to fit where its layout allows
// and kept on the screen; the viewer goes to its right when there is room,
// otherwise it is moved left until its right edge is on the screen.
void placeWindows(QWidget &mainWindow, QWidget &viewer, const QRect &available);
