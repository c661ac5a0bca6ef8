// Athena project files (".prj"): the groups of a project as spectra.
//
// A project is gzip-compressed or plain text in one of two forms:
//   - a Perl data dump, the form Athena writes: a header comment
//     "# Athena project file -- ...", then per group a record
//         $old_group = 'name';
//         @args = ('label','Fe foil','bkg_eshift','5.8','is_xmu',1, ...);
//         @x = ('6911.98','6916.99', ...);      energies in eV
//         @y = ('0.0484','0.0460', ...);        mu(E)
//         @i0 = (...); @stddev = (...); $xdi = bless({...}, 'Xray::XDI');
//         [record]   # ...
//     and after the records @journal, %plot_features, @indicator,
//     %lcf_data and "1;";
//   - JSON: {"_____header1": "# Athena project file -- ...", ...,
//     "_____order": ["name", ...], "name": {"args": {...}, "x": [...],
//     "y": [...]}, ...}.
// The Perl form is read by a strict reader of the data it holds, never
// evaluated: statements assign quoted strings, numbers, undef, lists,
// [...] and {...} (with , or =>) and bless({...}, 'Class') to $, @ and %
// variables, and "[record]" ends a group's record. Anything else (code such
// as system("..."), a string that interpolates a variable, a record that
// never ends, a file cut short) refuses the whole file with the line and the
// reason.
//
// Each record becomes a group named by its 'label' argument (its record name
// when it has none). A group is read when it holds mu(E): @x energies in eV
// and @y absorption, as many of each, at least kMinSpectrumPoints finite
// points; its stored energy shift 'bkg_eshift' (Athena shows a point at
// x + bkg_eshift) becomes the spectrum's shift dx = -bkg_eshift (a point is
// shown at x - dx). Records that hold no mu(E) are skipped with the reason:
// chi(k) only (is_chi, also a merge made in k), chi(R) or chi(q) only,
// pixels of a dispersive scan (is_pixel), a curve Athena computed rather
// than data (not_data), a record without @x and @y (such as a merge record
// that keeps no arrays), arrays that are no numbers or differ in length.
#pragma once

#include "spectrum/spectrum.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The most points one group may hold (its arrays are refused beyond): no
// spectrum comes near it, and it bounds the memory a project can take.
constexpr qsizetype kMaxAthenaGroupPoints = 1000000;
// The deepest nesting of lists and hashes read: a value nested deeper is
// refused rather than followed.
constexpr int kMaxAthenaNesting = 64;

struct AthenaGroup
{
    QString name;          // unique in the project: the label, "label#2" for its second group, ...
    QString label;         // as stored (the record name when the group has no label)
    QString recordName;    // the record's $old_group
    XafsSpectrum spectrum; // valid, points in ascending energy, dx = -bkg_eshift
};

struct AthenaSkip
{
    QString name;       // as AthenaGroup::name
    QString recordName; // the record's $old_group
    QString reason;     // "chi(k) only, no mu(E)", ...
};

struct AthenaProject
{
    QList<AthenaGroup> groups; // in the order of the file
    QList<AthenaSkip> skipped; // in the order of the file
    QString problem;           // why the file is refused; empty when it was read
    QString format;            // "Perl data" or "JSON"
};

// True when `path` names an Athena project by its suffix (".prj", any case).
bool isAthenaProjectName(const QString &path);

// Reads a project from the bytes of its file (gzip-compressed or plain).
AthenaProject readAthenaProject(const QByteArray &bytes);

// Reads the project file at `path`: the one call for a dropped or named
// project. A file over kMaxDataTextBytes is refused before it is read.
AthenaProject readAthenaProjectFile(const QString &path);

// The group called `name` in `project` (its unique name or, failing that, its
// label with blanks at either end ignored); nullptr when there is none.
const AthenaGroup *findAthenaGroup(const AthenaProject &project, const QString &name);
// The same among the skipped groups.
const AthenaSkip *findAthenaSkip(const AthenaProject &project, const QString &name);
