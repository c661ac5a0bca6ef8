#include "spectrum/align.h"

#include "spectrum/compare.h"

#include <algorithm>
#include <cmath>
#include <vector>

int firstPeakIndex(const QList<double> &s, double threshold)
{
    const qsizetype n = s.size();
    const double *v = s.constData();
    for (qsizetype j = 0; j + 1 < n; ++j)
        if (v[j] > threshold && v[j] >= v[j + 1])
            return int(j);
    return -1;
}

QString shiftText(double shift)
{
    return QString::number(shift, 'g', 6);
}

namespace {

// The peak of one spectrum: normalised, smoothed and searched; the status
// is NotNormalised, TooFewPoints, NoPeak or (with a peak) Reference.
PeakShift findPeak(XafsSpectrum *w, int position, double threshold)
{
    PeakShift item;
    item.position = position;
    if (!w->normaliseWithShift()) {
        item.status = PeakShift::NotNormalised;
        return item;
    }
    w->norm.smooth(5);
    if (w->norm.smoothed.size() <= 1) {
        item.status = PeakShift::TooFewPoints;
        return item;
    }
    const int j = firstPeakIndex(w->norm.smoothed, threshold);
    if (j < 0) {
        item.status = PeakShift::NoPeak;
        return item;
    }
    item.peakEnergy = w->norm.points.at(j).x();
    item.status = PeakShift::Reference;
    return item;
}

} // namespace

QString peakShiftNote(const PeakShift &item, bool toTarget)
{
    if (item.status != PeakShift::BeyondBound)
        return QString();
    return QStringLiteral("peak %1 eV from the %2's: not aligned")
        .arg(QString::number(item.distance, 'g', 6), toTarget ? QStringLiteral("target") : QStringLiteral("reference"));
}

PeakAlignment alignSpectra(const QList<XafsSpectrum *> &shown, double threshold, int target, double maxShiftEv)
{
    PeakAlignment result;
    result.results.reserve(shown.size());
    for (int p = 0; p < shown.size(); ++p)
        result.results.append(findPeak(shown.at(p), p, threshold));
    if (target >= 0 && target < shown.size()) {
        if (result.results.at(target).status != PeakShift::Reference) {
            for (PeakShift &item : result.results)
                if (item.status == PeakShift::Reference)
                    item.status = PeakShift::NoTargetPeak;
            return result;
        }
        result.reference = target;
        result.referenceEnergy = result.results.at(target).peakEnergy - shown.at(target)->dx;
    }
    for (PeakShift &item : result.results) {
        if (item.status != PeakShift::Reference || item.position == result.reference)
            continue;
        if (result.reference < 0) {
            result.reference = item.position;
            result.referenceEnergy = item.peakEnergy;
            continue;
        }
        const double shift = item.peakEnergy - result.referenceEnergy;
        const double distance = shift - shown.at(item.position)->dx;
        if (std::fabs(distance) > maxShiftEv) {
            item.status = PeakShift::BeyondBound;
            item.distance = distance;
            continue;
        }
        item.status = PeakShift::Shifted;
        item.shift = shift;
        item.shiftText = shiftText(item.shift);
    }
    return result;
}

namespace {

constexpr int kDerivativeSmoothing = 5; // half-width of the moving mean, samples

// Samples the smoothing and the derivative need beyond each end of a range.
constexpr int kMargin = 2 * kDerivativeSmoothing + 1;

// The agreement of two derivatives is summed over every 6th sample of the
// window (1.8 eV at the 0.3 eV grid): smoothed twice over 11 samples
// (3.3 eV) they hold next to nothing finer (the double mean passes less
// than 1 % of the amplitude at half that spacing's frequency), and the sums
// take a sixth of the time. Shifts are still tried at every sample.
constexpr int kScoreStride = 6;

// Sum of a[i] * b[i] for i < n, in single precision with eight running
// sums (so that the additions need not wait for each other): the agreement
// of a shift only has to tell it from its neighbours (cosines some 1e-3
// apart near the best), single precision (1e-7) does, and it halves the
// work of the loop that takes most of the alignment.
double dotProduct(const float *a, const float *b, qsizetype n)
{
    float s[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 8; ++k)
            s[k] += a[i + k] * b[i + k];
    for (; i < n; ++i)
        s[0] += a[i] * b[i];
    return double(((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7])));
}

