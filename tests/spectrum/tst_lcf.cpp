// Linear-combination fitting: weights, shifts, coverage, the component rule
// and the statistics behind it, on mixtures of analytic curves.
#include "spectrum/lcf.h"
#include "tests/spectrum/curves.h"
#include "tests/spectrum/synthetic.h"

#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

// A spectrum whose normalised curve is given directly (normalise() keeps it).
XafsSpectrum withNormalisedCurve(const Curve &f, double first = 8900, double last = 9200, double spacing = 0.5,
                                 const Curve &noise = Curve())
{
    // The curve is stored twice, as raw points and as the normalised curve, with the same values
    // in both. Raw and normalised data therefore agree whichever of the two the fit reads.
    XafsSpectrum s;
    // The 1e-9 keeps a last point that rounding would drop: 300 eV at 0.2 eV could divide to just
    // under 1500 and lose the point at 9200. A spacing that does not divide the range ends short
    // of it: at 0.7 eV there are 429 points, the last at 9199.6.
    const int n = int(std::floor((last - first) / spacing + 1e-9)) + 1;
    for (int i = 0; i < n; ++i) {
        // Each energy is worked out from the index, not by adding the spacing again and again, so
        // rounding errors do not build up along the scan.
        const double e = first + i * spacing;
        // Noise is drawn once per point and y is reused below. Two separate calls would give the
        // raw and the normalised point different noise. An empty Curve adds nothing.
        const double y = f(e) + (noise ? noise(e) : 0.0);
        s.addPoint(e, y);
        s.norm.addPoint(e, y);
    }
    // These flags mark the spectrum as already normalised. Without them the curve given here could
    // be replaced by one worked out from the raw points.
    s.valid = true;
    s.normalised = true;
    s.linesOk = true;
    return s;
}

// sum_i w_i f_i(E + shift_i)
Curve mixture(const QList<Curve> &parts, const QList<double> &weights, const QList<double> &shifts = {})
{
    // The lists are captured by value, so the returned curve outlives the arguments it was built
    // from. It needs at least as many weights as parts.
    return [parts, weights, shifts](double e) {
        double y = 0.0;
        // A part without a shift of its own takes the first one, and an empty list means 0. So
        // {0.6} moves all five curves by 0.6 eV, while {1.0, -1.5} moves two curves separately.
        for (int i = 0; i < parts.size(); ++i)
            y += weights.at(i) * parts.at(i)(e + shifts.value(i, shifts.value(0, 0.0)));
        return y;
    };
}

// Owns the reference spectra and hands out the raw pointers the fits take. Each spectrum sits in
// its own heap block, so the pointers stay valid when the vector grows and when a Library is
// returned or moved. They die with the Library, which therefore has to outlive any fit using them.
struct Library
{
    std::vector<std::unique_ptr<XafsSpectrum>> spectra;
    QList<XafsSpectrum *> pointers;

    // Stores its own copy of the spectrum, so later changes to the caller's object do not reach
    // the library. The order of the calls fixes the index under which the results name a
    // reference.
    void add(XafsSpectrum s)
    {
        spectra.push_back(std::make_unique<XafsSpectrum>(std::move(s)));
        pointers.append(spectra.back().get());
    }
};

// Samples each curve every 0.2 eV from 8900 to 9200 eV, well beyond the fitted range on both
// sides. Reference i is curve i of the list, which the tests rely on when they compare indices.
Library libraryOf(const QList<Curve> &list)
{
    Library l;
    for (const Curve &f : list)
        l.add(withNormalisedCurve(f, 8900, 9200, 0.2));
    return l;
}

// chi^2 on the fit's grid, computed here from the spectra's own
// interpolation: the sample at E - shift and the weights on the references
// at the grid energies E.
double chiOnGrid(const XafsSpectrum &sample, const QList<XafsSpectrum *> &refs, const LcfFit &fit,
                 const QList<double> &weights)
{
    // A plain sum of squares, not divided by the number of points or by a variance, so that it can
    // be compared directly with the fit's chiSquare. The weights are an argument of their own so
    // that weights other than the fitted ones can be scored on the same grid and shift.
    double chi = 0.0;
    for (int q = 0; q < fit.points; ++q) {
        const double e = fit.fromEv + q * fit.gridStep;
        double model = 0.0;
        for (int i = 0; i < refs.size(); ++i)
            model += weights.at(i) * refs.at(i)->norm.valueAt(e);
        // The shift is applied to the sample alone: a sample following f(E + s) is read at E - s,
        // which brings it back onto f(E).
        const double d = sample.norm.valueAt(e - fit.shift()) - model;
        chi += d * d;
    }
    return chi;
}

// Gives a curve that ignores its energy and returns the next normal deviate on each call. The
// result depends on the number and order of the calls, and copies of the curve go on drawing from
// one shared sequence. A fixed seed makes a test repeatable.
Curve noiseOf(double sigma, unsigned seed)
{
    // The generator and the distribution change with each draw, but a lambda's call operator is
    // const. Holding them through shared pointers lets them advance and keeps the lambda copyable.
    auto rng = std::make_shared<std::mt19937_64>(seed);
    auto normal = std::make_shared<std::normal_distribution<double>>(0.0, sigma);
    return [rng, normal](double) { return (*normal)(*rng); };
}

} // namespace

// Each slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. The tests call fitCombination, which fits the references it is given together, or
// fitLibrary, which searches the combinations of a library. The slots share no members, so they
// can run alone or in any order.
class TstLcf : public QObject
{
    Q_OBJECT

private slots:
    void exactMixtureRecovered_data();
    void exactMixtureRecovered();
    void exactMixtureFoundInLibrary();
    void shiftRecovered_data();
    void shiftRecovered();
    void shiftPerReference();
    void weightsStayNonNegative_data();
    void weightsStayNonNegative();
    void solverMatchesEveryActiveSet_data();
    void solverMatchesEveryActiveSet();
    void referencesWithoutDataLeftOut();
    void partialOverlapFitsOnlyTheCommonRange();
    void sampleThatCannotBeFitted_data();
    void sampleThatCannotBeFitted();
    void settingsRefused_data();
    void settingsRefused();
    void componentRule_data();
    void componentRule();
    void errorsMatchTheScatter();
    void fTail_data();
    void fTail();
    void curvesOfAFit();
    void refusedBeforeAnythingIsRead();
    void memoryLinearInTheLibrary_data();
    void memoryLinearInTheLibrary();
    void errorsCoverTheTruth();
    void libraryReport_data();
    void libraryReport();
    void mixtureOfOthersNoted();
    void progressAndCancel();
    void cancelAfterTheLastCombination();
    void keptFitsBounded();
};

// The weights of the fixed-sum rows add up to 1. The free row adds up to 0.8, which a fit with the
// sum held at 1 could not reproduce.
void TstLcf::exactMixtureRecovered_data()
{
    QTest::addColumn<QList<double>>("weights");
    QTest::addColumn<bool>("sumToOne");
    QTest::addColumn<double>("maxShift");
    QTest::newRow("0.3 / 0.7") << QList<double>{0.3, 0.7} << true << 3.0;
    QTest::newRow("0.15 / 0.85, no shift") << QList<double>{0.15, 0.85} << true << 0.0;
    QTest::newRow("0.5 / 0.5") << QList<double>{0.5, 0.5} << true << 3.0;
    QTest::newRow("free sum 0.2 / 0.6") << QList<double>{0.2, 0.6} << false << 3.0;
    QTest::newRow("three, 0.2 / 0.3 / 0.5") << QList<double>{0.2, 0.3, 0.5} << true << 3.0;
}

