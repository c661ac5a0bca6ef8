/*
 * Keeps what is known of each dataset and the lists that own them. A change is announced through
 * notify(), which emits the work's own signal and then lets the list adjust its counts and pass
 * the change on. A download runs from beginDownload() through prepareReading(), run() and
 * takeReading(); the member hold leaves the work at the second step and returns at the last, so a
 * prepared reading has to be taken. Edge, shift, ranking and fit setters then alter the finished
 * work, and the save actions write from the members and spectrum it still holds.
 */
#include "work/work.h"

#include "config/config.h"
#include "elements/xraydata.h"
#include "work/failure.h"

#include <QDir>
#include <QJsonArray>

namespace {

// The strings of a catalog array joined with ", " (a non-string element
// gives an empty string; a missing key or a non-array gives "").
QString joinedStrings(const QJsonObject &entry, const QString &key)
{
    QStringList parts;
    for (const QJsonValue &v : entry.value(key).toArray())
        parts << v.toString();
    return parts.join(QStringLiteral(", "));
}

// The upload stamp as the row shows it: every "T" and "Z" a space, every
// "-" a "/".
QString shownDate(QString stamp)
{
    return stamp.replace(QLatin1Char('T'), QLatin1Char(' '))
        .replace(QLatin1Char('Z'), QLatin1Char(' '))
        .replace(QLatin1Char('-'), QLatin1Char('/'));
}

// The atomic number of the configured element (ELEMENT_NAME, default Cu); 0
// when it names none. The last look-up is kept: every work starts from it.
int configuredPickerElement()
{
    static QString lastName;
    static int lastNumber = 0;
    const QString name = config.value(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Cu"));
    // A null and an empty QString compare equal, so the null test is what makes the first call
    // look up an empty configured name.
    if (name != lastName || lastName.isNull()) {
        const ElementRecord r = xrayData().resolveElement(name);
        lastName = name;
        lastNumber = r.name.isEmpty() ? 0 : r.atomicNumber;
    }
    return lastNumber;
}

// A list's count of a work: 1 read, 2 failed, 0 neither.
int countOf(const Work &w)
{
    // Data in hand outweighs a failure text: such a work counts as read.
    if (w.dataOk())
        return 1;
    return w.failure().isEmpty() ? 0 : 2;
}

// The arrays of a spectrum at the size of their data: a list that grew by
// appending keeps up to half again as much room.
void squeeze(Spectrum &s)
{
    s.points.squeeze();
    s.smoothed.squeeze();
}

} // namespace

double fieldShiftEv(double shiftEv)
{
    // Goes through the text so that the number applied is the number displayed: 12.3456789 becomes
    // "12.3457" and then 12.3457.
    return QString::number(shiftEv, 'g', 6).toDouble();
}

QString shiftFieldText(double shiftEv)
{
    // The 'g' format would write zero as "0", and negative zero as "-0"; both compare equal to 0.0
    // and get the fixed text.
    return shiftEv == 0.0 ? QStringLiteral("0.0") : QString::number(shiftEv, 'g', 6);
}

// --- Work ---

Work::Work(int number, const QJsonObject &document, const QString &baseUrl) : m_number(number)
{
    // The edge picker starts on the configured element and the K edge.
    m_pickerElement = configuredPickerElement();
    // A local work has no catalog entry: its catalog fields and address stay empty, but the picker
    // element is already set.
    if (number < 0)
        return;
    m_id = document.value(QStringLiteral("id")).toString();
    m_date = shownDate(document.value(QStringLiteral("date_uploaded_dtsi")).toString());
    m_keyWords = joinedStrings(document, QStringLiteral("keyword_tesim"));
    m_specimen = joinedStrings(document, QStringLiteral("specimen_set_tesim"));
    m_zipUrl = downloadUrl(baseUrl.isEmpty() ? repositoryUrl() : baseUrl, m_id);
}

Work::~Work() = default;

void Work::notify(Aspects what)
{
    // The work's listeners hear of the change before the list has recounted. A slot must not
    // delete the work here, because m_list is read after the signal.
    emit changed(what);
    if (m_list)
        m_list->noteChanged(this, what);
}

void Work::report(const QString &line)
{
    emit log(line);
    if (m_list)
        emit m_list->log(line);
}

void Work::setNumber(int number)
{
    if (number == m_number)
        return;
    m_number = number;
    notify(Aspect::Number);
}

void Work::setLocal(const QString &path)
{
    m_local = true;
    m_zipUrl.clear(); // nothing to download
    m_dataFileText = path;
    setReadState(ReadState::Local);
    notify(Aspect::ReadState);
}

void Work::setReadState(ReadState state)
{
    // Announces nothing; callers notify once their other fields are set. Leaving NotRead does not
    // turn the two show flags on again, which is why takeReading() sets them itself.
    m_readState = state;
    if (state == ReadState::NotRead) {
        m_shown = false;
        m_showEnabled = false;
    }
}

void Work::beginDownload(const QString &tag, const QString &aName, const QString &hole)
{
    m_aName = aName;
    m_hole = hole;
    const QString line = tr("GetZip : %1 : %2").arg(tag, m_zipUrl);
    emit vlog(line);
    if (m_list)
        emit m_list->vlog(line);
    m_downloadTag = tag;
    // Cleared directly, since the ReadState notice below covers it; setCachedOn() could announce
    // the same aspect twice.
    m_cachedOn = QDate();
    setReadState(ReadState::Downloading);
    notify(Aspect::ReadState);
}

void Work::setCachedOn(const QDate &day)
{
    if (day == m_cachedOn)
        return;
    m_cachedOn = day;
    notify(Aspect::ReadState);
}

void Work::beginDownloadAgain()
{
    const QString line = tr("GetZip Again : %1 : %2").arg(m_downloadTag, m_zipUrl);
    emit vlog(line);
    if (m_list)
        emit m_list->vlog(line);
    m_cachedOn = QDate();
    setReadState(ReadState::Downloading);
    notify(Aspect::ReadState);
}

void Work::showProgress(qint64 received, qint64 total)
{
    const QString text = downloadProgressText(received, total);
    // A call that leaves the wording as it was raises no signal. Progress is not a drawing aspect
    // either, so a running download does not make the viewer redraw.
    if (text.isEmpty() || text == m_dataFileText)
        return;
    m_dataFileText = text;
    notify(Aspect::Progress);
}

void ReplyReading::run()
{
    // A named local, so that the reservation lasts until run() returns; a temporary would end
    // before the reply is read.
    const UnpackReservation unpacking(received.body);
    outcome = readReply(received, ctx, members, flags, spectrum);
    // An index of -1 asks for no member to be kept: with metadata at 0, data at 2 and keep.data
    // off, the call below gets 0 and -1.
    const int keptMeta = keep.meta ? outcome.resolution.metaIndex : -1;
    const int keptData = keep.data ? outcome.resolution.dataIndex : -1;
    // The lines join the outcome instead of being emitted, because run() may be on another thread;
    // takeReading() reports them.
    outcome.lines += keepNeededMembers(members, keptMeta, keptData, hold, ctx.downloadTag);
    members.squeeze();
    squeeze(spectrum);
    squeeze(spectrum.norm);
}

ReplyReading Work::prepareReading(ReceivedBody received, const ResolveRules &rules, const QString &workDir)
{
    ReplyReading r;
    r.received = std::move(received);
    r.ctx.downloadTag = m_downloadTag;
    r.ctx.id = m_id;
    r.ctx.aName = m_aName;
    r.ctx.hole = m_hole;
    r.ctx.pickerEdge = m_pickerEdge;
    r.ctx.rules = rules;
    r.ctx.workDir = workDir;
    // Qt lists share their data until one side writes, so this copy is cheap and the work can go
    // on showing its earlier state while the reading runs.
    r.members = m_members;
    r.flags = m_flags;
    r.spectrum = m_spectrum;
    r.keep = m_keep;
    // Moved, not copied: the work is without its hold until takeReading() brings it back, and a
    // second reading prepared in between would start without it.
    r.hold = std::move(m_memberHold);
    return r;
}

void Work::takeReply(const ReceivedBody &received, const ResolveRules &rules, const QString &workDir)
{
    ReplyReading r = prepareReading(received, rules, workDir);
    r.run();
    takeReading(std::move(r));
}

void Work::takeReading(ReplyReading &&reading)
{
    // Refers to a part of the reading that none of the moves below touches, so it stays valid to
    // the end.
    const ReplyOutcome &outcome = reading.outcome;
    m_members = std::move(reading.members);
    m_memberHold = std::move(reading.hold);
    m_flags = reading.flags;
    m_spectrum = std::move(reading.spectrum);
    // Stands when the reply gave no data; otherwise showEdgeSetup() replaces it below.
    m_edgeLabel = QStringLiteral("--");
    m_metaIndex = outcome.resolution.metaIndex;
    m_metaType = outcome.resolution.metaType;
    m_dataName = outcome.resolution.dataName;
    m_dataIndex = outcome.resolution.dataIndex;
    m_dataOk = outcome.resolution.dataOk;
    m_downloadEndReason = outcome.endReason;

    for (const LogLine &line : outcome.lines)
        report(line.text);

    m_metaTypeLabel = outcome.resolution.metaTypeLabel;
    if (m_dataOk)
        showEdgeSetup(outcome.edge);
    m_dataFileText = outcome.dataFileLabel;
    m_failure = outcome.failure;
    // For a download cut short, the reason takes the place of the label just set.
    if (reading.received.stopped)
        m_dataFileText = m_failure;
    // Both flags must be set before the state: setReadState() clears them for NotRead, and in the
    // other order a work without a spectrum would end up shown.
    m_shown = true;
    m_showEnabled = true;
    switch (outcome.state) {
    // The leading :: names the reading's own enumeration, not the class's type of the same name.
    case ::ReadState::Read:
        setReadState(ReadState::Read);
        break;
    case ::ReadState::ReadGuessedName:
        setReadState(ReadState::ReadGuessedName);
        break;
    case ::ReadState::NotRead:
        setReadState(ReadState::NotRead);
        break;
    }
    // One notice for everything, sent last, so that the list recounts from the final data flag and
    // failure text.
    notify(Aspect::ReadState | Aspect::Metadata | Aspect::Edge | Aspect::Shown);
}

void Work::markStopped()
{
    // This text is what makes the list count the work as failed, provided it holds no data from an
    // earlier reading.
    m_failure = tr("stopped");
    m_dataFileText = m_failure;
    setReadState(ReadState::NotRead);
    notify(Aspect::ReadState | Aspect::Shown);
}

// --- Element, edge and spectrum ---

bool Work::isMarked() const
{
    return m_spectrum.normalised &&
        (m_spectrum.normalisationMethod() == NormalisationMethod::ShortScan || m_spectrum.isGuarded());
}

QString Work::normalisationNote() const
{
    // Without the leading :: the name would find this member function, which takes no argument.
    return ::normalisationNote(m_spectrum);
}

bool Work::readLocalFile(const QString &path, const Methods &methods)
{
    // The methods have to be in place before the file is read. The caller makes the result known,
    // as nothing is announced here.
    applyReadMethods(methods, m_spectrum);
    m_dataFileText = path;
    m_dataOk = m_spectrum.readFile(path);
    squeeze(m_spectrum);
    return m_dataOk;
}

void Work::setReadSpectrum(const XafsSpectrum &spectrum, const QString &source)
{
    m_spectrum = spectrum;
    m_dataOk = true;
    // Only a null source leaves the text alone; an empty one that is not null clears it.
    if (!source.isNull())
        m_dataFileText = source;
}

void Work::releaseSpectrum()
{
    // m_dataOk stays as it was, so the work still counts as read; saveXAFS() therefore tests for
    // points as well. The shifts live in the spectrum and go with it.
    m_spectrum = XafsSpectrum();
}

void Work::setReadMethods(const Methods &methods)
{
    applyReadMethods(methods, m_spectrum);
}

void Work::setElementAndEdge(const QString &aName, const QString &hole)
{
    m_aName = aName;
    m_hole = hole;
}

void Work::applyEdge(bool fromSearch)
{
    if (!m_dataOk)
        return;
    showEdgeSetup(setUpEdge(m_spectrum, m_aName, m_hole, fromSearch, m_pickerEdge, configuredEdgeNaming()));
    squeeze(m_spectrum.norm);
    notify(Aspect::Edge);
}

void Work::showEdgeSetup(const EdgeSetup &e)
{
    m_aName = e.aName;
    m_hole = e.hole;
    m_normaliseFailed = !e.normalised;
    m_edgeLabel = e.label;
    // An edge the picker has no button for, or an element number of 0, leaves the earlier choice
    // standing.
    if (pickerEdgeNames().contains(e.checkedEdge))
        m_pickerEdge = e.checkedEdge;
    if (e.pickedElement > 0)
        m_pickerElement = e.pickedElement;
}

void Work::chooseEdge(int atomicNumber, const QString &edge)
{
    const EdgeSetup e = selectEdge(m_spectrum, atomicNumber, edge);
    m_aName = e.aName;
    m_hole = e.hole;
    m_edgeLabel = e.label;
    m_pickerEdge = edge;
    m_pickerElement = atomicNumber;
    notify(Aspect::Edge);
}

// --- Shown, selected, shifted ---

void Work::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    notify(Aspect::Shown);
}

