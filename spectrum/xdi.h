// XDI files (XAS Data Interchange, "# XDI/1.0" header), the format in which
// kestix-xafs (normalize --write, lcf --write) and the window's "Save
// normalised spectra..." hand curves to other programs. Every number is
// written in its shortest form that reads back as the same double, whatever
// the locale; energies are in eV.
//
// The header, in this order (xdiHeader):
//   # XDI/1.0 kestixXAFS/<version>
//   # Column.N: name [unit]            dictionary names where one applies
//   # Element.symbol, # Element.edge   when the edge is known
//   # Mono./Facility./Beamline./Sample./Scan./Detector. fields carried from
//                                      the input (XdiMetadata), among them
//                                      Mono.d_spacing when the input gives
//                                      it; left out when it is not known
//   # kestixXAFS.KEY: value            this program's own fields (the family
//                                      is the application token of line 1)
//   # ///                              then the user comment lines
//   #----
//   # name name ...                    the column labels
// then one line per point, the values separated by tabs.
//
// The normalised spectrum (normalisedXdi): columns energy (eV, as shown:
// stored energy minus shift), the normalised absorption and the absorption
// as read, named normtrans/mutrans, normfluor/mufluor or normrefer/murefer
// when the measurement is known, else norm and mu; under kestixXAFS. the
// program, the source file ("stdin" for standard input), e0_eV (edge
// found, on the energies of column 1), edge_step (post-edge minus pre-edge
// line at e0), pre_edge_eV and post_edge_eV (the fitted regions, "from
// to", within the data), method ("adaptive", "standard" or "short-scan"),
// pre_edge_line and post_edge_line (their forms: "victoreen", "line",
// "level"), the settings a user fixed (e0_set_eV, pre_edge_set_eV and
// post_edge_set_eV relative to e0, edge_step_set), shift_eV and
// calibration_shift_eV (the part of the shift that calibrates the
// energies, when there is one), then the facts' own fields.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class XafsSpectrum;
struct ColumnChoice;

// The family of this program's own fields and the application token of the
// version line.
extern const char *const kXdiNamespace; // "kestixXAFS"

// How the absorption was measured, as far as the input says.
enum class Measurement { Unknown, Transmission, Fluorescence, Reference };

// One header field, "Family.key: value".
struct XdiField
{
    QString family; // "Mono"
    QString key;    // "d_spacing"
    QString value;
};

// What a data file says of how it was measured, to be carried into the XDI
// files written from it: the fields of the dictionary families Beamline,
// Detector, Facility, Mono, Sample and Scan of an XDI header (each only when
// its name is a valid XDI name and its value has the form the dictionary
// gives it), or the monochromator, facility and beamline of a 9809 header.
struct XdiMetadata
{
    QList<XdiField> fields;
    Measurement measurement = Measurement::Unknown; // of a 9809 file (its channel modes)
};

// The metadata of a data file's text (as the readers take it: prepared,
// gzip unpacked).
XdiMetadata dataFileMetadata(const QByteArray &text);

// The measurement that a column choice reads: transmission for
// ln(i0/itrans) and a column labelled mutrans, fluorescence for ifluor/i0
// and mufluor, reference for murefer; unknown otherwise.
Measurement measurementOf(const ColumnChoice &choice);

// The dictionary's column name of an absorption ("mu") or a normalised
// absorption ("norm") measured so: "mutrans", "normfluor", ...; the plain
// word when the measurement is unknown.
QString absorptionColumnName(const QString &quantity, Measurement measurement);

struct XdiColumn
{
    QString name;
    QString unit; // empty: none
};

// Everything the header holds (see the top of this file).
struct XdiHeader
{
    QList<XdiColumn> columns;
    QString element;                          // "Cu", or empty when not known
    QString edge;                             // "K", or empty
    QList<XdiField> metadata;                 // carried from the input
    QList<QPair<QString, QString>> ownFields; // kestixXAFS.KEY: value, in order
    QStringList comments;                     // user comment lines
};

// The header text, up to and including the column-label line. Values are
// written on one line each: control characters in them are escaped as
// escapedText does (comLib/textutil.h).
QByteArray xdiHeaderText(const XdiHeader &header);
// One data line: the values in shortest form, tab-separated.
QByteArray xdiDataLine(const QList<double> &values);

// Writes `bytes` to `path` as a whole (a new file replaces the old one only
// once it is complete, every write and the final rename checked); false,
// with the reason in `error`, when it cannot. The one way the files that
// kestix-xafs hands out (XDI files, tables) are written.
bool writeOutputFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

struct XdiFacts
{
    QString element;      // "Cu", or empty when not known
    QString edge;         // "K", or empty
    QString source;       // the file the spectrum was read from ("stdin": standard input)
    QString creator;      // the program that writes, e.g. "kestix-xafs normalize"
    XdiMetadata metadata; // what the input says of its measurement
    // Further fields of this program, (KEY of kestixXAFS.KEY, value), in
    // order: ("merged_from", "a.xdi b.xdi").
    QList<QPair<QString, QString>> ownFields;
};

// The XDI text of `s`, which must be normalised (s.normalised).
QByteArray normalisedXdi(const XafsSpectrum &s, const XdiFacts &facts);

// Writes normalisedXdi to `path`; false, with the reason in `error`, when
// the spectrum is not normalised or the file cannot be written.
bool saveNormalisedXdi(const QString &path, const XafsSpectrum &s, const XdiFacts &facts, QString *error = nullptr);

// File names for the XDI files of spectra named `bases` (a file name or an
// identifier each), all written into one folder: each base reduced to a
// plain name (plainName, comLib/safefile.h: "../../x" gives "x"; "spectrum"
// when nothing plain is left) with ".norm.xdi" added; a base that comes
// again gets "-2", "-3", ... before the suffix, in order, so that no two
// spectra are written to one file.
QStringList uniqueXdiNames(const QStringList &bases);
