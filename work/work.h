// Work: one dataset of the repository's XAFS collection, or one local data
// file dropped by the user, as the program knows it: its catalog facts and
// number, its download and what came of it (read state, failure reason,
// metadata and data members), the element and edge it is evaluated for, its
// spectrum, whether it is shown, multi-selected or the single target, its
// energy shift in eV, and what the comparison and the fit wrote into it
// (similarity, rank, fit weight). Qt Core only: the window's lists, the
// viewer and `kestix-xafs search` read the same object. Every change goes
// through a setter and is announced by changed() with the aspects it touched.
//
// The network is not a work's business: the search service
// (search/searchservice.h) sends the download and has the received reply
// read apart from the work, on a worker thread (prepareReading(), then
// ReplyReading::run()), which the work then takes (takeReading());
// takeReply() does the three in a row.
//
// Works: the works of one list (the found works, or the local works), in
// list order. It owns them, numbers nothing by itself, keeps running counts
// of how many were read and how many failed, and forwards what its works
// report, so that a view or the log listens to the list alone. The single
// target (S) is one work across the lists that share a TargetChoice.
#pragma once

#include "comLib/unzip.h"
#include "net/replywatch.h"
#include "spectrum/spectrum.h"
#include "work/budget.h"
#include "work/methods.h"
#include "work/reading.h"
#include "work/saving.h"

#include <QFlags>
#include <QHash>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class TargetChoice;
class Works;

// Which members a work keeps after reading, for its save actions: the
// metadata member (Save Meta), the data member (Save Data). A member no save
// action will write is let go at once.
struct MemberKeep
{
    bool meta = true;
    bool data = true;
};

// One reply read apart from its work, on copies of what the work holds, so
// that the reading may run on another thread: run() touches nothing but this
// object, the error files it writes and the budgets of members and of
// unpacking (the table of elements must be loaded). It keeps the members
// the work's save actions need, within the budget, and lets the others go.
// Work::prepareReading() makes it, Work::takeReading() takes it.
struct ReplyReading
{
    ReceivedBody received;
    ReplyContext ctx;
    QList<ZipMember> members; // the work's from earlier replies, then these too
    DataNameFlags flags;
    XafsSpectrum spectrum;
    MemberKeep keep;
    MemberHold hold;      // the work's, while the reading has it
    ReplyOutcome outcome; // what run() came to
    void run();
};

// What the comparison last wrote into a work's Similarity and Rank.
enum class RankState {
    Fresh,   // never compared: the fields as the form shows them ("0.0", empty)
    Cleared, // emptied before a comparison, or not ranked in it
    Ranked,  // ranked: similarity and rank
    NoData   // shown, but with no data in the comparison window
};

// A work's part in the last linear-combination fit of the viewer.
struct FitShare
{
    bool active = false;
    double weight = 0.0;
    double error = 0.0;  // one standard error of the weight
    int component = 0;   // from 1
    int components = 0;  // in the chosen fit
    QString targetLabel; // the fitted work, as the viewer names it
};

class Work : public QObject
{
    Q_OBJECT

public:
    // What a change touched.
    enum class Aspect : quint32 {
        Number = 1u << 0,
        ReadState = 1u << 1, // download and read state, failure, data-file text
        Metadata = 1u << 2,  // metadata layout and its name
        Edge = 1u << 3,      // element, edge, its label, the picker's choice, normalisation
        Shift = 1u << 4,
        Shown = 1u << 5, // shown, and whether it may be
        Multi = 1u << 6,
        Single = 1u << 7,
        Ranking = 1u << 8, // similarity, rank, took part
        Fit = 1u << 9,
        Picked = 1u << 10,   // under the mouse or dragged in the viewer
        Progress = 1u << 11, // how far a running download has come (the data-file text)
    };
    Q_DECLARE_FLAGS(Aspects, Aspect)
    Q_FLAG(Aspects)
    // The aspects that change what the viewer draws.
    static constexpr quint32 kDrawingAspects = quint32(Aspect::Edge) | quint32(Aspect::Shift) | quint32(Aspect::Shown) |
        quint32(Aspect::Multi) | quint32(Aspect::Single) | quint32(Aspect::ReadState);

