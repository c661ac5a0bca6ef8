// Sub-commands of kestix-xafs. Each gets the words after its own name and
// returns the process exit code (cli/output.h: 0 every input done, 1 one or
// more inputs failed, 2 usage error). Each declares its command line in a
// CommandSyntax (see cli/cmdline.h for how to add a command or an option),
// from which its --help, its entry in the overview, the man page and the
// shell completion are made.
#pragma once

#include "cli/cmdline.h"
#include "cli/output.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTextStream>

int runElement(const QStringList &args);   // element SYMBOL|Z...
int runEdgesNear(const QStringList &args); // edges-near ENERGY_EV [HALFWIDTH_EV]
int runNormalize(const QStringList &args); // normalize [...] FILE...
int runCompare(const QStringList &args);   // compare [...] TARGET FILE...
int runLcf(const QStringList &args);       // lcf [...] SAMPLE REFERENCE...
int runPca(const QStringList &args);       // pca [...] FILE...
int runZipList(const QStringList &args);   // zip-list ARCHIVE
int runSearch(const QStringList &args);    // search [...]: the repository search pipeline
int runIdentify(const QStringList &args);  // identify [...] SAMPLE: search at its edge, rank, fit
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
CommandSyntax identifySyntax();
CommandSyntax plotSyntax();
CommandSyntax calibrateSyntax();
CommandSyntax mergeSyntax();

// Every command: its name, its command line and what runs it. A new command
// is one more row of commandTable() (cli/commands.cpp).
struct CommandEntry
{
    QString name;
    CommandSyntax (*syntax)();
    int (*run)(const QStringList &args);
    bool needsGui; // paints: runs under a QApplication
};

const QList<CommandEntry> &commandTable();
// The row of `name`, or null.
const CommandEntry *findCommand(const QString &name);

// What kestix-xafs --help prints: every command of the table, the
// conventions and the exit statuses.
QString overviewHelp();

// The generated documents (kestix-xafs --generate WHAT): the man page
// kestix-xafs.1 with every command, and the bash and zsh completion, all
// from the command table (cli/manual.cpp).
QString manualPage();
QString bashCompletion();
QString zshCompletion();

// The shortest text that reads back as the same number (std::to_chars):
// 8976.626, 0.3, -18.9, 1e-07; "nan", "inf" and "-inf" for the others.
// Every number kestix-xafs prints goes through it.
QString shortest(double v);
// The same for an energy tabulated in keV, written in eV: the decimal
// point moved by three places, so 7.11326288 keV is 7113.26288 eV exactly
// as the table has it, without the rounding of a multiplication (for
// values of up to 15 digits, as the table's are).
QString keVAsEv(double keV);
// keVAsEv as the number it writes.
double keVInEv(double keV);

// `text` as a number; false when it is none or not finite.
bool toNumber(const QString &text, double &value);

// A tab-separated cell (tsvField of cli/output.h).
inline QString tsvCell(const QString &text)
{
    return tsvField(text);
}

// The bytes of a regular file as they are; "-" reads standard input (once:
// a second "-" gets nothing). Either holds at most kMaxDataTextBytes
// (256 MiB). False, with the reason in `error` (fileProblem's words: "no
// such file", "is a directory", "permission denied"; "not a regular file"
// for a FIFO or a device, which is never waited for; "larger than 256 MiB",
// "more than 256 MiB" for standard input), when it cannot be read.
bool readInputFile(const QString &path, QByteArray &bytes, QString &error);

// The name a file written for input `path` carries: its file name, or
// "stdin" for standard input ("-").
QString inputFileName(const QString &path);

// Shared output streams (UTF-8, flushed at exit). Standard output is
// written through a device that keeps the first write error, which ends
// the command with "kestix-xafs: write error: ..." and exit 1 (main.cpp).
QTextStream &out();
QTextStream &err();
