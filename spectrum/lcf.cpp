#include "spectrum/lcf.h"

#include "spectrum/align.h"

#include <QtGlobal>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int kMax = kLcfMaxComponents;

// A column whose part outside the span of the others keeps less than this
// fraction of its squared norm makes the set linearly dependent.
constexpr double kDependence = 1e-10;

// The most rounds of one-shift-per-reference fitting.
constexpr int kShiftSweeps = 12;

// ---- grid and coverage ------------------------------------------------------

struct Grid
{
    double start = 0.0;
    double step = 0.3;
    int count = 0;

    double energy(int k) const { return start + double(k) * step; }
};

Grid fitGrid(double edgeEnergy, const LcfSettings &s)
{
    Grid g;
    g.start = edgeEnergy + s.fitFrom;
    g.step = s.gridStep;
    const double span = s.fitTo - s.fitFrom;
    if (!(g.step > 0) || !(span >= 0) || !std::isfinite(g.start) || !std::isfinite(span))
        return g;
    const double n = std::floor(span / g.step + 1e-9) + 1.0;
    if (n > 1e7)
        return g;
    g.count = int(n);
    return g;
}

// Grid indices [lo, hi).
struct Range
{
    int lo = 0;
    int hi = 0;
    int size() const { return std::max(0, hi - lo); }
};

Range intersect(Range a, Range b)
{
    return {std::max(a.lo, b.lo), std::min(a.hi, b.hi)};
}

// The grid points E with E - margin and E + margin both within the measured
// energies of `curve` (shown energies): read there, it needs no extrapolation
// for any shift up to `margin`.
Range coveredRange(const Spectrum &curve, const Grid &g, double margin)
{
    Range r;
    if (curve.points.size() < 2 || g.count == 0)
        return r;
    const double first = curve.minX - curve.dx;
    const double last = curve.maxX - curve.dx;
    if (!std::isfinite(first) || !std::isfinite(last))
        return r;
    const double lo = std::ceil((first + margin - g.start) / g.step);
    const double hi = std::floor((last - margin - g.start) / g.step) + 1.0;
    r.lo = int(std::clamp(lo, 0.0, double(g.count)));
    r.hi = int(std::clamp(hi, 0.0, double(g.count)));
    // The divisions round; the energies decide.
    while (r.lo < r.hi && g.energy(r.lo) - margin < first)
        ++r.lo;
    while (r.lo > 0 && g.energy(r.lo - 1) - margin >= first)
        --r.lo;
    while (r.hi > r.lo && g.energy(r.hi - 1) + margin > last)
        --r.hi;
    while (r.hi < g.count && r.hi >= r.lo && g.energy(r.hi) + margin <= last)
        ++r.hi;
    if (r.hi < r.lo)
        r.hi = r.lo;
    return r;
}

// The oversampling of the grid: the median spacing of the sample's points
// within [from, to] (shown energies) over the grid step, at least 1.
double oversampling(const Spectrum &curve, double from, double to, double step)
{
    std::vector<double> gaps;
    for (qsizetype i = 1; i < curve.points.size(); ++i) {
        const double a = curve.points.at(i - 1).x() - curve.dx;
        const double b = curve.points.at(i).x() - curve.dx;
        if (a >= from && b <= to && b > a)
            gaps.push_back(b - a);
    }
    if (gaps.empty())
        return 1.0;
    const size_t mid = gaps.size() / 2;
    std::nth_element(gaps.begin(), gaps.begin() + mid, gaps.end());
    double median = gaps[mid];
    if (gaps.size() % 2 == 0) {
        const double lower = *std::max_element(gaps.begin(), gaps.begin() + mid);
        median = 0.5 * (median + lower);
    }
    return std::max(1.0, median / step);
}

// Samples of `curve` at the shown energies start + i step, i < count.
void sampleShown(const Spectrum &curve, double start, double step, int count, double *out)
{
    sampleUniform(curve, start + curve.dx, step, count, out);
}

bool allFinite(const double *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(v[i]))
            return false;
    return true;
}

// ---- small dense algebra --------------------------------------------------

// Cholesky factor of the symmetric matrix a (m x m, row-major, stride m) into
// l (lower, stride m). False when a pivot keeps at most kDependence of its
// diagonal element: the columns are (nearly) dependent.
bool cholesky(int m, const double *a, double *l)
{
    for (int i = 0; i < m; ++i) {
        for (int j = 0; j <= i; ++j) {
            double s = a[i * m + j];
            for (int p = 0; p < j; ++p)
                s -= l[i * m + p] * l[j * m + p];
            if (i == j) {
                if (!(s > kDependence * a[i * m + i]))
                    return false;
                l[i * m + i] = std::sqrt(s);
            } else {
                l[i * m + j] = s / l[j * m + j];
            }
        }
    }
    return true;
}

// Solves l l^T x = b in place.
void choleskySolve(int m, const double *l, double *x)
{
    for (int i = 0; i < m; ++i) {
        double s = x[i];
        for (int p = 0; p < i; ++p)
            s -= l[i * m + p] * x[p];
        x[i] = s / l[i * m + i];
    }
    for (int i = m - 1; i >= 0; --i) {
        double s = x[i];
        for (int p = i + 1; p < m; ++p)
            s -= l[p * m + i] * x[p];
        x[i] = s / l[i * m + i];
    }
}

// The least-squares weights on the columns in `in` (the others 0), with
// sum 1 when sumToOne: G z = c, or with a multiplier for the sum. False
// when those columns are dependent.
bool solveOnSet(int k, const double *g, const double *c, const bool *in, bool sumToOne, double *z)
{
    int index[kMax];
    int m = 0;
    for (int i = 0; i < k; ++i)
        if (in[i])
            index[m++] = i;
    double a[kMax * kMax];
    double l[kMax * kMax];
    for (int i = 0; i < m; ++i)
        for (int j = 0; j < m; ++j)
            a[i * m + j] = g[index[i] * k + index[j]];
    if (!cholesky(m, a, l))
        return false;
    double y1[kMax];
    double y2[kMax];
    for (int i = 0; i < m; ++i) {
        y1[i] = c[index[i]];
        y2[i] = 1.0;
    }
    choleskySolve(m, l, y1);
    if (sumToOne) {
        // z = y1 - mu y2 with mu such that sum z = 1 (y2 = G^-1 1).
        choleskySolve(m, l, y2);
        double s1 = 0.0;
        double s2 = 0.0;
        for (int i = 0; i < m; ++i) {
            s1 += y1[i];
            s2 += y2[i];
        }
        const double mu = (s1 - 1.0) / s2;
        for (int i = 0; i < m; ++i)
            y1[i] -= mu * y2[i];
    }
    for (int i = 0; i < k; ++i)
        z[i] = 0.0;
    for (int i = 0; i < m; ++i)
        z[index[i]] = y1[i];
    return true;
}

// chi^2 from the normal equations: bb - 2 c.w + w.G.w, at least 0.
double expandedChiSquare(int k, const double *g, const double *c, double bb, const double *w)
{
    double chi = bb;
    for (int i = 0; i < k; ++i) {
        double gw = 0.0;
        for (int j = 0; j < k; ++j)
            gw += g[i * k + j] * w[j];
        chi += w[i] * (gw - 2.0 * c[i]);
    }
    return std::max(chi, 0.0);
}

// ---- statistics ------------------------------------------------------------

// The continued fraction of the incomplete beta function (modified Lentz).
double betaFraction(double x, double a, double b)
{
    constexpr double tiny = 1e-300;
    constexpr double epsilon = 1e-15;
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < tiny)
        d = tiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 500; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny)
            d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny)
            c = tiny;
        d = 1.0 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1.0) < epsilon)
            break;
    }
    return h;
}

} // namespace

double incompleteBeta(double x, double a, double b)
{
    if (!(x > 0))
        return 0.0;
    if (!(x < 1))
        return 1.0;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    // The fraction converges fast below (a + 1) / (a + b + 2); above, by
    // the symmetry I_x(a, b) = 1 - I_(1-x)(b, a).
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * betaFraction(x, a, b) / a;
    return 1.0 - front * betaFraction(1.0 - x, b, a) / b;
}

double fDistributionTail(double f, double d1, double d2)
{
    if (!(f > 0))
        return 1.0;
    if (!std::isfinite(f))
        return 0.0;
    return incompleteBeta(d2 / (d2 + d1 * f), 0.5 * d2, 0.5 * d1);
}

bool nonNegativeWeights(int k, const double *g, const double *c, bool sumToOne, double *w)
{
    if (k < 1 || k > kMax)
        return false;
    bool in[kMax] = {};
    double scale = 0.0;
    for (int i = 0; i < k; ++i) {
        w[i] = 0.0;
        scale = std::max({scale, std::fabs(c[i]), g[i * k + i]});
    }
    const double tolerance = 1e-12 * scale;
    if (sumToOne) {
        // Start at the best single column: the vertex of the simplex with
        // the least chi^2 (G_jj - 2 c_j, bb aside).
        int best = 0;
        for (int j = 1; j < k; ++j)
            if (g[j * k + j] - 2.0 * c[j] < g[best * k + best] - 2.0 * c[best])
                best = j;
        w[best] = 1.0;
        in[best] = true;
        if (!(g[best * k + best] > 0))
            return false;
    }
    double z[kMax];
    for (int iteration = 0; iteration < 4 * k + 4; ++iteration) {
        // Gradient G w - c; with the sum fixed, its common value on the set
        // is the multiplier of the sum and the rest is compared with it.
        double gradient[kMax];
        double onSet = 0.0;
        int inCount = 0;
        for (int i = 0; i < k; ++i) {
            double gw = 0.0;
            for (int j = 0; j < k; ++j)
                gw += g[i * k + j] * w[j];
            gradient[i] = gw - c[i];
            if (in[i]) {
                onSet += gradient[i];
                ++inCount;
            }
        }
        const double level = sumToOne && inCount > 0 ? onSet / inCount : 0.0;
        int enter = -1;
        double steepest = -tolerance;
        for (int i = 0; i < k; ++i) {
            if (!in[i] && gradient[i] - level < steepest) {
                steepest = gradient[i] - level;
                enter = i;
            }
        }
        if (enter < 0)
            return true;
        in[enter] = true;
        // Solve on the set; step back to the boundary while a weight of the
        // solution is not positive, dropping the weights that reach 0.
        for (int inner = 0; inner <= k; ++inner) {
            if (!solveOnSet(k, g, c, in, sumToOne, z))
                return false;
            double alpha = 1.0;
            int leave = -1;
            for (int i = 0; i < k; ++i) {
                if (in[i] && z[i] <= 0) {
                    const double a = w[i] / (w[i] - z[i]);
                    if (a < alpha) {
                        alpha = a;
                        leave = i;
                    }
                }
            }
            if (leave < 0) {
                for (int i = 0; i < k; ++i)
                    w[i] = z[i];
                break;
            }
            for (int i = 0; i < k; ++i) {
                if (!in[i])
                    continue;
                w[i] += alpha * (z[i] - w[i]);
                if (i == leave || w[i] <= 0) {
                    w[i] = 0.0;
                    in[i] = false;
                }
            }
        }
    }
    return true;
}