    // How far a work's download has come; colours its data-file cell.
    enum class ReadState {
        Waiting,         // not downloaded yet (queued, or never asked for)
        Downloading,     // a request runs
        Read,            // read, the data name as the metadata gave it
        ReadGuessedName, // read, the data name guessed
        NotRead,         // downloaded (or stopped) without a spectrum
        Local            // a local file, read when it was dropped
    };

    // `number`: the running number in the list (from 1), or -1 for a local
    // work; `document`: the work's catalog object, empty for a local work.
    // The download address is made from `baseUrl`, the repository (empty:
    // the configured REPOSITORY_URL).
    Work(int number, const QJsonObject &document, const QString &baseUrl = QString());
    ~Work() override;

    // --- Identity and catalog facts ---
    int number() const { return m_number; }
    void setNumber(int number);
    bool isLocal() const { return m_local; }
    // A local work: its data-file text is the file's path, its state Local.
    void setLocal(const QString &path);
    const QString &id() const { return m_id; }
    // The upload date as the row shows it: "2021/03/04 05:06:07 ".
    const QString &date() const { return m_date; }
    const QString &keyWords() const { return m_keyWords; }
    const QString &specimen() const { return m_specimen; }
    const QString &zipUrl() const { return m_zipUrl; }

    // --- Download and reading ---
    ReadState readState() const { return m_readState; }
    const QString &downloadTag() const { return m_downloadTag; }
    // Why the last download gave no spectrum; empty when read.
    const QString &failure() const { return m_failure; }
    // Why the last download was abandoned while it arrived ("stalled: less
    // than 1 KiB in 60 s", ...); empty when it ran to its end.
    const QString &downloadEndReason() const { return m_downloadEndReason; }
    // The data-file cell: the data name, the problems, the path of a local
    // file, "stopped", or the progress of a long download.
    const QString &dataFileText() const { return m_dataFileText; }
    const QString &metaTypeLabel() const { return m_metaTypeLabel; }
    const QList<ZipMember> &members() const { return m_members; }
    int metaIndex() const { return m_metaIndex; }
    int metaType() const { return m_metaType; }
    const QString &dataName() const { return m_dataName; }
    int dataIndex() const { return m_dataIndex; }
    bool dataNameGuessed() const { return m_flags.guessed; }
    bool dataNameFixed() const { return m_flags.fixed; }
    // The spectrum was read (for a local work: when it was dropped).
    bool dataOk() const { return m_dataOk; }
    const MemberHold &memberHold() const { return m_memberHold; }
    void setMemberKeep(const MemberKeep &keep) { m_keep = keep; }

    // A download starts: `tag` names it in log lines and file names;
    // aName/hole are the element and edge of the search. Logs
    // "GetZip : TAG : URL" (verbose).
    void beginDownload(const QString &tag, const QString &aName, const QString &hole);
    // The same download once more (Retry): the tag, element and edge stay;
    // logs "GetZip Again : TAG : URL" (verbose).
    void beginDownloadAgain();
    // A long download shows how far it is, when the server gave its length.
    void showProgress(qint64 received, qint64 total);
    // Reads what the network handed over for this work's download: unpacks
    // it, resolves the metadata and data members with `rules`, reads and
    // normalises the spectrum (error files go to `workDir`), keeps the
    // members its save actions need and shows the outcome. The same as
    // prepareReading(), ReplyReading::run() and takeReading() in a row.
    void takeReply(const ReceivedBody &received, const ResolveRules &rules, const QString &workDir);
    // The reading of `received` on copies of what the work holds, to be
    // run apart from the work (on another thread); the work's hold on the
    // member budget goes with it until takeReading().
    ReplyReading prepareReading(ReceivedBody received, const ResolveRules &rules, const QString &workDir);
    // Takes what a reading of this work's reply came to: the members kept for
    // the save actions, the spectrum and the outcome shown.
    void takeReading(ReplyReading &&reading);
    // A queued download that will not start: the work ends not read, "stopped".
    void markStopped();
    // Its body came from the download cache, the repository being out of
    // reach: the day it was stored there (its row says "cached"); invalid
    // when it came from the repository. A new download clears it.
    const QDate &cachedOn() const { return m_cachedOn; }
    void setCachedOn(const QDate &day);

