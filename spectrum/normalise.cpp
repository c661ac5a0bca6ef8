// Edge normalisation: the edge is the steepest point of the smoothed
// spectrum inside the search window; a Victoreen line is fitted from the
// start (or the nearest strong derivative peak below) up to 50 eV below
// the edge, another from 50 eV above the edge to the end (or the nearest
// strong peak above), and every y becomes (y - pre) / (post - pre).
#include "spectrum/spectrum.h"

#include "spectrum/matrixkit.h"
#include "spectrum/normalise.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <algorithm>
#include <memory>
#include <vector>

#include <QVarLengthArray>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr int kSmoothHalfWidth = 5;
constexpr double kPeakSeparation = 20.0;   // eV
constexpr double kPeakStrength = 0.5;      // of the edge's derivative
constexpr double kEdgeGap = 50.0;          // eV between edge and fit regions

// Solves the n x n normal equations (n <= 3) with the LU routines; the
// unknowns come back in order. True when every step succeeded; the
// unknowns are written in any case.
bool solveNormalEquations(int n, const double (&rows)[3][4], double (&unknowns)[3])
{
    double aStore[3][3];
    double lStore[3][3];
    double uStore[3][3];
    double *a[3] = {aStore[0], aStore[1], aStore[2]};
    double *l[3] = {lStore[0], lStore[1], lStore[2]};
    double *u[3] = {uStore[0], uStore[1], uStore[2]};
    double rhs[3];
    double y[3];
    double x[3];
    int perm[3];
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            aStore[i][j] = rows[i][j];
        rhs[i] = rows[i][n];
    }
    const MatrixKit kit;
    const bool lu = kit.luDecompose(n, a, l, u, perm);
    const bool forward = kit.forwardSubstitute(n, l, rhs, y, perm);
    const bool back = kit.backSubstitute(n, u, y, x, perm);
    for (int j = 0; j < n; ++j)
        unknowns[j] = x[perm[j]];
    return lu && forward && back;
}

}  // namespace

void smoothedDerivative(const QList<QPointF> &points, const double *s, double *out)
{
    const qsizetype n = points.size();
    const QPointF *pt = points.constData();
    if (n == 0)
        return;
    out[0] = 0.0;
    out[n - 1] = 0.0;
    if (n < 3)
        return;
    // The slope from point i to i + 1 goes to out[i] first, two at a time
    // (the divisions are independent); then each interior point takes the
    // mean of its left and right slopes.
    qsizetype i = 0;
#if defined(__SSE2__)
    for (; i + 2 < n; i += 2) {
        const __m128i *a = reinterpret_cast<const __m128i *>(pt + i);
        const __m128d p0 = _mm_castsi128_pd(_mm_loadu_si128(a));
        const __m128d p1 = _mm_castsi128_pd(_mm_loadu_si128(a + 1));
        const __m128d p2 = _mm_castsi128_pd(_mm_loadu_si128(a + 2));
        const __m128d x01 = _mm_unpacklo_pd(p0, p1);
        const __m128d x12 = _mm_unpacklo_pd(p1, p2);
        const __m128d s01 = _mm_loadu_pd(s + i);
        const __m128d s12 = _mm_loadu_pd(s + i + 1);
        _mm_storeu_pd(out + i, _mm_div_pd(_mm_sub_pd(s12, s01), _mm_sub_pd(x12, x01)));
    }
#endif
    for (; i + 1 < n; ++i)
        out[i] = (s[i + 1] - s[i]) / (pt[i + 1].x() - pt[i].x());
    double left = out[0];
    for (i = 1; i + 1 < n; ++i) {
        const double right = out[i];
        out[i] = (left + right) * 0.5;
        left = right;
    }
    out[0] = 0.0;
    out[n - 1] = 0.0;
}

