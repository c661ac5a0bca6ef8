// The X-ray table loader as it was first written: lines read through a text
// stream, split with a regular expression and converted with
// QString::toDouble. Kept verbatim (its diagnostics aside) as the reference
// that the one-pass loader of elements/xraydata.cpp is held to, field by field.
#pragma once

#include "elements/xraydata.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

namespace reference {

// Column declarations of the file being read; they live for one load only.
struct EdgeColumnDef
{
    // Edge taken from the part after the dash, so "AE-K" gives "K". The column is the token's
    // index in the declaration row and is used unchanged on data rows, which load() splits the
    // same way.
    QString name;
    int column;
};

// Comes from tokens such as "w-K"; name is again the edge, which load() turns into a slot with
// edgeIndex().
struct YieldColumnDef
{
    QString name;
    int column;
};

// One emission line takes two tokens, E-edge-name and Rate-edge-name, in either order. A column
// stays -1 until its token is seen, and load() skips a line that lacks either one.
struct LineColumnDef
{
    QString name;
    QString edge;
    int energyColumn = -1;
    int rateColumn = -1;
};

struct Declarations
{
    QList<EdgeColumnDef> edges;
    QList<YieldColumnDef> yields;
    QList<LineColumnDef> lines;
};

// Empty fields, "=" and anything else that is not a finite number read as 0.
inline double numberAt(const QStringList &fields, int column)
{
    // Covers the -1 of an undeclared column as well as a row that ends early.
    if (column < 0 || column >= fields.size())
        return 0.0;
    bool ok = false;
    const double v = fields.at(column).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// The number at `column` given in eV, in keV. The decimal point is moved in
// the text before conversion, so "6267.4" becomes exactly the double nearest
// to 6.2674 rather than 6267.4 / 1000 rounded twice.
inline double kevAt(const QStringList &fields, int column)
{
    const double ev = numberAt(fields, column);
    // Also the way out for a missing column, so fields.at(column) below is always in range.
    if (ev == 0.0)
        return 0.0;
    // Splits a plain decimal number into mantissa and optional exponent. At most four exponent
    // digits are taken, which keeps toInt() well within range.
    static const QRegularExpression decimal(
        QStringLiteral("^([+-]?(?:\\d+\\.?\\d*|\\.\\d+))(?:[eE]([+-]?\\d{1,4}))?$"));
    const QRegularExpressionMatch m = decimal.match(fields.at(column));
    if (m.hasMatch()) {
        const int exponent = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        bool ok = false;
        // "6267.4" is converted as "6267.4e-3", and "1.5e4" as "1.5e1", which is 15.
        const double kev = QStringLiteral("%1e%2").arg(m.captured(1)).arg(exponent - 3).toDouble(&ok);
        if (ok && std::isfinite(kev))
            return kev;
    }
    // Reached by numbers the pattern does not take, such as "1e00005" with its five exponent
    // digits.
    return ev / 1000.0;
}

// numberAt() gives 0 for an empty or unreadable field, so those end as -1 just like a written 0.
inline double zeroToMissing(double v)
{
    return v == 0.0 ? -1.0 : v;
}

// Tells an absent column from one that holds 0, which numberAt() alone cannot do.
inline bool hasColumn(const QStringList &fields, int column)
{
    return column >= 0 && column < fields.size();
}

inline void parseDeclarations(const QStringList &fields, Declarations &decl)
{
    // Fields 0 and 1 are "#" and "IDLINE", as load() has checked before the call.
    for (int i = 2; i < fields.size(); ++i) {
        const QString token = fields.at(i).simplified();
        const QStringList parts = token.split(QLatin1Char('-'));
        // split() returns at least one part even for an empty token, so at(0) is valid.
        const QString &kind = parts.at(0);
        if (kind == QLatin1String("AE") && parts.size() == 2) {
            bool dup = false;
            for (const EdgeColumnDef &d : decl.edges) {
                // The first declaration of an edge wins. The declarations last for the whole load,
                // so a later IDLINE row cannot move a column either.
                if (d.name == parts.at(1)) {
                    // (the table under test reports the duplicate)
                    dup = true;
                    break;
                }
            }
            if (!dup)
                decl.edges.append({parts.at(1), i});
        } else if (kind == QLatin1String("w") && parts.size() == 2) {
            bool dup = false;
            for (const YieldColumnDef &d : decl.yields) {
                if (d.name == parts.at(1)) {
                    // (the table under test reports the duplicate)
                    dup = true;
                    break;
                }
            }
            if (!dup)
                decl.yields.append({parts.at(1), i});
        } else if ((kind == QLatin1String("E") || kind == QLatin1String("Rate")) && parts.size() == 3) {
            const bool isEnergy = kind == QLatin1String("E");
            // Points into decl.lines, so it may only be used before the next append.
            LineColumnDef *found = nullptr;
            for (LineColumnDef &d : decl.lines) {
                if (d.edge == parts.at(1) && d.name == parts.at(2)) {
                    found = &d;
                    break;
                }
            }
            if (found) {
                int &slot = isEnergy ? found->energyColumn : found->rateColumn;
                // -1 means still free; a second token for the same column leaves the first in
                // place.
                if (slot == -1)
                    slot = i;
                else { } // (the table under test reports the duplicate)
            } else {
                LineColumnDef d;
                d.name = parts.at(2);
                d.edge = parts.at(1);
                (isEnergy ? d.energyColumn : d.rateColumn) = i;
                decl.lines.append(d);
            }
        } else if (kind == QLatin1String("#")) {
            // placeholder column
        } else {
            // (the table under test reports the token)
        }
    }
}

// The position of a name in m_edgeNames is the slot used in edges, yields and lines of a record,
// so the order K, L1, L2, L3 must stay.
struct Table
{
    QMap<int, ElementRecord> byNumber;
    QMap<QString, ElementRecord> byName;
    const QStringList m_edgeNames{QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"),
                                  QStringLiteral("L3")};

    int edgeIndex(const QString &edge) const { return int(m_edgeNames.indexOf(edge)); }

    inline bool load(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return false;
        }

        // Takes the blanks around a comma too; simplified() has already removed those at the ends
        // of the line.
        static const QRegularExpression separator(QStringLiteral("\\s*,\\s*"));
        Declarations decl;
        QTextStream in(&file);
        in.setEncoding(QStringConverter::Utf8);
        QString line;
        while (in.readLineInto(&line)) {
            const QStringList f = line.simplified().split(separator);
            // Guarantees f.at(1) and f.at(2) below, and passes over blank lines.
            if (f.size() < 3)
                continue;
            const QString &first = f.at(0);
            if (!first.isEmpty() && !first.startsWith(QLatin1Char('#'))) {
                ElementRecord r;
                r.name = first;
                bool ok = false;
                // A row whose number cannot be read is kept under 0, where the last such row stays
                // in byNumber.
                r.atomicNumber = f.at(1).toInt(&ok, 10);
                if (!ok)
                    r.atomicNumber = 0;
                r.atomicWeight = numberAt(f, 2);
                for (int k = 0; k < kEdgeSlots; ++k) {
                    // Slot k reads columns 3, 5 and 6 plus 4k: 3, 5, 6 for slot 0 and 7, 9, 10 for
                    // slot 1. The highest is tested, so a row cut off inside a slot leaves that
                    // slot at its defaults.
                    if (!hasColumn(f, 6 + 4 * k))
                        continue;
                    r.edgeEnergy[k] = zeroToMissing(numberAt(f, 3 + 4 * k));
                    r.coeffC[k] = zeroToMissing(numberAt(f, 5 + 4 * k));
                    r.coeffD[k] = zeroToMissing(numberAt(f, 6 + 4 * k));
                }
                for (int j = 25; j <= 31; ++j) {
                    if (hasColumn(f, j))
                        r.lineEnergy[j - 25] = kevAt(f, j);
                }
                // Only the declarations read so far apply, so the IDLINE row has to come before
                // the data rows. Values of 0 or less and unknown edges leave the slot at its
                // default.
                for (const EdgeColumnDef &d : decl.edges) {
                    const int idx = edgeIndex(d.name);
                    const double v = numberAt(f, d.column);
                    if (hasColumn(f, d.column) && v > 0 && idx != -1)
                        r.edges[idx] = {d.name, v, QStringLiteral("%1 %2").arg(r.name, d.name)};
                }
                for (const YieldColumnDef &d : decl.yields) {
                    const int idx = edgeIndex(d.name);
                    const double v = numberAt(f, d.column);
                    if (hasColumn(f, d.column) && v > 0 && idx != -1)
                        r.yields[idx] = {d.name, v};
                }
                for (const LineColumnDef &d : decl.lines) {
                    const int idx = edgeIndex(d.edge);
                    if (idx == -1 || !hasColumn(f, d.energyColumn) || !hasColumn(f, d.rateColumn))
                        continue;
                    // The eV value only decides whether the line exists; the stored energy comes
                    // from kevAt().
                    const double e = numberAt(f, d.energyColumn);
                    const double rate = numberAt(f, d.rateColumn);
                    if (e > 0 && rate > 0)
                        r.lines[idx].append({d.name, d.edge, kevAt(f, d.energyColumn), rate});
                }
                // insert() replaces, so the last row with the same symbol or number wins.
                byName.insert(r.name, r);
                byNumber.insert(r.atomicNumber, r);
            }
            if (first == QLatin1String("#") && f.at(1) == QLatin1String("IDLINE"))
                parseDeclarations(f, decl);
        }
        file.close();
        return true;
    }
};

} // namespace reference
