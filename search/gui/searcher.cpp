#include "search/gui/searcher.h"

#include "config/config.h"
#include "config/startup.h"
#include "elements/gui/periodictable.h"
#include "elements/xraydata.h"
#include "log/gui/logarea.h"
#include "plot/gui/fieldwidth.h"
#include "work/methods.h"
#include "search/gui/windowplacement.h"
#include "spectrum/gui/viewer.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QDebug>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <functional>

namespace {

// Alternating column colours of the list rows.
const QString kOddColumnStyle = QStringLiteral("background-color: rgb(255, 250, 220);");
const QString kEvenColumnStyle = QStringLiteral("background-color: rgb(220, 255, 240);");
// QueryElem while a search runs.
const QString kSearchingStyle = QStringLiteral("background-color: rgb(255, 250, 220);");

// The download queue's item for `w`, as the queue finds it: items are the
// same when their works are.
QueuedDownload queueItemOf(Work *w)
{
    QueuedDownload item;
    item.work = w;
    return item;
}

QString columnStyle(int column)
{
    return column % 2 ? kOddColumnStyle : kEvenColumnStyle;
}

// Puts `cells` into row `row` of `layout`, one per column from 0, each with
// its column's colour.
void placeCells(QGridLayout *layout, int row, const QList<QWidget *> &cells)
{
    for (int column = 0; column < cells.size(); ++column) {
        QWidget *cell = cells.at(column);
        cell->setStyleSheet(columnStyle(column));
        layout->addWidget(cell, row, column);
    }
}

// The styles the row layout gave these fields are their normal look, which
// the work and the viewer restore.
void keepPlacedStyles(Work *w)
{
    w->noStyle = w->No->styleSheet();
    w->similarityStyle = w->Similarity->styleSheet();
    w->rankStyle = w->Rank->styleSheet();
}

} // namespace

bool isEnabledFlag(const QString &text)
{
    bool ok = false;
    return text.toInt(&ok, 10) == 1 && ok;
}

