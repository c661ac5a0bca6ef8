#include "spectrum/textlines.h"

#include <cstring>

namespace kxtext {

bool isAscii(const QByteArray &bytes)
{
    // All bytes or-ed together: a loop without an early exit, which the
    // compiler can vectorise.
    unsigned char any = 0;
    for (const char c : bytes)
        any |= static_cast<unsigned char>(c);
    return (any & 0x80) == 0;
}

double toDoubleAsText(const char *begin, const char *end)
{
    return QString::fromLatin1(begin, end - begin).toDouble();
}

LineReader::LineReader(const QByteArray &bytes)
    : m_bytes(bytes), m_ascii(isAscii(bytes)), m_pos(m_bytes.constData()), m_end(m_bytes.constData() + m_bytes.size())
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

} // namespace kxtext