void Work::setMultiSelected(bool selected)
{
    if (selected == m_multi)
        return;
    m_multi = selected;
    notify(Aspect::Multi);
}

void Work::setSingleSelected(bool selected)
{
    if (selected == m_single)
        return;
    if (!m_targetChoice) {
        m_single = selected;
        notify(Aspect::Single);
        return;
    }
    if (!selected)
        return; // the target stays until another work is chosen
    // The choice holds a QPointer, so this is null when the former target has been deleted.
    Work *previous = m_targetChoice->m_current.data();
    // Recorded before the former target is told, so a slot that asks for current() during that
    // signal already gets the new one.
    m_targetChoice->m_current = this;
    if (previous && previous != this) {
        previous->m_single = false;
        previous->notify(Aspect::Single);
    }
    m_single = true;
    notify(Aspect::Single);
}

void Work::setNormalisation(const NormalisationParameters &parameters, NormalisationMode mode)
{
    if (!m_dataOk)
        return;
    // Mode and parameters go in first because the normalisation below works from them.
    m_spectrum.setNormalisationMode(mode);
    m_spectrum.setNormalisationParameters(parameters);
    m_normaliseFailed = !m_spectrum.normaliseWithShift();
    squeeze(m_spectrum.norm);
    notify(Aspect::Edge);
}