// Takes noise-free mixtures of the first two or three curves and expects the weights back to
// rounding error, with no shift found even where up to 3 eV is allowed.
void TstLcf::exactMixtureRecovered()
{
    QFETCH(QList<double>, weights);
    QFETCH(bool, sumToOne);
    QFETCH(double, maxShift);
    const QList<Curve> parts = curves().mid(0, weights.size());
    // The sample on the references' own energies: the mixture is exact at
    // every grid point.
    XafsSpectrum sample = withNormalisedCurve(mixture(parts, weights), 8900, 9200, 0.2);
    Library lib = libraryOf(parts);
    LcfSettings settings;
    settings.sumToOne = sumToOne;
    settings.maxShift = maxShift;
    const LcfResult r = fitCombination(sample, lib.pointers, 9000, settings);
    QCOMPARE(r.status, LcfResult::Fitted);
    QCOMPARE(r.fits.size(), 1);
    const LcfFit &fit = r.fits.first();
    // The weights come back in the order in which the references were passed, so index i means the
    // same part on both sides.
    for (int i = 0; i < weights.size(); ++i)
        QVERIFY2(std::fabs(fit.weights.at(i) - weights.at(i)) < 1e-9,
                 qPrintable(QStringLiteral("weight %1: %2").arg(i).arg(fit.weights.at(i), 0, 'g', 17)));
    QVERIFY(std::fabs(fit.shift()) < 1e-9);
    // The R factor is built from squares: a relative misfit of 1e-9 corresponds to 1e-18 here.
    QVERIFY(fit.rFactor < 1e-18);
    double sum = 0.0;
    for (double w : weights)
        sum += w;
    QVERIFY(std::fabs(fit.weightSum - sum) < 1e-9);
    // -20 .. +80 eV at 0.3 eV.
    QCOMPARE(fit.points, 334);
    QCOMPARE(fit.fromEv, 8980.0);
    QVERIFY(std::fabs(fit.toEv - (8980.0 + 333 * 0.3)) < 1e-9);
}

// Hides curves 1 and 3 in a library of five and expects the search to pick just that pair, with
// its weights, out of all combinations of up to three references.
void TstLcf::exactMixtureFoundInLibrary()
{
    const QList<Curve> all = curves();
    XafsSpectrum sample = withNormalisedCurve(mixture({all.at(1), all.at(3)}, {0.35, 0.65}), 8900, 9200, 0.2);
    Library lib = libraryOf(all);
    const LcfResult r = fitLibrary(sample, lib.pointers, 9000);
    QCOMPARE(r.status, LcfResult::Fitted);
    // 5 + 10 + 10 combinations.
    QCOMPARE(r.combinations, qsizetype(25));
    QCOMPARE(r.chosenComponents, 2);
    const LcfFit &best = r.fits.first();
    // The references are library indices in rising order, and the weights below follow the same
    // order.
    QCOMPARE(best.references, (QList<int>{1, 3}));
    QVERIFY(std::fabs(best.weights.at(0) - 0.35) < 1e-9);
    QVERIFY(std::fabs(best.weights.at(1) - 0.65) < 1e-9);
    // The rest ranked by reduced chi^2, none with a weight at 0.
    for (int i = 1; i < r.fits.size(); ++i) {
        // The first entry is the chosen fit, put there by the component rule, so it need not have
        // the lowest reduced chi^2. The ranking is therefore checked from the second entry on.
        if (i > 1)
            QVERIFY(r.fits.at(i - 1).reducedChiSquare <= r.fits.at(i).reducedChiSquare);
        for (double w : r.fits.at(i).weights)
            QVERIFY(w > 0);
    }
}

// The shifts lie off the sample's points and off the 0.3 eV grid. +2.9 eV is just inside the
// default limit of 3 eV, and -0.04 eV is much smaller than one point spacing.
void TstLcf::shiftRecovered_data()
{
    QTest::addColumn<double>("shift");
    QTest::addColumn<double>("spacing");
    QTest::newRow("+1.3 eV") << 1.3 << 0.2;
    QTest::newRow("-2.05 eV") << -2.05 << 0.2;
    QTest::newRow("+2.9 eV, coarse sample") << 2.9 << 0.7;
    QTest::newRow("-0.04 eV") << -0.04 << 0.2;
}

// Both parts are moved by one shift, and the fit has to report it with the same sign. The
// tolerances are wider than for the unshifted mixtures because the sample now has to be
// interpolated between its points.
void TstLcf::shiftRecovered()
{
    QFETCH(double, shift);
    QFETCH(double, spacing);
    const QList<Curve> parts = curves().mid(0, 2);
    XafsSpectrum sample = withNormalisedCurve(mixture(parts, {0.4, 0.6}, {shift}), 8900, 9200, spacing);
    Library lib = libraryOf(parts);
    const LcfResult r = fitCombination(sample, lib.pointers, 9000);
    QCOMPARE(r.status, LcfResult::Fitted);
    const LcfFit &fit = r.fits.first();
    QVERIFY2(std::fabs(fit.shift() - shift) < 0.01, qPrintable(QString::number(fit.shift(), 'g', 10)));
    QVERIFY2(std::fabs(fit.weights.at(0) - 0.4) < 0.005, qPrintable(QString::number(fit.weights.at(0), 'g', 10)));
    // Matters most for the +2.9 eV row: a shift close to the limit must not be reported as having
    // run into it.
    QVERIFY(!fit.atBound);
    QVERIFY(fit.rFactor < 1e-5);
}

// Moves the two parts 2.5 eV apart, each within the 3 eV limit, and fits the same sample twice:
// first with one common shift, then with one for each reference.
void TstLcf::shiftPerReference()
{
    const QList<Curve> parts = curves().mid(0, 2);
    XafsSpectrum sample = withNormalisedCurve(mixture(parts, {0.5, 0.5}, {1.0, -1.5}), 8900, 9200, 0.2);
    Library lib = libraryOf(parts);
    LcfSettings settings;
    LcfResult common = fitCombination(sample, lib.pointers, 9000, settings);
    settings.shiftPerReference = true;
    const LcfResult each = fitCombination(sample, lib.pointers, 9000, settings);
    QCOMPARE(each.status, LcfResult::Fitted);
    const LcfFit &fit = each.fits.first();
    QCOMPARE(fit.shifts.size(), 2);
    QVERIFY2(std::fabs(fit.shifts.at(0) - 1.0) < 0.02, qPrintable(QString::number(fit.shifts.at(0))));
    // The true shift is -1.5, hence the plus sign.
    QVERIFY2(std::fabs(fit.shifts.at(1) + 1.5) < 0.02, qPrintable(QString::number(fit.shifts.at(1))));
    QVERIFY(std::fabs(fit.weights.at(0) - 0.5) < 0.005);
    QVERIFY(fit.rFactor < 1e-5);
    // A common shift cannot follow both.
    QVERIFY(common.fits.first().rFactor > 100 * fit.rFactor);
}

// Each row has one negative weight, at zeroAt, which the fit has to hold at zero. In the rows with
// the sum fixed the true weights do add up to 1, so it is the sign alone that rules them out.
void TstLcf::weightsStayNonNegative_data()
{
    QTest::addColumn<QList<double>>("weights");
    QTest::addColumn<bool>("sumToOne");
    QTest::addColumn<int>("zeroAt");
    // Beyond the simplex: least squares alone would give -0.3.
    QTest::newRow("1.3 / -0.3, sum fixed") << QList<double>{1.3, -0.3} << true << 1;
    QTest::newRow("-0.3 / 1.3, sum fixed") << QList<double>{-0.3, 1.3} << true << 0;
    QTest::newRow("0.9 / -0.2, free") << QList<double>{0.9, -0.2} << false << 1;
    QTest::newRow("0.7 / 0.5 / -0.2, sum fixed") << QList<double>{0.7, 0.5, -0.2} << true << 2;
}

