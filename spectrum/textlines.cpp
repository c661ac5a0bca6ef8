#include "spectrum/textlines.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kxtext {


bool isAscii(const char *data, qsizetype size)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // 64 bytes a step; the high bits are gathered and tested once a step.
    for (; i + 64 <= size; i += 64) {
        const __m128i *v = reinterpret_cast<const __m128i *>(data + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                         _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
        if (_mm_movemask_epi8(any))
            return false;
    }
#endif
    quint64 acc = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 word;
        std::memcpy(&word, data + i, 8);
        acc |= word;
    }
    for (; i < size; ++i)
        acc |= static_cast<unsigned char>(data[i]);
    return (acc & 0x8080808080808080ull) == 0;
}

namespace {

using detail::digitsValue;
using detail::leadingDigits;

constexpr const double (&kPow10)[23] = detail::pow10Exact;
constexpr const quint64 (&kPow10Int)[9] = detail::pow10Int;

// Appends the run of digits at p to m (8 at a time while the text allows);
// false when the number gets more than 19 digits.
inline bool scanDigits(const char *&p, const char *end, quint64 &m, int &digits, int &count)
{
    count = 0;
    while (end - p >= 8) {
        quint64 v;
        std::memcpy(&v, p, 8);
        const int k = leadingDigits(v);
        if (k == 0)
            return true;
        digits += k;
        if (digits > 19)
            return false;
        m = m * kPow10Int[k] + digitsValue(v, k);
        p += k;
        count += k;
        if (k < 8)
            return true;
    }
    while (p < end && *p >= '0' && *p <= '9') {
        if (++digits > 19)
            return false;
        m = m * 10 + quint64(*p - '0');
        ++p;
        ++count;
    }
    return true;
}

// [-]digits[.digits][(e|E)[+|-]digits] with at most 19 digits. When the
// digits form an integer m not above 2^53 and the decimal exponent q lies
// within +-22, m and 10^|q| are exact doubles and one multiplication or
// division rounds correctly: the value any correct conversion gives.
bool exactDecimal(const char *p, const char *end, double &out)
{
    bool negative = false;
    if (p < end && *p == '-') {
        negative = true;
        ++p;
    }
    quint64 m = 0;
    int digits = 0;
    int exponent = 0;
    int count = 0;
    if (!scanDigits(p, end, m, digits, count))
        return false;
    bool any = count > 0;
    if (p < end && *p == '.') {
        ++p;
        if (!scanDigits(p, end, m, digits, count))
            return false;
        exponent -= count;
        any = any || count > 0;
    }
    if (!any)
        return false;
    bool hasExponent = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        hasExponent = true;
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == '+' || *p == '-')) {
            negativeExponent = *p == '-';
            ++p;
        }
        if (p == end)
            return false;
        int value = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            if (value < 100000)
                value = value * 10 + (*p - '0');
            ++p;
        }
        exponent += negativeExponent ? -value : value;
    }
    if (p != end)
        return false;
    if (m == 0) {
        if (hasExponent)
            return false;
        out = negative ? -0.0 : 0.0;
        return true;
    }
    if (m > (quint64(1) << 53) || exponent < -22 || exponent > 22)
        return false;
    double v = double(m);
    v = exponent < 0 ? v / kPow10[-exponent] : v * kPow10[exponent];
    out = negative ? -v : v;
    return true;
}

}  // namespace

double toDouble(const char *begin, const char *end)
{
    const qsizetype n = end - begin;
    double v = 0.0;
    if (exactDecimal(begin, end, v))
        return v;
    // Longer plain decimals: from_chars rounds correctly too. Signs, words
    // (inf, nan), odd forms and results that are not normal numbers go
    // through QString so that the outcome is the same.
    if (n > 0 && n <= 40) {
        const char *p = begin;
        if (*p == '-')
            ++p;
        if (p < end && ((*p >= '0' && *p <= '9') || *p == '.')) {
            const auto r = std::from_chars(begin, end, v, std::chars_format::general);
            if (r.ec == std::errc() && r.ptr == end && std::isnormal(v))
                return v;
        }
    }
    return QString::fromLatin1(begin, n).toDouble();
}

LineReader::LineReader(const QByteArray &bytes)
    : m_ascii(isAscii(bytes.constData(), bytes.size())),
      m_pos(bytes.constData()),
      m_end(bytes.constData() + bytes.size()),
      m_bytes(bytes)
{
    if (!m_ascii)
        m_stream = std::make_unique<QTextStream>(m_bytes, QIODevice::ReadOnly);
}

LineReader::~LineReader() = default;

bool LineReader::atEnd() const
{
    return m_ascii ? m_pos >= m_end : m_stream->atEnd();
}

Bytes LineReader::readBytes()
{
    Bytes line;
    line.begin = m_pos;
    const void *nl = std::memchr(m_pos, '\n', size_t(m_end - m_pos));
    if (nl) {
        line.end = static_cast<const char *>(nl);
        m_pos = line.end + 1;
    } else {
        line.end = m_end;
        m_pos = m_end;
    }
    if (line.end > line.begin && line.end[-1] == '\r')
        --line.end;
    return line;
}

QString LineReader::readLine()
{
    if (!m_ascii)
        return m_stream->readLine();
    if (m_pos >= m_end)
        return QString();
    const Bytes line = readBytes();
    return QString::fromLatin1(line.begin, line.size());
}

}  // namespace kxtext
