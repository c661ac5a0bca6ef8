// Work: one dataset of the repository's XAFS collection, or one local data
// file dropped by the user. It keeps the catalog entry, downloads the work's
// zip, unpacks it in memory, finds the metadata and data members, reads and
// normalises the spectrum, and reports its state through its row of controls
// (the form Ui_Work). The form's widgets hold the state of the row: the
// main window shows a found work's row as one row of its works table (read
// from and written to these widgets, search/gui/worklist.h) and places a local
// work's widgets into its grid. The edge picker is built when it is first
// needed (the Edge label pressed, or a test asking for it); until then the
// work keeps the picker's choice (edge button and element) itself.
//
// Works: the registry of one list of works. It forwards the works' signals,
// so the log area and the viewer listen to the registry alone, and deletes
// its works in clear().
#pragma once

#include "comLib/unzip.h"
#include "spectrum/spectrum.h"
#include "work/budget.h"
#include "work/download.h"
#include "work/reading.h"
#include "work/saving.h"

#include "ui_work.h"

#include <QAction>
#include <QColor>
#include <QFrame>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class PeriodicTable;
class QNetworkReply;
class QRadioButton;

class Work : public QFrame, public Ui_Work
{
    Q_OBJECT

public:
    // `no`: running number in the list (from 1), or -1 for a local work;
    // `entry`: the work's catalog object, empty for a local work.
    Work(int no, const QJsonObject &entry, QWidget *parent = nullptr);
    ~Work() override;

    bool isLocal = false;
    QJsonObject catalogEntry;
    bool ranked = false; // took part in the last comparison
    // Downloads go through this manager: the work's own, made at its first
    // download, unless useNetManager() handed it one to share (a manager
    // keeps a thread and its connections for as long as it lives). Null
    // again when a shared one was deleted; after a reply that went bad
    // (replyWentBad) the work goes on with a fresh one of its own, so that
    // the connection is not used again.
    QPointer<QNetworkAccessManager> netManager;
    QString zipUrl;
    QString downloadTag;      // names the download in logs and file names
    QList<ZipMember> members; // of every archive received, in order
    QString noStyle;          // the No label's style at construction
    bool nearFlag = false;
    bool movingFlag = false;
    int metaIndex = -1;
    int metaType = -1;
    bool dataNameGuessed = false;
    bool dataNameFixed = false;
    QString dataName;
    int dataIndex = -1;
    XafsSpectrum spectrum;
    bool dataOk = false;
    QString aName; // element symbol the work is evaluated for
    QString hole;  // edge: K, L1, L2, L3 or empty
    // Null until picker() builds it.
    std::unique_ptr<PeriodicTable> edgePicker;
    QAction retryAction;
    QString similarityStyle;
    QString rankStyle;
    QString failure; // why the last download gave no spectrum; empty when read

    // Set (true) on the DataFileName and Edge labels while the spectrum is
    // normalised by the short-scan method or in the guarded form: the row
    // shows them in italics.
    static constexpr const char *kMarkedProperty = "kxMarked";

    // A download body larger than this is abandoned while it arrives.
    qint64 maxBodyBytes = kMaxDownloadBodyBytes;
    // A download that exchanges no data for this long is abandoned (ms).
    int transferTimeoutMs = kDefaultTransferTimeoutMs;
    // A download that delivers less than 1 KiB in any this long is
    // abandoned (ms; STALL_TIMEOUT of the configuration).
    int stallTimeoutMs = kDefaultStallSeconds * 1000;
    // Why the last download was abandoned while it arrived ("stalled: less
    // than 1 KiB in 60 s", ...); empty when it ran to its end.
    QString downloadEndReason;
    // The member bytes this work holds of the memory bound for all works.
    MemberHold memberHold;
    // The manager of the last reply when it went bad, else null: the main
    // window replaces a shared one (see renewNetManager).
    QPointer<QNetworkAccessManager> lastBadManager;

