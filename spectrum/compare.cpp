#include "spectrum/compare.h"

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
    if (!(start <= end))
        return grid;
    // Room for ordinary windows up front; wider ones grow as they go.
    const double expected = (end - start) / 0.3 + 2.0;
    grid.reserve(expected >= 0.0 && expected < 65536.0 ? qsizetype(expected) : 65536);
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
    const qsizetype n = s.points.size();
    const qsizetype m = grid.size();
    const double *g = grid.constData();
    const double dx = s.dx;
    const QPointF *pt = s.points.constData();

    bool ascending = n >= 2;
    for (qsizetype i = 1; i < n && ascending; ++i)
        ascending = pt[i].x() >= pt[i - 1].x();
    if (!ascending) {
        for (qsizetype k = 0; k < m; ++k)
            out[k] = s.valueAt(g[k] + dx);
        return;
    }

    // With the points in ascending order the segment that valueAt's
    // bisection finds is the one whose left point is the last one not
    // above x; a cursor finds it without searching from scratch each time.
    const double first = pt[0].x();
    const double last = pt[n - 1].x();
    qsizetype lo = 0;
    double previous = -HUGE_VAL;
    for (qsizetype k = 0; k < m; ++k) {
        const double x = g[k] + dx;
        qsizetype p;
        if (x <= first) {
            p = 0;
        } else if (x >= last) {
            p = n - 2;
        } else if (x > first && x < last) {
            if (x < previous)
                lo = 0;
            previous = x;
            while (pt[lo + 1].x() <= x)
                ++lo;
            p = lo;
        } else {
            out[k] = s.valueAt(x);
            continue;
        }
        const double xp = pt[p].x();
        const double xq = pt[p + 1].x();
        const double yp = pt[p].y();
        const double yq = pt[p + 1].y();
        out[k] = xp == xq ? (yp + yq) * 0.5 : (yq - yp) / (xq - xp) * (x - xp) + yp;
    }
}

double angleBetween(double dot, double normQ, double normT)
{
    const double cosine = dot / normQ / normT;
    if (cosine == 1.0)
        return 0.0;
    return std::acos(cosine) / 3.141592653589793 * 180.0;
}

void sortByAngle(QList<SpectrumRank> &ranking)
{
    const qsizetype n = ranking.size();
    for (qsizetype i = 0; i < n; ++i) {
        qsizetype best = i;
        for (qsizetype j = i + 1; j < n; ++j)
            if (ranking.at(j).angle < ranking.at(best).angle)
                best = j;
        if (best != i)
            ranking.swapItemsAt(i, best);
    }
}

SpectrumComparison compareSpectra(const QList<XafsSpectrum *> &shown, int target, const QList<double> &grid)
{
    SpectrumComparison result;
    if (target < 0 || target >= shown.size())
        return result;
    XafsSpectrum *t = shown.at(target);
    t->norm.dx = t->dx;
    if (!t->normalise())
        return result;

    const qsizetype m = grid.size();
    std::vector<double> r(static_cast<size_t>(m));
    std::vector<double> v(static_cast<size_t>(m));
    sampleOnGrid(t->norm, grid, r.data());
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
        q->norm.dx = q->dx;
        if (!q->normalise()) {
            result.skipped.append({p, RankSkip::NotNormalised, 0.0});
            continue;
        }
        sampleOnGrid(q->norm, grid, v.data());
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
