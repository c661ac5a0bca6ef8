/*
 * Turns the text of the figure options into a FigureOptions and works out the resolution and the
 * size in millimetres from it. takeFigureOption is the way in: it finds the option by name and
 * passes the value to a small parser, which stores the result or fills in the error text. A name
 * it does not know gets NotThis, so that a command can try its own options next. The word lists
 * serve both the option rows and the parsing, and a word's place in its list becomes the
 * enumerator. Pixels are kept as given and converted only when asked for, because --dpi may come
 * after --size.
 */
#include "cli/plot_options.h"

#include "cli/commands.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kDefaultPhysicalDpi = 300.0;
constexpr double kDefaultPixelDpi = 96.0;

// Millimetres per unit of a size.
double millimetresPer(const QString &unit)
{
    // The pattern in parseFigureSize lets only mm, cm, in and px through, and pixels never get
    // here, so the 1.0 at the end stands for mm.
    if (unit == QLatin1String("cm"))
        return 10.0;
    if (unit == QLatin1String("in"))
        return kMmPerInch;
    return 1.0;
}

// "1600x1000" (pixels), "85mmx60mm", "85x60mm", "3.5inx2.5in", "8.5cmx6cm".
bool parseFigureSize(const QString &text, FigureOptions &o, QString &error)
{
    // The pattern allows a unit on either side, on both or on neither. Signs, exponents and blanks
    // inside the text do not match, and units must be in lower case although the x between the
    // sides may be X.
    static const QRegularExpression form(
        QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)(mm|cm|in|px)?[xX]([0-9]+(?:\\.[0-9]+)?)(mm|cm|in|px)?$"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    const QString why = QStringLiteral("--size needs WIDTHxHEIGHT in pixels (1600x1000) or with a unit "
                                       "(85mmx60mm, 3.5inx2.5in), not '%1'")
                            .arg(text);
    if (!m.hasMatch()) {
        error = why;
        return false;
    }
    QString widthUnit = m.captured(2);
    QString heightUnit = m.captured(4);
    // A side without a unit takes the other side's: "85x60mm" is 85 mm by 60 mm, and so is
    // "85mmx60". With no unit on either side both stay empty, which counts as pixels.
    if (widthUnit.isEmpty())
        widthUnit = heightUnit;
    if (heightUnit.isEmpty())
        heightUnit = widthUnit;
    const bool widthPixels = widthUnit.isEmpty() || widthUnit == QLatin1String("px");
    const bool heightPixels = heightUnit.isEmpty() || heightUnit == QLatin1String("px");
    const double w = m.captured(1).toDouble();
    const double h = m.captured(3).toDouble();
    // Two different units of length may be mixed, as in "3inx60mm", but not pixels with a length,
    // since the one has no fixed ratio to the other until the resolution is known.
    if (widthPixels != heightPixels) {
        error = QStringLiteral("--size: both sides in pixels or both in units of length, not '%1'").arg(text);
        return false;
    }
    if (widthPixels) {
        // Tested as doubles, before the conversion to int. "1600.0" passes because its value is
        // whole; "1600.5" does not.
        if (w != std::floor(w) || h != std::floor(h) || w < 1 || h < 1 || w > kPictureMaxSide || h > kPictureMaxSide) {
            error =
                QStringLiteral("--size in pixels needs whole numbers 1 to %1, not '%2'").arg(kPictureMaxSide).arg(text);
            return false;
        }
        o.pixels = QSize(int(w), int(h));
        return true;
    }
    // Converted first and then checked, so that the limits are the same whatever the unit:
    // "3.5inx2.5in" is checked as 88.9 mm by 63.5 mm.
    const QSizeF mm(w * millimetresPer(widthUnit), h * millimetresPer(heightUnit));
    const auto inside = [](double side) { return side >= kFigureMinMm && side <= kFigureMaxMm; };
    if (!inside(mm.width()) || !inside(mm.height())) {
        error = QStringLiteral("--size: each side %1 to %2 mm, not '%3'").arg(kFigureMinMm).arg(kFigureMaxMm).arg(text);
        return false;
    }
    o.sizeMm = mm;
    // The last --size wins. millimetres() and resolution() both go by whether `pixels` is set, so
    // a pixel size from an earlier --size would otherwise hide this one.
    o.pixels.reset();
    return true;
}

// "LO:HI", LO below HI, both finite.
bool parseRange(const QString &name, const QString &text, std::optional<FigureOptions::Range> &range, QString &error)
{
    const QStringList ends = text.split(QLatin1Char(':'));
    double from = 0.0;
    double to = 0.0;
    // "1:2:3" splits into three parts and is refused, and so is "5:5", as the ends must differ.
    // `range` is written only after all the checks have passed.
    if (ends.size() != 2 || !toNumber(ends.at(0).trimmed(), from) || !toNumber(ends.at(1).trimmed(), to) ||
        !(from < to)) {
        error = QStringLiteral("%1 needs LO:HI with LO below HI (8950:9100), not '%2'").arg(name, text);
        return false;
    }
    range = FigureOptions::Range{from, to};
    return true;
}

// A number between lo and hi.
bool parseBounded(const QString &name, const QString &text, double lo, double hi, double &value, QString &error)
{
    double v = 0.0;
    // Both bounds are allowed values. On failure `value` keeps what it held, so takeFigureOption
    // can pass a field of the options directly.
    if (!toNumber(text, v) || v < lo || v > hi) {
        error = QStringLiteral("%1 needs a number %2 to %3, not '%4'").arg(name).arg(lo).arg(hi).arg(text);
        return false;
    }
    value = v;
    return true;
}

