#include "cli/commands.h"
// spectrum commands: being built
int runNormalize(const QStringList &) { err() << "normalize: not built yet\n"; return 2; }
int runCompare(const QStringList &) { err() << "compare: not built yet\n"; return 2; }
QString spectraHelp() { return QString(); }
