// The spectrum model: a list of (energy, absorption) points with its shift,
// extents and smoothed values (Spectrum), and the XAFS spectrum of a work
// with its edge window, fitted pre-edge and post-edge lines and normalised
// copy (XafsSpectrum). Qt Core only.
//
// Energies are in eV. A point with stored energy x is shown at x - dx.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include "spectrum/columns.h"
#include "spectrum/reader9809.h"

#include <cfloat>
#include <cmath>
#include <limits>

class XafsSpectrum;
struct DataText;

// out[j] = mean y of points max(0, j - h) .. min(n - 1, j + h), by a running
// sum; a y that is not finite is passed over, a window without any finite y
// has no mean (NaN). A negative half-width counts as 0.
void movingMean(const QList<QPointF> &points, int halfWidth, double *out);

// Whether a point is data: its energy and its absorption are both finite.
// The readers leave out any other point, and the fits pass over it.
inline bool isFinitePoint(double energy, double y)
{
    return std::isfinite(energy) && std::isfinite(y);
}

// The fewest points readData takes as a spectrum (as the column reader
// always has): a file with fewer data lines is no table of numbers. Short
// tables that are no spectrum are caught by the text and binary rules
// (filetext.h); one that passes them reads and does not normalise.
constexpr int kMinSpectrumPoints = 2;

// How readData reads a plain text file (a 9809 file is read by its
// channels either way).
enum class ColumnRule {
    FirstTwo, // the first two columns are energy and absorption
    Labels    // by the column labels when the file names its columns (columns.h)
};

// Which methods normalisation may use.
enum class NormalisationMode {
    Standard,          // the steepest point, 50 eV gaps and Victoreen lines only
    ShortScanFallback, // also the short-scan method when those fail only
                       // because a region has too few points, or their
                       // lines run together or rest on fewer than 5 points
    Adaptive           // e0 on the main edge and lines the data support, a
                       // guard noise does not flip (normalise_adaptive.cpp),
                       // with the short-scan method where those fail
};

// The method that fitted the current lines.
enum class NormalisationMethod { Standard, ShortScan, Adaptive };

// "standard", "short-scan" or "adaptive".
QString normalisationMethodName(NormalisationMethod method);

// "Not set" for the settings below.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// Settings of one spectrum's normalisation that a user fixes; NaN (the
// default) leaves each to the method. Energies in eV: e0 as shown (stored
// energy less the shift at fitting time), the regions relative to e0.
struct NormalisationParameters
{
    double e0Ev = kNoValue;         // the edge, instead of the one found
    double preFromEv = kNoValue;    // pre-edge region, e.g. -150 .. -30
    double preToEv = kNoValue;
    double postFromEv = kNoValue;   // post-edge region, e.g. 50 .. 800
    double postToEv = kNoValue;
    double edgeStep = kNoValue;     // the edge step, instead of post - pre at e0

    bool hasE0() const { return std::isfinite(e0Ev); }
    bool hasPre() const { return std::isfinite(preFromEv) && std::isfinite(preToEv); }
    bool hasPost() const { return std::isfinite(postFromEv) && std::isfinite(postToEv); }
    bool hasStep() const { return std::isfinite(edgeStep); }
    bool isEmpty() const { return !hasE0() && !hasPre() && !hasPost() && !hasStep(); }
    bool operator==(const NormalisationParameters &o) const;
};

// Which sides of the edge normalise() flattened. The normalised value is
// (y - pre) / (post - pre), which has a pole where the extrapolated lines
// meet far from the edge. Where, on one side of e0, the gap post - pre at
// any point comes below kGuardGapToStep of the edge step (the gap at e0),
// that whole side is divided by the edge step instead, as a flattened curve
// is: (y - pre) / step below e0, 1 + (y - post) / step above it. The two
// forms agree at e0 (where the gap is the step), so the curve stays
// continuous, and neither has a pole. A spectrum whose lines stay apart on
// both sides keeps the plain form, bit for bit.
enum class FlattenedSides { None, Below, Above, Both };

// The smallest gap between the lines, over the edge step, at which the
// plain form is kept: it then magnifies the data at most 4 times.
constexpr double kGuardGapToStep = 0.25;

// "none", "flattened below e0", "flattened above e0", "flattened on both sides".
QString flattenedSidesName(FlattenedSides sides);

// Why the last normalise() gave no curve.
enum class NormalisationProblem {
    None,           // normalised (or not tried yet)
    NoEdge,         // no point qualifies as the edge (too few points, no rise in the window)
    PreLineFailed,  // the pre-edge line could not be fitted
    PostLineFailed, // the post-edge line could not be fitted
    BothLinesFailed,
    NoEdgeStep // the post-edge line is not above the pre-edge line at e0
};