// One of `words`, its place in `index`.
bool parseChoice(const QString &name, const QString &text, const QStringList &words, int &index, QString &error)
{
    // The match is exact, upper and lower case included. With no match `index` becomes -1, so the
    // caller must look at the result before making an enumerator of it.
    index = int(words.indexOf(text));
    if (index < 0) {
        error = QStringLiteral("%1 needs one of %2, not '%3'").arg(name, words.join(QLatin1Char('|')), text);
        return false;
    }
    return true;
}

// takeFigureOption casts the place in this list to FigureOptions::Legend, so "best", "outside" and
// "none" must stand in the order of the enumerators 0, 1 and 2. The same holds for the two lists
// below with Colours and View.
const QStringList &legendWords()
{
    static const QStringList words{QStringLiteral("best"), QStringLiteral("outside"), QStringLiteral("none")};
    return words;
}
const QStringList &colourWords()
{
    static const QStringList words{QStringLiteral("palette"), QStringLiteral("states")};
    return words;
}
const QStringList &viewWords()
{
    static const QStringList words{QStringLiteral("normalised"), QStringLiteral("raw"), QStringLiteral("derivative"),
                                   QStringLiteral("difference")};
    return words;
}

} // namespace

double FigureOptions::resolution() const
{
    // A --dpi that was given wins. Otherwise the default depends on the kind of size: 96 for one
    // in pixels, 300 for one in units of length.
    return dpi.value_or(pixels ? kDefaultPixelDpi : kDefaultPhysicalDpi);
}

QSizeF FigureOptions::millimetres() const
{
    if (!pixels)
        return sizeMm;
    // At the default 96 dpi, 1600x1000 pixels come to 1600 * 25.4 / 96 = 423.3 mm by 264.6 mm. A
    // higher --dpi makes the figure smaller in millimetres and leaves the number of pixels as it
    // is.
    const double mmPerPixel = kMmPerInch / resolution();
    return QSizeF(pixels->width() * mmPerPixel, pixels->height() * mmPerPixel);
}

// The choices come from the same lists that takeFigureOption checks against, so a word added to a
// list is both offered and accepted.
QList<OptionSyntax> figureOptionRows()
{
    const QString none;
    return {{QStringLiteral("--dpi"), QStringLiteral("DPI")},
            {QStringLiteral("--font-size"), QStringLiteral("PT")},
            {QStringLiteral("--line-width"), QStringLiteral("PT")},
            {QStringLiteral("--x-range"), QStringLiteral("LO:HI")},
            {QStringLiteral("--y-range"), QStringLiteral("LO:HI")},
            {QStringLiteral("--title"), QStringLiteral("TEXT")},
            {QStringLiteral("--x-label"), QStringLiteral("TEXT")},
            {QStringLiteral("--y-label"), QStringLiteral("TEXT")},
            {QStringLiteral("--legend"), QStringLiteral("WHERE"), legendWords()},
            {QStringLiteral("--colours"), QStringLiteral("SCHEME"), colourWords()},
            {QStringLiteral("--view"), QStringLiteral("VIEW"), viewWords()},
            {QStringLiteral("--no-stack"), none}};
}

// Wrong means that the name is a figure option but its value is not usable, with the reason in
// `error`. NotThis leaves both `o` and `error` untouched.
OptionTaken takeFigureOption(const QString &name, const QString &value, FigureOptions &o, QString &error)
{
    bool ok = true;
    int index = 0;
    if (name == QLatin1String("--size")) {
        ok = parseFigureSize(value, o, error);
    } else if (name == QLatin1String("--dpi")) {
        // Parsed into a local first, because o.dpi is optional and has to stay unset after a wrong
        // value for resolution() to choose its default.
        double dpi = 0.0;
        ok = parseBounded(name, value, 10.0, 4800.0, dpi, error);
        if (ok)
            o.dpi = dpi;
    } else if (name == QLatin1String("--font-size")) {
        ok = parseBounded(name, value, 1.0, 72.0, o.fontPt, error);
    } else if (name == QLatin1String("--line-width")) {
        ok = parseBounded(name, value, 0.05, 20.0, o.lineWidthPt, error);
    } else if (name == QLatin1String("--x-range")) {
        ok = parseRange(name, value, o.xRange, error);
    } else if (name == QLatin1String("--y-range")) {
        ok = parseRange(name, value, o.yRange, error);
    } else if (name == QLatin1String("--title")) {
        // Texts are taken without a check. An empty one still counts as given.
        o.title = value;
    } else if (name == QLatin1String("--x-label")) {
        o.xLabel = value;
    } else if (name == QLatin1String("--y-label")) {
        o.yLabel = value;
    } else if (name == QLatin1String("--legend")) {
        ok = parseChoice(name, value, legendWords(), index, error);
        if (ok)
            o.legend = FigureOptions::Legend(index);
    } else if (name == QLatin1String("--colours")) {
        ok = parseChoice(name, value, colourWords(), index, error);
        if (ok)
            o.colours = FigureOptions::Colours(index);
    } else if (name == QLatin1String("--view")) {
        ok = parseChoice(name, value, viewWords(), index, error);
        if (ok)
            o.view = FigureOptions::View(index);
    } else if (name == QLatin1String("--no-stack")) {
        o.noStack = true;
    } else {
        return OptionTaken::NotThis;
    }
    return ok ? OptionTaken::Taken : OptionTaken::Wrong;
}
