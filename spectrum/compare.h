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

// One ranked spectrum: its position in the list given to compareSpectra
// and its angle to the target in degrees.
struct SpectrumRank
{
    int position = -1;
    double angle = 0.0;
};

// A spectrum that got no rank, and why.
struct RankSkip
{
    enum Reason { NotNormalised, AbnormalNorm };
    int position = -1;
    Reason reason = NotNormalised;
    double norm = 0.0;        // its grid norm, for AbnormalNorm
};

struct SpectrumComparison
{
    enum Status {
        Ranked,                // ranking and skipped are filled
        TargetNotNormalised,   // nothing was measured
        TargetNormAbnormal     // the target's grid norm is <= 0 (see targetNorm)
    };
    Status status = TargetNotNormalised;
    double targetNorm = 0.0;
    QList<SpectrumRank> ranking;   // ascending by angle (selection sort)
    QList<RankSkip> skipped;       // in list order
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
QList<bool> rankSelection(const QList<SpectrumRank> &ranking, bool selTopRanks, int topRankLimit,
                          bool selSimTh, double simThLimit);

// The similarity text of an angle: printf "%4.3lf".
QString formatAngle(double angle);