// A short text for people: "no edge found", "pre-edge line failed", ...
QString normalisationProblemText(NormalisationProblem problem);

class Spectrum
{
public:
    Spectrum() = default;

    double dx = 0.0;       // energy shift in eV
    QList<QPointF> points; // in the order read; x is energy in eV
    double minX = DBL_MAX;
    double maxX = -DBL_MAX;
    double minY = DBL_MAX;
    double maxY = -DBL_MAX;
    int minYIndex = -1;
    int maxYIndex = -1;
    QList<double> smoothed; // moving average of the y values, see smooth()
    bool valid = false;     // holds read data

    // The energy shift dx is the sum of two: the calibration (the shift that
    // puts the spectrum's edge where a reference or the table has it; a
    // user's own correction of the energy scale) and the alignment (what a
    // comparison moved it by on top of that). dx stays the one value every
    // reader of the curve uses; a fit takes the spectrum at its calibration
    // alone (calibratedDx).
    double calibrationShiftEv = 0.0;
    // dx less the calibration: what alignment (or a hand-set shift) added.
    double alignmentShiftEv() const { return dx - calibrationShiftEv; }
    // Sets the calibration and keeps the alignment on top of it.
    void setCalibrationShift(double shiftEv)
    {
        const double alignment = alignmentShiftEv();
        calibrationShiftEv = shiftEv;
        dx = shiftEv + alignment;
    }
    // Sets the alignment on top of the calibration.
    void setAlignmentShift(double shiftEv) { dx = calibrationShiftEv + shiftEv; }

    // Empties the points and resets the extents; dx and smoothed stay.
    void clear();
    // Sets the extents to their empty values.
    void resetExtents();
    // Appends a point and updates the extents.
    void addPoint(double x, double y)
    {
        const int index = int(points.size());
        points.append(QPointF(x, y));
        if (x < minX)
            minX = x;
        if (x > maxX)
            maxX = x;
        if (y < minY) {
            minY = y;
            minYIndex = index;
        }
        if (y > maxY) {
            maxY = y;
            maxYIndex = index;
        }
    }

    // Linear interpolation over the points (x ascending assumed); outside
    // the points the first or last segment is extended.
    double valueAt(double x) const;
    // valueAt of each of the `count` energies, bit for bit. When both the
    // points and the energies rise (the usual case) one walk along the
    // points finds every segment; otherwise each energy is searched.
    void valuesAt(const double *x, qsizetype count, double *out) const;
    // The walk of valuesAt without its check: the same values when the
    // points and the energies rise; otherwise, for each energy, the line of
    // some segment near it (never outside the points).
    void valuesAtRising(const double *x, qsizetype count, double *out) const;

    // smoothed[j] = mean y of points max(0, j - h) .. min(n - 1, j + h).
    // A y that is not finite is passed over; a window without any finite y
    // has no mean (NaN). See movingMean.
    void smooth(int halfWidth);

    // The plain two-column reader: every line's first two items (after its
    // '#' comment is dropped) become a point. Clears the points, smoothed
    // values and extents and sets dx to 0 first. A line whose x or y is
    // not finite (nan, inf, 1e400) is left out, with a debug message. True
    // when more than one point was read.
    bool readColumns(const QByteArray &bytes);
};

// One fitted line over an energy region of a spectrum (pre-edge or
// post-edge background).
class LineFit
{
public:
    enum Kind { Victoreen = 0, Straight = 1 };

    bool ok = false;

    // Physical constants kept with the fit; only hcEvA is used. The speed
    // of light is cLight because c is the third Victoreen coefficient.
    static constexpr double dSi111 = 3.1355316;
    static constexpr double pi = 3.141592653589793;
    static constexpr double cLight = 299792458.0;
    static constexpr double hbar = 1.05457266e-34;
    static constexpr double h = 6.6260754426652935e-34;
    static constexpr double e = 1.60217733e-19;
    static constexpr double me = 9.10938356e-31;
    static constexpr double eps0 = 8.85418782e-12;
    static constexpr double hcEvA = 12398.424360742056; // hc in eV * Angstrom
    static constexpr double hcKevA = 12.398424360742055;
    static constexpr double k2EvA2 = 3.809986606798852;
    static constexpr double k2KevA2 = 0.003809986606798852;

    // 0: y = a + l^3 (b + c l), l = hcEvA / E;  1: y = a + slope E.
    int kind = Victoreen;
    double a = 0.0;
    double b = 0.0;
    double c = 0.0;
    double slope = 0.0;
    double rms = 0.0;
    int count = 0;
    double from = 0.0;
    double to = 0.0;

