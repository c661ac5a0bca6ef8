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

#include <charconv>
#include <cmath>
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

// Where an item ends: at white space (9809 rows), or also before a '#' or
// a quote (two-column text, where these start a comment or a quoted item).
enum class ItemEnd { Space, SpaceCommentOrQuote };

inline bool endsItem(char c, ItemEnd rule)
{
    return isSpace(c) || (rule == ItemEnd::SpaceCommentOrQuote && (c == '#' || c == '"' || c == '\''));
}

// The next item of [p, end): white space is skipped, then the item runs up
// to where `rule` ends it. Moves p to the end of the item; false when the
// item is empty (only white space left, or p stopped before a '#' or quote).
inline bool nextItem(const char *&p, const char *end, Bytes &item, ItemEnd rule = ItemEnd::Space)
{
    while (p < end && isSpace(*p))
        ++p;
    item.begin = p;
    while (p < end && !endsItem(*p, rule))
        ++p;
    item.end = p;
    return !item.isEmpty();
}

// QString::toDouble of the text.
double toDoubleAsText(const char *begin, const char *end);

// The next item of [p, end), as nextItem finds it, read as QString::toDouble
// reads it (0 when the text is no number, infinity when it overflows);
// false when there is no item. from_chars reads the decimal forms exactly as
// QString does (both round correctly); what it does not take, or takes
// otherwise, is left to QString: a leading '+', results out of range, and
// the words for infinity and not-a-number, of which QString knows fewer.
// from_chars mostly finds the item's end by itself: when the number it reads
// is finite and ends where `rule` ends an item, that is the item.
inline bool nextNumber(const char *&p, const char *end, double &value, ItemEnd rule = ItemEnd::Space)
{
    while (p < end && isSpace(*p))
        ++p;
    if (p == end || endsItem(*p, rule))
        return false;
    const std::from_chars_result r = std::from_chars(p, end, value);
    if (r.ec == std::errc() && std::isfinite(value) && (r.ptr == end || endsItem(*r.ptr, rule))) {
        p = r.ptr;
        return true;
    }
    Bytes item;
    nextItem(p, end, item, rule);
    value = toDoubleAsText(item.begin, item.end);
    return true;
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

} // namespace kxtext
