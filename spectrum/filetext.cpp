#include "spectrum/filetext.h"

#include "comLib/textutil.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <zlib.h>

#include <cstring>

namespace {

constexpr qsizetype kBinaryProbeBytes = 8192; // the start of the file looked at for binary data
constexpr double kMaxControlShare = 0.01;     // of those bytes
constexpr int kSeparatorProbeLines = 50;      // lines looked at for the separator
constexpr int kMaxGzipLayers = 3;             // gzip inside gzip, at most this deep

using kxtext::Bytes;
using kxtext::Item;
using kxtext::ItemEnd;

bool startsWith(const QByteArray &bytes, const char *prefix, qsizetype n)
{
    return bytes.size() >= n && std::memcmp(bytes.constData(), prefix, size_t(n)) == 0;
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

// The part of a line before its comment: up to the first '#', or the whole
// line when a quote comes first (the '#' may then be quoted). `quoted` says
// which.
Bytes dataPart(const Bytes &line, bool &quoted)
{
    quoted = false;
    for (const char *p = line.begin; p < line.end; ++p) {
        if (*p == '"' || *p == '\'') {
            quoted = true;
            return line;
        }
        if (*p == '#')
            return Bytes{line.begin, p};
    }
    return line;
}

bool contains(const Bytes &b, char c)
{
    return std::memchr(b.begin, c, size_t(b.size())) != nullptr;
}

// Whether the line starts like a data line written with decimal commas: its
// first item is a number with a decimal comma and a second item follows.
// (Words before it make it a line of text, whatever numbers it holds.)
bool hasDecimalComma(const Bytes &data, char separator)
{
    const char *p = data.begin;
    Bytes first;
    Bytes second;
    return kxtext::nextItem(p, data.end, first, ItemEnd::Space, separator) && isDecimalComma(first.begin, first.end) &&
        kxtext::nextItem(p, data.end, second, ItemEnd::Space, separator);
}

// The next field of a data part split at `separator` (trimmed; an empty
// field is no field). False at the end.
bool nextField(const char *&p, const char *end, char separator, Bytes &field)
{
    while (p < end) {
        const char *q = p;
        while (q < end && *q != separator)
            ++q;
        field = Bytes{p, q};
        p = q < end ? q + 1 : end;
        while (field.begin < field.end && kxtext::isSpace(*field.begin))
            ++field.begin;
        while (field.end > field.begin && kxtext::isSpace(field.end[-1]))
            --field.end;
        if (!field.isEmpty())
            return true;
    }
    return false;
}

// Whether a line is a data line of columns separated by `separator`: its
// first two fields, each between two separators, are numbers. (A line of
// blank-separated numbers with a comma in its words is not.)
bool firstTwoFieldsAreNumbers(const Bytes &data, char separator)
{
    const char *p = data.begin;
    Bytes field;
    for (int k = 0; k < 2; ++k)
        if (!nextField(p, data.end, separator, field) || !kxtext::isNumberText(field.begin, field.end))
            return false;
    return true;
}

bool firstTwoAreNumbers(const Bytes &line)
{
    double values[2];
    int found = 0;
    return readTableLine(line, 0, 2, values, found) == LineKind::Data;
}

// The separator of the data lines, from the first line that shows it; false
// when a data line holds a number with a decimal comma.
bool findSeparator(const QByteArray &text, char &separator)
{
    separator = 0;
    kxtext::LineReader lines(text);
    int looked = 0;
    while (!lines.atEnd() && looked < kSeparatorProbeLines) {
        const Bytes line = lines.readBytes();
        bool quoted = false;
        const Bytes data = dataPart(line, quoted);
        const char *p = data.begin;
        Bytes item;
        if (!kxtext::nextItem(p, data.end, item))
            continue;
        ++looked;
        if (contains(data, ';')) {
            if (hasDecimalComma(data, ';'))
                return false;
            if (firstTwoFieldsAreNumbers(data, ';')) {
                separator = ';';
                return true;
            }
            continue;
        }
        if (contains(data, ',')) {
            if (hasDecimalComma(data, 0))
                return false;
            if (firstTwoFieldsAreNumbers(data, ',')) {
                separator = ',';
                return true;
            }
            continue;
        }
        if (firstTwoAreNumbers(line))
            return true;
    }
    return true;
}

// Binary data: a NUL byte, or too many control characters, near the start.
bool looksBinary(const QByteArray &bytes)
{
    const qsizetype n = std::min(bytes.size(), kBinaryProbeBytes);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    // Counted without branches, in narrow counters, so that the loop is
    // vectorised.
    unsigned nul = 0;
    unsigned control = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = data[i];
        const bool breakOrTab = c >= '\t' && c <= '\r'; // tab, line feed, vertical tab, form feed, return
        nul += c == 0;
        control += (c < 0x20 && !breakOrTab) || c == 0x7f;
    }
    return nul > 0 || (n > 0 && double(control) > kMaxControlShare * double(n));
}

bool firstLineIs9809(const QByteArray &bytes)
{
    kxtext::LineReader lines(bytes);
    const Bytes first = lines.readBytes();
    return QByteArray::fromRawData(first.begin, first.size()).simplified().startsWith("9809");
}

// Text with a byte order mark brought to UTF-8; false when it has no mark
// (then `text` is left alone).
bool decodeMarked(QByteArray &text, QStringList &notes)
{
    struct Mark
    {
        const char *bytes;
        qsizetype size;
        QStringConverter::Encoding encoding;
        const char *name;
    };
    // UTF-32 first: its little-endian mark starts like UTF-16's.
    static const Mark marks[] = {
        {"\xff\xfe\0\0", 4, QStringConverter::Utf32LE, "UTF-32LE"},
        {"\0\0\xfe\xff", 4, QStringConverter::Utf32BE, "UTF-32BE"},
        {"\xef\xbb\xbf", 3, QStringConverter::Utf8, "UTF-8"},
        {"\xff\xfe", 2, QStringConverter::Utf16LE, "UTF-16LE"},
        {"\xfe\xff", 2, QStringConverter::Utf16BE, "UTF-16BE"},
    };
    for (const Mark &m : marks) {
        if (!startsWith(text, m.bytes, m.size))
            continue;
        if (m.encoding == QStringConverter::Utf8) {
            text.remove(0, m.size);
            notes << QStringLiteral("UTF-8 byte order mark dropped");
            return true;
        }
        QStringDecoder decode(m.encoding);
        const QString decoded = decode(QByteArrayView(text).sliced(m.size));
        text = decoded.toUtf8();
        notes << QStringLiteral("%1 text").arg(QLatin1String(m.name));
        return true;
    }
    return false;
}

LineKind kindOf(int found, const bool *number)
{
    if (found == 1)
        return LineKind::Other;
    return number[0] && number[1] ? LineKind::Data : LineKind::Text;
}

// The part of a line of separated columns before its comment: quotes are no
// syntax there, the first '#' starts the comment.
Bytes separatedPart(const Bytes &line)
{
    const void *hash = std::memchr(line.begin, '#', size_t(line.size()));
    return Bytes{line.begin, hash ? static_cast<const char *>(hash) : line.end};
}

// Comments and items by the text rules, for lines with quotes (white-space
// columns) or bytes beyond ASCII: in white-space columns the comment and
// item rules of comLib/textutil.h, in separated columns the separators and
// white space alone.
LineKind readTextLine(const Bytes &line, char separator, int count, double *values, int &found)
{
    const QString whole = kxtext::LineReader::decode(line);
    QStringList items;
    if (separator != 0) {
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        QString text = kxtext::LineReader::decode(separatedPart(line));
        text.replace(QLatin1Char(separator), QLatin1Char(' '));
        items = text.split(blanks, Qt::SkipEmptyParts);
        if (items.size() > count)
            items.resize(count);
    } else {
        QString rest = withoutComment(whole);
        while (items.size() < count) {
            QString item;
            rest = takeItem(rest, item);
            if (item.isEmpty())
                break;
            items << item;
        }
    }
    bool number[2] = {false, false};
    found = 0;
    for (const QString &item : std::as_const(items)) {
        bool ok = false;
        values[found] = item.toDouble(&ok);
        if (found < 2)
            number[found] = ok;
        ++found;
    }
    if (found == 0)
        return whole.trimmed().startsWith(QLatin1Char('#')) ? LineKind::Comment : LineKind::Blank;
    return kindOf(found, number);
}

} // namespace

