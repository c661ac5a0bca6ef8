// The application's whole start (command line, configuration, X-ray table,
// main window and viewer shown), ended at its first idle moment: the first
// time the event loop would wait for an event, every window is up and
// answers. The process leaves at once, without the teardown, so that a run
// measures what the user waits for.
#include "app/application.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    return runApplication(argc, argv, [](Searcher &) {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, []() {
            std::fflush(stdout);
            std::_Exit(0);
        });
    });
}
