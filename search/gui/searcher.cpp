#include "search/gui/searcher.h"

#include "config/config.h"
#include "config/startup.h"
#include "elements/gui/periodictable.h"
#include "elements/xraydata.h"
#include "search/gui/identifyaction.h"
#include "log/gui/logarea.h"
#include "log/gui/statuslabel.h"
#include "plot/gui/fieldwidth.h"
#include "plot/gui/numberfield.h"
#include "search/gui/windowplacement.h"
#include "spectrum/athena.h"
#include "spectrum/gui/normpanel.h"
#include "spectrum/gui/viewer.h"
#include "spectrum/gui/worktools.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QScreen>

#include <algorithm>

namespace {

// QueryElem while a search runs.
const QString kSearchingStyle = QStringLiteral("background-color: rgb(255, 250, 220);");

// A list's table shows the logo through its cells, dimmed.
void halfTransparent(QAbstractItemView *view)
{
    QPalette palette = view->palette();
    palette.setColor(QPalette::Base, QColor(255, 255, 255, 128));
    view->setPalette(palette);
}

} // namespace

bool isEnabledFlag(const QString &text)
{
    bool ok = false;
    return text.toInt(&ok, 10) == 1 && ok;
}

Searcher::Searcher(QWidget *parent)
    : QFrame(parent),
      logArea(std::make_unique<LogArea>(nullptr, 2000)),
      periodicTable(std::make_unique<PeriodicTable>(nullptr)),
      viewer(std::make_unique<Viewer>(nullptr)),
      service(searchWorks)
{
    ui.setupUi(this);
    // Short fields and capped buttons show their texts whole in any font
    // and language.
    unclipButtons(this);
    fitFieldTo(ui.QueryDef, QStringLiteral("XAFS"));
    fitFieldTo(ui.QueryElem, QStringLiteral("Mg"));
    fitFieldTo(ui.TopRankLimit, QStringLiteral("99"));
    fitFieldTo(ui.SimThLimit, QStringLiteral("0.85"));
    ui.SepLine->setFrameShape(QFrame::HLine);
    ui.SepLine->setFrameShadow(QFrame::Sunken);

    loadBuiltInXrayData();
    service.instanceName = QStringLiteral("Searcher");
    elemName.clear();
    edgeName.clear();

    // Half-transparent list backgrounds, so the logo shows through dimmed.
    QPalette listPalette;
    listPalette.setColor(QPalette::Window, QColor(255, 255, 255, 128));
    ui.DataListScrollArea->setPalette(listPalette);
    ui.DataListScrollArea->setAutoFillBackground(true);
    halfTransparent(ui.WListView);
    halfTransparent(ui.LListView);
    logoDecoding = std::async(std::launch::async, [] {
        return QImage(QStringLiteral(":/images/Kestix_XAFS_DB-a35.png"))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    });
    connect(ui.MainFrame, &McFrame::draw, this, &Searcher::drawLogo);

    andOrGroup.addButton(ui.AddAnd);
    andOrGroup.addButton(ui.AddOr);
    andOrGroup.setExclusive(true);

    enableSaveMeta = isEnabledFlag(config.value(QStringLiteral("ENABLE_SAVE_META"), QStringLiteral("0")));
    enableSaveData = isEnabledFlag(config.value(QStringLiteral("ENABLE_SAVE_DATA"), QStringLiteral("0")));
    enableSaveMute = isEnabledFlag(config.value(QStringLiteral("ENABLE_SAVE_MUTE"), QStringLiteral("0")));
    ui.MaxDLsAtATime->setValue(config.value(QStringLiteral("MAG_GET_WORK_AT_A_TIME"), QStringLiteral("3")).toInt());

    // The picker starts on the configured element (symbol, else atomic
    // number); its constructor has labelled its buttons already.
    periodicTable->stayOpen = false;
    periodicTable->setMode(0);
    const ElementRecord initial =
        xrayData().resolveElement(config.value(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Cu")));
    if (!initial.name.isEmpty())
        periodicTable->buttonsCtrl.selectNewB(initial.atomicNumber - 1);
    ui.QueryElem->setText(xrayData().elementByNumber(periodicTable->selectedNumber).name);

    makeConnections();

    ui.AndOrFrame->hide();
    rankGroup.addButton(ui.SelTopRanks);
    rankGroup.addButton(ui.SelSimTh);
    rankGroup.setExclusive(true);
    showChoices();
    takeChoiceEdits();
    // The limits of Compare, held to the window's number rule.
    simThField = NumberField::attach(ui.SimThLimit, tr("Sim. Th"));
    topRanksField = NumberField::attach(ui.TopRankLimit, tr("Top Ranks"), {0.0, 1e9, true});
    for (NumberField *field : {simThField, topRanksField})
        connect(field, &NumberField::refused, this, &Searcher::showStatus);

    // The configured methods; the Compare row starts on the configured
    // alignment and similarity.
    methods = configuredMethods();
    ui.AlignChoice->setCurrentIndex(methods.alignment == AlignMethod::Derivative ? 1 : 0);
    ui.SimilarityChoice->setCurrentIndex(methods.similarity == SimilarityMetric::Pearson ? 1 : 0);
    useChosenMethods();
    setUpService();
    setUpWorkLists();
    setUpWorkspaceActions();

    viewer->searchWorks = &searchWorks;
    viewer->localWorks = &localWorks;
    setUpWorkTools();

    // The counts stand apart from the message left of them; a message too
    // long for the room left is cut there, and its whole text is the status
    // line's tooltip (and a line in the log).
    messageLabel = new StatusLabel(ui.StatusLine);
    ui.StatusLine->addWidget(messageLabel, 1);
    connect(&statusMessages, &StatusMessages::changed, messageLabel, &StatusLabel::setFullText);
    progressLabel = new QLabel(ui.StatusLine);
    progressLabel->setContentsMargins(ui.StatusLine->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 2, 0, 0, 0);
    ui.StatusLine->addPermanentWidget(progressLabel);
    progressUpdate.setSingleShot(true);
    connect(&progressUpdate, &QTimer::timeout, this, &Searcher::showProgressNow);
    showProgressNow();

    // However long the address, the credits line never widens the window: the
    // label takes the width it is given (its size policy is Ignored in the
    // form) and the whole address stays in its tooltip and its selection.
    ui.label_9->setText(QStringLiteral(" %1/collections/qz20st57x").arg(repositoryUrl()));
    ui.label_9->setToolTip(ui.label_9->text().trimmed());
}

Searcher::~Searcher() = default;

QWidget *Searcher::searchRows() const
{
    return ui.frame_3;
}

QWidget *Searcher::statusLine() const
{
    return ui.StatusLine;
}

ViewerBelow Searcher::viewerBelow() const
{
    ViewerBelow below;
    below.keepVisible = compareRow();
    below.orBelow = searchRows();
    below.keepClearBelow = statusLine();
    below.minHeight = viewer->heightForChart(Viewer::kMinChartPx);
    return below;
}

QWidget *Searcher::compareRow() const
{
    return ui.frame_6;
}

void Searcher::setUpService()
{
    service.methods = methods;
    service.maxDownloads = ui.MaxDLsAtATime->value();
    // A work keeps the members only its enabled save buttons write.
    service.keep = MemberKeep{enableSaveMeta, enableSaveData};
}

void Searcher::makeConnections()
{
    connect(ui.ShowPT, &QPushButton::clicked, this, [this] { showBesideSearchRows(periodicTable.get()); });
    connect(periodicTable.get(), &PeriodicTable::selected, this, &Searcher::newElementSelectedByPT);
    connect(ui.ClearRemotes, &QPushButton::clicked, this, &Searcher::clearResults);
    connect(ui.ClearLocals, &QPushButton::clicked, this, &Searcher::clearLocals);
    // Show Spectra brings the viewer to the front, where it lies over the lists.
    connect(ui.ShowSpectra, &QPushButton::clicked, this, [this]() {
        viewer->show();
        viewer->raise();
        viewer->activateWindow();
    });
    connect(ui.ClearEShift, &QPushButton::clicked, this, &Searcher::clearEShift);
    connect(ui.ExportWorks, &QPushButton::clicked, this, &Searcher::exportWorks);
    connect(ui.CopyWorks, &QPushButton::clicked, this, &Searcher::copyWorks);
    connect(ui.SaveNormalised, &QPushButton::clicked, this, &Searcher::saveNormalised);
    connect(&foundList, &WorkListModel::allShownToggled, this, &Searcher::toggleAllWork);
    // Each action the user starts clears the last one's message first.
    QList<QAbstractButton *> actions{ui.Compare,     ui.Fit,       ui.Search,         ui.Retry,      ui.Stop,
                                     ui.ExportWorks, ui.CopyWorks, ui.SaveNormalised, ui.ClearEShift};
    actions += viewer->actionButtons();
    for (QAbstractButton *action : actions)
        connect(action, &QAbstractButton::pressed, this, &Searcher::beginAction);
    connect(ui.Compare, &QPushButton::clicked, this, &Searcher::compare);
    connect(ui.Fit, &QPushButton::clicked, viewer.get(), &Viewer::fitMixture);
    connect(ui.Retry, &QPushButton::clicked, this, &Searcher::retry);
    connect(ui.Stop, &QPushButton::clicked, this, &Searcher::stop);
    connect(ui.Search, &QPushButton::clicked, this, &Searcher::searchStart);
    // Enter in a key-word field searches, as the button does.
    for (QLineEdit *field : {ui.QueryDef, ui.QueryElem, ui.QueryAdditional})
        connect(field, &QLineEdit::returnPressed, this, &Searcher::searchStart);
    connect(ui.QueryElem, &QLineEdit::textEdited, this, &Searcher::queryElementEdited);
    connect(ui.MaxDLsAtATime, &QSpinBox::valueChanged, this, [this](int n) { service.maxDownloads = n; });

    // The service and the lists report; the window shows.
    connect(&service, &SearchService::log, this, [this](const QString &msg) { emit log(msg); });
    connect(&service, &SearchService::searchEnded, this, [this]() { ui.QueryElem->setStyleSheet(QString()); });
    connect(&service, &SearchService::worksListed, this,
            [this]() { ui.Matchs->setText(QString::number(searchWorks.size())); });
    connect(&service, &SearchService::downloadHandled, this, &Searcher::downloadHandled);
    // The works read by then (those in sight) widen the columns they need:
    // whichever read first, their texts show whole.
    connect(&service, &SearchService::finished, ui.WListView, &WorkListView::fitColumns);
    // With the repository out of reach the works listed came from the cache.
    connect(&service, &SearchService::finished, this, [this]() {
        if (service.offline())
            showStatus(service.offlineStatusText());
    });
    connect(&service, &SearchService::progressChanged, this, &Searcher::showProgress);
    // The DLs count follows the list's running count at once.
    connect(&searchWorks, &Works::countsChanged, this, [this]() {
        ui.DownLoaded->setText(QString::number(searchWorks.readCount()));
        showProgress();
    });
    connect(&searchWorks, &Works::updated, this, &Searcher::repaintViewer);
    connect(&localWorks, &Works::updated, viewer.get(), &Viewer::update);
    for (Works *works : {&searchWorks, &localWorks}) {
        connect(works, &Works::log, logArea.get(), [this](const QString &msg) { logArea->log(msg); });
        connect(works, &Works::vlog, logArea.get(), [this](const QString &msg) { logArea->vlog(msg); });
        connect(works, &Works::status, this, &Searcher::showStatus);
    }
    // A local work's Identify searches at its edge, ranks and fits.
    identifyAction =
        std::make_unique<IdentifyAction>(service, searchWorks,
                                         IdentifyAction::Window{[this](const QString &element, const QString &edge) {
                                                                    ui.QueryElem->setText(element);
                                                                    ui.QueryEdge->setCurrentText(edge);
                                                                    searchStart();
                                                                },
                                                                [this]() { return int(topRanksField->value()); },
                                                                [this]() { viewer->fitMixture(); }});
    connect(identifyAction.get(), &IdentifyAction::status, this, &Searcher::showStatus);
    connect(identifyAction.get(), &IdentifyAction::log, this, [this](const QString &msg) { emit log(msg); });
    connect(ui.LListView, &WorkListView::identifyRequested, identifyAction.get(), &IdentifyAction::identify);
    for (WorkListView *view : {ui.WListView, ui.LListView}) {
        connect(view, &WorkListView::workEntered, viewer.get(), &Viewer::mIn);
        connect(view, &WorkListView::edgePressed, &edgePicker, &EdgePicker::openFor);
        connect(view, &WorkListView::retryRequested, this, [this](Work *w) { service.retry(w); });
    }

    viewerRepaint.setSingleShot(true);
    connect(&viewerRepaint, &QTimer::timeout, this, [this]() {
        if (!viewerRepaintWanted)
            return;
        viewerRepaintWanted = false;
        paintViewerNow();
    });
    connect(viewer.get(), &Viewer::hide, this, qOverload<Work *>(&Searcher::hide));
    connect(ui.ShowLog, &QPushButton::clicked, this, [this] { showBesideSearchRows(logArea.get()); });
    connect(this, &Searcher::log, logArea.get(), &LogArea::log);
    connect(this, &Searcher::vlog, logArea.get(), &LogArea::vlog);
    connect(viewer.get(), &Viewer::log, logArea.get(), &LogArea::log);
    connect(viewer.get(), &Viewer::vlog, logArea.get(), &LogArea::vlog);
    // What the viewer has to say about a Compare, Align or Fit is the last
    // message that matters.
    connect(viewer.get(), &Viewer::log, this, [this](const QString &msg) { showStatus(msg); });
    connect(viewer.get(), &Viewer::status, this, &Searcher::showStatus);
    connect(ui.DataDropArea, &DropArea::dropped, this, &Searcher::dropped);
    // The viewer's Align Peaks aligns as the Compare row chooses.
    connect(ui.AlignChoice, &QComboBox::currentIndexChanged, this, &Searcher::useChosenMethods);
    connect(ui.SimilarityChoice, &QComboBox::currentIndexChanged, this, &Searcher::useChosenMethods);

    connect(&ui.SepLine->mouseC, &MouseC::mPressed, this, &Searcher::sepLMPressed);
    connect(&ui.SepLine->mouseC, &MouseC::mReleased, this, &Searcher::sepLMReleased);
    connect(&ui.SepLine->mouseC, &MouseC::mEntered, this, &Searcher::sepLMEntered);
    connect(&ui.SepLine->mouseC, &MouseC::mLeaved, this, &Searcher::sepLMLeaved);
    // The main frame follows the mouse without a button too, and sees the
    // moves of a separator drag.
    ui.MainFrame->setMouseTracking(true);
    connect(&ui.MainFrame->mouseC, &MouseC::mMoved, this, &Searcher::mFMMoved);
}

void Searcher::setUpWorkLists()
{
    searchWorks.setTargetChoice(&target);
    localWorks.setTargetChoice(&target);
    foundList.setWorks(&searchWorks);
    foundList.setColumns(foundColumns());
    ui.WListView->setModel(&foundList);
    localList.setWorks(&localWorks);
    localList.setColumns(localColumns());
    // The local columns start as narrow as they may and take the width of
    // their texts, so that a row of a dropped file shows whole.
    ui.LListView->horizontalHeader()->setDefaultSectionSize(ui.LListView->horizontalHeader()->minimumSectionSize());
    ui.LListView->setModel(&localList);
    // The local rows keep the widths they need; the space right of them
    // stays the list's background.
    ui.LListView->horizontalHeader()->setStretchLastSection(false);
    // Drops go to the drop area around the list.
    ui.LListView->setAcceptDrops(false);
    ui.LListView->viewport()->setAcceptDrops(false);
    for (WorkListView *view : {ui.WListView, ui.LListView})
        view->fitColumns();
    // The first batch of a list gives its texts to the columns.
    connect(&searchWorks, &Works::added, this, [this](int first) {
        if (first == 0)
            ui.WListView->fitColumns();
    });
}

void Searcher::setUpWorkTools()
{
    auto *panel = new NormPanel(viewer.get());
    attachPanel(viewer.get(), panel, tr("Normalisation Settings"));
    workTools = std::make_unique<WorkTools>(viewer.get(), &searchWorks, &localWorks, panel);
    // The panel follows the row clicked last in either list.
    for (WorkListView *view : {ui.WListView, ui.LListView}) {
        connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                [this, view](const QModelIndex &current) {
                    if (current.isValid())
                        workTools->chooseWork(view->workModel()->workAt(current.row()));
                });
    }
    connect(workTools.get(), &WorkTools::log, logArea.get(), &LogArea::log);
    connect(workTools.get(), &WorkTools::log, this, [this](const QString &msg) { showStatus(msg); });
}

QList<WorkColumn> Searcher::foundColumns() const
{
    QList<WorkColumn> columns{WorkColumn::No,         WorkColumn::Show,    WorkColumn::Shift, WorkColumn::DataFile,
                              WorkColumn::MetaType,   WorkColumn::Edge,    WorkColumn::Multi, WorkColumn::Single,
                              WorkColumn::Similarity, WorkColumn::Rank,    WorkColumn::Date,  WorkColumn::KeyWords,
                              WorkColumn::Id,         WorkColumn::Specimen};
    if (enableSaveMute)
        columns << WorkColumn::SaveXafs;
    if (enableSaveMeta)
        columns << WorkColumn::SaveMeta;
    if (enableSaveData)
        columns << WorkColumn::SaveData;
    return columns;
}

QList<WorkColumn> Searcher::localColumns()
{
    return {WorkColumn::No,    WorkColumn::Show,   WorkColumn::Shift,      WorkColumn::DataFile, WorkColumn::Edge,
            WorkColumn::Multi, WorkColumn::Single, WorkColumn::Similarity, WorkColumn::Rank};
}

void Searcher::queryElementEdited(const QString &text)
{
    const ElementRecord r = xrayData().resolveTypedElement(text);
    if (!r.name.isEmpty())
        periodicTable->showElement(r.atomicNumber);
}

void Searcher::showBesideSearchRows(QWidget *window)
{
    const bool first = !window->isVisible() && !placedWindows.contains(window);
    window->show();
    window->raise();
    if (first && screen()) {
        placedWindows.insert(window);
        placeBelow(*window, *this, ui.frame_3, screen()->availableGeometry());
    }
}

void Searcher::showStatus(const QString &message)
{
    statusMessages.say(message);
}

void Searcher::beginAction()
{
    statusMessages.beginAction();
}

void Searcher::newElementSelectedByPT(int an)
{
    const ElementRecord e = xrayData().elementByNumber(an);
    if (!e.name.isEmpty())
        ui.QueryElem->setText(e.name);
}

// --- Catalog search ---

void Searcher::searchStart()
{
    beginAction(); // Enter in a field searches too
    if (choices.clearOnNewSearch) {
        // The list starts afresh, so the pages of an earlier search must not
        // come in after the clear.
        service.cancelSearches();
        clearResults();
    }
    ui.QueryElem->setStyleSheet(kSearchingStyle);

    // "fe", "FE" and "26" name iron as "Fe" does: the field and the query
    // take the symbol. Other text is searched as it is; its works have no
    // element to be normalised for.
    elemName = xrayData().resolveTypedElement(ui.QueryElem->text()).name;
    edgeName = ui.QueryEdge->currentText();
    if (!elemName.isEmpty()) {
        if (ui.QueryElem->text() != elemName)
            ui.QueryElem->setText(elemName);
        // An "L" search shows the L3 edge, the one most works of L are at.
        const QString shownEdge = edgeName == QLatin1String("L") ? QStringLiteral("L3") : edgeName;
        viewer->setNewEdge(QStringLiteral("%1 %2").arg(elemName, shownEdge));
    } else if (!ui.QueryElem->text().simplified().isEmpty()) {
        showStatus(tr("\"%1\" names no element: the works found get no edge").arg(ui.QueryElem->text().simplified()));
    }
    emit log(tr("Diagnostic files of works that fail to read go to %1").arg(diagnosticsFolder(dataDir)));

    SearchForm form;
    form.keyWord = ui.QueryDef->text();
    form.element = ui.QueryElem->text();
    form.edge = ui.QueryEdge->currentText();
    form.additional = ui.QueryAdditional->text();
    form.allRequired = choices.allRequired;
    setUpService();
    service.search(form, elemName, edgeName);
}

// --- Downloads ---

void Searcher::downloadHandled(Work *w)
{
    // A work restored from a workspace takes its shift, selections and rank.
    if (w)
        applyPendingState(w);
    repaintViewer();
    if (!columnsFittedToRead && w && w->dataOk()) {
        // The first read work of the list gives its texts to the columns.
        columnsFittedToRead = true;
        ui.WListView->fitColumns();
    }
}

void Searcher::repaintViewer()
{
    if (service.idle() && !viewerRepaint.isActive()) {
        viewer->update(); // nothing comes in: as soon as the event loop may
        return;
    }
    if (viewerRepaint.isActive()) {
        viewerRepaintWanted = true;
        return;
    }
    paintViewerNow();
}

void Searcher::paintViewerNow()
{
    QElapsedTimer clock;
    clock.start();
    viewer->chartWidget()->repaint();
    // The next repaint waits ten times as long as this one took, so that
    // the viewer takes at most about a tenth of the window's time.
    viewerRepaint.start(int(std::clamp<qint64>(10 * clock.elapsed(), kViewerRepaintMs, kViewerRepaintMaxMs)));
}

void Searcher::retry()
{
    service.retry();
}

void Searcher::stop()
{
    const SearchService::StopCounts counts = service.stop();
    const QString message = tr("Stopped : %1 : %2 : %3 queued and %4 running downloads")
                                .arg(instanceName(), counts.searched ? tr("search ended") : tr("no search running"))
                                .arg(counts.queued)
                                .arg(counts.running);
    emit log(message);
    showStatus(message);
    showProgress();
}

void Searcher::showProgress()
{
    // Once per pass of the event loop, however many works changed in it.
    if (!progressUpdate.isActive())
        progressUpdate.start(0);
}

void Searcher::showProgressNow()
{
    progressLabel->setText(SearchStatusText::progress(service.progress(), service.lastFailure()));
}

// --- Work lists ---

void Searcher::dropped(QList<QUrl> urls)
{
    beginAction();
    for (const QUrl &url : urls) {
        // Each group of an Athena project becomes a local work of its own; a
        // workspace restores the window.
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (isWorkspaceName(path))
            openWorkspaceFrom(path);
        else if (isAthenaProjectName(path))
            addProjectWorks(path);
        else
            addLocalWork(url);
    }
}

bool Searcher::addLocalWork(const QUrl &url)
{
    // Only files of this machine can be read; the local-file form of the
    // URL also takes care of a drive letter and of encoded characters.
    if (!url.isLocalFile()) {
        refuseDrop(url.toDisplayString(), tr("not a local file"));
        return false;
    }
    const QString path = url.toLocalFile();
    auto work = std::make_unique<Work>(-1, QJsonObject());
    if (!work->readLocalFile(path, methods)) {
        const QFileInfo info(path);
        const QString problem = work->spectrum().readProblem();
        refuseDrop(path,
                   !info.exists()           ? tr("no such file")
                       : info.isDir()       ? tr("a folder")
                       : !problem.isEmpty() ? problem
                       : !info.isReadable() ? tr("cannot be opened")
                                            : tr("no spectrum: fewer than two data lines"));
        return false;
    }

    adoptLocalWork(work.release(), path);
    return true;
}

void Searcher::adoptLocalWork(Work *w, const QString &name)
{
    w->setLocal(name);
    w->setNumber(int(localWorks.size()) + 1);
    localWorks.addWork(w);
    // An XDI header that names the element and edge is taken at its word;
    // other files are named after the tabulated edge nearest the one found.
    const QString headerElement = xrayData().resolveTypedElement(w->spectrum().headerElement()).name;
    const bool fromHeader = !headerElement.isEmpty() && !w->spectrum().headerEdge().isEmpty();
    if (fromHeader)
        w->setElementAndEdge(headerElement, w->spectrum().headerEdge());
    w->applyEdge(fromHeader);
    ui.LListView->fitColumns();
    // The dropped file's edge joins the viewer's list; the viewer switches
    // to it only while no search has chosen an edge.
    if (!w->aName().isEmpty() && !w->hole().isEmpty()) {
        const QString edge = QStringLiteral("%1 %2").arg(w->aName(), w->hole());
        if (elemName.isEmpty() && searchWorks.isEmpty())
            viewer->setNewEdge(edge);
        else
            viewer->offerEdge(edge);
    }
    viewer->update();
    emit log(tr("Local file read : %1 : %2").arg(name, w->edgeLabel()));
    showStatus(tr("read %1").arg(QFileInfo(name).fileName()));
}

void Searcher::refuseDrop(const QString &what, const QString &why)
{
    const QString message = tr("Dropped file not added : %1 : %2").arg(what, why);
    emit log(message, QColor(Qt::red));
    showStatus(message);
}

void Searcher::toggleAllWork(bool f)
{
    for (Work *w : searchWorks.works())
        w->setShown(f);
}

void Searcher::hide(Work *hideLine)
{
    if (hideLine)
        hideLine->setShown(false);
}

void Searcher::clearEShift()
{
    searchWorks.clearEShift();
    localWorks.clearEShift();
    // The similarity and rank measured with the shifts no longer hold.
    viewer->forgetRanking();
}

void Searcher::useChosenMethods()
{
    viewer->alignMethod = ui.AlignChoice->currentIndex() == 1 ? AlignMethod::Derivative : AlignMethod::FirstPeak;
    viewer->similarity = ui.SimilarityChoice->currentIndex() == 1 ? SimilarityMetric::Pearson : SimilarityMetric::Angle;
    viewer->alignMaxShiftEv = methods.alignMaxShiftEv;
}

void Searcher::showChoices()
{
    (choices.allRequired ? ui.AddAnd : ui.AddOr)->setChecked(true);
    ui.ClearOnNewSearch->setChecked(choices.clearOnNewSearch);
    (choices.selectTopRanks ? ui.SelTopRanks : ui.SelSimTh)->setChecked(true);
    ui.AutoAlignPeaks->setChecked(choices.autoAlignPeaks);
}

void Searcher::takeChoiceEdits()
{
    connect(ui.AddAnd, &QAbstractButton::toggled, this, [this](bool on) { choices.allRequired = on; });
    connect(ui.ClearOnNewSearch, &QAbstractButton::toggled, this, [this](bool on) { choices.clearOnNewSearch = on; });
    connect(ui.SelTopRanks, &QAbstractButton::toggled, this, [this](bool on) { choices.selectTopRanks = on; });
    connect(ui.AutoAlignPeaks, &QAbstractButton::toggled, this, [this](bool on) { choices.autoAlignPeaks = on; });
}

void Searcher::compare()
{
    // A limit that is no number compares nothing: the status line says why.
    NumberField *limit = choices.selectTopRanks ? topRanksField : simThField;
    if (!limit->accepted()) {
        showStatus(tr("Not compared: %1").arg(limit->message()));
        return;
    }
    useChosenMethods();
    if (choices.autoAlignPeaks)
        viewer->alignPeaks();
    for (Works *works : {&searchWorks, &localWorks}) {
        for (Work *w : works->works())
            w->clearRanking();
    }
    viewer->compare(choices.selectTopRanks, int(topRanksField->value()), !choices.selectTopRanks,
                    simThField->value());
}

void Searcher::clearResults()
{
    // Documents of pages already received and the downloads go with the
    // list (the service forgets them as the list clears).
    columnsFittedToRead = false;
    searchWorks.clear();
    viewer->resetView();
    ui.Matchs->setText(QStringLiteral("0"));
    ui.DownLoaded->setText(QStringLiteral("0"));
    update();
}

void Searcher::clearLocals()
{
    localWorks.clear();
    viewer->resetView();
    update();
}

// --- Separator and logo ---

void Searcher::sepLMPressed()
{
    sepDragging = true;
}

void Searcher::sepLMReleased()
{
    sepDragging = false;
}

void Searcher::sepLMEntered()
{
    ui.SepLine->setStyleSheet(QStringLiteral("background-color: rgb(100, 0, 0);"));
}

void Searcher::sepLMLeaved()
{
    ui.SepLine->setStyleSheet(QString());
}

void Searcher::mFMMoved()
{
    if (!sepDragging)
        return;
    const MouseC &m = ui.MainFrame->mouseC;
    // The local list grows only as far as the window's own minimum height
    // stays within its height (the found-works list gives up its room, the
    // window never grows); dragged down it shrinks to its smallest.
    const int slack = qMax(0, height() - minimumSizeHint().height());
    const int wanted = ui.DataListScrollArea->height() + m.prevPos.y - m.pos.y;
    ui.DataListScrollArea->setMinimumHeight(qBound(0, wanted, ui.DataListScrollArea->minimumHeight() + slack));
}

const QImage &Searcher::logoImage()
{
    if (logoDecoding.valid())
        logo = logoDecoding.get();
    return logo;
}

void Searcher::drawLogo(QPainter *p)
{
    if (!logoImage().isNull())
        p->drawImage(QRect(0, 0, ui.MainFrame->width(), ui.MainFrame->height()), logo);
}

void Searcher::closeEvent(QCloseEvent *event)
{
    emit finishing();
    event->accept();
}
