// A normalised spectrum written as an XDI file ("# XDI/1.0" header), the
// format in which the command-line tool (normalize --write) and the
// window's "Save normalised spectra..." hand normalised curves to other
// programs. Every number is written in its shortest form that reads back
// as the same double; energies are in eV.
//
// Header fields: Element.symbol and Element.edge when known; under the
// Kestix namespace the source file, e0_eV (edge found, on the energies of column 1),
// edge_step (post-edge minus pre-edge line at e0), pre_edge_eV and
// post_edge_eV (the fitted regions, "from to", within the data), method
// ("adaptive", "standard" or "short-scan"), pre_edge_line and
// post_edge_line (their forms: "victoreen", "line", "level"), the settings
// a user fixed (e0_set_eV, pre_edge_set_eV and post_edge_set_eV relative to
// e0, edge_step_set), shift_eV and calibration_shift_eV (the part of the
// shift that calibrates the energies, when there is one), then the facts'
// own fields. Columns: 1 energy in eV as shown (stored energy minus shift),
// 2 the normalised absorption, 3 the absorption as read.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class XafsSpectrum;

struct XdiFacts
{
    QString element; // "Cu", or empty when not known
    QString edge;    // "K", or empty
    QString source;  // the file the spectrum was read from
    QString creator; // the program, e.g. "kestix-xafs/0.1.0"
    // Further header fields, ("Kestix.merged_from", "a.xdi b.xdi"), in order.
    QList<QPair<QString, QString>> fields;
};

// The XDI text of `s`, which must be normalised (s.normalised).
QByteArray normalisedXdi(const XafsSpectrum &s, const XdiFacts &facts);

// Writes normalisedXdi to `path`; false, with the reason in `error`, when
// the spectrum is not normalised or the file cannot be written.
bool saveNormalisedXdi(const QString &path, const XafsSpectrum &s, const XdiFacts &facts, QString *error = nullptr);

// File names for the XDI files of spectra named `bases` (a file name each),
// all written into one folder: each base with ".norm.xdi" added; a base
// that comes again gets "-2", "-3", ... before the suffix, in order, so
// that no two spectra are written to one file.
QStringList uniqueXdiNames(const QStringList &bases);
