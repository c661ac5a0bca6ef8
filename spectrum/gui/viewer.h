// The spectrum window: a separate top-level window owned by the main window.
// It shows the spectra of the works of both registries (repository works and
// local works) in one chart, as read or normalised, stacked, zoomable and
// pannable; a spectrum can be dragged along the energy axis, read out under
// the mouse and hidden. It also aligns the shown spectra at their first peak
// and ranks them by their angle to the single-selected one, through the same
// functions the command-line tool calls (spectrum/align.h, spectrum/compare.h).
//
// The chart itself is drawn by the one chart painter (plot/chartpainter.h):
// the viewer builds its curve list from the works and its settings value
// from its controls, hands both to the painter and keeps the mouse: zoom,
// pan, drag and picking.
//
// Energies are in eV; a point with stored energy x is shown at x - dx.
#pragma once

#include "plot/chartlook.h"
#include "plot/chartpainter.h"
#include "plot/figureexport.h"
#include "plot/chcoord.h"
#include "plot/viewercontrols.h"
#include "spectrum/align.h"
#include "spectrum/compare.h"
#include "spectrum/fitjob.h"
#include "spectrum/fitsetup.h"
#include "spectrum/gui/fitresultmodel.h"
#include "spectrum/lcf.h"
#include "work/work.h"
#include "workspace/workspace.h"

#include "ui_viewer.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QFrame>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>

class ChartControls;
class FitPane;
class MouseC;
class NumberField;
class PcaDialog;
class QAbstractButton;
class QPushButton;
class Spectrum;
class QPainter;

// One ranked work of the last comparison.
struct RankEntry
{
    Work *work = nullptr;
    double angle = 0.0; // degrees to the target
    int position = -1;  // position in the shown list when it was measured
};

class Viewer : public QFrame
{
    Q_OBJECT

public:
    explicit Viewer(QWidget *parent = nullptr);
    ~Viewer() override;

    ChCoord origCoord;    // chart mapping in read display
    ChCoord normCoord;    // chart mapping in normalised display
    ChCoord *activeCoord; // the one of the current display (set by each paint)
    MouseC *viewMouse;    // ViewA's mouse controller

    // Set by the main window after construction; not owned.
    QPointer<Works> searchWorks;
    QPointer<Works> localWorks;

    // The pens and fonts the chart is painted with: the state colours of
    // found and local works and of the chart's parts.
    ChartStyle style;

    bool origScaled = false; // the automatic range of read display is applied
    bool normScaled = false; // the same for normalised display

    // Works are owned by the registries; these guards read as null once a
    // work is deleted.
    QPointer<Work> current; // the work under the mouse
    int currentIndex = -1;  // its position in the shown list
    QPointer<Work> dragged; // the work being dragged along the energy axis
    bool dragging = false;
    double dragBase = 0.0;      // mouse energy at the press + the shift then
    bool panning = false;       // a Shift-drag moves the view
    QPointer<Work> pointedWork; // the work whose panel row the mouse is over

    // How alignPeaks aligns and compare measures (the main window's choice).
    AlignMethod alignMethod = AlignMethod::FirstPeak;
    SimilarityMetric similarity = SimilarityMetric::Angle;
    double alignMaxShiftEv = kDefaultMaxShiftEv; // the most an alignment moves a spectrum

    QList<RankEntry> ranking;  // last comparison, ascending by angle
    QPointer<Work> rankTarget; // target of the last comparison

    // The settings Fit uses (seeded from the configuration, edited in the
    // fit pane), the fit that runs on its worker thread, and the table of
    // the components of the fit shown.
    FitSetup fitSetup;
    FitJob fitJob;
    FitResultModel fitResults;
    FitPane *fitPane = nullptr; // below FitStatus
    // A screen at least this high (px) shows the fit settings' fields and
    // the table of components from the start; a smaller one folds them
    // behind the settings' summary line.
    static constexpr int kFitSettingsShownFromHeight = 900;

    // Restores the saved settings, forgets the mouse, drag and comparison
    // state and empties every work's similarity and rank.
    void resetView();
    // The works to draw or measure: repository works (read ones only), then
    // local works, each whose Show box is checked; with onlySelected only
    // those with MSelect or SSelect checked; with ShowOnlyTargetEdge only
    // those of the edge named in Edges. Clears every work's drag marks first.
    QList<Work *> collectShown(bool onlySelected);
    // Whether Show Only S/M Selected is checked.
    bool showsOnlySelected() const { return controls.onlySMSelected; }
    // Forgets the last comparison: every work's similarity and rank go, and
    // the stack is in shown order again.
    void forgetRanking();
    // Vertical offset of `work` in data units: one band per shown work,
    // stacked by rank after a comparison, the others above; 0 unless ShiftBy
    // and Normalized are checked.
    double stackOffset(const QList<Work *> &shown, Work *work) const;
    // stackOffset of every shown work, in one pass.
    QList<double> stackOffsets(const QList<Work *> &shown) const;
    // Makes the shown work closest to the data point (x, y) current while
    // the mouse is inside the chart; outside it, the work whose row the
    // mouse is over.
    void pickCurrent(double x, double y, const QList<Work *> &shown);
    // The chart's settings as the controls set them, for a device of `size`.
    ChartSettings chartSettings(const QSize &size, bool legend) const;

