/*
 * Ranks spectra by how closely their normalised curves resemble a target's. The curves are sampled
 * on one common energy grid, and each pair is compared only on the grid points where both have
 * data; the angle between the two sample vectors is the measure, smaller being more alike. Spectra
 * that cannot be compared are listed with a reason instead of being ranked. Ranges of grid points
 * are half-open index pairs, and grid energies are energies as shown, after the shift.
 */
#include "spectrum/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {
// 4 Mi points: a window of about 1.2 MeV.
constexpr qsizetype kMaxGridPoints = qsizetype(1) << 22;
} // namespace

// The points ascend, which the binary searches in coveredRange rely on. An edge at 7112 with 30
// below and 70 above gives 7082, 7082.3 and so on up to 7182 at most, 334 points.
QList<double> comparisonGrid(double edgeEnergy, double before, double after)
{
    QList<double> grid;
    const double start = edgeEnergy - before;
    const double end = edgeEnergy + after;
    for (double e = start; e <= end; e += 0.3) {
        grid.append(e);
        // Far from zero adding 0.3 no longer changes e; a window that wide
        // is no XAFS window, so the grid stops instead of growing forever.
        if (e + 0.3 == e || grid.size() >= kMaxGridPoints)
            break;
    }
    return grid;
}

GridRange coveredRange(const Spectrum &s, const QList<double> &grid, double margin)
{
    GridRange r;
    if (s.points.size() < 2)
        return r;
    const double low = s.minX - s.dx + margin;
    const double high = s.maxX - s.dx - margin;
    // With grid points 7000, 7000.3, 7000.6 and 7000.9 and data shown from 7000.2 to 7000.7, no
    // margin, from is 1 and to is 3: two points are covered.
    r.from = std::lower_bound(grid.begin(), grid.end(), low) - grid.begin();
    r.to = std::upper_bound(grid.begin(), grid.end(), high) - grid.begin();
    // Written as a negation so that a NaN limit gives an empty range as well, like a margin wider
    // than the data.
    if (!(low <= high) || r.to < r.from)
        r.to = r.from;
    return r;
}

GridRange overlapOf(const GridRange &a, const GridRange &b)
{
    GridRange r;
    r.from = std::max(a.from, b.from);
    // Ranges that do not meet give an empty one rather than a negative size: 10..50 and 60..90
    // become 60..60.
    r.to = std::max(r.from, std::min(a.to, b.to));
    return r;
}

bool overlapSuffices(qsizetype overlap, qsizetype targetPoints)
{
    // Both tests are needed: the fixed minimum guards short targets, the fraction guards long ones
    // against being judged on a small piece.
    return overlap >= kMinOverlapPoints && double(overlap) >= kMinOverlapFraction * double(targetPoints);
}

QString rankSkipText(const RankSkip &skip, qsizetype targetPoints)
{
    switch (skip.reason) {
    case RankSkip::NotNormalised:
        break;
    case RankSkip::AbnormalNorm:
        return QStringLiteral("abnormal norm %1").arg(skip.norm);
    case RankSkip::OutsideWindow:
        if (skip.overlap == 0)
            return QStringLiteral("no data in the comparison window");
        return QStringLiteral("too little data in the comparison window (%1 of %2 points)")
            .arg(skip.overlap)
            .arg(targetPoints);
    }
    return QStringLiteral("not normalised");
}

void sampleOnGrid(const Spectrum &s, const QList<double> &grid, double *out)
{
    std::vector<double> energies(static_cast<size_t>(grid.size()));
    // The grid is in shown energies and the points are stored unshifted, so dx is added back: this
    // undoes x - dx. The buffer out must hold one value per grid point.
    for (qsizetype k = 0; k < grid.size(); ++k)
        energies[size_t(k)] = grid[k] + s.dx;
    s.valuesAt(energies.data(), grid.size(), out);
}

double angleBetween(double dot, double normQ, double normT)
{
    // Rounding can push the cosine of (nearly) equal shapes just past 1,
    // where acos has no value; std::clamp leaves a NaN cosine NaN.
    const double cosine = std::clamp(dot / normQ / normT, -1.0, 1.0);
    return std::acos(cosine) / 3.141592653589793 * 180.0;
}

// A selection sort makes a fixed number of comparisons whatever ranksBefore answers, and each swap
// moves the best remaining entry into place.
void sortByAngle(QList<SpectrumRank> &ranking)
{
    const qsizetype n = ranking.size();
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype best = i;
        for (qsizetype j = i + 1; j < n; ++j)
            if (ranksBefore(ranking.at(j).angle, ranking.at(best).angle))
                best = j;
        if (best != i)
            ranking.swapItemsAt(i, best);
    }
}

void centre(double *values, qsizetype n)
{
    if (n <= 0)
        return;
    double sum = 0.0;
    for (qsizetype k = 0; k < n; ++k)
        sum += values[k];
    const double mean = sum / double(n);
    for (qsizetype k = 0; k < n; ++k)
        values[k] -= mean;
}

