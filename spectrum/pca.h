// Principal component analysis of a set of normalised spectra, and target
// transformation of candidate references against it.
//
// The spectra are normalised (each spectrum's shift copied into its
// normalised copy) and read on a common grid, start, start + step, ... (step
// 0.3 eV) over [fromEv, toEv] (shown energies), where every spectrum has
// measured points: a spectrum that does not cover the range takes no part.
// With r grid points and c spectra the data matrix D is r x c.
//
// Scaling:
//   Plain  D as it is: the eigenvalues are those of D^T D (the squares of
//          its singular values) and the number of components is the
//          number of species that mix (abstract factor analysis).
//   Larch  as Larch's pca_train: the mean spectrum subtracted, then each
//          spectrum less its own mean over the grid and divided by its
//          standard deviation; eigenvalues of X^T X / c. Its indicator
//          array and suggested count are Larch's (see pcaLarchInd).
//
// Statistics (Plain), with eigenvalues l_1 >= ... >= l_c and n components:
//   RE(n)   real error sqrt(sum_{j>n} l_j / (r (c - n)))
//   IND(n)  RE(n) / (c - n)^2, the indicator function; its minimum is the
//           suggested number of components
//   F(n)    the F-test of the reduced eigenvalues, l_n / ((r - n + 1)(c - n + 1))
//           against those of the smaller ones: F(1, c - n) =
//           sum_{j>n} (r - j + 1)(c - j + 1) l_n / ((r - n + 1)(c - n + 1) sum_{j>n} l_j);
//           tested from the smallest eigenvalue up, the first significant at
//           the level (default 5 %) is the F-test's count
//
// Target transformation of a candidate x (read on the grid) with n
// components: its projection x^ on the first n components (Larch: of x less
// the mean spectrum, the mean added back), the residual's chi^2 =
// sum (x - x^)^2, and (Plain) the error theory of the test:
//   AET    sqrt(chi^2 / r), the apparent error in the target
//   REP    RE(n) |t|, t = S^-1 U^T x the transformation vector
//   RET    sqrt(AET^2 - REP^2) (0 when AET <= REP)
//   SPOIL  RET / REP: below 3 the target can be one of the components,
//          above 6 it cannot.
//
// Qt Core only; the window and kestix-xafs call the same functions.
#pragma once

#include "spectrum/spectrum.h"

#include <QList>
#include <QString>

enum class PcaScaling { Plain, Larch };

struct PcaSettings
{
    double fromEv = 0.0; // shown energies of the range
    double toEv = 0.0;
    double gridStep = 0.3; // eV
    PcaScaling scaling = PcaScaling::Plain;
    double significance = 0.05; // level of the F-test
};

// A spectrum that takes no part, and why.
struct PcaSkip
{
    enum Reason {
        NotNormalised,
        PartialCoverage, // no measured points over the whole range
        NotFinite
    };
    int spectrum = -1;
    Reason reason = NotNormalised;
};

struct PcaResult
{
    enum Status {
        Done,
        TooFewSpectra, // fewer than 3 spectra take part
        BadSettings    // an empty range or step
    };
    Status status = BadSettings;
    PcaScaling scaling = PcaScaling::Plain;
    QList<double> energies; // the grid
    QList<int> used;        // the spectra that take part, by index
    QList<PcaSkip> skipped;
    QList<double> eigenvalues;         // descending, one per spectrum used
    QList<double> variance;            // each eigenvalue over their sum
    QList<double> ind;                 // Plain: IND(n), n = 1 .. c - 1; Larch: Larch's array (c values)
    QList<double> fPValue;             // Plain: F-test of component n = 1 .. c - 1
    int suggested = 0;                 // components: minimum of IND (Larch: its own rule)
    int significant = 0;               // components the F-test finds (Plain)
    QList<QList<double>> components;   // on the grid, unit length (Larch: as pca_train gives them)
    QList<double> singularValues;      // Plain: of D
    QList<double> mean;                // Larch: the mean spectrum
};

struct PcaTarget
{
    bool ok = false;
    QString problem;          // why not (ok false)
    int components = 0;
    QList<double> values;        // the target on the grid
    QList<double> reconstructed; // its projection
    double chiSquare = 0.0;
    double aet = 0.0; // Plain only
    double rep = 0.0;
    double ret = 0.0;
    double spoil = 0.0;
};

// The analysis of the spectra; normalises them.
PcaResult principalComponents(const QList<XafsSpectrum *> &spectra, const PcaSettings &settings);

// Target transformation of `target` with the first `components` (0: the
// suggested number) of `pca`; normalises the target.
PcaTarget targetTransform(const PcaResult &pca, XafsSpectrum &target, int components = 0);

// The eigenvalues and vectors of a symmetric n x n matrix (row-major), by
// cyclic Jacobi rotations: values descending, vectors[k] the k-th unit
// eigenvector.
void symmetricEigen(int n, const QList<double> &matrix, QList<double> &values, QList<QList<double>> &vectors);
