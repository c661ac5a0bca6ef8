// Data files as normalize, compare and plot read and set them up: options
// shared by those commands and one input file with what became of it
// (cli/spectra_cmd.cpp).
#pragma once

#include "cli/cmdline.h"
#include "spectrum/ranking.h"
#include "spectrum/spectrum.h"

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
    QString edge;  // "Cu K", or empty
    QString error; // why it could not be read
};

// Takes one parsed option of normalize, compare or plot into `o`. False
// (after a message naming `command`) when its value is wrong.
bool takeSpectrumOption(const QString &command, const QString &name, const QString &value, SpectrumOptions &o);

// Reads the spectrum of standard input as XafsSpectrum::readFile reads a
// file (at most kMaxDataTextBytes); false, with the reason in `error`, when
// it holds none or more.
bool readStandardInput(XafsSpectrum &s, QString &error);

// Reads in.path ("-": standard input) and sets its spectrum up for
// normalisation as normalize does.
void setUpInput(SpectrumInput &in, const SpectrumOptions &o);
