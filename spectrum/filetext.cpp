#include "spectrum/filetext.h"

#include "comLib/textutil.h"
#include "spectrum/textlines.h"

#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr qsizetype kBinaryProbeBytes = 8192; // the start of the file looked at for binary data
constexpr double kMaxControlShare = 0.01;     // of those bytes
constexpr int kSeparatorProbeLines = 50;      // lines looked at for the separator

enum class Separator { Space, Comma, Semicolon };

using kxtext::Bytes;

// A line of the text: its data part ends at the first '#' (the comment).
// After a quote the '#' may belong to a quoted item (the text rules keep
// it there): the data part is then the whole line.
struct Line
{
    Bytes all;
    Bytes data;
    bool quoted = false;
};

Line splitLine(const Bytes &line)
{
    Line l;
    l.all = line;
    l.data = line;
    for (const char *p = line.begin; p < line.end; ++p) {
        if (*p == '"' || *p == '\'') {
            l.quoted = true;
            return l;
        }
        if (*p == '#') {
            l.data.end = p;
            return l;
        }
    }
    return l;
}

bool isBlank(const Bytes &b)
{
    for (const char *p = b.begin; p < b.end; ++p)
        if (!kxtext::isSpace(*p))
            return false;
    return true;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The plain decimal form [+-]digits[.digits][e[+-]digits] (a digit on
// either side of the point): what nearly every item of a data file is,
// told without converting it.
bool isPlainDecimal(const char *p, const char *end)
{
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char *digits = p;
    while (p < end && isDigit(*p))
        ++p;
    bool any = p > digits;
    if (p < end && *p == '.') {
        const char *fraction = ++p;
        while (p < end && isDigit(*p))
            ++p;
        any = any || p > fraction;
    }
    if (!any)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        const char *exponent = p;
        while (p < end && isDigit(*p))
            ++p;
        if (p == exponent)
            return false;
    }
    return p == end;
}

// Whether the whole of [begin, end) is a number as QString::toDouble reads
// one (nan and inf included: the readers leave such points out themselves).
bool isNumber(const char *begin, const char *end)
{
    while (begin < end && kxtext::isSpace(*begin))
        ++begin;
    while (end > begin && kxtext::isSpace(end[-1]))
        --end;
    if (begin == end)
        return false;
    if (isPlainDecimal(begin, end))
        return true;
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(begin, end, value);
    // A number out of range is still a number (the readers leave an
    // overflowing one out as not finite).
    if ((r.ec == std::errc() || r.ec == std::errc::result_out_of_range) && r.ptr == end)
        return true;
    bool ok = false;
    QString::fromLatin1(begin, end - begin).toDouble(&ok);
    return ok;
}

// "8979,5", ",8786204E+04" or "-1,25e3": digits (or none), one comma,
// digits, an exponent.
bool isDecimalComma(const char *begin, const char *end)
{
    const char *p = begin;
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    // The whole part may be left out (",5"), as in ".5".
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p == end || *p != ',')
        return false;
    const char *fraction = ++p;
    while (p < end && *p >= '0' && *p <= '9')
        ++p;
    if (p == fraction)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '-' || *p == '+'))
            ++p;
        const char *exponent = p;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
        return p == end && p > exponent;
    }
    return p == end;
}

// The next item of a data part at `p`, split at white space, or at `sep`
// (then trimmed; an empty field is no item). False at the end.
bool nextField(const char *&p, const char *end, Separator sep, Bytes &item)
{
    if (sep == Separator::Space)
        return kxtext::nextItem(p, end, item);
    const char c = sep == Separator::Comma ? ',' : ';';
    while (p < end) {
        const char *q = p;
        while (q < end && *q != c)
            ++q;
        item.begin = p;
        item.end = q;
        p = q < end ? q + 1 : end;
        while (item.begin < item.end && kxtext::isSpace(*item.begin))
            ++item.begin;
        while (item.end > item.begin && kxtext::isSpace(item.end[-1]))
            --item.end;
        if (!item.isEmpty())
            return true;
    }
    return false;
}

// The number of items of a data part, counted up to `most`.
int itemCount(const Bytes &data, Separator sep, int most)
{
    const char *p = data.begin;
    Bytes item;
    int n = 0;
    while (n < most && nextField(p, data.end, sep, item))
        ++n;
    return n;
}

bool firstTwoAreNumbers(const Bytes &data, Separator sep)
{
    const char *p = data.begin;
    Bytes item;
    for (int k = 0; k < 2; ++k)
        if (!nextField(p, data.end, sep, item) || !isNumber(item.begin, item.end))
            return false;
    return true;
}