// Buffers of one alignment, kept from spectrum to spectrum.
struct Work
{
    std::vector<double> samples;
    std::vector<double> differences;
};

// The smoothed derivative of `s`'s normalised curve at the shown energies
// start + i * step, i = 0 .. count - 1, with kMargin extra samples taken on
// either side so that every returned value has its full smoothing window.
void curveDerivative(const XafsSpectrum &s, double start, double step, qsizetype count, Work &w, double *out)
{
    const qsizetype total = count + 2 * kMargin;
    w.samples.resize(size_t(total));
    w.differences.resize(size_t(total));
    sampleUniform(s.norm, start - kMargin * step + s.norm.dx, step, total, w.samples.data());
    derivativeInside(w.samples.data(), kMargin, kMargin + count, kDerivativeSmoothing, w.differences.data(), out);
}

// The whole step with the best agreement (first of equal ones) and the
// sub-step offset from the parabola through it and its neighbours.
struct BestShift
{
    int step = 0;
    double offset = 0.0;
    double score = -2.0;
    bool found = false;
};

// The cosine of shift k from its dot product, its window's sum of squares
// and the target's sum of squares on the same terms; -2 (below any cosine)
// for a window without derivative or a shift without enough overlap.
double cosineAt(const std::vector<double> &dots, const std::vector<double> &windows, const std::vector<double> &targets,
                qsizetype k)
{
    return windows[size_t(k)] > 0 && targets[size_t(k)] > 0
        ? dots[size_t(k)] / std::sqrt(targets[size_t(k)] * windows[size_t(k)])
        : -2.0;
}

BestShift bestShift(const std::vector<double> &dots, const std::vector<double> &windows,
                    const std::vector<double> &targets, int maxSteps)
{
    // The cosine grows with dot |dot| / (window target), which is compared
    // without a division: a / b > c / d as a d > c b for positive b and d.
    // Where both shifts have the target on the same terms (always, when
    // every curve covers the window) its sum of squares is left out.
    BestShift best;
    double bestNumerator = 0.0;
    double bestWindow = 0.0;
    double bestTarget = 0.0;
    for (qsizetype k = 0; k <= 2 * qsizetype(maxSteps); ++k) {
        const double window = windows[size_t(k)];
        const double target = targets[size_t(k)];
        const double numerator = dots[size_t(k)] * std::fabs(dots[size_t(k)]);
        if (!(window > 0) || !(target > 0) || !std::isfinite(numerator) || !std::isfinite(window))
            continue;
        const bool better = target == bestTarget
            ? numerator * bestWindow > bestNumerator * window
            : numerator * bestWindow * bestTarget > bestNumerator * window * target;
        if (!best.found || better) {
            bestNumerator = numerator;
            bestWindow = window;
            bestTarget = target;
            best.step = int(k) - maxSteps;
            best.found = true;
        }
    }
    if (!best.found)
        return best;
    const qsizetype at = best.step + maxSteps;
    best.score = cosineAt(dots, windows, targets, at);
    if (best.step == -maxSteps || best.step == maxSteps)
        return best;
    const double left = cosineAt(dots, windows, targets, at - 1);
    const double right = cosineAt(dots, windows, targets, at + 1);
    const double curvature = left - 2.0 * best.score + right;
    if (curvature < 0 && left > -2.0 && right > -2.0)
        best.offset = std::clamp(0.5 * (left - right) / curvature, -0.5, 0.5);
    return best;
}

// The first term j (of samples 0, 6, 12, ... counted from `offset`) whose
// sample index offset + 6 j is at least `index`.
qsizetype firstTermAt(qsizetype index, qsizetype offset)
{
    const qsizetype d = index - offset;
    return d <= 0 ? 0 : (d + kScoreStride - 1) / kScoreStride;
}

} // namespace

