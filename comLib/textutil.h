// Comment and item rules shared by the configuration file, plain data files
// and the metadata rule values, plus digit grouping for display.
#pragma once

#include <QString>

// The part of `line` before its comment. A comment starts at the first '#'
// outside quotes; '"' and '\'' both toggle one shared quote flag. The comment
// text (after the '#') goes to `comment`, which is left alone when there is none.
QString stripComment(const QString &line, QString &comment);

// `stripComment` with the comment dropped.
QString withoutComment(const QString &line);

// True when the line holds nothing but white space and a comment.
bool isBlankLine(const QString &line);

// Cuts the first item off `text` into `item` and returns the rest. An item is a
// run of non-white-space characters or the text between two double quotes.
QString takeItem(const QString &text, QString &item);

// "1234567.5" -> "1,234,567.5": commas between groups of three before the '.'.
QString groupThousands(const QString &number);

// Text from outside (a file name, a member name) on one line and without a
// field separator: backslash as \\, tab as \t, line feed as \n, carriage
// return as \r, a double quote as \", any other control character as \xNN
// (two lower-case hex digits); everything else as it is. The escapes read
// back unambiguously, so the text can always be recovered.
QString escapedText(const QString &text);