namespace {

// The weights of one set of references for many right-hand sides (the
// sample at every lattice shift, or its noisy copies): G is factorised once,
// and the least-squares weights with the sum fixed are the non-negative ones
// whenever they are all positive (the problem is convex); only otherwise the
// active-set method runs.
class WeightSolver
{
public:
    WeightSolver(int k, const double *g, bool sumToOne) : m_k(k), m_g(g), m_sumToOne(sumToOne)
    {
        m_factored = cholesky(k, g, m_l);
        if (m_factored && sumToOne) {
            for (int i = 0; i < k; ++i)
                m_ones[i] = 1.0;
            choleskySolve(k, m_l, m_ones);
            m_onesSum = 0.0;
            for (int i = 0; i < k; ++i)
                m_onesSum += m_ones[i];
            m_factored = m_onesSum > 0;
        }
    }
    bool factored() const { return m_factored; }
    // The weights with the sum fixed but not bounded (factored only); true
    // when all are positive.
    bool interior(const double *c, double *w) const
    {
        std::copy(c, c + m_k, w);
        choleskySolve(m_k, m_l, w);
        if (m_sumToOne) {
            double sum = 0.0;
            for (int i = 0; i < m_k; ++i)
                sum += w[i];
            const double mu = (sum - 1.0) / m_onesSum;
            for (int i = 0; i < m_k; ++i)
                w[i] -= mu * m_ones[i];
        }
        bool positive = true;
        for (int i = 0; i < m_k; ++i)
            positive = positive && w[i] > 0;
        return positive;
    }
    bool solve(const double *c, double *w) const
    {
        if (m_factored && interior(c, w))
            return true;
        return nonNegativeWeights(m_k, m_g, c, m_sumToOne, w);
    }

private:
    int m_k;
    const double *m_g;
    bool m_sumToOne;
    bool m_factored = false;
    double m_l[kMax * kMax] = {};
    double m_ones[kMax] = {};
    double m_onesSum = 0.0;
};

// ---- the library on the grid -------------------------------------------------

// The smallest noise the library report takes: differences below 0.01 % of
// the edge step are below any measurement's.
constexpr double kNoiseFloor = 1e-4;
// Kept beyond keptFits, and per number of components, while the
// combinations are streamed: their scores come from the lattice, and the
// full fits at the end may reorder near ties.
constexpr int kCandidateMargin = 16;
constexpr int kCandidatesPerSize = 8;
// Combinations between two checks of the cancel flag.
constexpr qsizetype kCheckEvery = 4096;

struct Reference
{
    int index = -1; // in the library
    XafsSpectrum *spectrum = nullptr;
    Range range;                // measured at grid energies (common shift)
    Range shiftedRange;         // measured at grid energies +- the bound (shift per reference)
    Range used;                 // range within the sample's
    std::vector<double> values; // on the grid, 0 outside range
    std::vector<double> slope;  // derivative on the grid within range
    double self = 0.0;          // sum of values^2 over used
    std::vector<double> dots;   // per lattice shift: sum of values * sample over used
};

struct Tables
{
    LcfSettings settings;
    Grid grid;
    int m = 0; // grid points
    int librarySize = 0;
    std::vector<Reference> refs;
    XafsSpectrum *sample = nullptr;
    Range sampleRange;                    // measured at grid energies - every shift within the bound
    Range sampleFullRange;                // measured at grid energies
    double f = 1.0;                       // oversampling
    std::vector<double> shifts;           // the lattice
    std::vector<double> sampleValues;     // per lattice shift, m values (0 outside sampleRange)
    std::vector<double> squares;          // per shift, m + 1 running sums of sample^2
    std::vector<double> referenceShifts;  // one shift per reference: the lattice
    std::vector<double> referenceLattice; // per reference and lattice shift, m values
    // Products of two references over their common used range: for the
    // whole library (pairTable, K >= 3), or those of one reference with
    // every later one (row, K = 2).
    std::vector<double> pairTable;
    std::vector<double> row;
    int rowOwner = -1;
    // The library report in positions of refs: group leader, and the
    // triples that a combination must not hold whole.
    std::vector<int> leader;
    std::vector<std::vector<int>> triplesOf; // per position: indices into triples
    std::vector<std::array<int, 3>> triples;
    qsizetype peakBytes = 0;

