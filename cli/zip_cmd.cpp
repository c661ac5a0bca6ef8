#include "cli/commands.h"
// zip-list: being built
int runZipList(const QStringList &) { err() << "zip-list: not built yet\n"; return 2; }
QString zipHelp() { return QString(); }
