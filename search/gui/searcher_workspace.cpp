// The main window's workspaces (Save Workspace…, Open Workspace…), what it
// remembers between runs, and the Athena project files dropped on it.
#include "search/gui/searcher.h"

#include "plot/gui/numberfield.h"

#include "comLib/boundedinput.h"
#include "config/config.h"
#include "elements/xraydata.h"
#include "spectrum/athena.h"
#include "spectrum/filetext.h"
#include "spectrum/fitsettings.h"
#include "spectrum/gui/viewer.h"
#include "workspace/windowmemory.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QMenu>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Where a local work was read from, kept on the work itself so that it goes
// with it: the file, the project group (none for a plain data file) and,
// for a work restored from a workspace's embedded data, those bytes.
const char *const kSourcePath = "kxSourcePath";
const char *const kSourceGroup = "kxSourceGroup";
const char *const kSourceBytes = "kxSourceBytes";

const QString kWorkspaceFilter = QStringLiteral("*.kxws");

// NaN and both infinities become 0. Callers apply this inside std::clamp, not around it, because
// clamp hands a NaN back unchanged.
double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// A value outside the four cases falls through to Fresh, the one ranking that applyWorkState
// leaves alone when the work is restored.
WorkspaceRanking rankingOf(RankState state)
{
    switch (state) {
    case RankState::Fresh:
        return WorkspaceRanking::Fresh;
    case RankState::Cleared:
        return WorkspaceRanking::Cleared;
    case RankState::Ranked:
        return WorkspaceRanking::Ranked;
    case RankState::NoData:
        return WorkspaceRanking::NoData;
    }
    return WorkspaceRanking::Fresh;
}

// Gathers what applyWorkState later puts back on a work. A field added here needs its counterpart
// there, or it is saved and then ignored on opening.
WorkspaceWorkState stateOf(const Work &w)
{
    WorkspaceWorkState s;
    s.shiftEv = finiteOrZero(w.shiftEv());
    s.calibrationShiftEv = finiteOrZero(w.calibrationShiftEv());
    s.hasNormalisationMode = true;
    s.normalisationMode = w.spectrum().normalisationMode();
    s.shown = w.isShown();
    s.multi = w.isMultiSelected();
    s.single = w.isSingleSelected();
    s.ranking = rankingOf(w.rankState());
    // The angle is held to 0 to 180 degrees: 200 is saved as 180, and NaN as 0.
    s.similarityDeg = std::clamp(finiteOrZero(w.similarityDeg()), 0.0, 180.0);
    s.rank = std::max(0, w.rank());
    s.rankNote = w.rankNote();
    s.tookPart = w.ranked();
    const FitShare &fit = w.fitShare();
    // A fit share is kept only if its component number lies within its own count. Component 2 of 3
    // is saved; component 0, or 4 of 3, leaves the state's fit at its default.
    if (fit.active && fit.component >= 1 && fit.component <= fit.components) {
        s.fit = {true,          finiteOrZero(fit.weight), std::max(0.0, finiteOrZero(fit.error)),
                 fit.component, fit.components,           fit.targetLabel};
    }
    s.normalisation = w.spectrum().normalisationParameters();
    s.pickedElement = w.pickerElement();
    s.pickedEdge = w.pickerEdge();
    return s;
}

// The catalog fields a found work's row shows, as a record that lists it
// again with the same row: the date and the joined key words and specimens
// read back as they are shown.
QJsonObject recordOf(const Work &w)
{
    // Only the identifier is written unconditionally; an empty field is left out of the record.
    // The key words are already one joined string, so they go in as an array with a single
    // element, and the specimens likewise.
    QJsonObject record{{QStringLiteral("id"), w.id()}};
    if (!w.date().isEmpty())
        record.insert(QStringLiteral("date_uploaded_dtsi"), w.date());
    if (!w.keyWords().isEmpty())
        record.insert(QStringLiteral("keyword_tesim"), QJsonArray{w.keyWords()});
    if (!w.specimen().isEmpty())
        record.insert(QStringLiteral("specimen_set_tesim"), QJsonArray{w.specimen()});
    return record;
}

} // namespace