void findDerivativePeaks(const QList<QPointF> &points, const double *deriv, double dx,
                         DerivativePeak (&peaks)[kDerivativePeaks])
{
    const qsizetype n = points.size();
    const QPointF *pt = points.constData();
    // The largest derivative of every block of 16 points: a pass looks
    // inside a block only when that exceeds its best so far, for no other
    // point of it could be taken.
    constexpr qsizetype kBlock = 16;
    const qsizetype blocks = (n + kBlock - 1) / kBlock;
    QVarLengthArray<double, 256> blockMax(blocks);
    for (qsizetype b = 0; b < blocks; ++b) {
        const qsizetype first = b * kBlock;
        const qsizetype last = qMin(n, first + kBlock);
        double m = -DBL_MAX;
        qsizetype k = first;
#if defined(__SSE2__)
        // Two lanes; max_pd keeps its second operand when the first is NaN,
        // which never counts as a peak anyway.
        __m128d m2 = _mm_set1_pd(-DBL_MAX);
        for (; k + 1 < last; k += 2)
            m2 = _mm_max_pd(_mm_loadu_pd(deriv + k), m2);
        double lanes[2];
        _mm_storeu_pd(lanes, m2);
        m = lanes[0] > lanes[1] ? lanes[0] : lanes[1];
#endif
        for (; k < last; ++k)
            m = deriv[k] > m ? deriv[k] : m;
        blockMax[b] = m;
    }
    // Which points a pass may take depends only on the earlier passes, so
    // its answer is the largest derivative among them (the first point with
    // it on a tie) whatever order the points are looked at in. The blocks
    // are looked at from the largest maximum down, which finds that value
    // early; a block whose maximum is below the best so far is passed over.
    QVarLengthArray<qsizetype, 256> order(blocks);
    for (qsizetype b = 0; b < blocks; ++b)
        order[b] = b;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype l, qsizetype r) { return blockMax[l] > blockMax[r]; });
    for (int pass = 0; pass < kDerivativePeaks; ++pass) {
        double best = DBL_MIN;
        qsizetype index = -1;
        for (qsizetype o = 0; o < blocks; ++o) {
            const qsizetype b = order[o];
            // Blocks come in falling order of their maxima; NaN maxima
            // (not possible from max_pd, but cheap to allow) fail too.
            if (!(blockMax[b] >= best))
                break;
            const qsizetype first = b * kBlock;
            if (blockMax[b] == best && first > index)
                continue;
            const qsizetype last = qMin(n, first + kBlock);
            for (qsizetype k = first; k < last; ++k) {
                const double d = deriv[k];
                if (!(d > best || (d == best && index >= 0 && k < index)))
                    continue;
                const double shown = pt[k].x() - dx;
                bool apart = true;
                for (int q = 0; q < pass && apart; ++q) {
                    if (peaks[q].index >= 0 && std::fabs(shown - (pt[peaks[q].index].x() - dx)) < kPeakSeparation)
                        apart = false;
                }
                if (apart) {
                    best = d;
                    index = k;
                }
            }
        }
        peaks[pass].index = index;
        peaks[pass].value = index >= 0 ? best : DBL_MIN;
    }
}

double LineFit::valueAt(double energy) const
{
    if (kind == Straight)
        return a + slope * energy;
    const double l = hcEvA / energy;
    return a + l * l * l * (b + c * l);
}

double LineFit::valueAt(double energy, double l) const
{
    if (kind == Straight)
        return a + slope * energy;
    return a + l * l * l * (b + c * l);
}

bool LineFit::fit(const XafsSpectrum &s, double fromE, double toE, int fitKind)
{
    return fitWith(s, fromE, toE, fitKind, nullptr);
}

bool LineFit::fitWith(const XafsSpectrum &s, double fromE, double toE, int fitKind, const double *lambda)
{
    kind = fitKind;
    from = fromE;
    to = toE;
    ok = kind == Straight ? fitStraight(s) : fitVictoreen(s, lambda);
    return ok;
}

bool LineFit::fitVictoreen(const XafsSpectrum &s, const double *lambda)
{
    const qsizetype n = s.points.size();
    if (n <= 3)
        return false;
    const QPointF *pt = s.points.constData();
    const double dx = s.dx;

    double num = 0.0, s3 = 0.0, s4 = 0.0, s6 = 0.0, s7 = 0.0, s8 = 0.0;
    double sy = 0.0, sy3 = 0.0, sy4 = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const double energy = pt[i].x() - dx;
        if (energy >= to)
            break;
        if (energy < from)
            continue;
        const double l = lambda ? lambda[i] : hcEvA / energy;
        const double l3 = l * l * l;
        const double l4 = l3 * l;
        const double l6 = l3 * l3;
        const double y = pt[i].y();
        num += 1.0;
        s3 += l3;
        s4 += l4;
        s6 += l6;
        s7 += l6 * l;
        s8 += l4 * l4;
        sy += y;
        sy3 += l3 * y;
        sy4 += l4 * y;
    }
    const double rows[3][4] = {{num, s3, s4, sy}, {s3, s6, s7, sy3}, {s4, s7, s8, sy4}};
    double unknowns[3];
    const bool solved = solveNormalEquations(3, rows, unknowns);
    a = unknowns[0];
    b = unknowns[1];
    c = unknowns[2];

    double sum = 0.0;
    int used = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double energy = pt[i].x() - dx;
        if (energy >= from && energy <= to) {
            const double l = lambda ? lambda[i] : hcEvA / energy;
            const double r = pt[i].y() - (a + l * l * l * (b + c * l));
            sum += r * r;
            ++used;
        }
    }
    count = used;
    rms = used > 0 ? std::sqrt(sum / used) : 1.0;
    return solved;
}