void Work::setCalibrationShiftEv(double shiftEv)
{
    if (shiftEv == m_spectrum.calibrationShiftEv)
        return;
    m_spectrum.setCalibrationShift(shiftEv);
    // The normalised copy carries its own shift and has to follow the spectrum's.
    m_spectrum.norm.dx = m_spectrum.dx;
    notify(Aspect::Shift);
}

void Work::setUserShiftEv(double shiftEv)
{
    // Both shifts are compared, so a call still goes through when only the normalised copy is out
    // of step.
    if (shiftEv == m_spectrum.dx && shiftEv == m_spectrum.norm.dx)
        return;
    // The whole shift is what the user set, exactly; the change of it goes
    // to the calibration.
    m_spectrum.calibrationShiftEv += shiftEv - m_spectrum.dx;
    // Overwritten only now, as the line above needs the old value. With calibration 0.5 and shift
    // 2.0, a user shift of 3.0 makes the calibration 1.5, and the alignment part stays 1.5.
    m_spectrum.dx = shiftEv;
    m_spectrum.norm.dx = shiftEv;
    notify(Aspect::Shift);
}

void Work::setShiftEv(double shiftEv)
{
    if (shiftEv == m_spectrum.dx && shiftEv == m_spectrum.norm.dx)
        return;
    // The calibration is left alone, so the whole change counts as alignment.
    m_spectrum.dx = shiftEv;
    m_spectrum.norm.dx = shiftEv;
    notify(Aspect::Shift);
}

