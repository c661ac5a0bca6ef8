// Data files as normalize, compare and plot read and set them up: options
// shared by those commands and one input file with what became of it
// (cli/spectra_cmd.cpp).
#pragma once

#include "cli/cmdline.h"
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
    bool strict = false;    // the standard normalisation only
    CompareMethods methods; // alignment (with its threshold and bound) and metric
    QStringList files;
};

struct SpectrumInput
{
    QString path;
    XafsSpectrum spectrum;
    bool read = false;
    QString edge;          // "Cu K", or empty
    QString error;         // why it could not be read
    XdiMetadata metadata;  // what the file says of its measurement, for the XDI files written from it
};

// Takes one parsed option of normalize, compare or plot into `o`; the
// usage error when its value is wrong, else an empty text.
QString spectrumOptionError(const QString &name, const QString &value, SpectrumOptions &o);
// The same, printing the usage error of `command`; false when there is one.
bool takeSpectrumOption(const QString &command, const QString &name, const QString &value, SpectrumOptions &o);

// Reads the spectrum of standard input as XafsSpectrum::readFile reads a
// file (gzip unpacked, line ends taken as in text mode); false, with the
// reason in `error`, when it holds none.
bool readStandardInput(XafsSpectrum &s, QString &error);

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
