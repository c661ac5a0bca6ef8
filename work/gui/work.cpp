#include "work/gui/work.h"

#include "comLib/safefile.h"

#include "config/config.h"
#include "config/startup.h"
#include "elements/gui/periodictable.h"
#include "elements/xraydata.h"
#include "work/failure.h"
#include "work/methods.h"

#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QNetworkReply>
#include <QSignalBlocker>
#include <QStyle>

namespace {

const QString kPickedUpNoStyle = QStringLiteral("background-color: rgb(255, 255, 200);");
const QString kPickedUpSepStyle = QStringLiteral("background-color: rgb(237, 51, 59);");
const QString kNotNormalisedStyle = QStringLiteral("background-color: rgb( 255, 220, 220 );");
const QString kDownloadingStyle = QStringLiteral("background-color: rgb(255, 243, 162);");
const QString kReadStyle = QStringLiteral("background-color: rgb(211, 255, 241);");
const QString kReadGuessedStyle = QStringLiteral("background-color: rgb(255, 241, 241);");
const QString kNotReadStyle = QStringLiteral("background-color: rgb(176, 192, 192);");

// The strings of a catalog array joined with ", " (a non-string element
// gives an empty string; a missing key or a non-array gives "").
QString joinedStrings(const QJsonObject &entry, const QString &key)
{
    QStringList parts;
    for (const QJsonValue &v : entry.value(key).toArray())
        parts << v.toString();
    return parts.join(QStringLiteral(", "));
}

// Every widget asks, once it is made, to be polished: its style sheet worked
// out and kept (some KiB a widget). Showing a widget polishes it anyway; a
// found work's widgets are never shown (the works table draws its row), so
// they are polished only if they are ever shown or measured.
void skipPolishUntilShown(QWidget *root)
{
    QCoreApplication::removePostedEvents(root, QEvent::PolishRequest);
    for (QWidget *w : root->findChildren<QWidget *>())
        QCoreApplication::removePostedEvents(w, QEvent::PolishRequest);
}

// The style's reload icon, made once: every icon made anew decodes its
// pictures again and keeps its own copies.
QIcon retryIcon()
{
    static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_BrowserReload);
    return icon;
}

// Sets a style sheet only when it differs: every set re-polishes the widget.
// True when it was set.
bool setStyleIfChanged(QWidget *w, const QString &style)
{
    if (w->styleSheet() == style)
        return false;
    w->setStyleSheet(style);
    return true;
}

} // namespace

Work::Work(int no, const QJsonObject &entry, QWidget *parent) : QFrame(parent), catalogEntry(entry)
{
    stallTimeoutMs = ReplyLimits::configured().stallMs;
    setupUi(this);
    skipPolishUntilShown(this);
    noStyle = No->styleSheet();
    wireControls();
    // Catalog texts and names from archives are shown as the text they are,
    // never as markup.
    for (QLabel *label : {ID, Date, KeyWords, Specimen, MetaTypeName, DataFileName})
        label->setTextFormat(Qt::PlainText);
    if (no < 0)
        return;

    No->setText(QString::number(no));
    ID->setText(catalogEntry.value(QStringLiteral("id")).toString());
    QString date = catalogEntry.value(QStringLiteral("date_uploaded_dtsi")).toString();
    date.replace(QLatin1Char('T'), QLatin1Char(' '))
        .replace(QLatin1Char('Z'), QLatin1Char(' '))
        .replace(QLatin1Char('-'), QLatin1Char('/'));
    Date->setText(date);
    KeyWords->setText(joinedStrings(catalogEntry, QStringLiteral("keyword_tesim")));
    Specimen->setText(joinedStrings(catalogEntry, QStringLiteral("specimen_set_tesim")));
    MetaTypeName->setText(QString());
    DataFileName->setText(QString());
    zipUrl = downloadUrl(repositoryUrl(), ID->text());
}

