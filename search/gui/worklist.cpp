/*
 * Shows works as table rows whose cells mirror the widgets of each work's own form and hold no
 * values themselves. The model asks a column for a work's widget and reads text, check state,
 * colour and flags from it. Edits and clicks, mostly by way of the delegate, are written back to
 * that widget, whose signals then make the model announce the row as changed. The header draws and
 * toggles the check boxes that some columns carry, while the view passes hovering, presses and
 * context menus on to the cell's widget. Columns must be set before works are appended, because
 * appending connects the widgets of the columns known by then.
 */
#include "search/gui/worklist.h"

#include "comLib/plaintext.h"

#include "elements/gui/stylecolor.h"
#include "plot/gui/mclabel.h"
#include "work/gui/work.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {

// A button the user checks (check box, radio button), not one he presses.
QAbstractButton *checkableButton(QWidget *w)
{
    // A null widget gives null, as qobject_cast accepts it. A push button made checkable counts
    // here and is refused by pressButton(), so a cell is never taken for both kinds.
    auto *b = qobject_cast<QAbstractButton *>(w);
    return b && b->isCheckable() ? b : nullptr;
}

QPushButton *pressButton(QWidget *w)
{
    auto *b = qobject_cast<QPushButton *>(w);
    return b && !b->isCheckable() ? b : nullptr;
}

// The colour of a "background-color: rgb(...)" style sheet; none for any
// other style.
QVariant backgroundOf(const QWidget *w)
{
    // An invalid QVariant leaves the cell with the view's usual background, also when the style
    // looks like a colour but does not parse to a valid one.
    const QString style = w->styleSheet();
    if (!isRgbStyle(style))
        return QVariant();
    const QColor c = colorOfStyle(style);
    return c.isValid() ? QVariant(QBrush(c)) : QVariant();
}

// Rectangle of an indicator of `size` centred in `cell`.
QRect centred(const QRect &cell, const QSize &size)
{
    // A 16 pixel wide indicator in a 40 pixel wide cell starts (40 - 16) / 2 = 12 pixels from the
    // cell's left edge. One larger than the cell sticks out on both sides.
    return QRect(cell.x() + (cell.width() - size.width()) / 2, cell.y() + (cell.height() - size.height()) / 2,
                 size.width(), size.height());
}

QSize indicatorSize(const QWidget *widget, QStyle::PixelMetric w, QStyle::PixelMetric h)
{
    // Painting may come without a widget; the application's style then supplies the sizes.
    const QStyle *style = widget ? widget->style() : QApplication::style();
    return QSize(style->pixelMetric(w, nullptr, widget), style->pixelMetric(h, nullptr, widget));
}

} // namespace

// --- Model ---

WorkListModel::WorkListModel(QObject *parent) : QAbstractTableModel(parent)
{ }

// Only the column list changes here: works already in the model get no new connections, and
// clear() disconnects through the columns in force when it runs. Change the columns while the list
// is empty.
void WorkListModel::setColumns(const QList<WorkColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

// Goes by the identity of the widget, not by its content; -1 when it is not a cell of this work.
int WorkListModel::columnOf(Work *w, const QWidget *widget) const
{
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns.at(c).widget(w) == widget)
            return c;
    }
    return -1;
}

// Adds the works at the end. An empty list must return early, since the range given to
// beginInsertRows() would otherwise end before it starts. Three works added to five rows announce
// rows 5 to 7.
void WorkListModel::appendWorks(const QList<Work *> &works)
{
    if (works.isEmpty())
        return;
    const int first = int(m_works.size());
    beginInsertRows(QModelIndex(), first, first + int(works.size()) - 1);
    for (Work *w : works) {
        // The row is noted before the work is appended, while the size of the list still equals
        // the new work's index.
        m_rows.insert(w, int(m_works.size()));
        m_works.append(w);
        listenTo(w);
    }
    endInsertRows();
}

// Any change to a work or to one of its editable cells refreshes its whole row. `toggled` and
// `textChanged` also fire when code sets the value, so changes made from the form or by setData()
// show up too. Labels and press buttons get no connection of their own: their rows follow
// Work::changed.
void WorkListModel::listenTo(Work *w)
{
    connect(w, &Work::changed, this, [this, w]() { rowChanged(w); });
    for (const WorkColumn &column : m_columns) {
        QWidget *cell = column.widget(w);
        if (auto *box = checkableButton(cell))
            connect(box, &QAbstractButton::toggled, this, [this, w]() { rowChanged(w); });
        else if (auto *edit = qobject_cast<QLineEdit *>(cell))
            connect(edit, &QLineEdit::textChanged, this, [this, w]() { rowChanged(w); });
    }
}