    double valueAt(double energy) const
    {
        // The wavelength is taken for either kind, so that two lines
        // evaluated at one energy share the division.
        const double l = hcEvA / energy;
        return kind == Straight ? a + slope * energy : a + l * l * l * (b + c * l);
    }

    // "victoreen", "line" or "level" (a straight line of slope 0).
    QString formName() const;

    // Fits the line to the points of `s` whose shown energy lies in the
    // region (see normalise.cpp for the exact point selection). Stores
    // kind, from, to and the result in ok, and returns it. A fit whose
    // coefficients are not finite has failed.
    bool fit(const XafsSpectrum &s, double from, double to, int kind);

private:
    // Victoreen background y = a + l^3 (b + c l), l = hc / E, over [from, to).
    bool fitVictoreen(const XafsSpectrum &s);
    // Straight line y = a + slope E over [from, to).
    bool fitStraight(const XafsSpectrum &s);
};

class XafsSpectrum : public Spectrum
{
public:
    XafsSpectrum() = default;
    // Copies dx, points, extents and smoothed values; valid starts false.
    explicit XafsSpectrum(const Spectrum &s);

    double e0 = 0.0;           // edge found by the last line fit (stored energy)
    double edgeEnergy = -1.0;  // centre of the edge search; <= 0: whole spectrum
    double searchBelow = 50.0; // <= 0: unbounded below
    double searchAbove = 50.0; // <= 0: unbounded above
    bool normalised = false;   // norm is up to date
    Spectrum norm;             // same x, normalised y
    bool preOk = false;
    bool postOk = false;
    bool linesOk = false;
    LineFit preLine;
    LineFit postLine;

    // Stores the edge search window and marks the lines and norm stale.
    void setEdgeWindow(double edgeEnergy, double below, double above);

    // The rule the next read uses for plain text files; FirstTwo unless set.
    // A change marks the lines and norm stale.
    void setColumnRule(ColumnRule rule);
    ColumnRule columnRule() const { return m_columnRule; }
    // What the last read took as energy and absorption.
    const ColumnChoice &columnChoice() const { return m_columnChoice; }
    // Element symbol and edge ("Fe", "K") of an XDI header, as the last read
    // found them with ColumnRule::Labels; empty otherwise.
    const QString &headerElement() const { return m_headerElement; }
    const QString &headerEdge() const { return m_headerEdge; }

    // The settings a user fixed for this spectrum (none by default). A
    // change marks the lines and norm stale. Every method honours them: a
    // fixed e0 replaces the edge search, a fixed region the method's own, a
    // fixed step the fitted one (the curve is then (y - pre) / step below e0
    // and (y - post + (post - pre at e0)) / step above, as a flattened curve
    // with that step).
    void setNormalisationParameters(const NormalisationParameters &p);
    const NormalisationParameters &normalisationParameters() const { return m_parameters; }
    // The edge step of the current normalisation: the fixed one, else post
    // minus pre at e0 (NaN when the lines are not fitted).
    double edgeStep() const;
    // Why a line of the adaptive method is not the Victoreen form ("pre-edge
    // line straight: 12 points over 20 eV; ..."); empty otherwise.
    const QString &lineNotes() const { return m_lineNotes; }

    // The methods normalisation may use; Standard unless set. A change
    // marks the lines and norm stale.
    void setNormalisationMode(NormalisationMode mode);
    NormalisationMode normalisationMode() const { return m_normalisationMode; }
    // The method of the current lines (meaningful while linesOk).
    NormalisationMethod normalisationMethod() const { return m_normalisationMethod; }
    // The sides of norm that the last normalise() flattened (see
    // FlattenedSides); None unless normalised.
    FlattenedSides flattenedSides() const { return m_flattened; }
    // True when norm is normalised and a side of it is flattened: the
    // "guarded" flag that the viewer and the command-line tool show.
    bool isGuarded() const { return normalised && m_flattened != FlattenedSides::None; }
    // Why the last normalise() failed; None after a success.
    NormalisationProblem normalisationProblem() const { return m_problem; }

    // The export text of the spectrum: a "##" header and one
    // "x<TAB>y<TAB>shifted y" line per point.
    QByteArray exportText(const QString &title) const;
    // Writes exportText to `path` through the one write function
    // (comLib/safefile.h); false, with the reason in `error`, when the file
    // was not written whole.
    bool save(const QString &path, const QString &title, QString *error = nullptr) const;

