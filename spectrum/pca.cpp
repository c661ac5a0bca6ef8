/*
 * Principal component analysis of a set of normalised spectra, and a test of how well the
 * resulting components rebuild another spectrum. The spectra are sampled on one common energy
 * grid, those that cannot be are set aside, and the rest become the columns of a matrix. Jacobi
 * rotations find the eigenvalues and eigenvectors of the columns' products, from which come the
 * components, their shares of the variance and an estimate of how many matter. The target step
 * takes that finished result, puts its spectrum on the same grid and projects it on the leading
 * components. The scaling chosen for the analysis is carried in the result, because the projection
 * must treat the mean spectrum the same way.
 */
#include "spectrum/pca.h"

#include "spectrum/align.h"
#include "spectrum/lcf.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// Sweeps of the Jacobi method at most; it converges in far fewer.
constexpr int kJacobiSweeps = 100;

// The grid over [from, to] with the step; empty when none.
QList<double> gridOf(double from, double to, double step)
{
    QList<double> grid;
    if (!(step > 0) || !(to > from) || !std::isfinite(from) || !std::isfinite(to))
        return grid;
    // The 1e-9 keeps the last point when the division rounds down: 0 to 0.3 in steps of 0.1 gives
    // 2.9999999999999996, which would otherwise lose the point at 0.3 and leave 3 points instead
    // of 4.
    const double n = std::floor((to - from) / step + 1e-9) + 1.0;
    // Checked while n is still a double, so the conversion to int below cannot overflow.
    if (n > 1e7)
        return grid;
    // Each energy is computed from its index rather than by adding the step repeatedly, so
    // rounding errors do not build up along the grid.
    for (int q = 0; q < int(n); ++q)
        grid.append(from + q * step);
    return grid;
}

// The normalised curve of `s` on the grid; false (with the reason) when it
// does not normalise, has no measured points over the whole grid or
// values that are not finite there.
bool onGrid(XafsSpectrum &s, const QList<double> &grid, QList<double> &values, PcaSkip::Reason &reason)
{
    if (!s.normaliseWithShift()) {
        reason = PcaSkip::NotNormalised;
        return false;
    }
    const Spectrum &curve = s.norm;
    // The grid is in shown energies and the curve's limits are stored ones, hence the subtraction
    // of dx. Both ends must lie within the data, so nothing is extrapolated.
    if (curve.points.size() < 2 || grid.first() < curve.minX - curve.dx || grid.last() > curve.maxX - curve.dx) {
        reason = PcaSkip::PartialCoverage;
        return false;
    }
    values = QList<double>(grid.size());
    // The start goes back to stored energy by adding dx. The step is read from the first two grid
    // points, so the grid needs at least two; principalComponents rejects any with fewer than
    // three.
    sampleUniform(curve, grid.first() + curve.dx, grid.at(1) - grid.at(0), grid.size(), values.data());
    for (double v : std::as_const(values)) {
        if (!std::isfinite(v)) {
            reason = PcaSkip::NotFinite;
            return false;
        }
    }
    return true;
}

// Runs over the length of `a`; `b` must be at least as long.
double dot(const QList<double> &a, const QList<double> &b)
{
    double s = 0.0;
    for (qsizetype i = 0; i < a.size(); ++i)
        s += a.at(i) * b.at(i);
    return s;
}

// The columns as the scaling wants them; the mean spectrum for Larch's.
QList<QList<double>> scaledColumns(const QList<QList<double>> &columns, PcaScaling scaling, QList<double> &mean)
{
    // Plain scaling leaves `mean` untouched, so the result's mean stays empty and must not be
    // indexed in that case.
    if (scaling == PcaScaling::Plain)
        return columns;
    const qsizetype r = columns.first().size();
    const qsizetype c = columns.size();
    mean = QList<double>(r, 0.0);
    for (const QList<double> &col : columns)
        for (qsizetype q = 0; q < r; ++q)
            mean[q] += col.at(q) / double(c);
    QList<QList<double>> out;
    // Each column loses the mean spectrum, then its own average, and is divided by its deviation
    // (over r, not r - 1). With columns {0,0}, {3,0} and {0,3} the mean is {1,1}; the second
    // becomes {2,-1}, then {1.5,-1.5}, then {1,-1}. The first becomes constant, has deviation 0
    // and is set to zeros instead of being divided by 0.
    for (const QList<double> &col : columns) {
        QList<double> d(r);
        double average = 0.0;
        for (qsizetype q = 0; q < r; ++q) {
            d[q] = col.at(q) - mean.at(q);
            average += d[q] / double(r);
        }
        double variance = 0.0;
        for (qsizetype q = 0; q < r; ++q) {
            d[q] -= average;
            variance += d[q] * d[q] / double(r);
        }
        const double deviation = std::sqrt(variance);
        for (double &v : d)
            v = deviation > 0 ? v / deviation : 0.0;
        out.append(d);
    }
    return out;
}