    int n() const { return int(refs.size()); }
    size_t pairIndex(int i, int j) const
    {
        if (i > j)
            std::swap(i, j);
        return size_t(j) * size_t(j + 1) / 2 + size_t(i);
    }
    // Reference `ref` read at the grid energies + referenceShifts[shift].
    const double *atLattice(int ref, int shift) const
    {
        return referenceLattice.data() + (size_t(ref) * referenceShifts.size() + size_t(shift)) * size_t(m);
    }
    const double *sampleAt(int shift) const { return sampleValues.data() + size_t(shift) * size_t(m); }
    double squaresOver(int shift, Range r) const
    {
        const size_t at = size_t(shift) * size_t(m + 1);
        return squares[at + size_t(r.hi)] - squares[at + size_t(r.lo)];
    }
    qsizetype bytes() const
    {
        qsizetype b = qsizetype(sizeof(double)) *
            qsizetype(shifts.capacity() + sampleValues.capacity() + squares.capacity() + referenceShifts.capacity() +
                      referenceLattice.capacity() + pairTable.capacity() + row.capacity());
        b += qsizetype(refs.capacity() * sizeof(Reference));
        for (const Reference &r : refs)
            b += qsizetype(sizeof(double) * (r.values.capacity() + r.slope.capacity() + r.dots.capacity()));
        b += qsizetype(leader.capacity() * sizeof(int) + triples.capacity() * sizeof(std::array<int, 3>));
        for (const std::vector<int> &t : triplesOf)
            b += qsizetype(t.capacity() * sizeof(int));
        return b;
    }
    void noteBytes() { peakBytes = std::max(peakBytes, bytes()); }
};

// The lattice of shifts: -bound .. bound in at most kLcfShiftLattice steps,
// with both ends; only 0 without a bound.
std::vector<double> shiftLattice(double bound)
{
    if (!(bound > 0))
        return {0.0};
    const int half = int(std::ceil(bound / kLcfShiftLattice - 1e-9));
    std::vector<double> shifts;
    for (int j = -half; j <= half; ++j)
        shifts.push_back(bound * double(j) / double(half));
    return shifts;
}

void runningSums(const double *a, const double *b, int m, double *out)
{
    out[0] = 0.0;
    for (int k = 0; k < m; ++k)
        out[k + 1] = out[k] + a[k] * b[k];
}

double productOver(const double *a, const double *b, Range r)
{
    double s = 0.0;
    for (int q = r.lo; q < r.hi; ++q)
        s += a[q] * b[q];
    return s;
}

// The sum of a * b over the points of `outer` outside `inner` (inner lies
// within outer): what a sum over outer has beyond one over inner.
double productBeyond(const double *a, const double *b, Range outer, Range inner)
{
    if (inner.size() == 0)
        return productOver(a, b, outer);
    return productOver(a, b, {outer.lo, std::min(outer.hi, std::max(outer.lo, inner.lo))}) +
        productOver(a, b, {std::max(outer.lo, std::min(outer.hi, inner.hi)), outer.hi});
}

// The derivative of values on the grid within range: central differences,
// one-sided at its ends.
void gridSlope(const std::vector<double> &values, Range r, double step, std::vector<double> &out)
{
    out.assign(values.size(), 0.0);
    if (r.size() < 2)
        return;
    for (int k = r.lo; k < r.hi; ++k) {
        const int a = std::max(r.lo, k - 1);
        const int b = std::min(r.hi - 1, k + 1);
        out[size_t(k)] = (values[size_t(b)] - values[size_t(a)]) / (double(b - a) * step);
    }
}

bool cancelled(const LcfControl &control)
{
    return control.cancel && control.cancel->load(std::memory_order_relaxed);
}

// Reads the sample and the library: the references that can take part and
// their grid values; with a common shift the sample at every lattice shift
// and each reference's products with it, with one per reference each
// reference at every lattice shift. Fills the result's status (Fitted when
// the fit can go on), edge and skipped list.
bool prepare(XafsSpectrum &sample, const QList<XafsSpectrum *> &library, double edgeEnergy, const LcfSettings &settings,
             Tables &t, LcfResult &result, const LcfControl &control)
{
    result.edgeEnergy = edgeEnergy;
    t.settings = settings;
    t.librarySize = int(library.size());
    t.grid = fitGrid(edgeEnergy, settings);
    t.m = t.grid.count;
    const double bound = std::max(0.0, settings.maxShift);
    if (t.m < 2 || settings.maxComponents < 1 || settings.maxComponents > kMax || !std::isfinite(bound)) {
        result.status = LcfResult::BadSettings;
        return false;
    }
    if (!sample.normaliseWithShift()) {
        result.status = LcfResult::SampleNotNormalised;
        return false;
    }
    t.sample = &sample;
    t.sampleFullRange = coveredRange(sample.norm, t.grid, 0.0);
    t.sampleRange = settings.shiftPerReference ? t.sampleFullRange : coveredRange(sample.norm, t.grid, bound);
    result.sampleCoverage = double(t.sampleRange.size()) / double(t.m);
    t.f = oversampling(sample.norm, t.grid.start, t.grid.energy(t.m - 1), settings.gridStep);
    if (result.sampleCoverage < kLcfMinCoverage) {
        result.status = LcfResult::SampleNoData;
        return false;
    }

    t.shifts = settings.shiftPerReference ? std::vector<double>{0.0} : shiftLattice(bound);
    const size_t lattice = t.shifts.size();
    t.sampleValues.assign(lattice * size_t(t.m), 0.0);
    t.squares.assign(lattice * size_t(t.m + 1), 0.0);
    const Range sr = t.sampleRange;
    for (size_t j = 0; j < lattice; ++j) {
        double *v = t.sampleValues.data() + j * size_t(t.m);
        sampleShown(sample.norm, t.grid.energy(sr.lo) - t.shifts[j], t.grid.step, sr.size(), v + sr.lo);
        if (!allFinite(v + sr.lo, sr.size())) {
            result.status = LcfResult::SampleNoData;
            return false;
        }
        runningSums(v, v, t.m, t.squares.data() + j * size_t(t.m + 1));
    }

    // With one shift per reference, every reference is read at each of these.
    if (settings.shiftPerReference)
        t.referenceShifts = shiftLattice(bound);
    for (int i = 0; i < library.size(); ++i) {
        if (cancelled(control)) {
            result.status = LcfResult::Cancelled;
            return false;
        }
        XafsSpectrum *s = library.at(i);
        if (!s->normaliseWithShift()) {
            result.skipped.append({i, LcfSkip::NotNormalised, 0.0});
            continue;
        }
        Reference r;
        r.index = i;
        r.spectrum = s;
        r.range = coveredRange(s->norm, t.grid, 0.0);
        r.shiftedRange = coveredRange(s->norm, t.grid, bound);
        const Range usable = settings.shiftPerReference ? r.shiftedRange : r.range;
        const double coverage = double(usable.size()) / double(t.m);
        if (r.range.size() == 0) {
            result.skipped.append({i, LcfSkip::NoData, 0.0});
            continue;
        }
        if (coverage < kLcfMinCoverage) {
            result.skipped.append({i, LcfSkip::PartialCoverage, coverage});
            continue;
        }
        r.values.assign(size_t(t.m), 0.0);
        sampleShown(s->norm, t.grid.energy(r.range.lo), t.grid.step, r.range.size(), r.values.data() + r.range.lo);
        if (!allFinite(r.values.data() + r.range.lo, r.range.size())) {
            result.skipped.append({i, LcfSkip::NotFinite, 0.0});
            continue;
        }
        double squares = 0.0;
        for (int k = usable.lo; k < usable.hi; ++k)
            squares += r.values[size_t(k)] * r.values[size_t(k)];
        if (!(squares > 0)) {
            result.skipped.append({i, LcfSkip::Flat, 0.0});
            continue;
        }
        gridSlope(r.values, r.range, t.grid.step, r.slope);
        r.used = intersect(usable, sr);
        r.self = productOver(r.values.data(), r.values.data(), r.used);
        if (settings.shiftPerReference) {
            // Read at every lattice shift once: the fits look them up.
            const std::vector<double> &shifts = t.referenceShifts;
            std::vector<double> block(shifts.size() * size_t(t.m), 0.0);
            bool finite = true;
            for (size_t j = 0; j < shifts.size() && finite; ++j) {
                double *v = block.data() + j * size_t(t.m);
                const Range u = r.shiftedRange;
                sampleShown(s->norm, t.grid.energy(u.lo) + shifts[j], t.grid.step, u.size(), v + u.lo);
                finite = allFinite(v + u.lo, u.size());
            }
            if (!finite) {
                result.skipped.append({i, LcfSkip::NotFinite, 0.0});
                continue;
            }
            t.referenceLattice.insert(t.referenceLattice.end(), block.begin(), block.end());
        } else {
            r.dots.resize(lattice);
            for (size_t j = 0; j < lattice; ++j)
                r.dots[j] = productOver(r.values.data(), t.sampleAt(int(j)), r.used);
        }
        t.refs.push_back(std::move(r));
    }
    if (t.refs.empty()) {
        result.status = LcfResult::NoReferences;
        return false;
    }
    t.noteBytes();
    result.status = LcfResult::Fitted;
    return true;
}

// The products of references i and j over their common used range.
double pairProduct(const Tables &t, int i, int j)
{
    const Reference &a = t.refs[size_t(i)];
    const Reference &b = t.refs[size_t(j)];
    return productOver(a.values.data(), b.values.data(), intersect(a.used, b.used));
}

// The table of every pair, for K >= 3 and the library report.
void makePairTable(Tables &t)
{
    const int n = t.n();
    t.pairTable.assign(size_t(n) * size_t(n + 1) / 2, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i <= j; ++i)
            t.pairTable[t.pairIndex(i, j)] = i == j ? t.refs[size_t(i)].self : pairProduct(t, i, j);
    t.noteBytes();
}

// The products of reference i with every later one, for K = 2.
void makeRow(Tables &t, int i)
{
    if (t.rowOwner == i)
        return;
    t.row.assign(size_t(t.n()), 0.0);
    for (int j = i + 1; j < t.n(); ++j)
        t.row[size_t(j)] = pairProduct(t, i, j);
    t.rowOwner = i;
    t.noteBytes();
}

// The stored product of positions i and j (a row or the table; i < j for a
// row, owned by i).
double storedPair(const Tables &t, int i, int j)
{
    if (i == j)
        return t.refs[size_t(i)].self;
    if (!t.pairTable.empty())
        return t.pairTable[t.pairIndex(i, j)];
    return i == t.rowOwner ? t.row[size_t(j)] : t.row[size_t(i)];
}

// ---- the sample's noise and the library report ------------------------------

// The spread of the sample's points (shown energies in [from, to]) about the
// line through their two neighbours, as a standard deviation of one point:
// the median of the squared deviations, each divided by its variance factor
// 1 + a^2 + b^2 (a, b the interpolation weights), over the median of chi^2
// with one degree of freedom (0.45494).
double pointNoise(const Spectrum &curve, double from, double to)
{
    std::vector<double> z;
    const QList<QPointF> &p = curve.points;
    for (qsizetype i = 1; i + 1 < p.size(); ++i) {
        const double x0 = p.at(i - 1).x() - curve.dx;
        const double x1 = p.at(i).x() - curve.dx;
        const double x2 = p.at(i + 1).x() - curve.dx;
        if (x1 < from || x1 > to || !(x2 > x0))
            continue;
        const double b = (x1 - x0) / (x2 - x0);
        const double a = 1.0 - b;
        const double d = p.at(i).y() - (a * p.at(i - 1).y() + b * p.at(i + 1).y());
        if (std::isfinite(d))
            z.push_back(d * d / (1.0 + a * a + b * b));
    }
    if (z.size() < 5)
        return 0.0;
    const size_t mid = z.size() / 2;
    std::nth_element(z.begin(), z.begin() + mid, z.end());
    return std::sqrt(z[mid] / 0.45494);
}

// Reference j read at grid index q + offset (grid steps, linear between grid
// points); NaN outside its range.
double readShifted(const Reference &r, double at)
{
    if (!(at >= double(r.range.lo)) || !(at <= double(r.range.hi - 1)))
        return qQNaN();
    const int q = int(std::floor(at));
    if (q >= r.range.hi - 1)
        return r.values[size_t(q)];
    const double u = at - double(q);
    return (1.0 - u) * r.values[size_t(q)] + u * r.values[size_t(q + 1)];
}

// RMS of a(E) - b(E + shift) over a's used range where b has values.
double shiftedRms(const Tables &t, const Reference &a, const Reference &b, double shift)
{
    const double offset = shift / t.grid.step;
    double sum = 0.0;
    int count = 0;
    for (int q = a.used.lo; q < a.used.hi; ++q) {
        const double v = readShifted(b, double(q) + offset);
        if (!std::isfinite(v))
            continue;
        const double d = a.values[size_t(q)] - v;
        sum += d * d;
        ++count;
    }
    return count * 2 >= a.used.size() && count > 0 ? std::sqrt(sum / count) : HUGE_VAL;
}

// The energy where a reference first reaches half its step (0.5) in its
// used range, between grid points; NaN when it never does.
double halfStepEnergy(const Tables &t, const Reference &r)
{
    for (int q = r.used.lo + 1; q < r.used.hi; ++q) {
        const double y0 = r.values[size_t(q - 1)];
        const double y1 = r.values[size_t(q)];
        if (y0 < 0.5 && y1 >= 0.5)
            return t.grid.energy(q - 1) + t.grid.step * (0.5 - y0) / (y1 - y0);
    }
    return qQNaN();
}

// The best shift (eV, within +-bound) at which b(E + shift) matches a(E):
// a scan on the kLcfShiftLattice lattice around `guess`, with the RMS there.
std::pair<double, double> bestShift(const Tables &t, const Reference &a, const Reference &b, double guess,
                                    double bound)
{
    double best = 0.0;
    double bestRms = HUGE_VAL;
    for (int j = -10; j <= 10; ++j) {
        const double shift = guess + j * kLcfShiftLattice;
        if (std::fabs(shift) > bound)
            continue;
        const double rms = shiftedRms(t, a, b, shift);
        if (rms < bestRms) {
            bestRms = rms;
            best = shift;
        }
    }
    return {best, bestRms};
}

struct UnionFind
{
    std::vector<int> parent;
    explicit UnionFind(int n) : parent(size_t(n)) { std::iota(parent.begin(), parent.end(), 0); }
    int find(int i)
    {
        while (parent[size_t(i)] != i)
            i = parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
        return i;
    }
    void join(int a, int b)
    {
        a = find(a);
        b = find(b);
        if (a != b)
            parent[size_t(std::max(a, b))] = std::min(a, b);
    }
};

// Points of the short descriptions of the report, and the energies of the
// one aligned on the half-step energy (eV from it).
constexpr int kDescriptor = 32;
constexpr double kDescriptorFromEv = -15.0;
constexpr double kDescriptorToEv = 60.0;

// RMS difference of two descriptions over the points where both have values
// (infinite with fewer than half).
double descriptionRms(const double *a, const double *b)
{
    double sum = 0.0;
    int count = 0;
    for (int d = 0; d < kDescriptor; ++d) {
        const double diff = a[d] - b[d];
        if (std::isfinite(diff)) {
            sum += diff * diff;
            ++count;
        }
    }
    return count * 2 >= kDescriptor ? std::sqrt(sum / count) : HUGE_VAL;
}

// Groups and mixture notes of the library (see the header), and the
// constraints they put on the combinations.
bool makeReport(Tables &t, LcfResult &result, const LcfControl &control)
{
    const int n = t.n();
    LcfLibraryReport &report = result.report;
    report.made = true;
    report.groupIndex = QList<int>(t.librarySize, -1);
    const double from = t.grid.energy(t.sampleRange.lo);
    const double to = t.grid.energy(std::max(t.sampleRange.lo, t.sampleRange.hi - 1));
    report.noise = std::max(kNoiseFloor, pointNoise(t.sample->norm, from, to));
    const double tau = report.noise;
    const double calibration = std::max(t.settings.calibrationShift, 0.0);

    std::vector<double> half(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        half[size_t(i)] = halfStepEnergy(t, t.refs[size_t(i)]);
    // Short descriptions of every reference, compared before the whole
    // curves: at fixed grid points, and at fixed energies from its
    // half-step energy (NaN where it has no values).
    std::vector<double> fixedPoints(size_t(n) * kDescriptor);
    std::vector<double> fromEdge(size_t(n) * kDescriptor);
    const Range sr = t.sampleRange;
    for (int i = 0; i < n; ++i) {
        const Reference &r = t.refs[size_t(i)];
        for (int d = 0; d < kDescriptor; ++d) {
            const double at = double(sr.lo) + double(d) * double(sr.size() - 1) / double(kDescriptor - 1);
            fixedPoints[size_t(i) * kDescriptor + size_t(d)] = readShifted(r, at);
            const double energy = half[size_t(i)] + kDescriptorFromEv +
                double(d) * (kDescriptorToEv - kDescriptorFromEv) / double(kDescriptor - 1);
            fromEdge[size_t(i) * kDescriptor + size_t(d)] =
                std::isfinite(energy) ? readShifted(r, (energy - t.grid.start) / t.grid.step) : qQNaN();
        }
    }
    // Generous: a description holds few points.
    const double screen = 3.0 * tau + 0.002;
    UnionFind links(n);
    for (int i = 0; i < n; ++i) {
        if (cancelled(control))
            return false;
        const Reference &a = t.refs[size_t(i)];
        for (int j = i + 1; j < n; ++j) {
            const Reference &b = t.refs[size_t(j)];
            if (descriptionRms(fixedPoints.data() + size_t(i) * kDescriptor,
                               fixedPoints.data() + size_t(j) * kDescriptor) <= screen &&
                shiftedRms(t, a, b, 0.0) <= tau) {
                links.join(i, j);
                continue;
            }
            // Another calibration: aligned by the half-step energies, then
            // the best shift near that.
            const double guess = half[size_t(j)] - half[size_t(i)];
            if (!(calibration > 0) || !std::isfinite(guess) || std::fabs(guess) > calibration + 1.0)
                continue;
            if (descriptionRms(fromEdge.data() + size_t(i) * kDescriptor, fromEdge.data() + size_t(j) * kDescriptor) >
                screen)
                continue;
            if (bestShift(t, a, b, guess, calibration).second <= tau)
                links.join(i, j);
        }
    }

    // Groups, with each member's shift and RMS against the first.
    t.leader.assign(size_t(n), 0);
    std::vector<int> groupOfRoot(static_cast<size_t>(n), -1);
    for (int i = 0; i < n; ++i) {
        const int root = links.find(i);
        t.leader[size_t(i)] = root;
        if (root == i)
            continue;
        if (groupOfRoot[size_t(root)] < 0) {
            groupOfRoot[size_t(root)] = int(report.groups.size());
            LcfGroup g;
            g.members.append(t.refs[size_t(root)].index);
            g.shifts.append(0.0);
            g.rms.append(0.0);
            report.groups.append(g);
        }
        LcfGroup &g = report.groups[groupOfRoot[size_t(root)]];
        const Reference &first = t.refs[size_t(root)];
        const Reference &member = t.refs[size_t(i)];
        double shift = 0.0;
        double rms = shiftedRms(t, member, first, 0.0);
        const double guess = half[size_t(root)] - half[size_t(i)];
        if (rms > tau && calibration > 0 && std::isfinite(guess)) {
            const auto best = bestShift(t, member, first, guess, calibration);
            if (best.second < rms) {
                shift = best.first;
                rms = best.second;
            }
        }
        g.members.append(member.index);
        g.shifts.append(shift);
        g.rms.append(rms);
        g.recalibrated = g.recalibrated || std::fabs(shift) > t.settings.maxShift + 1e-9;
    }
    for (int i = 0; i < n; ++i) {
        const int g = groupOfRoot[size_t(t.leader[size_t(i)])];
        if (g >= 0)
            report.groupIndex[t.refs[size_t(i)].index] = g;
    }

    // Mixtures of two others, without a shift, from the pair table.
    const bool table = !t.pairTable.empty();
    report.mixturesChecked = table;
    t.triplesOf.assign(size_t(n), {});
    if (!table)
        return true;
    const double minWeight = std::clamp(t.settings.minWeight, 0.0, 0.5);
    for (int a = 0; a < n; ++a) {
        if (cancelled(control))
            return false;
        LcfMixtureNote best;
        best.rms = HUGE_VAL;
        const double saa = storedPair(t, a, a);
        for (int b = 0; b < n; ++b) {
            if (t.leader[size_t(b)] == t.leader[size_t(a)])
                continue;
            for (int c = b + 1; c < n; ++c) {
                if (t.leader[size_t(c)] == t.leader[size_t(a)] || t.leader[size_t(c)] == t.leader[size_t(b)])
                    continue;
                const Range common = intersect(intersect(t.refs[size_t(a)].used, t.refs[size_t(b)].used),
                                               t.refs[size_t(c)].used);
                if (common.size() * 2 < t.refs[size_t(a)].used.size())
                    continue;
                const double sab = storedPair(t, a, b);
                const double sac = storedPair(t, a, c);
                const double sbb = storedPair(t, b, b);
                const double sbc = storedPair(t, b, c);
                const double scc = storedPair(t, c, c);
                // a - c - w (b - c), w in [0, 1]
                const double across = sab - sac - sbc + scc;
                const double span = sbb - 2.0 * sbc + scc;
                if (!(span > 0))
                    continue;
                const double w = std::clamp(across / span, 0.0, 1.0);
                if (w < minWeight || w > 1.0 - minWeight)
                    continue;
                const double ac = saa - 2.0 * sac + scc;
                const double residual = std::max(0.0, ac - 2.0 * w * across + w * w * span);
                const double rms = std::sqrt(residual / double(common.size()));
                if (rms <= tau && rms < best.rms) {
                    best.reference = a;
                    best.first = b;
                    best.second = c;
                    best.weight = w;
                    best.rms = rms;
                }
            }
        }
        if (best.reference < 0)
            continue;
        const std::array<int, 3> triple = {a, best.first, best.second};
        for (int p : triple)
            t.triplesOf[size_t(p)].push_back(int(t.triples.size()));
        t.triples.push_back(triple);
        best.reference = t.refs[size_t(a)].index;
        best.first = t.refs[size_t(best.first)].index;
        best.second = t.refs[size_t(best.second)].index;
        report.mixtures.append(best);
    }
    t.noteBytes();
    return true;
}

// Whether a combination (positions, ascending) is one choice per group and
// holds no reference together with the two that make it up.
bool admissibleChoice(const Tables &t, const int *refs, int k)
{
    if (t.leader.empty())
        return true;
    for (int i = 0; i < k; ++i)
        for (int j = i + 1; j < k; ++j)
            if (t.leader[size_t(refs[i])] == t.leader[size_t(refs[j])])
                return false;
    if (k < 3 || t.triples.empty())
        return true;
    for (int i = 0; i < k; ++i) {
        for (int index : t.triplesOf[size_t(refs[i])]) {
            int found = 0;
            for (int p : t.triples[size_t(index)])
                for (int j = 0; j < k; ++j)
                    found += refs[j] == p ? 1 : 0;
            if (found == 3)
                return false;
        }
    }
    return true;
}

// ---- one combination ---------------------------------------------------------

// A fit while it is worked out: refs are positions in Tables::refs.
struct Trial
{
    int k = 0;
    int refs[kMax] = {};
    double w[kMax] = {};
    double shift[kMax] = {}; // [0] common, or one per reference
    double chi = HUGE_VAL;
};

// The grid points of a combination: the sample's and every reference's.
Range trialRange(const Tables &t, const Trial &trial)
{
    Range r = t.sampleRange;
    for (int i = 0; i < trial.k; ++i) {
        const Reference &ref = t.refs[size_t(trial.refs[i])];
        r = intersect(r, t.settings.shiftPerReference ? ref.shiftedRange : ref.range);
    }
    return r;
}

int freeParameters(const LcfSettings &set, int k)
{
    const int shiftColumns = set.maxShift > 0 ? (set.shiftPerReference ? k : 1) : 0;
    return k - (set.sumToOne ? 1 : 0) + shiftColumns;
}

// Fits the weights to sample values s over the grid points of r, the
// references at values ref[i] (each already at its shift); chi^2 directly
// from the residual. False when the references are dependent there.
// With `gram` the products of the references there are given.
bool fitWeightsDirect(const Tables &t, int k, const double *const *ref, const double *s, Range r, double *w,
                      double &chi, const double *gram = nullptr)
{
    double g[kMax * kMax];
    double c[kMax];
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j <= i; ++j) {
            const double sum = gram ? gram[i * k + j] : productOver(ref[i], ref[j], r);
            g[i * k + j] = sum;
            g[j * k + i] = sum;
        }
        c[i] = productOver(ref[i], s, r);
    }
    if (!nonNegativeWeights(k, g, c, t.settings.sumToOne, w))
        return false;
    chi = 0.0;
    for (int p = r.lo; p < r.hi; ++p) {
        double model = 0.0;
        for (int i = 0; i < k; ++i)
            model += w[i] * ref[i][p];
        const double d = s[p] - model;
        chi += d * d;
    }
    return true;
}