    // Sets the edge window of the spectrum for aName/hole (when both are
    // known), normalises it, colours Similarity/Rank by the outcome and
    // names the edge (from the search, or guessed from the found edge).
    void applyEdge(bool fromSearch);
    // Styles the No label and the separator line of the row as those of the
    // work under the mouse (`picked`) or as their own. A style sheet is set
    // only when it differs: every set re-polishes the widget.
    void markPicked(bool picked);
    // Keeps the style sheets of form widgets that were never shown as their
    // texts (see work.cpp).
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The edge picker, built on first use with the choice the work holds.
    PeriodicTable *picker();
    // Downloads from now on go through `manager`, which must outlive the
    // work's downloads (the work aborts its own when it is deleted).
    void useNetManager(QNetworkAccessManager *manager);

signals:
    void gotZip();
    void updated();
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));
    // A message for the main window's status line (a save, a refusal).
    void status(const QString &msg);
    void mInOut(bool f);
    // A text, state or colour of the row's labels changed (the works table
    // repaints the row; line edits and buttons report through their own
    // signals).
    void changed();

public slots:
    void saveMeta();
    void saveErrMeta();
    void saveData();
    void saveXAFS();
    // Applies the number in ShiftEeV (0 when it is none) as the shift of the
    // spectrum and of its normalised copy; emits updated().
    void newShift();
    void mEnterLeave(bool f);
    // An element was chosen in the edge picker: edge window of that
    // element's checked edge, normalise again.
    void newEdgeSelected(int aNo);

    // `id`: a download tag unique per download; aName/hole: the search's
    // element and edge.
    void getZip(const QString &id, const QString &aName, const QString &hole);
    void getZipAgain();
    // Aborts the running download, if any, for the user: the reply ends
    // "stopped" (its gotZip() still comes). True when one ran.
    bool stopDownload();
    // A queued download that will not start: the row ends grey, "stopped".
    void markStopped();
    void pickUp(bool near, bool moving);
    bool pickingUp() const { return nearFlag; }
    bool moving() const { return movingFlag; }
    void setShowBIsChecked(bool f);
    // Shows the edge picker (the Edge label was pressed).
    void showEdgePicker();

private slots:
    void netReply(QNetworkReply *reply);

protected:
    // Watches every form widget from its birth (eventFilter).
    void childEvent(QChildEvent *event) override;

private:
    void wireControls();
    // Sends the download request; a body that grows over maxBodyBytes is
    // abandoned while it arrives.
    QNetworkReply *startDownload();
    // After `bad` went bad: the work's next downloads go through a fresh
    // manager of its own (a shared one is the main window's to replace).
    void renewNetManager(QNetworkReply *bad, const ReceivedBody &received);
    // The picker's edge buttons in the order of pickerEdgeNames().
    QList<QRadioButton *> pickerEdgeButtons() const;
    // The picker's checked edge button: K, L1, L2, L3 or empty.
    QString checkedPickerEdge() const;
    // Shows an edge set-up in the controls and the picker; emits updated().
    void showEdgeSetup(const EdgeSetup &e);
    void showReadState(ReadState state);
    // Marks the row when the spectrum is normalised by the short-scan method
    // or in the guarded form (normalisationNote), and unmarks it otherwise.
    void showNormalisationNote();
    // The element selected in the picker, in the picker when it is built
    // and in pickerElement.
    void selectPickerElement(int atomicNumber);

    // The picker's choice while it is not built: its checked edge button
    // (K, L1, L2, L3) and the atomic number of its selected element (0: the
    // configured element does not resolve, so the picker keeps the
    // selection of its picker mode).
    QString pickerEdge = QStringLiteral("K");
    int pickerElement = 0;
    // Logs what a save action had to say.
    void logSave(const SaveResult &result);

    std::unique_ptr<QNetworkAccessManager> ownNetManager;
    QList<QPointer<QNetworkReply>> runningReplies; // this work's downloads in flight
};

class Works : public QObject
{
    Q_OBJECT

public:
    explicit Works(QObject *parent = nullptr);
    // Frees the list only; the works are deleted by clear().
    ~Works() override = default;

    QList<Work *> works;

    // Chains the work's signals to the registry's and appends it.
    void addWork(Work *w);
    // Deletes every work, in order, and empties the list.
    void clear();

signals:
    void updated();
    void log(const QString &msg, const QColor &c = QColor(Qt::black));
    void vlog(const QString &msg, const QColor &c = QColor(Qt::black));
    void status(const QString &msg);
    void mIn(Work *w);
    void mOut(Work *w);

public slots:
    // Sets every work's shift text to "0" and applies it.
    void clearEShift();
};
