/*
 * Shows one registry of works as a table: the model turns each work into cell texts, colours, tool
 * tips and check states, the delegate draws and handles the cells that act as buttons, and the
 * view adds hovering, copying and menus. The works hold the row state; the model keeps only the
 * registry pointer, the column list and the header's check state. User input runs from delegate to
 * model to work, and the row is repainted when the registry reports the work changed. The registry
 * has to announce a change of its list before making it and again afterwards, because row counts
 * are read from it directly.
 */
#include "work/gui/worklist.h"

#include "comLib/plaintext.h"

#include "spectrum/compare.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDoubleValidator>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// The columns without text: data() returns nothing for their display and edit roles, and their
// state travels through Qt::CheckStateRole alone.
bool isCheckColumn(WorkColumn c)
{
    return c == WorkColumn::Show || c == WorkColumn::Multi || c == WorkColumn::Single;
}

// The delegate paints these cells as push buttons and sends a click on them to
// WorkListModel::press(). A new button column needs an entry here, in buttonText() and in press().
bool isButtonColumn(WorkColumn c)
{
    return c == WorkColumn::SaveXafs || c == WorkColumn::SaveMeta || c == WorkColumn::SaveData;
}

// Columns that show texts as labels: the mouse over one is the mouse over
// its work, and a text too long for its column is its own tooltip.
bool isLabelColumn(WorkColumn c)
{
    switch (c) {
    case WorkColumn::No:
    case WorkColumn::DataFile:
    case WorkColumn::MetaType:
    case WorkColumn::Edge:
    case WorkColumn::Date:
    case WorkColumn::KeyWords:
    case WorkColumn::Id:
    case WorkColumn::Specimen:
        return true;
    default:
        return false;
    }
}

// The label columns whose mouse-over tells the viewer which work it is
// (the Edge cell opens the edge picker instead).
bool reportsHover(WorkColumn c)
{
    return isLabelColumn(c) && c != WorkColumn::Edge;
}

// Call it for button columns only: whatever is neither SaveXafs nor SaveMeta gets the Save Data
// text. The first argument of translate() is the context the translation is filed under, so
// changing it or the source text makes the lookup fall back to English.
QString buttonText(WorkColumn c)
{
    switch (c) {
    case WorkColumn::SaveXafs:
        return QCoreApplication::translate("Work", "Save XAFS");
    case WorkColumn::SaveMeta:
        return QCoreApplication::translate("Work", "Save Meta");
    default:
        return QCoreApplication::translate("Work", "Save Data");
    }
}

// Meant for the three check columns; the default branch answers for Single.
QString checkToolTip(WorkColumn c)
{
    switch (c) {
    case WorkColumn::Show:
        return QCoreApplication::translate("Work",
                                           "<html><head/><body><p>Check to Show the Spectrum</p></body></html>");
    case WorkColumn::Multi:
        return QCoreApplication::translate("Work", "<html><head/><body><p>Select Multi Spectra</p></body></html>");
    default:
        return QCoreApplication::translate("Work", "<html><head/><body><p>Select Single Spectrum</p></body></html>");
    }
}

// The state colour of a data-file cell; invalid: the column's own colour.
QColor readStateColour(Work::ReadState state)
{
    switch (state) {
    case Work::ReadState::Downloading:
        return workListColour(WorkPaint::Downloading);
    case Work::ReadState::Read:
        return workListColour(WorkPaint::Read);
    case Work::ReadState::ReadGuessedName:
        return workListColour(WorkPaint::ReadGuessed);
    case Work::ReadState::NotRead:
        return workListColour(WorkPaint::NotRead);
    case Work::ReadState::Waiting:
    case Work::ReadState::Local:
        break;
    }
    return QColor();
}

// Halves the free space in whole pixels: a 13 pixel indicator in a cell 24 wide at x = 100 lands
// at 100 + 11 / 2 = 105. An indicator larger than the cell sticks out on both sides.
QRect centred(const QRect &cell, const QSize &size)
{
    return QRect(cell.x() + (cell.width() - size.width()) / 2, cell.y() + (cell.height() - size.height()) / 2,
                 size.width(), size.height());
}

