/*
 * Factorises small square systems and solves them by substitution, on arrays allocated here or on
 * row pointers into the caller's own storage. Pivoting moves no rows: luDecompose records the
 * pivot order in perm and both substitutions reach the rows through it, so the factors and their
 * perm belong together. The order is luDecompose, forwardSubstitute, backSubstitute; solve runs
 * all three, and solveInOrder also undoes the permutation. No state is kept between calls.
 */
#include "spectrum/matrixkit.h"

#include <cmath>
#include <cstdio>
#include <utility>

double **MatrixKit::newMatrix(int n) const
{
    double **m = new double *[n];
    for (int i = 0; i < n; ++i)
        m[i] = new double[n];
    return m;
}

double *MatrixKit::newVector(int n) const
{
    return new double[n];
}

int *MatrixKit::newIndex(int n) const
{
    return new int[n];
}

void MatrixKit::deleteMatrix(int n, double **m) const
{
    if (!m)
        return;
    // n must be the size given to newMatrix, since the row array carries no length of its own.
    for (int i = 0; i < n; ++i)
        delete[] m[i];
    delete[] m;
}

void MatrixKit::deleteVector(double *v) const
{
    delete[] v;
}

void MatrixKit::deleteIndex(int *p) const
{
    delete[] p;
}

void MatrixKit::newMatrixAndVector(int n, double ***m, double **v) const
{
    *m = newMatrix(n);
    *v = newVector(n);
}

void MatrixKit::deleteMatrixAndVector(int n, double **m, double *v) const
{
    deleteMatrix(n, m);
    deleteVector(v);
}

void MatrixKit::zeroMatrix(int n, double **m) const
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m[i][j] = 0.0;
}

void MatrixKit::zeroVector(int n, double *v) const
{
    for (int i = 0; i < n; ++i)
        v[i] = 0.0;
}

void MatrixKit::zeroIndex(int n, int *p) const
{
    for (int i = 0; i < n; ++i)
        p[i] = 0;
}

void MatrixKit::identity(int n, double **m) const
{
    zeroMatrix(n, m);
    for (int i = 0; i < n; ++i)
        m[i][i] = 1.0;
}

void MatrixKit::copyMatrix(int n, double *const *src, double **dst) const
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            dst[i][j] = src[i][j];
}

void MatrixKit::copyVector(int n, const double *src, double *dst) const
{
    for (int i = 0; i < n; ++i)
        dst[i] = src[i];
}

// out must not be v: out[i] is written while later rows still read the whole of v.
void MatrixKit::multiply(int n, double *const *m, const double *v, double *out) const
{
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j)
            s += m[i][j] * v[j];
        out[i] = s;
    }
}

bool MatrixKit::hasNaN(int n, double *const *m) const
{
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (std::isnan(m[i][j]))
                return true;
    return false;
}

bool MatrixKit::hasNaN(int n, const double *v) const
{
    for (int i = 0; i < n; ++i)
        if (std::isnan(v[i]))
            return true;
    return false;
}

// Elimination runs inside l, leaving the multipliers below the diagonal and u's elements on and
// above it; the last loop separates them. For rows (2, 1) and (4, 6) the first pivot is 4, so perm
// becomes {1, 0}, the multiplier is 2 / 4 = 0.5 and the second pivot is 1 - 6 * 0.5 = -2.
bool MatrixKit::luDecompose(int n, double *const *a, double **l, double **u, int *perm) const
{
    if (n < 1)
        return true;
    for (int i = 0; i < n; ++i) {
        perm[i] = i;
        for (int j = 0; j < n; ++j)
            l[i][j] = a[i][j];
    }
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        double best = 0.0;
        int p = i;
        // Picks the largest magnitude left in column i, which keeps finite multipliers within -1
        // to 1. If the column holds only zeros, p stays i.
        for (int j = i; j < n; ++j) {
            const double v = std::fabs(l[perm[j]][i]);
            if (v > best) {
                best = v;
                p = j;
            }
        }
        std::swap(perm[i], perm[p]);
        const double *r = l[perm[i]];
        const double piv = r[i];
        if (piv != 0.0) {
            for (int k = i + 1; k < n; ++k) {
                double *q = l[perm[k]];
                const double m = q[i] / piv;
                q[i] = m;
                for (int c = i + 1; c < n; ++c)
                    q[c] -= r[c] * m;
            }
        } else {
            // There is nothing to eliminate in this column, so the later ones go on and both
            // factors still get filled.
            ok = false;
        }
    }
    for (int j = 0; j < n; ++j) {
        const int k = perm[j];
        for (int c = 0; c < n; ++c) {
            if (c < j) {
                u[k][c] = 0.0;
            } else {
                // u has to take the element before l replaces it with its 1 or 0.
                u[k][c] = l[k][c];
                l[k][c] = c == j ? 1.0 : 0.0;
            }
        }
    }
    return ok;
}