bool LineFit::fitStraight(const XafsSpectrum &s)
{
    const qsizetype n = s.points.size();
    if (n <= 2)
        return false;
    const QPointF *pt = s.points.constData();
    const double dx = s.dx;

    double m = 0.0, sx = 0.0, sxx = 0.0, sxy = 0.0, sy = 0.0;
    for (qsizetype i = 0; i < n; ++i) {
        const double energy = pt[i].x() - dx;
        if (energy >= to)
            break;
        if (energy < from)
            continue;
        const double y = pt[i].y();
        m += 1.0;
        sx += energy;
        sxx += energy * energy;
        sxy += energy * y;
        sy += y;
    }
    bool solved = false;
    if (m < 2.0) {
        slope = 0.0;
        a = sy;
    } else {
        const double rows[3][4] = {{sxx, sx, sxy, 0.0}, {sx, m, sy, 0.0}, {0.0, 0.0, 0.0, 0.0}};
        double unknowns[3];
        solved = solveNormalEquations(2, rows, unknowns);
        slope = unknowns[0];
        a = unknowns[1];
    }

    double sum = 0.0;
    int used = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const double energy = pt[i].x() - dx;
        if (energy >= from && energy < to) {
            const double r = pt[i].y() - valueAt(energy);
            sum += r * r;
            ++used;
        }
    }
    count = used;
    rms = used > 0 ? std::sqrt(sum / used) : 1.0;
    return solved;
}

bool XafsSpectrum::fitLines()
{
    if (linesOk)
        return false;
    // Every value of the scratch area is written before it is read.
    const std::unique_ptr<double[]> scratch(new double[size_t(2 * points.size())]);
    return fitLinesUsing(scratch.get());
}

bool XafsSpectrum::fitLinesUsing(double *scratch)
{
    smooth(kSmoothHalfWidth);

    const qsizetype n = points.size();
    const QPointF *pt = points.constData();
    double *deriv = scratch;
    double *lambda = scratch + n;
    smoothedDerivative(points, smoothed.constData(), deriv);
    DerivativePeak peaks[kDerivativePeaks];
    findDerivativePeaks(points, deriv, dx, peaks);

    // The edge: steepest interior point inside the search window.
    double lower = DBL_MIN;
    double upper = DBL_MAX;
    if (edgeEnergy > 0) {
        if (searchBelow > 0)
            lower = edgeEnergy - searchBelow;
        if (searchAbove > 0)
            upper = edgeEnergy + searchAbove;
    }
    double best = DBL_MIN;
    qsizetype edge = -1;
    for (qsizetype i = 1; i + 1 < n; ++i) {
        const double shown = pt[i].x() - dx;
        if (shown >= lower && shown <= upper && deriv[i] > best) {
            best = deriv[i];
            edge = i;
        }
    }
    if (edge < 0) {
        // No point qualifies as the edge: nothing to fit.
        preOk = false;
        postOk = false;
        linesOk = false;
        return false;
    }
    e0 = pt[edge].x();

    // Fit regions end at the nearest strong peaks more than 50 eV away.
    double t = DBL_MIN;
    double u = DBL_MAX;
    qsizetype tIndex = -1;
    qsizetype uIndex = LLONG_MAX;
    for (const DerivativePeak &peak : peaks) {
        if (peak.index < 0 || !(peak.value > kPeakStrength * best))
            continue;
        const double p = pt[peak.index].x() - dx;
        if (e0 - kEdgeGap > p && peak.index > tIndex) {
            t = p;
            tIndex = peak.index;
        }
        if (e0 + kEdgeGap < p && peak.index < uIndex) {
            u = p;
            uIndex = peak.index;
        }
    }

    // Both fits take the wavelength of each point's shown energy.
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128d hc = _mm_set1_pd(LineFit::hcEvA);
    const __m128d shift = _mm_set1_pd(dx);
    for (; i + 1 < n; i += 2) {
        const __m128d x = _mm_unpacklo_pd(_mm_loadu_pd(reinterpret_cast<const double *>(pt + i)),
                                            _mm_loadu_pd(reinterpret_cast<const double *>(pt + i + 1)));
        _mm_storeu_pd(lambda + i, _mm_div_pd(hc, _mm_sub_pd(x, shift)));
    }
#endif
    for (; i < n; ++i)
        lambda[i] = LineFit::hcEvA / (pt[i].x() - dx);
    preOk = preLine.fitWith(*this, t, e0 - kEdgeGap, LineFit::Victoreen, lambda);
    postOk = postLine.fitWith(*this, e0 + kEdgeGap, u, LineFit::Victoreen, lambda);
    linesOk = preOk && postOk;
    return linesOk;
}

