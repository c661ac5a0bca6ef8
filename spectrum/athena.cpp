// Athena project files: the Perl data reader, the JSON reader and what
// turns a record into a group (see athena.h for the forms and rules).
#include "spectrum/athena.h"

#include "spectrum/filetext.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSet>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Serves both forms: a Perl dump must begin with these bytes, while the JSON header only has to
// contain them without the leading "# ".
const QByteArray kHeader = QByteArrayLiteral("# Athena project file");

// ---------------------------------------------------------------------------
// What a record holds, whichever form it was read from.

// One argument of a record's @args (or "args" object): its text when it is
// a string or a number; nested lists and hashes keep no text.
struct Argument
{
    // A nested list or hash is defined but not scalar, and undef is neither, so the two flags
    // together tell the three cases apart.
    bool scalar = false;
    bool defined = false; // false for undef (and JSON null)
    QString text;
};

struct Record
{
    QString name; // $old_group
    int line = 0; // where it begins (Perl form), for messages
    QHash<QString, Argument> args;
    // Set when the array is present, even if empty: "@x = ();" gives hasX with no values, and the
    // record is then skipped for too few points rather than for having no arrays.
    bool hasX = false;
    bool hasY = false;
    QList<double> x;
    QList<double> y;
    QString arrayProblem; // the first reason its arrays cannot be read
};

QString quoted(const QString &text)
{
    // Keeps messages short when the offending text is huge: 41 characters come out as the first 40
    // and three dots, 40 come out whole.
    constexpr int kMost = 40;
    return QLatin1Char('\'') + (text.size() > kMost ? text.left(kMost) + QStringLiteral("...") : text) +
        QLatin1Char('\'');
}