// The fit cannot reproduce these samples, so there are no true weights to compare with. The test
// checks the constraints instead, then that no allowed weights on a lattice give a smaller chi^2.
void TstLcf::weightsStayNonNegative()
{
    QFETCH(QList<double>, weights);
    QFETCH(bool, sumToOne);
    QFETCH(int, zeroAt);
    const QList<Curve> parts = curves().mid(0, weights.size());
    XafsSpectrum sample = withNormalisedCurve(mixture(parts, weights), 8900, 9200, 0.2);
    Library lib = libraryOf(parts);
    LcfSettings settings;
    settings.sumToOne = sumToOne;
    // With no shift allowed, the weights are all that is left to fit. A free shift could take up
    // part of the misfit, and the lattice below, which varies weights alone, would no longer be a
    // full comparison.
    settings.maxShift = 0;
    const LcfResult r = fitCombination(sample, lib.pointers, 9000, settings);
    QCOMPARE(r.status, LcfResult::Fitted);
    const LcfFit &fit = r.fits.first();
    for (double w : fit.weights)
        QVERIFY(w >= 0);
    // A comparison with 0.0 has no tolerance in QCOMPARE, so the weight has to be exactly zero and
    // not merely small.
    QCOMPARE(fit.weights.at(zeroAt), 0.0);
    if (sumToOne)
        QVERIFY(std::fabs(fit.weightSum - 1.0) < 1e-12);
    // No feasible weights do better: every point of a fine lattice of the
    // feasible set, chi^2 worked out here from the curves.
    const double chiFit = chiOnGrid(sample, lib.pointers, fit, fit.weights);
    // Ties the fit's own chi^2 to the one worked out here. Without this the lattice comparison
    // could rest on a different measure from the one the fit minimises.
    QVERIFY(std::fabs(chiFit - fit.chiSquare) <= 1e-9 * (1 + chiFit));
    // The number of lattice points depends on the row: 41 for two parts with the sum fixed, 41 x
    // 41 = 1681 for two free weights, and 861 for three parts.
    const int steps = 40;
    for (int a = 0; a <= steps; ++a) {
        for (int b = 0; b <= steps; ++b) {
            QList<double> w;
            if (parts.size() == 2) {
                // With the sum fixed, two parts have one degree of freedom: a sets both weights,
                // and further values of b would repeat the same point.
                if (b > 0 && sumToOne)
                    break;
                // Free weights run from 0 to 1.5 in steps of 0.0375, which goes past the largest
                // true weight of 0.9.
                w = sumToOne ? QList<double>{a / double(steps), 1 - a / double(steps)}
                             : QList<double>{1.5 * a / steps, 1.5 * b / steps};
            } else {
                // The third weight is what the first two leave, so a + b may not pass 40. For a =
                // 10 and b = 20 the weights are 0.25, 0.5 and 0.25. Three parts are taken with the
                // sum fixed, as in the one row that has them.
                if (a + b > steps)
                    break;
                w = {a / double(steps), b / double(steps), 1 - (a + b) / double(steps)};
            }
            // The check is one-sided: the lattice may be worse than the fit by any amount, but
            // better by no more than rounding.
            QVERIFY(chiOnGrid(sample, lib.pointers, fit, w) >= chiFit - 1e-9);
        }
    }
}

// Gives eight rows, one to four weights with and without the fixed sum. The seeds 7k + sum run
// from 7 to 29 without repeating, so each row solves its own problems.
void TstLcf::solverMatchesEveryActiveSet_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<bool>("sumToOne");
    QTest::addColumn<unsigned>("seed");
    for (int k = 1; k <= 4; ++k)
        for (int sum = 0; sum < 2; ++sum)
            QTest::addRow("k=%d %s", k, sum ? "sum fixed" : "free") << k << bool(sum) << unsigned(7 * k + sum);
}