// --- Actions ---

void Searcher::setUpWorkspaceActions()
{
    auto *saveAction = new QAction(tr("Save Workspace…"), this);
    saveAction->setShortcut(QKeySequence::Save);
    saveAction->setToolTip(tr("Writes the search, the works listed with their shifts and selections, the local "
                              "files' paths, the viewer's settings and the methods to a workspace file"));
    auto *saveWithDataAction = new QAction(tr("Save Workspace with Data…"), this);
    saveWithDataAction->setToolTip(tr("The same, with the local files' data kept in the workspace file"));
    auto *openAction = new QAction(tr("Open Workspace…"), this);
    openAction->setShortcut(QKeySequence::Open);
    openAction->setToolTip(tr("Restores the window from a workspace file: downloads the works listed, reads the "
                              "local files again and applies shifts, selections and ranks"));
    // The actions are added to the window itself as well as to the menu, so that their shortcuts
    // work while the menu is closed.
    for (QAction *action : {saveAction, saveWithDataAction, openAction}) {
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
    connect(saveAction, &QAction::triggered, this, &Searcher::saveWorkspace);
    connect(saveWithDataAction, &QAction::triggered, this, &Searcher::saveWorkspaceWithData);
    connect(openAction, &QAction::triggered, this, &Searcher::openWorkspace);
    // The states wait for works of this list only: a cleared list takes them along.
    connect(&searchWorks, &Works::aboutToClear, this, [this]() { pendingStates.clear(); });

    workspaceMenu = new QMenu(this);
    workspaceMenu->addAction(openAction);
    workspaceMenu->addSeparator();
    workspaceMenu->addAction(saveAction);
    workspaceMenu->addAction(saveWithDataAction);
    auto *button = new QToolButton(ui.frame_3);
    button->setObjectName(QStringLiteral("WorkspaceMenu"));
    button->setText(tr("Workspace"));
    button->setMenu(workspaceMenu);
    button->setPopupMode(QToolButton::InstantPopup);
    // The button gets a new column at the right end of the first row: a grid of four columns uses
    // 0 to 3, so columnCount() names the free column 4.
    if (auto *grid = qobject_cast<QGridLayout *>(ui.frame_3->layout()))
        grid->addWidget(button, 0, grid->columnCount());
}

void Searcher::saveWorkspace()
{
    askAndSaveWorkspace(false);
}

void Searcher::saveWorkspaceWithData()
{
    askAndSaveWorkspace(true);
}

void Searcher::askAndSaveWorkspace(bool embedFiles)
{
    QString path = QFileDialog::getSaveFileName(this, tr("Save Workspace"), lastWorkspaceDir,
                                                tr("Workspaces (%1);;All files (*)").arg(kWorkspaceFilter));
    if (path.isEmpty())
        return;
    // A name typed without a suffix gets the workspace one, so that the dialogs' filter finds the
    // file again.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".kxws");
    // The folder is remembered before the save is tried, so it holds even if writing fails. Saving
    // and opening share it.
    lastWorkspaceDir = QFileInfo(path).absolutePath();
    saveWorkspaceTo(path, embedFiles);
}

void Searcher::openWorkspace()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Open Workspace"), lastWorkspaceDir,
                                                      tr("Workspaces (%1);;All files (*)").arg(kWorkspaceFilter));
    if (path.isEmpty())
        return;
    lastWorkspaceDir = QFileInfo(path).absolutePath();
    openWorkspaceFrom(path);
}

// --- Saving ---

