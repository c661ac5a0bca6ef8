// Line and item scanning shared by the data-file readers.
//
// Data files are decoded as UTF-8 one line at a time, as QTextStream does.
// Nearly every real file is plain ASCII, for which the readers work on the
// bytes directly: lines end at '\n' with one '\r' before it (or at the end
// of the data) dropped, white space is " \t\n\v\f\r", and a number token
// in the usual decimal form is converted without building a QString. Any
// other text takes the QTextStream/QString route, so both give the same
// lines, items and numbers.
#pragma once

#include <QByteArray>
#include <QString>
#include <QIODevice>
#include <QTextStream>

#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kxtext {

// True when no byte has its high bit set.
bool isAscii(const char *data, qsizetype size);

inline bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Byte classes of the column scan, for ASCII bytes.
enum ByteClass : unsigned char { byteItem = 0, byteSpace = 1, byteHash = 2, byteQuote = 4 };

struct ByteClasses
{
    unsigned char of[128];
};

constexpr ByteClasses makeByteClasses()
{
    ByteClasses t{};
    for (int i = '\t'; i <= '\r'; ++i)
        t.of[i] = byteSpace;
    t.of[int(' ')] = byteSpace;
    t.of[int('#')] = byteHash;
    t.of[int('"')] = byteQuote;
    t.of[int('\'')] = byteQuote;
    return t;
}

inline constexpr ByteClasses byteClasses = makeByteClasses();

// skipSpaces: the first byte at or after p, before end, that is not white
// space (end when there is none). itemEnd: the first one that is white
// space, '#' or a quote. Bytes up to `limit` (the end of the data) may be
// read, 16 at a time.
#if defined(__SSE2__)
namespace detail {

// Bits of the 16 bytes at p that are white space (all ASCII).
inline unsigned spaceBits(__m128i v)
{
    const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const __m128i control = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('\t' - 1)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8('\r' + 1)));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(blank, control)));
}

inline unsigned itemEndBits(__m128i v)
{
    const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('#')),
                                                      _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                                         _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
    return spaceBits(v) | unsigned(_mm_movemask_epi8(special));
}

}  // namespace detail
#endif

inline const char *skipSpaces(const char *p, const char *end, const char *limit)
{
#if defined(__SSE2__)
    while (p < end && limit - p >= 16) {
        const unsigned other = ~detail::spaceBits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))) & 0xFFFFu;
        if (other) {
            p += __builtin_ctz(other);
            return p < end ? p : end;
        }
        p += 16;
    }
#else
    (void)limit;
#endif
    while (p < end && isSpace(*p))
        ++p;
    return p < end ? p : end;
}

// The first white-space byte at or after p, before end (end when none).
inline const char *wordEnd(const char *p, const char *end, const char *limit)
{
#if defined(__SSE2__)
    while (p < end && limit - p >= 16) {
        const unsigned space = detail::spaceBits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        if (space) {
            p += __builtin_ctz(space);
            return p < end ? p : end;
        }
        p += 16;
    }
#else
    (void)limit;
#endif
    while (p < end && !isSpace(*p))
        ++p;
    return p < end ? p : end;
}

inline const char *itemEnd(const char *p, const char *end, const char *limit)
{
#if defined(__SSE2__)
    while (p < end && limit - p >= 16) {
        const unsigned stop = detail::itemEndBits(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        if (stop) {
            p += __builtin_ctz(stop);
            return p < end ? p : end;
        }
        p += 16;
    }
#else
    (void)limit;
#endif
    while (p < end && byteClasses.of[static_cast<unsigned char>(*p)] == byteItem)
        ++p;
    return p < end ? p : end;
}



// A line of ASCII bytes, not NUL-terminated.
struct Bytes
{
    const char *begin = nullptr;
    const char *end = nullptr;
    qsizetype size() const { return end - begin; }
    bool isEmpty() const { return begin == end; }
};

// The value of a number item as QString::toDouble reads it (0 when the
// text is no number).
double toDouble(const char *begin, const char *end);

namespace detail {

// Number of digit bytes at the start of the 8 bytes in `v` (ASCII only:
// adding 6 to a byte below 0x80 cannot carry into the next one).
inline int leadingDigits(quint64 v)
{
    const quint64 high = v & 0xF0F0F0F0F0F0F0F0ull;
    const quint64 shifted = (v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull;
    const quint64 notDigit = (high ^ 0x3030303030303030ull) | (shifted ^ 0x3030303030303030ull);
    return notDigit == 0 ? 8 : __builtin_ctzll(notDigit) >> 3;
}

// Value of the first k (1..8) digit bytes of `v`. The subtraction can only
// borrow out of bytes after the digits, which the shift drops.
inline quint64 digitsValue(quint64 v, int k)
{
    quint64 x = (v - 0x3030303030303030ull) << (8 * (8 - k));
    x = x * 10 + (x >> 8);
    x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32)))
         + (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32))))
        >> 32;
    return x;
}

