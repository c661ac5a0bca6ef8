#include "elements/xraydata.h"

#include <QDebug>
#include <QFile>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// One field of a line of the table file: the text between two commas,
// without the blanks around it.
struct Field
{
    const char *begin = nullptr;
    const char *end = nullptr;

    bool isEmpty() const { return begin == end; }
    bool is(const char *text) const
    {
        const size_t n = std::strlen(text);
        return size_t(end - begin) == n && std::memcmp(begin, text, n) == 0;
    }
    bool startsWith(char c) const { return begin != end && *begin == c; }
    // As a text, inner runs of blanks made single spaces.
    QString text() const { return QString::fromUtf8(begin, end - begin).simplified(); }
};

using Fields = std::vector<Field>;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Splits one line at its commas, every field without the blanks around it;
// empty fields are kept. A line of blanks alone has one empty field.
void splitFields(const char *begin, const char *end, Fields &fields)
{
    fields.clear();
    const char *start = begin;
    for (const char *p = begin;; ++p) {
        if (p == end || *p == ',') {
            Field f{start, p};
            while (f.begin < f.end && isBlank(*f.begin))
                ++f.begin;
            while (f.end > f.begin && isBlank(f.end[-1]))
                --f.end;
            fields.push_back(f);
            if (p == end)
                break;
            start = p + 1;
        }
    }
}

// A whole field read as a finite double ("8.98436029", "-1.5e-3", "+2"); false
// for an empty field, "=", other text and values that are not finite.
bool readDouble(const Field &f, double &value)
{
    const char *b = f.begin;
    if (b != f.end && *b == '+' && b + 1 != f.end && b[1] != '-' && b[1] != '+')
        ++b;
    const std::from_chars_result r = std::from_chars(b, f.end, value);
    return r.ec == std::errc() && r.ptr == f.end && std::isfinite(value);
}

// Empty fields, "=" and anything else that is not a finite number read as 0.
double numberAt(const Fields &fields, int column)
{
    if (column < 0 || column >= int(fields.size()))
        return 0.0;
    double v = 0.0;
    return readDouble(fields[size_t(column)], v) ? v : 0.0;
}

// A decimal written [+-]digits[.digits][e[+-]d{1,4}] (or .digits): the
// position of its exponent mark (or its end) and the exponent; false when the
// text has another form.
bool splitDecimal(const Field &f, const char *&mantissaEnd, int &exponent)
{
    const char *p = f.begin;
    if (p != f.end && (*p == '+' || *p == '-'))
        ++p;
    int before = 0;
    while (p != f.end && *p >= '0' && *p <= '9') {
        ++p;
        ++before;
    }
    int after = 0;
    if (p != f.end && *p == '.') {
        ++p;
        while (p != f.end && *p >= '0' && *p <= '9') {
            ++p;
            ++after;
        }
    }
    if (before == 0 && after == 0)
        return false;
    mantissaEnd = p;
    exponent = 0;
    if (p == f.end)
        return true;
    if (*p != 'e' && *p != 'E')
        return false;
    ++p;
    if (p == f.end)
        return false;
    const char *digits = p;
    if (p != f.end && (*p == '+' || *p == '-'))
        ++digits;
    const std::from_chars_result r = std::from_chars(*p == '+' ? p + 1 : p, f.end, exponent);
    const qsizetype count = f.end - digits;
    return r.ec == std::errc() && r.ptr == f.end && count >= 1 && count <= 4;
}