// Asks the style for the size so that the hand-drawn indicators match those of ordinary controls.
// Without a widget the application's style answers.
QSize indicatorSize(const QWidget *widget, QStyle::PixelMetric w, QStyle::PixelMetric h)
{
    const QStyle *style = widget ? widget->style() : QApplication::style();
    return QSize(style->pixelMetric(w, nullptr, widget), style->pixelMetric(h, nullptr, widget));
}

// The style's reload icon, made once: every icon made anew decodes its
// pictures again.
QIcon retryIcon()
{
    static const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_BrowserReload);
    return icon;
}

// Null for an invalid index and for an index of another model, such as a proxy; paint() then falls
// back to plain cell drawing.
const WorkListModel *workModelOf(const QModelIndex &index)
{
    return qobject_cast<const WorkListModel *>(index.model());
}

} // namespace

// The single place for the list's colours, used by the model for backgrounds and by the delegate
// for the drop line. A value outside the enumeration gives an invalid colour.
QColor workListColour(WorkPaint paint)
{
    switch (paint) {
    case WorkPaint::OddColumn:
        return QColor(255, 250, 220);
    case WorkPaint::EvenColumn:
        return QColor(220, 255, 240);
    case WorkPaint::Downloading:
        return QColor(255, 243, 162);
    case WorkPaint::Read:
        return QColor(211, 255, 241);
    case WorkPaint::ReadGuessed:
        return QColor(255, 241, 241);
    case WorkPaint::NotRead:
        return QColor(176, 192, 192);
    case WorkPaint::Picked:
        return QColor(255, 255, 200);
    case WorkPaint::DropLine:
        return QColor(237, 51, 59);
    case WorkPaint::NotNormalised:
        return QColor(255, 220, 220);
    }
    return QColor();
}

// The contexts differ because the texts are filed under different forms' names; a caption looked
// up under the wrong one stays untranslated. The Show and save columns return an empty text, which
// leaves their header section blank, and the header paints its check box into the one of Show.
QString columnCaption(WorkColumn column)
{
    switch (column) {
    case WorkColumn::No:
        return QCoreApplication::translate("Work", "No.");
    case WorkColumn::Shift:
        return QCoreApplication::translate("Searcher", "E Shift[eV]");
    case WorkColumn::DataFile:
        return QCoreApplication::translate("Work", "Data File Name");
    case WorkColumn::MetaType:
        return QCoreApplication::translate("Work", "Meta Type");
    case WorkColumn::Edge:
        return QCoreApplication::translate("Work", "Edge");
    case WorkColumn::Multi:
        return QCoreApplication::translate("Searcher", "M");
    case WorkColumn::Single:
        return QCoreApplication::translate("Searcher", "S");
    case WorkColumn::Similarity:
        return QCoreApplication::translate("Searcher", "Sim.");
    case WorkColumn::Rank:
        return QCoreApplication::translate("Searcher", "Rank");
    case WorkColumn::Date:
        return QCoreApplication::translate("Work", "Date");
    case WorkColumn::KeyWords:
        return QCoreApplication::translate("Work", "Key Words");
    case WorkColumn::Id:
        return QCoreApplication::translate("Work", "ID");
    case WorkColumn::Specimen:
        return QCoreApplication::translate("Work", "Specimen");
    case WorkColumn::Show:
    case WorkColumn::SaveXafs:
    case WorkColumn::SaveMeta:
    case WorkColumn::SaveData:
        break;
    }
    return QString();
}

// --- Model ---

WorkListModel::WorkListModel(QObject *parent) : QAbstractTableModel(parent)
{ }