// The vertex of the parabola through (x0, y0), (x1, y1), (x2, y2) with y1
// the least, within [x0, x2]; x1 when the three lie on no upward parabola.
double parabolaVertex(double x0, double y0, double x1, double y1, double x2, double y2)
{
    const double a = (x1 - x0) * (y1 - y2);
    const double b = (x1 - x2) * (y1 - y0);
    const double denominator = a - b;
    if (!(std::fabs(denominator) > 0))
        return x1;
    const double x = x1 - 0.5 * ((x1 - x0) * a - (x1 - x2) * b) / denominator;
    return std::isfinite(x) ? std::clamp(x, x0, x2) : x1;
}

// The value at x of the parabola through the three points.
double parabolaAt(double x, double x0, double y0, double x1, double y1, double x2, double y2)
{
    return y0 * (x - x1) * (x - x2) / ((x0 - x1) * (x0 - x2)) + y1 * (x - x0) * (x - x2) / ((x1 - x0) * (x1 - x2)) +
        y2 * (x - x0) * (x - x1) / ((x2 - x0) * (x2 - x1));
}

// The normal equations of a combination over r from the tables: the
// products of its references, less what the stored sums hold beyond r.
void combinationGram(const Tables &t, const Trial &trial, Range r, double *g)
{
    const int k = trial.k;
    for (int i = 0; i < k; ++i) {
        for (int j = 0; j <= i; ++j) {
            const Reference &a = t.refs[size_t(trial.refs[i])];
            const Reference &b = t.refs[size_t(trial.refs[j])];
            const Range stored = i == j ? a.used : intersect(a.used, b.used);
            const double sum = storedPair(t, trial.refs[i], trial.refs[j]) -
                productBeyond(a.values.data(), b.values.data(), stored, r);
            g[i * k + j] = sum;
            g[j * k + i] = sum;
        }
    }
}

