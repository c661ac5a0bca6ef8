// The methods a user's configuration chooses for reading, normalising,
// aligning and comparing spectra. The window and `kestix-xafs search` take
// them from the same keys, so both read and rank alike:
//
//   READ_COLUMNS   labels (default) | first-two
//   NORMALISATION  fallback (default) | strict
//   ALIGNMENT      first-peak (default) | derivative
//   SIMILARITY     angle (default) | centred
//
// Values are compared ignoring case; "centered" is taken for "centred". A
// value that names no choice keeps the default and says so on the debug
// output (as every other configuration diagnostic does).
#pragma once

#include "spectrum/align.h"
#include "spectrum/compare.h"
#include "spectrum/spectrum.h"

#include <QString>
#include <QStringList>

struct Methods
{
    ColumnRule columns = ColumnRule::Labels;
    NormalisationMode normalisation = NormalisationMode::ShortScanFallback;
    AlignMethod alignment = AlignMethod::FirstPeak;
    SimilarityMetric similarity = SimilarityMetric::Angle;
    // One line per key whose value names no choice, for the debug output.
    QStringList problems;
};

// The methods of the program-wide configuration.
Methods configuredMethods();

// The methods the values of the four keys choose (empty: the default).
Methods methodsFrom(const QString &readColumns, const QString &normalisation, const QString &alignment,
                    const QString &similarity);

// Sets the column rule and the normalisation mode of `spectrum`.
void applyReadMethods(const Methods &m, XafsSpectrum &spectrum);

// What the row of a work tells about how its spectrum was normalised when
// that is not the plain standard form: by the short-scan method, or in the
// guarded form (a side flattened), each with its reason; empty for the plain
// standard form and for a spectrum that is not normalised.
QString normalisationNote(const XafsSpectrum &spectrum);
