// The methods a user's configuration chooses for reading, normalising,
// aligning and comparing spectra. The window and `kestix-xafs search` take
// them from the same keys, so both read and rank alike:
//
//   READ_COLUMNS     labels (default) | first-two
//   NORMALISATION    adaptive (default) | fallback | strict
//   ALIGNMENT        first-peak (default) | derivative
//   SIMILARITY       angle (default) | centred
//   EDGE_NAMING      preferred (default) | lowest
//   ALIGN_MAX_SHIFT  eV an alignment may move a spectrum (default 20)
//
// Values are compared ignoring case; "centered" is taken for "centred". A
// value that names no choice keeps the default and says so on the debug
// output (as every other configuration diagnostic does).
#pragma once

#include "elements/xraydata.h"
#include "spectrum/align.h"
#include "spectrum/compare.h"
#include "spectrum/spectrum.h"

#include <QString>
#include <QStringList>

struct Methods
{
    ColumnRule columns = ColumnRule::Labels;
    NormalisationMode normalisation = NormalisationMode::Adaptive;
    AlignMethod alignment = AlignMethod::FirstPeak;
    SimilarityMetric similarity = SimilarityMetric::Angle;
    EdgeNaming naming = EdgeNaming::Preferred;
    double alignMaxShiftEv = kDefaultMaxShiftEv;
    // One line per key whose value names no choice, for the debug output.
    QStringList problems;
};

// The methods of the program-wide configuration.
Methods configuredMethods();
// Its edge naming alone (EDGE_NAMING), without the diagnostics.
EdgeNaming configuredEdgeNaming();

// The methods the values of the keys choose (empty: the default). A bound
// that is no number of 0 eV or more keeps the default.
Methods methodsFrom(const QString &readColumns, const QString &normalisation, const QString &alignment,
                    const QString &similarity, const QString &edgeNaming = QString(),
                    const QString &alignMaxShift = QString());

// Sets the column rule and the normalisation mode of `spectrum`.
void applyReadMethods(const Methods &m, XafsSpectrum &spectrum);

// What the row of a work tells about how its spectrum was normalised when
// that is not the plain standard form: by the short-scan method, or in the
// guarded form (a side flattened), each with its reason; empty for the plain
// standard form and for a spectrum that is not normalised.
QString normalisationNote(const XafsSpectrum &spectrum);