// The common shift scored from the tables: chi^2 at every lattice shift,
// then the parabola through the best one and its neighbours; the weights
// at the best lattice shift. False when the references are dependent or
// the best weights leave a reference at 0 (the smaller combination).
//
// The weights with the sum fixed but not bounded give a lower bound of
// chi^2 at each shift, and the answer itself where they are all positive.
// Where none are, every shift's best weights hold a 0; where some are, the
// active-set method runs only at the shifts whose bound lies below the best
// of those, and the combination is the smaller one when it does better.
bool scoreCommonShift(const Tables &t, Trial &trial, Range r, double &score, std::vector<double> &chis,
                      std::vector<char> &inside)
{
    const int k = trial.k;
    double g[kMax * kMax];
    combinationGram(t, trial, r, g);
    const int lattice = int(t.shifts.size());
    bool trimmed = false;
    for (int i = 0; i < k; ++i)
        trimmed = trimmed || t.refs[size_t(trial.refs[i])].used.lo != r.lo ||
            t.refs[size_t(trial.refs[i])].used.hi != r.hi;
    const auto productsAt = [&](int s, double *c) {
        for (int i = 0; i < k; ++i) {
            const Reference &a = t.refs[size_t(trial.refs[i])];
            c[i] = a.dots[size_t(s)] - (trimmed ? productBeyond(a.values.data(), t.sampleAt(s), a.used, r) : 0.0);
        }
    };
    const WeightSolver solver(k, g, t.settings.sumToOne);
    chis.assign(size_t(lattice), HUGE_VAL);
    inside.assign(size_t(lattice), 0);
    double w[kMax];
    double c[kMax];
    int best = -1;
    for (int s = 0; s < lattice; ++s) {
        productsAt(s, c);
        if (solver.factored()) {
            inside[size_t(s)] = solver.interior(c, w) ? 1 : 0;
        } else {
            if (!solver.solve(c, w))
                return false;
            inside[size_t(s)] = 1;
            for (int i = 0; i < k; ++i)
                inside[size_t(s)] = inside[size_t(s)] && w[i] > 0;
        }
        chis[size_t(s)] = expandedChiSquare(k, g, c, t.squaresOver(s, r), w);
        if (inside[size_t(s)] && (best < 0 || chis[size_t(s)] < chis[size_t(best)]))
            best = s;
    }
    if (best < 0)
        return false;
    const double bound = chis[size_t(best)];
    const auto boundedChi = [&](int s) {
        productsAt(s, c);
        if (!solver.solve(c, w))
            return HUGE_VAL;
        inside[size_t(s)] = 1;
        return expandedChiSquare(k, g, c, t.squaresOver(s, r), w);
    };
    for (int s = 0; s < lattice; ++s) {
        if (inside[size_t(s)] || !(chis[size_t(s)] < bound))
            continue;
        chis[size_t(s)] = boundedChi(s);
        if (chis[size_t(s)] < bound)
            return false;
    }
    for (int s : {best - 1, best + 1})
        if (s >= 0 && s < lattice && !inside[size_t(s)])
            chis[size_t(s)] = boundedChi(s);
    productsAt(best, c);
    if (!solver.solve(c, trial.w))
        return false;
    trial.shift[0] = t.shifts[size_t(best)];
    trial.chi = bound;
    score = bound;
    if (best > 0 && best < lattice - 1 && std::isfinite(chis[size_t(best - 1)]) &&
        std::isfinite(chis[size_t(best + 1)])) {
        const double x0 = t.shifts[size_t(best - 1)];
        const double x1 = t.shifts[size_t(best)];
        const double x2 = t.shifts[size_t(best + 1)];
        const double y0 = chis[size_t(best - 1)];
        const double y2 = chis[size_t(best + 1)];
        const double vertex = parabolaVertex(x0, y0, x1, bound, x2, y2);
        score = std::max(0.0, std::min(bound, parabolaAt(vertex, x0, y0, x1, bound, x2, y2)));
    }
    return true;
}

// The common shift in full: every lattice shift from the tables, then the
// parabola through the best one and its neighbours, fitted directly. Leaves
// the sample at the shift found in `buffer`.
bool fitCommonShift(const Tables &t, Trial &trial, Range r, std::vector<double> &buffer)
{
    const int k = trial.k;
    const int lattice = int(t.shifts.size());
    double g[kMax * kMax];
    combinationGram(t, trial, r, g);
    std::vector<double> chis(size_t(lattice), HUGE_VAL);
    int best = -1;
    double w[kMax];
    double c[kMax];
    const WeightSolver solver(k, g, t.settings.sumToOne);
    for (int s = 0; s < lattice; ++s) {
        for (int i = 0; i < k; ++i) {
            const Reference &a = t.refs[size_t(trial.refs[i])];
            c[i] = a.dots[size_t(s)] - productBeyond(a.values.data(), t.sampleAt(s), a.used, r);
        }
        if (!solver.solve(c, w))
            return false;
        chis[size_t(s)] = expandedChiSquare(k, g, c, t.squaresOver(s, r), w);
        if (best < 0 || chis[size_t(s)] < chis[size_t(best)])
            best = s;
    }

    const double *ref[kMax];
    for (int i = 0; i < k; ++i)
        ref[i] = t.refs[size_t(trial.refs[i])].values.data();
    trial.shift[0] = t.shifts[size_t(best)];
    // The vertex, fitted directly; the best lattice shift itself (from the
    // stored samples) when the vertex does no better than the tables said
    // it would there.
    if (best > 0 && best < lattice - 1) {
        const double vertex = parabolaVertex(t.shifts[size_t(best - 1)], chis[size_t(best - 1)], t.shifts[size_t(best)],
                                             chis[size_t(best)], t.shifts[size_t(best + 1)], chis[size_t(best + 1)]);
        buffer.assign(size_t(t.m), 0.0);
        sampleShown(t.sample->norm, t.grid.energy(r.lo) - vertex, t.grid.step, r.size(), buffer.data() + r.lo);
        double chiVertex = HUGE_VAL;
        if (allFinite(buffer.data() + r.lo, r.size()) &&
            fitWeightsDirect(t, k, ref, buffer.data(), r, trial.w, chiVertex, g) && chiVertex <= chis[size_t(best)]) {
            trial.chi = chiVertex;
            trial.shift[0] = vertex;
            return true;
        }
    }
    const double *atLattice = t.sampleAt(best);
    buffer.assign(atLattice, atLattice + t.m);
    return fitWeightsDirect(t, k, ref, buffer.data(), r, trial.w, trial.chi, g);
}

// One shift per reference: from no shift, each reference in turn
// takes the lattice shift (then the parabola vertex) that fits best with
// the others held, twice round; the sample is read unshifted.
bool fitShiftPerReference(const Tables &t, Trial &trial, Range r, std::vector<std::vector<double>> &shifted,
                          std::vector<double> &candidate)
{
    const int k = trial.k;
    const std::vector<double> &lattice = t.referenceShifts;
    const int zero = int(lattice.size() / 2); // the lattice is symmetric about 0
    const double *s = t.sampleValues.data();
    shifted.resize(size_t(kMax));
    // ref[i]: reference i at its current shift, on the lattice table or, at
    // a vertex between lattice shifts, in shifted[i].
    const double *ref[kMax];
    for (int i = 0; i < k; ++i) {
        trial.shift[i] = 0.0;
        ref[i] = t.atLattice(trial.refs[i], zero);
    }
    if (!fitWeightsDirect(t, k, ref, s, r, trial.w, trial.chi))
        return false;
    if (lattice.size() < 3)
        return true;
    double w[kMax];
    std::vector<double> chis(lattice.size());
    // Sweeps until chi^2 stops falling (the shifts and weights are coupled,
    // so one round rarely settles them).
    for (int sweep = 0; sweep < kShiftSweeps; ++sweep) {
        const double before = trial.chi;
        for (int i = 0; i < k; ++i) {
            const double *kept = ref[i];
            std::fill(chis.begin(), chis.end(), HUGE_VAL);
            int best = -1;
            for (size_t j = 0; j < lattice.size(); ++j) {
                // Later sweeps look near the shift found only.
                if (sweep > 0 && std::fabs(lattice[j] - trial.shift[i]) > 3.5 * kLcfShiftLattice)
                    continue;
                ref[i] = t.atLattice(trial.refs[i], int(j));
                double chi = HUGE_VAL;
                if (fitWeightsDirect(t, k, ref, s, r, w, chi))
                    chis[j] = chi;
                if (best < 0 || chis[j] < chis[size_t(best)])
                    best = int(j);
            }
            ref[i] = kept;
            if (best < 0)
                continue;
            double pick = lattice[size_t(best)];
            const double *pickValues = t.atLattice(trial.refs[i], best);
            if (best > 0 && best + 1 < int(lattice.size()) && std::isfinite(chis[size_t(best - 1)]) &&
                std::isfinite(chis[size_t(best + 1)])) {
                const double vertex =
                    parabolaVertex(lattice[size_t(best - 1)], chis[size_t(best - 1)], lattice[size_t(best)],
                                   chis[size_t(best)], lattice[size_t(best + 1)], chis[size_t(best + 1)]);
                candidate.assign(size_t(t.m), 0.0);
                sampleShown(t.refs[size_t(trial.refs[i])].spectrum->norm, t.grid.energy(r.lo) + vertex, t.grid.step,
                            r.size(), candidate.data() + r.lo);
                double chi = HUGE_VAL;
                ref[i] = candidate.data();
                if (allFinite(candidate.data() + r.lo, r.size()) && fitWeightsDirect(t, k, ref, s, r, w, chi) &&
                    chi <= chis[size_t(best)]) {
                    pick = vertex;
                    pickValues = candidate.data();
                }
                ref[i] = kept;
            }
            if (chis[size_t(best)] < trial.chi || pick != lattice[size_t(best)]) {
                ref[i] = pickValues;
                double chi = HUGE_VAL;
                if (fitWeightsDirect(t, k, ref, s, r, w, chi) && chi < trial.chi) {
                    trial.chi = chi;
                    trial.shift[i] = pick;
                    std::copy(w, w + k, trial.w);
                    // A vertex is kept in shifted[i]; candidate is reused.
                    if (pickValues == candidate.data()) {
                        shifted[size_t(i)].assign(candidate.begin(), candidate.end());
                        ref[i] = shifted[size_t(i)].data();
                    }
                } else {
                    ref[i] = kept;
                }
            }
        }
        if (sweep > 0 && !(trial.chi < before * (1 - 1e-9)))
            break;
    }
    // The references at the shifts kept, for the errors.
    for (int i = 0; i < k; ++i) {
        if (ref[i] != shifted[size_t(i)].data()) {
            shifted[size_t(i)].assign(ref[i], ref[i] + t.m);
        }
    }
    return fitWeightsDirect(t, k, ref, s, r, trial.w, trial.chi);
}

