// The built-in X-ray data table: absorption edges, fluorescence yields and
// emission lines per element, read from a comma-separated text whose IDLINE
// declaration row says which columns hold what.
//
// Program-wide use:
//     loadBuiltInXrayData();               // once, at start (main window)
//     const XrayDataTable &t = xrayData(); // anywhere afterwards
//     ElementRecord fe = t.resolveElement("Fe");
//     QList<EdgeEntry> near;
//     t.edgesNear(7112.0, 20.0, near);     // eV in, sorted by energy
//
// Units: the table stores keV (edge and line energies); edgesNear takes eV.
// A value of -1 marks a missing number. Qt Core only; GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

// One absorption edge of one element, e.g. { "K", 7.11326288, "Fe K" }.
struct EdgeEntry
{
    QString name;         // edge name, e.g. K
    double energy = -1.0; // keV; -1 when the slot is unfilled
    QString label;        // "<symbol> <edge>", e.g. Fe K
};

// Fluorescence yield of one edge.
struct YieldEntry
{
    QString name;        // edge name
    double yield = -1.0; // dimensionless; -1 when unfilled
};

// One emission line that fills an edge.
struct LineEntry
{
    QString name;         // line name as declared, e.g. Ka1
    QString edge;         // edge name, e.g. K
    double energy = -1.0; // keV
    double rate = -1.0;   // relative rate of the line within its edge
};

// A labelled energy in keV (e.g. "Fe-Ka1", 6.4052); carried by signals.
struct EnergyPoint
{
    QString name;
    double energy = 0.0;
};
Q_DECLARE_METATYPE(EnergyPoint)

// Number of slots of the fixed edge arrays and of edges/yields/lines.
constexpr int kEdgeSlots = 5;
// Number of classic line energies (Ka2, Ka1, Kb, La2, La1, Lb1, Lb2).
constexpr int kClassicLines = 7;

// Everything the table knows about one element. Plain value, copied freely.
// A default record (empty name, atomicNumber -1) means "not in the table".
struct ElementRecord
{
    QString name; // symbol, e.g. Fe
    int atomicNumber = -1;
    double atomicWeight = -1.0;
    double edgeEnergy[kEdgeSlots] = {-1.0, -1.0, -1.0, -1.0, -1.0};                // keV: K, L1, L2, L3, M1
    double coeffC[kEdgeSlots] = {-1.0, -1.0, -1.0, -1.0, -1.0};                    // C1..C5
    double coeffD[kEdgeSlots] = {-1.0, -1.0, -1.0, -1.0, -1.0};                    // D1..D5
    double lineEnergy[kClassicLines] = {-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0}; // keV
    // Indexed by edge slot (XrayDataTable::edgeIndex); always kEdgeSlots long.
    // Slot 4 exists but is never filled (energy -1).
    QList<EdgeEntry> edges = QList<EdgeEntry>(kEdgeSlots);
    QList<YieldEntry> yields = QList<YieldEntry>(kEdgeSlots);
    QList<QList<LineEntry>> lines = QList<QList<LineEntry>>(kEdgeSlots); // declaration order
};

// How an absorption edge found in a spectrum is named after a tabulated one.
enum class EdgeNaming {
    // The default: among the tabulated edges that lie near enough (see
    // edgeNamingWindow), a K edge before an L3, L2 and L1 edge (the order of
    // their jumps), and of two edges of one kind the nearer.
    Preferred,
    // The lowest-energy tabulated edge strictly within 20 eV.
    Lowest
};

// How far an edge found at e0 may lie from a tabulated edge at tabulatedEv
// and still be named after it, eV: e0 - tabulated from -below to +above.
// The window grows with energy (core-hole widths and calibration offsets
// do) and reaches further above than below, since an edge moves up with the
// oxidation state (sulfate 10 eV above the S K edge, Ti(IV) 18 eV above Ti
// K): from -(5 eV + 0.1 %) to +(20 eV + 0.1 %) of the tabulated energy.
struct EdgeNamingWindow
{
    double belowEv = 0.0;
    double aboveEv = 0.0;
};
EdgeNamingWindow edgeNamingWindow(double tabulatedEv);

// "K", "L1", "L2", "L3": the edge names that name spectra, in the order the
// preferred naming takes them (largest jump first).
QStringList edgesByPreference();

class XrayDataTable
{
public:
    // Path of the table compiled into the application's resources.
    static const QString builtInPath; // ":XrayDataBase2.txt"

    // Reads the table file and adds its elements (replacing records with the
    // same symbol or atomic number). When the file cannot be opened it writes
    // "Cannot open [<path>]" to the debug output and ends the process with
    // exit code 1; use tryLoad to get a result instead.
    void load(const QString &path);

    // As load, but returns false (after the same debug line) when the file
    // cannot be opened; the table then keeps everything it held before.
    bool tryLoad(const QString &path);

    // Copies; a default record when there is none. Symbols are case-sensitive.
    ElementRecord elementByNumber(int z) const;
    ElementRecord elementByName(const QString &symbol) const;
    bool containsName(const QString &symbol) const;

    // The rule for configured or typed element strings: an exact symbol in the
    // table, else a base-10 integer > 0 as atomic number, else number 0 (which
    // gives a default record). Test the result's name for emptiness.
    ElementRecord resolveElement(const QString &text) const;
    // The rule for element names as users type them: blanks around the text
    // do not count; an exact symbol, else a symbol written in another case
    // ("fe", "FE" for Fe) when exactly one symbol matches so, else a base-10
    // integer > 0 as atomic number ("26"), else a default record (empty name).
    ElementRecord resolveTypedElement(const QString &text) const;

    // "K", "L1", "L2", "L3" once loaded; position = slot index in every record.
    QStringList edgeNames() const { return m_edgeNames; }
    // Slot index of an edge name, or -1 (check before indexing `edges`).
    int edgeIndex(const QString &edge) const { return m_edgeNames.indexOf(edge); }

    // Appends to `out` every edge of elements 1 to 110 whose energy lies
    // strictly within halfWidthEv of centerEv (both eV), then sorts all of
    // `out` by energy, ascending; equal energies keep the order met (lower
    // atomic number, then lower slot, first). Returns out.size().
    qint64 edgesNear(double centerEv, double halfWidthEv, QList<EdgeEntry> &out) const;

    // The tabulated edge an absorption edge found at e0Ev is named after, by
    // `rule`; with `element` (a symbol or atomic number) among that
    // element's edges only: the nearest of them within 100 eV. A default
    // entry (energy -1, empty label) when none qualifies.
    EdgeEntry nameEdge(double e0Ev, EdgeNaming rule = EdgeNaming::Preferred, const QString &element = QString()) const;

    // Number of element rows stored by atomic number (test and diagnostics aid).
    int size() const { return int(byNumber.size()); }
    bool isEmpty() const { return byNumber.isEmpty(); }

private:
    QMap<int, ElementRecord> byNumber;
    QMap<QString, ElementRecord> byName;
    QStringList m_edgeNames;
};

// The one program-wide table. Empty until loadBuiltInXrayData() has run.
XrayDataTable &xrayData();

// Loads XrayDataTable::builtInPath into xrayData() the first time it is
// called and returns the table; later calls only return it. A missing
// resource ends the process with exit code 1 (see XrayDataTable::load).
XrayDataTable &loadBuiltInXrayData();