Searcher::Searcher(QWidget *parent)
    : QFrame(parent),
      logArea(new LogArea(nullptr, 2000)),
      periodicTable(new PeriodicTable(nullptr)),
      viewer(new Viewer(nullptr))
{
    setupUi(this);
    // Short fields and capped buttons show their texts whole in any font
    // and language.
    unclipButtons(this);
    fitFieldTo(QueryDef, QStringLiteral("XAFS"));
    fitFieldTo(QueryElem, QStringLiteral("Mg"));
    fitFieldTo(TopRankLimit, QStringLiteral("99"));
    fitFieldTo(SimThLimit, QStringLiteral("0.85"));
    SepLine->setFrameShape(QFrame::HLine);
    SepLine->setFrameShadow(QFrame::Sunken);
    sepDragging = false;

    loadBuiltInXrayData();
    instanceName = QStringLiteral("Searcher");
    elemName.clear();
    edgeName.clear();
    headerWork = std::make_unique<Work>(-1, QJsonObject());
    localFiller = new QWidget(DataDropArea);
    localFiller->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    localFiller->hide();

    // Half-transparent list backgrounds, so the logo shows through dimmed.
    QPalette listPalette;
    listPalette.setColor(QPalette::Window, QColor(255, 255, 255, 128));
    DataListScrollArea->setPalette(listPalette);
    DataListScrollArea->setAutoFillBackground(true);
    QPalette tablePalette = WListView->palette();
    tablePalette.setColor(QPalette::Base, QColor(255, 255, 255, 128));
    WListView->setPalette(tablePalette);
    logo.load(QStringLiteral(":/images/Kestix_XAFS_DB-a35.png"));
    connect(MainFrame, &McFrame::draw, this, &Searcher::drawLogo);

    andOrGroup.addButton(AddAnd);
    andOrGroup.addButton(AddOr);
    andOrGroup.setExclusive(true);
    AddAnd->setChecked(true);

    enableSaveMeta = isEnabledFlag(config.value(QStringLiteral("ENABLE_SAVE_META"), QStringLiteral("0")));
    enableSaveData = isEnabledFlag(config.value(QStringLiteral("ENABLE_SAVE_DATA"), QStringLiteral("0")));
    enableSaveMute = isEnabledFlag(config.value(QStringLiteral("ENABLE_SAVE_MUTE"), QStringLiteral("0")));
    MaxDLsAtATime->setValue(config.value(QStringLiteral("MAG_GET_WORK_AT_A_TIME"), QStringLiteral("3")).toInt());

    // The picker starts on the configured element (symbol, else atomic
    // number); its constructor has labelled its buttons already.
    periodicTable->stayOpen = false;
    periodicTable->setMode(0);
    const ElementRecord initial =
        xrayData().resolveElement(config.value(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Cu")));
    if (!initial.name.isEmpty())
        periodicTable->buttonsCtrl.selectNewB(initial.atomicNumber - 1);
    QueryElem->setText(xrayData().elementByNumber(periodicTable->selectedNumber).name);

    makeConnections();

    AndOrFrame->hide();
    rankGroup.addButton(SelTopRanks);
    rankGroup.addButton(SelSimTh);
    rankGroup.setExclusive(true);
    SelTopRanks->setChecked(true);

    setUpWorkList();

    // The configured methods; the Compare row starts on the configured
    // alignment and similarity.
    methods = configuredMethods();
    AlignChoice->setCurrentIndex(methods.alignment == AlignMethod::Derivative ? 1 : 0);
    SimilarityChoice->setCurrentIndex(methods.similarity == SimilarityMetric::Pearson ? 1 : 0);
    useChosenMethods();

    viewer->searchWorks = &searchWorks;
    viewer->localWorks = &localWorks;

    // The counts stand apart from the message left of them; a message too
    // long for the room left is cut there, and its whole text is the status
    // line's tooltip (and a line in the log).
    progressLabel = new QLabel(StatusLine);
    progressLabel->setContentsMargins(StatusLine->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 2, 0, 0, 0);
    StatusLine->addPermanentWidget(progressLabel);
    progressUpdate.setSingleShot(true);
    connect(&progressUpdate, &QTimer::timeout, this, &Searcher::showProgressNow);
    showProgressNow();

    // However long the address, the credits line never widens the window: the
    // label takes the width it is given (its size policy is Ignored in the
    // form) and the whole address stays in its tooltip and its selection.
    label_9->setText(QStringLiteral(" %1/collections/qz20st57x").arg(repositoryUrl()));
    label_9->setToolTip(label_9->text().trimmed());
}

void Searcher::makeConnections()
{
    connect(ShowPT, &QPushButton::clicked, this, [this] { showBesideSearchRows(periodicTable); });
    connect(periodicTable, &PeriodicTable::selected, this, &Searcher::newElementSelectedByPT);
    connect(ClearRemotes, &QPushButton::clicked, this, &Searcher::clearResults);
    connect(ClearLocals, &QPushButton::clicked, this, &Searcher::clearLocals);
    connect(ShowSpectra, &QPushButton::clicked, viewer, &QWidget::show);
    connect(ClearEShift, &QPushButton::clicked, this, &Searcher::clearEShift);
    connect(ExportWorks, &QPushButton::clicked, this, &Searcher::exportWorks);
    connect(CopyWorks, &QPushButton::clicked, this, &Searcher::copyWorks);
    connect(SaveNormalised, &QPushButton::clicked, this, &Searcher::saveNormalised);
    connect(headerWork->Show, &QCheckBox::toggled, this, &Searcher::toggleAllWork);
    connect(Compare, &QPushButton::clicked, this, &Searcher::compare);
    connect(Fit, &QPushButton::clicked, viewer, &Viewer::fitMixture);
    connect(Retry, &QPushButton::clicked, this, &Searcher::retry);
    connect(Stop, &QPushButton::clicked, this, &Searcher::stop);
    connect(Search, &QPushButton::clicked, this, &Searcher::searchStart);
    // Enter in a key-word field searches, as the button does.
    for (QLineEdit *field : {QueryDef, QueryElem, QueryAdditional})
        connect(field, &QLineEdit::returnPressed, this, &Searcher::searchStart);
    connect(QueryElem, &QLineEdit::textEdited, this, &Searcher::queryElementEdited);
    connect(&searchWorks, &Works::updated, this, &Searcher::repaintViewer);
    viewerRepaint.setSingleShot(true);
    listingTimer.setSingleShot(true);
    connect(&listingTimer, &QTimer::timeout, this, &Searcher::listSomeDocuments);
    connect(&viewerRepaint, &QTimer::timeout, this, [this]() {
        if (!viewerRepaintWanted)
            return;
        viewerRepaintWanted = false;
        paintViewerNow();
    });
    connect(viewer, &Viewer::hide, this, qOverload<Work *>(&Searcher::hide));
    connect(ShowLog, &QPushButton::clicked, this, [this] { showBesideSearchRows(logArea); });
    connect(this, &Searcher::log, logArea, &LogArea::log);
    connect(this, &Searcher::vlog, logArea, &LogArea::vlog);
    connect(viewer, &Viewer::log, logArea, &LogArea::log);
    connect(viewer, &Viewer::vlog, logArea, &LogArea::vlog);
    // What the viewer has to say about a Compare, Align or Fit is the last
    // message that matters.
    connect(viewer, &Viewer::log, this, [this](const QString &msg) { showStatus(msg); });
    for (Works *works : {&searchWorks, &localWorks}) {
        connect(works, &Works::log, logArea, &LogArea::log);
        connect(works, &Works::vlog, logArea, &LogArea::vlog);
        connect(works, &Works::mIn, viewer, &Viewer::mIn);
        connect(works, &Works::status, this, &Searcher::showStatus);
    }
    connect(DataDropArea, &DropArea::dropped, this, &Searcher::dropped);
    // The viewer's Align Peaks aligns as the Compare row chooses.
    connect(AlignChoice, &QComboBox::currentIndexChanged, this, &Searcher::useChosenMethods);
    connect(SimilarityChoice, &QComboBox::currentIndexChanged, this, &Searcher::useChosenMethods);

    connect(&SepLine->mouseC, &MouseC::mPressed, this, &Searcher::sepLMPressed);
    connect(&SepLine->mouseC, &MouseC::mReleased, this, &Searcher::sepLMReleased);
    connect(&SepLine->mouseC, &MouseC::mEntered, this, &Searcher::sepLMEntered);
    connect(&SepLine->mouseC, &MouseC::mLeaved, this, &Searcher::sepLMLeaved);
    // The main frame follows the mouse without a button too, and sees the
    // moves of a separator drag.
    MainFrame->setMouseTracking(true);
    connect(&MainFrame->mouseC, &MouseC::mMoved, this, &Searcher::mFMMoved);
}

void Searcher::setUpWorkList()
{
    foundList.setColumns(foundColumns());
    WListView->setModel(&foundList);
    connect(headerWork->Show, &QCheckBox::toggled, WListView->horizontalHeader()->viewport(),
            qOverload<>(&QWidget::update));
    headerWork->SaveMeta->hide();
    headerWork->SaveData->hide();
    headerWork->SaveXAFS->hide();
}

QList<WorkColumn> Searcher::foundColumns() const
{
    using Cell = std::function<QWidget *(Work *)>;
    const auto column = [](const QString &caption, const Cell &widget) { return WorkColumn{caption, widget}; };
    const Work *h = headerWork.get();
    WorkColumn show = column(QString(), [](Work *w) { return w->Show; });
    show.headerBox = h->Show;
    QList<WorkColumn> columns{column(h->No->text(), [](Work *w) { return w->No; }),
                              show,
                              column(tr("E Shift[eV]"), [](Work *w) { return w->ShiftEeV; }),
                              column(h->DataFileName->text(), [](Work *w) { return w->DataFileName; }),
                              column(h->MetaTypeName->text(), [](Work *w) { return w->MetaTypeName; }),
                              column(h->Edge->text(), [](Work *w) { return w->Edge; }),
                              column(tr("M"), [](Work *w) { return w->MSelect; }),
                              column(tr("S"), [](Work *w) { return w->SSelect; }),
                              column(tr("Sim."), [](Work *w) { return w->Similarity; }),
                              column(tr("Rank"), [](Work *w) { return w->Rank; }),
                              column(h->Date->text(), [](Work *w) { return w->Date; }),
                              column(h->KeyWords->text(), [](Work *w) { return w->KeyWords; }),
                              column(h->ID->text(), [](Work *w) { return w->ID; }),
                              column(h->Specimen->text(), [](Work *w) { return w->Specimen; })};
    // The caption row had no save buttons: their captions stay empty.
    if (enableSaveMute)
        columns << column(QString(), [](Work *w) { return w->SaveXAFS; });
    if (enableSaveMeta)
        columns << column(QString(), [](Work *w) { return w->SaveMeta; });
    if (enableSaveData)
        columns << column(QString(), [](Work *w) { return w->SaveData; });
    return columns;
}

Searcher::~Searcher()
{
    // Catalog replies still running die with the network manager; none of
    // them may reach this half-destroyed window.
    disconnect(netManager.get(), nullptr, this, nullptr);
    chains.clear();
    foundList.clear();
    searchWorks.clear();
    localWorks.clear();
    for (QNetworkAccessManager *m : std::as_const(replacedManagers))
        disposeNetworkManager(m);
    delete viewer;
    delete periodicTable;
    delete logArea;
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
        placeBelow(*window, *this, frame_3, screen()->availableGeometry());
    }
}

void Searcher::showStatus(const QString &message)
{
    StatusLine->showMessage(message);
    StatusLine->setToolTip(message);
}

void Searcher::newElementSelectedByPT(int an)
{
    const ElementRecord e = xrayData().elementByNumber(an);
    if (!e.name.isEmpty())
        QueryElem->setText(e.name);
}

// --- Catalog search ---

void Searcher::searchStart()
{
    if (ClearOnNewSearch->isChecked()) {
        // The list starts afresh, so the pages of an earlier search must not
        // come in after the clear.
        cancelSearches();
        clearResults();
        DownLoaded->setText(QStringLiteral("0"));
    }
    QueryElem->setStyleSheet(kSearchingStyle);

    // "fe", "FE" and "26" name iron as "Fe" does: the field and the query
    // take the symbol. Other text is searched as it is; its works have no
    // element to be normalised for.
    elemName = xrayData().resolveTypedElement(QueryElem->text()).name;
    edgeName = QueryEdge->currentText();
    if (!elemName.isEmpty()) {
        if (QueryElem->text() != elemName)
            QueryElem->setText(elemName);
        viewer->setNewEdge(QStringLiteral("%1 %2").arg(elemName, edgeName));
    } else if (!QueryElem->text().simplified().isEmpty()) {
        showStatus(tr("\"%1\" names no element: the works found get no edge").arg(QueryElem->text().simplified()));
    }
    emit log(tr("Diagnostic files of works that fail to read go to %1").arg(diagnosticsFolder(dataDir)));
    search(1);
}

void Searcher::search(int pageNo)
{
    SearchForm form;
    form.keyWord = QueryDef->text();
    form.element = QueryElem->text();
    form.edge = QueryEdge->currentText();
    form.additional = QueryAdditional->text();
    form.allRequired = AddAnd->isChecked();

    auto chain = std::make_unique<SearchChain>();
    chain->query = buildSearchQuery(form);
    chain->elemName = elemName;
    chain->edgeName = edgeName;
    chain->pages = PageChain(PageChain::defaultMaxPages, PageChain::configuredMaxWorks());
    chain->pages.start();
    SearchChain &started = *chain;
    chains.push_back(std::move(chain));
    requestPage(started, pageNo);
}

void Searcher::requestPage(SearchChain &chain, int pageNo)
{
    for (const QString &line : chain.query.logLines)
        emit log(line);
    const QString address = catalogPageAddress(repositoryUrl(), chain.query.joined, pageNo);
    emit log(searchCatalogLogLine(instanceName, address));
    ReplyLimits limits = ReplyLimits::configured();
    limits.bodyCap = maxCatalogBytes;
    limits.transferTimeoutMs = catalogTimeoutMs;
    chain.pending = getWatched(*netManager, catalogPageUrl(address), limits);
    QNetworkReply *reply = chain.pending;
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { netReply(reply); });
}

