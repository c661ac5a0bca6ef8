/*
 * Keeps four combo boxes and one ChartLook in step. A look set by the owner goes to the boxes
 * through showLook with their signals blocked; a user's choice comes back through takeChoices,
 * which rebuilds the look from all four boxes and emits lookChanged only when it differs. Row
 * numbers are the sole link between a box and its values, so item order and table order must
 * agree.
 */
#include "plot/gui/chartcontrols.h"

#include "plot/gui/choicerows.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace {

// The order here must match the item texts given to addChoice in the constructor; moving one
// without the other makes a row select the wrong value.
const ChartLook::View kViews[] = {ChartLook::View::Normalised, ChartLook::View::Derivative,
                                  ChartLook::View::Difference};
const ChartSettings::Colours kColours[] = {ChartSettings::Colours::States, ChartSettings::Colours::Palette};
const ChartSettings::TickNumbers kTicks[] = {ChartSettings::TickNumbers::Grouped, ChartSettings::TickNumbers::Plain,
                                             ChartSettings::TickNumbers::Locale};

using choicerows::rowOf;
using choicerows::valueAt;

QComboBox *addChoice(QHBoxLayout *row, QWidget *parent, const QString &label, const QString &name,
                     const QStringList &items, const QString &tip)
{
    auto *title = new QLabel(label, parent);
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    box->setToolTip(tip);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The buddy gives keyboard focus to the box when a label's text carries a mnemonic.
    title->setBuddy(box);
    row->addWidget(title);
    row->addWidget(box);
    return box;
}

} // namespace

ChartControls::ChartControls(QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_view = addChoice(row, this, tr("View:"), QStringLiteral("ChartView"),
                       {tr("Normalised"), tr("Derivative dμ/dE"), tr("Difference from the target")},
                       tr("What the normalised display shows: the curves, their first derivative, or each "
                          "less the target (the single-selected work)"));
    m_colours = addChoice(row, this, tr("Colours:"), QStringLiteral("ChartColours"),
                          {tr("Of the lists"), tr("One per curve")},
                          tr("The colours of the lists (found, local, selected, target), or a colour-blind-safe "
                             "colour for each curve with the target in black"));
    // Six places in the order of kLegendPlaces, then None, which must stay at row kNoLegendRow
    // (6).
    m_legend = addChoice(row, this, tr("Legend:"), QStringLiteral("ChartLegend"),
                         {tr("Best corner"), tr("Top left"), tr("Top right"), tr("Bottom left"), tr("Bottom right"),
                          tr("Right of the chart"), tr("None")},
                         tr("Where the legend goes: the corner covering the fewest points, a corner, right of "
                            "the chart, or no legend"));
    m_ticks = addChoice(row, this, tr("Numbers:"), QStringLiteral("ChartTicks"),
                        {tr("8,940"), tr("8940"), tr("As the language writes them")},
                        tr("How the tick labels write numbers"));
    row->addStretch(1);
    showLook();
    for (QComboBox *box : {m_view, m_colours, m_legend, m_ticks})
        connect(box, &QComboBox::currentIndexChanged, this, &ChartControls::takeChoices);
}

// Emits nothing, so an owner may call it from its own lookChanged handler without starting a loop.
void ChartControls::setLook(const ChartLook &look)
{
    m_look = look;
    showLook();
}

void ChartControls::setNormalised(bool normalised)
{
    m_view->setEnabled(normalised);
}

void ChartControls::showLook()
{
    // Without the blockers the first changed box would run takeChoices while the others still show
    // the old look, and that mixture would overwrite m_look and be emitted.
    const QSignalBlocker b1(m_view), b2(m_colours), b3(m_legend), b4(m_ticks);
    m_view->setCurrentIndex(rowOf(kViews, m_look.view));
    m_colours->setCurrentIndex(rowOf(kColours, m_look.colours));
    m_legend->setCurrentIndex(choicerows::legendRow(m_look.legend, m_look.legendPlace));
    m_ticks->setCurrentIndex(rowOf(kTicks, m_look.tickNumbers));
}

void ChartControls::takeChoices()
{
    ChartLook look;
    look.view = valueAt(kViews, m_view->currentIndex());
    look.colours = valueAt(kColours, m_colours->currentIndex());
    look.legend = choicerows::legendShownAt(m_legend->currentIndex());
    // The None row is 6, which valueAt would clamp to row 5, Outside. The last place is kept
    // instead, so hiding the legend does not alter where it belongs.
    look.legendPlace = look.legend ? valueAt(choicerows::kLegendPlaces, m_legend->currentIndex()) : m_look.legendPlace;
    look.tickNumbers = valueAt(kTicks, m_ticks->currentIndex());
    if (look == m_look)
        return;
    m_look = look;
    emit lookChanged(m_look);
}