// Tests nonNegativeWeights alone, without spectra, on 200 random problems per row, against a
// brute-force search that shares no code with it.
void TstLcf::solverMatchesEveryActiveSet()
{
    // The optimum of the convex problem is the least-squares solution on
    // its own support: the best feasible solution over every support is
    // the reference, found here by solving each support's equations alone.
    QFETCH(int, k);
    QFETCH(bool, sumToOne);
    QFETCH(unsigned, seed);
    std::mt19937_64 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    for (int problem = 0; problem < 200; ++problem) {
        // G = A^T A of a random 12 x k A; c = A^T b.
        const int rows = 12;
        // Stored row by row, element (r, i) at r * k + i. With 12 rows and at most four columns
        // the columns are, for random entries, independent, so G is positive definite and the
        // optimum is unique.
        std::vector<double> a(static_cast<size_t>(rows * k));
        std::vector<double> b(static_cast<size_t>(rows));
        for (double &v : a)
            v = normal(rng);
        for (double &v : b)
            v = normal(rng);
        std::vector<double> g(size_t(k * k), 0.0);
        std::vector<double> c(size_t(k), 0.0);
        for (int r = 0; r < rows; ++r) {
            for (int i = 0; i < k; ++i) {
                c[size_t(i)] += a[size_t(r * k + i)] * b[size_t(r)];
                for (int j = 0; j < k; ++j)
                    g[size_t(i * k + j)] += a[size_t(r * k + i)] * a[size_t(r * k + j)];
            }
        }
        // This is half of |Aw - b|^2 without its constant half |b|^2, so it has the same minimum
        // but can be negative. That is why the tolerance further down uses the absolute value.
        const auto objective = [&](const std::vector<double> &w) {
            double q = 0.0;
            for (int i = 0; i < k; ++i) {
                double gw = 0.0;
                for (int j = 0; j < k; ++j)
                    gw += g[size_t(i * k + j)] * w[size_t(j)];
                q += 0.5 * w[size_t(i)] * gw - c[size_t(i)] * w[size_t(i)];
            }
            return q;
        };
        // With the sum fixed, w = 0 is not allowed, so the search starts from infinity. It does
        // not stay there: one reference alone with weight 1 is a feasible solution.
        double bestReference = sumToOne ? HUGE_VAL : 0.0; // w = 0 is feasible when free
        // Each bit of the mask stands for one weight that may differ from zero: for k = 3, mask 5
        // (binary 101) solves for weights 0 and 2 and leaves weight 1 at zero. The empty mask is
        // covered by the starting value.
        for (int support = 1; support < (1 << k); ++support) {
            // Gaussian elimination on the support (with the sum as a row).
            QList<int> idx;
            for (int i = 0; i < k; ++i)
                if (support & (1 << i))
                    idx.append(i);
            // The fixed sum adds one unknown, its Lagrange multiplier, and one equation. The
            // matrix has m rows and m + 1 columns, the last one being the right-hand side.
            const int m = int(idx.size()) + (sumToOne ? 1 : 0);
            std::vector<double> mat(size_t(m * (m + 1)), 0.0);
            for (int i = 0; i < idx.size(); ++i) {
                for (int j = 0; j < idx.size(); ++j)
                    mat[size_t(i * (m + 1) + j)] = g[size_t(idx[i] * k + idx[j])];
                mat[size_t(i * (m + 1) + m)] = c[size_t(idx[i])];
                if (sumToOne) {
                    // For two weights the rows become g00 g01 1 | c0, then g10 g11 1 | c1, then 1
                    // 1 0 | 1. The column of ones carries the multiplier and the row of ones
                    // states the sum.
                    mat[size_t(i * (m + 1) + m - 1)] = 1.0;
                    mat[size_t((m - 1) * (m + 1) + i)] = 1.0;
                }
            }
            if (sumToOne)
                mat[size_t((m - 1) * (m + 1) + m)] = 1.0;
            bool singular = false;
            for (int col = 0; col < m && !singular; ++col) {
                // The multiplier's own diagonal element starts at 0, so elimination without
                // exchanging rows could divide by zero or by a very small number. The largest
                // remaining entry of the column is used instead.
                int pivot = col;
                for (int r = col + 1; r < m; ++r)
                    if (std::fabs(mat[size_t(r * (m + 1) + col)]) > std::fabs(mat[size_t(pivot * (m + 1) + col)]))
                        pivot = r;
                if (std::fabs(mat[size_t(pivot * (m + 1) + col)]) < 1e-12) {
                    singular = true;
                    break;
                }
                // The exchange includes column m, since the right-hand side has to move with its
                // equation.
                for (int j = 0; j <= m; ++j)
                    std::swap(mat[size_t(col * (m + 1) + j)], mat[size_t(pivot * (m + 1) + j)]);
                // The column is cleared above the pivot as well as below it. This leaves a
                // diagonal system, and each unknown can be read off without back substitution.
                for (int r = 0; r < m; ++r) {
                    if (r == col)
                        continue;
                    const double factor = mat[size_t(r * (m + 1) + col)] / mat[size_t(col * (m + 1) + col)];
                    for (int j = 0; j <= m; ++j)
                        mat[size_t(r * (m + 1) + j)] -= factor * mat[size_t(col * (m + 1) + j)];
                }
            }
            if (singular)
                continue;
            std::vector<double> w(size_t(k), 0.0);
            bool feasible = true;
            for (int i = 0; i < idx.size(); ++i) {
                // Only the weights are read; the multiplier, in the last row when the sum is
                // fixed, is not needed.
                w[size_t(idx[i])] = mat[size_t(i * (m + 1) + m)] / mat[size_t(i * (m + 1) + i)];
                // A support whose solution has a negative weight is dropped whole, not clipped.
                // Its best allowed point then has a further weight at zero, and that smaller
                // support is tried under a mask of its own.
                feasible = feasible && w[size_t(idx[i])] >= 0;
            }
            if (feasible)
                bestReference = std::min(bestReference, objective(w));
        }
        // The buffer has the largest size the solver works with, so k must not exceed
        // kLcfMaxComponents. Only the first k entries are read afterwards.
        double w[kLcfMaxComponents];
        QVERIFY(nonNegativeWeights(k, g.data(), c.data(), sumToOne, w));
        std::vector<double> found(w, w + k);
        double sum = 0.0;
        for (double v : found) {
            QVERIFY(v >= 0);
            sum += v;
        }
        if (sumToOne)
            QVERIFY(std::fabs(sum - 1.0) < 1e-12);
        // Compares the objective and not the weights: when columns of A are nearly dependent,
        // quite different weights can be almost equally good. A result below the reference is
        // accepted, since feasibility was checked just before.
        QVERIFY2(
            objective(found) <= bestReference + 1e-9 * (1 + std::fabs(bestReference)),
            qPrintable(QStringLiteral("problem %1: %2 vs %3").arg(problem).arg(objective(found)).arg(bestReference)));
    }
}

// The library holds two usable references and four that have to be left out, each for a different
// reason. The results must go on using the original library indices, not positions among the
// references that remain.
void TstLcf::referencesWithoutDataLeftOut()
{
    const QList<Curve> all = curves();
    Library lib;
    lib.add(withNormalisedCurve(all.at(0), 8900, 9200, 0.2));
    lib.add(withNormalisedCurve(all.at(1), 7000, 7100, 0.2)); // no data in 8980 .. 9080
    lib.add(withNormalisedCurve(all.at(2), 8900, 9200, 0.2));
    lib.add(withNormalisedCurve(all.at(3), 9050, 9200, 0.2)); // 30 of 100 eV
    // Covers the whole range but has no structure, so its weight would have no effect on the
    // model.
    XafsSpectrum flat = withNormalisedCurve([](double) { return 0.0; }, 8900, 9200, 0.2);
    lib.add(flat);
    // A single point leaves nothing to normalise, and the flags set by withNormalisedCurve are
    // missing here.
    XafsSpectrum unread; // does not normalise
    unread.addPoint(9000, 1);
    lib.add(unread);
    XafsSpectrum sample = withNormalisedCurve(mixture({all.at(0), all.at(2)}, {0.45, 0.55}), 8900, 9200, 0.2);
    const LcfResult r = fitLibrary(sample, lib.pointers, 9000);
    QCOMPARE(r.status, LcfResult::Fitted);
    // The skipped references are listed in library order, which the positions below depend on.
    QCOMPARE(r.skipped.size(), 4);
    QCOMPARE(r.skipped.at(0).reference, 1);
    QCOMPARE(r.skipped.at(0).reason, LcfSkip::NoData);
    QCOMPARE(r.skipped.at(1).reference, 3);
    QCOMPARE(r.skipped.at(1).reason, LcfSkip::PartialCoverage);
    QVERIFY(std::fabs(r.skipped.at(1).coverage - 0.3) < 0.01);
    QCOMPARE(r.skipped.at(2).reference, 4);
    QCOMPARE(r.skipped.at(2).reason, LcfSkip::Flat);
    QCOMPARE(r.skipped.at(3).reference, 5);
    QCOMPARE(r.skipped.at(3).reason, LcfSkip::NotNormalised);
    // Only 0 and 2 take part: 2 + 1 combinations.
    QCOMPARE(r.combinations, qsizetype(3));
    QCOMPARE(r.fits.first().references, (QList<int>{0, 2}));
    for (const LcfFit &f : r.fits)
        for (int ref : f.references)
            QVERIFY(ref == 0 || ref == 2);
}

// Checks which side limits the range: the shorter reference in the pair, and the sample's own end,
// less the largest shift, when the first reference is fitted alone.
void TstLcf::partialOverlapFitsOnlyTheCommonRange()
{
    // A reference ending at 9060 eV: its combinations end there (no
    // extrapolation), the others fit the whole range.
    const QList<Curve> all = curves();
    Library lib;
    lib.add(withNormalisedCurve(all.at(0), 8900, 9200, 0.2));
    lib.add(withNormalisedCurve(all.at(1), 8900, 9060, 0.2));
    // The sample ends 1 eV above the range: with shifts up to 3 eV the
    // range ends 3 eV inside its last point.
    XafsSpectrum sample = withNormalisedCurve(mixture({all.at(0), all.at(1)}, {0.5, 0.5}), 8900, 9081, 0.2);
    LcfSettings settings;
    const LcfResult r = fitCombination(sample, lib.pointers, 9000, settings);
    QCOMPARE(r.status, LcfResult::Fitted);
    const LcfFit &fit = r.fits.first();
    // From 8980 eV, 266 steps of 0.3 eV reach 9059.8 and the next would pass 9060. So the grid
    // ends less than one step below the end of the reference.
    QVERIFY(fit.toEv <= 9060.0);
    QVERIFY(fit.toEv > 9060.0 - 0.3);
    QVERIFY(std::fabs(fit.weights.at(0) - 0.5) < 1e-6);
    const LcfResult one = fitCombination(sample, {lib.pointers.at(0)}, 9000, settings);
    // A shift of -3 eV reads the sample at E + 3, so E may go up to 9078 at most. The last grid
    // point is at 9077.8 eV. Going further would need sample values beyond the last point for some
    // of the allowed shifts.
    QVERIFY(one.fits.first().toEv <= 9081.0 - 3.0);
    QVERIFY(one.fits.first().toEv > 9081.0 - 3.0 - 0.3);
}