void Work::childEvent(QChildEvent *event)
{
    // Every form widget is watched from its birth, before the form sets its
    // style sheet.
    if (event->added() && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QFrame::childEvent(event);
}

bool Work::eventFilter(QObject *watched, QEvent *event)
{
    // A style sheet set on a form widget that was never shown is kept as its
    // text and worked out when the widget is polished (shown or measured):
    // a found work's widgets never are, the works table draws their colours.
    if (event->type() == QEvent::StyleChange && watched->isWidgetType() &&
        !static_cast<QWidget *>(watched)->testAttribute(Qt::WA_WState_Polished))
        return true;
    return QFrame::eventFilter(watched, event);
}

Work::~Work()
{
    // Downloads still running end here; none of them may reach this
    // half-destroyed work.
    for (const QPointer<QNetworkReply> &reply : std::as_const(runningReplies)) {
        if (!reply)
            continue;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    disposeNetworkManager(ownNetManager.release());
}

void Work::useNetManager(QNetworkAccessManager *manager)
{
    netManager = manager;
}

void Work::wireControls()
{
    for (McLabel *l : {No, ID, Date, KeyWords, Specimen, MetaTypeName, EShiftLbl, DataFileName})
        connect(&l->mouseC, &MouseC::mEnterLeave, this, &Work::mEnterLeave);
    connect(SaveMeta, &QPushButton::clicked, this, &Work::saveMeta);
    connect(SaveData, &QPushButton::clicked, this, &Work::saveData);
    connect(SaveXAFS, &QPushButton::clicked, this, &Work::saveXAFS);
    connect(ShiftEeV, &QLineEdit::editingFinished, this, &Work::newShift);
    connect(Show, &QCheckBox::toggled, this, &Work::updated);
    connect(MSelect, &QCheckBox::toggled, this, &Work::updated);
    connect(SSelect, &QRadioButton::toggled, this, &Work::updated);

    retryAction.setText(tr("Retry"));
    retryAction.setIcon(retryIcon());
    DataFileName->setContextMenuPolicy(Qt::ActionsContextMenu);
    DataFileName->addAction(&retryAction);
    connect(&retryAction, &QAction::triggered, this, &Work::getZipAgain);

    // The edge picker starts on the configured element and the K edge.
    const ElementRecord initial =
        xrayData().resolveElement(config.value(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Cu")));
    pickerElement = initial.name.isEmpty() ? 0 : initial.atomicNumber;
    connect(&Edge->mouseC, &MouseC::mPressed, this, &Work::showEdgePicker);
}

PeriodicTable *Work::picker()
{
    if (edgePicker)
        return edgePicker.get();
    // Set up with the choice the work holds; it is listened to only after
    // that selection.
    edgePicker = std::make_unique<PeriodicTable>(nullptr);
    edgePicker->fillElementInfo();
    edgePicker->stayOpen = false;
    edgePicker->setMode(0);
    if (pickerElement > 0)
        edgePicker->buttonsCtrl.selectNewB(pickerElement - 1);
    const int edgeButton = pickerEdgeNames().indexOf(pickerEdge);
    if (edgeButton >= 0)
        pickerEdgeButtons().at(edgeButton)->setChecked(true);
    edgePicker->Holes->setVisible(true);
    connect(edgePicker.get(), &PeriodicTable::selected, this, &Work::newEdgeSelected);
    return edgePicker.get();
}

void Work::showEdgePicker()
{
    picker()->show();
}

void Work::mEnterLeave(bool f)
{
    emit mInOut(f);
}

void Work::newShift()
{
    const double shift = ShiftEeV->text().toDouble(); // 0 when it is no number
    spectrum.dx = shift;
    spectrum.norm.dx = shift;
    emit updated();
}

QList<QRadioButton *> Work::pickerEdgeButtons() const
{
    return {edgePicker->KEdge, edgePicker->L1Edge, edgePicker->L2Edge, edgePicker->L3Edge};
}

QString Work::checkedPickerEdge() const
{
    if (!edgePicker)
        return pickerEdge;
    const QList<QRadioButton *> buttons = pickerEdgeButtons();
    const QStringList names = pickerEdgeNames();
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons[i]->isChecked())
            return names[i];
    }
    return QString();
}

void Work::newEdgeSelected(int aNo)
{
    const EdgeSetup e = selectEdge(spectrum, aNo, checkedPickerEdge());
    aName = e.aName;
    hole = e.hole;
    Edge->setText(e.label);
    showNormalisationNote();
    pickerEdge = checkedPickerEdge();
    pickerElement = aNo;
    update();
    emit changed();
    // The viewer draws the spectrum normalised at the new edge.
    emit updated();
}

void Work::applyEdge(bool fromSearch)
{
    if (!dataOk)
        return;
    showEdgeSetup(setUpEdge(spectrum, aName, hole, fromSearch, checkedPickerEdge(), configuredEdgeNaming()));
}

void Work::showEdgeSetup(const EdgeSetup &e)
{
    aName = e.aName;
    hole = e.hole;
    Similarity->setStyleSheet(e.normalised ? similarityStyle : kNotNormalisedStyle);
    Rank->setStyleSheet(e.normalised ? rankStyle : kNotNormalisedStyle);
    Edge->setText(e.label);

    showNormalisationNote();

    const int edgeButton = pickerEdgeNames().indexOf(e.checkedEdge);
    if (edgeButton >= 0) {
        pickerEdge = e.checkedEdge;
        if (edgePicker)
            pickerEdgeButtons().at(edgeButton)->setChecked(true);
    }
    if (e.pickedElement > 0)
        selectPickerElement(e.pickedElement);
    emit changed();
    emit updated();
}

void Work::showNormalisationNote()
{
    const QString note = normalisationNote(spectrum);
    const bool marked = !note.isEmpty();
    // The mark: the data-file name and the edge in italics, the note in
    // their tooltips. A listed work's cells read the mark from a property
    // (a font of its own would cost every label kilobytes); the row of a
    // local work shows its own labels, in their font.
    for (QLabel *label : {static_cast<QLabel *>(DataFileName), static_cast<QLabel *>(Edge)}) {
        if (label->property(kMarkedProperty).toBool() != marked)
            label->setProperty(kMarkedProperty, marked);
        if (isLocal && label->font().italic() != marked) {
            QFont font = label->font();
            font.setItalic(marked);
            label->setFont(font);
        }
    }
    DataFileName->setToolTip(marked ? QStringLiteral("%1\n%2").arg(DataFileName->text(), note) : QString());
    Edge->setToolTip(note);
    emit changed();
}

void Work::selectPickerElement(int atomicNumber)
{
    pickerElement = atomicNumber;
    if (!edgePicker)
        return;
    // The set-up has already normalised at the picked element's edge; the
    // picker only shows the choice.
    const QSignalBlocker quiet(edgePicker.get());
    edgePicker->buttonsCtrl.selectNewB(atomicNumber - 1);
}

void Work::pickUp(bool near, bool moving)
{
    nearFlag = near;
    movingFlag = moving;
    markPicked(near);
}

void Work::markPicked(bool picked)
{
    const bool noChanged = setStyleIfChanged(No, picked ? kPickedUpNoStyle : noStyle);
    const bool sepChanged = setStyleIfChanged(SepLine, picked ? kPickedUpSepStyle : QString());
    if (noChanged || sepChanged)
        emit changed();
}

void Work::setShowBIsChecked(bool f)
{
    Show->setChecked(f);
}

void Work::getZip(const QString &id, const QString &aName_, const QString &hole_)
{
    aName = aName_;
    hole = hole_;
    emit vlog(tr("GetZip : %1 : %2").arg(id, zipUrl));
    downloadTag = id;
    DataFileName->setStyleSheet(kDownloadingStyle);
    emit changed();
    startDownload();
}

void Work::getZipAgain()
{
    // A local work (or the caption row) has nothing to download.
    if (zipUrl.isEmpty())
        return;
    emit vlog(tr("GetZip Again : %1 : %2").arg(downloadTag, zipUrl));
    DataFileName->setStyleSheet(kDownloadingStyle);
    emit changed();
    startDownload();
}

QNetworkReply *Work::startDownload()
{
    ReplyLimits limits;
    limits.bodyCap = maxBodyBytes;
    limits.transferTimeoutMs = transferTimeoutMs;
    limits.stallMs = stallTimeoutMs;
    if (!netManager) {
        ownNetManager = std::make_unique<QNetworkAccessManager>();
        netManager = ownNetManager.get();
    }
    QNetworkReply *reply = getWatched(*netManager, QUrl(zipUrl), limits);
    runningReplies.append(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply]() { netReply(reply); });
    // A long download shows how far it is, when the server says the length.
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        const QString text = downloadProgressText(received, total);
        if (!text.isEmpty()) {
            DataFileName->setText(text);
            emit changed();
        }
    });
    return reply;
}

