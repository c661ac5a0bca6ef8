/*
 * Scans text by character position to cut comments and items off lines and to format text for
 * display. The functions keep no state between calls, and apart from the output arguments they
 * return new strings. The comment helpers all rest on one quote-aware scan, while item cutting
 * does not look for comments, so a '#' there is ordinary text.
 */
#include "comLib/textutil.h"

#include <QDebug>
#include <QRegularExpression>

QString stripComment(const QString &line, QString &comment)
{
    // A quote left open keeps a later '#' as text: in `a "b # c` nothing is cut.
    bool inQuotes = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            inQuotes = !inQuotes;
        } else if (c == QLatin1Char('#') && !inQuotes) {
            comment = line.mid(i + 1);
            return line.left(i);
        }
    }
    return line;
}

QString withoutComment(const QString &line)
{
    QString dropped;
    return stripComment(line, dropped);
}

bool isBlankLine(const QString &line)
{
    return withoutComment(line).simplified().isEmpty();
}

QString takeItem(const QString &text, QString &item)
{
    static const QRegularExpression nonSpace(QStringLiteral("\\S"));
    static const QRegularExpression space(QStringLiteral("\\s"));

    const int b = text.indexOf(nonSpace);
    if (b < 0) {
        // The item is cleared so that a caller's earlier value does not survive.
        item.clear();
        return QString();
    }
    if (text.at(b) == QLatin1Char('"')) {
        const int c = text.indexOf(QLatin1Char('"'), b + 1);
        if (c >= 0) {
            // An empty pair of quotes gives an empty item with the rest intact, so an empty item
            // alone does not mean the end.
            item = text.mid(b + 1, c - b - 1);
            return text.mid(c + 1);
        }
        qDebug().noquote()
            << QStringLiteral("In a line [%1] item is started from quote but not ended by quote").arg(text);
        // Without a closing quote, the item takes everything left, opening quote included.
        item = text.mid(b);
        return QString();
    }
    const int e = text.indexOf(space, b);
    QString rest;
    if (e >= 0) {
        item = text.mid(b, e - b);
        // The rest keeps its leading white space, which the next call skips.
        rest = text.mid(e);
    } else {
        item = text.mid(b);
    }
    if (item.endsWith(QLatin1Char('"')))
        qDebug().noquote()
            << QStringLiteral("In a line [%1] item is started from not quote but ended by quote").arg(text);
    return rest;
}

QString groupThousands(const QString &number)
{
    int p = number.indexOf(QLatin1Char('.'));
    if (p < 0)
        p = number.size();
    QString out = number;
    // Going right to left keeps the positions still to come valid: "1234567.5" has p = 7, so
    // commas go in at 4, then 1.
    for (int pos = p - 3; pos > 0; pos -= 3)
        out.insert(pos, QLatin1Char(','));
    return out;
}

QString escapedText(const QString &text)
{
    QString s;
    s.reserve(text.size());
    // Escaping the backslash itself keeps a typed `\n` (written `\\n`) distinct from a line feed.
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\')
            s += QLatin1String("\\\\");
        else if (u == '\t')
            s += QLatin1String("\\t");
        else if (u == '\n')
            s += QLatin1String("\\n");
        else if (u == '\r')
            s += QLatin1String("\\r");
        else if (u == '"')
            s += QLatin1String("\\\"");
        else if (u < 0x20 || u == 0x7f)
            s += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            s += c;
    }
    return s;
}