    // Reads a data file's bytes: the one entry point of every reader (files
    // of the command-line tool, dropped files, downloaded works). The bytes
    // are checked and converted first (filetext.h: gzip, binary data, comma
    // or semicolon columns, decimal commas, lines of text); then the 9809
    // beamline format when the first line says so, else columns. A file
    // with fewer than kMinSpectrumPoints points is refused; a scan whose
    // energies descend (last below first) is put in ascending order. `source` (a file
    // name) is named in every diagnostic. A refused or failed read leaves
    // `valid` alone and says why in readProblem().
    bool readData(const QByteArray &bytes, const QString &source = QString());
    // Reads the regular file at `path` (at most kMaxDataTextBytes, see
    // filetext.h; a FIFO or device is refused, never waited for) through
    // readData.
    bool readFile(const QString &path);
    // Takes the points another reader found (a group of an Athena project,
    // athena.h) as readData takes a file's: fewer than kMinSpectrumPoints
    // are refused, descending energies put in ascending order; dx is set
    // to 0. `description` says what was read (columnChoice()).
    bool readPoints(const QList<QPointF> &points, const QString &description);
    // Why the last read failed ("not a table of numbers: binary data",
    // "cannot open the file", ...); empty after a successful read.
    const QString &readProblem() const { return m_readProblem; }

    // Absorption of 9809 rows from the counter channels: ln(I0/I) for
    // transmission, sum(F)/I0 for fluorescence, their sum when both exist.
    // A row whose energy or absorption is not finite (such as a
    // fluorescence row with I0 = 0) is left out, with a debug message.
    void computeMu9809(const QList<Row9809> &rows, const QList<int> &modes);

    // Finds e0 and fits the pre-edge and post-edge lines. Returns false
    // (doing nothing) when the lines are already current. With
    // NormalisationMode::ShortScanFallback, a fit that fails only because a
    // region has too few points, one whose lines run together near the
    // edge and one with a line over fewer than 5 points are redone by the
    // short-scan method (shortscan.cpp) where it can.
    bool fitLines();
    // Fills norm with (y - pre) / (post - pre), a side of the edge where the
    // lines come close flattened (FlattenedSides); true when norm is
    // current. False, with normalisationProblem() set, when the lines do
    // not fit or the post-edge line is not above the pre-edge line at e0.
    bool normalise();
    // normalise with the shift copied into norm first. norm keeps the stored
    // energies of the points, so it is read at its own dx like the spectrum
    // (a point at x - dx); a shift set on the spectrum alone would leave the
    // normalised curve where it was. True when norm is current.
    bool normaliseWithShift();

private:
    // Puts the points of a scan whose last energy lies below its first in
    // ascending order of energy (a stable sort of the reversed points).
    void sortDescendingEnergies();
    // Notes the problem, says it on the debug output, returns false.
    bool refuse(const QString &problem);
    // The one pass over a table's lines (reader.cpp): header, column choice
    // (with ColumnRule::Labels), points; refuses prose and over-long lines.
    bool readTable(const DataText &text);
    // The short-scan lines in place of the standard ones, with the far ends
    // of the standard regions (shown energies); see shortscan.cpp.
    bool fitShortScanLines(double belowLimit, double aboveLimit);
    // The lines of the standard and short-scan methods; of the adaptive
    // one (normalise_adaptive.cpp).
    bool fitStandardLines();
    bool fitAdaptiveLines();
    // Notes that no point qualifies as the edge; returns false.
    bool refuseEdge();
    // The edge search of both methods: smooths, finds e0 (the steepest
    // point, or with `firstInflection` the first strong inflection of the
    // rise, or the fixed one) and where strong derivative peaks end the
    // regions (shown energies). False, after refuseEdge, when there is none.
    bool locateEdge(bool firstInflection, double &below, double &above);
    // Replaces the regions by those the user fixed (relative to e0); true
    // when there is one.
    bool useFixedRegions(double &preFrom, double &preTo, double &postFrom, double &postTo) const;
    // Fills norm (normalise.cpp): in the standard form with its guard, or
    // flattened over `step` (the adaptive method's form, and every method's
    // with a fixed step); step > 0.
    void fillPlainOrGuarded(double step);
    void fillFlattened(double step);

    ColumnRule m_columnRule = ColumnRule::FirstTwo;
    ColumnChoice m_columnChoice;
    QString m_headerElement;
    QString m_headerEdge;
    NormalisationMode m_normalisationMode = NormalisationMode::Standard;
    NormalisationMethod m_normalisationMethod = NormalisationMethod::Standard;
    QString m_readProblem;
    FlattenedSides m_flattened = FlattenedSides::None;
    NormalisationProblem m_problem = NormalisationProblem::None;
    NormalisationParameters m_parameters;
    QString m_lineNotes;
};
