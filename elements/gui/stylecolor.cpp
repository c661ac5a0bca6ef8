/*
 * Converts between colours and one style-sheet form, with parseRgbStyle as the common reader.
 * scaleStyle parses, scales and writes the text anew, so anything else in the style is dropped.
 */
#include "elements/gui/stylecolor.h"

#include <QStringList>

#include <cmath>

namespace {
const QLatin1String kRgbStart("background-color: rgb(");
}

bool isRgbStyle(const QString &s)
{
    return s.contains(kRgbStart);
}

QString rgbStyleOf(const QColor &c)
{
    return rgbStyleOf(QList<int>{c.red(), c.green(), c.blue()});
}

QString rgbStyleOf(const QList<int> &v)
{
    auto at = [&v](int i) { return i < v.size() ? v.at(i) : 0; };
    return QStringLiteral("background-color: rgb(%1, %2, %3);").arg(at(0)).arg(at(1)).arg(at(2));
}

QList<int> parseRgbStyle(const QString &s)
{
    QList<int> result{0, 0, 0};
    const qsizetype start = s.indexOf(kRgbStart);
    // Text without the prefix reads as 0, 0, 0, which colorOfStyle turns into black; isRgbStyle
    // tells the cases apart.
    if (start < 0)
        return result;
    const qsizetype from = start + kRgbStart.size();
    const qsizetype end = s.indexOf(QLatin1Char(')'), from);
    QString inner = end < 0 ? s.mid(from) : s.mid(from, end - from);
    // Commas become blanks, so "1,2,3" and "1, 2, 3" split alike.
    inner.replace(QLatin1Char(','), QLatin1Char(' '));
    const QStringList parts = inner.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        bool ok = false;
        const int v = parts.at(i).toInt(&ok, 10);
        result[i] = ok ? v : 0;
    }
    return result;
}

QColor colorOfStyle(const QString &s)
{
    const QList<int> v = parseRgbStyle(s);
    for (int c : v) {
        if (c < 0 || c > 255)
            return QColor();
    }
    return QColor(v.at(0), v.at(1), v.at(2));
}

QString scaleStyle(const QString &s, double f)
{
    if (!isRgbStyle(s))
        return s;
    QList<int> v = parseRgbStyle(s);
    for (int &c : v) {
        const double scaled = std::trunc(double(c) * f);
        // Limits are checked while the value is still a double, before the int conversion: 200
        // times 1.5 is 300 and becomes 255.
        c = scaled < 0 ? 0 : scaled > 255 ? 255 : int(scaled);
    }
    return rgbStyleOf(v);
}
