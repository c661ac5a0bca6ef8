#include "spectrum/textlines.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kxtext {

bool isAscii(const char *data, qsizetype size)
{
    unsigned char acc = 0;
    for (qsizetype i = 0; i < size; ++i)
        acc |= static_cast<unsigned char>(data[i]);
    return (acc & 0x80) == 0;
}

double toDouble(const char *begin, const char *end)
{
    const qsizetype n = end - begin;
    // The plain decimal forms ([-]digits[.digits][e[+-]digits]) are read
    // directly; signs, words (inf, nan), odd forms and results that are not
    // normal numbers go through QString so that the outcome is the same.
    if (n > 0 && n <= 40) {
        const char *p = begin;
        if (*p == '-')
            ++p;
        if (p < end && ((*p >= '0' && *p <= '9') || *p == '.')) {
            double v = 0.0;
            const auto r = std::from_chars(begin, end, v, std::chars_format::general);
            if (r.ec == std::errc() && r.ptr == end) {
                if (std::isnormal(v))
                    return v;
                if (v == 0.0) {
                    bool zeroDigits = true;
                    for (const char *q = p; q < end && *q != 'e' && *q != 'E'; ++q)
                        if (*q != '0' && *q != '.')
                            zeroDigits = false;
                    if (zeroDigits)
                        return v;
                }
            }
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