void Searcher::renewNetManager(const ReceivedBody &received)
{
    // Replies of other searches still running would die with the old one.
    for (const std::unique_ptr<SearchChain> &c : chains) {
        if (c->pending)
            return;
    }
    retireNetworkManager(netManager.release(), received);
    netManager = std::make_unique<QNetworkAccessManager>();
}

SearchChain *Searcher::chainOf(QNetworkReply *reply)
{
    for (const std::unique_ptr<SearchChain> &c : chains) {
        if (c->pending == reply)
            return c.get();
    }
    return nullptr;
}

void Searcher::netReply(QNetworkReply *reply)
{
    reply->deleteLater();
    SearchChain *chain = chainOf(reply);
    if (!chain)
        return; // the reply of a search that was stopped
    chain->pending = nullptr;

    const ReceivedBody received = receivedBody(reply);
    const int error = received.networkError;
    emit log(catalogReplyLogLine(instanceName, error));
    for (const QString &line : catalogReplyNoteLines(instanceName, received.notes, received.endReason))
        emit log(line);
    if (received.abandoned)
        emit log(
            tr("Searcher : Catalog Reply Larger Than %2 Bytes Abandoned : %1").arg(instanceName).arg(maxCatalogBytes));
    if (replyWentBad(received))
        renewNetManager(received);
    CatalogPage page = parseCatalogPage(received.body);
    const QString docsLine = catalogDocsLogLine(instanceName, page);
    if (!docsLine.isEmpty())
        emit log(docsLine);
    for (const QString &line : chain->pages.admitWorks(page, instanceName))
        emit log(line);

    for (const QJsonObject &document : page.datasets)
        unlisted.append({document, chain->elemName, chain->edgeName});
    listSomeDocuments();
    ++chain->pagesReceived;
    if (page.totalPages > 0)
        chain->totalPages = page.totalPages;
    lastPagesReceived = chain->pagesReceived;
    lastTotalPages = chain->totalPages;
    showProgress();

    const PageDecision next = chain->pages.afterReply(page, error, instanceName);
    if (next.more()) {
        requestPage(*chain, next.nextPage);
        return;
    }
    if (!next.logLine.isEmpty())
        emit log(next.logLine);
    endChain(chain);
}