    // The chart on the screen: what a drop, a screenshot or a panel placed
    // beside it is aimed at.
    QWidget *chartWidget() const;
    // The viewer's buttons that start an action of their own (Align Peaks,
    // Export), for the main window to clear the last action's message.
    QList<QAbstractButton *> actionButtons() const;
    // Puts `toggle` at the end of the display row (Normalized, Shift By,
    // ...), before its stretch.
    void addDisplayToggle(QWidget *toggle);
    // Adds the item `edge` ("<element> <edge>") to Edges when it is missing,
    // leaving the current one current.
    void offerEdge(const QString &edge);
    // Whether Edges lists any edge.
    bool hasEdges() const;
    // Checks or clears Normalized (read display when cleared).
    void setNormalisedDisplay(bool on);
    // Checks or clears Auto Scale.
    void setAutoScale(bool on);

    // Paints the chart as shown into `p`, on a device of `size` (the chart's
    // own size when empty), with a legend naming the shown files when
    // `legend` is set. The export and kestix-xafs plot paint through it.
    void paintChart(QPainter *p, const QSize &size, bool legend);
    // Writes the chart as shown, with its legend, to `path` (.png, .svg or
    // .pdf, see chartexport.h) at `size` (the chart's own size when empty);
    // false, with the reason in `error`, when it cannot.
    bool exportChart(const QString &path, const QSize &size = QSize(), QString *error = nullptr);

    // The settings of a workspace (viewer_workspace.cpp): as the controls
    // hold them, with the range zoomed to while Auto Scale is off; and the
    // controls set from them.
    WorkspaceViewer workspaceSettings() const;
    void applyWorkspaceSettings(const WorkspaceViewer &settings);

    // --- Figures, the fit's export, the shift's undo (viewer_figures.cpp) ---
    // How the chart looks (view, colours, legend, tick numbers), as the
    // chart controls above it set it: the legend on, the lists' colours.
    ChartLook chartLook;
    ChartControls *chartControls = nullptr;
    QPushButton *ExportFit = nullptr; // beside FitStatus: enabled while a fit is shown
    // Writes the chart as shown (its range, stack and view) to `path` as
    // the figure `choices` sets it (the Export dialog's); false, with the
    // reason in `error`, when it cannot.
    bool exportFigure(const QString &path, const FigureExport &choices, QString *error = nullptr);
    // Writes the fit shown: `xdiPath` as kestix-xafs lcf --write writes it
    // (energy, sample, fit, residual, each weighted component), and beside
    // it the chart of the target, its components, the fit and the residual
    // as a PDF figure of 85 x 60 mm (the XDI path with .pdf for .xdi).
    bool exportFit(const QString &xdiPath, QString *error = nullptr);
    // The last shift change (a drag, Align Peaks) can be undone.
    bool canUndoShift() const;

    // The least height of the chart the window is placed for, pixels, and
    // the viewer's height (frame excluded) with a chart of `chartPx`.
    static constexpr int kMinChartPx = 300;
    int heightForChart(int chartPx) const;

    // A work's name in the legend: a local file's name, "Kestix:<No>:<ID>:
    // <data file>" for a repository work.
    static QString legendLabel(Work *w);
    // "Local:<No>" for a local work, "Kestix:<No>:<ID>" for a repository work.
    static QString workLabel(Work *w);

    // A chart of this many shown curves or more is painted on the screen in
    // pieces between events (a whole paint takes some 20 to 35 us a curve:
    // 200 ms at 10,000 curves, 30 ms at a thousand, a few ms at this many):
    // the screen shows the last whole picture of the frame and the curves,
    // with what follows the mouse drawn over it, while the next one is
    // painted in slices of about kChartSliceMs. Exports always paint whole.
    static constexpr int kChartInPieces = 250;
    static constexpr int kChartSliceMs = 12;
    // The screen's picture of the curves is whole and shows the chart as it
    // is now.
    bool chartPictureCurrent() const;

signals:
    void hide(Work *hideLine);
    // A message for the status line alone (a refused number, an undo).
    void status(const QString &msg);
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));

