// Sub-commands of kestix-xafs. Each gets the words after its own name and
// returns the process exit code: 0 every input handled, 1 some input failed,
// 2 usage error. Each module also contributes its part of --help.
#pragma once

#include <QString>
#include <QStringList>
#include <QTextStream>

int runElement(const QStringList &args);      // element SYMBOL|Z
int runEdgesNear(const QStringList &args);    // edges-near ENERGY_EV [HALFWIDTH_EV]
int runNormalize(const QStringList &args);    // normalize [...] FILE...
int runCompare(const QStringList &args);      // compare [...] TARGET FILE...
int runLcf(const QStringList &args);          // lcf [...] SAMPLE REFERENCE...
int runZipList(const QStringList &args);      // zip-list ARCHIVE
int runSearch(const QStringList &args);       // search [...]: the repository search pipeline

QString elementsHelp();
QString spectraHelp();
QString lcfHelp();
QString zipHelp();
QString searchHelp();

// The shortest text that reads back as the same number.
QString shortest(double v);

// `text` as a number; false when it is none or not finite.
bool toNumber(const QString &text, double &value);

// A tab-separated cell: tabs, line ends and other control characters of
// text that comes from outside are written as escapes (\t, \n, \r, \xNN).
QString tsvCell(const QString &text);

// Shared output streams (UTF-8, flushed at exit).
QTextStream &out();
QTextStream &err();