void WorkListModel::clear()
{
    beginResetModel();
    for (Work *w : m_works) {
        // Cuts every connection from the work, and below from its cells, to this model, so that no
        // later signal arrives for a row that is gone. The works are dereferenced here and must
        // therefore still exist when the list is cleared.
        w->disconnect(this);
        for (const WorkColumn &column : m_columns)
            column.widget(w)->disconnect(this);
    }
    m_works.clear();
    m_rows.clear();
    endResetModel();
}

Work *WorkListModel::workAt(int row) const
{
    return row >= 0 && row < m_works.size() ? m_works.at(row) : nullptr;
}

// The one place where an index is checked: data(), setData(), flags(), the delegate and the view
// all rely on null for an invalid index or one outside the list.
QWidget *WorkListModel::cellWidget(const QModelIndex &index) const
{
    Work *w = index.isValid() ? workAt(index.row()) : nullptr;
    if (!w || index.column() < 0 || index.column() >= m_columns.size())
        return nullptr;
    return m_columns.at(index.column()).widget(w);
}

// A work that has no row is ignored. The range covers all columns because one change may alter
// several cells of the row.
void WorkListModel::rowChanged(const Work *w)
{
    const int row = rowOf(w);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// As usual for a table, a valid parent is a cell, and cells have no children.
int WorkListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_works.size());
}

int WorkListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