// Bytes as text: UTF-8 when they are valid UTF-8, else Latin-1 (files
// written on Windows).
QString textOf(const char *begin, const char *end)
{
    // fromRawData wraps the bytes without copying them, which is fine because the decoded QString
    // is built before the function returns. A lone byte 0xE9 is not valid UTF-8, so that text is
    // read as Latin-1.
    const QByteArray bytes = QByteArray::fromRawData(begin, end - begin);
    return bytes.isValidUtf8() ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

bool isSpaceByte(char c)
{
    // The range from tab to CR also takes in line feed, vertical tab and form feed. It is spelled
    // out in bytes so that the locale has no say in what counts as blank.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The whole of [begin, end), blanks at either end ignored, as a number.
bool numberOf(const char *begin, const char *end, double &value)
{
    while (begin < end && isSpaceByte(*begin))
        ++begin;
    while (end > begin && isSpaceByte(end[-1]))
        --end;
    // from_chars refuses a leading plus, which number texts may carry, so it is stepped over here.
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    // from_chars ignores the locale, so a decimal point reads the same on every system. It also
    // accepts "inf" and "nan", which is why callers test for finite values themselves.
    const std::from_chars_result r = std::from_chars(begin, end, value);
    // Out of range is still a number: beyond the largest double it is
    // infinite (the point is then left out), below the smallest it is 0.
    if (r.ec == std::errc::result_out_of_range && r.ptr == end) {
        // from_chars leaves value untouched when out of range, so the sign of the exponent
        // decides: 1e400 becomes infinity, -1e400 minus infinity and 1e-400 zero.
        const char *exponent = std::find_if(begin, end, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent + 1 < end && exponent[1] == '-';
        value = std::copysign(tiny ? 0.0 : HUGE_VAL, *begin == '-' ? -1.0 : 1.0);
        return true;
    }
    return r.ec == std::errc() && r.ptr == end;
}

bool numberOf(const QString &text, double &value)
{
    const QByteArray bytes = text.toUtf8();
    return numberOf(bytes.constData(), bytes.constData() + bytes.size(), value);
}

// Perl's truth of an argument, with a number text equal to 0 false as well
// ("0", "0.0", 0): a flag is set when it is defined, not empty and not 0.
bool isSet(const Record &r, const char *key)
{
    const auto it = r.args.constFind(QLatin1String(key));
    // An absent key and an undef value both count as not set.
    if (it == r.args.constEnd() || !it->defined)
        return false;
    // A nested list or hash is a reference in Perl, and a reference is true whatever it holds.
    if (!it->scalar)
        return true;
    // A text that is a number is judged by its value, any other by being non-empty. "0.0" is
    // therefore not set, while "k", which is_merge may hold, is.
    double value = 0.0;
    if (numberOf(it->text, value))
        return value != 0.0;
    return !it->text.isEmpty();
}

QString argumentText(const Record &r, const char *key)
{
    // An absent, undefined or nested argument gives an empty text, which callers can't tell from
    // an argument that is the empty string.
    const auto it = r.args.constFind(QLatin1String(key));
    return it != r.args.constEnd() && it->scalar && it->defined ? it->text : QString();
}

// Why a record holds no mu(E); empty when it does.
QString noMuReason(const Record &r)
{
    // The tests run from the most telling flag to the plain lack of arrays, and the first that
    // applies names the reason. A chi(k) record may well hold @x and @y, so the flags have to be
    // asked before the arrays are trusted to be energies and absorption.
    if (isSet(r, "not_data"))
        return QStringLiteral("not data: a curve Athena computed (not_data)");
    if (isSet(r, "is_chi")) {
        // is_merge names the space the merge was made in, so "k" separates a merged chi(k) from a
        // single one.
        return argumentText(r, "is_merge") == QLatin1String("k") ? QStringLiteral("a merge in k: chi(k) only, no mu(E)")
                                                                 : QStringLiteral("chi(k) only, no mu(E)");
    }
    if (isSet(r, "is_rsp"))
        return QStringLiteral("chi(R) only, no mu(E)");
    if (isSet(r, "is_qsp"))
        return QStringLiteral("chi(q) only, no mu(E)");
    if (isSet(r, "is_pixel"))
        return QStringLiteral("pixels of a dispersive scan, no energies (is_pixel)");
    // The key must be present to count against the record: one without is_xmu goes on to the array
    // test, one with is_xmu 0 is refused.
    if (r.args.contains(QStringLiteral("is_xmu")) && !isSet(r, "is_xmu"))
        return QStringLiteral("no mu(E) (is_xmu is 0)");
    if (!r.hasX || !r.hasY) {
        return isSet(r, "is_merge") ? QStringLiteral("a merge record without @x and @y arrays")
                                    : QStringLiteral("no @x and @y arrays");
    }
    return QString();
}

// Collects the groups of a project in the order of its records, each with
// a name no other group of the project has.
class ProjectBuilder
{
public:
    // Keeps a reference, so the project must outlive the builder. Groups and skips are appended to
    // it as the records come, and nothing is taken back here when the reading fails later.
    explicit ProjectBuilder(AthenaProject &project) : m_project(project) { }

    // Files one record either under groups or under skipped, never both. A record with no label
    // goes by its record name.
    void add(const Record &r)
    {
        QString label = argumentText(r, "label");
        if (label.isEmpty())
            label = r.name;
        // The name is taken before the record is judged, so a skipped record uses one up as well.
        // Groups and skips thus share one set of names, and a name given by the user points to a
        // single entry.
        const QString name = uniqueName(label);
        // Has to come before the group is built: it sets m_shiftEv for this record and makes sure
        // that x and y are equally long, which pointsOf relies on.
        const QString reason = problemOf(r);
        if (!reason.isEmpty()) {
            m_project.skipped.append({name, r.name, reason});
            return;
        }
        AthenaGroup g;
        g.name = name;
        g.label = label;
        g.recordName = r.name;
        g.spectrum.readPoints(pointsOf(r), QStringLiteral("Athena project group"));
        // Athena's energy shift calibrates the group: it is the spectrum's
        // calibration, under any alignment a comparison adds.
        g.spectrum.setCalibrationShift(-m_shiftEv);
        m_project.groups.append(g);
    }

private:
    // The label when no group took it yet, else "label#2", "label#3", ...
    QString uniqueName(const QString &label)
    {
        // Three records labelled "Cu" become "Cu", "Cu#2" and "Cu#3". The loop tests each
        // candidate, so a record whose own label is "Cu#2" does not clash either. With no label at
        // all the name is "#" and the number of names taken so far plus one.
        QString name = label.isEmpty() ? QStringLiteral("#%1").arg(m_taken.size() + 1) : label;
        for (int n = 2; m_taken.contains(name); ++n)
            name = QStringLiteral("%1#%2").arg(label).arg(n);
        m_taken.insert(name);
        return name;
    }

    // Why the record gives no spectrum; empty when it does (m_shiftEv set).
    QString problemOf(const Record &r)
    {
        // Asked first, so that a record that never held mu(E) is reported as such and not by some
        // detail of its arrays.
        const QString noMu = noMuReason(r);
        if (!noMu.isEmpty())
            return noMu;
        if (!r.arrayProblem.isEmpty())
            return r.arrayProblem;
        // Guards the loops here and in pointsOf, which index y by positions of x.
        if (r.x.size() != r.y.size())
            return QStringLiteral("@x holds %1 values, @y %2").arg(r.x.size()).arg(r.y.size());
        // Points that are not finite are dropped, not fatal. Of 300 points with 2 infinite ones,
        // 298 count, and the group stays if that reaches the minimum.
        int finite = 0;
        for (qsizetype i = 0; i < r.x.size(); ++i)
            finite += isFinitePoint(r.x.at(i), r.y.at(i)) ? 1 : 0;
        if (finite < kMinSpectrumPoints)
            return QStringLiteral("too few points for a spectrum: %1 (at least %2)")
                .arg(finite)
                .arg(kMinSpectrumPoints);
        if (finite < r.x.size())
            qDebug().noquote() << QStringLiteral(
                                      "Athena project: %1: %2 points left out, energy or absorption not finite")
                                      .arg(r.name)
                                      .arg(r.x.size() - finite);
        // Reset for each record, or one without bkg_eshift would inherit the shift of the record
        // before it.
        m_shiftEv = 0.0;
        const auto shift = r.args.constFind(QStringLiteral("bkg_eshift"));
        // A missing or undef shift means 0. One that is given but is a list, an empty text or not
        // finite refuses the record, since its energies would otherwise be off without notice. A
        // shift of 2.5 is handed to the spectrum as -2.5 by add().
        if (shift != r.args.constEnd() && shift->defined &&
            (!shift->scalar || !numberOf(shift->text, m_shiftEv) || !std::isfinite(m_shiftEv)))
            return QStringLiteral("its energy shift bkg_eshift is no number: %1").arg(quoted(shift->text));
        return QString();
    }

    static QList<QPointF> pointsOf(const Record &r)
    {
        // Applies the same test as the count in problemOf, so the number of points gathered is the
        // number that was judged there.
        QList<QPointF> points;
        points.reserve(r.x.size());
        for (qsizetype i = 0; i < r.x.size(); ++i)
            if (isFinitePoint(r.x.at(i), r.y.at(i)))
                points.append(QPointF(r.x.at(i), r.y.at(i)));
        return points;
    }

    AthenaProject &m_project;
    // Names given so far, to groups and to skipped records alike.
    QSet<QString> m_taken;
    // Second result of problemOf, valid for the record just judged and only when no reason was
    // returned.
    double m_shiftEv = 0.0;
};

// ---------------------------------------------------------------------------
// The Perl form.

enum class Tok {
    // Stands for the end of the text, and doubles as "no such mark" in punctuation().
    End,
    ScalarVar, // $name
    ArrayVar,  // @name
    HashVar,   // %name
    String,    // '...' or "..."
    Number,
    Word,
    LParen,
    RParen,
    LBracket,
    RBracket,
    LBrace,
    RBrace,
    Comma,
    FatComma, // =>
    Semicolon,
    Assign
};

struct Token
{
    // A token owns no text: its pointers lead into the bytes being read, so that arrays of many
    // thousand numbers are parsed without a copy for each value. It must not outlive those bytes.
    Tok kind = Tok::End;
    const char *begin = nullptr; // the token as written
    const char *end = nullptr;
    // String: the text between the quotes; Word, Number: the token; a
    // variable: its name without the sigil.
    const char *textBegin = nullptr;
    // The end is exclusive, and the text is not zero-terminated there.
    const char *textEnd = nullptr;
    bool doubleQuoted = false;
    bool escaped = false; // the string holds a backslash

    bool is(Tok k) const { return kind == k; }
    bool isWord(const char *w) const
    {
        // The lengths are compared first, because the token has no terminator: without that,
        // "blessed" would match "bless".
        const size_t n = std::strlen(w);
        return kind == Tok::Word && size_t(textEnd - textBegin) == n && std::memcmp(textBegin, w, n) == 0;
    }
    QByteArray text() const { return QByteArray(textBegin, textEnd - textBegin); }
};

// A value of a list: a string or number with its text, undef, or a nested
// list, hash or blessed hash (read and left).
struct Item
{
    // Nested keeps no contents; its items were read for their syntax and dropped. Text also covers
    // a bare word before "=>".
    enum Kind { Text, Number, Undef, Nested } kind = Undef;
    Token token;
};

// The token of a one-character punctuation mark; End for any other character.
Tok punctuation(char c)
{
    // The two tables pair up by position, so a new mark needs its kind at the same place in the
    // second.
    static const char marks[] = "()[]{},;";
    static const Tok kinds[] = {Tok::LParen, Tok::RParen, Tok::LBracket, Tok::RBracket,
                                Tok::LBrace, Tok::RBrace, Tok::Comma,    Tok::Semicolon};
    // strchr also finds the terminator, so a zero byte has to be kept out: it would give index 8
    // in a table of 8 kinds.
    const char *at = c ? std::strchr(marks, c) : nullptr;
    return at ? kinds[at - marks] : Tok::End;
}

bool isIdentStart(char c)
{
    // ASCII only and free of the locale; a byte of 0x80 or more never begins or continues a name.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9');
}

bool isDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

// Appends code point `u` (from an escape) to `out`.
void appendCodePoint(QString &out, char32_t u)
{
    // Values past U+10FFFF and lone surrogates are no characters, so U+FFFD takes their place.
    // fromUcs4 writes a code point above U+FFFF as a surrogate pair.
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        u = 0xFFFD;
    out.append(QString::fromUcs4(&u, 1));
}

// The text of a string token, its escapes resolved: in '...' only \\ and \'
// are escapes; in "..." also \n \t \r \f \a \e \0, \xHH, \x{HHHH} and
// any other character after a backslash stands for itself.
QString stringText(const Token &t)
{
    // Strings without a backslash, as the lexer marked them, are decoded in one piece.
    if (!t.escaped)
        return textOf(t.textBegin, t.textEnd);
    QString out;
    // Plain bytes are gathered in a run and decoded together, so that a multi-byte UTF-8 character
    // among them is not torn apart. Each escape ends the run before it and begins a new one behind
    // it.
    const char *run = t.textBegin; // start of the bytes not yet appended
    const char *p = t.textBegin;
    const auto flush = [&](const char *upTo) { out += textOf(run, upTo); };
    while (p < t.textEnd) {
        // The second test keeps p[1] inside the token.
        if (*p != '\\' || p + 1 >= t.textEnd) {
            ++p;
            continue;
        }
        const char c = p[1];
        // In '...' a backslash before any other character is ordinary text. It stays in the run,
        // so 'a\nb' keeps its backslash and its n, while 'it\'s' becomes it's.
        if (!t.doubleQuoted) {
            if (c == '\\' || c == '\'') {
                flush(p);
                out += QLatin1Char(c);
                p += 2;
                run = p;
            } else {
                ++p;
            }
            continue;
        }
        // The bytes before the backslash go out first, then p moves past the backslash and its
        // letter. The \x case may move it further, over its digits.
        flush(p);
        p += 2;
        switch (c) {
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'f':
            out += QLatin1Char('\f');
            break;
        case 'a':
            out += QLatin1Char('\a');
            break;
        case 'e':
            out += QChar(0x1b);
            break;
        case '0':
            out += QChar(0);
            break;
        case 'x': {
            // Stays 0 when no hexadecimal digit follows, which gives a zero character.
            uint32_t u = 0;
            if (p < t.textEnd && *p == '{') {
                // The braced form takes digits up to the closing brace: \x{3bc} gives U+03BC.
                // Without a brace in the string its rest is taken as the digits.
                const char *close = static_cast<const char *>(std::memchr(p, '}', size_t(t.textEnd - p)));
                const char *digitsEnd = close ? close : t.textEnd;
                std::from_chars(p + 1, digitsEnd, u, 16);
                p = close ? close + 1 : t.textEnd;
            } else {
                const char *digitsEnd = p;
                // At most two digits belong to the short form, so \xb55 is U+00B5 followed by the
                // character 5. The value is a code point, not a byte to be decoded with its
                // neighbours.
                while (digitsEnd < t.textEnd && digitsEnd < p + 2 &&
                       std::isxdigit(static_cast<unsigned char>(*digitsEnd)))
                    ++digitsEnd;
                std::from_chars(p, digitsEnd, u, 16);
                p = digitsEnd;
            }
            appendCodePoint(out, char32_t(u));
            break;
        }
        default:
            out += textOf(p - 1, p);
            break;
        }
        run = p;
    }
    // The last run, or the whole text when no escape was resolved.
    flush(t.textEnd);
    return out;
}

// Reads the statements of a Perl data dump, building the groups as their
// records end. Never evaluates anything: what is not data is refused.
class PerlReader
{
public:
    // The reader works on the caller's bytes in place, so the array must stay alive and unchanged
    // for as long as the reader does.
    PerlReader(const QByteArray &text, AthenaProject &project)
        : m_text(text),
          m_p(text.constData()),
          m_end(text.constData() + text.size()),
          m_project(project),
          m_builder(project)
    { }

    // False, with m_project.problem set, when the file is refused.
    bool read()
    {
        // One round is one statement. next() can fail by itself, on a character or number that
        // can't be data, and the reading then stops at once. Groups already added remain in the
        // project; the caller clears them.
        while (true) {
            Token t;
            if (!next(t))
                return false;
            if (t.is(Tok::End))
                break;
            if (!statement(t))
                return false;
        }
        // Statements may all be whole and the file still lack its tail. An open record is the sign
        // of it, and the file is refused rather than losing that group silently.
        if (m_inRecord) {
            return fail(m_end,
                        QStringLiteral("the file is cut short: the record '%1' (line %2) has no [record] end")
                            .arg(m_record.name)
                            .arg(m_record.line));
        }
        return true;
    }

private:
    // Counts line feeds from the start of the text, so a CR LF file numbers its lines alike. That
    // walks the text anew each time, which suits messages and the start of a record but not a call
    // for each token.
    int lineAt(const char *at) const
    {
        const char *begin = m_text.constData();
        return 1 + int(std::count(begin, std::min(at, m_end), '\n'));
    }

    bool fail(const char *at, const QString &why)
    {
        // The first problem is kept, since it is the one nearest the cause. The constant false
        // lets a caller report and give up in one return statement.
        if (m_project.problem.isEmpty())
            m_project.problem = QStringLiteral("line %1: %2").arg(lineAt(at)).arg(why);
        return false;
    }

    bool cutShort(const char *start, const char *what)
    {
        // The failure is placed at the end of the text, while the message names the line where the
        // unfinished part began, which is where a reader would look.
        return fail(m_end,
                    QStringLiteral("the file is cut short: %1 that starts at line %2 does not end")
                        .arg(QLatin1String(what))
                        .arg(lineAt(start)));
    }

    // --- tokens

    void skipBlanksAndComments()
    {
        // Blanks and comments alternate freely, hence the loop. A "#" inside a string never gets
        // here, because lexString takes the string whole; the header line does, and is passed over
        // as a comment.
        while (m_p < m_end) {
            if (isSpaceByte(*m_p)) {
                ++m_p;
            } else if (*m_p == '#') {
                // Stops on the line feed itself, which the next round takes as a blank.
                const char *nl = static_cast<const char *>(std::memchr(m_p, '\n', size_t(m_end - m_p)));
                m_p = nl ? nl : m_end;
            } else {
                return;
            }
        }
    }

    bool next(Token &t)
    {
        // Hands out the token held by peek() before reading on, so a peeked token is neither lost
        // nor read twice.
        if (m_peeked) {
            t = m_peek;
            m_peeked = false;
            return true;
        }
        return lex(t);
    }

    bool peek(Token &t)
    {
        // One token is held at most. Peeking again returns the same one, and a failed lex leaves
        // nothing held.
        if (!m_peeked) {
            if (!lex(m_peek))
                return false;
            m_peeked = true;
        }
        t = m_peek;
        return true;
    }

    bool lex(Token &t)
    {
        skipBlanksAndComments();
        t = Token();
        t.begin = m_p;
        // The end is a token like any other and moves nothing, so it can be read again and again.
        // The callers decide whether the text may end there.
        if (m_p == m_end) {
            t.end = m_p;
            return true;
        }
        const char c = *m_p;
        switch (c) {
        case '$':
        case '@':
        case '%': {
            const char *name = m_p + 1;
            const char *q = name;
            // A name begins with a letter or an underscore. "${", "$$" and "$1" are therefore
            // refused here, as they belong to code and not to a dump.
            if (q < m_end && isIdentStart(*q))
                while (q < m_end && isIdentChar(*q))
                    ++q;
            if (q == name)
                return fail(m_p, QStringLiteral("'%1' without a variable name").arg(QLatin1Char(c)));
            t.kind = c == '$' ? Tok::ScalarVar : c == '@' ? Tok::ArrayVar : Tok::HashVar;
            t.textBegin = name;
            t.textEnd = q;
            m_p = q;
            break;
        }
        case '\'':
        case '"':
            if (!lexString(t))
                return false;
            break;
        case '=':
            // "=>" has to be tried before "=", or a key and its value would be split by an
            // assignment.
            if (m_p + 1 < m_end && m_p[1] == '>') {
                t.kind = Tok::FatComma;
                m_p += 2;
                break;
            }
            return single(t, Tok::Assign);
        default:
            if (const Tok kind = punctuation(c); kind != Tok::End)
                return single(t, kind);
            // A sign always begins a number, as there are no operators: "5-3" becomes the two
            // tokens 5 and -3, and the list or statement around them then refuses the second.
            if (isDigitByte(c) || c == '.' || c == '-' || c == '+') {
                if (!lexNumber(t))
                    return false;
            } else if (isIdentStart(c)) {
                const char *q = m_p;
                while (q < m_end && isIdentChar(*q))
                    ++q;
                t.kind = Tok::Word;
                t.textBegin = m_p;
                t.textEnd = q;
                m_p = q;
            } else {
                // Printable characters are shown as they are, others by their value, so that a
                // zero byte appears as 0x00 and not as nothing in the message.
                return fail(m_p,
                            QStringLiteral("a character no data holds: %1")
                                .arg(c >= 0x20 && c < 0x7f
                                         ? quoted(QString(QLatin1Char(c)))
                                         : QStringLiteral("byte 0x%1").arg(uchar(c), 2, 16, QLatin1Char('0'))));
            }
        }
        t.end = m_p;
        return true;
    }

    bool single(Token &t, Tok kind)
    {
        t.kind = kind;
        t.textBegin = m_p;
        ++m_p;
        t.textEnd = m_p;
        t.end = m_p;
        return true;
    }

    // [+-]digits[.digits][e[+-]digits] or .digits, not followed by a letter.
    bool lexNumber(Token &t)
    {
        // Finds the extent of the number only; its value is worked out later by numberOf, where
        // one is needed.
        const char *q = m_p;
        if (*q == '-' || *q == '+')
            ++q;
        const char *digits = q;
        while (q < m_end && isDigitByte(*q))
            ++q;
        // True once a digit was seen on either side of the point, so "5." and ".5" pass while "."
        // and "-" don't.
        bool any = q > digits;
        if (q < m_end && *q == '.') {
            const char *fraction = ++q;
            while (q < m_end && isDigitByte(*q))
                ++q;
            any = any || q > fraction;
        }
        // The exponent is taken only if it has a digit. In "1e+" q stays at the e, and the check
        // below then refuses the whole as no number.
        if (any && q < m_end && (*q == 'e' || *q == 'E')) {
            const char *e = q + 1;
            if (e < m_end && (*e == '-' || *e == '+'))
                ++e;
            const char *exponent = e;
            while (e < m_end && isDigitByte(*e))
                ++e;
            if (e > exponent)
                q = e;
        }
        // What follows must not run on from the number: "12abc", "1_000" and "1.2.3" are refused
        // here instead of falling into two tokens. The message shows the text up to and including
        // the character that does not fit.
        if (!any || (q < m_end && (isIdentChar(*q) || *q == '.')))
            return fail(m_p, QStringLiteral("not a number: %1").arg(quoted(textOf(m_p, std::min(m_end, q + 1)))));
        t.kind = Tok::Number;
        t.textBegin = m_p;
        t.textEnd = q;
        m_p = q;
        return true;
    }

    // A quoted string. A double-quoted one that would interpolate a
    // variable ("$x", "@y", "${...}") is code, not data, and refused.
    bool lexString(Token &t)
    {
        const char quote = *m_p;
        const char *start = m_p;
        const char *q = m_p + 1;
        t.doubleQuoted = quote == '"';
        while (q < m_end && *q != quote) {
            // The character after a backslash is passed over unseen, so \" does not end the string
            // and \@ is no interpolation. A backslash as the last byte carries q past the end,
            // which is why the test below is >= and not ==.
            if (*q == '\\') {
                t.escaped = true;
                q += 2;
                continue;
            }
            // "me@home" is refused in double quotes but fine in single ones. "$5" passes, as a
            // digit after the sign is not among the characters tested.
            if (t.doubleQuoted && (*q == '$' || *q == '@') && q + 1 < m_end &&
                (isIdentStart(q[1]) || q[1] == '{' || q[1] == ':' || q[1] == '$'))
                return fail(q,
                            QStringLiteral("a double-quoted string that interpolates %1: code, not data")
                                .arg(quoted(textOf(q, std::min(m_end, q + 2)))));
            ++q;
        }
        // A missing closing quote runs to the end of the text, so the line where the string opened
        // is reported.
        if (q >= m_end)
            return cutShort(start, "a string");
        t.kind = Tok::String;
        t.textBegin = start + 1;
        t.textEnd = q;
        m_p = q + 1;
        return true;
    }

    // --- values

    bool expect(Tok kind, const char *what, Token &t)
    {
        if (!next(t))
            return false;
        if (t.is(kind))
            return true;
        // Relies on m_statementStart, which statement() sets before it reads anything further.
        if (t.is(Tok::End))
            return cutShort(m_statementStart, "the statement");
        return fail(t.begin,
                    QStringLiteral("%1 expected, not %2")
                        .arg(QLatin1String(what), quoted(textOf(t.begin, std::max(t.end, t.begin + 1)))));
    }

    bool expect(Tok kind, const char *what)
    {
        Token t;
        return expect(kind, what, t);
    }

    // One value at nesting `depth`.
    bool value(Item &item, int depth)
    {
        Token t;
        if (!next(t))
            return false;
        // Set before the kinds are told apart, so that callers can point a message at the value
        // whatever it turns out to be.
        item.token = t;
        switch (t.kind) {
        case Tok::String:
            item.kind = Item::Text;
            return true;
        case Tok::Number:
            item.kind = Item::Number;
            return true;
        case Tok::LBracket:
        case Tok::LBrace:
            item.kind = Item::Nested;
            // The depth limit bounds the recursion between value() and list(), which a file of
            // nothing but opening brackets would otherwise drive until the stack runs out. In "$a
            // = [[1]];" the outer list is met at depth 0, the inner one at depth 1 and the 1 at
            // depth 2.
            if (depth >= kMaxAthenaNesting)
                return fail(t.begin, QStringLiteral("lists nested more than %1 deep").arg(kMaxAthenaNesting));
            // The items are read for their syntax and dropped, so code hidden in a nested list is
            // still refused.
            return list(t.is(Tok::LBracket) ? Tok::RBracket : Tok::RBrace, depth + 1,
                        [](const Item &) { return true; });
        case Tok::Word:
            return wordValue(t, item, depth);
        case Tok::End:
            return cutShort(m_statementStart, "the statement");
        default:
            return fail(
                t.begin,
                QStringLiteral("a value expected, not %1").arg(quoted(textOf(t.begin, std::max(t.end, t.begin + 1)))));
        }
    }

    // undef, bless(VALUE, 'Class'), or a bare key before "=>"; any other
    // word is a call or an operator: code, not data.
    bool wordValue(const Token &t, Item &item, int depth)
    {
        if (t.isWord("undef")) {
            item.kind = Item::Undef;
            return true;
        }
        if (t.isWord("bless")) {
            item.kind = Item::Nested;
            Item blessed;
            // bless calls value() again, so it counts as a level of its own; without this check a
            // chain of bless calls would escape the limit.
            if (depth >= kMaxAthenaNesting)
                return fail(t.begin, QStringLiteral("lists nested more than %1 deep").arg(kMaxAthenaNesting));
            // The blessed value and the class name are checked and dropped. No object is made.
            if (!expect(Tok::LParen, "'(' after bless") || !value(blessed, depth + 1) || !expect(Tok::Comma, "','"))
                return false;
            return expect(Tok::String, "a class name") && expect(Tok::RParen, "')'");
        }
        // Only a look: the "=>" has to stay for list(), which takes it as the separator after this
        // item.
        Token after;
        if (!peek(after))
            return false;
        if (after.is(Tok::FatComma)) {
            item.kind = Item::Text;
            return true;
        }
        return fail(t.begin,
                    QStringLiteral("not a data value: %1 (code, not data)").arg(quoted(QString::fromLatin1(t.text()))));
    }

    // The items up to `close`, separated by "," or "=>", each passed to
    // `onItem` (false from it stops the list with m_project.problem set).
    template<typename OnItem> bool list(Tok close, int depth, OnItem &&onItem)
    {
        // Each round reads one item and what follows it. Looking for the closing mark first allows
        // the empty list and a comma after the last item, as Perl does; two commas in a row fail
        // in value().
        while (true) {
            Token t;
            if (!peek(t))
                return false;
            if (t.is(close)) {
                // Takes the token just peeked, which can't fail.
                next(t);
                return true;
            }
            Item item;
            if (!value(item, depth) || !onItem(item))
                return false;
            if (!next(t))
                return false;
            if (t.is(close))
                return true;
            if (t.is(Tok::End))
                return cutShort(m_statementStart, "the statement");
            // "=>" separates just as a comma does, so (a => 1, b => 2) arrives as four items in a
            // row; arguments() pairs them again.
            if (!t.is(Tok::Comma) && !t.is(Tok::FatComma))
                return fail(t.begin,
                            QStringLiteral("',' expected between the values of a list, not %1")
                                .arg(quoted(textOf(t.begin, std::max(t.end, t.begin + 1)))));
        }
    }

    // --- statements

    bool statement(const Token &t)
    {
        // Messages about a text that ends too early name the line of this token, so it must be set
        // before anything else is read.
        m_statementStart = t.begin;
        switch (t.kind) {
        case Tok::ScalarVar:
        case Tok::ArrayVar:
        case Tok::HashVar:
            return assignment(t);
        case Tok::LBracket:
            return recordEnd(t);
        case Tok::Number:
            // "1;", the true value a Perl file ends with.
            if (t.textEnd - t.textBegin == 1 && *t.textBegin == '1')
                return expect(Tok::Semicolon, "';'");
            break;
        default:
            break;
        }
        return fail(t.begin,
                    QStringLiteral("not a data statement: %1 (code, not data)")
                        .arg(quoted(textOf(t.begin, std::max(t.end, t.begin + 1)))));
    }

    bool assignment(const Token &var)
    {
        // Any variable may be assigned, but only $old_group, @args, @x and @y have an effect. The
        // values of the others are read, checked to be data and forgotten, so dumps with further
        // arrays or scalars still load.
        const QByteArray name = var.text();
        if (!expect(Tok::Assign, "'='"))
            return false;
        if (var.is(Tok::ScalarVar)) {
            Item item;
            if (!value(item, 0))
                return false;
            if (name == "old_group" && !recordStart(var, item))
                return false;
        } else {
            // The sigil counts: %args is not the record's @args. These three arrays must be
            // written as a list in parentheses, the single-value form below being for the others.
            const bool recordArray = var.is(Tok::ArrayVar) && (name == "args" || name == "x" || name == "y");
            Token open;
            if (!peek(open))
                return false;
            // A list, or one value (such as "@journal = {};").
            if (!open.is(Tok::LParen) && !recordArray) {
                Item item;
                if (!value(item, 0))
                    return false;
                return expect(Tok::Semicolon, "';'");
            }
            if (!expect(Tok::LParen, "'('"))
                return false;
            if (recordArray) {
                // Without an open record there is nothing to file the values under, and keeping
                // them would mix them into the wrong group.
                if (!m_inRecord)
                    return fail(var.begin, QStringLiteral("@%1 outside a record").arg(QLatin1String(name)));
                // arguments() and numbers() read up to the closing parenthesis, leaving the
                // semicolon for the common check at the end.
                if (!(name == "args" ? arguments() : numbers(name == "x" ? m_record.x : m_record.y, name)))
                    return false;
            } else if (!list(Tok::RParen, 1, [](const Item &) { return true; })) {
                return false;
            }
        }
        return expect(Tok::Semicolon, "';'");
    }

    bool recordStart(const Token &var, const Item &item)
    {
        if (item.kind != Item::Text && item.kind != Item::Number)
            return fail(var.begin, QStringLiteral("$old_group is not a name"));
        // Records don't nest. If the end of one is missing, its arrays could be confused with
        // those of the next, so the file is refused.
        if (m_inRecord)
            return fail(var.begin,
                        QStringLiteral("a record begins before the record '%1' (line %2) ended with [record]")
                            .arg(m_record.name)
                            .arg(m_record.line));
        // A fresh record, so that no argument or array of the one before can leak into this one.
        m_record = Record();
        m_record.name = stringText(item.token);
        m_record.line = lineAt(var.begin);
        m_inRecord = true;
        return true;
    }

    // "[record]": the end of the record begun by the last $old_group.
    bool recordEnd(const Token &open)
    {
        Token word;
        if (!next(word))
            return false;
        // The only list that may stand as a statement is the one holding the bare word record.
        if (!word.isWord("record"))
            return fail(open.begin, QStringLiteral("not a data statement: a list that is assigned to nothing"));
        if (!expect(Tok::RBracket, "']'"))
            return false;
        if (!m_inRecord)
            return fail(open.begin, QStringLiteral("[record] without a record ($old_group) before it"));
        m_builder.add(m_record);
        // From here until the next $old_group the record arrays are refused again.
        m_inRecord = false;
        return true;
    }

    // @args: key, value pairs.
    bool arguments()
    {
        // The items are gathered before they are paired, since keys and values arrive in one flat
        // row. Their tokens point into the text, so the copies stay small.
        QList<Item> items;
        if (!list(Tok::RParen, 1, [&items](const Item &item) {
                items.append(item);
                return true;
            }))
            return false;
        // An odd count means that some key lacks its value, and from there on keys and values
        // would change places.
        if (items.size() % 2 != 0)
            return fail(m_statementStart,
                        QStringLiteral("@args of '%1' holds an odd number of items").arg(m_record.name));
        for (qsizetype i = 0; i < items.size(); i += 2) {
            const Item &key = items.at(i);
            const Item &val = items.at(i + 1);
            if (key.kind != Item::Text && key.kind != Item::Number)
                return fail(key.token.begin,
                            QStringLiteral("@args of '%1' has a key that is no name").arg(m_record.name));
            Argument a;
            a.scalar = val.kind == Item::Text || val.kind == Item::Number;
            a.defined = val.kind != Item::Undef;
            if (a.scalar)
                a.text = stringText(val.token);
            // A key given twice keeps its last value, as a Perl hash would.
            m_record.args.insert(stringText(key.token), a);
        }
        return true;
    }

    // @x or @y: a list of numbers (quoted or not). What is no number is
    // noted for the group, which is then skipped; the file reads on.
    bool numbers(QList<double> &into, const QByteArray &name)
    {
        (name == "x" ? m_record.hasX : m_record.hasY) = true;
        // The same array assigned twice in a record starts over and does not append.
        into.clear();
        qsizetype count = 0;
        return list(Tok::RParen, 1, [&](const Item &item) {
            ++count;
            // Once either array has a problem, the remaining values are still read for their
            // syntax but no longer stored; the record will be skipped anyway.
            if (!m_record.arrayProblem.isEmpty())
                return true;
            double v = 0.0;
            const bool scalar = item.kind == Item::Text || item.kind == Item::Number;
            // The number is taken straight from the bytes of the token, where escapes are
            // unresolved, so a string with a backslash is refused as no number. "8979.5" in quotes
            // and 8979.5 without give the same value.
            if (!scalar || item.token.escaped || !numberOf(item.token.textBegin, item.token.textEnd, v)) {
                m_record.arrayProblem = QStringLiteral("@%1 value %2 is no number: %3")
                                            .arg(QLatin1String(name))
                                            .arg(count)
                                            .arg(scalar ? quoted(stringText(item.token)) : QStringLiteral("a list"));
                return true;
            }
            // Checked while reading, so an oversized array never grows past the limit; what was
            // gathered is let go at the first value beyond it.
            if (count > kMaxAthenaGroupPoints) {
                m_record.arrayProblem =
                    QStringLiteral("@%1 holds more than %2 values").arg(QLatin1String(name)).arg(kMaxAthenaGroupPoints);
                into.clear();
                return true;
            }
            into.append(v);
            return true;
        });
    }

    const QByteArray &m_text;
    const char *m_p;
    const char *m_end;
    AthenaProject &m_project;
    ProjectBuilder m_builder;
    Token m_peek;
    bool m_peeked = false;
    const char *m_statementStart = nullptr;
    bool m_inRecord = false;
    Record m_record;
};

// ---------------------------------------------------------------------------
// The JSON form.

Argument argumentOf(const QJsonValue &v)
{
    // Brings a JSON value to the shape the Perl form gives, so that isSet and argumentText need
    // not know the form. Numbers get 17 digits, enough for a double to come back unchanged, and
    // true and false become "1" and "0", which isSet judges correctly.
    Argument a;
    a.defined = !v.isNull() && !v.isUndefined();
    a.scalar = v.isString() || v.isDouble() || v.isBool();
    if (v.isString())
        a.text = v.toString();
    else if (v.isDouble())
        a.text = QString::number(v.toDouble(), 'g', 17);
    else if (v.isBool())
        a.text = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return a;
}

// An "x" or "y" array: numbers, or strings that are numbers.
void jsonNumbers(const QJsonValue &v, const char *name, bool &has, QList<double> &into, QString &problem)
{
    // A missing key is not a problem by itself, and is left to the record's own check. A key
    // holding null is present, and fails below as no list.
    has = !v.isUndefined();
    if (!has)
        return;
    if (!v.isArray()) {
        problem = QStringLiteral("\"%1\" is no list").arg(QLatin1String(name));
        return;
    }
    const QJsonArray a = v.toArray();
    // The size is known beforehand here, so an oversized array is refused before any of it is
    // stored.
    if (a.size() > kMaxAthenaGroupPoints) {
        problem =
            QStringLiteral("\"%1\" holds more than %2 values").arg(QLatin1String(name)).arg(kMaxAthenaGroupPoints);
        return;
    }
    into.reserve(a.size());
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QJsonValue item = a.at(i);
        double d = 0.0;
        // A string goes through the same numberOf as the Perl form. Values counted from 1 in the
        // message match what a reader would count in the file.
        if (item.isDouble())
            d = item.toDouble();
        else if (!item.isString() || !numberOf(item.toString(), d)) {
            problem = QStringLiteral("\"%1\" value %2 is no number").arg(QLatin1String(name)).arg(i + 1);
            return;
        }
        into.append(d);
    }
}

bool readJson(const QByteArray &text, AthenaProject &project)
{
    // The parser takes the whole document before any group is built, so damage anywhere in the
    // file refuses it all.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        project.problem = QStringLiteral("damaged JSON at byte %1: %2").arg(error.offset).arg(error.errorString());
        return false;
    }
    // For a document that is not an object this is an empty one, and the header test then refuses
    // it.
    const QJsonObject top = doc.object();
    if (!doc.isObject() ||
        !top.value(QStringLiteral("_____header1")).toString().contains(QLatin1String(kHeader.mid(2)))) {
        project.problem = QStringLiteral("not an Athena project file: JSON without the \"Athena project file\" header");
        return false;
    }
    // A QJsonObject keeps its keys sorted, not in file order, so the order of the groups has to
    // come from this list.
    const QJsonValue order = top.value(QStringLiteral("_____order"));
    if (!order.isArray()) {
        project.problem = QStringLiteral("not an Athena project file: JSON without the \"_____order\" list of groups");
        return false;
    }
    ProjectBuilder builder(project);
    for (const QJsonValue &key : order.toArray()) {
        Record r;
        r.name = key.toString();
        const QJsonValue entry = top.value(r.name);
        // A name without its entry refuses the whole file instead of skipping one group, as the
        // list and the entries no longer belong together.
        if (!key.isString() || !entry.isObject()) {
            project.problem =
                QStringLiteral("\"_____order\" names a group the file does not hold: %1").arg(quoted(r.name));
            return false;
        }
        const QJsonObject g = entry.toObject();
        // Without "args" this is an empty object: no flag is set, and the group goes by its key.
        const QJsonObject args = g.value(QStringLiteral("args")).toObject();
        for (auto it = args.constBegin(); it != args.constEnd(); ++it)
            r.args.insert(it.key(), argumentOf(it.value()));
        jsonNumbers(g.value(QStringLiteral("x")), "x", r.hasX, r.x, r.arrayProblem);
        if (r.arrayProblem.isEmpty())
            jsonNumbers(g.value(QStringLiteral("y")), "y", r.hasY, r.y, r.arrayProblem);
        builder.add(r);
    }
    return true;
}

// ---------------------------------------------------------------------------

// Where the text starts: after blanks and a UTF-8 byte-order mark.
qsizetype textStart(const QByteArray &text)
{
    qsizetype i = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < text.size() && isSpaceByte(text.at(i)))
        ++i;
    return i;
}

} // namespace

