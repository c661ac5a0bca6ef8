// The one way into the readers: the bytes of a data file (dropped, read by
// the command-line tool, or a downloaded work's data member) are checked and
// brought into the plain text the readers take, before anything is read.
//
//   - gzip-compressed data (the file starts with the gzip magic bytes) are
//     read as their content; damaged gzip data are refused;
//   - binary data (a NUL byte, or more than 1 % control characters other
//     than tab, line and page breaks, in the first 8 KiB) are refused: an
//     image, an archive or a UTF-16 text is no table of numbers;
//   - comma- or semicolon-separated columns are read as white-space separated
//     ones; a header line of labels before the first data line counts as the
//     column labels (as the last comment line does in white-space files);
//   - a file whose data lines start with a number written with a decimal
//     comma ("8979,5 1,234") is refused, with a message that says so: such
//     numbers cannot be told from comma-separated columns (the first 50
//     lines that are not blank decide);
//   - a line whose first two items are not both numbers is no data line: it
//     is left out (taken as a comment) rather than read as a point at 0 eV;
//     a file with more such lines than data lines is prose, and refused.
// A 9809 beamline file (first line "9809 ...") is taken as it is, after
// the gzip and binary checks.
//
// What is refused is refused with a reason for people; XafsSpectrum::readData
// then also refuses a file with fewer than kMinSpectrumPoints points and
// sorts descending energies into ascending order (spectrum.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The largest content a gzip-compressed data file may unpack to (256 MiB):
// no spectrum comes near it, and it keeps damaged or hostile data from
// filling the memory.
constexpr qsizetype kMaxDataTextBytes = qsizetype(256) << 20;

struct DataText
{
    QByteArray bytes;  // what the readers take
    QString problem;   // why the file is refused; empty when it is read
    QStringList notes; // what was done to it, for the debug output ("gzip-compressed", ...)
    int dataLines = 0; // lines whose first two items are numbers (0 for 9809 files)
    int textLines = 0; // other lines that are no comment and not blank (left out)
};

// The checks and conversions above on a file's bytes.
DataText prepareDataText(const QByteArray &raw);

// True when the bytes start with the gzip magic bytes 1f 8b.
bool isGzip(const QByteArray &bytes);

// The content of gzip data (one or more members); false (with `problem`
// set) when they are damaged or unpack to more than kMaxDataTextBytes.
bool gunzip(const QByteArray &compressed, QByteArray &content, QString &problem);

// A file's bytes as a data file is read from them: gzip data unpacked
// (damaged ones are kept, for the reading to refuse with the reason) and
// line ends taken as reading in QIODevice::Text mode takes them.
QByteArray fileBytesAsText(QByteArray bytes);