WorkspaceMethods Searcher::chosenMethods() const
{
    // Starts from the methods in force and then lays over them what the window's controls show.
    // Both a saved workspace and the window memory take their methods from here.
    WorkspaceMethods m;
    m.methods = methods;
    // Problems are dropped from this copy only; the window's own methods keep theirs.
    m.methods.problems.clear();
    m.methods.alignment = ui.AlignChoice->currentIndex() == 1 ? AlignMethod::Derivative : AlignMethod::FirstPeak;
    m.methods.similarity =
        ui.SimilarityChoice->currentIndex() == 1 ? SimilarityMetric::Pearson : SimilarityMetric::Angle;
    m.autoAlignPeaks = choices.autoAlignPeaks;
    m.selectTopRanks = choices.selectTopRanks;
    m.topRankLimit = int(std::clamp(topRanksField->value(), 0.0, 2.0 * kMaxWorkspaceWorks));
    // The finite check sits inside the clamp, so a field that yields NaN is saved as 0 and not as
    // NaN.
    m.simThLimit = std::clamp(finiteOrZero(simThField->value()), 0.0, 180.0);
    m.fit = viewer->fitSetup.settings();
    return m;
}

// The reverse of chosenMethods. The methods are copied member by member, so those not named here,
// such as the problems, keep the window's own values.
void Searcher::applyMethods(const WorkspaceMethods &m)
{
    methods.columns = m.methods.columns;
    methods.normalisation = m.methods.normalisation;
    methods.alignment = m.methods.alignment;
    methods.similarity = m.methods.similarity;
    methods.naming = m.methods.naming;
    methods.alignMaxShiftEv = m.methods.alignMaxShiftEv;
    // Index 1 is Derivative here and Pearson below, matching how chosenMethods reads the two
    // lists; a reordered list has to be changed in both places.
    ui.AlignChoice->setCurrentIndex(m.methods.alignment == AlignMethod::Derivative ? 1 : 0);
    ui.SimilarityChoice->setCurrentIndex(m.methods.similarity == SimilarityMetric::Pearson ? 1 : 0);
    choices.autoAlignPeaks = m.autoAlignPeaks;
    choices.selectTopRanks = m.selectTopRanks;
    showChoices();
    ui.TopRankLimit->setText(QString::number(m.topRankLimit));
    ui.SimThLimit->setText(QString::number(m.simThLimit, 'g', 12));
    viewer->fitSetup.setSettings(m.fit);
    // These two calls come last, when the methods, the choices and the controls all hold the new
    // values.
    useChosenMethods();
    setUpService();
}

// Takes a snapshot of the window without changing it. With embedFiles the local files' bytes go in
// as well; a file that cannot be read is logged and stays listed by its path, so the workspace is
// still produced.
Workspace Searcher::currentWorkspace(bool embedFiles)
{
    Workspace ws;
    ws.query.keyWord = ui.QueryDef->text();
    ws.query.element = ui.QueryElem->text();
    ws.query.edge = ui.QueryEdge->currentText();
    ws.query.additional = ui.QueryAdditional->text();
    ws.query.allRequired = choices.allRequired;
    ws.query.clearOnNewSearch = choices.clearOnNewSearch;
    ws.query.maxDownloads = ui.MaxDLsAtATime->value();

    for (const Work *w : searchWorks.works()) {
        WorkspaceFoundWork f;
        f.id = w->id();
        f.document = recordOf(*w);
        // A work not read yet is read at the edge of the search that found it.
        const bool hasEdge = !w->aName().isEmpty() || w->dataOk();
        f.element = hasEdge ? w->aName() : elemName;
        f.edge = hasEdge ? w->hole() : edgeName;
        // A work restored from a workspace and not read yet keeps the state it
        // is waiting for.
        f.state = pendingStates.value(w, stateOf(*w));
        ws.found << f;
    }

    // Maps a source path to its place in ws.files, so works from one file share an entry. Three
    // groups of one project dropped first give one file, and three local works that all have file
    // 0.
    QHash<QString, int> fileIndex;
    for (const Work *w : localWorks.works()) {
        const QVariant source = w->property(kSourcePath);
        // A local work without the source property falls back on its data file text as the path.
        const QString path = source.isValid() ? source.toString() : w->dataFileText();
        if (!fileIndex.contains(path)) {
            WorkspaceFile file;
            file.path = QFileInfo(path).absoluteFilePath();
            if (embedFiles) {
                const QVariant kept = w->property(kSourceBytes);
                QString error;
                // Bytes kept from an earlier workspace go before the file on disk, which may have
                // changed or gone since. Saving with data again therefore carries the same data
                // on.
                if (kept.isValid()) {
                    file.data = kept.toByteArray();
                    file.embedded = true;
                } else if (readFileBounded(path, kMaxDataTextBytes, file.data, error, FileKinds::RegularOnly)) {
                    file.embedded = true;
                } else {
                    emit log(tr("Workspace : data not kept : %1 : %2").arg(path, error), QColor(Qt::red));
                }
            }
            // The index is taken before the entry is appended, when the list's size is exactly the
            // place the new entry will get: 0 for the first file. Swapping the two lines would
            // shift every index by one.
            fileIndex.insert(path, int(ws.files.size()));
            ws.files << file;
        }
        WorkspaceLocalWork l;
        l.file = fileIndex.value(path);
        l.group = w->property(kSourceGroup).toString();
        l.state = stateOf(*w);
        ws.local << l;
    }

    // One target at most: the first marked one (the target choice keeps one anyway).
    bool target = false;
    // Found works are passed through before local ones, so a found target wins. With marks true,
    // false, true the third is cleared, because target was already set by the first.
    const auto keepOneTarget = [&target](WorkspaceWorkState &s) {
        s.single = s.single && !target;
        target = target || s.single;
    };
    for (WorkspaceFoundWork &f : ws.found)
        keepOneTarget(f.state);
    for (WorkspaceLocalWork &l : ws.local)
        keepOneTarget(l.state);

    ws.viewer = viewer->workspaceSettings();
    ws.methods = chosenMethods();
    return ws;
}

