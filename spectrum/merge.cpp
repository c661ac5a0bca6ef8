/*
 * Averages repeated scans on the energies of the first one, after setting aside those that stand
 * out from the rest. mergeScans picks a curve per scan, narrows the range to what the usable
 * curves share, reads them onto one grid, and then removes outliers one at a time before
 * averaging. The curves, their values and r.scans are all indexed by the scan's position in the
 * input, and the lists usable, agreeing and used hold such positions. The early returns therefore
 * still report what is known of each scan.
 */
#include "spectrum/merge.h"

#include "spectrum/normalise.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The curve of a scan that takes part: the scan itself or its normalised
// copy (at the scan's shift).
const Spectrum *curveOf(XafsSpectrum *s, MergeQuantity quantity)
{
    if (quantity == MergeQuantity::Absorption)
        return s;
    // The pointer leads into the scan itself, so the scan must stay alive and its norm unchanged
    // while the merge reads it.
    return s->normaliseWithShift() ? &s->norm : nullptr;
}

// The points of `c` whose shown energy lies in [low, high].
QList<QPointF> pointsWithin(const Spectrum &c, double low, double high)
{
    QList<QPointF> out;
    for (const QPointF &p : c.points) {
        const double e = p.x() - c.dx;
        if (isFinitePoint(e, p.y()) && e >= low && e <= high)
            out.append(QPointF(e, p.y()));
    }
    return out;
}

// Reorders `values`, which must not be empty. For an even count the lower middle value is the
// largest one left of the upper: {4, 1, 3, 2} has upper 3 and lower 2, giving 2.5.
double median(std::vector<double> &values)
{
    const size_t n = values.size();
    const auto middle = values.begin() + std::ptrdiff_t(n / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (n % 2 == 1)
        return *middle;
    const double upper = *middle;
    return 0.5 * (upper + *std::max_element(values.begin(), middle));
}

// The RMS difference of scan `i` from the median of the scans in `others`
// (indices, without i) over every energy.
double deviationFrom(const std::vector<std::vector<double>> &values, size_t i, const std::vector<size_t> &others)
{
    const size_t m = values[i].size();
    std::vector<double> column(others.size());
    double sum = 0.0;
    for (size_t k = 0; k < m; ++k) {
        // Filled afresh for each energy, because median leaves the column reordered.
        for (size_t j = 0; j < others.size(); ++j)
            column[j] = values[others[j]][k];
        const double d = values[i][k] - median(column);
        sum += d * d;
    }
    return m > 0 ? std::sqrt(sum / double(m)) : 0.0;
}

// What noise alone gives as the deviation of one scan from the median of
// `others` scans of the same noise.
double noiseDeviation(double noise, size_t others)
{
    // The median of m values with normal noise has a variance of about pi / (2 m) times that of
    // one value, and it adds to the scan's own. For 2 others the factor is sqrt(1 + 0.785) =
    // 1.336.
    return noise * std::sqrt(1.0 + 3.141592653589793 / (2.0 * double(others)));
}

} // namespace

QString mergeStatusText(MergeResult::Status status)
{
    switch (status) {
    case MergeResult::Status::Merged:
        break;
    case MergeResult::Status::TooFewScans:
        return QStringLiteral("fewer than 2 scans to merge");
    case MergeResult::Status::FirstNotUsable:
        return QStringLiteral("the first scan, whose energies the merge takes, cannot be used");
    case MergeResult::Status::NoCommonRange:
        return QStringLiteral("the scans have no energies in common");
    case MergeResult::Status::AllDeviate:
        return QStringLiteral("no two scans agree within their noise");
    }
    return QStringLiteral("merged");
}

QString mergedScanNote(const MergedScan &scan)
{
    if (!scan.problem.isEmpty())
        return scan.problem;
    if (!scan.deviates)
        return QString();
    return QStringLiteral("deviates %1 times its noise from the others (RMS %2): %3")
        .arg(QString::number(scan.ratio, 'f', 1), QString::number(scan.deviation, 'g', 3),
             scan.used ? QStringLiteral("kept") : QStringLiteral("left out"));
}

