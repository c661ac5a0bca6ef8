// The main window: search form, work lists, comparison controls and credits;
// it owns the viewer, the log area and the periodic table.
//
// A search is a chain of catalog requests (search/catalog.h decides when it
// ends); every "Dataset" document of a reply becomes a Work in the list of
// found works and is queued for its download. The queue lets at most
// MaxDLsAtATime downloads run at once. The found works are listed in a table
// (search/gui/worklist.h: how a column is added) that grows by one batch per
// catalog page; dropped files become local works, in a grid of their rows'
// widgets.
#pragma once

#include "search/catalog.h"
#include "search/workstable.h"
#include "search/gui/worklist.h"
#include "work/gui/work.h"
#include "work/methods.h"

#include "ui_searcher.h"

#include <QButtonGroup>
#include <QColor>
#include <QFrame>
#include <QList>
#include <QNetworkAccessManager>
#include <QPixmap>
#include <QSet>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <vector>

class LogArea;
class QLabel;
class QNetworkReply;
class QPainter;
class PeriodicTable;
class Viewer;

// A found work waiting for its download, with the element and edge of the
// search that found it (its spectrum is normalised at that edge).
struct QueuedDownload
{
    Work *work = nullptr;
    QString elemName;
    QString edgeName;

    bool operator==(const QueuedDownload &other) const { return work == other.work; }
};

// One running search: its own page chain, query, element and edge, so that
// a search started while another runs pages through its own result.
struct SearchChain
{
    PageChain pages;
    SearchQuery query;
    QString elemName;
    QString edgeName;
    QNetworkReply *pending = nullptr; // the page request in flight
    int pagesReceived = 0;
    int totalPages = 0; // as the last page said; 0: not known
};

class Searcher : public QFrame, public Ui_Searcher
{
    Q_OBJECT

public:
    explicit Searcher(QWidget *parent = nullptr);
    ~Searcher() override;

    // hide(Work *) below hides one spectrum; the window's own hide() stays.
    using QFrame::hide;

    LogArea *logArea;
    PeriodicTable *periodicTable;
    // Below the last row of the local list, it takes the spare height, so
    // that the rows stay at the top.
    QWidget *localFiller = nullptr;
    QPixmap logo;
    bool enableSaveMeta = false;
    bool enableSaveData = false;
    bool enableSaveMute = false;
    QString instanceName;
    QString elemName; // element symbol of the last search, empty if unknown
    QString edgeName; // edge of the last search
    // Catalog requests; replaced by a fresh one after a reply that went bad.
    std::unique_ptr<QNetworkAccessManager> netManager = std::make_unique<QNetworkAccessManager>();
    // Never filled: its labels' texts are the captions of the works table,
    // its Show box (in the Show column's header) shows or hides all works.
    std::unique_ptr<Work> headerWork;
    Works searchWorks;        // found works, in display order
    WorkListModel foundList;  // the rows of WListView: searchWorks
    QButtonGroup selectGroup; // every work's SSelect, found and local
    DownloadQueue<QueuedDownload> downloadQueue;
    Viewer *viewer;
    Works localWorks; // works made from dropped files
    bool sepDragging = false;
    // Reading, normalisation, alignment and similarity, as configured.
    Methods methods;

    // A catalog reply larger than this is abandoned while it arrives.
    qint64 maxCatalogBytes = kMaxCatalogBytes;
    // A catalog request that exchanges no data for this long ends (ms).
    int catalogTimeoutMs = 120000;

    // Downloads started by the queue and not yet reported finished.
    int activeDownloads() const { return downloadQueue.running(); }
    // Running number of the next download tag; never reset.
    int downloadCounter() const { return downloadQueue.counter(); }
    // A search chain is waiting for a catalog reply, or documents of a reply
    // wait to be listed.
    bool searching() const { return !chains.empty() || !unlisted.isEmpty(); }
    // Works made and listed per pass of the event loop: a reply of
    // thousands of documents is listed over many passes, and the window
    // answers in between.
    static constexpr int kListBatch = 50;