// Swaps the registry inside one model reset, so views drop their old indexes before the row count
// changes. The old registry is disconnected first: otherwise its signals would still reach this
// model, and setting the same registry twice would begin every insertion twice. Null is allowed
// and gives an empty table.
void WorkListModel::setWorks(Works *works)
{
    beginResetModel();
    if (m_works)
        m_works->disconnect(this);
    m_works = works;
    if (m_works) {
        // Begin and end must come as a pair around the growth of the list, with both row numbers
        // inclusive: three works added to a list of ten are announced as first 10, last 12.
        // Inserting rows, unlike a reset, keeps the selection and scroll position.
        connect(m_works, &Works::aboutToAdd, this,
                [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
        connect(m_works, &Works::added, this, [this]() { endInsertRows(); });
        // Clearing is a reset that stays open between the two signals, so every aboutToClear needs
        // its cleared. Views must not ask for rows in between, while the works are being deleted.
        connect(m_works, &Works::aboutToClear, this, [this]() { beginResetModel(); });
        connect(m_works, &Works::cleared, this, [this]() { endResetModel(); });
        connect(m_works, &Works::workChanged, this, &WorkListModel::workChanged);
        // A registry deleted before the model leaves an empty table. The pointer is nulled before
        // the reset ends, because views ask for the row count again at that moment.
        connect(m_works, &QObject::destroyed, this, [this]() {
            beginResetModel();
            m_works = nullptr;
            endResetModel();
        });
    }
    endResetModel();
}

// The list gives both the choice and the order of the columns; a model column number is a position
// in it. A reset is needed since every existing index may now mean another column.
void WorkListModel::setColumns(const QList<WorkColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

// The bounds check for the whole table: a row out of range or a missing registry gives null, and
// the callers here test for that instead of checking rows themselves.
Work *WorkListModel::workAt(int row) const
{
    return m_works && row >= 0 && row < m_works->size() ? m_works->at(row) : nullptr;
}

// Keeps the header's check state and announces it; the works are not touched here, so whoever
// listens to allShownToggled has to apply it to them. Returning early on an equal value stops a
// listener that calls back from looping.
void WorkListModel::setAllShown(bool shown)
{
    if (shown == m_allShown)
        return;
    m_allShown = shown;
    // The Show column may be absent from the current set; the state is still kept and announced
    // then, only the header repaint is dropped.
    const int section = columnOf(WorkColumn::Show);
    if (section >= 0)
        emit headerDataChanged(Qt::Horizontal, section, section);
    emit allShownToggled(shown);
}

// Repaints the whole row whatever aspect changed, since one change can touch several cells, such
// as the data file's colour, text and tool tip. A work that is not in the list is ignored.
void WorkListModel::workChanged(Work *w, Work::Aspects)
{
    const int row = rowOf(w);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// Runs the save belonging to the clicked column. The pressed signal comes after the save call has
// returned, and other columns leave without emitting it.
void WorkListModel::press(const QModelIndex &index)
{
    Work *w = workAt(index.row());
    if (!w || index.column() < 0 || index.column() >= m_columns.size())
        return;
    const WorkColumn column = m_columns.at(index.column());
    switch (column) {
    case WorkColumn::SaveXafs:
        w->saveXAFS();
        break;
    case WorkColumn::SaveMeta:
        w->saveMeta();
        break;
    case WorkColumn::SaveData:
        w->saveData();
        break;
    default:
        return;
    }
    emit pressed(w, column);
}

// A table has no child rows, so a valid parent must give 0; otherwise Qt would treat the cells as
// tree nodes.
int WorkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_works ? 0 : int(m_works->size());
}

int WorkListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// The raw text of a cell, shared by display, editing and tool tips. It is not escaped here: data()
// does that for display, and toolTip() wraps it for rich text.
QString WorkListModel::cellText(const Work &w, WorkColumn column)
{
    switch (column) {
    case WorkColumn::No:
        // A negative number marks a work outside the numbered list, which shows the caption
        // instead of a figure.
        return w.number() < 0 ? QCoreApplication::translate("Work", "No.") : QString::number(w.number());
    case WorkColumn::Shift:
        return shiftFieldText(w.shiftEv());
    case WorkColumn::DataFile:
        // A body read from the cache with the repository out of reach.
        return w.cachedOn().isValid() ? QCoreApplication::translate("Work", "%1 (cached)").arg(w.dataFileText())
                                      : w.dataFileText();
    case WorkColumn::MetaType:
        return w.metaTypeLabel();
    case WorkColumn::Edge:
        // Until its first reading a found work shows the column's name.
        return w.edgeLabel().isNull() ? QCoreApplication::translate("Work", "Edge") : w.edgeLabel();
    case WorkColumn::Similarity:
        // The number is shown only in the Ranked state; the other states have fixed texts, so an
        // angle left from an earlier comparison never appears as a current one. The Rank cell
        // follows the same rule and stays empty unless Ranked.
        switch (w.rankState()) {
        case RankState::Fresh:
            return QStringLiteral("0.0");
        case RankState::Cleared:
            return QString();
        case RankState::Ranked:
            return formatAngle(w.similarityDeg());
        case RankState::NoData:
            return QCoreApplication::translate("Viewer", "no data");
        }
        return QString();
    case WorkColumn::Rank:
        return w.rankState() == RankState::Ranked ? QString::number(w.rank()) : QString();
    case WorkColumn::Date:
        return w.date();
    case WorkColumn::KeyWords:
        return w.keyWords();
    case WorkColumn::Id:
        return w.id();
    case WorkColumn::Specimen:
        return w.specimen();
    case WorkColumn::SaveXafs:
    case WorkColumn::SaveMeta:
    case WorkColumn::SaveData:
        return buttonText(column);
    case WorkColumn::Show:
    case WorkColumn::Multi:
    case WorkColumn::Single:
        break;
    }
    return QString();
}

// State colours win over the column stripes. The stripes go by position in the column list, so
// section 0 takes EvenColumn, section 1 OddColumn, and a column changes its stripe when it moves.
QVariant WorkListModel::background(const Work &w, int section) const
{
    const WorkColumn column = m_columns.at(section);
    if (column == WorkColumn::DataFile) {
        // Waiting and local works yield an invalid colour here and fall through to the stripe.
        const QColor state = readStateColour(w.readState());
        if (state.isValid())
            return QBrush(state);
    }
    if (column == WorkColumn::No && w.isPicked())
        return QBrush(workListColour(WorkPaint::Picked));
    if ((column == WorkColumn::Similarity || column == WorkColumn::Rank) && w.normaliseFailed())
        return QBrush(workListColour(WorkPaint::NotNormalised));
    return QBrush(workListColour(section % 2 ? WorkPaint::OddColumn : WorkPaint::EvenColumn));
}

// The first matching case wins, and an invalid QVariant means no tool tip.
QVariant WorkListModel::toolTip(const Work &w, WorkColumn column) const
{
    if (isCheckColumn(column))
        return checkToolTip(column);
    if (column == WorkColumn::Similarity) {
        const FitShare &fit = w.fitShare();
        // An active fit takes precedence over the ranking note. A weight of 0.4213 with an error
        // of 0.0127 reads as 0.421 ± 0.013.
        if (fit.active) {
            const QString weight = QCoreApplication::translate("Viewer", "%1 \u00b1 %2")
                                       .arg(QString::number(fit.weight, 'f', 3), QString::number(fit.error, 'f', 3));
            // The target's label holds its catalog id or file name.
            return plainAsRichText(QCoreApplication::translate("Viewer", "Fit of [%1]: weight %2 (%3 of %4 components)")
                                       .arg(fit.targetLabel, weight)
                                       .arg(fit.component)
                                       .arg(fit.components));
        }
        if (w.rankState() == RankState::NoData)
            return w.rankNote();
        return QVariant();
    }
    if (!isLabelColumn(column))
        return QVariant();
    // The texts below come from the catalog, archives and the server: shown
    // as they are, never rendered as markup.
    if (column == WorkColumn::DataFile) {
        // The order matters: a failure hides the cache note, and the cache note hides the one on
        // normalisation.
        if (!w.failure().isEmpty())
            return plainAsRichText(w.failure());
        // Passing both values to one arg() call replaces the markers in a single pass, so a file
        // name that itself contains %2 is shown as it is. Two chained calls would fill the date
        // into the name.
        if (w.cachedOn().isValid())
            return plainAsRichText(
                QCoreApplication::translate("Work", "%1\nfrom the cache of %2, the repository being out of reach")
                    .arg(w.dataFileText(), w.cachedOn().toString(Qt::ISODate)));
        if (w.isMarked())
            return plainAsRichText(QStringLiteral("%1\n%2").arg(w.dataFileText(), w.normalisationNote()));
    }
    if (column == WorkColumn::Edge && w.isMarked())
        return w.normalisationNote();
    // A long text may not fit its column.
    const QString text = cellText(w, column);
    return text.isEmpty() ? QVariant() : QVariant(plainAsRichText(text));
}

// Answers every role from the work's present state and caches nothing, so a changed work needs
// only a repaint. Roles not listed return an invalid QVariant, which leaves the choice to the
// view.
QVariant WorkListModel::data(const QModelIndex &index, int role) const
{
    const Work *w = index.isValid() ? workAt(index.row()) : nullptr;
    if (!w || index.column() >= m_columns.size())
        return QVariant();
    const WorkColumn column = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Texts from the catalog and from archives stay one line each.
        return isCheckColumn(column) ? QVariant() : QVariant(escapeControls(cellText(*w, column)));
    case Qt::EditRole:
        // Unescaped, unlike the display text: the shift editor is filled from this role.
        return isCheckColumn(column) ? QVariant() : QVariant(cellText(*w, column));
    case Qt::CheckStateRole:
        if (column == WorkColumn::Show)
            return w->isShown() ? Qt::Checked : Qt::Unchecked;
        if (column == WorkColumn::Multi)
            return w->isMultiSelected() ? Qt::Checked : Qt::Unchecked;
        if (column == WorkColumn::Single)
            return w->isSingleSelected() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    case Qt::BackgroundRole:
        return background(*w, index.column());
    case Qt::ToolTipRole:
        return toolTip(*w, column);
    case Qt::TextAlignmentRole:
        if (column == WorkColumn::No)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column == WorkColumn::Edge)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole:
        // An unusual normalisation shows in italics.
        if ((column == WorkColumn::DataFile || column == WorkColumn::Edge) && w->isMarked()) {
            QFont font;
            font.setItalic(true);
            return font;
        }
        return QVariant();
    default:
        return QVariant();
    }
}

// Passes the input to the work and emits no dataChanged itself; the repaint comes through the
// registry's workChanged signal. False means the cell does not take that role or is disabled.
bool WorkListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    Work *w = index.isValid() ? workAt(index.row()) : nullptr;
    // The model checks the enabled flag itself because setData() can be called without going
    // through a view; it keeps the Show state of a work fixed while showEnabled() is false.
    if (!w || index.column() >= m_columns.size() || !(flags(index) & Qt::ItemIsEnabled))
        return false;
    const WorkColumn column = m_columns.at(index.column());
    // The value must be a Qt::CheckState. A plain true converts to 1, which is
    // Qt::PartiallyChecked, and would count as unchecked.
    const bool checked = value.toInt() == Qt::Checked;
    if (role == Qt::CheckStateRole) {
        switch (column) {
        case WorkColumn::Show:
            w->setShown(checked);
            return true;
        case WorkColumn::Multi:
            w->setMultiSelected(checked);
            return true;
        case WorkColumn::Single:
            // The target stays until another work is chosen.
            w->setSingleSelected(checked);
            return true;
        default:
            return false;
        }
    }
    if (role == Qt::EditRole && column == WorkColumn::Shift) {
        w->setUserShiftEv(value.toString().trimmed().toDouble()); // 0 when it is no number
        return true;
    }
    return false;
}

