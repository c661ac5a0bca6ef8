#include "spectrum/textlines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace kxtext {

bool isAscii(const QByteArray &bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
}

bool nextItem(const char *&p, const char *end, Bytes &item)
{
    p = std::find_if_not(p, end, isSpace);
    item.begin = p;
    p = std::find_if(p, end, isSpace);
    item.end = p;
    return !item.isEmpty();
}

double toDouble(const char *begin, const char *end)
{
    // from_chars reads the decimal forms exactly as QString does (both round
    // correctly). What it does not take, or takes otherwise, is left to
    // QString: a leading '+', results out of range (QString gives infinity
    // or 0), and the words for infinity and not-a-number, of which QString
    // knows fewer.
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(begin, end, value);
    if (r.ec == std::errc() && r.ptr == end && std::isfinite(value))
        return value;
    return QString::fromLatin1(begin, end - begin).toDouble();
}

LineReader::LineReader(const QByteArray &bytes)
    : m_bytes(bytes),
      m_ascii(isAscii(bytes)),
      m_pos(m_bytes.constData()),
      m_end(m_bytes.constData() + m_bytes.size())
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
    const void *newline = std::memchr(m_pos, '\n', size_t(m_end - m_pos));
    line.end = newline ? static_cast<const char *>(newline) : m_end;
    m_pos = newline ? line.end + 1 : m_end;
    if (line.end > line.begin && line.end[-1] == '\r')
        --line.end;
    return line;
}

QString LineReader::readLine()
{
    if (!m_ascii)
        return m_stream->readLine();
    if (atEnd())
        return QString();
    const Bytes line = readBytes();
    return QString::fromLatin1(line.begin, line.size());
}

}  // namespace kxtext