// Once the entry at position i - 1 is final, its share is subtracted from the rows later in the
// pivot order. The last diagonal element is not read, which relies on the 1 luDecompose puts
// there. In luDecompose's example with b = (4, 16), y[1] stays 16 and y[0] becomes 4 - 16 * 0.5 =
// -4.
bool MatrixKit::forwardSubstitute(int n, double *const *l, const double *b, double *y, const int *perm) const
{
    if (n <= 0)
        return true;
    for (int i = 0; i < n; ++i)
        y[i] = b[i];
    if (n == 1)
        return true;
    bool ok = true;
    for (int i = 1; i < n; ++i) {
        const int k = perm[i - 1];
        const double d = l[k][i - 1];
        if (d == 0.0) {
            ok = false;
            continue;
        }
        const double t = y[k] / d;
        y[k] = t;
        for (int j = i; j < n; ++j)
            y[perm[j]] -= t * l[perm[j]][i - 1];
    }
    return ok;
}

// Goes from the last unknown to the first, taking each out of the rows before it. Continuing the
// example, x[0] = -4 / -2 = 2 and x[1] = (16 - 2 * 6) / 4 = 1, so unknown 0 is x[perm[0]] = x[1] =
// 1.
bool MatrixKit::backSubstitute(int n, double *const *u, const double *y, double *x, const int *perm) const
{
    if (n <= 0)
        return true;
    for (int i = 0; i < n; ++i)
        x[i] = y[i];
    bool ok = true;
    for (int j = n - 1; j >= 0; --j) {
        const int k = perm[j];
        const double d = u[k][j];
        if (d != 0.0) {
            const double t = x[k] / d;
            x[k] = t;
            for (int i = j - 1; i >= 0; --i)
                x[perm[i]] -= t * u[perm[i]][j];
        } else {
            if (j == 0)
                return false;
            ok = false;
        }
    }
    return ok;
}

bool MatrixKit::solve(int n, double *const *a, const double *b, double *x, int *perm) const
{
    double **l = newMatrix(n);
    double **u = newMatrix(n);
    double *y = newVector(n);
    const bool ok = luDecompose(n, a, l, u, perm);
    // Both results can be dropped: l has a unit diagonal, and a 0 on u's diagonal is the very
    // pivot that made ok false. x is written even then, so callers must check the result first.
    forwardSubstitute(n, l, b, y, perm);
    backSubstitute(n, u, y, x, perm);
    deleteVector(y);
    deleteMatrix(n, u);
    deleteMatrix(n, l);
    return ok;
}

bool MatrixKit::solveInOrder(int n, double *const *a, const double *b, double *x) const
{
    double *tmp = newVector(n);
    int *perm = newIndex(n);
    const bool ok = solve(n, a, b, tmp, perm);
    // Reordering within one array would overwrite unknowns not yet moved, hence tmp. In the
    // example, tmp {2, 1} with perm {1, 0} gives x {1, 2}.
    for (int i = 0; i < n; ++i)
        x[i] = tmp[perm[i]];
    deleteIndex(perm);
    deleteVector(tmp);
    return ok;
}

void MatrixKit::printMatrix(const char *name, int n, double *const *m) const
{
    std::printf("# %s = \n# ", name);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            std::printf("%g ", m[i][j]);
        std::printf("\n# ");
    }
    std::printf("\n");
}

// Rows come out in pivot order, in which the factors of luDecompose look triangular.
void MatrixKit::printMatrixPermuted(const char *name, int n, double *const *m, const int *perm) const
{
    std::printf("# %s = \n# ", name);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            std::printf("%g ", m[perm[i]][j]);
        std::printf("\n# ");
    }
    std::printf("\n");
}

void MatrixKit::printVector(const char *name, int n, const double *v) const
{
    std::printf("# %s = \n# ", name);
    for (int i = 0; i < n; ++i)
        std::printf("%g ", v[i]);
    std::printf("\n# ");
    std::printf("\n");
}

// Given the x and perm of solve, this prints the unknowns in order.
void MatrixKit::printVectorPermuted(const char *name, int n, const double *v, const int *perm) const
{
    std::printf("# %s = \n# ", name);
    for (int i = 0; i < n; ++i)
        std::printf("%g ", v[perm[i]]);
    std::printf("\n# ");
    std::printf("\n");
}

void MatrixKit::printIndex(const char *name, int n, const int *p) const
{
    std::printf("# %s = \n# ", name);
    for (int i = 0; i < n; ++i)
        std::printf("%d ", p[i]);
    std::printf("\n# ");
    std::printf("\n");
}