// Malinowski's real error with n components.
double realError(const QList<double> &eigenvalues, int n, qsizetype rows)
{
    // Needs n < c, or the divisor is 0. Eigenvalues that rounding has made slightly negative count
    // as 0. For eigenvalues 90, 6, 4 with n = 1 and 5 rows: sqrt(10 / (5 * 2)) = 1.
    const qsizetype c = eigenvalues.size();
    double rest = 0.0;
    for (qsizetype j = n; j < c; ++j)
        rest += std::max(0.0, eigenvalues.at(j));
    return std::sqrt(rest / (double(rows) * double(c - n)));
}

// Fills `ind` and `fPValue` for n = 1 to c - 1, so entry n - 1 belongs to n components. The last
// eigenvalue has no smaller ones to be compared with and gets no entry.
void plainStatistics(PcaResult &p, qsizetype rows, double significance)
{
    const int c = int(p.eigenvalues.size());
    const double r = double(rows);
    int best = 1;
    for (int n = 1; n < c; ++n) {
        // The real error over (c - n) squared; the least value gives the suggested count, and a
        // tie keeps the smaller n. Eigenvalues 90, 6, 4 over 5 rows give 1 / 4 = 0.25 for n = 1
        // and 0.894 / 1 for n = 2, so 1 is suggested.
        const double ind = realError(p.eigenvalues, n, rows) / double((c - n) * (c - n));
        p.ind.append(ind);
        if (ind < p.ind.at(best - 1))
            best = n;
        // F-test of eigenvalue n (1-based) against the smaller ones.
        double weights = 0.0;
        double rest = 0.0;
        for (int j = n + 1; j <= c; ++j) {
            weights += (r - j + 1) * (c - j + 1);
            rest += std::max(0.0, p.eigenvalues.at(j - 1));
        }
        // Each eigenvalue is compared relative to its weight (r - j + 1)(c - j + 1). For
        // eigenvalues 90, 6, 4, r = 5 and n = 2: the weight left is 3 * 1, the rest 4, and f = 3 *
        // 6 / (4 * 2 * 4) = 0.5625. When nothing is left in the pool, f is infinite.
        const double f = rest > 0 ? weights * p.eigenvalues.at(n - 1) / ((r - n + 1) * (c - n + 1) * rest) : HUGE_VAL;
        p.fPValue.append(fDistributionTail(f, 1.0, double(c - n)));
    }
    p.suggested = best;
    // From the smallest eigenvalue up, each against the pool of those below
    // it (taken for noise): the first significant one is the last component.
    p.significant = int(p.fPValue.size());
    // With p-values 0.001, 0.2, 0.03, 0.4 and a significance of 0.05 the count is 3: the 0.2 below
    // it no longer matters. The negated test also passes over a NaN, and the count is 0 when no
    // value is significant.
    while (p.significant > 0 && !(p.fPValue.at(p.significant - 1) < significance))
        --p.significant;
}

// Larch's indicator array: v_k = sqrt(r sum_{j>=k} l_j / m) / m^2 with
// m = c - k - 1 for k = 0 .. c - 2, the first value written twice; its
// suggested count is the position of the least value.
void larchStatistics(PcaResult &p, qsizetype rows)
{
    const int c = int(p.eigenvalues.size());
    for (int k = 0; k < c - 1; ++k) {
        const double m = double(c - k - 1);
        double rest = 0.0;
        for (int j = k; j < c; ++j)
            rest += p.eigenvalues.at(j);
        const double value = std::sqrt(double(rows) * rest / m) / (m * m);
        if (k == 0)
            p.ind.append(value);
        p.ind.append(value);
    }
    // Because the first value is doubled, v_k stands at position k + 1: values 0.5, 0.2, 0.9 are
    // stored as 0.5, 0.5, 0.2, 0.9 and suggest 2. When the first value is the least the position
    // is 0, which targetTransform raises to 1.
    p.suggested = int(std::min_element(p.ind.cbegin(), p.ind.cend()) - p.ind.cbegin());
}

} // namespace