// Whether the line starts like a data line written with decimal commas: its
// first item is a number with a decimal comma and a second item follows.
// (Words before it make it a line of text, whatever numbers it holds.)
bool hasDecimalComma(const Bytes &data, Separator sep)
{
    const char *p = data.begin;
    Bytes first;
    Bytes second;
    return nextField(p, data.end, sep, first) && isDecimalComma(first.begin, first.end) &&
        nextField(p, data.end, sep, second);
}

// What a line is to the readers.
enum class LineKind {
    Blank, // blank, or a comment only
    Data,  // its first two items are numbers
    Text,  // two items or more, not both numbers
    Other  // a single item: no point, and no text either
};

// A line with a quote in white-space columns is taken by the text rules of
// the two-column reader (comment outside quotes, quoted items).
LineKind quotedKind(const Bytes &all)
{
    QString rest = withoutComment(QString::fromUtf8(all.begin, all.size()));
    QString first;
    QString second;
    rest = takeItem(rest, first);
    takeItem(rest, second);
    if (first.isEmpty())
        return LineKind::Blank;
    if (second.isEmpty())
        return LineKind::Other;
    bool okFirst = false;
    bool okSecond = false;
    first.toDouble(&okFirst);
    second.toDouble(&okSecond);
    return okFirst && okSecond ? LineKind::Data : LineKind::Text;
}

LineKind kindOf(const Line &line, Separator sep)
{
    if (line.quoted && sep == Separator::Space)
        return quotedKind(line.all);
    if (isBlank(line.data))
        return LineKind::Blank;
    if (firstTwoAreNumbers(line.data, sep))
        return LineKind::Data;
    return itemCount(line.data, sep, 2) >= 2 ? LineKind::Text : LineKind::Other;
}

bool contains(const Bytes &b, char c)
{
    return std::memchr(b.begin, c, size_t(b.size())) != nullptr;
}

// The separator of the data lines, from the first line that shows it; false
// when a data line holds a number with a decimal comma.
bool findSeparator(const QByteArray &text, Separator &sep)
{
    sep = Separator::Space;
    int looked = 0;
    const char *p = text.constData();
    const char *end = p + text.size();
    while (p < end && looked < kSeparatorProbeLines) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const Line line = splitLine(Bytes{p, nl ? nl : end});
        p = nl ? nl + 1 : end;
        if (isBlank(line.data))
            continue;
        ++looked;
        if (contains(line.data, ';')) {
            if (hasDecimalComma(line.data, Separator::Semicolon))
                return false;
            if (firstTwoAreNumbers(line.data, Separator::Semicolon)) {
                sep = Separator::Semicolon;
                return true;
            }
            continue;
        }
        if (contains(line.data, ',')) {
            if (hasDecimalComma(line.data, Separator::Space))
                return false;
            if (firstTwoAreNumbers(line.data, Separator::Comma)) {
                sep = Separator::Comma;
                return true;
            }
            continue;
        }
        if (kindOf(line, Separator::Space) == LineKind::Data)
            return true;
    }
    return true;
}

// Binary data: a NUL byte, or too many control characters, near the start.
bool looksBinary(const QByteArray &bytes)
{
    const qsizetype n = std::min(bytes.size(), kBinaryProbeBytes);
    const char *data = bytes.constData();
    qsizetype control = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == 0)
            return true;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v')
            ++control;
        else if (c == 0x7f)
            ++control;
    }
    return n > 0 && double(control) > kMaxControlShare * double(n);
}

bool is9809(const QByteArray &bytes)
{
    const qsizetype nl = bytes.indexOf('\n');
    const QByteArray first = bytes.left(nl < 0 ? bytes.size() : nl).simplified();
    return first.startsWith("9809");
}

// A header line as the label line of the converted text: its fields, each
// without blanks or quotes inside ("Energy (eV)" -> "Energy(eV)").
void appendLabels(QByteArray &out, const Bytes &data, Separator sep)
{
    out.append("# ");
    bool firstField = true;
    const char *at = data.begin;
    Bytes field;
    while (nextField(at, data.end, sep, field)) {
        if (!firstField)
            out.append(' ');
        firstField = false;
        for (const char *p = field.begin; p < field.end; ++p)
            if (!kxtext::isSpace(*p) && *p != '"' && *p != '\'')
                out.append(*p);
    }
}

