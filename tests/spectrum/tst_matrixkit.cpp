// Numeric toolkit: LU decomposition, substitutions, helpers, print formats.
#include "spectrum/matrixkit.h"

#include <QTemporaryFile>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <new>
#include <unistd.h>

namespace {

// An n x n matrix from a row-major list.
double **matrixOf(const MatrixKit &kit, int n, std::initializer_list<double> values)
{
    // The caller owns the result and gives it back with deleteMatrix and the same `n`. The list
    // must hold n * n values, since its length is not checked.
    double **m = kit.newMatrix(n);
    auto it = values.begin();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            m[i][j] = *it++;
    return m;
}

// What `print` writes to standard output.
template<typename F> QByteArray captureStdout(F print)
{
    // Swaps the file descriptor under stdout, not a C++ stream, so that output through stdio is
    // caught. Not for use while another thread prints.
    QTemporaryFile file;
    // The text returned matches no expected output, so the comparison in the test fails.
    if (!file.open())
        return QByteArray("cannot capture");
    // Sends out what was buffered earlier; otherwise it would end up in the file, ahead of the
    // text of `print`.
    std::fflush(stdout);
    const int saved = dup(fileno(stdout));
    dup2(file.handle(), fileno(stdout));
    print();
    // Must come before stdout is put back, or text still in the buffer would go to the real output
    // and be missing from the file.
    std::fflush(stdout);
    dup2(saved, fileno(stdout));
    close(saved);
    // The duplicated descriptor shares its position with the file, which now stands behind the
    // printed text.
    file.seek(0);
    return file.readAll();
}

} // namespace

// The tests fix the convention that the factors are not moved: perm[j] is the row chosen as pivot
// j, and row perm[j] of L and U holds factorised row j. Solutions of the substitutions and of
// solve are stored the same way, with unknown j at x[perm[j]]; only solveInOrder returns them in
// plain order.
class TstMatrixKit : public QObject
{
    Q_OBJECT

private slots:
    void threeByThreeExample();
    void solveAndSolveInOrder();
    void zeroColumnFailsButFactorises();
    void oneByOne();
    void sizeZero();
    void zeroDiagonalInSubstitutions();
    void negativeSizeThrows();
    void helpers();
    void hasNaN();
    void printFormats();
};

void TstMatrixKit::threeByThreeExample()
{
    const MatrixKit kit;
    double **a = matrixOf(kit, 3, {2, 1, 1, 4, 3, 3, 8, 7, 9});
    double **l = kit.newMatrix(3);
    double **u = kit.newMatrix(3);
    int perm[3];
    QVERIFY(kit.luDecompose(3, a, l, u, perm));
    QCOMPARE(perm[0], 2);
    QCOMPARE(perm[1], 0);
    QCOMPARE(perm[2], 1);
    // A is unchanged.
    QCOMPARE(a[0][0], 2.0);
    QCOMPARE(a[2][2], 9.0);
    // L is unit lower and U upper in the factorised order; P A = L U.
    for (int j = 0; j < 3; ++j) {
        QCOMPARE(l[perm[j]][j], 1.0);
        for (int c = j + 1; c < 3; ++c)
            QCOMPARE(l[perm[j]][c], 0.0);
        for (int c = 0; c < j; ++c)
            QCOMPARE(u[perm[j]][c], 0.0);
    }
    // Multiplies the factors with their rows read through `perm` and compares with the rows of `a`
    // in the same order.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += l[perm[i]][k] * u[perm[k]][j];
            QVERIFY(qAbs(s - a[perm[i]][j]) < 1e-12);
        }

    // `b` is A times (1, 2, 3); its first entry is 2 + 2 + 3 = 7.
    const double b[3] = {7, 19, 49};
    double y[3];
    double x[3];
    QVERIFY(kit.forwardSubstitute(3, l, b, y, perm));
    QVERIFY(kit.backSubstitute(3, u, y, x, perm));
    // The unknowns 1, 2, 3 lie at places 2, 0, 1, so the array read straight through is 2, 3, 1.
    const double raw[3] = {2, 3, 1};
    const double unknowns[3] = {1, 2, 3};
    for (int j = 0; j < 3; ++j) {
        QVERIFY(qAbs(x[j] - raw[j]) < 1e-12);
        QVERIFY(qAbs(x[perm[j]] - unknowns[j]) < 1e-12);
    }
    kit.deleteMatrix(3, a);
    kit.deleteMatrix(3, l);
    kit.deleteMatrix(3, u);
}

