/*
 * Evaluates, smooths, names and exports a curve of (energy, absorption) points, and marks the
 * fitted lines of an XafsSpectrum stale when its settings change. Interpolation works on stored
 * energies: valueAt bisects for one energy, while valuesAt checks that everything rises and then
 * lets valuesAtRising walk the points once. The setters fit nothing themselves; they clear linesOk
 * and normalised, and the work is left to a later fitLines or normalise. The extents are stored
 * apart from the points, so code that changes points directly must bring them up to date itself.
 */
#include "spectrum/spectrum.h"

#include "comLib/safefile.h"

#include <QFile>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

void Spectrum::clear()
{
    points.clear();
    resetExtents();
}

void Spectrum::resetExtents()
{
    // The empty extents are inverted, so the first finite point added replaces both ends of each
    // range; index -1 means that no point holds the extreme yet.
    minX = DBL_MAX;
    maxX = -DBL_MAX;
    minY = DBL_MAX;
    maxY = -DBL_MAX;
    minYIndex = -1;
    maxYIndex = -1;
}

namespace {

// The value at x on the line through points p and q; their mean when they
// share their energy.
inline double onSegment(const QPointF &p, const QPointF &q, double x)
{
    const double xp = p.x();
    const double xq = q.x();
    const double yp = p.y();
    const double yq = q.y();
    // Two points at one energy would make the quotient below divide by zero.
    if (xp == xq)
        return (yp + yq) * 0.5;
    // The quotient comes first, then the product and the sum. valuesAtRising computes in the same
    // order, and another order could round differently and break the bit-for-bit match.
    return (yq - yp) / (xq - xp) * (x - xp) + yp;
}

// True when the values never fall (and none is NaN).
bool rising(const double *v, qsizetype n)
{
    // The negated >= also fails when either value is NaN, which a plain < would let through.
    for (qsizetype i = 1; i < n; ++i)
        if (!(v[i] >= v[i - 1]))
            return false;
    // A single value is compared with nothing in the loop, so it is tested for NaN here: NaN does
    // not equal itself.
    return n == 0 || v[0] == v[0];
}

// Equal neighbouring energies pass, since both searches can deal with them.
bool risingEnergies(const QList<QPointF> &points)
{
    const QPointF *pt = points.constData();
    for (qsizetype i = 1; i < points.size(); ++i)
        if (!(pt[i].x() >= pt[i - 1].x()))
            return false;
    return points.isEmpty() || pt[0].x() == pt[0].x();
}

} // namespace

double Spectrum::valueAt(double x) const
{
    const qsizetype n = points.size();
    if (n == 0)
        return 0.0;
    const QPointF *pt = points.constData();
    if (n == 1)
        return pt[0].y();
    qsizetype lo;
    qsizetype hi;
    // An energy at or beyond an end takes the end segment, which extends its line outside the
    // points.
    if (x <= pt[0].x()) {
        lo = 0;
        hi = 1;
    } else if (x >= pt[n - 1].x()) {
        lo = n - 2;
        hi = n - 1;
    } else {
        lo = 0;
        hi = n - 1;
        qsizetype mid = hi / 2;
        // Keeps pt[lo].x <= x < pt[hi].x until the two are neighbours. Of points sharing an energy
        // the last becomes lo: with energies 0, 10, 10, 20 and x = 10, lo goes 0, 1, 2 and the
        // segment is 10 to 20.
        while (lo < hi - 1) {
            if (x < pt[mid].x())
                hi = mid;
            else
                lo = mid;
            mid = (lo + hi) / 2;
        }
    }
    return onSegment(pt[lo], pt[hi], x);
}

void Spectrum::valuesAt(const double *x, qsizetype count, double *out) const
{
    // Fewer than 2 points, a NaN or a fall in either list sends each energy through its own
    // search, because the walk never steps back.
    if (points.size() < 2 || !rising(x, count) || !risingEnergies(points)) {
        for (qsizetype k = 0; k < count; ++k)
            out[k] = valueAt(x[k]);
        return;
    }
    valuesAtRising(x, count, out);
}

