/*
 * Runs a window of 112 element buttons, where button index and atomic number differ by one. Clicks
 * reach buttonsCtrl, whose signals come back to newEBStat for a single pick or to noticedNewStats
 * for a set of on/off states; these two update the public fields and then emit the window's own
 * signals. Names, tooltips, lines and colour ranges come from the shared X-ray table. The
 * constructor sets the button texts, while tooltips wait for fillElementInfo or the first show
 * event.
 */
#include "elements/gui/periodictable.h"

#include "elements/gui/selb.h"

#include <QButtonGroup>
#include <QLocale>
#include <QSignalBlocker>

#include <algorithm>

namespace {
// The edge buttons' names by their id in the edge group.
const QStringList kEdgeNames{QStringLiteral("K"), QStringLiteral("L1"), QStringLiteral("L2"), QStringLiteral("L3")};

// Shortest text that reads back as the same number.
QString shortest(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}
} // namespace

PeriodicTable::PeriodicTable(QWidget *parent) : QFrame(parent)
{
    // Creates the child widgets, so it must run before the findChild lookups and every use of ui
    // below.
    ui.setupUi(this);
    selectedNumber = 1;

    QList<QAbstractButton *> list;
    for (int z = 1; z <= kButtons; ++z) {
        // The number is padded to three digits: z = 7 looks up "PB007". Appending in order of z
        // gives each button the index z - 1.
        auto *b = findChild<SelB *>(QStringLiteral("PB%1").arg(z, 3, 10, QLatin1Char('0')));
        Q_ASSERT(b);
        list.append(b);
    }
    buttonsCtrl.setButtons(list);
    for (int i = 0; i < list.size(); ++i) {
        // The states and the single mode are set before the connections below, so no signal from
        // them reaches this window's slots.
        buttonsCtrl.setStat(i, true);
        // One entry per button, which lets colorRange write groups[i] without resizing.
        groups.append(0);
    }

    buttonsCtrl.setSingleMode(true);
    ui.AllNoneBs->hide();
    stayOpen = false;

    connect(ui.Close, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.SetAll, &QPushButton::clicked, this, &PeriodicTable::setAll);
    connect(ui.SetNone, &QPushButton::clicked, this, &PeriodicTable::setNone);
    connect(&buttonsCtrl, &ButtonsCtrl::selected, this, &PeriodicTable::newEBStat);
    connect(&buttonsCtrl, &ButtonsCtrl::newStats, this, &PeriodicTable::noticedNewStats);

    edgeGroup = new QButtonGroup(this);
    edgeGroup->setExclusive(true);
    // These ids index kEdgeNames, so both must keep the same order.
    edgeGroup->addButton(ui.KEdge, 0);
    edgeGroup->addButton(ui.L1Edge, 1);
    edgeGroup->addButton(ui.L2Edge, 2);
    edgeGroup->addButton(ui.L3Edge, 3);
    ui.KEdge->setChecked(true);
    ui.Holes->hide();

    fillElementNames();
}

void PeriodicTable::showEdgeChoice(bool shown)
{
    ui.Holes->setVisible(shown);
}

QString PeriodicTable::checkedEdge() const
{
    // With no button checked the id is -1, and value() then returns an empty string.
    return kEdgeNames.value(edgeGroup->checkedId());
}

void PeriodicTable::checkEdge(const QString &name)
{
    // An unknown name gives index -1, an id no button has, so the lookup returns null and the
    // choice stays.
    if (QAbstractButton *b = edgeGroup->button(int(kEdgeNames.indexOf(name))))
        b->setChecked(true);
}

void PeriodicTable::setMode(int mode)
{
    if (mode == 0) {
        ui.AllNoneBs->hide();
        buttonsCtrl.setSingleMode(true);
    } else if (mode == 1) {
        ui.AllNoneBs->show();
        // Keeps newEBStat from hiding the window after a click.
        stayOpen = true;
        buttonsCtrl.setSingleMode(false);
    } else {
        buttonsCtrl.setSingleMode(false);
    }
}

