// Lines, items and numbers of data files, shared by the two-column and the
// 9809 readers.
//
// Data files are decoded as UTF-8 one line at a time, as QTextStream does.
// Nearly every real file is plain ASCII; such a file is read on its bytes:
// a line ends at '\n' (one '\r' before it is dropped, as QTextStream does),
// white space is " \t\n\v\f\r" (what "\s" and QChar::isSpace mean for ASCII)
// and an item is a run of other bytes. Any other text is decoded and taken
// through QString, so that both give the same lines, items and numbers.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QTextStream>

#include <memory>

namespace kxtext {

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

// White space of ASCII text.
inline bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The next item of [p, end): the first run of bytes that are not white
// space. Moves p past it; false (p at end) when only white space is left.
bool nextItem(const char *&p, const char *end, Bytes &item);

// The value of a number item as QString::toDouble reads it: 0 when the
// text is no number, infinity when it overflows.
double toDouble(const char *begin, const char *end);
inline double toDouble(const Bytes &item)
{
    return toDouble(item.begin, item.end);
}

// The lines of a file's bytes, exactly as QTextStream::readLine gives them.
class LineReader
{
public:
    explicit LineReader(const QByteArray &bytes);
    ~LineReader();

    bool ascii() const { return m_ascii; }
    bool atEnd() const;
    // The next line, decoded.
    QString readLine();
    // The next line as bytes; only for ASCII text.
    Bytes readBytes();

private:
    QByteArray m_bytes;
    bool m_ascii;
    const char *m_pos;
    const char *m_end;
    std::unique_ptr<QTextStream> m_stream;
};

}  // namespace kxtext