// Only a Show cell can be disabled, and only a Shift cell is editable. The view's edit triggers,
// which include typing any key, therefore open an editor in the Shift column alone.
Qt::ItemFlags WorkListModel::flags(const QModelIndex &index) const
{
    const Work *w = index.isValid() ? workAt(index.row()) : nullptr;
    if (!w || index.column() >= m_columns.size())
        return Qt::NoItemFlags;
    const WorkColumn column = m_columns.at(index.column());
    Qt::ItemFlags f = Qt::ItemIsSelectable;
    if (column != WorkColumn::Show || w->showEnabled())
        f |= Qt::ItemIsEnabled;
    if (isCheckColumn(column))
        f |= Qt::ItemIsUserCheckable;
    if (column == WorkColumn::Shift)
        f |= Qt::ItemIsEditable;
    return f;
}

// Only the Show section has a check state. WorkListHeader::paintSection() takes a valid answer to
// that role as the sign to draw a box.
QVariant WorkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const WorkColumn column = m_columns.at(section);
    if (role == Qt::DisplayRole)
        return columnCaption(column);
    if (column == WorkColumn::Show && role == Qt::ToolTipRole)
        return checkToolTip(column);
    if (column == WorkColumn::Show && role == Qt::CheckStateRole)
        return m_allShown ? Qt::Checked : Qt::Unchecked;
    return QVariant();
}