MergeResult mergeScans(const QList<XafsSpectrum *> &scans, const MergeSettings &settings)
{
    MergeResult r;
    // Entries are made before any check, so r.scans matches the input by index whatever the
    // status.
    for (int p = 0; p < scans.size(); ++p) {
        MergedScan item;
        item.position = p;
        r.scans.append(item);
    }
    if (scans.size() < 2)
        return r;

    // 1, 2: the curves and the energies every one of them covers.
    std::vector<const Spectrum *> curves(size_t(scans.size()), nullptr);
    double low = -HUGE_VAL;
    double high = HUGE_VAL;
    for (int p = 0; p < scans.size(); ++p) {
        const Spectrum *c = curveOf(scans.at(p), settings.quantity);
        if (!c || c->points.size() < 2) {
            r.scans[p].problem = c ? QStringLiteral("fewer than 2 points") : QStringLiteral("not normalised");
            continue;
        }
        curves[size_t(p)] = c;
        // Only usable curves narrow the range: shown ranges of 7000 to 7800 and 7050 to 7900 leave
        // 7050 to 7800. Without overlap low exceeds high and the grid stays empty.
        low = std::max(low, c->minX - c->dx);
        high = std::min(high, c->maxX - c->dx);
    }
    if (!curves[0]) {
        r.status = MergeResult::Status::FirstNotUsable;
        return r;
    }
    QList<double> grid;
    for (const QPointF &p : scans.at(0)->points) {
        const double e = p.x() - scans.at(0)->dx;
        if (std::isfinite(e) && e >= low && e <= high)
            grid.append(e);
    }
    if (grid.size() < 2) {
        r.status = MergeResult::Status::NoCommonRange;
        return r;
    }

    std::vector<size_t> usable;
    std::vector<std::vector<double>> values(size_t(scans.size()));
    std::vector<double> energies(static_cast<size_t>(grid.size()));
    for (size_t p = 0; p < curves.size(); ++p) {
        if (!curves[p])
            continue;
        // The grid holds shown energies, while the curve is read at stored ones, so its shift is
        // added back: with dx 0.5, 7100 is read at 7100.5.
        for (qsizetype k = 0; k < grid.size(); ++k)
            energies[size_t(k)] = grid.at(k) + curves[p]->dx;
        values[p].resize(size_t(grid.size()));
        curves[p]->valuesAt(energies.data(), grid.size(), values[p].data());
        // Taken from the measured points, since linear interpolation averages neighbours and would
        // make the noise look smaller.
        r.scans[int(p)].noise = noiseLevel(pointsWithin(*curves[p], low, high));
        usable.push_back(p);
    }

    // The noise of the scans: the median of their own (a scan much noisier
    // than the others deviates by that alone).
    std::vector<double> noises;
    for (size_t i : usable)
        noises.push_back(r.scans[int(i)].noise);
    const double noise = noises.empty() ? 0.0 : median(noises);

    // 3, 4: the worst scan beyond the limit is set aside, and the others are
    // measured again without it, until all that remain agree.
    std::vector<size_t> agreeing = usable;
    // Compares scan i with the current `agreeing` set, leaving i itself out. With noise 0.01 and 2
    // others, noise alone gives 0.01336, so a deviation of 0.05 has ratio 3.74. Where no noise is
    // expected, any difference counts as infinitely far.
    const auto measure = [&](size_t i) {
        std::vector<size_t> others;
        for (size_t j : agreeing)
            if (j != i)
                others.push_back(j);
        MergedScan &s = r.scans[int(i)];
        s.deviation = deviationFrom(values, i, others);
        const double expected = noiseDeviation(noise, others.size());
        s.ratio = expected > 0 ? s.deviation / expected : (s.deviation > 0 ? HUGE_VAL : 0.0);
    };
    while (agreeing.size() >= 3) {
        // Only one scan goes per round, because an outlier also shifts the median the good scans
        // are measured against.
        size_t worst = agreeing.front();
        for (size_t i : agreeing) {
            measure(i);
            if (r.scans[int(i)].ratio > r.scans[int(worst)].ratio)
                worst = i;
        }
        // Written as a negation so that a NaN ratio ends the loop instead of removing a scan.
        if (!(r.scans[int(worst)].ratio > settings.deviationLimit))
            break;
        r.scans[int(worst)].deviates = true;
        agreeing.erase(std::find(agreeing.begin(), agreeing.end(), worst));
    }
    if (agreeing.size() < 3) {
        // Two scans left after a removal still carry ratios from a round that included the removed
        // one.
        for (size_t i : usable)
            if (!r.scans[int(i)].deviates)
                r.scans[int(i)].ratio = 0.0; // no median to compare with
    }
    for (size_t i : usable) {
        // A scan set aside early was measured while other outliers could still be in the median.
        // Its figures are renewed here, but its deviates flag stands.
        if (r.scans[int(i)].deviates && agreeing.size() >= 2)
            measure(i); // against the scans that agree
    }
    std::vector<size_t> used;
    for (size_t i : usable) {
        const bool take = !r.scans[int(i)].deviates || settings.keepDeviating;
        r.scans[int(i)].used = take;
        if (take)
            used.push_back(i);
    }
    if (used.size() < 2 || agreeing.size() < 2) {
        r.status = MergeResult::Status::AllDeviate;
        return r;
    }

    r.used = int(used.size());
    r.merged.points.reserve(grid.size());
    r.spread.reserve(grid.size());
    for (qsizetype k = 0; k < grid.size(); ++k) {
        double sum = 0.0;
        for (size_t i : used)
            sum += values[i][size_t(k)];
        const double mean = sum / double(used.size());
        double squares = 0.0;
        for (size_t i : used)
            squares += (values[i][size_t(k)] - mean) * (values[i][size_t(k)] - mean);
        r.merged.addPoint(grid.at(k), mean);
        // Divides by the number of scans, not by one less: values 1.0 and 1.2 give a mean of 1.1
        // and a spread of 0.1.
        r.spread.append(std::sqrt(squares / double(used.size())));
    }
    r.merged.valid = true;
    r.status = MergeResult::Status::Merged;
    return r;
}