void Spectrum::valuesAtRising(const double *x, qsizetype count, double *out) const
{
    const qsizetype n = points.size();
    if (n < 2) {
        for (qsizetype k = 0; k < count; ++k)
            out[k] = n == 0 ? 0.0 : points.first().y();
        return;
    }
    // On rising energies the segment valueAt's bisection finds for x is the
    // one with x[lo] <= x < x[lo + 1], which only moves on as x rises.
    // Segment by segment, the energies below its upper point take its line
    // (the same quotient valueAt divides out); the first segment that can
    // hold one is found by bisection.
    const QPointF *pt = points.constData();
    qsizetype k = 0;
    for (; k < count && x[k] <= pt[0].x(); ++k)
        out[k] = onSegment(pt[0], pt[1], x[k]);
    if (k < count && x[k] < pt[n - 1].x()) {
        qsizetype seg = 0;
        qsizetype hi = n - 2;
        while (seg < hi) {
            // Rounding up lets seg = mid make progress: with seg = 0 and hi = 1, mid is 1, whereas
            // rounding down would give 0 and could loop forever.
            const qsizetype mid = (seg + hi + 1) / 2;
            if (pt[mid].x() <= x[k])
                seg = mid;
            else
                hi = mid - 1;
        }
        for (; k < count && seg < n - 1; ++seg) {
            const QPointF &p = pt[seg];
            const QPointF &q = pt[seg + 1];
            // The last segment needs no bound of its own, as the loop below already stops at the
            // last point's energy.
            const double upper = seg + 1 < n - 1 ? q.x() : HUGE_VAL;
            // The run k .. end - 1 is what this segment takes; it may be empty, and then the walk
            // just moves on.
            qsizetype end = k;
            while (end < count && x[end] < upper && x[end] < pt[n - 1].x())
                ++end;
            // On rising energies a segment of zero width gets no energies, since earlier segments
            // took all those below it; the mean serves points that do not rise.
            if (p.x() == q.x()) {
                for (; k < end; ++k)
                    out[k] = (p.y() + q.y()) * 0.5;
            } else {
                const double slope = (q.y() - p.y()) / (q.x() - p.x());
                for (; k < end; ++k)
                    out[k] = slope * (x[k] - p.x()) + p.y();
            }
            if (k < count && !(x[k] < pt[n - 1].x()))
                break;
        }
    }
    // What is left, normally the energies at or above the last point, extends the last segment as
    // valueAt does.
    for (; k < count; ++k)
        out[k] = onSegment(pt[n - 2], pt[n - 1], x[k]);
}

namespace {

// The running window of the smoothing: sum and count of its finite y values.
struct Window
{
    double sum = 0.0;
    qsizetype count = 0;

    void add(double y)
    {
        // A NaN or infinity taken into the sum could not be subtracted out again and would spoil
        // every later mean. remove applies the same test, so both count the same values.
        if (std::isfinite(y)) {
            sum += y;
            ++count;
        }
    }
    void remove(double y)
    {
        if (std::isfinite(y)) {
            sum -= y;
            --count;
        }
    }
    double mean() const { return count > 0 ? sum / double(count) : std::numeric_limits<double>::quiet_NaN(); }
};

} // namespace

void Spectrum::smooth(int halfWidth)
{
    // movingMean writes one value per point through the bare pointer, so the room must exist
    // first.
    smoothed.resize(points.size());
    movingMean(points, halfWidth, smoothed.data());
}

void movingMean(const QList<QPointF> &points, int halfWidth, double *out)
{
    // A negative half-width would index outside the points.
    if (halfWidth < 0)
        halfWidth = 0;
    const qsizetype n = points.size();
    const QPointF *pt = points.constData();
    Window window;
    // Starts with the window of point 0, which has no points to its left.
    for (qsizetype i = 0; i <= halfWidth && i < n; ++i)
        window.add(pt[i].y());
    for (qsizetype j = 0; j < n; ++j) {
        // The mean is taken before the window moves on to j + 1. With 5 points and half-width 1,
        // point 0 gets the mean of points 0 and 1; nothing leaves, point 2 enters, and point 1
        // gets the mean of 0 to 2.
        out[j] = window.mean();
        if (j - halfWidth >= 0)
            window.remove(pt[j - halfWidth].y());
        if (j + halfWidth + 1 < n)
            window.add(pt[j + halfWidth + 1].y());
    }
}

XafsSpectrum::XafsSpectrum(const Spectrum &s)
{
    dx = s.dx;
    points = s.points;
    minX = s.minX;
    maxX = s.maxX;
    minY = s.minY;
    maxY = s.maxY;
    minYIndex = s.minYIndex;
    maxYIndex = s.maxYIndex;
    smoothed = s.smoothed;
    valid = false;
}

// Marks the fit stale even when the window is unchanged, unlike the setters below, which return
// early on an equal value.
void XafsSpectrum::setEdgeWindow(double energy, double below, double above)
{
    edgeEnergy = energy;
    searchBelow = below;
    searchAbove = above;
    normalised = false;
    linesOk = false;
}

