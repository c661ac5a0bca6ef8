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

namespace kxtext {

// True when no byte has its high bit set.
bool isAscii(const char *data, qsizetype size);

inline bool isSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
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

private:
    bool m_ascii;
    const char *m_pos;
    const char *m_end;
    QByteArray m_bytes;
    std::unique_ptr<QTextStream> m_stream;
};

}  // namespace kxtext