    // --- Element, edge and spectrum ---
    const QString &aName() const { return m_aName; }
    const QString &hole() const { return m_hole; }
    // The Edge cell: "Cu K", "--", or a null text before the first reading.
    const QString &edgeLabel() const { return m_edgeLabel; }
    // The edge picker's choice for this work: its checked edge button (K,
    // L1, L2, L3) and the atomic number of its selected element (0: none).
    const QString &pickerEdge() const { return m_pickerEdge; }
    int pickerElement() const { return m_pickerElement; }
    // The last edge set-up left the spectrum not normalised (Similarity and
    // Rank show it).
    bool normaliseFailed() const { return m_normaliseFailed; }
    // The spectrum is normalised by the short-scan method or in the guarded
    // form: its row marks the data file and the edge; the note says why.
    bool isMarked() const;
    QString normalisationNote() const;

    XafsSpectrum &spectrum() { return m_spectrum; }
    const XafsSpectrum &spectrum() const { return m_spectrum; }
    // Reads `path` into the spectrum with `methods` (a dropped file); false
    // when it does not read. The data-file text is the path.
    bool readLocalFile(const QString &path, const Methods &methods);
    // Takes a spectrum read and set up elsewhere (kestix-xafs plot); a
    // `source` that is not null becomes the data-file text.
    void setReadSpectrum(const XafsSpectrum &spectrum, const QString &source = QString());
    // The spectrum's points are let go (the command-line search keeps only
    // what its rows print).
    void releaseSpectrum();
    void setReadMethods(const Methods &methods);

    // Sets the edge window of the spectrum for aName/hole (when both are
    // known), normalises it and names the edge (from the search, or guessed
    // from the found edge). Nothing without data.
    void applyEdge(bool fromSearch);
    // The element and edge the edge set-up starts from (a file's own header).
    void setElementAndEdge(const QString &aName, const QString &hole);
    // An element was chosen in the edge picker with `edge` checked: the edge
    // window of that element's edge, normalised again.
    void chooseEdge(int atomicNumber, const QString &edge);
    // The normalisation settings a user fixed for this spectrum and the
    // method: the spectrum is normalised again with them (its shift as it
    // stands), and the work says whether it normalises. Nothing without data.
    void setNormalisation(const NormalisationParameters &parameters, NormalisationMode mode);

    // --- Shown, selected, shifted ---
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // A work without data cannot be shown: its Show box is disabled.
    bool showEnabled() const { return m_showEnabled; }
    bool isMultiSelected() const { return m_multi; }
    void setMultiSelected(bool selected);
    bool isSingleSelected() const { return m_single; }
    // Within a TargetChoice, choosing one work unchooses the other; the
    // chosen one stays chosen until another is (an uncheck is refused).
    void setSingleSelected(bool selected);
    void setTargetChoice(TargetChoice *choice) { m_targetChoice = choice; }

    double shiftEv() const { return m_spectrum.dx; }
    // The energy shift of the spectrum and of its normalised copy, in eV, as
    // an alignment sets it: the calibration stays, the rest of the shift is
    // the alignment (which a fit leaves out).
    void setShiftEv(double shiftEv);
    // The shift as the user sets it (typed in the shift cell, or by dragging
    // the spectrum): the change is the user's own correction of the energy
    // scale, so it goes to the calibration (which a fit takes) and an
    // alignment stays apart on top of it.
    void setUserShiftEv(double shiftEv);
    // The calibration part of the shift (the spectrum's calibrationShiftEv):
    // the alignment on top of it stays, so the whole shift moves by the
    // change.
    double calibrationShiftEv() const { return m_spectrum.calibrationShiftEv; }
    void setCalibrationShiftEv(double shiftEv);

    // --- Comparison and fit ---
    RankState rankState() const { return m_rankState; }
    double similarityDeg() const { return m_similarityDeg; }
    int rank() const { return m_rank; } // from 1; 0: none
    // Took part in the last comparison (the target too).
    bool ranked() const { return m_tookPart; }
    // Why a shown work was not ranked (RankState::NoData).
    const QString &rankNote() const { return m_rankNote; }
    void setRanking(double similarityDeg, int rank);
    void setNotRanked(const QString &note);
    void clearRanking();
    void setTookPart(bool tookPart);
    const FitShare &fitShare() const { return m_fit; }
    void setFitShare(const FitShare &share);

    // Under the mouse in the viewer (near) and dragged there (moving).
    bool isPicked() const { return m_picked; }
    bool isMoving() const { return m_moving; }
    void setPicked(bool picked, bool moving);

