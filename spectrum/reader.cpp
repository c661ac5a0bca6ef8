// Data-file readers of the spectrum classes: two columns, 9809 channels,
// and the file entry points.
#include "spectrum/spectrum.h"

#include "comLib/textutil.h"
#include "spectrum/textlines.h"

#include <QDebug>
#include <QFile>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// One line of a two-column text by the comment and item rules.
void addColumnsLine(Spectrum &s, const QString &line)
{
    QString first;
    QString second;
    const QString rest = takeItem(withoutComment(line), first);
    takeItem(rest, second);
    if (!first.isEmpty() && !second.isEmpty())
        s.addPoint(first.toDouble(), second.toDouble());
}

// The first two items of an ASCII line by the column rules, as long as no
// quote comes before the end of the second: the comment then starts at
// the first '#', and nothing after the second item changes the two. With
// a quote the line takes the general route. True when the line gives a
// point.
bool columnsOfLine(const kxtext::Bytes &line, const char *limit, double &x, double &y)
{
    const char *p = line.begin;
    const char *const end = line.end;
    const char *item[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    int found = 0;
    while (found < 2) {
        p = kxtext::skipSpaces(p, end, limit);
        if (p == end || *p == '#')
            break;
        const char *b = p;
        p = kxtext::itemEnd(p, end, limit);
        if (p < end && (*p == '"' || *p == '\'')) {
            Spectrum general;
            addColumnsLine(general, QString::fromLatin1(line.begin, line.size()));
            if (general.points.isEmpty())
                return false;
            x = general.points.constFirst().x();
            y = general.points.constFirst().y();
            return true;
        }
        item[found][0] = b;
        item[found][1] = p;
        ++found;
    }
    if (found < 2)
        return false;
    x = kxtext::toDouble(item[0][0], item[0][1]);
    y = kxtext::toDouble(item[1][0], item[1][1]);
    return true;
}

// White space within a line.
inline bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r' && c != '\n');
}

inline const char *skipBlanks(const char *p, const char *end)
{
    // Runs of ' ' 8 bytes at a time, then any other white space singly.
    while (end - p >= 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        const quint64 x = v ^ 0x2020202020202020ull;
        // High bit of every byte that is not ' '.
        const quint64 other = (((x & 0x7F7F7F7F7F7F7F7Full) + 0x7F7F7F7F7F7F7F7Full) | x) & 0x8080808080808080ull;
        if (other) {
            p += __builtin_ctzll(other) >> 3;
            break;
        }
        p += 8;
    }
    while (p < end && isBlank(*p))
        ++p;
    return p;
}

// The first '\n' at or after p (end when there is none); data lines are
// short, so this looks 16 bytes at a time without a library call.
inline const char *lineEndAt(const char *p, const char *end)
{
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi8('\n');
    while (end - p >= 16) {
        const unsigned bits = unsigned(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), newline)));
        if (bits)
            return p + __builtin_ctz(bits);
        p += 16;
    }
#endif
    const void *nl = std::memchr(p, '\n', size_t(end - p));
    return nl ? static_cast<const char *>(nl) : end;
}

// Removes every '\r' byte.
void dropCarriageReturns(QByteArray &bytes)
{
    const qsizetype at = bytes.indexOf('\r');
    if (at < 0)
        return;
    char *const data = bytes.data();
    const char *from = data + at;
    const char *const end = data + bytes.size();
    char *to = data + at;
    for (; from < end; ++from) {
        if (*from != '\r')
            *to++ = *from;
    }
    bytes.truncate(to - data);
}

}  // namespace

bool Spectrum::readColumns(const QByteArray &bytes)
{
    points.clear();
    smoothed.clear();
    resetExtents();
    dx = 0.0;

    kxtext::LineReader lines(bytes);
    if (!lines.ascii()) {
        while (!lines.atEnd())
            addColumnsLine(*this, lines.readLine());
        return points.size() > 1;
    }

    // ASCII: lines are scanned in place. A line whose first two items are
    // plain numbers followed by white space (the usual data line) is read
    // in one pass; any other line is cut out as LineReader does and taken
    // by columnsOfLine.
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    qsizetype capacity = bytes.size() / 24 + 2;
    points.resize(capacity);
    QPointF *out = points.data();
    qsizetype count = 0;
    Extents ext;
    while (p < end) {
        // The next line's start does not wait for this line's items, so
        // that consecutive lines can be worked on at the same time.
        const char *const lineBegin = p;
        const char *const lineEnd = lineEndAt(p, end);
        p = lineEnd < end ? lineEnd + 1 : end;

        const char *q = skipBlanks(lineBegin, end);
        if (q == lineEnd || *q == '#')
            continue;
        double x = 0.0;
        double y = 0.0;
        bool point = false;
        if (kxtext::plainNumber(q, end, x)) {
            q = skipBlanks(q, end);
            if (q == lineEnd || *q == '#')
                continue;
            point = kxtext::plainNumber(q, end, y);
        }
        if (!point) {
            kxtext::Bytes line;
            line.begin = lineBegin;
            line.end = lineEnd;
            if (line.end > line.begin && line.end[-1] == '\r')
                --line.end;
            point = columnsOfLine(line, end, x, y);
        }
        if (!point)
            continue;
        if (count == capacity) {
            capacity *= 2;
            points.resize(capacity);
            out = points.data();
        }
        // addPoint, with the extents kept at hand.
        out[count] = QPointF(x, y);
        ext.take(x, y, int(count));
        ++count;
    }
    points.resize(count);
    setExtents(ext);
    return points.size() > 1;
}

void XafsSpectrum::computeMu9809(const QList<Row9809> &rows, const QList<int> &modes)
{
    clear();
    int i0Channel = -1;
    int iChannel = -1;
    QList<int> fluo;
    for (int k = 0; k < modes.size(); ++k) {
        if (modes.at(k) == modeI0)
            i0Channel = k;
        if (modes.at(k) == modeI && iChannel < 0)
            iChannel = k;
        if (modes.at(k) == modeFluo)
            fluo.append(k);
    }
    if (i0Channel < 0)
        i0Channel = 0;

    points.reserve(rows.size());
    for (const Row9809 &row : rows) {
        const qsizetype n = row.values.size();
        const double *v = row.values.constData();
        // Channel k is column k + 3.
        const double i0 = i0Channel < n - 3 ? v[i0Channel + 3] : 0.0;
        double a = 0.0;
        if (iChannel >= 0 && iChannel < n - 3) {
            const double i = v[iChannel + 3];
            if (i > 0 && i0 * i > 0)
                a = std::log(i0 / i);
        }
        if (!fluo.isEmpty()) {
            double f = 0.0;
            for (int k : fluo)
                f += k < n - 3 ? v[k + 3] : 0.0;
            if (f > 0)
                a += f / i0;
        }
        addPoint(row.energy, a);
    }
}

bool XafsSpectrum::readData(const QByteArray &bytes)
{
    Header9809 header;
    const QList<Row9809> rows = read9809(bytes, header);
    if (header.is9809) {
        computeMu9809(rows, header.modes);
        valid = true;
        return true;
    }
    if (readColumns(bytes)) {
        valid = true;
        return true;
    }
    return false;
}

bool XafsSpectrum::readFile(const QString &path)
{
    // Read as text: every '\r' byte dropped, which is what reading in
    // QIODevice::Text mode does, without its byte-by-byte scan.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "XafsSpectrum:: can't open" << path;
        return false;
    }
    QByteArray bytes = file.readAll();
    file.close();
    dropCarriageReturns(bytes);
    return readData(bytes);
}