inline constexpr quint64 pow10Int[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
inline constexpr double pow10Exact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool isDigit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// Appends the digits at p to m and counts them; reads 8 bytes at a time
// while `limit` (the end of the data) allows. Stops at the first byte that
// is no digit or at `limit`. Past 19 digits m is of no use (it may wrap);
// the caller looks at the count.
inline void appendDigits(const char *&p, const char *limit, quint64 &m, int &count)
{
    while (limit - p >= 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        const int k = leadingDigits(v);
        if (k == 0)
            return;
        m = m * pow10Int[k] + digitsValue(v, k);
        p += k;
        count += k;
        if (k < 8)
            return;
    }
    while (p < limit && isDigit(*p)) {
        m = m * 10 + quint64(*p - '0');
        ++p;
        ++count;
    }
}

inline quint64 load8(const char *p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    return v;
}

// plainNumber for the usual short items: at most 7 digits before the
// point, at most 7 after it, no exponent or a signed or unsigned one of
// one or two digits, a value other than zero. At least 32 bytes from p on
// must be readable (no item it takes is longer than 22 bytes). False,
// with p and out untouched, for anything else.
inline __attribute__((always_inline)) bool quickNumber(const char *&p, double &out)
{
    const char *q = p;
    const bool negative = *q == '-';
    q += negative;
    quint64 v = load8(q);
    const int whole = leadingDigits(v);
    if (whole == 8)
        return false;
    quint64 m = whole ? digitsValue(v, whole) : 0;
    q += whole;
    int fraction = 0;
    if (*q == '.') {
        ++q;
        v = load8(q);
        fraction = leadingDigits(v);
        if (fraction == 8)
            return false;
        if (fraction)
            m = m * pow10Int[fraction] + digitsValue(v, fraction);
        q += fraction;
    }
    if (m == 0)
        return false;
    int exponent = -fraction;
    if ((*q | 0x20) == 'e') {
        ++q;
        const bool negativeExponent = *q == '-';
        q += negativeExponent || *q == '+';
        if (!isDigit(q[0]))
            return false;
        int value = q[0] - '0';
        ++q;
        if (isDigit(*q)) {
            value = value * 10 + (*q - '0');
            ++q;
        }
        exponent += negativeExponent ? -value : value;
    }
    if (!isSpace(*q))
        return false;
    // Integers up to 2^53 and powers of ten up to 1e22 are exact doubles,
    // so one multiplication or division rounds correctly.
    if (m > (quint64(1) << 53) || unsigned(exponent + 22) > 44u)
        return false;
    double d = double(m);
    d = exponent < 0 ? d / pow10Exact[-exponent] : d * pow10Exact[exponent];
    out = negative ? -d : d;
    p = q;
    return true;
}

}  // namespace detail

// A number item at p of the form [-]digits[.digits][(e|E)[+|-]digits], with
// at least one digit before the exponent and one in it, followed by white
// space or the end of the data (`limit`). When the item has that form, p
// moves to its end, `out` gets the value toDouble gives for it, and the
// answer is true. Any other item (a '#' or a quote right after it, words,
// a leading '+', ...) answers false and leaves p alone.
inline __attribute__((always_inline)) bool plainNumber(const char *&p, const char *limit, double &out)
{
    if (limit - p >= 32 && detail::quickNumber(p, out))
        return true;
    const char *q = p;
    const bool negative = q < limit && *q == '-';
    if (negative)
        ++q;
    quint64 m = 0;
    int digits = 0;
    if (q < limit && detail::isDigit(*q))
        detail::appendDigits(q, limit, m, digits);
    int exponent = 0;
    if (q < limit && *q == '.') {
        ++q;
        int fraction = 0;
        if (q < limit && detail::isDigit(*q))
            detail::appendDigits(q, limit, m, fraction);
        digits += fraction;
        exponent = -fraction;
    }
    if (digits == 0)
        return false;
    bool hasExponent = false;
    if (q < limit && (*q | 0x20) == 'e') {
        hasExponent = true;
        ++q;
        bool negativeExponent = false;
        if (q < limit && (*q == '+' || *q == '-')) {
            negativeExponent = *q == '-';
            ++q;
        }
        if (q == limit || !detail::isDigit(*q))
            return false;
        int value;
        if (limit - q >= 3 && detail::isDigit(q[1]) && !detail::isDigit(q[2])) {
            // The usual two-digit exponent.
            value = (q[0] - '0') * 10 + (q[1] - '0');
            q += 2;
        } else {
            value = 0;
            while (q < limit && detail::isDigit(*q)) {
                if (value < 100000)
                    value = value * 10 + (*q - '0');
                ++q;
            }
        }
        exponent += negativeExponent ? -value : value;
    }
    if (q < limit && !isSpace(*q))
        return false;
    // Integers up to 2^53 and powers of ten up to 1e22 are exact doubles,
    // so one multiplication or division rounds correctly.
    if (digits <= 19 && m - 1 < (quint64(1) << 53) && unsigned(exponent + 22) <= 44u) {
        double v = double(m);
        v = exponent < 0 ? v / detail::pow10Exact[-exponent] : v * detail::pow10Exact[exponent];
        out = negative ? -v : v;
    } else if (digits <= 19 && m == 0 && !hasExponent) {
        out = negative ? -0.0 : 0.0;
    } else {
        out = toDouble(p, q);
    }
    p = q;
    return true;
}

// Lines of a byte buffer exactly as QTextStream::readLine returns them.
class LineReader
{
public:
    explicit LineReader(const QByteArray &bytes);
    ~LineReader();

    bool ascii() const { return m_ascii; }
    bool atEnd() const;
    // The next line, decoded.
    QString readLine();
    // The next line as bytes; only when ascii().
    Bytes readBytes();
    // End of the data (for scans that read ahead within it).
    const char *dataEnd() const { return m_end; }

private:
    bool m_ascii;
    const char *m_pos;
    const char *m_end;
    QByteArray m_bytes;
    std::unique_ptr<QTextStream> m_stream;
};

}  // namespace kxtext