    // --- Save actions, into the data directory ---
    void saveMeta();
    void saveData();
    void saveXAFS();
    void saveErrMeta();

signals:
    void changed(Work::Aspects what);
    void log(const QString &msg);
    void vlog(const QString &msg);
    // A message for the window's status line (a save, a refusal).
    void status(const QString &msg);

private:
    friend class Works;
    void notify(Aspects what);
    void report(const QString &line);
    void showEdgeSetup(const EdgeSetup &e);
    void setReadState(ReadState state);
    void logSave(const SaveResult &result);

    Works *m_list = nullptr;
    TargetChoice *m_targetChoice = nullptr;
    int m_number = -1;
    bool m_local = false;
    QString m_id;
    QString m_date;
    QString m_keyWords;
    QString m_specimen;
    QString m_zipUrl;

    ReadState m_readState = ReadState::Waiting;
    QDate m_cachedOn;
    QString m_downloadTag;
    QString m_failure;
    QString m_downloadEndReason;
    QString m_dataFileText;
    QString m_metaTypeLabel;
    QList<ZipMember> m_members;
    MemberHold m_memberHold;
    MemberKeep m_keep;
    DataNameFlags m_flags;
    int m_metaIndex = -1;
    int m_metaType = -1;
    int m_dataIndex = -1;
    QString m_dataName;
    bool m_dataOk = false;

    QString m_aName;
    QString m_hole;
    QString m_edgeLabel;
    QString m_pickerEdge = QStringLiteral("K");
    int m_pickerElement = 0;
    bool m_normaliseFailed = false;
    XafsSpectrum m_spectrum;

    bool m_shown = true;
    bool m_showEnabled = true;
    bool m_multi = false;
    bool m_single = false;
    RankState m_rankState = RankState::Fresh;
    double m_similarityDeg = 0.0;
    int m_rank = 0;
    bool m_tookPart = false;
    QString m_rankNote;
    FitShare m_fit;
    bool m_picked = false;
    bool m_moving = false;
    // What the list counts this work as (read, failed, neither).
    int m_countedAs = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(Work::Aspects)

// The one work chosen as the target (S) among the lists that share it.
class TargetChoice
{
public:
    Work *current() const { return m_current.data(); }

private:
    friend class Work;
    QPointer<Work> m_current;
};

class Works : public QObject
{
    Q_OBJECT

public:
    explicit Works(QObject *parent = nullptr);
    // Deletes the works it still holds.
    ~Works() override;

    const QList<Work *> &works() const { return m_works; }
    qsizetype size() const { return m_works.size(); }
    bool isEmpty() const { return m_works.isEmpty(); }
    Work *at(qsizetype i) const { return m_works.at(i); }
    // The position of `w` in the list, -1 when it is not listed.
    int indexOf(const Work *w) const { return m_rows.value(w, -1); }

    // Takes `w` (and the works of `batch`) at the end of the list; a batch
    // is announced as one insertion.
    void addWork(Work *w);
    void addWorks(const QList<Work *> &batch);
    // Deletes every work, in order, and empties the list; the memory they
    // held goes back to the system.
    void clear();
    // Every work's shift becomes 0, its calibration too.
    void clearEShift();
    // Works of this list choose their single target in `choice`.
    void setTargetChoice(TargetChoice *choice);
    TargetChoice *targetChoice() const { return m_targetChoice; }

    // Running counts: works read (dataOk), works downloaded (or stopped)
    // without data and with a failure reason.
    int readCount() const { return m_read; }
    int failedCount() const { return m_failed; }

signals:
    void aboutToAdd(int first, int last);
    void added(int first, int last);
    void aboutToClear();
    void cleared();
    // A work of the list changed.
    void workChanged(Work *w, Work::Aspects what);
    // Something the viewer draws changed.
    void updated();
    void countsChanged();
    void log(const QString &msg);
    void vlog(const QString &msg);
    void status(const QString &msg);

private:
    friend class Work;
    void take(Work *w);
    void noteChanged(Work *w, Work::Aspects what);
    void count(Work *w);

    QList<Work *> m_works;
    QHash<const Work *, int> m_rows;
    TargetChoice *m_targetChoice = nullptr;
    int m_read = 0;
    int m_failed = 0;
};

// A shift as the shift cell shows it and the alignment applies it: six
// significant digits.
double fieldShiftEv(double shiftEv);
// The text of the shift cell: six significant digits ("0.0" for no shift).
QString shiftFieldText(double shiftEv);