LineKind readTableLine(const Bytes &line, char separator, int count, double *values, int &found)
{
    // In separated columns quotes are no syntax and the data part ends at
    // the first '#'; in white-space columns a quote leaves the line to the
    // text rules, which know quoted items.
    const Bytes data = separator != 0 ? separatedPart(line) : line;
    const ItemEnd rule = separator != 0 ? ItemEnd::Space : ItemEnd::SpaceCommentOrQuote;
    const char *p = data.begin;
    bool number[2] = {false, false};
    found = 0;
    while (found < count) {
        const char *start = p;
        const Item item = kxtext::nextValue(p, data.end, values[found], rule, separator);
        const bool quote = separator == 0 && p < data.end && (*p == '"' || *p == '\'');
        if (quote || (item == Item::Text && !kxtext::isAscii(Bytes{start, p}))) {
            // The text rules take the values; the line's kind is that of its
            // first two items, however many are read.
            const bool known = found >= 2;
            const LineKind textKind = readTextLine(line, separator, count, values, found);
            return known ? kindOf(2, number) : textKind;
        }
        if (item == Item::None)
            break;
        if (found < 2)
            number[found] = item == Item::Number;
        ++found;
    }
    if (found == 0) {
        // A comment line: its first byte that is no white space is a '#'.
        const char *q = line.begin;
        while (q < line.end && kxtext::isSpace(*q))
            ++q;
        return q < line.end && *q == '#' ? LineKind::Comment : LineKind::Blank;
    }
    return kindOf(found, number);
}