public slots:
    // Repaints the chart.
    void update();
    // Shifts the shown spectra so that their first peak above the edge
    // falls where the first shown spectrum with such a peak has it.
    void alignPeaks();
    // Ranks the shown spectra by their angle to the single-selected one and
    // writes similarity and rank into the works; checks MSelect of the top
    // ranks and of those within the angle threshold.
    void compare(bool selTopRanks, int topRankLimit, bool selSimTh, double simThLimit);
    // Fits the target (the first shown work with SSelect checked) as a
    // linear combination of the other shown works with MSelect checked
    // (spectrum/lcf.h, the settings of the fit pane, around EdgeEeV), on
    // the fit job's worker thread with copies of the spectra: the window
    // stays responsive, the pane shows the progress and Stop ends the fit
    // with nothing applied. Too many combinations are refused before any
    // work. The chosen fit is drawn over the target with its residual below
    // the curves, each component (named by its group when the sample cannot
    // tell references apart) with its weight and error in the pane's table
    // and the tooltip of its Similarity field, and R-factor, components and
    // shift into FitStatus and the log, with the library report. Changing a
    // selection or a spectrum of the fit clears it.
    void fitMixture();
    // Opens the principal component analysis of the shown works with MSelect
    // checked, with the other shown works as targets (spectrum/pca.h).
    void showPca();
    // Forgets the fit: tooltips, status line and curves.
    void clearFit();
    // Makes the item `edge` ("<element> <edge>") current in Edges, adding it
    // when it is missing, and takes its tabulated energy as edge energy.
    void setNewEdge(const QString &edge);
    // The mouse is over the panel row of `w`.
    void mIn(Work *w);
    // The next paint recomputes the range.
    void resetScale();
    // The Export dialog: the file, its size, resolution, text size, colours,
    // legend and ranges; logs the full path written.
    void exportChartAs();
    // Asks for the fit's XDI file and writes it with its chart (exportFit).
    void exportFitAs();
    // Puts back the shifts the last shift change (a drag of a curve, Align
    // Peaks) replaced: Ctrl+Z in the viewer.
    void undoShift();

private slots:
    void draw(QPainter *p);
    void mMoved();
    void mPressed();
    void mReleased();
    void wMoved(int step);
    void setNewEdgeEnergy();
    // Takes the state of every control into `controls`; called whenever one
    // changes, so that painting reads no widget.
    void takeControlEdits();
    // Styles the rows of the work under the mouse and of the dragged one
    // (after a paint that changed them: no style sheet is set while
    // painting).
    void markRows();