void Searcher::listSomeDocuments()
{
    QList<QueuedDownload> batch;
    while (!unlisted.isEmpty() && batch.size() < kListBatch) {
        const UnlistedDocument d = unlisted.takeFirst();
        batch.append({addFoundWork(d.document), d.elemName, d.edgeName});
    }
    QList<Work *> works;
    for (const QueuedDownload &item : batch)
        works << item.work;
    listFoundWorks(works);
    for (const QueuedDownload &item : batch)
        enqueueDownload(item);
    Matchs->setText(QString::number(searchWorks.works.size()));
    if (!unlisted.isEmpty())
        listingTimer.start(0); // the rest after the events waiting now
    else if (chains.empty())
        QueryElem->setStyleSheet(QString());
}

Work *Searcher::addFoundWork(const QJsonObject &document)
{
    const int n = int(searchWorks.works.size());
    auto *w = new Work(n + 1, document, nullptr);
    applyReadMethods(methods, w->spectrum);
    connect(w, &Work::gotZip, this, [this, w]() { downloadHandled(w); });
    w->useNetManager(downloadManagerOf(n + 1));
    searchWorks.addWork(w);
    selectGroup.addButton(w->SSelect);
    return w;
}

QNetworkAccessManager *Searcher::downloadManagerOf(int workNo)
{
    if (downloadManagers.empty()) {
        downloadManagers.resize(size_t(MaxDLsAtATime->maximum()));
        for (auto &m : downloadManagers)
            m = std::make_unique<QNetworkAccessManager>();
    }
    return downloadManagers.at(size_t(workNo) % downloadManagers.size()).get();
}