// Background and tool tip are answered first, for every kind of cell. After that the widget's type
// decides which roles have a value, and the rest give an invalid QVariant, which leaves the choice
// to the view.
QVariant WorkListModel::data(const QModelIndex &index, int role) const
{
    QWidget *cell = cellWidget(index);
    if (!cell)
        return QVariant();
    if (role == Qt::BackgroundRole)
        return backgroundOf(cell);
    if (role == Qt::ToolTipRole) {
        // Texts from the catalog and the server: shown as they are, never
        // rendered as markup.
        if (!cell->toolTip().isEmpty())
            return plainAsRichText(cell->toolTip());
        // A long text may not fit its column.
        if (auto *label = qobject_cast<QLabel *>(cell))
            return label->text().isEmpty() ? QVariant() : QVariant(plainAsRichText(label->text()));
        return QVariant();
    }
    if (auto *label = qobject_cast<QLabel *>(cell)) {
        if (role == Qt::DisplayRole)
            return escapeControls(label->text());
        // Keeps the label's left, centre or right alignment but replaces the vertical part, so
        // that the texts of a row stand on one height.
        if (role == Qt::TextAlignmentRole)
            return int((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        // A marked label (an unusual normalisation) shows in italics.
        if (role == Qt::FontRole && label->property(Work::kMarkedProperty).toBool()) {
            QFont font = label->font();
            font.setItalic(true);
            return font;
        }
        return QVariant();
    }
    if (auto *edit = qobject_cast<QLineEdit *>(cell)) {
        // The editor opens with the same text that the cell displays.
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return edit->text();
        if (role == Qt::TextAlignmentRole)
            return int((edit->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
        return QVariant();
    }
    if (auto *box = checkableButton(cell)) {
        if (role == Qt::CheckStateRole)
            return box->isChecked() ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    }
    if (auto *button = pressButton(cell)) {
        if (role == Qt::DisplayRole)
            return button->text();
        return QVariant();
    }
    return QVariant();
}

// Writes to the widget and emits no dataChanged itself: the widget's own signal reaches
// rowChanged() through listenTo(). A disabled widget refuses every change.
bool WorkListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    QWidget *cell = cellWidget(index);
    if (!cell || !cell->isEnabled())
        return false;
    if (auto *box = checkableButton(cell)) {
        if (role != Qt::CheckStateRole)
            return false;
        // A radio button of an exclusive group stays checked until another
        // one is; its group refuses the uncheck.
        box->setChecked(value.toInt() == Qt::Checked);
        return true;
    }
    if (auto *edit = qobject_cast<QLineEdit *>(cell)) {
        if (role != Qt::EditRole || edit->isReadOnly())
            return false;
        // setText() emits textChanged but not editingFinished, so the latter is invoked by hand.
        edit->setText(value.toString());
        // As when the user leaves the field: the work applies the text.
        QMetaObject::invokeMethod(edit, "editingFinished");
        return true;
    }
    return false;
}

// Read from the widget on each call, so disabling a field or making it read-only in the form takes
// effect in the list as well. A disabled cell keeps its selectable flag.
Qt::ItemFlags WorkListModel::flags(const QModelIndex &index) const
{
    QWidget *cell = cellWidget(index);
    if (!cell)
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable;
    if (cell->isEnabled())
        f |= Qt::ItemIsEnabled;
    if (checkableButton(cell))
        f |= Qt::ItemIsUserCheckable;
    if (auto *edit = qobject_cast<QLineEdit *>(cell); edit && !edit->isReadOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant WorkListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    const WorkColumn &column = m_columns.at(section);
    // A column with a header box gives no caption, since WorkListHeader draws the box in that
    // place.
    if (role == Qt::DisplayRole)
        return column.headerBox ? QVariant() : QVariant(column.caption);
    if (role == Qt::ToolTipRole && column.headerBox)
        return column.headerBox->toolTip();
    return QVariant();
}

// --- Delegate ---

void WorkListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The cast works only when the view sits directly on a WorkListModel. With any other model, a
    // proxy included, the cell is painted in the standard way and without a separator.
    const auto *model = qobject_cast<const WorkListModel *>(index.model());
    QWidget *cell = model ? model->cellWidget(index) : nullptr;
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();

    auto *radio = qobject_cast<QRadioButton *>(cell);
    QPushButton *button = cell ? pressButton(cell) : nullptr;
    if (radio || button) {
        // The cell's background, then the button drawn as the form's would be.
        QStyleOptionViewItem background = option;
        // initStyleOption() fills in the text and check mark from the model. Both are taken out
        // again, or they would appear beneath the button drawn afterwards; background and
        // selection stay.
        initStyleOption(&background, index);
        background.text.clear();
        background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);
        if (radio) {
            QStyleOptionButton o;
            o.rect = centred(
                option.rect,
                indicatorSize(option.widget, QStyle::PM_ExclusiveIndicatorWidth, QStyle::PM_ExclusiveIndicatorHeight));
            // Only the enabled bit is taken over from the item, so being selected or hovered does
            // not change how the indicator looks.
            o.state = option.state & QStyle::State_Enabled;
            o.state |= radio->isChecked() ? QStyle::State_On : QStyle::State_Off;
            style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &o, painter, option.widget);
        } else {
            QStyleOptionButton o;
            o.rect = option.rect.adjusted(1, 1, -1, -1);
            o.text = button->text();
            o.state = (option.state & QStyle::State_Enabled) | QStyle::State_Raised;
            style->drawControl(QStyle::CE_PushButton, &o, painter, option.widget);
        }
    } else {
        QStyledItemDelegate::paint(painter, option, index);
    }

    // The row's separator, coloured while the work marks a drop position.
    Work *w = model ? model->workAt(index.row()) : nullptr;
    // Drawn last, over the cell's content. Every cell paints its own piece, which together make a
    // line across the row: in a cell from y 100 to 119 it fills rows 118 and 119.
    if (w && isRgbStyle(w->SepLine->styleSheet())) {
        const QColor line = colorOfStyle(w->SepLine->styleSheet());
        if (line.isValid())
            painter->fillRect(QRect(option.rect.left(), option.rect.bottom() - 1, option.rect.width(), 2), line);
    }
}

// Returning true tells the view that the event is used up, which keeps it from opening an editor.
// Disabled and unknown cells go to the base class.
bool WorkListDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    const auto *works = qobject_cast<const WorkListModel *>(model);
    QWidget *cell = works ? works->cellWidget(index) : nullptr;
    if (!cell || !cell->isEnabled())
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The event type is tested first, as only then may the event be cast to a mouse event. Letting
    // go of the button outside the cell does not count.
    const bool release = event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
        option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint());
    // Clicks the form's real button, so whatever is connected to it runs as if it had been pressed
    // there. The press itself is consumed too, but acts only on release.
    if (auto *button = pressButton(cell)) {
        if (release)
            button->click();
        return release || event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }
    if (qobject_cast<QRadioButton *>(cell)) {
        // Sets Checked and never toggles: a radio button is released by checking another one of
        // its group.
        if (release)
            model->setData(index, Qt::Checked, Qt::CheckStateRole);
        return release || event->type() == QEvent::MouseButtonDblClick;
    }
    // Returning here also stops the base class from toggling the box a second time when the click
    // hits the indicator. Other events, such as the space key, are left to the base class.
    if (checkableButton(cell) && release) {
        // Anywhere in the cell, not only on the indicator.
        model->setData(index, index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? Qt::Unchecked : Qt::Checked,
                       Qt::CheckStateRole);
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// --- Header ---

WorkListHeader::WorkListHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    // Without this a header created by hand emits no sectionClicked, and the boxes could not be
    // toggled.
    setSectionsClickable(true);
    setHighlightSections(false);
    connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
        if (QAbstractButton *box = boxOf(section))
            box->toggle();
    });
}

// `section` is a logical index and so matches the model's columns. Null for another model, an
// index out of range or a column without a box.
QAbstractButton *WorkListHeader::boxOf(int section) const
{
    const auto *works = qobject_cast<const WorkListModel *>(model());
    if (!works || section < 0 || section >= works->columns().size())
        return nullptr;
    return works->columns().at(section).headerBox;
}