bool Searcher::saveWorkspaceTo(const QString &path, bool embedFiles)
{
    // The snapshot is kept in a variable so that the message counts the same works that were
    // written.
    const Workspace ws = currentWorkspace(embedFiles);
    const WriteResult written = writeWorkspaceFile(path, ws);
    const QString message = written.ok ? tr("Workspace saved : %1 : %2 found and %3 local works")
                                             .arg(written.path)
                                             .arg(ws.found.size())
                                             .arg(ws.local.size())
                                       : tr("Workspace not saved : %1 : %2").arg(path, written.error);
    emit log(message, written.ok ? QColor(Qt::black) : QColor(Qt::red));
    showStatus(message);
    return written.ok;
}

// --- Restoring ---

bool Searcher::openWorkspaceFrom(const QString &path)
{
    const WorkspaceReading reading = readWorkspaceFile(path);
    // An unreadable workspace ends here, before restoreWorkspace clears anything, so the window
    // keeps its present works and settings.
    if (!reading.ok) {
        const QString message = tr("Workspace not opened : %1 : %2").arg(path, reading.error);
        emit log(message, QColor(Qt::red));
        showStatus(message);
        return false;
    }
    // Notes do not stop the opening: they are logged and the rest of the workspace is restored.
    for (const QString &note : reading.notes)
        emit log(tr("Workspace : %1 : %2").arg(path, note));
    restoreWorkspace(reading.workspace);
    // This is built after restoring on purpose. The local count is what was actually read, so a
    // file that failed is not in it, while the found works are at this point only queued for
    // download.
    const QString message = tr("Workspace opened : %1 : %2 found works to download, %3 local works read")
                                .arg(path)
                                .arg(reading.workspace.found.size())
                                .arg(localWorks.size());
    emit log(message);
    showStatus(message);
    return true;
}