// --- Delegate ---

void WorkListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const WorkListModel *model = workModelOf(index);
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const WorkColumn column = model ? model->columnAt(index.column()) : WorkColumn::No;
    const bool radio = model && column == WorkColumn::Single;
    const bool button = model && isButtonColumn(column);
    if (radio || button) {
        // The cell's background, then the button drawn as a form's would be.
        QStyleOptionViewItem background = option;
        // Fills the option from the model, including the background brush, the text and the check
        // state. The last two are taken out again below so that only the background is drawn.
        initStyleOption(&background, index);
        background.text.clear();
        // A Single cell answers the check role, so without this a square check box would appear
        // beneath the radio button.
        background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        QStyleOptionButton o;
        if (radio) {
            o.rect = centred(
                option.rect,
                indicatorSize(option.widget, QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_ExclusiveIndicatorHeight));
            // Takes over the enabled bit alone; selection and focus belong to the cell background
            // already drawn.
            o.state = option.state & QStyle::State_Enabled;
            o.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &o, painter, option.widget);
        } else {
            // A margin of one pixel on each side: a cell of 80 by 24 gets a button of 78 by 22.
            o.rect = option.rect.adjusted(1, 1, -1, -1);
            o.text = index.data().toString();
            o.state = (option.state & QStyle::State_Enabled) | QStyle::State_Raised;
            style->drawControl(QStyle::CE_PushButton, &o, painter, option.widget);
        }
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }

    // The row's line, coloured while the work marks a drop position.
    const Work *w = model ? model->workAt(index.row()) : nullptr;
    // Each cell paints its own piece, and together they form a line across the row.
    // QRect::bottom() is the last pixel row inside the cell, so in a cell from y = 0 to 23 the
    // line covers 22 and 23.
    if (w && w->isPicked())
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom() - 1, option.rect.width(), 2),
                          workListColour(WorkPaint::DropLine));
}