void WorkListHeader::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    // The base class paints the section first, and the box goes on top of it.
    QHeaderView::paintSection(painter, rect, logicalIndex);
    QAbstractButton *box = boxOf(logicalIndex);
    if (!box)
        return;
    QStyleOptionButton o;
    o.rect = centred(rect, indicatorSize(this, QStyle::PM_IndicatorWidth, QStyle::PM_IndicatorHeight));
    o.state = QStyle::State_Enabled | (box->isChecked() ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, painter, this);
}

// --- View ---

WorkListView::WorkListView(QWidget *parent) : QTableView(parent)
{
    setHorizontalHeader(new WorkListHeader(this));
    // setItemDelegate() does not take ownership; the parent given here is what deletes the
    // delegate.
    setItemDelegate(new WorkListDelegate(this));
    verticalHeader()->hide();
    // One height for every row: the view places rows without asking them.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setStretchLastSection(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lets move events arrive with no button held, which hover() depends on.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &WorkListView::showContextMenu);
}

WorkListModel *WorkListView::workModel() const
{
    return qobject_cast<WorkListModel *>(model());
}

// Needs at least one row, because the widget in row 0 supplies the width limits for its whole
// column.
void WorkListView::fitColumns()
{
    WorkListModel *works = workModel();
    if (!works || works->rowCount() == 0)
        return;
    for (int c = 0; c < works->columnCount(); ++c) {
        // Only the rows in sight count (QTableView's size hints), so this
        // costs the same whatever the length of the list; a field is as
        // wide as its form allows.
        int width = std::max(sizeHintForColumn(c), horizontalHeader()->sectionSizeHint(c));
        const QWidget *cell = works->cellWidget(works->index(0, c));
        width = std::max(width, cell->minimumWidth());
        // QWIDGETSIZE_MAX means that no maximum was set. A field limited to 80 pixels whose hint
        // is 50 gets 80, but a column already 100 wide remains at 100.
        if (qobject_cast<const QLineEdit *>(cell) && cell->maximumWidth() < QWIDGETSIZE_MAX)
            width = std::max(width, cell->maximumWidth());
        // Widen only: a width the user chose stays.
        setColumnWidth(c, std::max(columnWidth(c), width));
    }
}

// Simulates enter and leave for labels that are not under the mouse themselves. Moving within one
// label, or between cells without one, changes nothing. An invalid index only ends the current
// hover.
void WorkListView::hover(const QModelIndex &index)
{
    WorkListModel *works = workModel();
    QWidget *cell = works ? works->cellWidget(index) : nullptr;
    auto *label = qobject_cast<McLabel *>(cell);
    if (label == hoveredLabel.data())
        return;
    // As the mouse goes from one label to the next.
    if (auto *old = qobject_cast<McLabel *>(hoveredLabel.data()))
        old->mouseC.recordLeave();
    // Stored before the enter call, so the view's state is already up to date when the label
    // reacts.
    hoveredLabel = label;
    hovered = index;
    if (label)
        label->mouseC.recordEnter();
}

bool WorkListView::viewportEvent(QEvent *event)
{
    // Once the mouse has left the viewport no move event follows, so the last label is told here.
    if (event->type() == QEvent::Leave)
        hover(QModelIndex());
    return QTableView::viewportEvent(event);
}

void WorkListView::mouseMoveEvent(QMouseEvent *event)
{
    hover(indexAt(event->position().toPoint()));
    QTableView::mouseMoveEvent(event);
}

void WorkListView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    WorkListModel *works = workModel();
    if (auto *label = qobject_cast<McLabel *>(works ? works->cellWidget(index) : nullptr)) {
        // The label's controller sees the press where it is in the cell.
        const QPointF at = event->position() - visualRect(index).topLeft();
        // The label expects its own coordinates: a press at (130, 45) in a cell starting at (100,
        // 40) becomes (30, 5), while the global position is unchanged. The event lives only for
        // this call, and the original one still goes to the table for selection.
        QMouseEvent press(QEvent::MouseButtonPress, at, event->globalPosition(), event->button(), event->buttons(),
                          event->modifiers(), event->pointingDevice());
        label->mouseC.recordPress(&press);
    }
    QTableView::mousePressEvent(event);
}

// Shows the menu only for a widget that offers its actions as one.
void WorkListView::showContextMenu(const QPoint &pos)
{
    WorkListModel *works = workModel();
    QWidget *cell = works ? works->cellWidget(indexAt(pos)) : nullptr;
    if (!cell || cell->contextMenuPolicy() != Qt::ActionsContextMenu || cell->actions().isEmpty())
        return;
    // `pos` is in viewport coordinates, as for indexAt() above, and so is mapped by the viewport.
    // The chosen action triggers itself, hence the result is not used.
    QMenu::exec(cell->actions(), viewport()->mapToGlobal(pos), nullptr, this);
}