bool NormalisationParameters::operator==(const NormalisationParameters &o) const
{
    // NaN (not set) equals NaN here.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    // Under plain == two sets with unset fields would differ, and setNormalisationParameters would
    // discard a current fit each time.
    return same(e0Ev, o.e0Ev) && same(preFromEv, o.preFromEv) && same(preToEv, o.preToEv) &&
        same(postFromEv, o.postFromEv) && same(postToEv, o.postToEv) && same(edgeStep, o.edgeStep);
}

void XafsSpectrum::setNormalisationParameters(const NormalisationParameters &p)
{
    if (p == m_parameters)
        return;
    m_parameters = p;
    linesOk = normalised = false;
}

double XafsSpectrum::edgeStep() const
{
    // A fixed step is returned even when no lines are fitted.
    if (m_parameters.hasStep())
        return m_parameters.edgeStep;
    return preOk && postOk ? postLine.valueAt(e0) - preLine.valueAt(e0) : kNoValue;
}

void XafsSpectrum::setColumnRule(ColumnRule rule)
{
    if (rule == m_columnRule)
        return;
    m_columnRule = rule;
    // The next read may take other columns: lines fitted to points of the
    // old rule are not reused.
    linesOk = normalised = false;
}

void XafsSpectrum::setNormalisationMode(NormalisationMode mode)
{
    if (mode == m_normalisationMode)
        return;
    m_normalisationMode = mode;
    linesOk = normalised = false; // the one place this choice makes the cache stale
}

bool XafsSpectrum::normaliseWithShift()
{
    norm.dx = dx;
    return normalise();
}

QString flattenedSidesName(FlattenedSides sides)
{
    switch (sides) {
    case FlattenedSides::None:
        break;
    case FlattenedSides::Below:
        return QStringLiteral("flattened below e0");
    case FlattenedSides::Above:
        return QStringLiteral("flattened above e0");
    case FlattenedSides::Both:
        return QStringLiteral("flattened on both sides");
    }
    return QStringLiteral("none");
}

QString normalisationProblemText(NormalisationProblem problem)
{
    switch (problem) {
    case NormalisationProblem::None:
        break;
    case NormalisationProblem::NoEdge:
        return QStringLiteral("no edge found");
    case NormalisationProblem::PreLineFailed:
        return QStringLiteral("pre-edge line failed");
    case NormalisationProblem::PostLineFailed:
        return QStringLiteral("post-edge line failed");
    case NormalisationProblem::BothLinesFailed:
        return QStringLiteral("pre-edge and post-edge lines failed");
    case NormalisationProblem::NoEdgeStep:
        return QStringLiteral("no edge step: the post-edge line is not above the pre-edge line at e0");
    }
    return QString();
}

QString normalisationMethodName(NormalisationMethod method)
{
    switch (method) {
    case NormalisationMethod::Standard:
        break;
    case NormalisationMethod::ShortScan:
        return QStringLiteral("short-scan");
    case NormalisationMethod::Adaptive:
        return QStringLiteral("adaptive");
    }
    return QStringLiteral("standard");
}

QString LineFit::formName() const
{
    if (kind == Victoreen)
        return QStringLiteral("victoreen");
    // The exact comparison works because fitLevel starts from a slope of 0 and only moves the line
    // up or down.
    return slope == 0.0 ? QStringLiteral("level") : QStringLiteral("line");
}

QByteArray XafsSpectrum::exportText(const QString &title) const
{
    QString text;
    text.reserve(128 + points.size() * 40);
    text += QStringLiteral("## -2407- Spectrum %1\n").arg(title);
    text += QStringLiteral("## points : %1\n").arg(points.size());
    text += QStringLiteral("##   Min  : %1 %2 %3\n").arg(minYIndex).arg(minX - dx).arg(minY);
    text += QStringLiteral("##   Max  : %1 %2 %3\n").arg(maxYIndex).arg(maxX - dx).arg(maxY);
    text += QStringLiteral("##   dx   : %1\n").arg(dx);
    text += QStringLiteral("##   x, y, shifted-y\n");
    // The third column is the shifted curve at energy x: a stored energy is shown dx lower, so the
    // value shown at x is stored at x + dx. With dx = 2, the row for 100 holds the curve's value
    // at stored energy 102.
    for (const QPointF &p : points)
        text += QStringLiteral("%1\t%2\t%3\n").arg(p.x()).arg(p.y()).arg(valueAt(p.x() + dx));
    return text.toUtf8();
}

bool XafsSpectrum::save(const QString &path, const QString &title, QString *error) const
{
    const WriteResult w = writeFileAt(path, exportText(title));
    if (!w.ok && error)
        *error = w.error;
    return w.ok;
}
