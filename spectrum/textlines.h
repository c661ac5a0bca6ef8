// Lines, items and numbers of data files, shared by the readers.
//
// Text is UTF-8. A line ends at a line feed, at a carriage return followed
// by a line feed, or at a carriage return alone (old Mac files): each is one
// line end. Every line costs its length once: the line ends are found by two
// forward scans over the whole text, one per character.
//
// Nearly every line of a real file is plain ASCII and is read on its bytes:
// white space is " \t\n\v\f\r" (what "\s" and QChar::isSpace mean for ASCII)
// and an item is a run of other bytes. A line with other bytes is decoded
// and taken through QString, so that both give the same items and numbers.
#pragma once

#include <QByteArray>
#include <QString>

#include <charconv>
#include <cmath>

namespace kxtext {

// The longest line the readers take (1 MiB). No table of numbers has lines
// near it (4096 columns of 20 characters are 80 KiB); a longer line ends
// the reading, which says so.
constexpr qsizetype kMaxLineBytes = qsizetype(1) << 20;

// A piece of a byte buffer, not NUL-terminated.
struct Bytes
{
    const char *begin = nullptr;
    const char *end = nullptr;
    qsizetype size() const { return end - begin; }
    bool isEmpty() const { return begin == end; }
};

// True when no byte has its high bit set.
bool isAscii(const QByteArray &bytes);
bool isAscii(const Bytes &bytes);

// White space of ASCII text.
inline bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Where an item ends: at white space (9809 rows), or also before a '#' or
// a quote (two-column text, where these start a comment or a quoted item).
enum class ItemEnd { Space, SpaceCommentOrQuote };

// Items are separated by white space and, in comma- or semicolon-separated
// text, by that separator too (`separator` 0: white space only).
inline bool separates(char c, char separator)
{
    return isSpace(c) || (separator != 0 && c == separator);
}

inline bool endsItem(char c, ItemEnd rule, char separator = 0)
{
    return separates(c, separator) || (rule == ItemEnd::SpaceCommentOrQuote && (c == '#' || c == '"' || c == '\''));
}

// The next item of [p, end): separators are skipped, then the item runs up
// to where `rule` ends it. Moves p to the end of the item; false when the
// item is empty (only separators left, or p stopped before a '#' or quote).
inline bool nextItem(const char *&p, const char *end, Bytes &item, ItemEnd rule = ItemEnd::Space, char separator = 0)
{
    while (p < end && separates(*p, separator))
        ++p;
    item.begin = p;
    while (p < end && !endsItem(*p, rule, separator))
        ++p;
    item.end = p;
    return !item.isEmpty();
}

// QString::toDouble of the text.
double toDoubleAsText(const char *begin, const char *end);

// Whether the item is a number as QString::toDouble reads one, nan, inf and
// numbers out of range included (the readers leave such points out).
bool isNumberText(const char *begin, const char *end);

// The plain decimal at `p` ([+-]digits[.digits][(e|E)[+-]digits], nothing
// else up to `end` or a byte that ends the item) read exactly: when its
// digits make an integer of at most 2^53 and its decimal exponent lies
// within 22 (what nearly every number of a data file has), both the integer
// and the power of ten are exact doubles, so one division or multiplication
// rounds the value as correctly as from_chars does (Clinger's fast path).
// False, with nothing read, for anything else.
inline bool readPlainDecimal(const char *&p, const char *end, double &value, ItemEnd rule, char separator)
{
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr int kMostDigits = 19; // fit an unsigned 64-bit integer
    const char *q = p;
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+'))
        ++q;
    unsigned long long digits = 0;
    const char *first = q;
    for (unsigned d; q < end && (d = unsigned(*q) - '0') < 10; ++q)
        digits = digits * 10 + d;
    int count = int(q - first);
    int exponent = 0;
    if (q < end && *q == '.') {
        const char *fraction = ++q;
        for (unsigned d; q < end && (d = unsigned(*q) - '0') < 10; ++q)
            digits = digits * 10 + d;
        exponent = -int(q - fraction);
        count -= exponent;
    }
    if (count == 0 || count > kMostDigits || digits > (1ull << 53))
        return false;
    if (q < end && (*q == 'e' || *q == 'E')) {
        ++q;
        const bool down = q < end && *q == '-';
        if (q < end && (*q == '-' || *q == '+'))
            ++q;
        const char *e0 = q;
        int e = 0;
        for (unsigned d; q < end && (d = unsigned(*q) - '0') < 10 && q - e0 < 4; ++q)
            e = e * 10 + int(d);
        if (q == e0 || (q < end && unsigned(*q) - '0' < 10))
            return false;
        exponent += down ? -e : e;
    }
    if (q < end && !endsItem(*q, rule, separator))
        return false;
    double magnitude;
    if (digits == 0)
        magnitude = 0.0;
    else if (exponent >= -22 && exponent <= 22)
        magnitude = exponent < 0 ? double(digits) / kPowersOfTen[-exponent] : double(digits) * kPowersOfTen[exponent];
    else
        return false;
    value = negative ? -magnitude : magnitude;
    p = q;
    return true;
}

// What the next item of a line is.
enum class Item {
    None,   // no item left
    Number, // a number; `value` holds it as QString::toDouble reads it
    Text    // an item that is no number; `value` is 0
};

// The next item of [p, end), as nextItem finds it, with its value as
// QString::toDouble reads it. from_chars reads the decimal forms exactly as
// QString does (both round correctly) and mostly finds the item's end by
// itself; what it does not take, or takes otherwise (a leading '+', results
// out of range, the words for infinity and not-a-number, of which QString
// knows fewer), is left to QString.
inline Item nextValue(const char *&p, const char *end, double &value, ItemEnd rule = ItemEnd::Space, char separator = 0)
{
    while (p < end && separates(*p, separator))
        ++p;
    if (p == end || endsItem(*p, rule, separator))
        return Item::None;
    if (readPlainDecimal(p, end, value, rule, separator))
        return Item::Number;
    const std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec == std::errc() && std::isfinite(value) && (r.ptr == end || endsItem(*r.ptr, rule, separator))) {
        p = r.ptr;
        return Item::Number;
    }
    Bytes item;
    nextItem(p, end, item, rule, separator);
    value = toDoubleAsText(item.begin, item.end);
    return isNumberText(item.begin, item.end) ? Item::Number : Item::Text;
}

