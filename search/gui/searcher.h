// The main window: search form, the lists of found and local works, the
// comparison controls and the credits; it owns the viewer, the log area and
// the periodic table.
//
// The window is a shell over the search service (search/searchservice.h):
// Search reads the form into a SearchForm and hands it to the service, which
// pages through the catalog, lists every dataset found as a Work of
// searchWorks and downloads them through its queue (at most MaxDLsAtATime at
// once). Dropped files become works of localWorks. Both lists are shown by
// the same model and view kind (work/gui/worklist.h), the found list with
// every column, the local list with those a file has; the window writes no
// state into its widgets that it reads back.
#pragma once

#include "search/gui/windowplacement.h"
#include "search/searchservice.h"
#include "search/statusline.h"
#include "search/workstable.h"
#include "work/gui/edgepicker.h"
#include "work/gui/worklist.h"
#include "work/methods.h"
#include "work/work.h"
#include "workspace/workspace.h"

#include "ui_searcher.h"

#include <QButtonGroup>
#include <QHash>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QImage>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <future>
#include <memory>

class IdentifyAction;
class LogArea;
class QMenu;
class NumberField;
class StatusLabel;
class QLabel;
class QPainter;
class PeriodicTable;
class Viewer;
class WorkTools;

class Searcher : public QFrame
{
    Q_OBJECT

public:
    explicit Searcher(QWidget *parent = nullptr);
    ~Searcher() override;

    // hide(Work *) below hides one spectrum; the window's own hide() stays.
    using QFrame::hide;

    std::unique_ptr<LogArea> logArea;
    std::unique_ptr<PeriodicTable> periodicTable;
    std::unique_ptr<Viewer> viewer;
    // The viewer's normalisation panel with Calibrate and Merge, over both lists.
    std::unique_ptr<WorkTools> workTools;
    // The logo is decoded on a worker thread while the window is built; the
    // first paint takes it (waiting only if the decoding has not ended).
    std::future<QImage> logoDecoding;
    QImage logo;
    // The decoded logo (null when it could not be read).
    const QImage &logoImage();
    bool enableSaveMeta = false;
    bool enableSaveData = false;
    bool enableSaveMute = false;
    QString elemName;        // element symbol of the last search, empty if unknown
    QString edgeName;        // edge of the last search
    TargetChoice target;     // the single target (S), found or local
    Works searchWorks;       // found works, in display order
    Works localWorks;        // works made from dropped files
    SearchService service;   // searches, lists and downloads searchWorks
    WorkListModel foundList; // the rows of WListView: searchWorks
    WorkListModel localList; // the rows of LListView: localWorks
    EdgePicker edgePicker;   // opened for the row whose Edge cell is pressed
    // A local work's Identify: search at its edge, rank, fit.
    std::unique_ptr<IdentifyAction> identifyAction;
    bool sepDragging = false;
    // Reading, normalisation, alignment and similarity, as configured.
    Methods methods;

    // The prefix of the window's log lines and download tags.
    void setInstanceName(const QString &name) { service.instanceName = name; }
    const QString &instanceName() const { return service.instanceName; }
    // A search is waiting for a catalog reply or lists its works.
    bool searching() const { return service.searching(); }

    // The columns of the found works, in order: No, Show, E shift, data
    // file, metadata type, edge, M, S, similarity, rank, date, key words, id,
    // specimen, then the save buttons that the configuration enables.
    QList<WorkColumn> foundColumns() const;
    // The columns of the local works: No, Show, E shift, data file, edge, M,
    // S, similarity, rank.
    static QList<WorkColumn> localColumns();

    // The comparison row above the local list (the start-up places the
    // viewer beside it).
    QWidget *compareRow() const;
    // The rows of the search (the viewer may cover what lies below them) and
    // the status line (which nothing covers).
    QWidget *searchRows() const;
    QWidget *statusLine() const;
    // How the viewer is placed below the main window where it cannot stand
    // beside it: below the comparison row where its chart is kMinChartPx
    // tall there, else below the search rows, always above the status line.
    ViewerBelow viewerBelow() const;

public slots:
    void newElementSelectedByPT(int an);
    // Typing in QueryElem moves the periodic table's selection to the
    // element the text names (resolveTypedElement), without a pick.
    void queryElementEdited(const QString &text);
    // Shows the log area or the periodic table; the first time, below the
    // search rows (placeBelow), so that it covers none of them.
    void showBesideSearchRows(QWidget *window);
    // Shows `message` in the status line until the next one or the next
    // action (beginAction).
    void showStatus(const QString &message);
    // The user starts something (a search, a comparison, a fit, a drop, an
    // export): the last action's message leaves the status line.
    void beginAction();
    // The status line's message (empty: none), whole.
    QString statusText() const { return statusMessages.text(); }
    // Starts a search from the form (clearing the found works first when
    // ClearOnNewSearch is checked).
    void searchStart();
    // Downloads again every found work whose download ended without data,
    // through the queue and its limit.
    void retry();
    // Dropped files become local works.
    void dropped(QList<QUrl> urls);
    void toggleAllWork(bool f);
    // The viewer hides the spectrum of `hideLine`.
    void hide(Work *hideLine);
    // Also forgets the similarity and rank the shifts produced.
    void clearEShift();
    // Ends the running searches and the downloads (Stop).
    void stop();
    // Hands the Compare row's alignment and similarity to the viewer.
    void useChosenMethods();
    void compare();
    void clearResults();
    void clearLocals();
    // Dragging the separator between the two lists resizes the local list.
    void sepLMPressed();
    void sepLMReleased();
    void sepLMEntered();
    void sepLMLeaved();
    void mFMMoved();
    // Paints the logo stretched over the whole main frame.
    void drawLogo(QPainter *p);
    // Exports (searcher_export.cpp): asks for a file or folder, then writes
    // through the functions below.
    void exportWorks();
    void copyWorks();
    void saveNormalised();
    // Workspaces (searcher_workspace.cpp): ask for a file, then save (with
    // the local files' data too) or open through the functions below.
    void saveWorkspace();
    void saveWorkspaceWithData();
    void openWorkspace();

public:
    // The rows of the found works, then the local works, as their rows show them.
    QList<WorkRow> workRows() const;
    // Writes worksCsv of workRows to `path`; logs the full path (or why not).
    bool writeWorksCsv(const QString &path);
    // Writes each shown work's normalised curve as an XDI file into `dir`
    // (created when missing), logging each full path; returns the number
    // written. A shown work that does not normalise is logged and skipped.
    int saveNormalisedInto(const QString &dir);