void TstMatrixKit::solveAndSolveInOrder()
{
    const MatrixKit kit;
    double **a = matrixOf(kit, 3, {2, 1, 1, 4, 3, 3, 8, 7, 9});
    const double b[3] = {7, 19, 49};
    double x[3];
    int perm[3];
    QVERIFY(kit.solve(3, a, b, x, perm));
    QVERIFY(qAbs(x[perm[0]] - 1) < 1e-12 && qAbs(x[perm[1]] - 2) < 1e-12 && qAbs(x[perm[2]] - 3) < 1e-12);
    double ordered[3];
    QVERIFY(kit.solveInOrder(3, a, b, ordered));
    QVERIFY(qAbs(ordered[0] - 1) < 1e-12 && qAbs(ordered[1] - 2) < 1e-12 && qAbs(ordered[2] - 3) < 1e-12);

    // A singular system: solve reports the failed decomposition.
    double **s = matrixOf(kit, 2, {1, 2, 2, 4});
    const double c[2] = {1, 2};
    // The second row is twice the first: with 2 as pivot the other row becomes 2 - 0.5 * 4 = 0,
    // which leaves no second pivot.
    QVERIFY(!kit.solveInOrder(2, s, c, ordered));
    kit.deleteMatrix(3, a);
    kit.deleteMatrix(2, s);
}

// Column 1 is zero and stays zero under elimination, so the second pivot cannot be found. The
// decomposition has to return false but still fill L, U and `perm`.
void TstMatrixKit::zeroColumnFailsButFactorises()
{
    const MatrixKit kit;
    double **a = matrixOf(kit, 3, {1, 0, 2, 3, 0, 4, 5, 0, 6});
    double **l = kit.newMatrix(3);
    double **u = kit.newMatrix(3);
    int perm[3];
    QVERIFY(!kit.luDecompose(3, a, l, u, perm));
    // Factors are produced all the same: unit diagonal of L, zeros below U's.
    for (int j = 0; j < 3; ++j) {
        QCOMPARE(l[perm[j]][j], 1.0);
        for (int c = 0; c < j; ++c)
            QCOMPARE(u[perm[j]][c], 0.0);
        // A division by the zero pivot would show up here as NaN in the last column.
        QVERIFY(!std::isnan(u[perm[j]][2]));
    }
    QCOMPARE(perm[0], 2); // largest of column 0 first
    QCOMPARE(u[perm[1]][1], 0.0);
    const double b[3] = {1, 2, 3};
    double y[3];
    double x[3];
    kit.forwardSubstitute(3, l, b, y, perm);
    // The zero on the diagonal of U makes this step fail too, so a caller who missed the first
    // result is still told.
    QVERIFY(!kit.backSubstitute(3, u, y, x, perm));
    kit.deleteMatrix(3, a);
    kit.deleteMatrix(3, l);
    kit.deleteMatrix(3, u);
}

void TstMatrixKit::oneByOne()
{
    const MatrixKit kit;
    double **a = matrixOf(kit, 1, {4});
    double **l = kit.newMatrix(1);
    double **u = kit.newMatrix(1);
    int perm[1];
    QVERIFY(kit.luDecompose(1, a, l, u, perm));
    QCOMPARE(perm[0], 0);
    QCOMPARE(l[0][0], 1.0);
    QCOMPARE(u[0][0], 4.0);
    const double b[1] = {10};
    double y[1];
    double x[1];
    QVERIFY(kit.forwardSubstitute(1, l, b, y, perm));
    QCOMPARE(y[0], 10.0);
    QVERIFY(kit.backSubstitute(1, u, y, x, perm));
    QCOMPARE(x[0], 2.5);

    // U is filled again by the failing call, with 0 in place of 4, and so the substitution after
    // it fails as well.
    a[0][0] = 0;
    QVERIFY(!kit.luDecompose(1, a, l, u, perm));
    QVERIFY(!kit.backSubstitute(1, u, y, x, perm));
    kit.deleteMatrix(1, a);
    kit.deleteMatrix(1, l);
    kit.deleteMatrix(1, u);
}

// With no rows there is nothing that can fail, so the calls return true and must not touch the
// null pointers. The delete functions accept null whatever the size.
void TstMatrixKit::sizeZero()
{
    const MatrixKit kit;
    QVERIFY(kit.luDecompose(0, nullptr, nullptr, nullptr, nullptr));
    QVERIFY(kit.forwardSubstitute(0, nullptr, nullptr, nullptr, nullptr));
    QVERIFY(kit.backSubstitute(0, nullptr, nullptr, nullptr, nullptr));
    kit.deleteMatrix(3, nullptr);
    kit.deleteVector(nullptr);
    kit.deleteIndex(nullptr);
}