int countItems(const Bytes &line, char separator, int most)
{
    bool quoted = false;
    const Bytes data = dataPart(line, quoted);
    if (quoted || !kxtext::isAscii(data)) {
        QString text = kxtext::LineReader::decode(line);
        if (separator != 0 && !quoted)
            text.replace(QLatin1Char(separator), QLatin1Char(' '));
        QString rest = withoutComment(text);
        int n = 0;
        QString item;
        while (n < most && !(rest = takeItem(rest, item), item.isEmpty()))
            ++n;
        return n;
    }
    const char *p = data.begin;
    Bytes item;
    int n = 0;
    while (n < most && kxtext::nextItem(p, data.end, item, ItemEnd::Space, separator))
        ++n;
    return n;
}

QString labelLineText(const Bytes &line, char separator)
{
    bool quoted = false;
    const Bytes data = dataPart(line, quoted);
    QByteArray out;
    const char *p = data.begin;
    while (p < data.end) {
        // A field: up to the separator (then trimmed), or a run without
        // white space.
        const char *q = p;
        if (separator != 0) {
            while (q < data.end && *q != separator)
                ++q;
        } else {
            while (p < data.end && kxtext::isSpace(*p))
                ++p;
            q = p;
            while (q < data.end && !kxtext::isSpace(*q))
                ++q;
        }
        QByteArray field;
        for (const char *c = p; c < q; ++c)
            if (!kxtext::isSpace(*c) && *c != '"' && *c != '\'')
                field.append(*c);
        if (!field.isEmpty()) {
            if (!out.isEmpty())
                out.append(' ');
            out.append(field);
        }
        p = separator != 0 && q < data.end ? q + 1 : q;
    }
    return QString::fromUtf8(out);
}

bool isGzip(const QByteArray &bytes)
{
    return startsWith(bytes, "\x1f\x8b", 2);
}

bool gunzip(const QByteArray &compressed, QByteArray &content, QString &problem, QStringList *notes, qsizetype maxBytes)
{
    content.clear();
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // 16 + 15: a gzip wrapper around the largest deflate window.
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {
        problem = QStringLiteral("gzip data cannot be unpacked");
        return false;
    }
    const auto *begin = reinterpret_cast<const Bytef *>(compressed.constData());
    z.next_in = const_cast<Bytef *>(begin);
    z.avail_in = uInt(compressed.size());
    char buffer[65536];
    int rc = Z_OK;
    bool ended = false;
    while (!ended) {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END)
            break;
        content.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (content.size() > maxBytes) {
            inflateEnd(&z);
            content.clear();
            problem = QStringLiteral("gzip data unpack to more than %1 MiB").arg(maxBytes >> 20);
            return false;
        }
        if (rc != Z_STREAM_END)
            continue;
        // Another member may follow (concatenated gzip files); anything
        // else after the last member is passed over, as gzip does.
        const qsizetype rest = qsizetype(z.avail_in);
        const QByteArray after = QByteArray::fromRawData(reinterpret_cast<const char *>(z.next_in), rest);
        if (rest >= 2 && isGzip(after)) {
            if (inflateReset(&z) != Z_OK)
                break;
            continue;
        }
        if (rest > 0 && notes) {
            const bool zeros = after.count('\0') == rest;
            *notes << (zeros ? QStringLiteral("%1 zero bytes after the gzip data ignored").arg(rest)
                             : QStringLiteral("%1 bytes after the gzip data ignored").arg(rest));
        }
        ended = true;
    }
    inflateEnd(&z);
    if (!ended) {
        content.clear();
        problem =
            rc == Z_BUF_ERROR ? QStringLiteral("damaged gzip data: cut short") : QStringLiteral("damaged gzip data");
        return false;
    }
    return true;
}

QByteArray dataFileText(const QByteArray &raw)
{
    QByteArray text = raw;
    QStringList notes;
    for (int layer = 1; isGzip(text) && layer <= kMaxGzipLayers; ++layer) {
        QByteArray content;
        QString problem;
        if (!gunzip(text, content, problem, &notes))
            return raw;
        text = content;
    }
    decodeMarked(text, notes);
    return text;
}

DataText prepareDataText(const QByteArray &raw)
{
    DataText t;
    t.bytes = raw;
    for (int layer = 1; isGzip(t.bytes); ++layer) {
        if (layer > kMaxGzipLayers) {
            t.problem = QStringLiteral("gzip data inside gzip data more than %1 times").arg(kMaxGzipLayers);
            return t;
        }
        QByteArray content;
        if (!gunzip(t.bytes, content, t.problem, &t.notes))
            return t;
        t.bytes = content;
        t.notes << (layer == 1 ? QStringLiteral("gzip-compressed") : QStringLiteral("gzip inside gzip"));
    }
    decodeMarked(t.bytes, t.notes);
    if (looksBinary(t.bytes)) {
        t.problem = QStringLiteral("not a table of numbers: binary data");
        return t;
    }
    t.is9809 = firstLineIs9809(t.bytes);
    if (t.is9809)
        return t;
    if (!findSeparator(t.bytes, t.separator)) {
        t.problem =
            QStringLiteral("numbers with a decimal comma (such as \"8979,5\"): write them with a decimal point");
        return t;
    }
    if (t.separator != 0)
        t.notes << (t.separator == ',' ? QStringLiteral("comma-separated") : QStringLiteral("semicolon-separated"));
    return t;
}
