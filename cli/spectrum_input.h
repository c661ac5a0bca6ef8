// Data files as normalize, compare and plot read and set them up: options
// shared by those commands and one input file with what became of it
// (cli/spectra_cmd.cpp), and how the words of a command become its inputs
// (cli/project_input.cpp).
#pragma once

#include "cli/cmdline.h"
#include "elements/xraydata.h"
#include "spectrum/ranking.h"
#include "spectrum/spectrum.h"
#include "spectrum/xdi.h"
#include "work/methods.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

struct SpectrumOptions
{
    bool hasEdge = false;
    double edgeEnergy = 0.0;
    QString writeDir;
    double before = 50.0;
    double after = 150.0;
    ColumnRule columns = ColumnRule::Labels;
    NormalisationMode normalisation = NormalisationMode::Adaptive; // --strict: Standard
    NormalisationParameters parameters;                            // --e0, --pre, --post, --step, for every file
    QString element;                                               // --element: the element the edges are named after
    EdgeNaming naming = EdgeNaming::Preferred;
    CompareMethods methods; // alignment (with its threshold and bound) and metric
    QStringList files;
};

// The option rows every command that sets files up as normalize does takes
// (--e0, --pre, --post, --step, --element, --edge-naming, --normalisation),
// for its CommandSyntax; takeSpectrumOption reads them.
QList<OptionSyntax> normalisationOptionRows();
// Whether `name` is one of those options.
bool isNormalisationOption(const QString &name);
// Their synopsis lines and the lines of help that explain them; the line
// of help of a command that names them NORMALISATION OPTIONS.
QString normalisationOptionSynopsis();
QString normalisationOptionHelp();
QString normalisationOptionReference();

struct SpectrumInput
{
    QString path; // as named: a file, "-", or "FILE.prj:NAME" for a group of a project
    XafsSpectrum spectrum;
    bool read = false;
    QString edge;         // "Cu K", or empty
    QString error;        // why it could not be read
    QString problem;      // read, but an option could not be honoured (--element with no edge near)
    XdiMetadata metadata; // what the file says of its measurement, for the XDI files written from it
    // Opened with the inputs: the spectrum of a project's group, already
    // read (or, with `error` set, why it cannot be), which setUpInput takes
    // as it is instead of reading `path`.
    bool opened = false;
    // What files written for it are named after: its file name, "stdin"
    // for "-", "PROJECT.prj-NAME" for a group (the group's name with every
    // character other than ASCII letters, digits, '.', '_' and '-' made '_').
    QString fileName;
};

// The inputs of a command, in the order of the words that name them:
//   - a data file (or "-") is one input, read by setUpInput;
//   - an Athena project FILE.prj (by its suffix, any case) is one input per
//     group that holds mu(E), named FILE.prj:NAME (the group's unique name,
//     athena.h), in the order of the file; each group without mu(E) is said
//     on standard error, one line "COMMAND: FILE.prj:NAME: skipped: REASON";
//   - FILE.prj:NAME is that one group (NAME may hold colons and blanks; a
//     file whose whole name it is is read as that file).
// A project that cannot be read, that holds no group with mu(E), a NAME it
// does not hold and a named group without mu(E) each give one input with
// the reason in `error`, so that the command names it as any unreadable file.
std::vector<std::unique_ptr<SpectrumInput>> openInputs(const QString &command, const QStringList &words);

// Takes one parsed option of normalize, compare or plot into `o`; the
// usage error when its value is wrong, else an empty text.
QString spectrumOptionError(const QString &name, const QString &value, SpectrumOptions &o);
// The same, printing the usage error of `command`; false when there is one.
bool takeSpectrumOption(const QString &command, const QString &name, const QString &value, SpectrumOptions &o);

// Reads the spectrum of standard input as XafsSpectrum::readFile reads a
// file (at most kMaxDataTextBytes); false, with the reason in `error`, when
// it holds none or more.
bool readStandardInput(XafsSpectrum &s, QString &error);

// Reads one sample as the window reads a dropped file, with the column rule
// and normalisation of `methods`: "-" standard input, FILE.prj:NAME (or a
// project of one group) that group of an Athena project, else a data file.
// False with the reason ("no such file", "the project holds 3 groups: name
// one as FILE.prj:NAME", the reader's) when it cannot be read.
bool readSampleSpectrum(const QString &command, const QString &path, const Methods &methods, XafsSpectrum &spectrum,
                        QString &why);

// Reads in.path ("-": standard input) and sets its spectrum up for
// normalisation as normalize does.
void setUpInput(SpectrumInput &in, const SpectrumOptions &o);

// The words --columns takes: labels, first-two.
QStringList columnRules();

// Makes the folder that --write names (with its parents); false, after a
// diagnostic of `command`, when it is a file or cannot be made.
bool prepareOutputFolder(const QString &command, const QString &dir);

// The facts of an XDI file written from `in` by `command`: its element and
// edge, its source ("stdin" for standard input) and its metadata.
XdiFacts xdiFactsOf(const SpectrumInput &in, const QString &command);

// The XDI file name of each input in a --write folder: the input's file
// name (SpectrumInput::fileName) with ".norm.xdi" added; when inputs share a
// file name (a/s.dat, b/s.dat), the second is s.dat-2.norm.xdi, the third
// -3, in the order given, so that no two inputs are written to one file.
QStringList xdiFileNames(const std::vector<std::unique_ptr<SpectrumInput>> &inputs);
