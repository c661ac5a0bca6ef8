// Text from outside (catalog fields, identifiers, member names, server
// messages) made safe for where it is shown or written: log lines that a
// line end cannot forge, table cells that reorder nothing, spreadsheet
// cells that run no formula, tooltips that render no markup.
#pragma once

#include <QString>

// `text` with every control and format character written as an escape, so
// that one text stays one line and shows what it holds: "\t", "\n", "\r",
// "\xNN" for other control characters, "\uXXXX" for format characters
// (right-to-left overrides, zero-width joiners) and the line and paragraph
// separators. Everything else is kept.
QString escapeControls(const QString &text);

// True when a spreadsheet would take `text` as a formula: it begins with
// '=', '+', '-', '@', a tab or a carriage return, and is not a plain number
// ("-2.5" and "+3e2" are numbers, "=1+1" and "-2+cmd" are not).
bool looksLikeFormula(const QString &text);

// A cell of a CSV file (RFC 4180) that a spreadsheet shows as the text it
// is: a formula-like text gets a leading apostrophe and quotes, a text with
// a comma, a double quote or a line end is quoted with its quotes doubled,
// and format characters are escaped as escapeControls does (line ends stay,
// inside the quotes).
QString csvCell(const QString &text);

// A cell of tab-separated text for pasting into a spreadsheet: tabs and line
// ends become spaces, format characters are escaped, and a formula-like
// text gets a leading apostrophe.
QString pasteCell(const QString &text);

// Rich text that shows `text` exactly as it is (markup escaped, line ends
// kept), for places such as tooltips where Qt would otherwise render a text
// that looks like HTML. A text without '<' (which Qt always shows as it is)
// comes back unchanged.
QString plainAsRichText(const QString &text);