// --- Comparison and fit ---

void Work::setRanking(double similarityDeg, int rank)
{
    m_rankState = RankState::Ranked;
    m_similarityDeg = similarityDeg;
    m_rank = rank;
    m_rankNote.clear();
    notify(Aspect::Ranking);
}

void Work::setNotRanked(const QString &note)
{
    m_rankState = RankState::NoData;
    m_similarityDeg = 0.0;
    m_rank = 0;
    m_rankNote = note;
    notify(Aspect::Ranking);
}

void Work::clearRanking()
{
    // A work never compared is Fresh, not Cleared, so its first call still goes through and is
    // announced.
    if (m_rankState == RankState::Cleared)
        return;
    m_rankState = RankState::Cleared;
    m_similarityDeg = 0.0;
    m_rank = 0;
    m_rankNote.clear();
    notify(Aspect::Ranking);
}

void Work::setTookPart(bool tookPart)
{
    if (tookPart == m_tookPart)
        return;
    m_tookPart = tookPart;
    notify(Aspect::Ranking);
}

void Work::setFitShare(const FitShare &share)
{
    // Only one inactive share after another is skipped; an active share is announced even when its
    // numbers are unchanged.
    if (!share.active && !m_fit.active)
        return;
    m_fit = share;
    notify(Aspect::Fit);
}

void Work::setPicked(bool picked, bool moving)
{
    if (picked == m_picked && moving == m_moving)
        return;
    m_picked = picked;
    m_moving = moving;
    notify(Aspect::Picked);
}

// --- Save actions ---

void Work::logSave(const SaveResult &result)
{
    // A result with no line and nothing written, as for a missing member, passes in silence.
    if (!result.logLine.isEmpty()) {
        report(result.logLine);
        emit status(result.logLine);
        if (m_list)
            emit m_list->status(result.logLine);
    }
    if (result.written) {
        report(tr("Work : Saved : %1").arg(result.path));
        const QString message = tr("saved %1").arg(result.path);
        emit status(message);
        if (m_list)
            emit m_list->status(message);
    }
}

