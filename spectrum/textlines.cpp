#include "spectrum/textlines.h"

#include <cstring>

namespace kxtext {

namespace {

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

// The next `c` at or after `from`, or `end`.
const char *nextOf(const char *from, const char *end, char c)
{
    const void *at = std::memchr(from, c, size_t(end - from));
    return at ? static_cast<const char *>(at) : end;
}

} // namespace

bool isAscii(const QByteArray &bytes)
{
    return isAscii(Bytes{bytes.constData(), bytes.constData() + bytes.size()});
}

bool isAscii(const Bytes &bytes)
{
    // All bytes or-ed together: a loop without an early exit, which the
    // compiler can vectorise.
    unsigned char any = 0;
    for (const char *p = bytes.begin; p < bytes.end; ++p)
        any |= static_cast<unsigned char>(*p);
    return (any & 0x80) == 0;
}

double toDoubleAsText(const char *begin, const char *end)
{
    return QString::fromLatin1(begin, end - begin).toDouble();
}

bool isNumberText(const char *begin, const char *end)
{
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

LineReader::LineReader(const QByteArray &bytes, qsizetype maxLineBytes)
    : m_bytes(bytes),
      m_pos(m_bytes.constData()),
      m_end(m_bytes.constData() + m_bytes.size()),
      m_nextLf(nullptr),
      m_nextCr(nullptr),
      m_maxLine(maxLineBytes)
{ }

Bytes LineReader::readBytes()
{
    Bytes line;
    line.begin = m_pos;
    if (m_pos >= m_end) {
        line.end = m_pos;
        return line;
    }
    // Each scan goes on from where the last one found its character, so
    // the text is scanned once for each, whatever its line ends.
    if (!m_nextLf || m_nextLf < m_pos)
        m_nextLf = nextOf(m_pos, m_end, '\n');
    if (!m_nextCr || m_nextCr < m_pos)
        m_nextCr = nextOf(m_pos, m_end, '\r');
    const char *next;
    if (m_nextCr < m_nextLf) {
        line.end = m_nextCr;
        next = m_nextCr + 1;
        if (next == m_nextLf) // CR LF
            ++next;
    } else {
        line.end = m_nextLf;
        next = m_nextLf < m_end ? m_nextLf + 1 : m_end;
    }
    ++m_line;
    if (line.size() > m_maxLine) {
        m_tooLong = m_line;
        m_pos = m_end;
        line.end = line.begin;
        return line;
    }
    m_pos = next;
    return line;
}

QString LineReader::readLine()
{
    return decode(readBytes());
}

} // namespace kxtext
