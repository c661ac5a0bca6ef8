// The whole run of the application, from the command line to the end of the
// event loop. `started`, when given, is called once the main window and the
// viewer are shown, just before the event loop runs.
#pragma once

#include <functional>

class Searcher;

int runApplication(int argc, char **argv, const std::function<void(Searcher &)> &started = {});