// The fit range is 8980 to 9080 eV. The second row ends 10 eV below it; the third covers at most
// its last 35 eV, which is too little to fit. The status travels as an int, so the enum needs no
// meta-type of its own.
void TstLcf::sampleThatCannotBeFitted_data()
{
    QTest::addColumn<double>("first");
    QTest::addColumn<double>("last");
    QTest::addColumn<bool>("normalises");
    QTest::addColumn<int>("status");
    QTest::newRow("not normalised") << 8900.0 << 9200.0 << false << int(LcfResult::SampleNotNormalised);
    QTest::newRow("below the range") << 8000.0 << 8970.0 << true << int(LcfResult::SampleNoData);
    QTest::newRow("a third of the range") << 9045.0 << 9200.0 << true << int(LcfResult::SampleNoData);
}

void TstLcf::sampleThatCannotBeFitted()
{
    QFETCH(double, first);
    QFETCH(double, last);
    QFETCH(bool, normalises);
    QFETCH(int, status);
    XafsSpectrum sample = withNormalisedCurve(curves().at(0), first, last, 0.5);
    // Takes back what withNormalisedCurve set up. Clearing the flags alone would not do, since the
    // remaining points could simply be normalised again.
    if (!normalises) {
        sample.normalised = false;
        sample.linesOk = false;
        sample.points.resize(3); // too few points to normalise
    }
    Library lib = libraryOf(curves());
    const LcfResult r = fitLibrary(sample, lib.pointers, 9000);
    QCOMPARE(int(r.status), status);
    QVERIFY(r.fits.isEmpty());
}

// The refusal for too many combinations still reports the count, so a caller can show it; settings
// that make no sense report 0.
void TstLcf::settingsRefused_data()
{
    QTest::addColumn<int>("references");
    QTest::addColumn<int>("maxComponents");
    QTest::addColumn<double>("fitFrom");
    QTest::addColumn<double>("fitTo");
    QTest::addColumn<int>("status");
    QTest::addColumn<qsizetype>("combinations");
    // 300 + 44,850 + 4,455,100 combinations: more than 3,000,000.
    QTest::newRow("too many combinations")
        << 300 << 3 << -20.0 << 80.0 << int(LcfResult::TooManyCombinations) << qsizetype(4500250);
    QTest::newRow("7 components") << 3 << 7 << -20.0 << 80.0 << int(LcfResult::BadSettings) << qsizetype(0);
    QTest::newRow("no components") << 3 << 0 << -20.0 << 80.0 << int(LcfResult::BadSettings) << qsizetype(0);
    QTest::newRow("range upside down") << 3 << 3 << 80.0 << -20.0 << int(LcfResult::BadSettings) << qsizetype(0);
}

void TstLcf::settingsRefused()
{
    QFETCH(int, references);
    QFETCH(int, maxComponents);
    QFETCH(double, fitFrom);
    QFETCH(double, fitTo);
    QFETCH(int, status);
    QFETCH(qsizetype, combinations);
    // One spectrum, many times: the count is what is refused, before any fit.
    XafsSpectrum ref = withNormalisedCurve(curves().at(0), 8900, 9200, 1.0);
    XafsSpectrum sample = withNormalisedCurve(curves().at(1), 8900, 9200, 1.0);
    // The list holds the same pointer again and again, which is enough because the count depends
    // on the length of the list and not on what it points to.
    const QList<XafsSpectrum *> library(references, &ref);
    LcfSettings settings;
    settings.maxComponents = maxComponents;
    settings.fitFrom = fitFrom;
    settings.fitTo = fitTo;
    const LcfResult r = fitLibrary(sample, library, 9000, settings);
    QCOMPARE(int(r.status), status);
    QCOMPARE(r.combinations, combinations);
    QVERIFY(r.fits.isEmpty());
}

// The weights are given over all five curves, with 0 for a curve that is not in the sample, and
// the number of nonzero weights is the expected number of components. Three seeds per mixture make
// the result less dependent on one lucky draw. addRow takes a printf format, hence the doubled
// percent sign.
void TstLcf::componentRule_data()
{
    QTest::addColumn<QList<double>>("weights"); // over the five curves
    QTest::addColumn<double>("noise");
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<int>("components");
    for (unsigned seed = 1; seed <= 3; ++seed) {
        QTest::addRow("two phases, 0.5 %% noise #%u", seed)
            << QList<double>{0.0, 0.3, 0.0, 0.7, 0.0} << 0.005 << seed << 2;
        QTest::addRow("two phases, 0.2 / 0.8, 1 %% noise #%u", seed)
            << QList<double>{0.2, 0.0, 0.0, 0.0, 0.8} << 0.01 << seed << 2;
        QTest::addRow("one phase, 0.5 %% noise #%u", seed)
            << QList<double>{0.0, 0.0, 1.0, 0.0, 0.0} << 0.005 << seed << 1;
        QTest::addRow("three phases, 0.5 %% noise #%u", seed)
            << QList<double>{0.25, 0.0, 0.35, 0.4, 0.0} << 0.005 << seed << 3;
    }
}

// Noise lets a larger combination fit slightly better even when its extra reference is not in the
// sample. The rule has to stop at the true number of components and still not stop too early.
void TstLcf::componentRule()
{
    QFETCH(QList<double>, weights);
    QFETCH(double, noise);
    QFETCH(unsigned, seed);
    QFETCH(int, components);
    const QList<Curve> all = curves();
    // Noisy sample points 0.5 eV apart, with a shift of 0.6 eV.
    XafsSpectrum sample = withNormalisedCurve(mixture(all, weights, {0.6}), 8900, 9200, 0.5, noiseOf(noise, seed));
    Library lib = libraryOf(all);
    const LcfResult r = fitLibrary(sample, lib.pointers, 9000);
    QCOMPARE(r.status, LcfResult::Fitted);
    QCOMPARE(r.chosenComponents, components);
    // The indices are collected in rising order, the order in which a fit lists its references, so
    // the two lists can be compared directly.
    QList<int> truth;
    for (int i = 0; i < weights.size(); ++i)
        if (weights.at(i) > 0)
            truth.append(i);
    const LcfFit &best = r.fits.first();
    QCOMPARE(best.references, truth);
    QVERIFY(std::fabs(best.shift() - 0.6) < 0.1);
    // best.weights has one entry per chosen reference, while the table's weights have one per
    // curve; truth translates between the two. For a truth of {1, 3}, best.weights.at(1) is
    // compared with weights.at(3).
    for (int i = 0; i < truth.size(); ++i)
        QVERIFY(std::fabs(best.weights.at(i) - weights.at(truth.at(i))) < 0.03);
    // The trail: one step per k, the chosen one accepted, the next not.
    QCOMPARE(r.steps.size(), 3);
    // Step k - 1 belongs to k components. Its fit is an index into r.fits, and 0 is the chosen fit
    // at the front.
    QVERIFY(r.steps.at(components - 1).accepted);
    QCOMPARE(r.steps.at(components - 1).fit, 0);
    // With three components, the default maximum, there is no later step that could be rejected.
    if (components < 3)
        QVERIFY(!r.steps.at(components).accepted);
}