// Cyclic Jacobi method for a symmetric n x n matrix stored row by row. Each rotation zeroes one
// off-diagonal pair and may refill others slightly, so whole sweeps repeat until the off-diagonal
// part is negligible; the diagonal then holds the eigenvalues and the columns of `v` the
// eigenvectors. The input is copied first and stays unchanged.
void symmetricEigen(int n, const QList<double> &matrix, QList<double> &values, QList<QList<double>> &vectors)
{
    std::vector<double> a(matrix.cbegin(), matrix.cend());
    std::vector<double> v(size_t(n) * size_t(n), 0.0);
    for (int i = 0; i < n; ++i)
        v[size_t(i) * size_t(n) + size_t(i)] = 1.0;
    const auto at = [n](std::vector<double> &m, int i, int j) -> double & { return m[size_t(i) * size_t(n) + size_t(j)]; };
    for (int sweep = 0; sweep < kJacobiSweeps; ++sweep) {
        double off = 0.0;
        double diagonal = 0.0;
        for (int i = 0; i < n; ++i) {
            diagonal += at(a, i, i) * at(a, i, i);
            for (int j = i + 1; j < n; ++j)
                off += at(a, i, j) * at(a, i, j);
        }
        // Both sums are of squares, so 1e-32 means about 1e-16 in size, near the precision of a
        // double. Written as a negation, the test also stops on a zero matrix or on NaN.
        if (!(off > 1e-32 * diagonal))
            break;
        for (int p = 0; p < n; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const double apq = at(a, p, q);
                if (apq == 0.0)
                    continue;
                // The rotation that zeroes a_pq (the smaller angle).
                const double theta = (at(a, q, q) - at(a, p, p)) / (2.0 * apq);
                // The root of smaller size, so |t| <= 1 and the turn is at most 45 degrees, which
                // the convergence relies on. Theta 0 must give t = 1, not 0: the matrix {2,1;1,2}
                // then turns by 45 degrees into the diagonal 1, 3.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double cs = 1.0 / std::sqrt(t * t + 1.0);
                const double sn = t * cs;
                for (int k = 0; k < n; ++k) {
                    const double akp = at(a, k, p);
                    const double akq = at(a, k, q);
                    at(a, k, p) = cs * akp - sn * akq;
                    at(a, k, q) = sn * akp + cs * akq;
                }
                // The rows must be turned after the columns, reading the values just written; the
                // two passes together keep the matrix symmetric and its eigenvalues unchanged.
                for (int k = 0; k < n; ++k) {
                    const double apk = at(a, p, k);
                    const double aqk = at(a, q, k);
                    at(a, p, k) = cs * apk - sn * aqk;
                    at(a, q, k) = sn * apk + cs * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    const double vkp = at(v, k, p);
                    const double vkq = at(v, k, q);
                    at(v, k, p) = cs * vkp - sn * vkq;
                    at(v, k, q) = sn * vkp + cs * vkq;
                }
            }
        }
    }
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Largest eigenvalue first. The statistics and the choice of the first n components depend on
    // this order, and the vectors are written in the same one.
    std::sort(order.begin(), order.end(), [&](int x, int y) { return at(a, x, x) > at(a, y, y); });
    values.clear();
    vectors.clear();
    for (int k : order) {
        values.append(at(a, k, k));
        QList<double> column(n);
        for (int i = 0; i < n; ++i)
            column[i] = at(v, i, k);
        vectors.append(column);
    }
}

// The spectra are taken by non-const pointer because they are normalised on the way, and none may
// be null. `used` and `skipped` hold positions in `spectra`; column i of the matrix belongs to
// spectrum used[i], not to spectrum i, once one has been skipped.
PcaResult principalComponents(const QList<XafsSpectrum *> &spectra, const PcaSettings &settings)
{
    PcaResult p;
    p.scaling = settings.scaling;
    p.energies = gridOf(settings.fromEv, settings.toEv, settings.gridStep);
    if (p.energies.size() < 3) {
        p.status = PcaResult::BadSettings;
        return p;
    }
    QList<QList<double>> columns;
    for (int i = 0; i < spectra.size(); ++i) {
        QList<double> values;
        PcaSkip::Reason reason = PcaSkip::NotNormalised;
        if (!onGrid(*spectra.at(i), p.energies, values, reason)) {
            p.skipped.append({i, reason});
            continue;
        }
        p.used.append(i);
        columns.append(values);
    }
    if (columns.size() < 3) {
        p.status = PcaResult::TooFewSpectra;
        return p;
    }
    const int c = int(columns.size());
    const qsizetype r = p.energies.size();
    const QList<QList<double>> x = scaledColumns(columns, settings.scaling, p.mean);
    // The c x c matrix of the columns' products (over c for Larch's).
    QList<double> cross(qsizetype(c) * c);
    const double divisor = settings.scaling == PcaScaling::Larch ? double(c) : 1.0;
    for (int i = 0; i < c; ++i)
        for (int j = 0; j <= i; ++j)
            cross[i * c + j] = cross[j * c + i] = dot(x.at(i), x.at(j)) / divisor;
    QList<QList<double>> vectors;
    // An eigenvector v of the small c x c matrix gives a component as X v, so the much larger r x
    // r matrix of the grid points need not be formed.
    symmetricEigen(c, cross, p.eigenvalues, vectors);
    double total = 0.0;
    for (double l : std::as_const(p.eigenvalues))
        total += l;
    for (double l : std::as_const(p.eigenvalues))
        p.variance.append(total > 0 ? l / total : 0.0);
    // Components on the grid: X v, unit length (Larch: X (-v) / c as
    // pca_train gives them; the sign of an eigenvector is arbitrary).
    for (int k = 0; k < c; ++k) {
        QList<double> component(r, 0.0);
        for (int i = 0; i < c; ++i)
            for (qsizetype q = 0; q < r; ++q)
                component[q] += x.at(i).at(q) * vectors.at(k).at(i);
        // For Plain this length is the square root of the eigenvalue, up to rounding. A component
        // of length 0 is stored as zeros, and targetTransform passes over it.
        const double s = std::sqrt(std::max(0.0, dot(component, component)));
        if (settings.scaling == PcaScaling::Plain) {
            p.singularValues.append(s);
            for (double &v : component)
                v = s > 0 ? v / s : 0.0;
        } else {
            for (double &v : component)
                v = -v / double(c);
        }
        p.components.append(component);
    }
    if (settings.scaling == PcaScaling::Plain)
        plainStatistics(p, r, settings.significance);
    else
        larchStatistics(p, r);
    p.status = PcaResult::Done;
    return p;
}