void TstMatrixKit::zeroDiagonalInSubstitutions()
{
    const MatrixKit kit;
    // An upper factor with a zero above the first row: failure is remembered,
    // the other unknowns are still solved.
    double **u = matrixOf(kit, 2, {1, 1, 0, 0});
    // Rows in plain order, so that only the zeros on the diagonal matter.
    int perm[2] = {0, 1};
    const double y[2] = {3, 4};
    double x[2];
    QVERIFY(!kit.backSubstitute(2, u, y, x, perm));
    // The unknown with the zero diagonal keeps its right side, 4, undivided.
    QCOMPARE(x[1], 4.0);
    double **l = matrixOf(kit, 2, {0, 0, 1, 1});
    double out[2];
    QVERIFY(!kit.forwardSubstitute(2, l, y, out, perm));
    QCOMPARE(out[0], 3.0);
    // 4 and not 4 - 1 * 3 = 1: an unknown with a zero diagonal is not taken off the rows after it.
    QCOMPARE(out[1], 4.0);
    kit.deleteMatrix(2, u);
    kit.deleteMatrix(2, l);
}

// The exception is the one new[] throws for a negative length. No pointer comes back, so there is
// nothing to delete.
void TstMatrixKit::negativeSizeThrows()
{
    const MatrixKit kit;
    QVERIFY_THROWS_EXCEPTION(std::bad_array_new_length, kit.newMatrix(-1));
    QVERIFY_THROWS_EXCEPTION(std::bad_array_new_length, kit.newVector(-2));
    QVERIFY_THROWS_EXCEPTION(std::bad_array_new_length, kit.newIndex(-3));
}

void TstMatrixKit::helpers()
{
    const MatrixKit kit;
    double **m;
    double *v;
    // Matrix and vector are allocated together and go back together through deleteMatrixAndVector.
    kit.newMatrixAndVector(2, &m, &v);
    kit.identity(2, m);
    QCOMPARE(m[0][0], 1.0);
    QCOMPARE(m[0][1], 0.0);
    QCOMPARE(m[1][1], 1.0);
    m[0][1] = 2;
    v[0] = 3;
    v[1] = 4;
    double out[2];
    // With m = (1 2; 0 1) and v = (3, 4) the product is 1 * 3 + 2 * 4 = 11 and 4.
    kit.multiply(2, m, v, out);
    QCOMPARE(out[0], 11.0);
    QCOMPARE(out[1], 4.0);
    double **c = kit.newMatrix(2);
    kit.copyMatrix(2, m, c);
    QCOMPARE(c[0][1], 2.0);
    double w[2];
    kit.copyVector(2, v, w);
    QCOMPARE(w[1], 4.0);
    kit.zeroMatrix(2, c);
    QCOMPARE(c[0][1], 0.0);
    kit.zeroVector(2, w);
    QCOMPARE(w[1], 0.0);
    // A negative size is accepted here, unlike in the functions that allocate; the call only has
    // to return.
    kit.zeroVector(-1, w);
    int p[2] = {5, 6};
    kit.zeroIndex(2, p);
    QCOMPARE(p[1], 0);
    kit.deleteMatrixAndVector(2, m, v);
    kit.deleteMatrix(2, c);
}

void TstMatrixKit::hasNaN()
{
    const MatrixKit kit;
    double **m = matrixOf(kit, 2, {1, 2, 3, 4});
    double v[2] = {1, 2};
    QVERIFY(!kit.hasNaN(2, m));
    QVERIFY(!kit.hasNaN(2, v));
    // Placed in the second row, and in the last place of the vector, so that a search of the first
    // entries alone would miss them.
    m[1][0] = std::nan("");
    v[1] = std::nan("");
    QVERIFY(kit.hasNaN(2, m));
    QVERIFY(kit.hasNaN(2, v));
    kit.deleteMatrix(2, m);
}

void TstMatrixKit::printFormats()
{
    const MatrixKit kit;
    double **m = matrixOf(kit, 2, {1, 2.5, 3, 4});
    const double v[2] = {0.5, 7};
    const int perm[2] = {1, 0};
    // Each line starts with "# " and each number is followed by a space, also the last one; a line
    // of "# " closes the block. The comparison is byte for byte, so those spaces count.
    QCOMPARE(captureStdout([&] { kit.printMatrix("M", 2, m); }), QByteArray("# M = \n# 1 2.5 \n# 3 4 \n# \n"));
    QCOMPARE(captureStdout([&] { kit.printMatrixPermuted("M", 2, m, perm); }),
             QByteArray("# M = \n# 3 4 \n# 1 2.5 \n# \n"));
    QCOMPARE(captureStdout([&] { kit.printVector("v", 2, v); }), QByteArray("# v = \n# 0.5 7 \n# \n"));
    // perm[0] is 1, so the second value, 7, is printed first.
    QCOMPARE(captureStdout([&] { kit.printVectorPermuted("v", 2, v, perm); }), QByteArray("# v = \n# 7 0.5 \n# \n"));
    QCOMPARE(captureStdout([&] { kit.printIndex("p", 2, perm); }), QByteArray("# p = \n# 1 0 \n# \n"));
    kit.deleteMatrix(2, m);
}

// Runs without an application object, which these tests do not need.
QTEST_APPLESS_MAIN(TstMatrixKit)
#include "tst_matrixkit.moc"