namespace {

// Sum of squares of values[from .. to - 1].
double squaresOf(const double *values, qsizetype from, qsizetype to)
{
    double sum = 0.0;
    for (qsizetype k = from; k < to; ++k)
        sum += values[k] * values[k];
    return sum;
}

} // namespace

SpectrumComparison compareSpectra(const QList<XafsSpectrum *> &shown, int target, const QList<double> &grid,
                                  SimilarityMetric metric)
{
    const bool centred = metric == SimilarityMetric::Pearson;
    SpectrumComparison result;
    if (target < 0 || target >= shown.size())
        return result;
    XafsSpectrum *t = shown.at(target);
    if (!t->normaliseWithShift())
        return result;

    const qsizetype m = grid.size();
    // This stays uncentred throughout, so that a smaller overlap can be cut from it and centred on
    // its own mean.
    std::vector<double> sampled(static_cast<size_t>(m));
    std::vector<double> r(static_cast<size_t>(m));    // the target on its own range
    std::vector<double> part(static_cast<size_t>(m)); // ... on a smaller overlap
    std::vector<double> v(static_cast<size_t>(m));
    sampleOnGrid(t->norm, grid, sampled.data());
    const GridRange targetRange = coveredRange(t->norm, grid);
    result.targetPoints = targetRange.size();
    if (result.targetPoints < kMinOverlapPoints) {
        result.status = SpectrumComparison::TargetOutsideWindow;
        return result;
    }
    // The target's norm where it has data.
    r = sampled;
    // Subtracting the mean first turns the cosine of the two vectors into Pearson's correlation.
    if (centred)
        centre(r.data() + targetRange.from, targetRange.size());
    result.targetNorm = std::sqrt(squaresOf(r.data(), targetRange.from, targetRange.to));
    if (result.targetNorm <= 0) {
        result.status = SpectrumComparison::TargetNormAbnormal;
        return result;
    }
    result.status = SpectrumComparison::Ranked;
    result.ranking.reserve(shown.size());

    for (int p = 0; p < shown.size(); ++p) {
        if (p == target)
            continue;
        XafsSpectrum *q = shown.at(p);
        if (!q->normaliseWithShift()) {
            result.skipped.append({p, RankSkip::NotNormalised, 0.0, 0});
            continue;
        }
        const GridRange o = overlapOf(targetRange, coveredRange(q->norm, grid));
        if (!overlapSuffices(o.size(), result.targetPoints)) {
            result.skipped.append({p, RankSkip::OutsideWindow, 0.0, o.size()});
            continue;
        }
        // The target on this pair's overlap (centred there for Pearson).
        const double *rt = r.data();
        double normT = result.targetNorm;
        // A mean and a norm hold for one range only. Values 1, 2, 6 centre to -2, -1, 3, but the
        // first two alone centre to -0.5, 0.5, so a smaller overlap is worked out afresh.
        if (o.from != targetRange.from || o.to != targetRange.to) {
            // The copy keeps the grid positions, so rt[k] and v[k] mean the same energy whichever
            // buffer rt points to.
            std::copy(sampled.begin() + o.from, sampled.begin() + o.to, part.begin() + o.from);
            if (centred)
                centre(part.data() + o.from, o.size());
            rt = part.data();
            normT = std::sqrt(squaresOf(rt, o.from, o.to));
        }
        sampleOnGrid(q->norm, grid, v.data());
        if (centred)
            centre(v.data() + o.from, o.size());
        double sumQ = 0.0;
        double dot = 0.0;
        for (qsizetype k = o.from; k < o.to; ++k) {
            const double value = v[size_t(k)];
            sumQ += value * value;
            dot += rt[k] * value;
        }
        const double normQ = std::sqrt(sumQ);
        // A curve that is constant on the overlap has norm zero once centred, and the angle would
        // divide by it.
        if (normQ <= 0) {
            result.skipped.append({p, RankSkip::AbnormalNorm, normQ, o.size()});
            continue;
        }
        if (!(normT > 0)) {
            // The target is flat (or zero) on this overlap: no angle.
            result.skipped.append({p, RankSkip::OutsideWindow, 0.0, o.size()});
            continue;
        }
        result.ranking.append({p, angleBetween(dot, normQ, normT), o.from, o.to});
    }
    sortByAngle(result.ranking);
    return result;
}

QList<bool> rankSelection(const QList<SpectrumRank> &ranking, bool selTopRanks, int topRankLimit, bool selSimTh,
                          double simThLimit)
{
    QList<bool> selected(ranking.size(), false);
    for (qsizetype j = 0; j < ranking.size(); ++j) {
        // j is the place in the ranking, so the list must already be sorted. The two criteria add
        // up: an entry is selected when either holds, and an angle equal to the limit counts.
        if (selTopRanks && j < topRankLimit)
            selected[j] = true;
        if (selSimTh && ranking.at(j).angle <= simThLimit)
            selected[j] = true;
    }
    return selected;
}

QString formatAngle(double angle)
{
    // Fixed notation writes out every digit: the largest double takes 309 before the point, which
    // with sign, point and three decimals still fits.
    char text[400];
    std::snprintf(text, sizeof text, "%4.3lf", angle);
    return QString::fromLatin1(text);
}