// The correlation length of a residual, in grid points: 1 + 2 sum_k rho_k
// over the lags k up to the first whose autocorrelation rho_k is not
// positive (at most a quarter of the points).
double correlationLength(const double *e, int n)
{
    double zero = 0.0;
    for (int q = 0; q < n; ++q)
        zero += e[q] * e[q];
    if (!(zero > 0))
        return 1.0;
    double length = 1.0;
    for (int lag = 1; lag <= n / 4; ++lag) {
        double sum = 0.0;
        for (int q = 0; q + lag < n; ++q)
            sum += e[q] * e[q + lag];
        const double rho = sum / zero;
        if (!(rho > 0))
            break;
        length += 2.0 * rho;
    }
    return length;
}

// Errors of the weights and the shifts at the fit from the Jacobian J of
// the model (its columns on r: the references, and the weighted slopes for
// the shifts). With the sum fixed, the inverse of J^T J is projected on the
// plane sum w = 1 (M). `residual` null: the covariance is M * scale. With
// the residual e (on r, e[0] at r.lo): M W M, W the products of J weighted
// by the residual's products at lags up to `bandwidth` grid points
// (Bartlett weights 1 - |lag| / (bandwidth + 1)), so that a residual whose
// neighbours are alike counts as often as it repeats where the columns of
// J repeat too, and a smooth misfit that no column follows counts little.
void weightErrors(const Tables &t, const Trial &trial, Range r, const double *const *ref, const double *const *slope,
                  int shiftColumns, double scale, const double *residual, int bandwidth, LcfFit &fit)
{
    const int k = trial.k;
    const int p = k + shiftColumns;
    const int n = r.size();
    std::vector<double> columns(size_t(p) * size_t(n));
    const auto column = [&](int i, int q) -> double & { return columns[size_t(i) * size_t(n) + size_t(q - r.lo)]; };
    for (int q = r.lo; q < r.hi; ++q) {
        for (int i = 0; i < k; ++i)
            column(i, q) = ref[i][q];
        if (shiftColumns == 1) {
            double d = 0.0;
            for (int i = 0; i < k; ++i)
                d += trial.w[i] * slope[i][q];
            column(k, q) = d;
        } else {
            for (int i = 0; i < shiftColumns; ++i)
                column(k + i, q) = trial.w[i] * slope[i][q];
        }
    }
    double a[(kMax + kMax) * (kMax + kMax)] = {};
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j)
            a[i * p + j] = productOver(&column(i, r.lo) - r.lo, &column(j, r.lo) - r.lo, r);
    double l[(kMax + kMax) * (kMax + kMax)];
    fit.weightErrors = QList<double>(k, qQNaN());
    fit.shiftErrors = QList<double>(shiftColumns, qQNaN());
    if (!cholesky(p, a, l))
        return;
    // The inverse, projected on sum w = 1 with the sum fixed.
    double m[(kMax + kMax) * (kMax + kMax)];
    for (int j = 0; j < p; ++j) {
        double e[kMax + kMax] = {};
        e[j] = 1.0;
        choleskySolve(p, l, e);
        for (int i = 0; i < p; ++i)
            m[i * p + j] = e[i];
    }
    if (t.settings.sumToOne) {
        double u[kMax + kMax] = {};
        double uu = 0.0;
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < k; ++j)
                u[i] += m[i * p + j];
        for (int j = 0; j < k; ++j)
            uu += u[j];
        if (uu > 0)
            for (int i = 0; i < p; ++i)
                for (int j = 0; j < p; ++j)
                    m[i * p + j] -= u[i] * u[j] / uu;
    }
    double covariance[(kMax + kMax) * (kMax + kMax)];
    if (!residual) {
        for (int i = 0; i < p * p; ++i)
            covariance[i] = m[i] * scale;
    } else {
        // W = sum_q sum_q' (1 - |q - q'| / (B + 1)) e_q e_q' J_q J_q'^T, the
        // Bartlett weights as the overlap of windows of B + 1 points: W is
        // the sum over every window of (sum of e J in it) (the same)^T / (B + 1).
        double w[(kMax + kMax) * (kMax + kMax)] = {};
        const int b = std::clamp(bandwidth, 0, n - 1);
        std::vector<double> running(size_t(p) * size_t(n + 1), 0.0); // prefix sums of e_q J_q
        for (int i = 0; i < p; ++i) {
            double *sums = running.data() + size_t(i) * size_t(n + 1);
            for (int q = 0; q < n; ++q)
                sums[q + 1] = sums[q] + residual[q] * columns[size_t(i) * size_t(n) + size_t(q)];
        }
        double window[kMax + kMax];
        for (int first = -b; first < n; ++first) {
            const int lo = std::max(0, first);
            const int hi = std::min(n, first + b + 1);
            for (int i = 0; i < p; ++i) {
                const double *sums = running.data() + size_t(i) * size_t(n + 1);
                window[i] = sums[hi] - sums[lo];
            }
            for (int i = 0; i < p; ++i)
                for (int j = 0; j < p; ++j)
                    w[i * p + j] += window[i] * window[j];
        }
        for (int i = 0; i < p * p; ++i)
            w[i] /= double(b + 1);
        double mw[(kMax + kMax) * (kMax + kMax)] = {};
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < p; ++j)
                for (int c = 0; c < p; ++c)
                    mw[i * p + j] += m[i * p + c] * w[c * p + j];
        for (int i = 0; i < p; ++i)
            for (int j = 0; j < p; ++j) {
                double sum = 0.0;
                for (int c = 0; c < p; ++c)
                    sum += mw[i * p + c] * m[c * p + j];
                covariance[i * p + j] = sum * scale;
            }
    }
    for (int i = 0; i < p; ++i) {
        const double error = std::sqrt(std::max(0.0, covariance[i * p + i]));
        if (i < k)
            fit.weightErrors[i] = error;
        else
            fit.shiftErrors[i - k] = error;
    }
}

// The parametric bootstrap of the sample: copies of its points with
// Gaussian noise of its own point noise added, each normalised again as the
// sample is (a normalised curve that was given as it is, without lines
// fitted to the points, gets the noise itself). The seed is fixed: a fit
// gives the same errors every time.
std::vector<XafsSpectrum> sampleCopies(const XafsSpectrum &sample, int count)
{
    std::vector<XafsSpectrum> copies;
    const bool refit = sample.preOk && sample.postOk;
    const double noise = refit ? pointNoise(sample, -HUGE_VAL, HUGE_VAL) : pointNoise(sample.norm, -HUGE_VAL, HUGE_VAL);
    if (count <= 0 || !(noise > 0))
        return copies;
    std::mt19937_64 rng(20250125u);
    std::normal_distribution<double> gauss(0.0, noise);
    copies.reserve(size_t(count));
    for (int c = 0; c < count; ++c) {
        XafsSpectrum copy = sample;
        if (refit) {
            for (QPointF &p : copy.points)
                p.setY(p.y() + gauss(rng));
            copy.setEdgeWindow(sample.edgeEnergy, sample.searchBelow, sample.searchAbove);
            if (!copy.normaliseWithShift())
                continue;
        } else {
            for (QPointF &p : copy.norm.points)
                p.setY(p.y() + gauss(rng));
        }
        copies.push_back(std::move(copy));
    }
    return copies;
}

// The sample's copies on the grid, read at the lattice shift nearest to a
// fit's (the copies' spread barely changes within half a lattice step), each
// lattice shift read once.
class CopiesOnGrid
{
public:
    CopiesOnGrid(const Tables &t, std::vector<XafsSpectrum> copies) : m_t(t), m_copies(std::move(copies)) {}

    int count() const { return int(m_copies.size()); }
    // Copy c at grid point q for the sample read at -shift.
    const double *at(double shift, int c)
    {
        const std::vector<double> &lattice = m_t.shifts;
        int nearest = 0;
        for (int j = 1; j < int(lattice.size()); ++j)
            if (std::fabs(lattice[size_t(j)] - shift) < std::fabs(lattice[size_t(nearest)] - shift))
                nearest = j;
        std::vector<double> &values = m_values[nearest];
        const size_t m = size_t(m_t.m);
        if (values.empty()) {
            const Range sr = m_t.sampleRange;
            values.assign(m_copies.size() * m, qQNaN());
            for (size_t i = 0; i < m_copies.size(); ++i)
                sampleShown(m_copies[i].norm, m_t.grid.energy(sr.lo) - lattice[size_t(nearest)], m_t.grid.step,
                            sr.size(), values.data() + i * m + size_t(sr.lo));
        }
        return values.data() + size_t(c) * m;
    }

private:
    const Tables &m_t;
    std::vector<XafsSpectrum> m_copies;
    std::map<int, std::vector<double>> m_values;
};