void Searcher::restoreWorkspace(const Workspace &ws)
{
    // The window starts afresh: nothing of the earlier search comes in after.
    service.stop();
    service.cancelSearches();
    clearResults();
    clearLocals();
    pendingStates.clear();

    const WorkspaceQuery &q = ws.query;
    ui.QueryDef->setText(q.keyWord);
    ui.QueryElem->setText(q.element);
    // findText gives -1 for an edge the list does not offer, and the list then keeps its current
    // choice.
    const int edgeIndex = ui.QueryEdge->findText(q.edge);
    if (edgeIndex >= 0)
        ui.QueryEdge->setCurrentIndex(edgeIndex);
    ui.QueryAdditional->setText(q.additional);
    choices.allRequired = q.allRequired;
    choices.clearOnNewSearch = q.clearOnNewSearch;
    showChoices();
    ui.MaxDLsAtATime->setValue(q.maxDownloads);
    queryElementEdited(q.element);
    // The methods must be in place before any work is made: the found works below and the local
    // works in restoreLocalWorks are read with the window's methods as they stand then.
    applyMethods(ws.methods);

    // The found works are listed from their records as they were, and read
    // at the edge each was read at; their states wait for their readings.
    elemName = xrayData().resolveTypedElement(q.element).name;
    edgeName = q.edge;
    QList<Work *> listed;
    for (const WorkspaceFoundWork &f : ws.found) {
        QJsonObject record = f.document;
        // The identifier is inserted over whatever the document holds under "id", so the
        // workspace's own field decides.
        record.insert(QStringLiteral("id"), f.id);
        // Numbers start at 1 because the list was just emptied and the works are appended in the
        // order saved.
        auto *w = new Work(int(listed.size()) + 1, record, service.baseUrl);
        // Read and kept as the service reads the works it lists.
        w->setReadMethods(methods);
        w->setMemberKeep(service.keep);
        // The state is stored under the work's pointer before its download is queued, so it is
        // already waiting when the reading arrives. applyPendingState then takes it out.
        pendingStates.insert(w, f.state);
        listed << w;
    }
    if (!listed.isEmpty()) {
        searchWorks.addWorks(listed);
        ui.Matchs->setText(QString::number(searchWorks.size()));
        // listed has one work for each entry of ws.found, in the same order, so one index serves
        // both. Queuing starts only after the works have joined the list.
        for (qsizetype i = 0; i < listed.size(); ++i)
            service.queueDownload(listed.at(i), ws.found.at(i).element, ws.found.at(i).edge);
    }

    restoreLocalWorks(ws);
    // The viewer's settings follow the local works, which exist by now; the found works' data may
    // still be on its way.
    viewer->applyWorkspaceSettings(ws.viewer);
    showProgress();
}

