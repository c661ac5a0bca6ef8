// Data files as normalize, compare and plot read and set them up: options
// shared by those commands and one input file with what became of it
// (cli/spectra_cmd.cpp).
#pragma once

#include "cli/cmdline.h"
#include "elements/xraydata.h"
#include "spectrum/ranking.h"
#include "spectrum/spectrum.h"
#include "spectrum/xdi.h"

#include <QString>
#include <QStringList>

struct SpectrumOptions
{
    bool hasEdge = false;
    double edgeEnergy = 0.0;
    QString writeDir;
    double before = 50.0;
    double after = 150.0;
    ColumnRule columns = ColumnRule::Labels;
    NormalisationMode normalisation = NormalisationMode::Adaptive; // --strict: Standard
    NormalisationParameters parameters; // --e0, --pre, --post, --step, for every file
    QString element;                    // --element: the element the edges are named after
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
// Their synopsis lines and the lines of help that explain them.
QString normalisationOptionSynopsis();
QString normalisationOptionHelp();

struct SpectrumInput
{
    QString path;
    XafsSpectrum spectrum;
    bool read = false;
    QString edge;    // "Cu K", or empty
    QString error;   // why it could not be read
    QString problem; // read, but an option could not be honoured (--element with no edge near)
};

// Takes one parsed option of normalize, compare or plot into `o`. False
// (after a message naming `command`) when its value is wrong.
bool takeSpectrumOption(const QString &command, const QString &name, const QString &value, SpectrumOptions &o);

// Reads the spectrum of standard input as XafsSpectrum::readFile reads a
// file (gzip unpacked, line ends taken as in text mode); false, with the
// reason in `error`, when it holds none.
bool readStandardInput(XafsSpectrum &s, QString &error);

// Reads in.path ("-": standard input) and sets its spectrum up for
// normalisation as normalize does.
void setUpInput(SpectrumInput &in, const SpectrumOptions &o);

// The XDI file name of each input in a --write folder: the input's file
// name with ".norm.xdi" added ("stdin" for "-"); when inputs share a file
// name (a/s.dat, b/s.dat), the second is s.dat-2.norm.xdi, the third -3, in
// the order given, so that no two inputs are written to one file.
QStringList xdiFileNames(const QStringList &files);
// The header facts of an input's XDI file: its element and edge, the file
// it came from, the program.
XdiFacts xdiFacts(const SpectrumInput &in);