// Each error at least the scatter of the weights over the copies, each
// fitted with the fit's references at the fit's shifts: the noise of the
// sample carried through its normalisation, which the residual alone
// cannot show (a changed edge step or pre-edge line moves the weights).
void bootstrapErrors(const Tables &t, CopiesOnGrid &copies, LcfFit &fit)
{
    const int k = fit.components();
    const int n = fit.points;
    if (copies.count() < 2 || n < 2 || k < 1)
        return;
    const int lo = int(std::lround((fit.fromEv - t.grid.start) / t.grid.step));
    const Range r = {lo, lo + n};
    if (r.lo < t.sampleRange.lo || r.hi > t.sampleRange.hi)
        return;
    const double *ref[kMax];
    std::vector<std::vector<double>> shifted(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i) {
        const Reference *found = nullptr;
        for (const Reference &candidate : t.refs)
            if (candidate.index == fit.references.at(i))
                found = &candidate;
        if (!found)
            return;
        if (fit.shiftPerReference) {
            shifted[size_t(i)].assign(size_t(t.m), 0.0);
            sampleShown(found->spectrum->norm, fit.fromEv + fit.shifts.value(i), fit.gridStep, n,
                        shifted[size_t(i)].data() + r.lo);
            ref[i] = shifted[size_t(i)].data();
        } else {
            ref[i] = found->values.data();
        }
    }
    double g[kMax * kMax];
    for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j)
            g[i * k + j] = productOver(ref[i], ref[j], r);
    const double sampleShift = fit.shiftPerReference ? 0.0 : fit.shift();
    const WeightSolver solver(k, g, t.settings.sumToOne);
    double sum[kMax] = {};
    double squares[kMax] = {};
    int used = 0;
    for (int copy = 0; copy < copies.count(); ++copy) {
        const double *y = copies.at(sampleShift, copy);
        if (!allFinite(y + r.lo, n))
            continue;
        double c[kMax];
        for (int i = 0; i < k; ++i)
            c[i] = productOver(ref[i], y, r);
        double w[kMax];
        if (!solver.solve(c, w))
            continue;
        for (int i = 0; i < k; ++i) {
            sum[i] += w[i];
            squares[i] += w[i] * w[i];
        }
        ++used;
    }
    if (used < 2)
        return;
    for (int i = 0; i < k; ++i) {
        const double mean = sum[i] / used;
        const double scatter = std::sqrt(std::max(0.0, (squares[i] - used * mean * mean) / (used - 1)));
        if (!(fit.weightErrors.at(i) >= scatter))
            fit.weightErrors[i] = scatter;
    }
}

// Fits one combination; false when it cannot be fitted (too few points,
// dependent references) or its best weights leave a reference at 0.
bool fitTrial(const Tables &t, Trial &trial, LcfFit &fit, bool keepZeroWeights, std::vector<double> &buffer,
              std::vector<std::vector<double>> &shifted, std::vector<double> &candidate)
{
    const LcfSettings &set = t.settings;
    const int k = trial.k;
    const bool perReference = set.shiftPerReference;
    const bool shifting = set.maxShift > 0;
    const Range r = trialRange(t, trial);
    const int shiftColumns = shifting ? (perReference ? k : 1) : 0;
    const int p = freeParameters(set, k);
    const double freedom = double(r.size()) - t.f * double(p);
    if (r.size() < 2 || freedom < t.f)
        return false;

    const double *ref[kMax];
    const double *slope[kMax];
    std::vector<double> slopes[kMax];
    const double *s = nullptr;
    if (perReference) {
        if (!fitShiftPerReference(t, trial, r, shifted, candidate))
            return false;
        for (int i = 0; i < k; ++i) {
            ref[i] = shifted[size_t(i)].data();
            gridSlope(shifted[size_t(i)], r, t.grid.step, slopes[i]);
            slope[i] = slopes[i].data();
        }
        s = t.sampleValues.data();
    } else {
        if (!fitCommonShift(t, trial, r, buffer))
            return false;
        for (int i = 0; i < k; ++i) {
            ref[i] = t.refs[size_t(trial.refs[i])].values.data();
            slope[i] = t.refs[size_t(trial.refs[i])].slope.data();
        }
        s = buffer.data(); // the sample at the shift found
    }
    double weightSum = 0.0;
    for (int i = 0; i < k; ++i) {
        if (!keepZeroWeights && !(trial.w[i] > 0))
            return false;
        weightSum += trial.w[i];
    }

    fit.references.clear();
    fit.weights.clear();
    fit.shifts.clear();
    const double bb = productOver(s, s, r);
    bool admissible = weightSum > 0;
    for (int i = 0; i < k; ++i) {
        fit.references.append(t.refs[size_t(trial.refs[i])].index);
        fit.weights.append(trial.w[i]);
        admissible = admissible && trial.w[i] / weightSum >= set.minWeight;
    }
    fit.atBound = false;
    for (int i = 0; i < (perReference ? k : 1); ++i) {
        fit.shifts.append(shifting ? trial.shift[i] : 0.0);
        fit.atBound = fit.atBound || (shifting && std::fabs(trial.shift[i]) >= set.maxShift * (1 - 1e-9));
    }
    // The residual's correlation length.
    std::vector<double> residual(size_t(r.size()));
    for (int q = r.lo; q < r.hi; ++q) {
        double model = 0.0;
        for (int i = 0; i < k; ++i)
            model += trial.w[i] * ref[i][q];
        residual[size_t(q - r.lo)] = s[q] - model;
    }
    fit.correlationLength = std::max(t.f, correlationLength(residual.data(), r.size()));
    fit.shiftPerReference = perReference;
    fit.weightSum = weightSum;
    fit.chiSquare = trial.chi;
    fit.rFactor = bb > 0 ? trial.chi / bb : qQNaN();
    fit.points = r.size();
    fit.oversampling = t.f;
    fit.parameters = p;
    fit.reducedChiSquare = trial.chi / freedom;
    fit.fromEv = t.grid.energy(r.lo);
    fit.toEv = t.grid.energy(r.hi - 1);
    fit.gridStep = t.grid.step;
    fit.admissible = admissible;
    if (set.errors == LcfErrorMethod::Correlation) {
        // The residual's products stand for the variance; n / (n - p) for
        // the parameters fitted.
        const int bandwidth = int(std::ceil(fit.correlationLength));
        const double scale = double(r.size()) / std::max(1.0, double(r.size() - p));
        weightErrors(t, trial, r, ref, slope, shiftColumns, scale, residual.data(), bandwidth, fit);
    } else {
        weightErrors(t, trial, r, ref, slope, shiftColumns, fit.reducedChiSquare * t.f, nullptr, 0, fit);
    }
    return true;
}

// The next combination of k out of n (ascending indices); false after the last.
bool nextCombination(int *c, int k, int n)
{
    int i = k - 1;
    while (i >= 0 && c[i] == n - k + i)
        --i;
    if (i < 0)
        return false;
    ++c[i];
    for (int j = i + 1; j < k; ++j)
        c[j] = c[j - 1] + 1;
    return true;
}

// C(n, k) for k <= 6, saturating far above any limit.
double binomial(double n, int k)
{
    double b = 1.0;
    for (int i = 0; i < k; ++i)
        b = b * (n - i) / double(i + 1);
    return b;
}

double combinationCount(double n, int maxComponents)
{
    double total = 0.0;
    for (int k = 1; k <= std::min(double(maxComponents), n); ++k)
        total += binomial(n, k);
    return total;
}

// The Hamilton test of the fit with more components against the one with
// fewer: the probability that chi^2 falls that far by the added parameters
// by chance. chi^2 of the smaller fit is taken per point on the larger
// fit's points when they differ.
double hamiltonPValue(const LcfFit &fewer, const LcfFit &more)
{
    const double extra = double(more.parameters - fewer.parameters);
    const double freedom = double(more.points) / more.oversampling - double(more.parameters);
    if (!(extra > 0) || !(freedom > 0))
        return 1.0;
    const double chiFewer = fewer.chiSquare * double(more.points) / double(fewer.points);
    const double drop = chiFewer - more.chiSquare;
    if (!(drop > 0))
        return 1.0;
    if (!(more.chiSquare > 0))
        return 0.0;
    // chi^2 on the grid counts each independent point about f times: the
    // ratio of two of them is that of the independent points, and the
    // degrees of freedom are those of the independent points.
    const double f = (drop / extra) / (more.chiSquare / freedom);
    return fDistributionTail(f, extra, freedom);
}

bool ranksBefore(const LcfFit &a, const LcfFit &b)
{
    return a.reducedChiSquare < b.reducedChiSquare;
}

// The component rule, then the ranking: the chosen fit first, then the
// others by reduced chi^2, at most `kept` (and every fit a step names).
void chooseAndRank(QList<LcfFit> &fits, const LcfSettings &settings, int kept, LcfResult &result)
{
    std::stable_sort(fits.begin(), fits.end(), ranksBefore);
    QList<int> best(settings.maxComponents + 1, -1);
    for (int i = 0; i < fits.size(); ++i) {
        const LcfFit &f = fits.at(i);
        if (f.admissible && best[f.components()] < 0)
            best[f.components()] = i;
    }
    int chosen = -1;
    for (int k = 1; k <= settings.maxComponents; ++k) {
        LcfStep step;
        step.components = k;
        step.fit = best[k];
        if (best[k] >= 0) {
            if (chosen < 0) {
                step.accepted = true;
            } else if (fits.at(chosen).components() == k - 1) {
                step.pValue = hamiltonPValue(fits.at(chosen), fits.at(best[k]));
                step.accepted = step.pValue < settings.significance;
            }
            if (step.accepted)
                chosen = best[k];
        }
        result.steps.append(step);
    }
    if (chosen < 0 && !fits.isEmpty())
        chosen = 0;
    // The order: the chosen, the others by rank; beyond `kept` only the
    // fits of the steps.
    QList<int> order;
    if (chosen >= 0)
        order.append(chosen);
    for (int i = 0; i < fits.size(); ++i) {
        if (i == chosen)
            continue;
        bool named = false;
        for (const LcfStep &s : std::as_const(result.steps))
            named = named || s.fit == i;
        if (order.size() < kept || named)
            order.append(i);
    }
    QList<int> position(fits.size(), -1);
    QList<LcfFit> ranked;
    for (int i : std::as_const(order)) {
        position[i] = int(ranked.size());
        ranked.append(fits.at(i));
    }
    for (LcfStep &s : result.steps)
        s.fit = s.fit >= 0 ? position[s.fit] : -1;
    result.chosenComponents = ranked.isEmpty() ? 0 : ranked.first().components();
    result.fits = ranked;
}

// ---- the streamed search -----------------------------------------------------

// A combination scored from the tables, kept to be fitted in full.
struct Candidate
{
    Trial trial;
    double score = HUGE_VAL; // chi^2 per degree of freedom, from the lattice
    bool admissible = false;
};

using Signature = std::array<int, kMax>;

// The combination as its choices: each reference taken for its group.
Signature signatureOf(const Tables &t, const Trial &trial)
{
    Signature s;
    s.fill(-1);
    for (int i = 0; i < trial.k; ++i)
        s[size_t(i)] = t.leader.empty() ? trial.refs[i] : t.leader[size_t(trial.refs[i])];
    // Insertion sort: at most kMax entries.
    for (int i = 1; i < trial.k; ++i)
        for (int j = i; j > 0 && s[size_t(j - 1)] > s[size_t(j)]; --j)
            std::swap(s[size_t(j - 1)], s[size_t(j)]);
    return s;
}