bool XafsSpectrum::readPoints(const QList<QPointF> &points, const QString &description)
{
    // What an earlier reading left behind is reset first, so that a spectrum used twice carries
    // over neither its shift nor its column choice nor its header element and edge.
    m_readProblem.clear();
    clear();
    smoothed.clear();
    dx = 0.0;
    m_columnChoice = ColumnChoice();
    m_columnChoice.description = description;
    m_headerElement.clear();
    m_headerEdge.clear();
    // The parameter hides the member of the same name, hence this-> here and below.
    this->points.reserve(points.size());
    for (const QPointF &p : points)
        addPoint(p.x(), p.y());
    // Counts what the spectrum holds after adding, not what was passed in.
    if (this->points.size() < kMinSpectrumPoints)
        return refuse(QStringLiteral("too few points for a spectrum: %1 (at least %2)")
                          .arg(this->points.size())
                          .arg(kMinSpectrumPoints));
    sortDescendingEnergies();
    // Set last, once the count is sufficient and the energies are in order.
    valid = true;
    return true;
}

bool isAthenaProjectName(const QString &path)
{
    // Goes by the ending of the name alone and does not look at the file.
    return path.endsWith(QLatin1String(".prj"), Qt::CaseInsensitive);
}

AthenaProject readAthenaProject(const QByteArray &bytes)
{
    AthenaProject project;
    // Shares the data with the input until gunzip writes to it, so plain text is not copied. The
    // two forms below read from this array, which lives until they are done.
    QByteArray text = bytes;
    if (isGzip(bytes) && !gunzip(bytes, text, project.problem))
        return project;
    const qsizetype start = textStart(text);
    if (start < text.size() && text.at(start) == '{') {
        project.format = QStringLiteral("JSON");
        // A refused file yields no groups at all, though some may have been added before the
        // damage was met. The problem and the format stay set for the message.
        if (!readJson(text, project)) {
            project.groups.clear();
            project.skipped.clear();
        }
        return project;
    }
    project.format = QStringLiteral("Perl data");
    // A text shorter than the header gives a shorter piece, which is unequal too.
    if (text.mid(start, kHeader.size()) != kHeader) {
        project.problem =
            QStringLiteral("not an Athena project file: it does not begin with \"%1\"").arg(QLatin1String(kHeader));
        return project;
    }
    PerlReader reader(text, project);
    if (!reader.read()) {
        project.groups.clear();
        project.skipped.clear();
    }
    return project;
}