void Searcher::replaceDownloadManager(QNetworkAccessManager *bad)
{
    const auto at = std::find_if(downloadManagers.begin(), downloadManagers.end(),
                                 [bad](const std::unique_ptr<QNetworkAccessManager> &m) { return m.get() == bad; });
    if (at == downloadManagers.end())
        return; // a work's own manager, which the work has replaced
    replacedManagers.append(at->release());
    *at = std::make_unique<QNetworkAccessManager>();
    for (Work *w : std::as_const(searchWorks.works)) {
        // A download running there finishes there; the next ones go through the fresh one.
        if (w->netManager == bad)
            w->useNetManager(at->get());
    }
}

void Searcher::sweepReplacedManagers()
{
    for (qsizetype i = replacedManagers.size() - 1; i >= 0; --i) {
        QNetworkAccessManager *m = replacedManagers.at(i);
        const QList<QNetworkReply *> replies = m->findChildren<QNetworkReply *>();
        if (std::any_of(replies.cbegin(), replies.cend(), [](const QNetworkReply *r) { return !r->isFinished(); }))
            continue;
        replacedManagers.removeAt(i);
        // Deleted once the replies handled just now are gone.
        QTimer::singleShot(0, [m]() { disposeNetworkManager(m); });
    }
}

void Searcher::endChain(SearchChain *chain)
{
    const auto at = std::find_if(chains.begin(), chains.end(),
                                 [chain](const std::unique_ptr<SearchChain> &c) { return c.get() == chain; });
    if (at != chains.end())
        chains.erase(at);
    if (chains.empty() && unlisted.isEmpty())
        QueryElem->setStyleSheet(QString());
    showProgress();
}

void Searcher::cancelSearches()
{
    forgetUnlisted();
    if (chains.empty())
        return;
    emit log(tr("Searcher : Earlier Search Stopped by a New Search : %1").arg(instanceName));
    abortChains();
}