    // The columns of the works table, in order: No, Show, E shift, data
    // file, metadata type, edge, M, S, similarity, rank, date, key words, id,
    // specimen, then the save buttons that the configuration enables.
    QList<WorkColumn> foundColumns() const;
    // Lists a batch of found works (already in searchWorks) as the last rows
    // of the table, each control in its column's colour.
    void listFoundWorks(const QList<Work *> &works);
    // Places the widgets of the `n`-th local work into LListLayout.
    void layOutLocalWork(Work *w, int n);

public slots:
    void newElementSelectedByPT(int an);
    // Typing in QueryElem moves the periodic table's selection to the
    // element the text names (resolveTypedElement), without a pick.
    void queryElementEdited(const QString &text);
    // Shows the log area or the periodic table; the first time, below the
    // search rows (placeBelow), so that it covers none of them.
    void showBesideSearchRows(QWidget *window);
    // Shows `message` in the status line until the next one.
    void showStatus(const QString &message);
    // Starts a search from the form (clearing the found works first when
    // ClearOnNewSearch is checked).
    void searchStart();
    // Starts a chain of catalog requests for the query of the form, from
    // page `pageNo`.
    void search(int pageNo);
    // Handles one catalog reply: makes and queues its works, then asks for
    // the next page or ends the chain.
    void netReply(QNetworkReply *reply);
    // Queues the download of `w` for the element and edge of the last search.
    void getZip(Work *w);
    // Starts the first queued download.
    void getNextZip();
    // Downloads again every found work whose download ended without data.
    void retry();
    // Dropped files become local works.
    void dropped(QList<QUrl> urls);
    void toggleAllWork(bool f);
    // The viewer hides the spectrum of `hideLine`: its Show box is unchecked.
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

public:
    // The rows of the found works, then the local works, as their rows show them.
    QList<WorkRow> workRows() const;
    // Writes worksCsv of workRows to `path`; logs the full path (or why not).
    bool writeWorksCsv(const QString &path);
    // Writes each shown work's normalised curve as an XDI file into `dir`
    // (created when missing), logging each full path; returns the number
    // written. A shown work that does not normalise is logged and skipped.
    int saveNormalisedInto(const QString &dir);

signals:
    void finishing();
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void makeConnections();
    void setUpWorkList();
    // Sends the request for page `pageNo` of `chain`'s query.
    void requestPage(SearchChain &chain, int pageNo);
    // A fresh network manager in place of one whose reply went bad.
    void renewNetManager(const ReceivedBody &received);
    SearchChain *chainOf(QNetworkReply *reply);
    // Makes the work of one catalog document and adds it to searchWorks.
    Work *addFoundWork(const QJsonObject &document);
    // Makes, lists and queues the works of the first kListBatch unlisted
    // documents; the rest wait for the next pass of the event loop.
    void listSomeDocuments();
    // Drops the documents not listed yet.
    void forgetUnlisted();
    // Ends `chain` (its reply is handled); the in-progress mark of QueryElem
    // goes when no search runs any more.
    void endChain(SearchChain *chain);
    // Before a new search: drops the documents not listed yet and ends
    // every running chain (abortChains), with a line in the log.
    void cancelSearches();
    // Ends every running chain without waiting for its reply (the request in
    // flight is aborted); the in-progress mark of QueryElem goes.
    void abortChains();
    // Queues `item`; starts it when fewer than MaxDLsAtATime run.
    void enqueueDownload(const QueuedDownload &item);
    // Empties the queue and forgets the running downloads (their works are
    // deleted).
    void forgetDownloads();
    void showDownloadedCount();
    // The search's pages and works and the download counts, in the status
    // line: showProgress asks for it, showProgressNow writes it.
    void showProgress();
    void showProgressNow();
    // The download of the found work `w` has been handled (its gotZip()).
    void downloadHandled(Work *w);
    // While works come in (a search, a download or a retry runs): repaints
    // the viewer now, or, when its last repaint was less than ten
    // times its duration ago (at least kViewerRepaintMs, at most
    // kViewerRepaintMaxMs), once that time is over: while works come in, a
    // repaint of every shown spectrum per finished download would take the
    // window's time. Otherwise the viewer repaints as usual.
    void repaintViewer();
    void paintViewerNow();
    // Moves `filler` to `row` of `layout`, across `columns` columns.
    static void placeFiller(QGridLayout *layout, QWidget *filler, int row, int columns);
    // Takes the widgets out of `layout`, hides them and gives them back to
    // `w`, so that they are deleted with it.
    static void releaseRow(Work *w, QGridLayout *layout, const QList<QWidget *> &widgets);
    // Reads one dropped file into a new local work; false when it cannot be read.
    bool addLocalWork(const QUrl &url);
    // Logs and shows why a dropped item was not added.
    void refuseDrop(const QString &what, const QString &why);

    QButtonGroup andOrGroup;
    QButtonGroup rankGroup;
    std::vector<std::unique_ptr<SearchChain>> chains; // running searches
    QSet<Work *> retryDownloads;                      // started by retry(), not finished
    QSet<QWidget *> placedWindows;                    // log area and picker, once placed
    QLabel *progressLabel = nullptr;                  // the status line's lasting part
    QTimer progressUpdate;                            // a pending showProgressNow
    int lastPagesReceived = 0;                        // of the last search chain that ended
    int lastTotalPages = 0;
    // The found works download through these, work k through manager
    // k mod their number (one per download the queue may run at most):
    // a manager per work would keep a thread and a connection per work.
    std::vector<std::unique_ptr<QNetworkAccessManager>> downloadManagers;
    QNetworkAccessManager *downloadManagerOf(int workNo);
    // A reply through `bad`, one of downloadManagers, went bad: its place
    // gets a fresh manager, which the works of that place use from now on.
    void replaceDownloadManager(QNetworkAccessManager *bad);
    // Deletes the replaced managers that no download uses any more.
    void sweepReplacedManagers();
    QList<QNetworkAccessManager *> replacedManagers;
    static constexpr int kViewerRepaintMs = 100;
    static constexpr int kViewerRepaintMaxMs = 1000;
    QTimer viewerRepaint;
    bool viewerRepaintWanted = false;
    // Documents of catalog replies, in reply order, waiting to be listed,
    // with the element and edge of their search.
    struct UnlistedDocument
    {
        QJsonObject document;
        QString elemName;
        QString edgeName;
    };
    QList<UnlistedDocument> unlisted;
    QTimer listingTimer;
    // The works table's columns have been fitted to a read work's texts.
    bool columnsFittedToRead = false;
};

// True only when `text` converts (base 10) to exactly the integer 1.
bool isEnabledFlag(const QString &text);