// Turns mouse events into actions for the button and check cells. True tells the view that the
// event is used up; the remaining events go to the standard delegate, which also handles disabled
// cells and foreign models.
bool WorkListDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    auto *works = qobject_cast<WorkListModel *>(model);
    if (!works || !(index.flags() & Qt::ItemIsEnabled))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const WorkColumn column = works->columnAt(index.column());
    // A click counts when the left button is released inside the cell, so dragging off a button
    // before letting go cancels it. The type is tested first because the casts are valid for mouse
    // events only.
    const bool release = event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint());
    if (isButtonColumn(column)) {
        if (release)
            works->press(index);
        return release || event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }
    // Only Checked is ever sent: clicking the chosen work again cannot leave the list without a
    // target.
    if (column == WorkColumn::Single) {
        if (release)
            model->setData(index, Qt::Checked, Qt::CheckStateRole);
        return release || event->type() == QEvent::MouseButtonDblClick;
    }
    // Returning here keeps the standard delegate from toggling a second time when the release
    // falls on the indicator itself.
    if (isCheckColumn(column) && release) {
        // Anywhere in the cell, not only on the indicator.
        model->setData(index, index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                       Qt::CheckStateRole);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The editor's parent owns it, and the editor owns its validator, so nothing is deleted by hand.
QWidget *WorkListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Numbers only: digits, one point, a sign and an exponent.
    auto *editor = new QLineEdit(parent);
    auto *numbers = new QDoubleValidator(editor);
    numbers->setNotation(QDoubleValidator::ScientificNotation);
    numbers->setLocale(QLocale::c());
    editor->setValidator(numbers);
    editor->setFrame(false);
    return editor;
}

// Reads the edit role, so the field starts with the same text the cell shows for the shift.
void WorkListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor))
        field->setText(index.data(Qt::EditRole).toString());
}

// Hands over the text rather than a number; setData() does the conversion, and an empty or
// unfinished entry such as "-" that gets this far becomes a shift of 0.
void WorkListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    if (auto *field = qobject_cast<QLineEdit *>(editor))
        model->setData(index, field->text(), Qt::EditRole);
}

// --- Header ---