void Searcher::abortChains()
{
    std::vector<std::unique_ptr<SearchChain>> stopped;
    stopped.swap(chains);
    for (const std::unique_ptr<SearchChain> &c : stopped) {
        if (c->pending)
            c->pending->abort();
    }
    QueryElem->setStyleSheet(QString());
}

// --- Download queue ---

void Searcher::getZip(Work *w)
{
    // With OR a work may be of another element: it is read at its own edge.
    const WorkEdge e = foundWorkEdge(w->catalogEntry, elemName, edgeName, AddAnd->isChecked());
    enqueueDownload({w, e.element, e.edge});
}

void Searcher::enqueueDownload(const QueuedDownload &item)
{
    if (downloadQueue.enqueue(item, MaxDLsAtATime->value()))
        getNextZip();
    showProgress();
}

void Searcher::getNextZip()
{
    const auto next = downloadQueue.takeNext(instanceName);
    if (!next)
        return;
    next->item.work->getZip(next->tag, next->item.elemName, next->item.edgeName);
}

void Searcher::downloadHandled(Work *w)
{
    if (w && w->lastBadManager)
        replaceDownloadManager(w->lastBadManager);
    sweepReplacedManagers();
    showDownloadedCount();
    showProgress();
    repaintViewer();
    if (!columnsFittedToRead && w && w->dataOk) {
        // The first read work of the list gives its texts to the columns.
        columnsFittedToRead = true;
        WListView->fitColumns();
    }
    if (!downloadQueue.finished(queueItemOf(w))) {
        // A retry, which never took one of the queue's places: the queue
        // goes on when its own downloads finish, so the limit holds.
        retryDownloads.remove(w);
        return;
    }
    getNextZip();
}

void Searcher::repaintViewer()
{
    if (!searching() && downloadQueue.idle() && retryDownloads.isEmpty() && !viewerRepaint.isActive()) {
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
    viewer->ViewA->repaint();
    // The next repaint waits ten times as long as this one took, so that
    // the viewer takes at most about a tenth of the window's time.
    viewerRepaint.start(int(std::clamp<qint64>(10 * clock.elapsed(), kViewerRepaintMs, kViewerRepaintMaxMs)));
}

void Searcher::showDownloadedCount()
{
    const auto loaded = std::count_if(searchWorks.works.cbegin(), searchWorks.works.cend(),
                                      [](const Work *w) { return w->dataOk || w->isLocal; });
    DownLoaded->setText(QString::number(loaded));
}

void Searcher::retry()
{
    for (Work *w : searchWorks.works) {
        if (w->dataOk || w->isLocal)
            continue;
        // Still waiting in the queue, or downloading now.
        if (downloadQueue.isWaiting(queueItemOf(w)) || downloadQueue.isRunning(queueItemOf(w)) ||
            retryDownloads.contains(w))
            continue;
        // Stopped before its download started: it queues again.
        if (w->downloadTag.isEmpty()) {
            enqueueDownload({w, elemName, edgeName});
            continue;
        }
        retryDownloads.insert(w);
        w->getZipAgain();
    }
}

void Searcher::forgetDownloads()
{
    downloadQueue.clear();
    retryDownloads.clear();
}

// --- Work lists ---

void Searcher::listFoundWorks(const QList<Work *> &works)
{
    const QList<WorkColumn> &columns = foundList.columns();
    for (Work *w : works) {
        for (int c = 0; c < columns.size(); ++c)
            columns.at(c).widget(w)->setStyleSheet(columnStyle(c));
        keepPlacedStyles(w);
    }
    const bool first = foundList.rowCount() == 0;
    foundList.appendWorks(works);
    if (first && !works.isEmpty())
        WListView->fitColumns();
}

void Searcher::layOutLocalWork(Work *w, int n)
{
    placeCells(LListLayout, 2 * n,
               {w->No, w->Show, w->ShiftEeV, w->DataFileName, w->Edge, w->MSelect, w->SSelect, w->Similarity, w->Rank});
    LListLayout->addWidget(w->HSpacer, 2 * n, 9);
    // The local list shows the work's own labels: its file name can be selected.
    w->DataFileName->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::TextSelectableByMouse);
    w->SepLine->setStyleSheet(QString());
    LListLayout->addWidget(w->SepLine, 2 * n + 1, 0, 1, 10);
    keepPlacedStyles(w);
    placeFiller(LListLayout, localFiller, 2 * n + 2, 10);
}