void Work::saveMeta()
{
    logSave(saveMetaMember(m_members, m_metaIndex, m_id, dataDir));
}

void Work::saveErrMeta()
{
    // Unlike the other saves, this goes to the current directory under the download tag, and the
    // record of saved files is not consulted.
    const QString failure = writeErrMeta(m_members, m_metaIndex, m_downloadTag, QDir::currentPath());
    if (!failure.isEmpty())
        report(failure);
}

void Work::saveData()
{
    logSave(saveDataMember(m_members, m_dataIndex, m_id, dataDir));
}

void Work::saveXAFS()
{
    // A work without data would write a file of no points.
    if (!m_dataOk || m_spectrum.points.isEmpty()) {
        const QString why = m_failure.isEmpty() ? tr("no data read") : m_failure;
        SaveResult refused;
        // A work without an identifier, such as a local one, is named by its data-file text.
        refused.logLine = tr("Work : Not Saved, No Data : %1 : %2").arg(m_id.isEmpty() ? m_dataFileText : m_id, why);
        logSave(refused);
        return;
    }
    logSave(saveSpectrum(m_spectrum, m_id, dataDir));
}

// --- Works ---

Works::Works(QObject *parent) : QObject(parent)
{ }

Works::~Works()
{
    for (Work *w : std::as_const(m_works)) {
        // The back pointer is cut first, so nothing raised during the deletion can reach a list
        // that is going away.
        w->m_list = nullptr;
        delete w;
    }
}

void Works::take(Work *w)
{
    w->m_list = this;
    // A list without a choice leaves the work's own one in place.
    if (m_targetChoice)
        w->m_targetChoice = m_targetChoice;
    // The size before the append is the row the work is about to get.
    m_rows.insert(w, int(m_works.size()));
    m_works.append(w);
    // Counting starts from neither, so a work that was read before it was listed enters the totals
    // here.
    w->m_countedAs = 0;
    count(w);
}

void Works::addWork(Work *w)
{
    addWorks({w});
}

void Works::addWorks(const QList<Work *> &batch)
{
    if (batch.isEmpty())
        return;
    // Both ends are inclusive: two works added to a list of three are announced as 3 and 4.
    const int first = int(m_works.size());
    const int last = first + int(batch.size()) - 1;
    emit aboutToAdd(first, last);
    for (Work *w : batch)
        take(w);
    emit added(first, last);
    emit countsChanged();
}

void Works::clear()
{
    emit aboutToClear();
    // The list is emptied before the deletions, so whoever looks at it meanwhile finds no pointer
    // to a deleted work. Views can still use the works during aboutToClear().
    const QList<Work *> gone = std::exchange(m_works, {});
    m_rows.clear();
    m_read = 0;
    m_failed = 0;
    for (Work *w : gone) {
        w->m_list = nullptr;
        delete w;
    }
    returnFreedMemory();
    emit cleared();
    emit countsChanged();
}

void Works::clearEShift()
{
    for (Work *w : std::as_const(m_works)) {
        // The calibration goes first, as its change moves the whole shift. With calibration 0.5
        // and shift 2.0 this leaves 1.5, which the next call sets to 0; the other way round the
        // shift would end at -0.5.
        w->setCalibrationShiftEv(0.0);
        w->setShiftEv(0.0);
    }
}

void Works::setTargetChoice(TargetChoice *choice)
{
    // Unlike take(), this hands on a null choice too, which releases the works from a shared
    // target.
    m_targetChoice = choice;
    for (Work *w : std::as_const(m_works))
        w->m_targetChoice = choice;
}

void Works::count(Work *w)
{
    const int now = countOf(*w);
    if (now == w->m_countedAs)
        return;
    // Each comparison counts as 1 or 0: a work going from failed (2) to read (1) adds 1 to m_read
    // and takes 1 from m_failed.
    m_read += (now == 1) - (w->m_countedAs == 1);
    m_failed += (now == 2) - (w->m_countedAs == 2);
    w->m_countedAs = now;
}

void Works::noteChanged(Work *w, Work::Aspects what)
{
    // Only this aspect leads to a recount, so a change of the data flag or the failure text must
    // be announced with it to reach the totals.
    if (what & Work::Aspect::ReadState) {
        const int read = m_read;
        const int failed = m_failed;
        count(w);
        if (m_read != read || m_failed != failed)
            emit countsChanged();
    }
    // Sent after the recount, so listeners that ask the list for its totals get current ones.
    emit workChanged(w, what);
    if (what.toInt() & Work::kDrawingAspects)
        emit updated();
}
