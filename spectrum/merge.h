// Merging replicate scans: every scan interpolated onto the first scan's
// energies and averaged, absorption or normalised absorption. A scan that
// differs from the others beyond its noise (a photo-reduced scan, a glitch,
// a lost beam) is left out, or kept and named, with how far it deviates.
//
// Steps:
//   1. Each scan is read at the first scan's shown energies (its own points
//      by linear interpolation at its shift), only where every scan has
//      measured points: nothing is extrapolated.
//   2. MergeQuantity::Normalised: each scan is normalised first and its
//      normalised curve is read instead.
//   3. Each scan is compared with the median of the others on those
//      energies: its deviation is the root-mean-square of the difference,
//      the noise the median of the scans' point-to-point noise there
//      (noiseLevel of each scan's own points), and the ratio of the
//      deviation to what that noise alone would give (the noise times
//      sqrt(1 + pi / (2 (n - 1))) for n scans: the median of n - 1 scans is
//      noisy too) says how far it deviates. A scan much noisier than the
//      others deviates by that alone.
//   4. A scan whose ratio exceeds the limit (3 by default) is left out (or
//      kept when the settings say so); the others are averaged point by
//      point. With fewer than 3 scans there is no median to compare with:
//      every scan is kept and no ratio is given.
#pragma once

#include "spectrum/spectrum.h"

#include <QList>
#include <QString>

enum class MergeQuantity {
    Absorption, // the absorption as read
    Normalised  // the normalised curves
};

constexpr double kDefaultMergeDeviationLimit = 3.0;

struct MergeSettings
{
    MergeQuantity quantity = MergeQuantity::Absorption;
    double deviationLimit = kDefaultMergeDeviationLimit; // over the noise
    bool keepDeviating = false; // keep (and name) a deviating scan instead of leaving it out
};

// What became of one scan in a merge.
struct MergedScan
{
    int position = -1;
    bool used = false;
    bool deviates = false;  // beyond the limit
    double deviation = 0.0; // RMS difference from the median of the others
    double noise = 0.0;     // its own point-to-point noise there
    double ratio = 0.0;     // deviation over what noise alone gives; 0 with fewer than 3 scans
    QString problem;        // why it takes no part ("not normalised", "no data where the first scan has")
};

struct MergeResult
{
    enum class Status {
        Merged,         // merged holds the average
        TooFewScans,    // fewer than 2 scans to merge
        FirstNotUsable, // the first scan (whose energies are the grid) cannot be used
        NoCommonRange,  // fewer than 2 energies where every scan has data
        AllDeviate      // no two scans agree
    };
    Status status = Status::TooFewScans;
    XafsSpectrum merged;     // energies of the first scan (shown), the average (dx 0)
    QList<double> spread;    // standard deviation of the used scans at each energy
    QList<MergedScan> scans; // one per scan, in order
    int used = 0;            // scans averaged
};

// "merged", "fewer than 2 scans", ... for people.
QString mergeStatusText(MergeResult::Status status);
// The note of a scan: "deviates 7.3 times its noise from the others (RMS
// 0.031): left out", "... kept", or its problem; empty for a plain scan.
QString mergedScanNote(const MergedScan &scan);

MergeResult mergeScans(const QList<XafsSpectrum *> &scans, const MergeSettings &settings = MergeSettings());