// nextValue without telling numbers from text: false when there is no item.
inline bool nextNumber(const char *&p, const char *end, double &value, ItemEnd rule = ItemEnd::Space,
                       char separator = 0)
{
    return nextValue(p, end, value, rule, separator) != Item::None;
}

// The lines of a text. A line longer than the cap ends the reading: the
// reader is then at its end and lineTooLong() says which line it was.
class LineReader
{
public:
    explicit LineReader(const QByteArray &bytes, qsizetype maxLineBytes = kMaxLineBytes);

    bool atEnd() const { return m_pos >= m_end; }
    // The next line, without its line end.
    Bytes readBytes();
    // The next line, decoded.
    QString readLine();
    // The 1-based number of the line last read.
    int lineNumber() const { return m_line; }
    // The number of the line that was too long, or 0.
    int lineTooLong() const { return m_tooLong; }

    static QString decode(const Bytes &line) { return QString::fromUtf8(line.begin, line.size()); }

private:
    QByteArray m_bytes; // shared with the caller's, kept while the reader lives
    const char *m_pos;
    const char *m_end;
    const char *m_nextLf; // next line feed at or after m_pos, or m_end
    const char *m_nextCr; // next carriage return at or after m_pos, or m_end
    qsizetype m_maxLine;
    int m_line = 0;
    int m_tooLong = 0;
};

} // namespace kxtext