// The number at `column` given in eV, in keV. The decimal point is moved in
// the text before conversion, so "6267.4" becomes exactly the double nearest
// to 6.2674 rather than 6267.4 / 1000 rounded twice.
double kevAt(const Fields &fields, int column)
{
    const double ev = numberAt(fields, column);
    if (ev == 0.0)
        return 0.0;
    const Field &f = fields[size_t(column)];
    const char *mantissaEnd = nullptr;
    int exponent = 0;
    if (splitDecimal(f, mantissaEnd, exponent)) {
        // The mantissa as written (without a leading '+'), then "e" and the
        // exponent lowered by 3.
        char text[96];
        const char *m = *f.begin == '+' ? f.begin + 1 : f.begin;
        const size_t n = size_t(mantissaEnd - m);
        if (n + 8 <= sizeof text) {
            std::memcpy(text, m, n);
            text[n] = 'e';
            const std::to_chars_result e = std::to_chars(text + n + 1, text + sizeof text, exponent - 3);
            double kev = 0.0;
            const std::from_chars_result r = std::from_chars(text, e.ptr, kev);
            if (e.ec == std::errc() && r.ec == std::errc() && std::isfinite(kev))
                return kev;
        }
    }
    return ev / 1000.0;
}

double zeroToMissing(double v)
{
    return v == 0.0 ? -1.0 : v;
}

bool hasColumn(const Fields &fields, int column)
{
    return column >= 0 && column < int(fields.size());
}

// The fields of the declaration row as texts.
QStringList declarationTokens(const Fields &fields)
{
    QStringList tokens;
    for (const Field &f : fields)
        tokens << f.text();
    return tokens;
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

// The record of one element row, read with the declarations met so far.
ElementRecord elementRow(const Fields &f, const Declarations &decl, const XrayDataTable &table)
{
    ElementRecord r;
    r.name = f[0].text();
    const Field &number = f[1];
    const std::from_chars_result z =
        std::from_chars(number.begin != number.end && *number.begin == '+' ? number.begin + 1 : number.begin,
                        number.end, r.atomicNumber);
    if (z.ec != std::errc() || z.ptr != number.end)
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
        const int idx = table.edgeIndex(d.name);
        const double v = numberAt(f, d.column);
        if (hasColumn(f, d.column) && v > 0 && idx != -1)
            r.edges[idx] = {d.name, v, QStringLiteral("%1 %2").arg(r.name, d.name)};
    }
    for (const YieldColumnDef &d : decl.yields) {
        const int idx = table.edgeIndex(d.name);
        const double v = numberAt(f, d.column);
        if (hasColumn(f, d.column) && v > 0 && idx != -1)
            r.yields[idx] = {d.name, v};
    }
    for (const LineColumnDef &d : decl.lines) {
        const int idx = table.edgeIndex(d.edge);
        if (idx == -1 || !hasColumn(f, d.energyColumn) || !hasColumn(f, d.rateColumn))
            continue;
        const double e = numberAt(f, d.energyColumn);
        const double rate = numberAt(f, d.rateColumn);
        if (e > 0 && rate > 0)
            r.lines[idx].append({d.name, d.edge, kevAt(f, d.energyColumn), rate});
    }
    return r;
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
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << QStringLiteral("Cannot open [%1]").arg(path);
        return false;
    }
    // One pass over the bytes: lines split at line feeds (a carriage return
    // before one is a blank), fields at commas, numbers read straight from
    // the text; only names and declarations become strings.
    const QByteArray bytes = file.readAll();
    file.close();
    Declarations decl;
    Fields f;
    const char *const end = bytes.constData() + bytes.size();
    for (const char *line = bytes.constData(); line < end;) {
        const char *lineEnd = static_cast<const char *>(std::memchr(line, '\n', size_t(end - line)));
        if (!lineEnd)
            lineEnd = end;
        splitFields(line, lineEnd, f);
        line = lineEnd + 1;
        if (f.size() < 3)
            continue;
        const Field &first = f[0];
        if (!first.isEmpty() && !first.startsWith('#')) {
            const ElementRecord r = elementRow(f, decl, *this);
            byName.insert(r.name, r);
            byNumber.insert(r.atomicNumber, r);
        } else if (first.is("#") && f[1].is("IDLINE")) {
            parseDeclarations(declarationTokens(f), decl);
        }
    }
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
