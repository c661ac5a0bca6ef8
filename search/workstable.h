// The table of found and local works as the main window exports it: CSV
// with a header line for files, tab-separated text for the clipboard (it
// pastes into a spreadsheet). Built from plain row data, whatever widgets
// or models show the works.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

struct WorkRow
{
    QString list; // "found" or "local"
    QString no;
    QString id; // catalog identifier; empty for a local file
    QString dataFile;
    QString metaType;
    QString edge;       // "Cu K"
    QString shift;      // eV, as the row shows it
    QString similarity; // degrees; empty until compared
    QString rank;
    QString date;
    QString keyWords;
    QString specimen;
};

// The column names, in order: list, no, id, data_file, meta_type, edge,
// shift_eV, similarity_deg, rank, date, key_words, specimen.
QStringList workTableHeader();

// The header and one line per row, fields separated by commas, each a
// csvCell (comLib/plaintext.h): a field with a comma, a double quote or a
// line end is quoted, its quotes doubled; one that a spreadsheet would run
// as a formula gets a leading apostrophe. Lines end in CR LF.
QString worksCsv(const QList<WorkRow> &rows);

// The header and one line per row, fields separated by tabs, each a
// pasteCell: tabs and line ends inside a field become spaces, a formula
// gets a leading apostrophe. Lines end in LF.
QString worksTsv(const QList<WorkRow> &rows);
