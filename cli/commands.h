// Sub-commands of kestix-xafs. Each gets the words after its own name and
// returns the process exit code: 0 every input handled, 1 some input failed,
// 2 usage error. Each declares its command line in a CommandSyntax (see
// cli/cmdline.h for how to add a command or an option), which its --help
// and its entry in the overview print.
#pragma once

#include "cli/cmdline.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

int runElement(const QStringList &args);   // element SYMBOL|Z
int runEdgesNear(const QStringList &args); // edges-near ENERGY_EV [HALFWIDTH_EV]
int runNormalize(const QStringList &args); // normalize [...] FILE...
int runCompare(const QStringList &args);   // compare [...] TARGET FILE...
int runLcf(const QStringList &args);       // lcf [...] SAMPLE REFERENCE...
int runPca(const QStringList &args);       // pca [...] FILE...
int runZipList(const QStringList &args);   // zip-list ARCHIVE
int runSearch(const QStringList &args);    // search [...]: the repository search pipeline
int runPlot(const QStringList &args);      // plot --output FILE [...] FILE...: a chart as the viewer paints it
int runCalibrate(const QStringList &args); // calibrate (--reference REF | --to-edge) [...] FILE...
int runMerge(const QStringList &args);     // merge --output FILE [...] FILE FILE...

CommandSyntax elementSyntax();
CommandSyntax edgesNearSyntax();
CommandSyntax normalizeSyntax();
CommandSyntax compareSyntax();
CommandSyntax lcfSyntax();
CommandSyntax pcaSyntax();
CommandSyntax zipListSyntax();
CommandSyntax searchSyntax();
CommandSyntax plotSyntax();
CommandSyntax calibrateSyntax();
CommandSyntax mergeSyntax();

// The shortest text that reads back as the same number (std::to_chars):
// 8976.626, 0.3, -18.9, 1e-07; "nan", "inf" and "-inf" for the others.
// Every number kestix-xafs prints goes through it.
QString shortest(double v);
// The same for an energy tabulated in keV, written in eV: the decimal
// point moved by three places, so 7.11326288 keV is 7113.26288 eV exactly
// as the table has it, without the rounding of a multiplication (for
// values of up to 15 digits, as the table's are).
QString keVAsEv(double keV);

// `text` as a number; false when it is none or not finite.
bool toNumber(const QString &text, double &value);

// A tab-separated cell: tabs, line ends and other control characters of
// text that comes from outside are written as escapes (\t, \n, \r, \xNN).
QString tsvCell(const QString &text);

// The bytes of a file as they are; "-" reads standard input (once: a second
// "-" gets nothing). False, with the reason in `error`, when it cannot be read.
bool readInputFile(const QString &path, QByteArray &bytes, QString &error);

// Shared output streams (UTF-8, flushed at exit).
QTextStream &out();
QTextStream &err();
