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