    // --- Workspaces, memory and projects (searcher_workspace.cpp) ---
    // The window as a workspace: the search form, the works listed with
    // their states, the local files (with their bytes when `embedFiles`),
    // the viewer's settings and the methods chosen.
    Workspace currentWorkspace(bool embedFiles);
    // Writes currentWorkspace to `path`; logs and shows the full path, or why not.
    bool saveWorkspaceTo(const QString &path, bool embedFiles);
    // Reads the workspace at `path` and restores the window from it; a file
    // refused (named in the log and the status line) changes nothing.
    bool openWorkspaceFrom(const QString &path);
    // Restores the window: the form and the methods, the found works listed
    // from their records and queued for download (each takes its shift,
    // selections and rank once read), the local files read again (from the
    // data kept when there is any; one that cannot be read is named in the
    // log, the others restored) and the viewer's settings.
    void restoreWorkspace(const Workspace &ws);
    // The methods chosen in the window, and the controls set from them.
    WorkspaceMethods chosenMethods() const;
    void applyMethods(const WorkspaceMethods &m);
    // The window's memory in the file at `path` (workspace/windowmemory.h):
    // the methods remembered (where the configuration sets no key) and the
    // windows' geometry; true when both windows were placed by it.
    bool restoreRememberedWindow(const QString &path);
    bool rememberWindow(const QString &path);
    // Each group of the Athena project at `path` with mu(E) becomes a local
    // work named by the group; skipped groups and a refused file are logged.
    // Returns the number of works added.
    int addProjectWorks(const QString &path);

signals:
    void finishing();
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void makeConnections();
    void setUpWorkLists();
    // The normalisation panel beside the viewer's chart and its tools.
    void setUpWorkTools();
    // The service's settings from the form and the configuration.
    void setUpService();
    // The download of the found work `w` has been handled.
    void downloadHandled(Work *w);
    // The search's pages and works and the download counts, in the status
    // line: showProgress asks for it (once per pass of the event loop),
    // showProgressNow writes it.
    void showProgress();
    void showProgressNow();
    // While works come in (a search or a download runs): repaints the
    // viewer now, or, when its last repaint was less than ten times its
    // duration ago (at least kViewerRepaintMs, at most kViewerRepaintMaxMs),
    // once that time is over: a repaint of every shown spectrum per finished
    // download would take the window's time. Otherwise the viewer repaints
    // as usual.
    void repaintViewer();
    void paintViewerNow();
    // Reads one dropped file into a new local work; false when it cannot be read.
    bool addLocalWork(const QUrl &url);
    // Logs and shows why a dropped item was not added.
    void refuseDrop(const QString &what, const QString &why);
    // A local work read: listed as `name`, set up at its edge, its edge in the viewer's list.
    void adoptLocalWork(Work *w, const QString &name);
    void setUpWorkspaceActions();
    void askAndSaveWorkspace(bool embedFiles);
    void restoreLocalWorks(const Workspace &ws);
    void applyWorkState(Work *w, const WorkspaceWorkState &state);
    // A found work restored from a workspace, once its download is handled.
    void applyPendingState(Work *w);
    // The states of the restored found works whose downloads are pending.
    QHash<const Work *, WorkspaceWorkState> pendingStates;
    QMenu *workspaceMenu = nullptr;
    QString lastWorkspaceDir;

    Ui_Searcher ui;
    QButtonGroup andOrGroup;
    QButtonGroup rankGroup;
    QSet<QWidget *> placedWindows;   // log area and picker, once placed
    QLabel *progressLabel = nullptr; // the status line's lasting part
    StatusMessages statusMessages;   // its message of the last action
    StatusLabel *messageLabel = nullptr;
    // The form's choices of a search and of Compare, kept as the user edits
    // them; the buttons show them.
    struct Choices
    {
        bool allRequired = true;      // AddAnd, else AddOr
        bool clearOnNewSearch = true; // ClearOnNewSearch
        bool selectTopRanks = true;   // SelTopRanks, else SelSimTh
        bool autoAlignPeaks = true;   // AutoAlignPeaks
    };
    Choices choices;
    void showChoices();
    void takeChoiceEdits();
    NumberField *simThField = nullptr; // SimThLimit and TopRankLimit, held to the number rule
    NumberField *topRanksField = nullptr;
    QTimer progressUpdate;           // a pending showProgressNow
    static constexpr int kViewerRepaintMs = 100;
    static constexpr int kViewerRepaintMaxMs = 1000;
    QTimer viewerRepaint;
    bool viewerRepaintWanted = false;
    // The found works' columns have been fitted to a read work's texts.
    bool columnsFittedToRead = false;
};

// The table's file: `path`, with ".csv" added when it has no suffix.
QString csvPathOf(const QString &path);

// True only when `text` converts (base 10) to exactly the integer 1.
bool isEnabledFlag(const QString &text);
