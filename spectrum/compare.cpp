#include "spectrum/compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace {
// 4 Mi points: a window of about 1.2 MeV.
constexpr qsizetype kMaxGridPoints = qsizetype(1) << 22;
}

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

void sampleOnGrid(const Spectrum &s, const QList<double> &grid, double *out)
{
    std::vector<double> energies(static_cast<size_t>(grid.size()));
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
    std::vector<double> r(static_cast<size_t>(m));
    std::vector<double> v(static_cast<size_t>(m));
    sampleOnGrid(t->norm, grid, r.data());
    if (centred)
        centre(r.data(), m);
    double sumT = 0.0;
    for (qsizetype k = 0; k < m; ++k)
        sumT += r[size_t(k)] * r[size_t(k)];
    result.targetNorm = std::sqrt(sumT);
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
            result.skipped.append({p, RankSkip::NotNormalised, 0.0});
            continue;
        }
        sampleOnGrid(q->norm, grid, v.data());
        if (centred)
            centre(v.data(), m);
        double sumQ = 0.0;
        double dot = 0.0;
        for (qsizetype k = 0; k < m; ++k) {
            const double value = v[size_t(k)];
            sumQ += value * value;
            dot += r[size_t(k)] * value;
        }
        const double normQ = std::sqrt(sumQ);
        if (normQ <= 0) {
            result.skipped.append({p, RankSkip::AbnormalNorm, normQ});
            continue;
        }
        result.ranking.append({p, angleBetween(dot, normQ, result.targetNorm)});
    }
    sortByAngle(result.ranking);
    return result;
}

QList<bool> rankSelection(const QList<SpectrumRank> &ranking, bool selTopRanks, int topRankLimit,
                          bool selSimTh, double simThLimit)
{
    QList<bool> selected(ranking.size(), false);
    for (qsizetype j = 0; j < ranking.size(); ++j) {
        if (selTopRanks && j < topRankLimit)
            selected[j] = true;
        if (selSimTh && ranking.at(j).angle <= simThLimit)
            selected[j] = true;
    }
    return selected;
}

QString formatAngle(double angle)
{
    char text[400];
    std::snprintf(text, sizeof text, "%4.3lf", angle);
    return QString::fromLatin1(text);
}