void Work::renewNetManager(QNetworkReply *bad, const ReceivedBody &received)
{
    lastBadManager = managerOf(bad);
    if (netManager != managerOf(bad))
        return; // the work has moved on already
    if (netManager == ownNetManager.get()) {
        // Another download of this work still running on it (a Retry while
        // downloading) would die with it and never report: keep it then.
        if (!runningReplies.isEmpty())
            return;
        retireNetworkManager(ownNetManager.release(), received);
    }
    // A shared manager is the main window's to replace (lastBadManager).
    ownNetManager = std::make_unique<QNetworkAccessManager>();
    netManager = ownNetManager.get();
}

void Work::netReply(QNetworkReply *reply)
{
    runningReplies.removeAll(reply);
    reply->deleteLater();
    const ReceivedBody received = receivedBody(reply);
    lastBadManager = nullptr;
    if (replyWentBad(received))
        renewNetManager(reply, received);

    ReplyContext ctx;
    ctx.downloadTag = downloadTag;
    ctx.id = ID->text();
    ctx.aName = aName;
    ctx.hole = hole;
    ctx.pickerEdge = checkedPickerEdge();
    ctx.rules = ResolveRules::configured();
    // The diagnostic files of a work that fails to read go into the data
    // folder, never into the folder the application was started in.
    ctx.workDir = diagnosticsFolder(dataDir);
    if (const WriteResult folder = makeOwnFolder(ctx.workDir); !folder.ok)
        emit log(tr("Work : No Diagnostic Files : %1 : %2").arg(folder.path, folder.error), QColor(Qt::red));

    Edge->setText(QStringLiteral("--"));
    DataNameFlags flags{dataNameGuessed, dataNameFixed};
    const ReplyOutcome outcome = readReply(received, ctx, members, flags, spectrum);
    dataNameGuessed = flags.guessed;
    dataNameFixed = flags.fixed;
    metaIndex = outcome.resolution.metaIndex;
    metaType = outcome.resolution.metaType;
    dataName = outcome.resolution.dataName;
    dataIndex = outcome.resolution.dataIndex;
    dataOk = outcome.resolution.dataOk;
    downloadEndReason = outcome.endReason;

    for (const LogLine &line : outcome.lines)
        emit log(line.text);
    for (const LogLine &line : keepNeededMembers(members, metaIndex, dataIndex, memberHold, downloadTag))
        emit log(line.text);
    MetaTypeName->setText(outcome.resolution.metaTypeLabel);
    if (dataOk)
        showEdgeSetup(outcome.edge);
    DataFileName->setText(outcome.dataFileLabel);
    showNormalisationNote();
    failure = outcome.failure;
    if (!failure.isEmpty())
        DataFileName->setToolTip(failure);
    if (received.stopped)
        DataFileName->setText(failure);
    Show->setChecked(true);
    Show->setEnabled(true);
    ReadState state = outcome.state;
    if (isLocal && state == ReadState::NotRead)
        state = dataNameGuessed || dataNameFixed ? ReadState::ReadGuessedName : ReadState::Read;
    showReadState(state);
    emit changed();
    emit gotZip();
}

