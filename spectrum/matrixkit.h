// Small dense square linear systems of doubles: LU decomposition with
// partial pivoting and the two substitution passes, plus helpers.
//
// A matrix is an array of n row pointers, each row an array of n doubles;
// element (i, j) is m[i][j]. Permutation convention: after luDecompose,
// position j of the factorised order is row perm[j] of the input, the
// factors keep the input's row addressing, and the substitutions leave
// unknown j in x[perm[j]].
#pragma once

class MatrixKit
{
public:
    // Allocation; contents undefined. A negative n throws
    // std::bad_array_new_length.
    double **newMatrix(int n) const;
    double *newVector(int n) const;
    int *newIndex(int n) const;
    // Frees n rows and the row array; null matrix and null rows are skipped.
    void deleteMatrix(int n, double **m) const;
    void deleteVector(double *v) const;
    void deleteIndex(int *p) const;
    void newMatrixAndVector(int n, double ***m, double **v) const;
    void deleteMatrixAndVector(int n, double **m, double *v) const;

    void zeroMatrix(int n, double **m) const;
    void zeroVector(int n, double *v) const;
    void zeroIndex(int n, int *p) const;
    void identity(int n, double **m) const;
    void copyMatrix(int n, double *const *src, double **dst) const;
    void copyVector(int n, const double *src, double *dst) const;
    // out[i] = sum_j m[i][j] v[j]
    void multiply(int n, double *const *m, const double *v, double *out) const;
    bool hasNaN(int n, double *const *m) const;
    bool hasNaN(int n, const double *v) const;

    // Factorises a (unchanged) into unit-lower l and upper u with row
    // permutation perm. False when a pivot was exactly 0 (the factors are
    // produced all the same).
    bool luDecompose(int n, double *const *a, double **l, double **u, int *perm) const;
    // Solves l y = P b; false when a diagonal element of l is 0.
    bool forwardSubstitute(int n, double *const *l, const double *b, double *y, const int *perm) const;
    // Solves u x = y; false when a diagonal element of u is 0.
    bool backSubstitute(int n, double *const *u, const double *y, double *x, const int *perm) const;

    // Decomposition and both substitutions into x (read unknown j as
    // x[perm[j]]); false only when the decomposition failed.
    bool solve(int n, double *const *a, const double *b, double *x, int *perm) const;
    // As solve, with the unknowns put in order: x[j] is unknown j.
    bool solveInOrder(int n, double *const *a, const double *b, double *x) const;

    // Debug prints to standard output, "# name = " then the elements.
    void printMatrix(const char *name, int n, double *const *m) const;
    void printMatrixPermuted(const char *name, int n, double *const *m, const int *perm) const;
    void printVector(const char *name, int n, const double *v) const;
    void printVectorPermuted(const char *name, int n, const double *v, const int *perm) const;
    void printIndex(const char *name, int n, const int *p) const;
};