private:
    Ui_Viewer ui;
    // "<action>: no edge energy (...)" while the edge field holds no
    // energy (an edge the table has none for); empty otherwise.
    QString noEdgeEnergyText(const QString &action) const;
    // alignPeaks by the derivatives, to shown[target], the single-selected
    // spectrum (-1: none is).
    void alignByDerivativeToTarget(const QList<Work *> &shown, int target);
    // Turns Auto Scale off (without a repaint of its own) once the user has
    // zoomed or panned, so the range they chose stays.
    void keepUserRange();
    // The controls' state: check boxes, the numbers the fields accepted and
    // the edge chosen in Edges.
    using Controls = ViewerControls;
    // The settings resetView restores, as the form set them up.
    struct SavedSettings
    {
        bool xanes = true;
        bool normalized = true;
        bool shiftBy = true;
        bool showOnlySMSelected = false;
        bool autoScale = true;
        QString shiftByVal = QStringLiteral("0.2");
        QString edgeTh = QStringLiteral("0.9");
    };
    void makeConnections();
    // The chart controls, the number fields, the fit's Export, Ctrl+Z and
    // the chart's tooltip (viewer_figures.cpp).
    void setUpFigureControls();
    // The shifts of `works` before a change, for undoShift.
    void rememberShifts(const QList<Work *> &works);
    struct ShiftBefore
    {
        QPointer<Work> work;
        double shiftEv = 0.0;
    };
    QList<ShiftBefore> shiftUndo;    // the last change
    QList<ShiftBefore> shiftsBefore; // of the change under way
    // The change under way becomes the one undoShift undoes when it moved
    // any shift.
    void commitShifts();
    FigureExport lastFigure;           // the Export dialog's last choices
    QList<NumberField *> numberFields; // EdgeEeV, BeforeEeV, AfterEeV, ShiftByVal, EdgeTh
    QList<Work *> allWorks() const;
    // The filter of collectShown.
    QList<Work *> selectShown(const QList<Work *> &all, bool onlySelected) const;

    // The curves of the shown works: where the chart reads the works (their
    // spectra, normalised here in normalised display, and the state their
    // rows hold; markPointed adds what only the current one needs). With
    // `labels` each gets its legend name.
    QList<ChartCurve> curvesOf(const QList<Work *> &shown, bool labels);
    // Marks the curves of the work under the mouse and of the dragged one,
    // and gives the current one its similarity and, in read display, its
    // edge lines.
    void markPointed(QList<ChartCurve> &curves, const QList<Work *> &shown);
    // pickCurrent on the curves and offsets of a paint.
    // In the derivative and difference displays `derived` holds the curves
    // drawn (ChartLayout::derived).
    void pickCurrent(double x, double y, const QList<Work *> &shown, const QList<ChartCurve> &curves,
                     const QList<double> &offsets, const QList<Spectrum> &derived = {});
    // The size draw paints for: the export's while it paints, else ViewA's.
    QSize chartSize() const;
    // Asks for markRows once the paint is over, when the work under the
    // mouse or the dragged one is not the one marked.
    void markRowsLater();

    // The fit of the last fitMixture while it is current.
    struct FitComponent
    {
        QPointer<Work> work;
        double weight = 0.0;
        double error = 0.0;
    };
    struct MixtureFit
    {
        bool active = false;
        QPointer<Work> target;
        QList<FitComponent> components;
        LcfCurves curves;
        LcfFit fit;                 // the best combination, as the XDI export writes it
        LcfCurves written;          // its curves on the sample's energies (curves: as drawn)
        QStringList referenceNames; // of the fit's library, by index
        double edgeEv = 0.0;
    };
    // A work of either list changed while a fit is shown: a change of any
    // selection, or of the spectrum of the target or of a component (shift,
    // edge), leaves the fit behind.
    void workChangedUnderFit(Work *w, Work::Aspects what);
    // Shows a fit's outcome in FitStatus and the log.
    void reportFit(const QString &text);
    // The words of a reference that takes no part in a fit.
    static QString fitSkipText(const LcfSkip &s);

    // The fit that runs: its works (guarded: a work may go meanwhile), their
    // names and the settings it started with.
    struct RunningFit
    {
        int run = 0;
        QPointer<Work> target;
        QList<QPointer<Work>> references;
        QStringList names;
        LcfSettings settings;
        double edgeEv = 0.0;
    };
    // The job's outcome of the run started last.
    void fitFinished(int run, const FitJobResult &outcome);
    // Shows the chosen fit of a run's result.
    void showFit(const RunningFit &fit, const FitJobResult &outcome);

    MixtureFit mixtureFit;
    RunningFit runningFit;
    QList<QMetaObject::Connection> fitWatch; // selections and spectra that clear the fit
    std::unique_ptr<PcaDialog> pcaDialog;

    Controls controls;
    SavedSettings saved;
    QSize exportSize;          // valid while paintChart paints
    bool exportLegend = false; // the same
    QString lastExportDir;
    ChartPainter painter;
    // A chart of many curves, painted in pieces (kChartInPieces): the
    // picture the screen shows and the one being painted.
    struct ChartPicture
    {
        QImage image;
        quint64 key = 0; // what it shows (chartKey)
        bool whole = false;
    };
    struct ChartJob
    {
        bool running = false;
        ChartPicture picture;
        QList<ChartCurve> curves; // without what follows the mouse
        ChartSettings settings;
        ChartLayout layout;
        qsizetype next = 0; // of layout.order
        qint64 ms = 0;      // painting time so far
    };
    // What a picture of these curves, settings and layout shows, as a number
    // that changes with anything it draws.
    static quint64 chartKey(const QList<ChartCurve> &curves, const ChartSettings &settings, const ChartLayout &layout);
    // The screen's paint of a chart of many curves: the picture, the parts
    // that follow the mouse over it when it is current; a new picture is
    // started when it is not.
    void paintInPieces(QPainter *p, const QList<ChartCurve> &curves, const ChartSettings &settings,
                       const ChartLayout &layout);
    // Starts painting a picture of `curves` unless one is being painted or
    // the last took too long to start another so soon (ten times its
    // painting time since it started).
    void startPicture(const QList<ChartCurve> &curves, const ChartSettings &settings, const ChartLayout &layout,
                      quint64 key);
    // Paints the next slice of the picture being painted.
    void paintSlice();
    // The works drawn are about to go: the picture being painted stops.
    void stopPicture();
    ChartPicture shownPicture;
    ChartJob job;
    QTimer sliceTimer;
    QTimer nextPictureTimer; // a picture that had to wait
    QElapsedTimer sincePictureStart;
    qint64 lastPictureMs = 0;
    QList<QMetaObject::Connection> jobWatch; // the lists' clears

    // The rows styled as under the mouse and dragged, and whether a
    // markRows is on its way.
    QPointer<Work> markedCurrent;
    QPointer<Work> markedDragged;
    bool rowsToMark = false;
};
