// Similarity ranking of spectra against a target: each normalised curve is
// sampled on a common energy grid around the edge and compared with the
// target's as a vector; the angle between the two (degrees, 0 for the same
// shape) orders them. The viewer gathers the shown works, calls
// compareSpectra and writes angles, ranks and selections into the works.
#pragma once

#include "spectrum/spectrum.h"

#include <QList>
#include <QString>

#include <cmath>

// Energies start, start + 0.3, start + 0.6, ... (by repeated addition)
// while not above end, with start = edge - before and end = edge + after.
// Empty when start > end. Ends early, as a guard, when adding 0.3 no longer
// changes the energy or after 4,194,304 points.
QList<double> comparisonGrid(double edgeEnergy, double before, double after);

// Writes s.valueAt(grid[k] + s.dx) into out[k] for every grid energy.
void sampleOnGrid(const Spectrum &s, const QList<double> &grid, double *out);

// Each pair is compared only over the grid energies where both the target
// and the other spectrum (each at its own shift) have measured points: the
// energies from the larger of their first points to the smaller of their
// last ones, never on values extrapolated beyond a spectrum's ends. Where
// every spectrum covers the whole grid this is the whole grid, and the
// results are those of the plain comparison on it.
//
// A pair whose overlap is too small to mean anything is not ranked: the
// overlap must hold at least kMinOverlapPoints grid energies (10 eV at
// 0.3 eV, an edge and its first feature) and at least kMinOverlapFraction
// of the grid energies where the target has data (a quarter: of the default
// window of -50 .. +150 eV, 50 eV, while a short XANES scan of -30 .. +50 eV
// still covers 40 % of it).
constexpr int kMinOverlapPoints = 34;
constexpr double kMinOverlapFraction = 0.25;

// The grid energies of `grid` inside the measured range of `s` at its
// shift (s.minX - s.dx .. s.maxX - s.dx), as the index range [from, to);
// from == to when there are none. `margin` (eV) narrows the range at both
// ends.
struct GridRange
{
    qsizetype from = 0;
    qsizetype to = 0;
    qsizetype size() const { return to > from ? to - from : 0; }
};
GridRange coveredRange(const Spectrum &s, const QList<double> &grid, double margin = 0.0);

// The part of both ranges.
GridRange overlapOf(const GridRange &a, const GridRange &b);

// Whether an overlap of `overlap` grid energies is enough to compare on,
// when the target has data at `targetPoints` of them.
bool overlapSuffices(qsizetype overlap, qsizetype targetPoints);

// One ranked spectrum: its position in the list given to compareSpectra,
// its angle to the target in degrees, and the grid energies it was
// compared on (indices into the grid, [overlapFrom, overlapTo)).
struct SpectrumRank
{
    int position = -1;
    double angle = 0.0;
    qsizetype overlapFrom = 0;
    qsizetype overlapTo = 0;
};

// A spectrum that got no rank, and why.
struct RankSkip
{
    enum Reason {
        NotNormalised, // it does not normalise
        AbnormalNorm,  // its norm on the overlap is <= 0 (see norm)
        OutsideWindow  // too little overlap with the target in the window (see overlap)
    };
    int position = -1;
    Reason reason = NotNormalised;
    double norm = 0.0;     // its norm on the overlap, for AbnormalNorm
    qsizetype overlap = 0; // grid energies both have data at, for OutsideWindow
};

// The reason as the command-line tool and the window show it: "not
// normalised", "abnormal norm 0", "no data in the comparison window" (no
// overlap at all) or "too little data in the comparison window (12 of 667
// points)".
QString rankSkipText(const RankSkip &skip, qsizetype targetPoints);

struct SpectrumComparison
{
    enum Status {
        Ranked,              // ranking and skipped are filled
        TargetNotNormalised, // nothing was measured
        TargetNormAbnormal,  // the target's grid norm is <= 0 (see targetNorm)
        TargetOutsideWindow  // the target has data at fewer than kMinOverlapPoints grid energies
    };
    Status status = TargetNotNormalised;
    double targetNorm = 0.0;     // the target's norm where it has data on the grid
    qsizetype targetPoints = 0;  // grid energies where the target has data
    QList<SpectrumRank> ranking; // ascending by angle (selection sort)
    QList<RankSkip> skipped;     // in list order
};

// What two curves sampled on the grid are compared by.
enum class SimilarityMetric {
    // The angle between the two vectors of samples (the default).
    Angle,
    // The angle between the centred vectors (each minus its mean on the
    // grid): acos of their correlation coefficient. The flat post-edge near
    // 1 that every normalised curve shares adds nothing to it, so it weighs
    // the shape of the edge and its features; 0 for the same shape, 90 for
    // no correlation. Norms reported (targetNorm, RankSkip::norm) are those
    // of the centred vectors.
    Pearson
};

// Compares every spectrum of `shown` except shown[target] with the target
// on `grid` by `metric`. Copies each spectrum's dx into its norm and
// normalises it (so the spectra change as they would in the viewer).
SpectrumComparison compareSpectra(const QList<XafsSpectrum *> &shown, int target, const QList<double> &grid,
                                  SimilarityMetric metric = SimilarityMetric::Angle);

// Subtracts the mean of the n values from each of them.
void centre(double *values, qsizetype n);

// acos(dot / normQ / normT) in degrees, the cosine clamped to [-1, 1]:
// exactly 0 when it is 1 or above. NaN only when the cosine is NaN (a NaN
// on the grid).
double angleBetween(double dot, double normQ, double normT);

// The order of the ranking: a smaller angle first, a NaN angle after every
// number.
inline bool ranksBefore(double angle, double other)
{
    return angle < other || (!std::isnan(angle) && std::isnan(other));
}

// Selection sort by ranksBefore: for each position the first entry that
// ranks before all others from there on is swapped in.
void sortByAngle(QList<SpectrumRank> &ranking);

// Which ranked entries get their multi-select box checked: the first
// topRankLimit ones when selTopRanks, and those with angle <= simThLimit
// when selSimTh.
QList<bool> rankSelection(const QList<SpectrumRank> &ranking, bool selTopRanks, int topRankLimit, bool selSimTh,
                          double simThLimit);

// The similarity text of an angle: printf "%4.3lf".
QString formatAngle(double angle);
