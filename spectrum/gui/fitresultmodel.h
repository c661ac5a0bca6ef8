// The chosen fit of a linear-combination result as a table: one row per
// component, naming its reference (or the group of references the sample
// cannot tell apart, "a | b | c"), its weight, the weight's error and the
// shift, each number in a column of its own; and the library report in
// words, one line per group and per reference that two others make up.
#pragma once

#include "spectrum/lcf.h"

#include <QAbstractTableModel>
#include <QStringList>

class FitResultModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { ReferenceColumn, WeightColumn, ErrorColumn, ShiftColumn };
    static constexpr int kColumns = ShiftColumn + 1;
    // The weight and error as numbers (Qt::DisplayRole holds their text).
    static constexpr int ValueRole = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // The result and the names of its library's references, in library
    // order. A result that is not Fitted, or has no fit, shows no row.
    void setResult(const LcfResult &result, const QStringList &names);
    void clear();
    const LcfResult &result() const { return m_result; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The names of a reference's group joined by " | ", or its own name.
    static QString groupName(const LcfResult &result, int reference, const QStringList &names);
    // The library report in words: "a ≈ b ≈ c: not told apart", "... : the
    // same material at another calibration (shifts ...)", "a ≈ 0.53 b +
    // 0.47 c"; a note when mixtures of two were not checked.
    static QStringList reportLines(const LcfResult &result, const QStringList &names);
    // "weight ± error" of component i of a fit, to three decimals.
    static QString weightText(const LcfFit &fit, int component);

private:
    LcfResult m_result;
    QStringList m_names;
};