QString PeriodicTable::elementInfo(const ElementRecord &r)
{
    QString info = r.name;
    info += tr("\n Edges:\n");
    for (const EdgeEntry &e : r.edges) {
        // Slots without a tabulated edge hold a negative energy. Lines need no such test, because
        // the loader adds just those with positive energy and rate.
        if (e.energy > 0)
            info += tr("   %1: %2 keV\n").arg(e.name, shortest(e.energy));
    }
    info += tr("\n Fluo Lines:\n");
    for (const QList<LineEntry> &slot : r.lines) {
        for (const LineEntry &l : slot)
            info += tr("   %1: %2 keV\n").arg(l.name, shortest(l.energy));
    }
    return info;
}

void PeriodicTable::fillElementNames()
{
    const XrayDataTable &table = loadBuiltInXrayData();
    for (int z = 1; z <= kButtons; ++z) {
        QAbstractButton *b = buttonsCtrl.button(z - 1);
        const ElementRecord r = table.elementByNumber(z);
        if (b && !r.name.isEmpty())
            b->setText(r.name);
    }
}

void PeriodicTable::fillElementInfo()
{
    fillElementNames();
    const XrayDataTable &table = loadBuiltInXrayData();
    for (int z = 1; z <= kButtons; ++z) {
        QAbstractButton *b = buttonsCtrl.button(z - 1);
        const ElementRecord r = table.elementByNumber(z);
        if (b && !r.name.isEmpty())
            b->setToolTip(elementInfo(r));
    }
    tooltipsFilled = true;
}

void PeriodicTable::showEvent(QShowEvent *event)
{
    // Skipped when an owner has already called fillElementInfo.
    if (!tooltipsFilled)
        fillElementInfo();
    QFrame::showEvent(event);
}

void PeriodicTable::showElement(int z)
{
    if (z < 1 || z > kButtons || !buttonsCtrl.isSingleMode())
        return;
    // Blocks the controller's signals until return, so newEBStat does not run; selectedNumber
    // therefore has to be set here by hand.
    const QSignalBlocker quiet(&buttonsCtrl);
    buttonsCtrl.selectNewB(z - 1);
    selectedNumber = z;
}

void PeriodicTable::newEBStat(int button_idx)
{
    if (button_idx < 0 || button_idx >= kButtons)
        return;
    // Stored before the signal goes out, so a directly connected slot already reads the new
    // number: index 25 gives 26.
    selectedNumber = button_idx + 1;
    emit selected(button_idx + 1);
    if (!stayOpen)
        hide();
}

void PeriodicTable::noticedNewStats(QList<bool> &newStates)
{
    stats = newStates;
    linePoints.clear();
    const XrayDataTable &table = loadBuiltInXrayData();
    for (int i = 0; i < stats.size(); ++i) {
        if (!stats.at(i))
            continue;
        const ElementRecord r = table.elementByNumber(i + 1);
        for (const QList<LineEntry> &slot : r.lines) {
            for (const LineEntry &l : slot)
                linePoints.append({QStringLiteral("%1-%2").arg(r.name, l.name), l.energy});
        }
    }
    // The stable sort leaves lines of equal energy in order of atomic number.
    std::stable_sort(linePoints.begin(), linePoints.end(),
                     [](const EnergyPoint &a, const EnergyPoint &b) { return a.energy < b.energy; });
    emit newStats(linePoints);
}

void PeriodicTable::setAll()
{
    for (int i = 0; i < buttonsCtrl.count(); ++i)
        buttonsCtrl.setStat(i, true);
}

void PeriodicTable::setNone()
{
    for (int i = 0; i < buttonsCtrl.count(); ++i)
        buttonsCtrl.setStat(i, false);
}

void PeriodicTable::colorRange(const QString &from, const QString &to, int group, const QString &colour)
{
    const XrayDataTable &table = loadBuiltInXrayData();
    const int a = table.resolveElement(from).atomicNumber;
    const int b = table.resolveElement(to).atomicNumber;
    const QString style = QStringLiteral("background-color: %1;").arg(colour);
    // Runs over atomic numbers, both ends included; a start above the end colours nothing. Numbers
    // outside 1 to 112 are skipped.
    for (int n = a; n <= b; ++n) {
        const int i = n - 1;
        if (i < 0 || i >= kButtons || i >= buttonsCtrl.count())
            continue;
        buttonsCtrl.setStyle(i, style);
        buttonsCtrl.button(i)->setStyleSheet(style);
        groups[i] = group;
    }
}