WorkListHeader::WorkListHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // A header created by hand is not clickable by default, and sectionClicked would never be
    // emitted without this.
    setSectionsClickable(true);
    setHighlightSections(false);
    // A click anywhere in the Show section flips the state, not only one on the box. The model is
    // looked up at each click because it is set on the view after the header is built.
    connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
        auto *works = qobject_cast<WorkListModel *>(model());
        if (works && section >= 0 && section < works->columnCount() && works->columnAt(section) == WorkColumn::Show)
            works->setAllShown(!works->allShown());
    });
}

// Draws the ordinary section first and the box on top of it; the reverse order would paint over
// the box.
void WorkListHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    QHeaderView::paintSection(painter, rect, logicalIndex);
    const QVariant box = model() ? model()->headerData(logicalIndex, Qt::Horizontal, Qt::CheckStateRole) : QVariant();
    if (!box.isValid())
        return;
    QStyleOptionButton o;
    o.rect = centred(rect, indicatorSize(this, QStyle::PM_IndicatorWidth, QStyle::PM_IndicatorHeight));
    o.state = QStyle::State_Enabled | (box.toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, painter, this);
}

// --- View ---

WorkListView::WorkListView(QWidget *parent) : QTableView(parent)
{
    // Must come before the calls on horizontalHeader() below: this replaces the table's default
    // header, and settings made earlier would be lost with it.
    setHorizontalHeader(new WorkListHeader(this));
    setItemDelegate(new WorkListDelegate(this));
    verticalHeader()->hide();
    // One height for every row: the view places rows without asking them.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A font 16 pixels high gives rows of 24.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    // A column's size hint asks the rows in sight only: by default Qt would
    // ask a thousand more, some 90 ms at once in a list of thousands.
    horizontalHeader()->setResizeContentsPrecision(0);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells rather than rows are selected, so that copySelection() can take any block of them.
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Without tracking, move events arrive only while a button is held, and hover() would miss
    // ordinary mouse movement.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &WorkListView::showContextMenu);
}

// Null until a WorkListModel is set, and for any other model; each caller tests it.
WorkListModel *WorkListView::workModel() const
{
    return qobject_cast<WorkListModel *>(model());
}

// Widens columns to the visible contents, the header text and a minimum for some columns. Call it
// again after scrolling or loading if wider texts should fit, since rows out of sight are not
// measured.
void WorkListView::fitColumns()
{
    WorkListModel *works = workModel();
    if (!works)
        return;
    // A shift of six significant digits shows whole.
    const int shiftWidth = fontMetrics().horizontalAdvance(QStringLiteral("-0.00182286")) + 12;
    for (int c = 0; c < works->columnCount(); ++c) {
        // Only the rows in sight count (the header's precision is 0), so
        // this costs the same whatever the length of the list.
        int width = std::max(works->rowCount() > 0 ? sizeHintForColumn(c) : 0, horizontalHeader()->sectionSizeHint(c));
        // Minimums keep the columns from jumping when values arrive later. A Rank column measured
        // at 48 gets 60; it stays at 90 if it already has that width.
        switch (works->columnAt(c)) {
        case WorkColumn::No:
            width = std::max(width, 20);
            break;
        case WorkColumn::Shift:
            width = std::max(width, shiftWidth);
            break;
        case WorkColumn::Similarity:
            width = std::max(width, 70);
            break;
        case WorkColumn::Rank:
            width = std::max(width, 60);
            break;
        default:
            break;
        }
        // Widen only: a width the user chose stays.
        setColumnWidth(c, std::max(columnWidth(c), width));
    }
}

// Turns cell positions into entering and leaving a work. The comparison is by work, so moving
// between label cells of one row emits nothing, while crossing to the Edge, check or button cells
// counts as leaving. The remembered work is a guarded pointer: if it was deleted meanwhile, no
// workLeft is emitted for it.
void WorkListView::hover(const QModelIndex &index)
{
    WorkListModel *works = workModel();
    Work *w = nullptr;
    if (works && index.isValid() && reportsHover(works->columnAt(index.column())))
        w = works->workAt(index.row());
    if (w == hoveredWork.data())
        return;
    // As the mouse goes from one label to the next.
    if (hoveredWork)
        emit workLeft(hoveredWork.data());
    hoveredWork = w;
    if (w)
        emit workEntered(w);
}