void Searcher::restoreLocalWorks(const Workspace &ws)
{
    // Each file is read once, however many of its groups are listed.
    QHash<int, QByteArray> bytesOf;
    QHash<int, QString> problemOf;
    QHash<int, std::shared_ptr<AthenaProject>> projectOf;
    for (const WorkspaceLocalWork &l : ws.local) {
        const WorkspaceFile &file = ws.files.at(l.file);
        const QString what = l.group.isEmpty() ? file.path : QStringLiteral("%1:%2").arg(file.path, l.group);
        if (!bytesOf.contains(l.file) && !problemOf.contains(l.file)) {
            QByteArray bytes = file.data;
            QString error;
            // Embedded data is used as it is and the disk is not touched, so such a work comes
            // back even where its file no longer exists.
            if (file.embedded || readFileBounded(file.path, kMaxDataTextBytes, bytes, error, FileKinds::RegularOnly))
                bytesOf.insert(l.file, bytes);
            else
                problemOf.insert(l.file, error);
        }
        if (problemOf.contains(l.file)) {
            emit log(tr("Workspace : local file not restored : %1 : %2").arg(what, problemOf.value(l.file)),
                     QColor(Qt::red));
            continue;
        }
        const QByteArray &bytes = bytesOf[l.file];

        // The pointer owns the work until it is released below, so each early continue also
        // deletes the unfinished work.
        auto work = std::make_unique<Work>(-1, QJsonObject());
        XafsSpectrum spectrum;
        QString name = file.path;
        if (l.group.isEmpty()) {
            // For a plain data file the methods go onto the spectrum before readData, since they
            // govern how it is read. In the other branch they are applied after the copy, because
            // the assignment would overwrite them.
            applyReadMethods(methods, spectrum);
            if (!spectrum.readData(bytes, file.path)) {
                emit log(tr("Workspace : local file not restored : %1 : %2").arg(what, spectrum.readProblem()),
                         QColor(Qt::red));
                continue;
            }
        } else {
            // An empty pointer means the project has not been parsed yet. A project that failed to
            // parse is kept as well, with its problem, so its other groups report that problem
            // without parsing again.
            std::shared_ptr<AthenaProject> &project = projectOf[l.file];
            if (!project)
                project = std::make_shared<AthenaProject>(readAthenaProject(bytes));
            const AthenaGroup *group = project->problem.isEmpty() ? findAthenaGroup(*project, l.group) : nullptr;
            if (!group) {
                emit log(tr("Workspace : local file not restored : %1 : %2")
                             .arg(what, project->problem.isEmpty() ? tr("no such group") : project->problem),
                         QColor(Qt::red));
                continue;
            }
            // The group's spectrum is copied, so the parsed project stays as read and can serve
            // the same group again for a later entry.
            spectrum = group->spectrum;
            applyReadMethods(methods, spectrum);
            name = group->name;
            work->setProperty(kSourceGroup, group->name);
        }
        work->setReadSpectrum(spectrum, name);
        work->setProperty(kSourcePath, file.path);
        // The bytes stay on the work only if they came from the workspace. A later save with data
        // takes them from here, while works read from disk are read anew.
        if (file.embedded)
            work->setProperty(kSourceBytes, bytes);
        Work *w = work.release();
        adoptLocalWork(w, name);
        // The state is applied last, once the work has its spectrum and has been adopted. Unlike a
        // found work, a local one has its data already and need not wait.
        applyWorkState(w, l.state);
    }
}

void Searcher::applyPendingState(Work *w)
{
    const auto it = pendingStates.constFind(w);
    if (it == pendingStates.constEnd())
        return;
    // The state is copied out first because erasing the entry ends the iterator. With the entry
    // gone before the state is applied, it is used only once, and a later reading of the same work
    // does not bring it back.
    const WorkspaceWorkState state = it.value();
    pendingStates.erase(it);
    applyWorkState(w, state);
}

void Searcher::applyWorkState(Work *w, const WorkspaceWorkState &s)
{
    // An edge picked by hand is picked again (one the work starts on needs
    // nothing).
    if (w->dataOk() && s.pickedElement > 0 && !s.pickedEdge.isEmpty() &&
        (s.pickedElement != w->pickerElement() || s.pickedEdge != w->pickerEdge()))
        w->chooseEdge(s.pickedElement, s.pickedEdge);
    // A state without a mode of its own takes the one the spectrum has now. The mode is looked up
    // after the edge was chosen, so the comparison is with the spectrum as it stands then.
    const NormalisationMode mode = s.hasNormalisationMode ? s.normalisationMode : w->spectrum().normalisationMode();
    // With no saved parameters and an unchanged mode the normalisation is left alone; either
    // difference is enough to set both.
    if (!s.normalisation.isEmpty() || mode != w->spectrum().normalisationMode())
        w->setNormalisation(s.normalisation, mode);
    w->setCalibrationShiftEv(s.calibrationShiftEv);
    w->setShiftEv(s.shiftEv);
    // The saved mark is applied only to a work that can be shown. For one whose data cannot be,
    // its present mark stays.
    if (w->showEnabled())
        w->setShown(s.shown);
    w->setMultiSelected(s.multi);
    // The target mark is only ever set here, not cleared, so restoring a work that was not the
    // target leaves the present choice alone.
    if (s.single)
        w->setSingleSelected(true);
    switch (s.ranking) {
    case WorkspaceRanking::Fresh:
        break;
    case WorkspaceRanking::Cleared:
        w->clearRanking();
        break;
    case WorkspaceRanking::Ranked:
        w->setRanking(s.similarityDeg, s.rank);
        break;
    case WorkspaceRanking::NoData:
        w->setNotRanked(s.rankNote);
        break;
    }
    // Whether the work took part is saved apart from its ranking, so it is set for all four
    // rankings, Fresh included.
    w->setTookPart(s.tookPart);
    if (s.fit.active)
        w->setFitShare({true, s.fit.weight, s.fit.error, s.fit.component, s.fit.components, s.fit.target});
}