void TstLcf::errorsMatchTheScatter()
{
    // The reported errors against the scatter of the weights over noisy
    // copies. The sample's points are 1.2 eV apart, four grid steps: without
    // the oversampling factor the errors would be half the scatter.
    const QList<Curve> parts = {curves().at(0), curves().at(3)};
    Library lib = libraryOf(parts);
    const int copies = 150;
    double sum = 0.0;
    double squares = 0.0;
    double reported = 0.0;
    double oversampling = 0.0;
    for (int c = 0; c < copies; ++c) {
        // Each copy gets a seed of its own, from 100 to 249. One seed for all would repeat the
        // same noise and leave no scatter to measure.
        XafsSpectrum sample =
            withNormalisedCurve(mixture(parts, {0.4, 0.6}, {0.3}), 8900, 9200, 1.2, noiseOf(0.01, 100 + unsigned(c)));
        const LcfResult r = fitCombination(sample, lib.pointers, 9000);
        QCOMPARE(r.status, LcfResult::Fitted);
        const LcfFit &fit = r.fits.first();
        sum += fit.weights.at(0);
        squares += fit.weights.at(0) * fit.weights.at(0);
        reported += fit.weightErrors.at(0);
        // Depends on the spacings and not on the noise, here 1.2 / 0.3 = 4, so keeping the value
        // from the last copy is enough.
        oversampling = fit.oversampling;
        // With the sum fixed they are one error.
        QVERIFY(std::fabs(fit.weightErrors.at(0) - fit.weightErrors.at(1)) <= 1e-9 * fit.weightErrors.at(0));
    }
    QVERIFY(std::fabs(oversampling - 4.0) < 1e-6);
    const double mean = sum / copies;
    // The standard deviation from the running sums: the mean of the squares less the square of the
    // mean.
    const double scatter = std::sqrt(squares / copies - mean * mean);
    const double error = reported / copies;
    // The scatter of 150 copies is itself uncertain by about 6 %, as 1 / sqrt(2 * 150) shows. The
    // limits leave room for that but still catch an error wrong by a factor of two.
    QVERIFY2(error > 0.75 * scatter && error < 1.33 * scatter,
             qPrintable(QStringLiteral("reported %1, scatter %2").arg(error).arg(scatter)));
    // The mean of 150 copies varies about 12 times less than a single weight. Three such
    // deviations are allowed, and 1e-3 more for a small bias.
    QVERIFY(std::fabs(mean - 0.4) < 3 * scatter / std::sqrt(double(copies)) + 1e-3);
}

// The expected values come from special cases with a closed form, so they do not depend on the
// routine under test. For d1 = 2, d2 = 40 and f = 3 the tail is 1.15^-20, about 0.061; for d1 = d2
// = 1 and f = 1 it is 0.5.
void TstLcf::fTail_data()
{
    QTest::addColumn<double>("f");
    QTest::addColumn<double>("d1");
    QTest::addColumn<double>("d2");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance"); // relative
    // d1 = 2: (1 + 2 f / d2)^(-d2 / 2).
    for (double d2 : {5.0, 40.0, 300.0})
        for (double f : {0.5, 3.0, 9.0})
            QTest::addRow("F(2, %g) > %g", d2, f) << f << 2.0 << d2 << std::pow(1 + 2 * f / d2, -d2 / 2) << 1e-9;
    // d1 = d2 = 1: 1 - (2 / pi) atan(sqrt f).
    for (double f : {0.1, 1.0, 30.0})
        QTest::addRow("F(1, 1) > %g", f) << f << 1.0 << 1.0 << 1 - 2 / M_PI * std::atan(std::sqrt(f)) << 1e-9;
    // d1 = 1, d2 large: the chi^2 tail of one degree, erfc(sqrt(f / 2)),
    // the difference falling as 1 / d2.
    QTest::newRow("F(1, 1e7) > 6.635") << 6.635 << 1.0 << 1e7 << std::erfc(std::sqrt(6.635 / 2)) << 1e-5;
    // The whole distribution lies above 0. The tolerance of 0 demands exactly 1.
    QTest::newRow("f = 0") << 0.0 << 1.0 << 10.0 << 1.0 << 0.0;
}

void TstLcf::fTail()
{
    QFETCH(double, f);
    QFETCH(double, d1);
    QFETCH(double, d2);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const double p = fDistributionTail(f, d1, d2);
    // The tolerance scales with the expected value, so small tails are held to the same number of
    // digits as large ones. F(2, 300) > 9, for example, is only about 1.6e-4.
    QVERIFY2(std::fabs(p - expected) <= tolerance * expected,
             qPrintable(QStringLiteral("%1 vs %2").arg(p, 0, 'g', 12).arg(expected, 0, 'g', 12)));
}

// Checks that the curves returned for display belong to the fit: same number of points, same shift
// and the same chi^2. The true shift is -1 eV, so the energies start near 8981 and not at 8980.
void TstLcf::curvesOfAFit()
{
    const QList<Curve> parts = curves().mid(0, 2);
    const Curve truth = mixture(parts, {0.25, 0.75}, {-1.0});
    XafsSpectrum sample = withNormalisedCurve(truth, 8900, 9200, 0.2);
    Library lib = libraryOf(parts);
    const LcfResult r = fitCombination(sample, lib.pointers, 9000);
    const LcfFit &fit = r.fits.first();
    const LcfCurves c = lcfCurves(sample, lib.pointers, fit);
    QCOMPARE(c.energies.size(), fit.points);
    QCOMPARE(c.components.size(), 2);
    // At the sample's energies E = grid - shift; the fit is the sum of the
    // weighted references at E + shift.
    QVERIFY(std::fabs(c.energies.first() - (fit.fromEv - fit.shift())) < 1e-9);
    double chi = 0.0;
    for (int q = 0; q < c.energies.size(); ++q) {
        // The components already contain their weights, so they add up to the fit as they are.
        QVERIFY(std::fabs(c.fit.at(q) - c.components.at(0).at(q) - c.components.at(1).at(q)) < 1e-12);
        QVERIFY(std::fabs(c.residual.at(q) - (c.data.at(q) - c.fit.at(q))) < 1e-15);
        // The data are interpolated from the sample's points, so they agree with the analytic
        // curve only to within the interpolation error.
        QVERIFY(std::fabs(c.data.at(q) - truth(c.energies.at(q))) < 2e-3);
        chi += c.residual.at(q) * c.residual.at(q);
    }
    QVERIFY(std::fabs(chi - fit.chiSquare) < 1e-9 * (1 + chi));
}

void TstLcf::refusedBeforeAnythingIsRead()
{
    // 2,000 references at K = 3: refused by the count alone. Neither the
    // sample (which could not be normalised) nor a reference is touched,
    // and no table is made.
    XafsSpectrum ref = makeEdgeSpectrum(SyntheticEdge());
    // Leaves the spectrum ready for normalising but not yet normalised, so the last check of this
    // test can tell whether the fit has touched it.
    ref.setEdgeWindow(9000, 100, 100);
    XafsSpectrum sample; // no points
    const QList<XafsSpectrum *> library(2000, &ref);
    const LcfResult r = fitLibrary(sample, library, 9000);
    QCOMPARE(r.status, LcfResult::TooManyCombinations);
    // The terms are the single references, pairs and triples of 2,000. Their sum, 1,333,335,000,
    // still fits a 32-bit int, so adding the literals before the conversion does not overflow.
    QCOMPARE(r.combinations, qsizetype(2000 + 1999000 + 1331334000));
    QCOMPARE(r.combinations, lcfCombinationCount(2000, 3));
    QCOMPARE(r.tableBytes, qsizetype(0));
    QVERIFY(!ref.normalised);
}

