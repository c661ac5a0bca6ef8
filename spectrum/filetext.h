// The one way into the readers: the bytes of a data file (dropped, read by
// the command-line tool, or a downloaded work's data member) are checked and
// brought into the UTF-8 text the readers take, before anything is read.
// Every check here looks at a bounded start of the text; the reading itself
// is one pass over the lines (XafsSpectrum::readData).
//
//   - gzip-compressed data (the file starts with the gzip magic bytes) are
//     read as their content: one or more members, gzip inside gzip (up to
//     three layers), trailing zero bytes or other bytes after the last
//     member (ignored, as gzip does, with a note); damaged data, and content
//     of more than 256 MiB, are refused with that reason;
//   - a byte order mark names the encoding: UTF-8 (the mark is dropped),
//     UTF-16 or UTF-32 in either byte order (decoded to UTF-8);
//   - binary data (a NUL byte, or more than 1 % control characters other
//     than tab, line and page breaks, in the first 8 KiB) are refused: an
//     image, an archive or a UTF-16 text without its mark is no table of
//     numbers;
//   - line ends are LF, CR LF or CR alone (textlines.h); a line longer than
//     1 MiB is refused;
//   - comma- or semicolon-separated columns are read as white-space separated
//     ones (the first 50 lines that are not blank decide); a header line of
//     labels before the first data line counts as the column labels (as the
//     last comment line does in white-space files);
//   - a file whose data lines start with a number written with a decimal
//     comma ("8979,5 1,234") is refused, with a message that says so: such
//     numbers cannot be told from comma-separated columns;
//   - a line whose first two items are not both numbers is no data line: it
//     is left out (taken as a comment) rather than read as a point at 0 eV;
//     a file with more such lines than data lines is prose, and refused.
// A 9809 beamline file (first line "9809 ...") is taken as it is, after
// the gzip, encoding and binary checks.
//
// What is refused is refused with a reason for people; XafsSpectrum::readData
// then also refuses a file with fewer than kMinSpectrumPoints points and
// sorts descending energies into ascending order (spectrum.h).
#pragma once

#include "spectrum/textlines.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The largest data file, and the largest content a gzip-compressed one may
// unpack to (256 MiB): no spectrum comes near it, and it keeps damaged or
// hostile data from filling the memory.
constexpr qsizetype kMaxDataTextBytes = qsizetype(256) << 20;

struct DataText
{
    QByteArray bytes;    // UTF-8 text, what the readers take
    QString problem;     // why the file is refused; empty when it is read
    QStringList notes;   // what was done to it, for the debug output ("gzip-compressed", ...)
    bool is9809 = false; // the first line begins with "9809"
    char separator = 0;  // ',' or ';' for separated columns; 0: white space
};

// The checks and conversions above on a file's bytes, up to the reading.
DataText prepareDataText(const QByteArray &raw);

// A file's bytes as text: gzip unpacked and a byte order mark's encoding
// decoded as prepareDataText does them (damaged or oversized gzip data are
// kept as they are, for the reading to refuse with the reason). For readers
// of a file's header (its metadata) beside the spectrum reading.
QByteArray dataFileText(const QByteArray &raw);

// True when the bytes start with the gzip magic bytes 1f 8b.
bool isGzip(const QByteArray &bytes);

// The content of gzip data (one or more members, bytes after the last one
// ignored); false (with `problem` set) when they are damaged or unpack to
// more than `maxBytes`. `notes` says what was passed over.
bool gunzip(const QByteArray &compressed, QByteArray &content, QString &problem, QStringList *notes = nullptr,
            qsizetype maxBytes = kMaxDataTextBytes);

// --- Lines of a table, for the readers' one pass ---

// What a line of a table is to the readers.
enum class LineKind {
    Blank,   // nothing but white space
    Comment, // its first item starts with '#'
    Data,    // its first two items are numbers
    Text,    // two items or more, not both numbers (left out)
    Other    // a single item: no point, and no text either
};

// Classifies `line` (items separated by white space and `separator`; a '#'
// starts the comment; a line with a quote before any '#' is taken by the
// text rules of comLib/textutil.h) and reads the values of up to `count`
// items (count >= 2) into `values`, their number into `found`. Only a Data
// line's values are meaningful; an item that is no number reads as 0.
LineKind readTableLine(const kxtext::Bytes &line, char separator, int count, double *values, int &found);

// The number of items of a line's data part, counted up to `most`.
int countItems(const kxtext::Bytes &line, char separator, int most);

// A text line as a line of column labels: its fields (split at the
// separator, or at white space), each without blanks or quotes inside
// ("Energy (eV)" -> "Energy(eV)"), joined by one blank.
QString labelLineText(const kxtext::Bytes &line, char separator);
