#include "search/searcher.h"

#include "app/config.h"
#include "elements/periodictable.h"
#include "elements/xraydata.h"
#include "log/logarea.h"
#include "spectrum/gui/viewer.h"

#include <QCloseEvent>
#include <QPainter>
#include <QPalette>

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
    SepLine->setFrameShape(QFrame::HLine);
    SepLine->setFrameShadow(QFrame::Sunken);
    sepDragging = false;

    loadBuiltInXrayData();
    instanceName = QStringLiteral("Searcher");

    // Half-transparent list backgrounds, so the logo shows through dimmed.
    QPalette listPalette;
    listPalette.setColor(QPalette::Window, QColor(255, 255, 255, 128));
    for (QScrollArea *area : {WListScrollArea, DataListScrollArea}) {
        area->setPalette(listPalette);
        area->setAutoFillBackground(true);
    }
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

    // The picker starts on the configured element (symbol, else atomic number).
    periodicTable->fillElementInfo();
    periodicTable->stayOpen = false;
    periodicTable->setMode(0);
    const ElementRecord initial = xrayData().resolveElement(config.value(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Cu")));
    if (!initial.name.isEmpty())
        periodicTable->buttonsCtrl.selectNewB(initial.atomicNumber - 1);
    QueryElem->setText(xrayData().elementByNumber(periodicTable->selectedNumber).name);

    connect(ShowPT, &QPushButton::clicked, periodicTable, &QWidget::show);
    connect(periodicTable, &PeriodicTable::selected, this, &Searcher::newElementSelectedByPT);
    connect(ShowSpectra, &QPushButton::clicked, viewer, &QWidget::show);
    connect(ShowLog, &QPushButton::clicked, logArea, &QWidget::show);
    connect(this, &Searcher::log, logArea, &LogArea::log);
    connect(this, &Searcher::vlog, logArea, &LogArea::vlog);
    connect(viewer, &Viewer::log, logArea, &LogArea::log);
    connect(viewer, &Viewer::vlog, logArea, &LogArea::vlog);

    connect(&SepLine->mouseC, &MouseC::mPressed, this, &Searcher::sepLMPressed);
    connect(&SepLine->mouseC, &MouseC::mReleased, this, &Searcher::sepLMReleased);
    connect(&SepLine->mouseC, &MouseC::mEntered, this, &Searcher::sepLMEntered);
    connect(&SepLine->mouseC, &MouseC::mLeaved, this, &Searcher::sepLMLeaved);
    // The main frame follows the mouse without a button too, and sees the
    // moves of a separator drag.
    MainFrame->setMouseTracking(true);
    connect(&MainFrame->mouseC, &MouseC::mMoved, this, &Searcher::mFMMoved);

    AndOrFrame->hide();
    rankGroup.addButton(SelTopRanks);
    rankGroup.addButton(SelSimTh);
    rankGroup.setExclusive(true);
    SelTopRanks->setChecked(true);

    // However long the address, the credits line never widens the window: the
    // label takes the width it is given (its size policy is Ignored in the
    // form) and the whole address stays in its tooltip and its selection.
    label_9->setText(QStringLiteral(" %1/collections/qz20st57x").arg(repositoryUrl()));
    label_9->setToolTip(label_9->text().trimmed());
}

Searcher::~Searcher()
{
    delete viewer;
    delete periodicTable;
    delete logArea;
}

void Searcher::newElementSelectedByPT(int an)
{
    const ElementRecord e = xrayData().elementByNumber(an);
    if (!e.name.isEmpty())
        QueryElem->setText(e.name);
}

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