void sampleUniform(const Spectrum &s, double start, double step, qsizetype count, double *out)
{
    const qsizetype n = s.points.size();
    const QPointF *pt = s.points.constData();
    if (n < 2 || !(step > 0)) {
        for (qsizetype i = 0; i < count; ++i)
            out[i] = s.valueAt(start + double(i) * step);
        return;
    }
    const auto energy = [start, step](qsizetype i) { return start + double(i) * step; };
    const double perStep = 1.0 / step;
    // Segment by segment: the samples of segment j are those below the
    // point j + 1 (all the rest for the last segment), as valueAt assigns
    // them on rising energies; within a segment the loop has no branch.
    // The first segment that can hold a sample is found by bisection.
    qsizetype seg = 0;
    qsizetype hi = n - 2;
    while (seg < hi) {
        const qsizetype mid = (seg + hi + 1) / 2;
        if (pt[mid].x() <= start)
            seg = mid;
        else
            hi = mid - 1;
    }
    qsizetype i = 0;
    while (i < count && seg < n - 1) {
        qsizetype end = count;
        if (seg < n - 2) {
            // A guess of the first sample at or above the next point, made
            // exact by stepping.
            const double upper = pt[seg + 1].x();
            const double guess = (upper - start) * perStep;
            end = guess <= double(i) ? i : guess >= double(count) ? count : qsizetype(guess);
            while (end > i && energy(end - 1) >= upper)
                --end;
            while (end < count && energy(end) < upper)
                ++end;
        }
        const QPointF &p = pt[seg];
        const QPointF &q = pt[seg + 1];
        if (p.x() == q.x()) {
            for (; i < end; ++i)
                out[i] = (p.y() + q.y()) * 0.5;
        } else {
            const double slope = (q.y() - p.y()) / (q.x() - p.x());
            for (; i < end; ++i)
                out[i] = slope * (energy(i) - p.x()) + p.y();
        }
        ++seg;
    }
}

// The moving mean and the central difference commute, and the difference
// of one moving mean is a four-sample stencil, so one running mean remains:
//   D[i] = (f[i + h + 1] + f[i + h] - f[i - h] - f[i - h - 1]) / (2 (2h + 1)),
//   out  = moving mean of D.
void derivativeInside(const double *f, qsizetype from, qsizetype to, int h, double *differences, double *out)
{
    const double scale = 0.5 / double(2 * h + 1);
    for (qsizetype i = from - h; i < to + h; ++i)
        differences[i] = (f[i + h + 1] + f[i + h] - f[i - h] - f[i - h - 1]) * scale;
    const double full = 1.0 / double(2 * h + 1);
    double sum = 0.0;
    for (qsizetype i = from - h; i <= from + h; ++i)
        sum += differences[i];
    for (qsizetype i = from; i < to; ++i) {
        out[i - from] = sum * full;
        if (i + 1 < to)
            sum += differences[i + h + 1] - differences[i - h];
    }
}