// --- Memory between runs ---

bool Searcher::restoreRememberedWindow(const QString &path)
{
    // Returns true only if both windows were put back in place. The methods are restored
    // independently of that, and a reading problem is logged without ending the function.
    const WindowMemoryReading reading = readWindowMemory(path);
    if (!reading.problem.isEmpty())
        emit log(tr("Window memory : %1").arg(reading.problem), QColor(Qt::red));
    const WindowMemory &m = reading.memory;
    if (m.hasMethods) {
        // The base is the window's current choices with the configuration's methods and fit
        // settings laid over them. startingMethods gets this, the remembered methods and a test
        // for whether the configuration has a given key.
        WorkspaceMethods configured = chosenMethods();
        configured.methods = configuredMethods();
        configured.fit = configuredFitSettings();
        applyMethods(
            startingMethods(configured, m.methods, [](const QString &key) { return config.hasUpperKey(key); }));
    }
    // An empty geometry counts as not placed. The viewer is handled in a statement of its own, so
    // it is still restored when the main window could not be.
    const bool placed = !m.mainGeometry.isEmpty() && restoreGeometry(m.mainGeometry);
    const bool viewerPlaced = !m.viewerGeometry.isEmpty() && viewer->restoreGeometry(m.viewerGeometry);
    return placed && viewerPlaced;
}

// The counterpart of restoreRememberedWindow. hasMethods has to be set along with the methods, as
// the restoring side ignores them without it.
bool Searcher::rememberWindow(const QString &path)
{
    WindowMemory m;
    m.mainGeometry = saveGeometry();
    m.viewerGeometry = viewer->saveGeometry();
    m.hasMethods = true;
    m.methods = chosenMethods();
    QString error;
    if (writeWindowMemory(path, m, error))
        return true;
    emit log(tr("Window memory : %1").arg(error), QColor(Qt::red));
    return false;
}

// --- Athena projects ---

int Searcher::addProjectWorks(const QString &path)
{
    // Returns how many groups became local works. A project with a problem, or without a usable
    // group, is refused and gives 0.
    const AthenaProject project = readAthenaProjectFile(path);
    if (!project.problem.isEmpty()) {
        refuseDrop(path, project.problem);
        return 0;
    }
    // Skipped groups are logged before the check for an empty project, so the reasons are on
    // record even when nothing is left to add.
    for (const AthenaSkip &s : project.skipped)
        emit log(tr("Project group skipped : %1:%2 : %3").arg(path, s.name, s.reason), QColor(Qt::red));
    if (project.groups.isEmpty()) {
        refuseDrop(path, tr("no group holds μ(E)"));
        return 0;
    }
    for (const AthenaGroup &g : project.groups) {
        auto *w = new Work(-1, QJsonObject());
        XafsSpectrum spectrum = g.spectrum;
        // The window's methods go onto a copy of the group's spectrum, after copying, as
        // restoreLocalWorks does for a group.
        applyReadMethods(methods, spectrum);
        w->setReadSpectrum(spectrum, g.name);
        // The absolute path and the group name together let a workspace find this spectrum again:
        // currentWorkspace saves both, and restoreLocalWorks looks the group up by name in the
        // file.
        w->setProperty(kSourcePath, QFileInfo(path).absoluteFilePath());
        w->setProperty(kSourceGroup, g.name);
        adoptLocalWork(w, g.name);
    }
    const QString message = tr("Project read : %1 : %2 groups as local works, %3 skipped")
                                .arg(path)
                                .arg(project.groups.size())
                                .arg(project.skipped.size());
    emit log(message);
    showStatus(message);
    return int(project.groups.size());
}