AthenaProject readAthenaProjectFile(const QString &path)
{
    AthenaProject project;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        project.problem = QStringLiteral("cannot open the file");
        return project;
    }
    // Turns away a large file before any of it is loaded. The shift by 20 gives the limit in MiB
    // for the message.
    if (file.size() > kMaxDataTextBytes) {
        project.problem = QStringLiteral("larger than %1 MiB: no project file is").arg(kMaxDataTextBytes >> 20);
        return project;
    }
    // The reported size may not be the real one, for instance when the file is still growing, so
    // the limit is kept here as well. Asking for one byte more than allowed tells a file of
    // exactly the limit, which passes, from a longer one.
    const QByteArray bytes = file.read(kMaxDataTextBytes + 1);
    if (bytes.size() > kMaxDataTextBytes) {
        project.problem = QStringLiteral("larger than %1 MiB: no project file is").arg(kMaxDataTextBytes >> 20);
        return project;
    }
    return readAthenaProject(bytes);
}

namespace {

// The entry of `entries` called `name`: by its exact name, else with blanks
// at either end ignored.
template<typename Entry> const Entry *findByName(const QList<Entry> &entries, const QString &name)
{
    // The exact names are searched to the end before blanks are ignored. With entries " Cu" and
    // "Cu", asking for "Cu" finds the second, although the first would match when trimmed.
    for (const Entry &e : entries)
        if (e.name == name)
            return &e;
    // Here several entries may match, and the first in file order is taken.
    const QString trimmed = name.trimmed();
    for (const Entry &e : entries)
        if (e.name.trimmed() == trimmed)
            return &e;
    return nullptr;
}

} // namespace

const AthenaGroup *findAthenaGroup(const AthenaProject &project, const QString &name)
{
    // Null when there is no such group. The pointer leads into the project's own list, so it holds
    // only while the project lives and that list is not changed.
    return findByName(project.groups, name);
}

const AthenaSkip *findAthenaSkip(const AthenaProject &project, const QString &name)
{
    // Lets a caller say why a group that was asked for is not among the spectra; the pointer is
    // bound to the project in the same way.
    return findByName(project.skipped, name);
}