// `components` of 0 or less takes the suggested count, and a larger one than exists is cut to what
// there is. On failure `problem` gives the reason and the function returns before `ok` is set.
PcaTarget targetTransform(const PcaResult &pca, XafsSpectrum &target, int components)
{
    PcaTarget t;
    if (pca.status != PcaResult::Done) {
        t.problem = QStringLiteral("no analysis");
        return t;
    }
    const int c = int(pca.components.size());
    t.components = components > 0 ? std::min(components, c) : std::max(1, pca.suggested);
    PcaSkip::Reason reason = PcaSkip::NotNormalised;
    if (!onGrid(target, pca.energies, t.values, reason)) {
        t.problem = reason == PcaSkip::NotNormalised ? QStringLiteral("not normalised")
                                                     : QStringLiteral("no measured points over the whole range");
        return t;
    }
    const qsizetype r = pca.energies.size();
    // Works on a copy, since `values` must stay as measured for the residual. The mean spectrum
    // taken off here is added back to the reconstruction below.
    QList<double> x = t.values;
    if (pca.scaling == PcaScaling::Larch)
        for (qsizetype q = 0; q < r; ++q)
            x[q] -= pca.mean.at(q);
    // Projection on the first n components: orthogonal ones (both
    // scalings), each taken with its own length.
    QList<double> projection(r, 0.0);
    double transformation = 0.0; // |t|^2 = sum (u_k . x)^2 / l_k (Plain)
    for (int k = 0; k < t.components; ++k) {
        const QList<double> &u = pca.components.at(k);
        const double uu = dot(u, u);
        if (!(uu > 0))
            continue;
        // The division by u . u matters for Larch's components, which are not of unit length;
        // without it the projection would be scaled wrongly.
        const double coefficient = dot(u, x) / uu;
        for (qsizetype q = 0; q < r; ++q)
            projection[q] += coefficient * u.at(q);
        if (pca.scaling == PcaScaling::Plain && pca.eigenvalues.at(k) > 0)
            transformation += coefficient * coefficient / pca.eigenvalues.at(k);
    }
    t.reconstructed = projection;
    t.chiSquare = 0.0;
    for (qsizetype q = 0; q < r; ++q) {
        if (pca.scaling == PcaScaling::Larch)
            t.reconstructed[q] += pca.mean.at(q);
        const double d = t.values.at(q) - t.reconstructed.at(q);
        t.chiSquare += d * d;
    }
    if (pca.scaling == PcaScaling::Plain) {
        t.aet = std::sqrt(t.chiSquare / double(r));
        // With all c components nothing is left to estimate the error from and realError would
        // divide by 0, so the predicted error is set to 0.
        t.rep = t.components < c ? realError(pca.eigenvalues, t.components, r) * std::sqrt(transformation) : 0.0;
        // The total error is split in quadrature into the part expected from the components' noise
        // and the part due to the target: aet 5 and rep 3 give ret 4 and spoil 1.33. When the
        // expected part already covers the total, ret is 0; spoil is NaN when rep is 0.
        t.ret = t.aet > t.rep ? std::sqrt(t.aet * t.aet - t.rep * t.rep) : 0.0;
        t.spoil = t.rep > 0 ? t.ret / t.rep : qQNaN();
    }
    t.ok = true;
    return t;
}