bool Work::stopDownload()
{
    bool stopped = false;
    // A copy: an abort finishes the reply at once, which takes it off the list.
    const QList<QPointer<QNetworkReply>> replies = runningReplies;
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply && reply->isRunning()) {
            stopReply(reply);
            stopped = true;
        }
    }
    return stopped;
}

void Work::markStopped()
{
    failure = tr("stopped");
    DataFileName->setText(failure);
    DataFileName->setToolTip(failure);
    showReadState(ReadState::NotRead);
    emit changed();
}

void Work::showReadState(ReadState state)
{
    switch (state) {
    case ReadState::Read:
        DataFileName->setStyleSheet(kReadStyle);
        break;
    case ReadState::ReadGuessedName:
        DataFileName->setStyleSheet(kReadGuessedStyle);
        break;
    case ReadState::NotRead:
        DataFileName->setStyleSheet(kNotReadStyle);
        Show->setChecked(false);
        Show->setEnabled(false);
        break;
    }
}

void Work::logSave(const SaveResult &result)
{
    if (!result.logLine.isEmpty()) {
        emit log(result.logLine);
        emit status(result.logLine);
    }
    if (result.written) {
        emit log(tr("Work : Saved : %1").arg(result.path));
        emit status(tr("saved %1").arg(result.path));
    }
}

void Work::saveMeta()
{
    logSave(saveMetaMember(members, metaIndex, ID->text(), dataDir));
}

void Work::saveErrMeta()
{
    const QString failure = writeErrMeta(members, metaIndex, downloadTag, QDir::currentPath());
    if (!failure.isEmpty())
        emit log(failure);
}

void Work::saveData()
{
    logSave(saveDataMember(members, dataIndex, ID->text(), dataDir));
}

void Work::saveXAFS()
{
    // A work without data would write a file of no points.
    if (!dataOk || spectrum.points.isEmpty()) {
        const QString why = failure.isEmpty() ? tr("no data read") : failure;
        const QString line = tr("Work : Not Saved, No Data : %1 : %2")
                                 .arg(ID->text().isEmpty() ? DataFileName->text() : ID->text(), why);
        emit log(line);
        emit status(line);
        return;
    }
    logSave(saveSpectrum(spectrum, ID->text(), dataDir));
}

Works::Works(QObject *parent) : QObject(parent)
{ }

void Works::addWork(Work *w)
{
    connect(w, &Work::updated, this, &Works::updated);
    connect(w, &Work::log, this, &Works::log);
    connect(w, &Work::vlog, this, &Works::vlog);
    connect(w, &Work::status, this, &Works::status);
    connect(w, &Work::mInOut, this, [this, w](bool f) {
        if (f)
            emit mIn(w);
        else
            emit mOut(w);
    });
    works.append(w);
}

void Works::clear()
{
    for (Work *w : works)
        delete w;
    works.clear();
}

void Works::clearEShift()
{
    for (Work *w : works) {
        w->ShiftEeV->setText(QString::number(0.0, 'g', 6));
        w->newShift();
    }
}