// The two rows for K = 2 differ in groupReferences, so the bound on memory is checked with and
// without the comparison of the references with each other.
void TstLcf::memoryLinearInTheLibrary_data()
{
    QTest::addColumn<int>("components");
    QTest::addColumn<bool>("grouped");
    QTest::newRow("K = 1") << 1 << true;
    QTest::newRow("K = 2") << 2 << true;
    QTest::newRow("K = 2, no report") << 2 << false;
}

void TstLcf::memoryLinearInTheLibrary()
{
    QFETCH(int, components);
    QFETCH(bool, grouped);
    // Distinct references (edge, white line and width vary with i); the
    // engine's own count of what its tables hold, at 400 and 800.
    const auto reference = [](int i) {
        return [i](double e) {
            const double at = 8998 + 4.0 * std::fmod(i * 0.618034, 1.0);
            return logistic(e, at, 1.0 + std::fmod(i * 0.414214, 1.0)) +
                (0.1 + 0.5 * std::fmod(i * 0.236068, 1.0)) * gauss(e, at + 4, 2.5);
        };
    };
    LcfSettings settings;
    settings.maxComponents = components;
    settings.groupReferences = grouped;
    settings.fitTo = 30;
    // A single shift keeps the tables small and the count simple, as tables made per shift would
    // grow with the number of shifts.
    settings.maxShift = 0;
    XafsSpectrum sample = withNormalisedCurve(mixture({reference(3), reference(7)}, {0.4, 0.6}), 8950, 9050, 0.5);
    QList<qsizetype> bytes;
    for (int n : {400, 800}) {
        Library lib;
        for (int i = 0; i < n; ++i)
            lib.add(withNormalisedCurve(reference(i), 8950, 9050, 0.5));
        const LcfResult r = fitLibrary(sample, lib.pointers, 9000, settings);
        QCOMPARE(r.status, LcfResult::Fitted);
        bytes.append(r.tableBytes);
    }
    // Per reference: its grid values and slope and its products with the
    // sample (168 points, one shift): a few kB, whatever the library.
    QVERIFY2(bytes.at(1) < 2.1 * bytes.at(0), qPrintable(QStringLiteral("%1 -> %2").arg(bytes.at(0)).arg(bytes.at(1))));
    // The ratio alone would also pass for tables that are linear but huge, so this caps them at 4
    // kB per reference.
    QVERIFY2(bytes.at(1) < 800 * 4096, qPrintable(QString::number(bytes.at(1))));
}

void TstLcf::errorsCoverTheTruth()
{
    // Mixtures of two raw edge spectra with 0.5 % noise, normalised here
    // (so the noise reaches the weights through the edge step and the
    // lines, too): the truth within the reported 1 sigma in about 68 % of
    // the copies, within 2 sigma in about 95 % (with the spacing of the
    // points alone, about a third and a half).
    SyntheticEdge a;
    a.peakAt = 9004;
    a.peakHeight = 0.5;
    a.peakWidth = 3;
    SyntheticEdge b;
    b.edge = 9002.5;
    b.stepWidth = 2.5;
    b.peakAt = 9015;
    b.peakHeight = 0.3;
    b.wiggle = 0.05;
    Library lib;
    for (const SyntheticEdge &p : {a, b}) {
        XafsSpectrum s = makeEdgeSpectrum(p);
        s.setEdgeWindow(9000, 100, 100);
        // The library gets the spectrum before it is normalised, so the normalisation is left to
        // the fit, as it is for the sample.
        lib.add(s);
    }
    const XafsSpectrum ra = makeEdgeSpectrum(a);
    const XafsSpectrum rb = makeEdgeSpectrum(b);
    std::mt19937_64 rng(7);
    std::normal_distribution<double> noise(0.0, 0.005);
    const int copies = 120;
    int within1 = 0;
    int within2 = 0;
    for (int c = 0; c < copies; ++c) {
        XafsSpectrum sample;
        // Point k of both spectra is added under the energy of the first, which relies on
        // makeEdgeSpectrum giving both the same energies. The noise is drawn once per mixed point.
        for (qsizetype k = 0; k < ra.points.size(); ++k)
            sample.addPoint(ra.points.at(k).x(), 0.35 * ra.points.at(k).y() + 0.65 * rb.points.at(k).y() + noise(rng));
        sample.valid = true;
        sample.setEdgeWindow(9000, 100, 100);
        const LcfResult r = fitCombination(sample, lib.pointers, 9000);
        QCOMPARE(r.status, LcfResult::Fitted);
        const LcfFit &fit = r.fits.first();
        const double d = std::fabs(fit.weights.at(0) - 0.35);
        // The 2 sigma count includes the copies already counted within 1 sigma.
        within1 += d <= fit.weightErrors.at(0) ? 1 : 0;
        within2 += d <= 2 * fit.weightErrors.at(0) ? 1 : 0;
    }
    const QString figures = QStringLiteral("%1 and %2 of %3").arg(within1).arg(within2).arg(copies);
    // For 120 copies the limits are 66 and 98 around the 82 expected at 68 %, about three standard
    // deviations of such a count to either side. The upper limit matters too: errors that are far
    // too large would also cover the truth.
    QVERIFY2(within1 >= 0.55 * copies && within1 <= 0.82 * copies, qPrintable(figures));
    QVERIFY2(within2 >= 0.83 * copies, qPrintable(figures));
}

// The rows vary the copy in two ways. A shift of up to 4 eV still groups it with its original, and
// 4 eV is noted as another calibration, while 8 eV keeps them apart. A small difference in shape
// is ignored when the sample's noise hides it and separates the two when there is no noise.
void TstLcf::libraryReport_data()
{
    QTest::addColumn<double>("shift");      // of the copy of curve 1, eV
    QTest::addColumn<double>("difference"); // added to it: a fraction of curve 4's white line
    QTest::addColumn<double>("noise");      // of the sample
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<bool>("recalibrated");
    QTest::newRow("identical") << 0.0 << 0.0 << 0.0 << true << false;
    QTest::newRow("2 eV apart") << 2.0 << 0.0 << 0.0 << true << false;
    QTest::newRow("4 eV apart: another calibration") << 4.0 << 0.0 << 0.0 << true << true;
    QTest::newRow("8 eV apart") << 8.0 << 0.0 << 0.0 << false << false;
    QTest::newRow("0.3 % apart, 1 % noise") << 0.0 << 0.006 << 0.01 << true << false;
    QTest::newRow("0.3 % apart, no noise") << 0.0 << 0.006 << 0.0 << false << false;
}

