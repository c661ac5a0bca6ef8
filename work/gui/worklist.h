// The lists of works as tables: one model kind over a Works (work/work.h),
// one view kind, for the found works and for the local works alike. A cell
// shows the state of its work through the model's roles: its text, check
// state, alignment, tooltip and font from the work's getters, its colour
// from one palette table (workListColour) by column and read state. What the
// user does in a cell goes through the work's setters (a box checked, a
// shift edited, a save pressed); an editor exists only while the shift cell
// is edited (a line edit that takes numbers only). A work that changes
// repaints its own row; works come in by batches (one insertion per batch),
// so listing N works costs time and memory linear in N and no widget per
// work.
//
// Adding a column: give it a WorkColumn, its caption in columnCaption(),
// its cell in WorkListModel::data (and setData/flags when it can be edited),
// then list it in the main window's column sets.
#pragma once

#include "work/work.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

enum class WorkColumn {
    No,
    Show,
    Shift,
    DataFile,
    MetaType,
    Edge,
    Multi,
    Single,
    Similarity,
    Rank,
    Date,
    KeyWords,
    Id,
    Specimen,
    SaveXafs,
    SaveMeta,
    SaveData
};

Q_DECLARE_METATYPE(WorkColumn)

// The colours a works list paints, in one table.
enum class WorkPaint {
    OddColumn,     // cells of odd columns
    EvenColumn,    // cells of even columns
    Downloading,   // the data-file cell while the download runs
    Read,          // read, the data name as the metadata gave it
    ReadGuessed,   // read, the data name guessed
    NotRead,       // downloaded without a spectrum
    Picked,        // the No cell of the work under the mouse in the viewer
    DropLine,      // the line under the row a dragged spectrum would drop at
    NotNormalised, // Similarity and Rank of a spectrum that does not normalise
};
QColor workListColour(WorkPaint paint);

// The caption of a column in the header.
QString columnCaption(WorkColumn column);

class WorkListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit WorkListModel(QObject *parent = nullptr);

    // The rows are the works of `works` (which outlives the model), in order.
    void setWorks(Works *works);
    Works *works() const { return m_works; }
    void setColumns(const QList<WorkColumn> &columns);
    const QList<WorkColumn> &columns() const { return m_columns; }
    // The index of `column`; -1 when the model does not show it.
    int columnOf(WorkColumn column) const { return int(m_columns.indexOf(column)); }
    WorkColumn columnAt(int section) const { return m_columns.at(section); }

    Work *workAt(int row) const;
    int rowOf(const Work *w) const { return m_works ? m_works->indexOf(w) : -1; }

    // The Show box in the header: shows or hides every work of the list.
    bool allShown() const { return m_allShown; }
    void setAllShown(bool shown);

    // A press on a button cell (the save buttons): the work's action runs.
    void press(const QModelIndex &index);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text of a cell as the row shows it (also for the table export).
    static QString cellText(const Work &w, WorkColumn column);

signals:
    void allShownToggled(bool shown);
    // A button cell was pressed (after the work's action ran).
    void pressed(Work *w, WorkColumn column);

private:
    void workChanged(Work *w, Work::Aspects what);
    QVariant background(const Work &w, int section) const;
    QVariant toolTip(const Work &w, WorkColumn column) const;

    Works *m_works = nullptr;
    QList<WorkColumn> m_columns;
    bool m_allShown = true;
};

// Paints radio buttons and push buttons in their cells and the drop line
// under the row of the work a drag in the viewer is over; edits the shift
// in a line edit that takes numbers only, made for the edit and gone after.
class WorkListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

// A header whose Show section shows the list's Show box; clicking that
// section toggles it.
class WorkListHeader : public QHeaderView
{
    Q_OBJECT

public:
    explicit WorkListHeader(QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

// The view of one list: fixed row height, columns the user may resize, the
// mouse over a label cell reported as the mouse over its work (the viewer
// highlights that spectrum), a press on an Edge cell reported for the edge
// picker, the Retry menu on a data-file cell, Ctrl+C copying the selected
// cells' texts.
class WorkListView : public QTableView
{
    Q_OBJECT

public:
    explicit WorkListView(QWidget *parent = nullptr);

    WorkListModel *workModel() const;
    // Widens the columns to their captions, the rows in sight and the widths
    // a field needs; a column is never narrowed.
    void fitColumns();

signals:
    void workEntered(Work *w);
    void workLeft(Work *w);
    void edgePressed(Work *w);
    void retryRequested(Work *w);
    // A local work's "Identify": search at its edge, rank, fit.
    void identifyRequested(Work *w);

protected:
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The mouse is over `index` now (invalid: over no cell).
    void hover(const QModelIndex &index);
    void showContextMenu(const QPoint &pos);
    void showLocalMenu(Work *w, const QPoint &pos);
    void copySelection();

    QPointer<Work> hoveredWork;
};
