// The list of found works as a table: one row per work, one column per
// control of the work's row. A work keeps its form widgets (Ui_Work) as the
// state of its row; they are never shown. The model reads each cell from its
// widget (text, check state, style-sheet colour, alignment, tooltip, enabled
// state) and writes what the user does in the view back into the widget (a
// box checked, a shift typed, a button pressed), so that the widgets' own
// signals drive the work exactly as they would on screen. The view paints
// only the rows in sight; a work that changes repaints its own row; works
// come in by batches (one insertion per catalog page), so listing N works
// costs time and memory linear in N.
//
// Adding a column: give the row's control a widget in the work's form
// (forms/work.ui) or in Work, connect it in Work as for the other controls,
// then add a WorkColumn for it to Searcher::foundColumns() (the header
// caption and the widget of a work). Labels (McLabel), check boxes, radio
// buttons, line edits and push buttons are shown and edited by their kind:
// a label's mouse controller sees the mouse enter, leave and press its cell,
// its actions form the cell's context menu, a line edit's editingFinished
// follows an edit, a push button is clicked. A row control of another kind
// needs a branch in WorkListModel::data/setData and WorkListDelegate.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>

class QAbstractButton;
class Work;

// One column of the works table.
struct WorkColumn
{
    QString caption;                         // header text
    std::function<QWidget *(Work *)> widget; // the cell's widget in a work
    // A check box shown in the header instead of a caption (the caption
    // row's Show box, which shows or hides all works).
    QAbstractButton *headerBox = nullptr;
};

class WorkListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit WorkListModel(QObject *parent = nullptr);

    void setColumns(const QList<WorkColumn> &columns);
    const QList<WorkColumn> &columns() const { return m_columns; }
    // The column that shows `widget` of `w`; -1 when none does.
    int columnOf(Work *w, const QWidget *widget) const;

    // Appends a batch of works in one insertion and listens to their rows.
    void appendWorks(const QList<Work *> &works);
    // Forgets every work (before their registry deletes them).
    void clear();

    Work *workAt(int row) const;
    int rowOf(const Work *w) const { return m_rows.value(w, -1); }
    QWidget *cellWidget(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The row of `w` is painted again.
    void rowChanged(const Work *w);

private:
    void listenTo(Work *w);

    QList<WorkColumn> m_columns;
    QList<Work *> m_works;
    QHash<const Work *, int> m_rows;
};

// Paints radio buttons and push buttons in their cells, and the row's
// separator line in its colour when the work has one (the drop position of
// a drag in the viewer); presses those buttons.
class WorkListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};

// A header whose sections may show a check box (WorkColumn::headerBox);
// clicking such a section toggles the box.
class WorkListHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit WorkListHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    QAbstractButton *boxOf(int section) const;
};

// The view of the found works: fixed row height, columns the user may
// resize, the mouse over a label cell reported to that label's mouse
// controller, a cell's context menu from its widget's actions.
class WorkListView : public QTableView
{
    Q_OBJECT

public:
    explicit WorkListView(QWidget *parent = nullptr);

    WorkListModel *workModel() const;
    // Widens the columns to their captions, the rows in sight and the widths
    // the form gives its fields; a column is never narrowed.
    void fitColumns();

protected:
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The mouse is over `index` now (invalid: over no cell).
    void hover(const QModelIndex &index);
    void showContextMenu(const QPoint &pos);

    QPersistentModelIndex hovered;
    QPointer<QWidget> hoveredLabel;
};
