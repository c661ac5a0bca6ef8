// Fuzz entry for the data-file readers: any bytes go through readData (by
// the first two columns and by the column labels) and the normalisation
// (standard, and with the short-scan fallback), alignment (first peak and
// derivative) and ranking (angle and centred angle) that follow a read. The readers'
// byte-level route for ASCII text is checked against the rules applied
// line by line (LF, CR LF and CR each ending a line) with the text
// utilities; a difference aborts,
// and so does a point that is not finite, a normalisation with lines that
// are not finite, or a spectrum whose angle to itself is no number.
#include "comLib/textutil.h"
#include "spectrum/align.h"
#include "spectrum/compare.h"
#include "spectrum/normalise.h"
#include "spectrum/ranking.h"
#include "spectrum/reader9809.h"
#include "spectrum/spectrum.h"

#include <QRegularExpression>
#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool same(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

void fail(const char *what)
{
    std::fprintf(stderr, "readData fuzz: %s\n", what);
    std::abort();
}

// Aborts with `what` when a point read is not finite.
void checkPointsFinite(const QList<QPointF> &points, const char *what)
{
    for (const QPointF &p : points)
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
            fail(what);
}

// The lines of a text, each of LF, CR LF and CR alone ending one, split
// plainly with a regular expression (no final empty piece after the last
// line end).
QStringList linesOf(const QByteArray &bytes)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = QString::fromUtf8(bytes).split(lineEnd);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Two columns, line by line with the text utilities.
void checkColumns(const QByteArray &bytes)
{
    Spectrum s;
    s.readColumns(bytes);
    qsizetype n = 0;
    for (const QString &line : linesOf(bytes)) {
        QString first;
        QString second;
        const QString rest = takeItem(withoutComment(line), first);
        takeItem(rest, second);
        if (first.isEmpty() || second.isEmpty())
            continue;
        if (!std::isfinite(first.toDouble()) || !std::isfinite(second.toDouble()))
            continue; // no data: left out
        if (n >= s.points.size())
            fail("column reader found fewer points");
        if (!same(s.points[n].x(), first.toDouble()) || !same(s.points[n].y(), second.toDouble()))
            fail("column reader point differs");
        ++n;
    }
    if (n != s.points.size())
        fail("column reader found more points");
}

// 9809 data rows after the header, line by line with QString.
void check9809(const QByteArray &bytes)
{
    Header9809 h;
    const QList<Row9809> rows = read9809(bytes, h);
    if (!h.is9809)
        return;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList lines = linesOf(bytes);
    qsizetype n = 0;
    for (qsizetype l = h.headerLines; l < lines.size(); ++l) {
        const QStringList items = lines.at(l).simplified().split(blanks);
        if (items.size() < 5)
            continue;
        if (n >= rows.size())
            fail("9809 reader found fewer rows");
        const Row9809 &row = rows[n];
        if (row.values.size() != items.size())
            fail("9809 row size differs");
        for (qsizetype k = 0; k < items.size(); ++k)
            if (!same(row.values[k], items[k].toDouble()))
                fail("9809 value differs");
        ++n;
    }
    if (n != rows.size())
        fail("9809 reader found more rows");
}

// The same bytes read by their column labels, normalised with the fallback,
// aligned by the derivative and ranked by the centred angle. A file without
// labels, or whose second column is its absorption, reads the points the
// two-column rule reads.
void checkLabels(const QByteArray &bytes, const XafsSpectrum &firstTwo)
{
    XafsSpectrum s;
    s.setColumnRule(ColumnRule::Labels);
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    const bool read = s.readData(bytes);
    if (read != s.valid)
        fail("readData by labels: result and valid disagree");
    if (s.columnChoice().isFirstTwo()) {
        if (s.points.size() != firstTwo.points.size())
            fail("labels read other points than the first two columns");
        for (qsizetype i = 0; i < s.points.size(); ++i)
            if (!same(s.points[i].x(), firstTwo.points[i].x()) || !same(s.points[i].y(), firstTwo.points[i].y()))
                fail("labels read another point than the first two columns");
    }
    if (!read)
        return;
    checkPointsFinite(s.points, "a point that is not finite was read by labels");
    s.normalise();
    s.setEdgeWindow(std::isfinite(s.e0) ? s.e0 : 0.0, 100, 100);
    if (s.normalise()) {
        for (double v : {s.preLine.a, s.preLine.b, s.preLine.c, s.preLine.slope, s.postLine.a, s.postLine.b,
                         s.postLine.c, s.postLine.slope})
            if (!std::isfinite(v))
                fail("normalised with the fallback with lines that are not finite");
        if (s.normalisationMethod() == NormalisationMethod::ShortScan && !linesStayApart(s))
            fail("short-scan lines run together");
    }
    XafsSpectrum copy = s;
    const QList<XafsSpectrum *> shown = {&s, &copy};
    const double centre = std::isfinite(s.e0) ? s.e0 : 0.0;
    const QList<double> grid = comparisonGrid(centre, 50, 150);
    CompareMethods methods;
    methods.align = true;
    methods.alignMethod = AlignMethod::Derivative;
    methods.metric = SimilarityMetric::Pearson;
    const SpectrumComparison c = alignAndCompare(shown, 0, methods, grid);
    if (c.status == SpectrumComparison::Ranked && !c.ranking.isEmpty() && std::isfinite(copy.dx) &&
        std::fabs(copy.dx) > kDefaultMaxShiftEv + 0.3)
        fail("derivative shift beyond its bound");
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &)
{ }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    (void)installed;
    if (size > 1 << 20)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    XafsSpectrum s;
    const bool read = s.readData(bytes);
    if (read != s.valid)
        fail("readData result and valid disagree");

    bool ascii = true;
    for (size_t i = 0; i < size; ++i)
        if (data[i] & 0x80)
            ascii = false;
    if (ascii) {
        checkColumns(bytes);
        check9809(bytes);
    }
    checkLabels(bytes, s);

    if (!read)
        return 0;
    checkPointsFinite(s.points, "a point that is not finite was read");
    s.normalise();
    s.setEdgeWindow(s.e0, 100, 100);
    if (s.normalise()) {
        for (double v : {s.preLine.a, s.preLine.b, s.preLine.c, s.postLine.a, s.postLine.b, s.postLine.c})
            if (!std::isfinite(v))
                fail("normalised with lines that are not finite");
    }
    const QList<XafsSpectrum *> shown = {&s, &s};
    alignSpectra(shown, 0.9);
    const double centre = std::isfinite(s.e0) ? s.e0 : 0.0;
    const QList<double> grid = comparisonGrid(centre, 50, 150);
    const SpectrumComparison c = compareSpectra(shown, 0, grid);
    if (c.status == SpectrumComparison::Ranked && !c.ranking.isEmpty() && std::isfinite(c.targetNorm)) {
        // Against itself: angle 0 to print precision, unless a sample is NaN.
        bool finiteSamples = true;
        for (double e : grid)
            finiteSamples = finiteSamples && std::isfinite(s.norm.valueAt(e + s.dx));
        if (finiteSamples && !(c.ranking.first().angle < 1e-3))
            fail("a spectrum compared with itself is not at angle 0");
    }
    (void)s.exportText(QStringLiteral("fuzz"));
    return 0;
}
