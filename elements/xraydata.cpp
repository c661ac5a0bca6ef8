#include "elements/xraydata.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>
#include <cstdlib>

const QString XrayDataTable::builtInPath = QStringLiteral(":XrayDataBase2.txt");

namespace {

// Column declarations of the file being read; they live for one load only.
struct EdgeColumnDef
{
    QString name;
    int column;
};

struct YieldColumnDef
{
    QString name;
    int column;
};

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
double numberAt(const QStringList &fields, int column)
{
    if (column < 0 || column >= fields.size())
        return 0.0;
    bool ok = false;
    const double v = fields.at(column).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// The number at `column` given in eV, in keV. The decimal point is moved in
// the text before conversion, so "6267.4" becomes exactly the double nearest
// to 6.2674 rather than 6267.4 / 1000 rounded twice.
double kevAt(const QStringList &fields, int column)
{
    const double ev = numberAt(fields, column);
    if (ev == 0.0)
        return 0.0;
    static const QRegularExpression decimal(
        QStringLiteral("^([+-]?(?:\\d+\\.?\\d*|\\.\\d+))(?:[eE]([+-]?\\d{1,4}))?$"));
    const QRegularExpressionMatch m = decimal.match(fields.at(column));
    if (m.hasMatch()) {
        const int exponent = m.captured(2).isEmpty() ? 0 : m.captured(2).toInt();
        bool ok = false;
        const double kev = QStringLiteral("%1e%2").arg(m.captured(1)).arg(exponent - 3).toDouble(&ok);
        if (ok && std::isfinite(kev))
            return kev;
    }
    return ev / 1000.0;
}

double zeroToMissing(double v)
{
    return v == 0.0 ? -1.0 : v;
}

bool hasColumn(const QStringList &fields, int column)
{
    return column >= 0 && column < fields.size();
}

void parseDeclarations(const QStringList &fields, Declarations &decl)
{
    for (int i = 2; i < fields.size(); ++i) {
        const QString token = fields.at(i).simplified();
        const QStringList parts = token.split(QLatin1Char('-'));
        const QString &kind = parts.at(0);
        if (kind == QLatin1String("AE") && parts.size() == 2) {
            bool dup = false;
            for (const EdgeColumnDef &d : decl.edges) {
                if (d.name == parts.at(1)) {
                    qDebug().noquote() << "Duplicate AE-def" << d.name << d.column << i;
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
                    qDebug().noquote() << "Duplicate w-def" << d.name << d.column << i;
                    dup = true;
                    break;
                }
            }
            if (!dup)
                decl.yields.append({parts.at(1), i});
        } else if ((kind == QLatin1String("E") || kind == QLatin1String("Rate")) && parts.size() == 3) {
            const bool isEnergy = kind == QLatin1String("E");
            LineColumnDef *found = nullptr;
            for (LineColumnDef &d : decl.lines) {
                if (d.edge == parts.at(1) && d.name == parts.at(2)) {
                    found = &d;
                    break;
                }
            }
            if (found) {
                int &slot = isEnergy ? found->energyColumn : found->rateColumn;
                if (slot == -1)
                    slot = i;
                else
                    qDebug().noquote() << "Duplicate line-def" << found->edge << found->name << slot << i;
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
            qDebug().noquote() << "unknow type of f-line definition" << token;
        }
    }
}

} // namespace

void XrayDataTable::load(const QString &path)
{
    if (!tryLoad(path))
        std::exit(1);
}

bool XrayDataTable::tryLoad(const QString &path)
{
    // The four edges every record is indexed by; a repeated load keeps them
    // exactly once so that edgeNames() never grows.
    if (m_edgeNames.isEmpty())
        m_edgeNames =
            QStringList{QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")};

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qDebug().noquote() << QStringLiteral("Cannot open [%1]").arg(path);
        return false;
    }

    static const QRegularExpression separator(QStringLiteral("\\s*,\\s*"));
    Declarations decl;
    QTextStream in(&file);
    in.setEncoding(QStringConverter::Utf8);
    QString line;
    while (in.readLineInto(&line)) {
        const QStringList f = line.simplified().split(separator);
        if (f.size() < 3)
            continue;
        const QString &first = f.at(0);
        if (!first.isEmpty() && !first.startsWith(QLatin1Char('#'))) {
            ElementRecord r;
            r.name = first;
            bool ok = false;
            r.atomicNumber = f.at(1).toInt(&ok, 10);
            if (!ok)
                r.atomicNumber = 0;
            r.atomicWeight = numberAt(f, 2);
            for (int k = 0; k < kEdgeSlots; ++k) {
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
                const double e = numberAt(f, d.energyColumn);
                const double rate = numberAt(f, d.rateColumn);
                if (e > 0 && rate > 0)
                    r.lines[idx].append({d.name, d.edge, kevAt(f, d.energyColumn), rate});
            }
            byName.insert(r.name, r);
            byNumber.insert(r.atomicNumber, r);
        }
        if (first == QLatin1String("#") && f.at(1) == QLatin1String("IDLINE"))
            parseDeclarations(f, decl);
    }
    file.close();
    return true;
}

ElementRecord XrayDataTable::elementByNumber(int z) const
{
    return byNumber.value(z);
}

ElementRecord XrayDataTable::elementByName(const QString &symbol) const
{
    return byName.value(symbol);
}

bool XrayDataTable::containsName(const QString &symbol) const
{
    return byName.contains(symbol);
}

ElementRecord XrayDataTable::resolveElement(const QString &text) const
{
    if (byName.contains(text))
        return byName.value(text);
    bool ok = false;
    const int z = text.toInt(&ok, 10);
    if (ok && z > 0)
        return elementByNumber(z);
    return elementByNumber(0);
}

ElementRecord XrayDataTable::resolveTypedElement(const QString &text) const
{
    const QString typed = text.trimmed();
    if (byName.contains(typed))
        return byName.value(typed);
    // Symbols differ in more than case, so a symbol in another case names one
    // element; a table where it would name two names none of them.
    const ElementRecord *match = nullptr;
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it) {
        if (it.key().isEmpty() || it.key().compare(typed, Qt::CaseInsensitive) != 0)
            continue;
        if (match)
            return elementByNumber(0);
        match = &it.value();
    }
    if (match)
        return *match;
    return resolveElement(typed);
}

qint64 XrayDataTable::edgesNear(double centerEv, double halfWidthEv, QList<EdgeEntry> &out) const
{
    for (int z = 1; z <= 110; ++z) {
        const auto it = byNumber.constFind(z);
        if (it == byNumber.constEnd() || it->name.isEmpty())
            continue;
        for (const EdgeEntry &e : it->edges) {
            // Unfilled slots (energy -1) never count, however wide the window.
            if (e.energy > 0 && std::fabs(centerEv - 1000.0 * e.energy) < halfWidthEv)
                out.append(e);
        }
    }
    // Selection sort: among equal energies the entry met first stays first.
    const qsizetype n = out.size();
    for (qsizetype i = 0; i + 1 < n; ++i) {
        qsizetype best = i;
        for (qsizetype j = i + 1; j < n; ++j) {
            if (out.at(j).energy < out.at(best).energy)
                best = j;
        }
        if (best != i)
            out.swapItemsAt(i, best);
    }
    return out.size();
}

EdgeNamingWindow edgeNamingWindow(double tabulatedEv)
{
    EdgeNamingWindow w;
    w.belowEv = 5.0 + 0.001 * tabulatedEv;
    w.aboveEv = 20.0 + 0.001 * tabulatedEv;
    return w;
}

QStringList edgesByPreference()
{
    return {QStringLiteral("K"), QStringLiteral("L3"), QStringLiteral("L2"), QStringLiteral("L1")};
}

namespace {

// The half-width of the window the lowest-energy naming looks in, eV.
constexpr double kLowestNamingHalfWidthEv = 20.0;
// How far from e0 an edge of a named element may lie, eV.
constexpr double kElementEdgeReachEv = 100.0;

// Whether `a` names an edge at e0 before `b` does: the edge kind first (K,
// L3, L2, L1), then the distance.
bool namesBefore(const EdgeEntry &a, const EdgeEntry &b, double e0Ev)
{
    const QStringList order = edgesByPreference();
    const qsizetype ka = order.indexOf(a.name);
    const qsizetype kb = order.indexOf(b.name);
    if (ka != kb)
        return ka < kb;
    return std::fabs(e0Ev - 1000.0 * a.energy) < std::fabs(e0Ev - 1000.0 * b.energy);
}

} // namespace

EdgeEntry XrayDataTable::nameEdge(double e0Ev, EdgeNaming rule, const QString &element) const
{
    EdgeEntry best;
    if (!std::isfinite(e0Ev))
        return best;
    if (!element.isEmpty()) {
        const ElementRecord r = resolveTypedElement(element);
        for (const EdgeEntry &e : r.edges) {
            const double distance = std::fabs(e0Ev - 1000.0 * e.energy);
            if (e.energy > 0 && distance <= kElementEdgeReachEv &&
                (best.energy < 0 || distance < std::fabs(e0Ev - 1000.0 * best.energy)))
                best = e;
        }
        return best;
    }
    if (rule == EdgeNaming::Lowest) {
        QList<EdgeEntry> near;
        if (edgesNear(e0Ev, kLowestNamingHalfWidthEv, near) > 0)
            best = near.first();
        return best;
    }
    for (auto it = byNumber.constBegin(); it != byNumber.constEnd(); ++it) {
        if (it.key() < 1 || it->name.isEmpty())
            continue;
        for (const EdgeEntry &e : it->edges) {
            if (!(e.energy > 0))
                continue;
            const double tabulated = 1000.0 * e.energy;
            const EdgeNamingWindow w = edgeNamingWindow(tabulated);
            const double offset = e0Ev - tabulated;
            if (offset < -w.belowEv || offset > w.aboveEv)
                continue;
            if (best.energy < 0 || namesBefore(e, best, e0Ev))
                best = e;
        }
    }
    return best;
}

XrayDataTable &xrayData()
{
    static XrayDataTable table;
    return table;
}

XrayDataTable &loadBuiltInXrayData()
{
    static bool loaded = false;
    XrayDataTable &t = xrayData();
    if (!loaded) {
        qRegisterMetaType<EnergyPoint>();
        qRegisterMetaType<QList<EnergyPoint>>();
        t.load(XrayDataTable::builtInPath);
        loaded = true;
    }
    return t;
}
