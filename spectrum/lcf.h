// Linear-combination fitting (LCF): a sample's normalised curve as a
// weighted sum of reference curves,
//
//     sample(E) ~ sum_i w_i ref_i(E + delta),
//
// with non-negative weights (fractions of the absorbing element, summing to
// one unless the sum is left free) and an energy shift delta within a bound,
// common to the references or one per reference. delta is a shift in the
// sense of a spectrum's own shift: a reference read at E + delta is one
// whose shift is delta. A sample whose features lie 1 eV below the
// references' gets delta = +1.
//
// Every combination of 1 .. K references of a library is fitted, each as
// the small linear problem it is: the weights by non-negative least squares
// with the sum as an equality (an active-set method on the k x k normal
// equations), the common shift by a scan of the shifts on a 0.1 eV lattice
// with the parabola through the best one and its neighbours, and one
// direct fit at the shift found. The normal equations of every combination
// and lattice shift come from running sums over the grid, so that a
// combination costs a few dozen k x k solves, not a pass over the data.
//
// The fit uses the grid start, start + step, ... (step 0.3 eV) from
// edge + fitFrom to edge + fitTo, in the references' energies, and only
// where the sample (for every shift within the bound) and every reference
// of the combination have measured points: nothing is extrapolated.
//
// Statistics, with residuals r on the n grid points fitted and p free
// parameters (the weights, one less with the sum fixed, and each shift
// fitted):
//   R-factor   sum r^2 / sum sample^2
//   chi^2      sum r^2 (unit uncertainty on the normalised curve)
//   f          the oversampling of the grid: the median spacing of the
//              sample's own points in the fit range over the grid step, at
//              least 1. Interpolated grid points between two measured ones
//              are not independent; n / f is the number of independent
//              points.
//   reduced    chi^2 / (n - f p), i.e. (chi^2 / f) / (n / f - p): the
//              residual variance per independent point.
//   errors     square roots of the diagonal of
//              chi^2 / (n - L p) * L * (J^T J)^-1, J the Jacobian of the
//              model in the weights and shifts on the grid (with the sum
//              fixed, the covariance projected on the plane sum w = 1), L
//              the residual's correlation length (below).
//
// How many components: the best admissible fit with k components (every
// fraction w_i / sum w at least minWeight, default 0.05) is replaced by the
// best admissible fit with k + 1 only when the Hamilton test (an F-test on
// chi^2 for the one added parameter, with n / f - p degrees of freedom)
// rejects the k-component fit at the level `significance` (default 0.01).
// The first k that is not replaced is chosen.
//
// Weight errors: the covariance of weights and shift from the Jacobian,
// scaled by the residual variance and by the residual's correlation length
// L: the integrated autocorrelation 1 + 2 sum_k rho_k of the residual on
// the grid, summed over the lags up to the first one whose correlation is
// not positive (at least f). Interpolated points and a smooth misfit (a
// normalisation that differs from the references') make neighbouring
// residuals alike; n / L is then the number of independent points, and the
// errors cover the truth as stated (LcfErrorMethod::Spacing keeps the
// oversampling f alone).
//
// Memory and work: the combinations are counted before anything is
// allocated, and more than kLcfMaxCombinations are refused at once. The
// tables hold, per reference, its values and slope on the grid and its
// products with the sample at every lattice shift; the products of pairs of
// references are held for the whole library only with K >= 3 (where the
// count limit keeps the library small), and for K = 2 one row at a time.
// The combinations are streamed: each is scored from the tables (the
// lattice scan and the parabola through its best point), and only the best
// few are kept and then fitted in full (the direct fit at the vertex,
// errors, statistics). So memory grows linearly with the library, not with
// the number of combinations (LcfResult::tableBytes counts it).
//
// Library report (LcfSettings::groupReferences): references that the
// sample's noise cannot tell apart. Two references are one group when one,
// read at a shift within calibrationShift, differs from the other by no
// more than the noise (RMS over the fit range); a group whose members need
// a shift above the fit's own bound is "the same material at another
// calibration". A reference that a mixture of two others matches within
// the noise is noted too. The component rule takes a group as one choice
// (a combination never holds two members of one group, nor a reference
// together with the two that make it up), and a fit's component names its
// group. The sample's noise: the spread of its points about the line
// through their neighbours, robustly (the median), in the fit range.
//
// Qt Core only; the window and kestix-xafs call the same functions.
#pragma once

