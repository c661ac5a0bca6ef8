#include "cli/commands.h"
// element look-ups: being built
int runElement(const QStringList &) { err() << "element: not built yet\n"; return 2; }
int runEdgesNear(const QStringList &) { err() << "edges-near: not built yet\n"; return 2; }
QString elementsHelp() { return QString(); }