void TstLcf::libraryReport()
{
    QFETCH(double, shift);
    QFETCH(double, difference);
    QFETCH(double, noise);
    QFETCH(bool, grouped);
    QFETCH(bool, recalibrated);
    // The library: curves 0 .. 3 and a copy of curve 1 as reference 4; the
    // sample is 0.4 of curve 1 and 0.6 of curve 3.
    QList<Curve> all = curves().mid(0, 4);
    const Curve one = all.at(1);
    // Reading the original at e - shift moves its features up by shift eV. The added peak changes
    // the shape, which no shift can undo.
    all.append([one, shift, difference](double e) { return one(e - shift) + difference * gauss(e, 9010, 2); });
    Library lib = libraryOf(all);
    XafsSpectrum sample = withNormalisedCurve(mixture({all.at(1), all.at(3)}, {0.4, 0.6}), 8900, 9200, 0.5,
                                              noise > 0 ? noiseOf(noise, 3) : Curve());
    const LcfResult r = fitLibrary(sample, lib.pointers, 9000);
    QCOMPARE(r.status, LcfResult::Fitted);
    QVERIFY(r.report.made);
    QCOMPARE(r.report.groups.size(), grouped ? 1 : 0);
    // A grouped reference is represented by index 1, the first member of its group; one outside
    // any group represents itself.
    QCOMPARE(r.report.groupOf(4), grouped ? 1 : 4);
    // The chosen fit holds curve 1 or, only when grouped, its copy.
    const LcfFit &best = r.fits.first();
    QCOMPARE(best.components(), 2);
    // Mapping through groupOf accepts the copy in place of curve 1. If the fit chose references 3
    // and 4, they map to 3 and 1, which is why the list is sorted before it is compared.
    QList<int> chosen = {r.report.groupOf(best.references.at(0)), r.report.groupOf(best.references.at(1))};
    std::sort(chosen.begin(), chosen.end());
    QCOMPARE(chosen, QList<int>({1, 3}));
    // Without a group there is nothing further to check, and taking the first group below would
    // read from an empty list.
    if (!grouped)
        return;
    for (const LcfFit &fit : r.fits)
        QVERIFY(!(fit.references.contains(1) && fit.references.contains(4))); // one choice
    const LcfGroup &g = r.report.groups.first();
    QCOMPARE(g.members, QList<int>({1, 4}));
    QCOMPARE(g.recalibrated, recalibrated);
    // The copy matches curve 1 read 'shift' eV higher.
    QVERIFY2(std::fabs(g.shifts.at(1) + shift) < 0.15, qPrintable(QString::number(g.shifts.at(1))));
}

// Reference 4 can be replaced by 0.3 of reference 0 and 0.7 of reference 2 without changing the
// model. A fit with all three could therefore trade weight between them freely, and its weights
// would mean nothing.
void TstLcf::mixtureOfOthersNoted()
{
    // Reference 4 is 0.3 of curve 0 and 0.7 of curve 2: noted, and no
    // combination holds all three.
    QList<Curve> all = curves().mid(0, 4);
    all.append(mixture({all.at(0), all.at(2)}, {0.3, 0.7}));
    Library lib = libraryOf(all);
    XafsSpectrum sample = withNormalisedCurve(mixture({all.at(1), all.at(3)}, {0.5, 0.5}), 8900, 9200, 0.5,
                                              noiseOf(0.003, 5));
    const LcfResult r = fitLibrary(sample, lib.pointers, 9000);
    QCOMPARE(r.status, LcfResult::Fitted);
    QVERIFY(r.report.mixturesChecked);
    QCOMPARE(r.report.mixtures.size(), 1);
    const LcfMixtureNote &note = r.report.mixtures.first();
    QCOMPARE(note.reference, 4);
    QCOMPARE(QList<int>({note.first, note.second}), QList<int>({0, 2}));
    // The noted weight belongs to the first of the two references; the second has the rest, 0.7.
    QVERIFY(std::fabs(note.weight - 0.3) < 0.02);
    for (const LcfFit &fit : r.fits)
        QVERIFY(!(fit.references.contains(0) && fit.references.contains(2) && fit.references.contains(4)));
}

void TstLcf::progressAndCancel()
{
    Library lib = libraryOf(curves());
    XafsSpectrum sample = withNormalisedCurve(mixture(curves(), {0.5, 0.5, 0, 0, 0}), 8900, 9200, 0.5);
    QList<qsizetype> seen;
    qsizetype total = 0;
    LcfControl control;
    // The callback writes to locals by reference, so control must not be used after this function
    // ends.
    control.progress = [&](qsizetype done, qsizetype all) {
        seen.append(done);
        total = all;
    };
    const LcfResult r = fitLibrary(sample, lib.pointers, 9000, LcfSettings(), control);
    QCOMPARE(r.status, LcfResult::Fitted);
    QCOMPARE(total, qsizetype(5 + 10 + 10));
    QVERIFY(!seen.isEmpty());
    QCOMPARE(seen.last(), total);
    // Progress may repeat a value but must not go backwards.
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));

    // The flag is set before the call, so the run has to notice it without any help from the
    // progress callback, and no partial list of fits may come back.
    std::atomic<bool> stop(true);
    control.cancel = &stop;
    const LcfResult stopped = fitLibrary(sample, lib.pointers, 9000, LcfSettings(), control);
    QCOMPARE(stopped.status, LcfResult::Cancelled);
    QVERIFY(stopped.fits.isEmpty());
}

void TstLcf::cancelAfterTheLastCombination()
{
    // A stop that comes once every combination is scored still stops the
    // full fits and the error estimates after it.
    Library lib = libraryOf(curves());
    XafsSpectrum sample = withNormalisedCurve(mixture(curves(), {0.5, 0.5, 0, 0, 0}), 8900, 9200, 0.5);
    std::atomic<bool> stop(false);
    LcfControl control;
    control.cancel = &stop;
    // The stop is raised from inside the run, in the progress call that reports all 25
    // combinations as done. This reaches the stage after the scoring without depending on timing.
    control.progress = [&](qsizetype done, qsizetype all) {
        if (done == all)
            stop = true;
    };
    const LcfResult r = fitLibrary(sample, lib.pointers, 9000, LcfSettings(), control);
    // Confirms that the last progress call did come; otherwise the case described above would not
    // have been reached.
    QVERIFY(stop);
    QCOMPARE(r.status, LcfResult::Cancelled);
    QVERIFY(r.fits.isEmpty());
}

// Fits one noisy sample twice, with the default limit and with a limit of three. The noise is
// already fixed in the sample, so both runs see the same data and the shorter list can be compared
// with the longer one.
void TstLcf::keptFitsBounded()
{
    Library lib = libraryOf(curves());
    XafsSpectrum sample = withNormalisedCurve(mixture(curves(), {0.2, 0.3, 0, 0.5, 0}), 8900, 9200, 0.5,
                                              noiseOf(0.003, 9));
    LcfSettings settings;
    const LcfResult all = fitLibrary(sample, lib.pointers, 9000, settings);
    settings.keptFits = 3;
    const LcfResult few = fitLibrary(sample, lib.pointers, 9000, settings);
    // The limit has to cut something off, or the checks below would prove nothing.
    QVERIFY(all.fits.size() > 3);
    // The three best, and every fit a step of the rule names.
    QVERIFY(few.fits.size() >= 3 && few.fits.size() <= 3 + few.steps.size());
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(few.fits.at(i).references, all.fits.at(i).references);
        QCOMPARE(few.fits.at(i).weights, all.fits.at(i).weights);
    }
    // A step refers to its fit by position, so shortening the list must keep that fit and leave
    // the index pointing to it. A negative index means that the step names no fit.
    for (const LcfStep &step : few.steps)
        if (step.fit >= 0)
            QCOMPARE(few.fits.at(step.fit).components(), step.components);
}

// Runs the slots without creating an application object, since nothing here needs an event loop or
// a window.
QTEST_APPLESS_MAIN(TstLcf)
#include "tst_lcf.moc"
