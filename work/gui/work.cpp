#include "work/gui/work.h"

#include "app/config.h"
#include "comLib/textutil.h"
#include "elements/periodictable.h"
#include "elements/xraydata.h"

#include <QApplication>
#include <QJsonArray>
#include <QNetworkReply>
#include <QStyle>

namespace {

const QString kPickedUpNoStyle = QStringLiteral("background-color: rgb(255, 255, 200);");
const QString kPickedUpSepStyle = QStringLiteral("background-color: rgb(237, 51, 59);");
const QString kNotNormalisedStyle = QStringLiteral("background-color: rgb( 255, 220, 220 );");
const QString kDownloadingStyle = QStringLiteral("background-color: rgb(255, 243, 162);");

// The strings of a catalog array joined with ", " (a non-string element
// gives an empty string; a missing key or a non-array gives "").
QString joinedStrings(const QJsonObject &entry, const QString &key)
{
    QStringList parts;
    for (const QJsonValue &v : entry.value(key).toArray())
        parts << v.toString();
    return parts.join(QStringLiteral(", "));
}

// Tabulated energy of edge `hole` of element `r` in eV; 0 when the record
// has no edge of that name.
double edgeEnergyEv(const ElementRecord &r, const QString &hole)
{
    for (const EdgeEntry &e : r.edges) {
        if (e.name == hole)
            return 1000.0 * e.energy;
    }
    return 0.0;
}

} // namespace

Work::Work(int no, const QJsonObject &entry, QWidget *parent)
    : QFrame(parent), catalogEntry(entry), edgePicker(std::make_unique<PeriodicTable>(nullptr))
{
    setupUi(this);
    noStyle = No->styleSheet();
    wireControls();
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
    connect(&netManager, &QNetworkAccessManager::finished, this, &Work::netReply);
    zipUrl = repositoryUrl() + QStringLiteral("/download_all/%1.zip").arg(ID->text());
}

Work::~Work() = default;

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
    retryAction.setIcon(QApplication::style()->standardIcon(QStyle::SP_BrowserReload));
    DataFileName->setContextMenuPolicy(Qt::ActionsContextMenu);
    DataFileName->addAction(&retryAction);
    connect(&retryAction, &QAction::triggered, this, &Work::getZipAgain);

    // The edge picker starts on the configured element and the K edge; it is
    // listened to only after that first selection.
    edgePicker->fillElementInfo();
    edgePicker->stayOpen = false;
    edgePicker->setMode(0);
    const ElementRecord initial =
        xrayData().resolveElement(config.value(QStringLiteral("ELEMENT_NAME"), QStringLiteral("Cu")));
    if (!initial.name.isEmpty())
        edgePicker->buttonsCtrl.selectNewB(initial.atomicNumber - 1);
    edgePicker->KEdge->setChecked(true);
    edgePicker->Holes->setVisible(true);
    connect(&Edge->mouseC, &MouseC::mPressed, edgePicker.get(), &QWidget::show);
    connect(edgePicker.get(), &PeriodicTable::selected, this, &Work::newEdgeSelected);
}

void Work::mEnterLeave(bool f)
{
    emit mInOut(f);
}

void Work::newShift()
{
    const double shift = ShiftEeV->text().toDouble();   // 0 when it is no number
    spectrum.dx = shift;
    spectrum.norm.dx = shift;
    emit updated();
}

void Work::newEdgeSelected(int aNo)
{
    const ElementRecord r = xrayData().elementByNumber(aNo);
    aName = r.name;
    if (edgePicker->KEdge->isChecked())
        hole = QStringLiteral("K");
    else if (edgePicker->L1Edge->isChecked())
        hole = QStringLiteral("L1");
    else if (edgePicker->L2Edge->isChecked())
        hole = QStringLiteral("L2");
    else if (edgePicker->L3Edge->isChecked())
        hole = QStringLiteral("L3");
    else
        hole.clear();
    Edge->setText(QStringLiteral("%1 %2").arg(aName, hole));
    spectrum.setEdgeWindow(edgeEnergyEv(r, hole), 100, 100);
    spectrum.norm.dx = spectrum.dx;
    spectrum.normalise();
    update();
}

void Work::applyEdge(bool fromSearch)
{
    if (!dataOk)
        return;
    if (!aName.isEmpty() && !hole.isEmpty())
        spectrum.setEdgeWindow(edgeEnergyEv(xrayData().resolveElement(aName), hole), 100, 100);
    spectrum.norm.dx = spectrum.dx;
    spectrum.normalise();

    if (spectrum.normalised) {
        Similarity->setStyleSheet(similarityStyle);
        Rank->setStyleSheet(rankStyle);
    } else {
        Similarity->setStyleSheet(kNotNormalisedStyle);
        Rank->setStyleSheet(kNotNormalisedStyle);
    }

    if (fromSearch) {
        Edge->setText(QStringLiteral("%1 %2").arg(aName, hole));
    } else if (spectrum.normalised) {
        if (aName.isEmpty() || hole.isEmpty()) {
            // Guess element and edge from the tabulated edge nearest (within
            // 20 eV, lowest first) to the edge the normalisation found.
            QList<EdgeEntry> near;
            if (xrayData().edgesNear(spectrum.e0, 20.0, near) > 0) {
                QString element;
                QString edge;
                const QString rest = takeItem(near.first().label.simplified(), element);
                takeItem(rest, edge);
                aName = element;
                hole = edge;
            }
        }
        Edge->setText(!aName.isEmpty() && !hole.isEmpty() ? QStringLiteral("%1 %2").arg(aName, hole)
                                                           : QStringLiteral("--"));
    } else {
        Edge->setText(QStringLiteral("--"));
    }

    if (!hole.isEmpty()) {
        const QList<QRadioButton *> edgeButtons{edgePicker->KEdge, edgePicker->L1Edge, edgePicker->L2Edge,
                                                edgePicker->L3Edge};
        const QStringList names{QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")};
        const int i = names.indexOf(hole);
        if (i >= 0)
            edgeButtons[i]->setChecked(true);
    }
    if (!aName.isEmpty()) {
        // In picker mode the selection is reported back, so newEdgeSelected
        // sets the window of the picker's (just checked) edge and normalises.
        edgePicker->buttonsCtrl.selectNewB(xrayData().resolveElement(aName).atomicNumber - 1);
    }
    emit updated();
}

void Work::pickUp(bool near, bool moving)
{
    nearFlag = near;
    movingFlag = moving;
    No->setStyleSheet(near ? kPickedUpNoStyle : noStyle);
    SepLine->setStyleSheet(near ? kPickedUpSepStyle : QString());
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
    netManager.get(QNetworkRequest(QUrl(zipUrl)));
}

void Work::getZipAgain()
{
    emit vlog(tr("GetZip Again : %1 : %2").arg(downloadTag, zipUrl));
    DataFileName->setStyleSheet(kDownloadingStyle);
    netManager.get(QNetworkRequest(QUrl(zipUrl)));
}

// Download handling, metadata resolution and the save actions come with the
// download work; until then a reply is only released.
void Work::netReply(QNetworkReply *reply)
{
    reply->deleteLater();
    emit gotZip();
}

void Work::saveMeta() {}
void Work::saveErrMeta() {}
void Work::saveData() {}
void Work::saveXAFS() {}

Works::Works(QObject *parent) : QObject(parent) {}

void Works::addWork(Work *w)
{
    connect(w, &Work::updated, this, &Works::updated);
    connect(w, &Work::log, this, &Works::log);
    connect(w, &Work::vlog, this, &Works::vlog);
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