#include "spectrum/spectrum.h"

#include <QList>

#include <atomic>
#include <functional>

// How the weight errors are scaled (see above).
enum class LcfErrorMethod {
    Correlation, // by the residual's correlation length L
    Spacing      // by the oversampling f of the grid alone
};

// Settings of a fit. The defaults are those of kestix-xafs lcf and the window.
struct LcfSettings
{
    double fitFrom = -20.0;         // eV relative to the edge energy
    double fitTo = 80.0;            // eV relative to the edge energy
    double gridStep = 0.3;          // eV
    int maxComponents = 3;          // K: combinations of 1 .. K references
    bool sumToOne = true;           // false: weights free (non-negative), their sum reported
    double maxShift = 3.0;          // bound on |delta|, eV; 0: no shift fitted
    bool shiftPerReference = false; // one shift per reference instead of a common one
    double minWeight = 0.05;        // smallest fraction of an admissible component
    double significance = 0.01;     // level of the Hamilton test
    int keptFits = 100;             // ranked fits the result keeps (the chosen first)
    LcfErrorMethod errors = LcfErrorMethod::Correlation;
    int bootstrapCopies = 32;       // noisy copies of the sample for the errors (Correlation)
    bool groupReferences = true;    // library report; a group is one choice
    double calibrationShift = 5.0;  // eV: the largest shift between members of a group
};

// Progress and cancelling of a fit that runs on a worker thread. Both are
// optional; progress is called on the fitting thread, often enough for a
// progress line (about every 1 % of the combinations, and at the end).
struct LcfControl
{
    std::function<void(qsizetype done, qsizetype total)> progress;
    const std::atomic<bool> *cancel = nullptr; // set to stop: the result is Cancelled
};

// The most components a fit can have.
constexpr int kLcfMaxComponents = 6;
// The most combinations one search fits; the count is over the references
// given, made before anything else.
constexpr qsizetype kLcfMaxCombinations = 3000000;
// The largest library whose references are checked against mixtures of two
// others (the check is cubic in the library).
constexpr int kLcfMixtureCheckLimit = 300;
// A reference (or, for every shift within the bound, the sample) must
// cover at least this part of the fit range.
constexpr double kLcfMinCoverage = 0.5;
// The lattice of shifts scanned, eV.
constexpr double kLcfShiftLattice = 0.1;

// One fitted combination.
struct LcfFit
{
    QList<int> references; // indices into the library, ascending
    QList<double> weights; // one per reference
    QList<double> weightErrors;
    QList<double> shifts; // one common shift, or one per reference (eV)
    QList<double> shiftErrors;
    double weightSum = 0.0;
    double rFactor = 0.0;
    double chiSquare = 0.0;
    double reducedChiSquare = 0.0;
    int points = 0;            // grid points fitted
    double oversampling = 1.0; // f
    double correlationLength = 1.0; // L, in grid points (the errors' scale)
    int parameters = 0;        // p
    double fromEv = 0.0;       // first and last grid energy fitted (references' energies)
    double toEv = 0.0;
    double gridStep = 0.3;          // eV between the grid points
    bool shiftPerReference = false; // shifts holds one per reference (the sample read unshifted)
    bool admissible = false;        // every fraction at least minWeight
    bool atBound = false;           // a shift is the bound itself

    int components() const { return int(references.size()); }
    // The common shift (the first), 0 when none.
    double shift() const { return shifts.isEmpty() ? 0.0 : shifts.first(); }
};

// A reference that takes no part, and why.
struct LcfSkip
{
    enum Reason {
        NotNormalised,   // its normalisation failed
        NoData,          // no measured point in the fit range
        PartialCoverage, // its points cover less than kLcfMinCoverage of the fit range
        NotFinite,       // a value that is not finite in the fit range
        Flat             // zero all over the fit range
    };
    int reference = -1;
    Reason reason = NotNormalised;
    double coverage = 0.0; // part of the fit range covered (PartialCoverage)
};

// One step of the component rule: the best admissible fit with k components
// and the test against the chosen fit with k - 1.
struct LcfStep
{
    int components = 0;
    int fit = -1;        // index into LcfResult::fits, -1 when there is none
    double pValue = 1.0; // Hamilton test against k - 1 (1 for k = 1)
    bool accepted = false;
};