// The data part with the separators made blanks, and the comment as it was.
void appendConverted(QByteArray &out, const Line &line, Separator sep)
{
    const char c = sep == Separator::Comma ? ',' : ';';
    for (const char *p = line.all.begin; p < line.all.end; ++p)
        out.append(p < line.data.end && *p == c ? ' ' : *p);
}

} // namespace

bool isGzip(const QByteArray &bytes)
{
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes.at(0)) == 0x1f &&
        static_cast<unsigned char>(bytes.at(1)) == 0x8b;
}

bool gunzip(const QByteArray &compressed, QByteArray &content, QString &problem)
{
    content.clear();
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // 16 + 15: a gzip wrapper around the largest deflate window.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        problem = QStringLiteral("gzip data cannot be unpacked");
        return false;
    }
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    z.avail_in = uInt(compressed.size());
    char buffer[65536];
    int rc = Z_OK;
    while (true) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        content.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (content.size() > kMaxDataTextBytes) {
            inflateEnd(&z);
            content.clear();
            problem = QStringLiteral("gzip data unpack to more than %1 MiB").arg(kMaxDataTextBytes >> 20);
            return false;
        }
        if (rc == Z_STREAM_END) {
            // Another member may follow (concatenated gzip files).
            if (z.avail_in == 0)
                break;
            if (inflateReset(&z) != Z_OK)
                break;
        }
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) {
        content.clear();
        problem = QStringLiteral("damaged gzip data");
        return false;
    }
    return true;
}

QByteArray fileBytesAsText(QByteArray bytes)
{
    if (isGzip(bytes)) {
        QByteArray content;
        QString problem;
        if (gunzip(bytes, content, problem))
            bytes = content;
    }
    if (bytes.contains('\r'))
        bytes.removeIf([](char c) { return c == '\r'; });
    return bytes;
}

DataText prepareDataText(const QByteArray &raw)
{
    DataText t;
    t.bytes = raw;
    if (isGzip(raw)) {
        QByteArray content;
        if (!gunzip(raw, content, t.problem))
            return t;
        t.bytes = content;
        t.notes << QStringLiteral("gzip-compressed");
    }
    if (looksBinary(t.bytes)) {
        t.problem = QStringLiteral("not a table of numbers: binary data");
        return t;
    }
    if (is9809(t.bytes))
        return t;

    Separator sep = Separator::Space;
    if (!findSeparator(t.bytes, sep)) {
        t.problem =
            QStringLiteral("numbers with a decimal comma (such as \"8979,5\"): write them with a decimal point");
        return t;
    }
    if (sep != Separator::Space)
        t.notes << (sep == Separator::Comma ? QStringLiteral("comma-separated")
                                            : QStringLiteral("semicolon-separated"));

    // One pass to count the lines, one more only when something changes.
    const QByteArray &text = t.bytes;
    const char *begin = text.constData();
    const char *end = begin + text.size();
    bool changes = sep != Separator::Space;
    for (const char *p = begin; p < end;) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const Line line = splitLine(Bytes{p, nl ? nl : end});
        p = nl ? nl + 1 : end;
        const LineKind kind = kindOf(line, sep);
        if (kind == LineKind::Data) {
            ++t.dataLines;
        } else if (kind == LineKind::Text) {
            ++t.textLines;
            changes = true;
        }
    }
    if (t.textLines > t.dataLines) {
        t.problem =
            QStringLiteral("not a table of numbers: %1 lines of text, %2 of numbers").arg(t.textLines).arg(t.dataLines);
        return t;
    }
    if (!changes)
        return t;

    QByteArray out;
    out.reserve(text.size() + 64);
    bool seenData = false;
    // The last text line before the first data line: the labels.
    qsizetype labelsAt = -1;
    for (const char *p = begin; p < end;) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const Line line = splitLine(Bytes{p, nl ? nl : end});
        p = nl ? nl + 1 : end;
        const LineKind kind = kindOf(line, sep);
        const bool textLine = kind == LineKind::Text;
        seenData = seenData || kind == LineKind::Data;
        if (textLine && !seenData) {
            labelsAt = out.size();
            appendLabels(out, line.data, sep);
        } else if (textLine) {
            out.append("# ");
            out.append(line.all.begin, line.all.size());
        } else if (sep != Separator::Space && !line.quoted) {
            appendConverted(out, line, sep);
        } else {
            out.append(line.all.begin, line.all.size());
        }
        if (nl)
            out.append('\n');
    }
    if (labelsAt >= 0)
        t.notes << QStringLiteral("header line taken as column labels");
    if (t.textLines > 0)
        t.notes << QStringLiteral("%1 lines of text left out").arg(t.textLines);
    t.bytes = out;
    return t;
}