// The best few candidates by score, one per signature.
class CandidateList
{
public:
    explicit CandidateList(int capacity) : m_capacity(std::max(1, capacity)) {}

    void offer(const Candidate &c, const Signature &sig)
    {
        // Full, and no better than the worst: neither a new entry nor a
        // better one for a known signature.
        if (int(m_byScore.size()) >= m_capacity && !(c.score < std::prev(m_byScore.end())->first))
            return;
        const auto known = m_bySignature.find(sig);
        if (known != m_bySignature.end()) {
            if (!(c.score < known->second->first))
                return;
            m_byScore.erase(known->second);
            m_bySignature.erase(known);
        } else if (int(m_byScore.size()) >= m_capacity) {
            auto worst = std::prev(m_byScore.end());
            if (!(c.score < worst->first))
                return;
            m_bySignature.erase(worst->second.second);
            m_byScore.erase(worst);
        }
        const auto at = m_byScore.emplace(c.score, std::make_pair(c, sig));
        m_bySignature.emplace(sig, at);
    }
    void appendTo(std::vector<Candidate> &out) const
    {
        for (const auto &entry : m_byScore)
            out.push_back(entry.second.first);
    }

private:
    int m_capacity;
    std::multimap<double, std::pair<Candidate, Signature>> m_byScore;
    std::map<Signature, std::multimap<double, std::pair<Candidate, Signature>>::iterator> m_bySignature;
};

// Scores every combination of 1 .. K choices and keeps the best few overall
// and per number of components. False when cancelled.
bool streamCombinations(Tables &t, const LcfControl &control, qsizetype total, std::vector<Candidate> &candidates)
{
    const LcfSettings &set = t.settings;
    const int n = t.n();
    const int kMaxHere = std::min(set.maxComponents, n);
    CandidateList overall(std::max(1, set.keptFits) + kCandidateMargin);
    std::vector<CandidateList> perSize(size_t(kMaxHere + 1), CandidateList(kCandidatesPerSize));
    std::vector<double> buffer;
    std::vector<std::vector<double>> shifted;
    std::vector<double> scratch;
    std::vector<double> chis;
    std::vector<char> inside;
    qsizetype done = 0;
    qsizetype reported = 0;
    const qsizetype every = std::max<qsizetype>(1, total / 100);
    for (int k = 1; k <= kMaxHere; ++k) {
        Trial trial;
        trial.k = k;
        std::iota(trial.refs, trial.refs + k, 0);
        do {
            ++done;
            if (done % kCheckEvery == 0 && cancelled(control))
                return false;
            if (control.progress && done - reported >= every) {
                control.progress(done, total);
                reported = done;
            }
            if (!admissibleChoice(t, trial.refs, k))
                continue;
            const Range r = trialRange(t, trial);
            const int p = freeParameters(set, k);
            const double freedom = double(r.size()) - t.f * double(p);
            if (r.size() < 2 || freedom < t.f)
                continue;
            Candidate c;
            c.trial = trial;
            double chi = HUGE_VAL;
            if (set.shiftPerReference) {
                if (!fitShiftPerReference(t, c.trial, r, shifted, scratch))
                    continue;
                chi = c.trial.chi;
            } else {
                if (k == 2 && t.pairTable.empty())
                    makeRow(t, trial.refs[0]);
                if (!scoreCommonShift(t, c.trial, r, chi, chis, inside))
                    continue;
            }
            double sum = 0.0;
            bool positive = true;
            for (int i = 0; i < k; ++i) {
                positive = positive && c.trial.w[i] > 0;
                sum += c.trial.w[i];
            }
            if (!positive)
                continue; // the smaller combination, listed already
            c.admissible = true;
            for (int i = 0; i < k; ++i)
                c.admissible = c.admissible && c.trial.w[i] / sum >= set.minWeight;
            c.score = chi / freedom;
            const Signature sig = signatureOf(t, c.trial);
            overall.offer(c, sig);
            // Near the bound of admissibility the full fit decides.
            bool nearlyAdmissible = true;
            for (int i = 0; i < k; ++i)
                nearlyAdmissible = nearlyAdmissible && c.trial.w[i] / sum >= 0.8 * set.minWeight;
            if (nearlyAdmissible)
                perSize[size_t(k)].offer(c, sig);
        } while (nextCombination(trial.refs, k, n));
    }
    if (control.progress)
        control.progress(total, total);
    overall.appendTo(candidates);
    for (const CandidateList &list : perSize)
        list.appendTo(candidates);
    return true;
}

} // namespace

qsizetype lcfCombinationCount(qsizetype references, int maxComponents)
{
    return qsizetype(std::min(combinationCount(double(references), maxComponents), 9e18));
}

LcfResult fitLibrary(XafsSpectrum &sample, const QList<XafsSpectrum *> &library, double edgeEnergy,
                     const LcfSettings &settings, const LcfControl &control)
{
    LcfResult result;
    // Counted over the references given, before anything is read.
    if (settings.maxComponents >= 1 && settings.maxComponents <= kMax) {
        const double total = combinationCount(double(library.size()), settings.maxComponents);
        if (total > double(kLcfMaxCombinations)) {
            result.status = LcfResult::TooManyCombinations;
            result.combinations = lcfCombinationCount(library.size(), settings.maxComponents);
            return result;
        }
    }
    Tables t;
    if (!prepare(sample, library, edgeEnergy, settings, t, result, control))
        return result;
    // The whole table of pairs where K >= 3 (the count limit keeps the
    // library small then) and for the report's mixture check.
    if (!settings.shiftPerReference &&
        (settings.maxComponents >= 3 || (settings.groupReferences && t.n() <= kLcfMixtureCheckLimit)))
        makePairTable(t);
    if (settings.groupReferences && !makeReport(t, result, control)) {
        result.status = LcfResult::Cancelled;
        return result;
    }
    const qsizetype total = lcfCombinationCount(t.n(), settings.maxComponents);
    std::vector<Candidate> candidates;
    if (!streamCombinations(t, control, total, candidates)) {
        result.status = LcfResult::Cancelled;
        result.tableBytes = t.peakBytes;
        return result;
    }
    result.combinations = total;

    // The candidates fitted in full, once per signature.
    std::map<Signature, LcfFit> fitted;
    std::vector<double> buffer;
    std::vector<std::vector<double>> shifted;
    std::vector<double> scratch;
    // A stop is honoured between the full fits and between the error
    // estimates too: each is a few ms, all of them can take a second.
    const auto stopped = [&result, &t]() {
        result = LcfResult();
        result.status = LcfResult::Cancelled;
        result.tableBytes = t.peakBytes;
        return result;
    };
    for (Candidate &c : candidates) {
        if (cancelled(control))
            return stopped();
        const Signature sig = signatureOf(t, c.trial);
        LcfFit fit;
        Trial attempt = c.trial;
        if (!fitTrial(t, attempt, fit, false, buffer, shifted, scratch))
            continue;
        const auto known = fitted.find(sig);
        if (known == fitted.end() || fit.reducedChiSquare < known->second.reducedChiSquare)
            fitted[sig] = fit;
    }
    QList<LcfFit> fits;
    for (auto &entry : fitted)
        fits.append(std::move(entry.second));
    chooseAndRank(fits, settings, std::max(1, settings.keptFits), result);
    if (settings.errors == LcfErrorMethod::Correlation) {
        CopiesOnGrid copies(t, sampleCopies(sample, settings.bootstrapCopies));
        for (LcfFit &fit : result.fits) {
            if (cancelled(control))
                return stopped();
            bootstrapErrors(t, copies, fit);
        }
    }
    t.noteBytes();
    result.tableBytes = t.peakBytes;
    return result;
}

LcfResult fitCombination(XafsSpectrum &sample, const QList<XafsSpectrum *> &library, double edgeEnergy,
                         const LcfSettings &settings)
{
    LcfResult result;
    LcfSettings one = settings;
    one.maxComponents = std::clamp(int(library.size()), 1, kMax);
    Tables t;
    if (library.size() > kMax) {
        result.status = LcfResult::BadSettings;
        return result;
    }
    if (!prepare(sample, library, edgeEnergy, one, t, result, LcfControl()))
        return result;
    if (!one.shiftPerReference)
        makePairTable(t);
    result.combinations = 1;
    Trial trial;
    trial.k = t.n();
    std::iota(trial.refs, trial.refs + trial.k, 0);
    LcfFit fit;
    std::vector<double> buffer;
    std::vector<std::vector<double>> shifted;
    std::vector<double> candidate;
    if (fitTrial(t, trial, fit, true, buffer, shifted, candidate)) {
        if (one.errors == LcfErrorMethod::Correlation) {
            CopiesOnGrid copies(t, sampleCopies(sample, one.bootstrapCopies));
            bootstrapErrors(t, copies, fit);
        }
        result.fits.append(fit);
        result.chosenComponents = fit.components();
    }
    result.tableBytes = t.peakBytes;
    return result;
}

LcfCurves lcfCurves(XafsSpectrum &sample, const QList<XafsSpectrum *> &library, const LcfFit &fit)
{
    LcfCurves curves;
    const int n = fit.points;
    const int k = fit.components();
    if (n < 1 || k < 1 || !sample.normaliseWithShift())
        return curves;
    const double sampleShift = fit.shiftPerReference ? 0.0 : fit.shift();
    std::vector<double> data(static_cast<size_t>(n));
    sampleShown(sample.norm, fit.fromEv - sampleShift, fit.gridStep, n, data.data());
    std::vector<double> total(size_t(n), 0.0);
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < k; ++i) {
        XafsSpectrum *ref = library.value(fit.references.at(i));
        QList<double> component(n, 0.0);
        if (ref && ref->normaliseWithShift()) {
            const double shift = fit.shiftPerReference ? fit.shifts.value(i) : 0.0;
            sampleShown(ref->norm, fit.fromEv + shift, fit.gridStep, n, values.data());
            for (int q = 0; q < n; ++q) {
                component[q] = fit.weights.at(i) * values[size_t(q)];
                total[size_t(q)] += component[q];
            }
        }
        curves.components.append(component);
    }
    for (int q = 0; q < n; ++q) {
        curves.energies.append(fit.fromEv + double(q) * fit.gridStep - sampleShift);
        curves.data.append(data[size_t(q)]);
        curves.fit.append(total[size_t(q)]);
        curves.residual.append(data[size_t(q)] - total[size_t(q)]);
    }
    return curves;
}
