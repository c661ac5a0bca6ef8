/*
 * Rewrites text one UTF-16 unit at a time for the place that will show it. One-line text goes
 * through escapeControls, which leaves no line end standing; the two cell writers share
 * escapeFormat, which keeps tabs and line ends so that each writer can deal with them in its own
 * way. Both cell writers ask looksLikeFormula about the original text and put an apostrophe in
 * front when it says yes.
 */
#include "comLib/plaintext.h"

#include <QRegularExpression>

namespace {

bool isFormatOrSeparator(QChar c)
{
    const QChar::Category cat = c.category();
    return cat == QChar::Other_Format || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph;
}

QString unicodeEscape(QChar c)
{
    return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

// Format characters (and the line and paragraph separators) escaped; with
// `controls`, control characters other than tab, line feed and carriage
// return too.
QString escapeFormat(const QString &text, bool controls)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (isFormatOrSeparator(c))
            out += unicodeEscape(c);
        else if (controls && c.category() == QChar::Other_Control && u != '\t' && u != '\n' && u != '\r')
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

bool isPlainNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch();
}

} // namespace

QString escapeControls(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\t')
            out += QLatin1String("\\t");
        else if (u == '\n')
            out += QLatin1String("\\n");
        else if (u == '\r')
            out += QLatin1String("\\r");
        else if (c.category() == QChar::Other_Control)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (isFormatOrSeparator(c))
            out += unicodeEscape(c);
        else
            out += c;
    }
    return out;
}

bool looksLikeFormula(const QString &text)
{
    if (text.isEmpty())
        return false;
    const QChar first = text.front();
    if (first == QLatin1Char('\t') || first == QLatin1Char('\r') || first == QLatin1Char('=') ||
        first == QLatin1Char('@'))
        return true;
    // A sign alone does not decide: "-1e5" is left as a number, while "-" by itself has no digit
    // and counts as a formula.
    return (first == QLatin1Char('+') || first == QLatin1Char('-')) && !isPlainNumber(text);
}

QString csvCell(const QString &text)
{
    QString cell = escapeFormat(text, true);
    const bool formula = looksLikeFormula(text);
    if (formula)
        cell.prepend(QLatin1Char('\''));
    // A formula-like text is quoted even when it holds no comma, quote or line end.
    if (!formula && !cell.contains(QLatin1Char(',')) && !cell.contains(QLatin1Char('"')) &&
        !cell.contains(QLatin1Char('\n')) && !cell.contains(QLatin1Char('\r')))
        return cell;
    // Doubling comes before the outer quotes are added, or those would be doubled too: a"b becomes
    // "a""b".
    cell.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + cell + QLatin1Char('"');
}

QString pasteCell(const QString &text)
{
    QString cell = escapeFormat(text, true);
    for (QChar &c : cell) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    }
    // Asked of the original text, since a leading tab or carriage return is already a space in
    // `cell` and would no longer count.
    return looksLikeFormula(text) ? QLatin1Char('\'') + cell : cell;
}

QString plainAsRichText(const QString &text)
{
    // Qt takes a text as markup only when it holds something like a tag.
    if (!text.contains(QLatin1Char('<')))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>").arg(text.toHtmlEscaped());
}