DerivativeAlignment alignByDerivative(const QList<XafsSpectrum *> &shown, int reference, const QList<double> &grid,
                                      double maxShiftEv)
{
    DerivativeAlignment result;
    for (int p = 0; p < shown.size(); ++p) {
        DerivativeShift item;
        item.position = p;
        XafsSpectrum *w = shown.at(p);
        item.status = w->normaliseWithShift() ? DerivativeShift::Status::Flat : DerivativeShift::Status::NotNormalised;
        item.shift = w->dx;
        result.results.append(item);
    }
    if (reference < 0 || reference >= shown.size() || grid.size() < 2 ||
        result.results.at(reference).status == DerivativeShift::Status::NotNormalised)
        return result;
    const double step = grid.at(1) - grid.at(0);
    if (!(step > 0) || !std::isfinite(maxShiftEv))
        return result;
    // The steps are counted as a double: a count past kMaxShiftSteps (which
    // int may not even hold) aligns nothing.
    const double steps = maxShiftEv > 0 ? std::floor(maxShiftEv / step + 1e-9) : 0.0;
    if (steps > double(kMaxShiftSteps))
        return result;

    const qsizetype m = grid.size();
    const int maxSteps = int(steps);
    const qsizetype span = m + 2 * qsizetype(maxSteps);
    const qsizetype terms = (m + kScoreStride - 1) / kScoreStride; // samples 0, 6, 12, ... of the window
    // The derivatives are compared only where both curves have measured
    // points under the whole smoothing window of a sample, never on values
    // extrapolated beyond a spectrum's ends.
    const double margin = kMargin * step;
    const GridRange refRange = coveredRange(shown.at(reference)->norm, grid, margin);
    const qsizetype refFirst = firstTermAt(refRange.from, 0);
    const qsizetype refEnd = std::max(refFirst, firstTermAt(refRange.to, 0));
    if (refRange.size() < kMinOverlapPoints)
        return result;
    Work work;
    std::vector<double> window(static_cast<size_t>(m));
    curveDerivative(*shown.at(reference), grid.at(0), step, m, work, window.data());
    std::vector<float> target(static_cast<size_t>(terms));
    for (qsizetype j = 0; j < terms; ++j)
        target[size_t(j)] = float(window[size_t(j * kScoreStride)]);
    const double targetSquares = dotProduct(target.data() + refFirst, target.data() + refFirst, refEnd - refFirst);
    if (!(targetSquares > 0) || !std::isfinite(targetSquares))
        return result;
    result.reference = reference;
    result.results[reference].status = DerivativeShift::Status::Reference;

    // The shifted curve's energies: grid.at(0) - maxSteps * step + i * step.
    QList<double> shiftedGrid(span);
    for (qsizetype i = 0; i < span; ++i)
        shiftedGrid[i] = grid.at(0) + double(i - maxSteps) * step;

    std::vector<double> curve(static_cast<size_t>(span));
    // The curve taken apart by position modulo the stride, each phase in a
    // row of its own, so that every shift's sum runs over neighbours;
    // squares holds the running sums of squares of each row.
    const qsizetype row = (span + kScoreStride - 1) / kScoreStride;
    std::vector<float> phases(static_cast<size_t>(row * kScoreStride), 0.0f);
    std::vector<double> squares(static_cast<size_t>((row + 1) * kScoreStride), 0.0);
    std::vector<double> dots(size_t(2 * maxSteps + 1));
    std::vector<double> windows(size_t(2 * maxSteps + 1));
    std::vector<double> targets(size_t(2 * maxSteps + 1));
    for (int p = 0; p < shown.size(); ++p) {
        DerivativeShift &item = result.results[p];
        if (p == reference || item.status == DerivativeShift::Status::NotNormalised)
            continue;
        const XafsSpectrum &q = *shown.at(p);
        curveDerivative(q, grid.at(0) - maxSteps * step, step, span, work, curve.data());
        const GridRange qRange = coveredRange(q.norm, shiftedGrid, margin);
        // Row by row of the phases together, so that the six running sums
        // do not wait for each other.
        for (qsizetype j = 0; j < row; ++j) {
            for (qsizetype r = 0; r < kScoreStride; ++r) {
                const qsizetype i = r + j * kScoreStride;
                const double v = i < span ? curve[size_t(i)] : 0.0;
                phases[size_t(r * row + j)] = float(v);
                squares[size_t(r * (row + 1) + j + 1)] = squares[size_t(r * (row + 1) + j)] + v * v;
            }
        }
        // The terms of one shift: the reference's with q's sample
        // from + 6 j under both curves' data; the target's sum of squares is
        // kept for the last range of terms, which changes only near the ends.
        qsizetype lastFirst = refFirst;
        qsizetype lastEnd = refEnd;
        double lastSquares = targetSquares;
        for (int k = -maxSteps; k <= maxSteps; ++k) {
            const qsizetype from = k + maxSteps;
            const qsizetype r = from % kScoreStride;
            const qsizetype j = from / kScoreStride;
            const qsizetype first = std::max(refFirst, firstTermAt(qRange.from, from));
            const qsizetype end = std::max(first, std::min(refEnd, firstTermAt(qRange.to, from)));
            if (!overlapSuffices((end - first) * kScoreStride, (refEnd - refFirst) * kScoreStride)) {
                windows[size_t(from)] = 0.0;
                targets[size_t(from)] = 0.0;
                dots[size_t(from)] = 0.0;
                continue;
            }
            if (first != lastFirst || end != lastEnd) {
                lastFirst = first;
                lastEnd = end;
                lastSquares = dotProduct(target.data() + first, target.data() + first, end - first);
            }
            const double *sums = squares.data() + r * (row + 1);
            windows[size_t(from)] = sums[j + end] - sums[j + first];
            targets[size_t(from)] = lastSquares;
            dots[size_t(from)] = dotProduct(target.data() + first, phases.data() + r * row + j + first, end - first);
        }
        const BestShift best = bestShift(dots, windows, targets, maxSteps);
        if (!best.found || !(best.score > -2.0))
            continue;
        item.status = DerivativeShift::Status::Shifted;
        item.found = (best.step + best.offset) * step;
        item.shift = q.dx + item.found;
        item.shiftText = shiftText(item.shift);
        item.agreement = best.score;
        item.atBound = best.step == -maxSteps || best.step == maxSteps;
    }
    return result;
}