bool XafsSpectrum::normalise()
{
    if (normalised)
        return true;
    const qsizetype n = points.size();
    std::unique_ptr<double[]> scratch;
    const double *lambda = nullptr;
    // fitLines answers false without doing anything when the lines are
    // already current (the viewer fits them on its own before drawing), so
    // current lines are used as they are.
    if (!linesOk) {
        // Every value of the scratch area is written before it is read.
        scratch.reset(new double[size_t(2 * n)]);
        if (!fitLinesUsing(scratch.get()))
            return false;
        // The lines are evaluated at stored energies; without a shift these
        // are the shown energies whose wavelengths the fit computed.
        if (dx == 0.0)
            lambda = scratch.get() + n;
    }

    // norm.clear() and one addPoint per point, written out.
    // Every point and extent is written below, so a copy of the right size
    // that is not shared is written over in place.
    if (norm.points.size() != n || !norm.points.isDetached()) {
        norm.clear();
        norm.points.resize(n);
    }
    QPointF *out = norm.points.data();
    const QPointF *pt = points.constData();
    const bool victoreen = preLine.kind != LineFit::Straight && postLine.kind != LineFit::Straight;
    const double pa = preLine.a, pb = preLine.b, pc = preLine.c;
    const double qa = postLine.a, qb = postLine.b, qc = postLine.c;
    qsizetype i = 0;
#if defined(__SSE2__)
    // Victoreen lines two points at a time, with the operations in the
    // same order as one at a time.
    if (victoreen) {
        const __m128d hc = _mm_set1_pd(LineFit::hcEvA);
        const __m128d va = _mm_set1_pd(pa), vb = _mm_set1_pd(pb), vc = _mm_set1_pd(pc);
        const __m128d wa = _mm_set1_pd(qa), wb = _mm_set1_pd(qb), wc = _mm_set1_pd(qc);
        for (; i + 1 < n; i += 2) {
            const __m128d p0 = _mm_loadu_pd(reinterpret_cast<const double *>(pt + i));
            const __m128d p1 = _mm_loadu_pd(reinterpret_cast<const double *>(pt + i + 1));
            const __m128d x = _mm_unpacklo_pd(p0, p1);
            const __m128d y = _mm_unpackhi_pd(p0, p1);
            const __m128d l = lambda ? _mm_loadu_pd(lambda + i) : _mm_div_pd(hc, x);
            const __m128d l3 = _mm_mul_pd(_mm_mul_pd(l, l), l);
            const __m128d pre = _mm_add_pd(va, _mm_mul_pd(l3, _mm_add_pd(vb, _mm_mul_pd(vc, l))));
            const __m128d post = _mm_add_pd(wa, _mm_mul_pd(l3, _mm_add_pd(wb, _mm_mul_pd(wc, l))));
            const __m128d v = _mm_div_pd(_mm_sub_pd(y, pre), _mm_sub_pd(post, pre));
            _mm_storeu_pd(reinterpret_cast<double *>(out + i), _mm_unpacklo_pd(x, v));
            _mm_storeu_pd(reinterpret_cast<double *>(out + i + 1), _mm_unpackhi_pd(x, v));
        }
    }
#endif
    for (; i < n; ++i) {
        const double x = pt[i].x();
        const double l = lambda ? lambda[i] : LineFit::hcEvA / x;
        double pre;
        double post;
        if (victoreen) {
            pre = pa + l * l * l * (pb + pc * l);
            post = qa + l * l * l * (qb + qc * l);
        } else {
            pre = preLine.valueAt(x, l);
            post = postLine.valueAt(x, l);
        }
        out[i] = QPointF(x, (pt[i].y() - pre) / (post - pre));
    }
    Extents ext;
    for (i = 0; i < n; ++i)
        ext.take(out[i].x(), out[i].y(), int(i));
    norm.setExtents(ext);
    normalised = true;
    return true;
}