// References that the sample cannot tell apart (see above). Indices are
// into the library.
struct LcfGroup
{
    QList<int> members;   // ascending
    QList<double> shifts; // eV: member i matches the first read at E + shifts[i]
    QList<double> rms;    // RMS difference from the first at that shift
    bool recalibrated = false; // a member needs a shift above the fit's bound
};

// A reference that a mixture of two others matches within the noise.
struct LcfMixtureNote
{
    int reference = -1;
    int first = -1;
    int second = -1;
    double weight = 0.0; // of `first`; `second` has 1 - weight
    double rms = 0.0;
};

struct LcfLibraryReport
{
    bool made = false;
    double noise = 0.0; // the sample's noise, the threshold (normalised units)
    QList<LcfGroup> groups;          // with two members or more
    QList<LcfMixtureNote> mixtures;
    bool mixturesChecked = false; // false for a library above kLcfMixtureCheckLimit
    QList<int> groupIndex;        // per library reference: its group, or -1

    // The first member of the reference's group, or the reference itself.
    int groupOf(int reference) const
    {
        const int g = groupIndex.value(reference, -1);
        return g < 0 ? reference : groups.at(g).members.first();
    }
};

struct LcfResult
{
    enum Status {
        Fitted, // fits holds the ranking
        SampleNotNormalised,
        SampleNoData,        // the sample covers too little of the fit range, or is not finite there
        NoReferences,        // no reference can take part
        TooManyCombinations, // more than kLcfMaxCombinations
        BadSettings,         // empty fit range, step or components out of range
        Cancelled            // LcfControl::cancel was set
    };
    Status status = BadSettings;
    double edgeEnergy = 0.0;
    double sampleCoverage = 0.0; // part of the fit range the sample covers
    QList<LcfFit> fits;          // the chosen fit first, then the others by reduced chi^2
    int chosenComponents = 0;
    QList<LcfStep> steps;       // k = 1 .. K
    QList<LcfSkip> skipped;     // in library order
    qsizetype combinations = 0; // combinations counted (refused), or tried
    LcfLibraryReport report;
    qsizetype tableBytes = 0; // what the tables of the fit held at most
};

// Fits every combination of 1 .. maxComponents references of `library` to
// the sample and ranks them; the grid is centred on `edgeEnergy`. Copies
// each spectrum's shift into its normalised copy and normalises it. A
// combination whose best weights leave a reference at zero is that smaller
// combination, listed already, and one whose references are linearly
// dependent has no unique weights: neither is ranked.
LcfResult fitLibrary(XafsSpectrum &sample, const QList<XafsSpectrum *> &library, double edgeEnergy,
                     const LcfSettings &settings = LcfSettings(), const LcfControl &control = LcfControl());

// The number of combinations fitLibrary counts for `references` references
// (saturating far above the limit).
qsizetype lcfCombinationCount(qsizetype references, int maxComponents);

// Fits the one combination of all references of `library` (status and
// skipped as fitLibrary; fits holds the one fit, whose weights may be 0).
LcfResult fitCombination(XafsSpectrum &sample, const QList<XafsSpectrum *> &library, double edgeEnergy,
                         const LcfSettings &settings = LcfSettings());

// The curves of a fit on its grid points, at the sample's energies E
// (the grid energy minus the common shift): the sample, the fit, the
// residual (sample - fit) and each weighted component w_i ref_i(E + delta_i).
struct LcfCurves
{
    QList<double> energies;
    QList<double> data;
    QList<double> fit;
    QList<double> residual;
    QList<QList<double>> components;
};

LcfCurves lcfCurves(XafsSpectrum &sample, const QList<XafsSpectrum *> &library, const LcfFit &fit);

// The probability that an F-distributed variable with d1 and d2 degrees of
// freedom exceeds f (1 for f <= 0).
double fDistributionTail(double f, double d1, double d2);

// The regularised incomplete beta function I_x(a, b), a, b > 0, 0 <= x <= 1.
double incompleteBeta(double x, double a, double b);

// Minimises 1/2 w^T G w - c^T w over w >= 0 (and sum w = 1 with sumToOne)
// for a symmetric positive definite k x k matrix G (row-major, k <=
// kLcfMaxComponents). False when a set of columns the method needs is
// linearly dependent; w is then unusable.
bool nonNegativeWeights(int k, const double *g, const double *c, bool sumToOne, double *w);