void Searcher::placeFiller(QGridLayout *layout, QWidget *filler, int row, int columns)
{
    layout->removeWidget(filler);
    layout->addWidget(filler, row, 0, 1, columns);
    filler->show();
}

void Searcher::releaseRow(Work *w, QGridLayout *layout, const QList<QWidget *> &widgets)
{
    for (QWidget *widget : widgets) {
        layout->removeWidget(widget);
        widget->hide();
        widget->setParent(w);
    }
}

void Searcher::dropped(QList<QUrl> urls)
{
    for (const QUrl &url : urls)
        addLocalWork(url);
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
    auto work = std::make_unique<Work>(-1, QJsonObject(), nullptr);
    applyReadMethods(methods, work->spectrum);
    work->DataFileName->setText(path);
    work->dataOk = work->spectrum.readFile(path);
    if (!work->dataOk) {
        const QFileInfo info(path);
        const QString problem = work->spectrum.readProblem();
        refuseDrop(path,
                   !info.exists()           ? tr("no such file")
                       : info.isDir()       ? tr("a folder")
                       : !problem.isEmpty() ? problem
                       : !info.isReadable() ? tr("cannot be opened")
                                            : tr("no spectrum: fewer than two data lines"));
        return false;
    }

    Work *w = work.release();
    w->isLocal = true;
    localWorks.addWork(w);
    w->No->setText(QString::number(localWorks.works.size()));
    selectGroup.addButton(w->SSelect);
    layOutLocalWork(w, int(localWorks.works.size()));
    // An XDI header that names the element and edge is taken at its word;
    // other files are named after the tabulated edge nearest the one found.
    const QString headerElement = xrayData().resolveTypedElement(w->spectrum.headerElement()).name;
    const bool fromHeader = !headerElement.isEmpty() && !w->spectrum.headerEdge().isEmpty();
    if (fromHeader) {
        w->aName = headerElement;
        w->hole = w->spectrum.headerEdge();
    }
    // After the layout, so that a failed normalisation keeps its colour on
    // Similarity and Rank.
    w->applyEdge(fromHeader);
    connect(w, &Work::updated, viewer, &Viewer::update);
    // The dropped file's edge joins the viewer's list; the viewer switches
    // to it only while no search has chosen an edge.
    if (!w->aName.isEmpty() && !w->hole.isEmpty()) {
        const QString edge = QStringLiteral("%1 %2").arg(w->aName, w->hole);
        if (elemName.isEmpty() && searchWorks.works.isEmpty())
            viewer->setNewEdge(edge);
        else if (viewer->Edges->findText(edge, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            viewer->Edges->addItem(edge);
    }
    viewer->update();
    emit log(tr("Local file read : %1 : %2").arg(path, w->Edge->text()));
    showStatus(tr("read %1").arg(QFileInfo(path).fileName()));
    return true;
}

void Searcher::refuseDrop(const QString &what, const QString &why)
{
    const QString message = tr("Dropped file not added : %1 : %2").arg(what, why);
    emit log(message, QColor(Qt::red));
    showStatus(message);
}

void Searcher::toggleAllWork(bool f)
{
    for (Work *w : searchWorks.works)
        w->setShowBIsChecked(f);
}

void Searcher::hide(Work *hideLine)
{
    if (!hideLine)
        return;
    bool ok = false;
    const int n = hideLine->No->text().toInt(&ok, 10);
    if (!ok)
        return;
    const Works &list = hideLine->isLocal ? localWorks : searchWorks;
    if (n >= 1 && n <= list.works.size())
        list.works.at(n - 1)->Show->setChecked(false);
}

void Searcher::clearEShift()
{
    searchWorks.clearEShift();
    localWorks.clearEShift();
    // The similarity and rank measured with the shifts no longer hold.
    viewer->forgetRanking();
}

void Searcher::stop()
{
    const bool searched = searching();
    // Documents of a page still being listed never become works.
    forgetUnlisted();
    abortChains();
    const QList<QueuedDownload> waiting = downloadQueue.takeWaiting();
    for (const QueuedDownload &item : waiting)
        item.work->markStopped();
    int running = 0;
    for (Work *w : searchWorks.works) {
        if (w->stopDownload())
            ++running;
    }
    const QString message = tr("Stopped : %1 : %2 : %3 queued and %4 running downloads")
                                .arg(instanceName, searched ? tr("search ended") : tr("no search running"))
                                .arg(waiting.size())
                                .arg(running);
    emit log(message);
    showStatus(message);
    showProgress();
}

void Searcher::showProgress()
{
    // Once per pass of the event loop, however many works changed in it:
    // the counts walk the whole list.
    if (!progressUpdate.isActive())
        progressUpdate.start(0);
}

void Searcher::showProgressNow()
{
    int read = 0;
    int failed = 0;
    for (const Work *w : searchWorks.works) {
        if (w->dataOk)
            ++read;
        else if (!w->failure.isEmpty())
            ++failed;
    }
    SearchProgress p;
    p.searching = !chains.empty();
    p.pagesReceived = lastPagesReceived;
    p.totalPages = lastTotalPages;
    for (const std::unique_ptr<SearchChain> &c : chains) {
        p.pagesReceived = c->pagesReceived;
        p.totalPages = c->totalPages;
    }
    p.worksFound = int(searchWorks.works.size());
    p.queued = int(downloadQueue.waiting());
    p.running = downloadQueue.running() + int(retryDownloads.size());
    p.read = read;
    p.failed = failed;
    progressLabel->setText(searchProgressText(p));
}

void Searcher::useChosenMethods()
{
    viewer->alignMethod = AlignChoice->currentIndex() == 1 ? AlignMethod::Derivative : AlignMethod::FirstPeak;
    viewer->similarity = SimilarityChoice->currentIndex() == 1 ? SimilarityMetric::Pearson : SimilarityMetric::Angle;
    viewer->alignMaxShiftEv = methods.alignMaxShiftEv;
}

void Searcher::compare()
{
    useChosenMethods();
    if (AutoAlignPeaks->isChecked())
        viewer->alignPeaks();
    for (Works *works : {&searchWorks, &localWorks}) {
        for (Work *w : works->works) {
            w->Similarity->setText(QString());
            w->Rank->setText(QString());
        }
    }
    const double simThLimit = SimThLimit->text().toDouble(); // 0 when it is no number
    bool ok = false;
    int topRankLimit = TopRankLimit->text().toInt(&ok, 10);
    if (!ok)
        topRankLimit = 0;
    viewer->compare(SelTopRanks->isChecked(), topRankLimit, SelSimTh->isChecked(), simThLimit);
}

void Searcher::forgetUnlisted()
{
    unlisted.clear();
    listingTimer.stop();
    if (chains.empty())
        QueryElem->setStyleSheet(QString());
}

void Searcher::clearResults()
{
    // Documents of pages already received go with the list.
    forgetUnlisted();
    foundList.clear();
    columnsFittedToRead = false;
    // The queue holds only works that are about to be deleted, and their
    // running downloads never report finishing: forget both, so that later
    // searches download again.
    forgetDownloads();
    searchWorks.clear();
    viewer->resetView();
    Matchs->setText(QStringLiteral("0"));
    DownLoaded->setText(QStringLiteral("0"));
    update();
}

void Searcher::clearLocals()
{
    for (Work *w : localWorks.works) {
        releaseRow(w, LListLayout,
                   {w->No, w->Show, w->ShiftEeV, w->DataFileName, w->Edge, w->MSelect, w->SSelect, w->Similarity,
                    w->Rank, w->HSpacer, w->SepLine});
    }
    localWorks.clear();
    LListLayout->removeWidget(localFiller);
    localFiller->hide();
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
    SepLine->setStyleSheet(QStringLiteral("background-color: rgb(100, 0, 0);"));
}

void Searcher::sepLMLeaved()
{
    SepLine->setStyleSheet(QString());
}

void Searcher::mFMMoved()
{
    if (!sepDragging)
        return;
    const MouseC &m = MainFrame->mouseC;
    // The local list grows only as far as the window's own minimum height
    // stays within its height (the found-works list gives up its room, the
    // window never grows); dragged down it shrinks to its smallest.
    const int slack = qMax(0, height() - minimumSizeHint().height());
    const int wanted = DataListScrollArea->height() + m.prevPos.y - m.pos.y;
    DataListScrollArea->setMinimumHeight(qBound(0, wanted, DataListScrollArea->minimumHeight() + slack));
}

void Searcher::drawLogo(QPainter *p)
{
    if (!logo.isNull())
        p->drawPixmap(QRect(0, 0, MainFrame->width(), MainFrame->height()), logo);
}

void Searcher::closeEvent(QCloseEvent *event)
{
    emit finishing();
    event->accept();
}
