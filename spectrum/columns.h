// Column labels of plain text data files and the choice of the absorption
// column from them.
//
// A file names its columns either in XDI header lines ("# Column.N: label
// [units] ...", XDI files whose first line is "# XDI/...") or, in any other
// file, in the last comment line before the data when that line holds as
// many words as the first data line has items. From the labels, column 1
// is the energy (converted from keV when its unit says so) and the
// absorption is, in this order of preference:
//   - the second column itself when its label names an absorption, so that
//     a file whose first two columns are energy and absorption reads exactly
//     as the plain two-column rule reads it;
//   - a column labelled mutrans, mu or xmu; else mufluor; else murefer;
//   - ln(i0 / itrans) from the columns i0 and itrans (also it, i1);
//   - ifluor / i0 from the columns ifluor (also if) and i0.
// Two columns for one role (two "mu", or "it" and "i1") are ambiguous: the
// file is then read by its first two columns, never by a guess.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Where a file's column labels were found.
enum class LabelOrigin {
    None,       // the file names no columns (or not as many as it has)
    XdiColumns, // "# Column.N:" lines of an XDI header
    CommentLine // the last comment line before the data
};

struct ColumnLabels
{
    LabelOrigin origin = LabelOrigin::None;
    QStringList labels;  // one per column (0-based); empty for an XDI column not named
    QStringList units;   // the unit of each column as written ("eV", "keV"), or empty
    int dataColumns = 0; // items on the first data line
    QString element;     // XDI "Element.symbol", or empty
    QString edge;        // XDI "Element.edge", or empty
};

// How the absorption of a spectrum was read.
enum class AbsorptionSource {
    FirstTwo,     // energy and absorption are the first two columns
    NamedColumn,  // a column labelled as absorption
    Transmission, // ln(i0 / itrans)
    Fluorescence, // ifluor / i0
    Channels9809  // the counter channels of a 9809 file
};

struct ColumnChoice
{
    AbsorptionSource source = AbsorptionSource::FirstTwo;
    int absorptionColumn = 1; // 0-based; FirstTwo and NamedColumn
    int i0Column = -1;        // Transmission and Fluorescence
    int signalColumn = -1;    // itrans (Transmission) or ifluor (Fluorescence)
    double energyScale = 1.0; // 1000 when the energy column is in keV
    // What was read, for people: "column 2" (no labels), "mu (column 2)",
    // "mutrans (column 4)", "ln(i0/itrans) (columns 3, 4)".
    QString description = QStringLiteral("column 2");
    // Why the first two columns were read when the file has labels (empty
    // otherwise): "labels name no absorption", "2 columns for mu: 2, 4".
    QString fallbackReason;

    // The highest column the choice reads, 0-based.
    int lastColumn() const;
    // True when the choice reads exactly what the two-column rule reads
    // (chooseColumns gives an absorption named in column 2 as FirstTwo).
    bool isFirstTwo() const;
};

// The most columns a data file is taken to have; a label for a column
// beyond it is passed over.
constexpr int kMaxColumns = 4096;

// The header of a file as the reader meets it, one line at a time, up to
// the first line with items that is not a line of text (a data line, or a
// line of one item).
class ColumnLabelScan
{
public:
    // A comment line as it is written ("# Column.1: energy eV");
    // `firstLine` when it is the first line of the file (which makes the
    // file an XDI file when it is "# XDI/...").
    void comment(const QString &line, bool firstLine);
    // A line of text before the data, as column labels (its fields joined
    // by blanks): it counts as the last comment line.
    void labelLine(const QString &labels);
    // The labels, once the line that ends the header has `dataColumns` items.
    ColumnLabels finish(int dataColumns) const;

private:
    bool m_xdi = false;
    QString m_lastComment;
    QStringList m_xdiLabels;
    QStringList m_xdiUnits;
    QString m_element;
    QString m_edge;
};

// The labels of the file's columns and, for XDI files, the element and edge
// of its header, as the reader finds them. Reads the header only (up to the
// first data line).
ColumnLabels findColumnLabels(const QByteArray &bytes);

// The absorption of a file with these labels (see the top of this file).
ColumnChoice chooseColumns(const ColumnLabels &labels);

// A label as the choice compares it: lower case, without a trailing unit in
// parentheses or brackets ("Energy(keV)" -> "energy").
QString labelKey(const QString &label);