// Once the mouse is outside, no move event follows, so the last work would stay hovered without
// this.
bool WorkListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::Leave)
        hover(QModelIndex());
    return QTableView::viewportEvent(event);
}

void WorkListView::mouseMoveEvent(QMouseEvent *event)
{
    hover(indexAt(event->position().toPoint()));
    QTableView::mouseMoveEvent(event);
}

// Announces the press on an Edge cell and still passes the event on, so the cell is selected like
// any other.
void WorkListView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    WorkListModel *works = workModel();
    if (works && index.isValid() && works->columnAt(index.column()) == WorkColumn::Edge) {
        if (Work *w = works->workAt(index.row()))
            emit edgePressed(w);
    }
    QTableView::mousePressEvent(event);
}

// Copy is taken over because the standard table copies only the current cell.
void WorkListView::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::Copy)) {
        copySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Puts the selected cells on the clipboard as tab-separated lines. An empty selection leaves the
// clipboard alone.
void WorkListView::copySelection()
{
    QModelIndexList cells = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    if (cells.isEmpty())
        return;
    // The selection model lists cells in no useful order, and the loop below needs all cells of a
    // row together. Selecting (2,0), (1,3), (1,1) gives row 1 with columns 1 and 3, then row 2;
    // the unselected column between them leaves no empty field.
    std::sort(cells.begin(), cells.end(), [](const QModelIndex &a, const QModelIndex &b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    // A tab between the cells of a row, a line end between rows.
    QString text;
    int row = cells.first().row();
    QStringList line;
    for (const QModelIndex &cell : std::as_const(cells)) {
        if (cell.row() != row) {
            text += line.join(QLatin1Char('\t')) + QLatin1Char('\n');
            line.clear();
            row = cell.row();
        }
        // Uses the display text, whose control characters are escaped, so a tab or line end inside
        // a value cannot split it. Check cells contribute an empty field.
        line << cell.data().toString();
    }
    // The loop writes a row only when the next one begins, so the last row is added here, without
    // a closing line end.
    text += line.join(QLatin1Char('\t'));
    QApplication::clipboard()->setText(text);
}

// Runs the menu and returns once it is closed. The action can live on the stack because exec()
// blocks until then.
void WorkListView::showLocalMenu(Work *w, const QPoint &pos)
{
    QAction identify(QCoreApplication::translate("Work", "Identify"));
    identify.setToolTip(QCoreApplication::translate(
        "Work", "Search the repository at this spectrum's edge, rank every work found against it and fit the best"));
    // Identifying needs a readable spectrum with a known element and edge. This is decided as the
    // menu opens and not updated while it is shown.
    identify.setEnabled(w->dataOk() && !w->aName().isEmpty() && !w->hole().isEmpty());
    // The guarded pointer turns null if the work is deleted while the menu is open, and the choice
    // is then ignored.
    const QPointer<Work> target = w;
    connect(&identify, &QAction::triggered, this, [this, target]() {
        if (target)
            emit identifyRequested(target.data());
    });
    QMenu::exec({&identify}, viewport()->mapToGlobal(pos), nullptr, this);
}

// The position is in viewport coordinates, as Qt delivers it for scroll areas; indexAt() expects
// that, and the menus map it to the screen through the viewport, not the view.
void WorkListView::showContextMenu(const QPoint &pos)
{
    WorkListModel *works = workModel();
    const QModelIndex index = indexAt(pos);
    if (!works || !index.isValid())
        return;
    Work *w = works->workAt(index.row());
    // A local work's menu anywhere on its row; a found work's on its data file.
    if (w && w->isLocal()) {
        showLocalMenu(w, pos);
        return;
    }
    if (works->columnAt(index.column()) != WorkColumn::DataFile)
        return;
    // A local file has nothing to download.
    if (!w || w->zipUrl().isEmpty())
        return;
    QAction retry(retryIcon(), QCoreApplication::translate("Work", "Retry"));
    // The menu waits for the user; the list may be cleared meanwhile.
    const QPointer<Work> target = w;
    connect(&retry, &QAction::triggered, this, [this, target]() {
        if (target)
            emit retryRequested(target.data());
    });
    QMenu::exec({&retry}, viewport()->mapToGlobal(pos), nullptr, this);
}
