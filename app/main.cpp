// kestixXAFS: reads the command line and configuration, chooses the interface
// language, opens the main window and the viewer, and runs until the main
// window is closed.
#include "app/application.h"

int main(int argc, char **argv)
{
    return runApplication(argc, argv);
}
