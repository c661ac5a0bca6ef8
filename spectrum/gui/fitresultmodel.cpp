/*
 * Presents the first fit of an LcfResult as a table with one row per component, and words the same
 * result as text for other displays. setResult() swaps the result and the reference names
 * together; from then on data() looks everything up in them and caches nothing. A component holds
 * a reference's index, which leads to its name and, through the library report, to the group of
 * references it belongs to. Names are looked up with value(), so an index beyond the list gives an
 * empty text, not a failure.
 */
#include "spectrum/gui/fitresultmodel.h"

namespace {

QString fixed(double value, int decimals = 3)
{
    return QString::number(value, 'f', decimals);
}

} // namespace

void FitResultModel::setResult(const LcfResult &result, const QStringList &names)
{
    // The reset brackets both assignments, so a view never pairs the new fit with the old names.
    beginResetModel();
    m_result = result;
    m_names = names;
    endResetModel();
}

void FitResultModel::clear()
{
    setResult(LcfResult(), {});
}

int FitResultModel::rowCount(const QModelIndex &parent) const
{
    // This guard also protects data(): it takes the first fit without a check of its own because
    // no row exists unless the status is Fitted and a fit is present. A valid parent has no rows,
    // as the table is flat.
    if (parent.isValid() || m_result.status != LcfResult::Fitted || m_result.fits.isEmpty())
        return 0;
    return m_result.fits.first().components();
}

int FitResultModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant FitResultModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const LcfFit &fit = m_result.fits.first();
    const int i = index.row();
    // The row counts components of the fit, while this is the position in the library that the
    // names and the groups are indexed by. In a fit of references 4 and 7, row 1 has reference 7.
    const int reference = fit.references.at(i);
    // With a common shift every row shows the same number. With separate ones, value() gives 0
    // where the list is shorter than the components.
    const double shift = fit.shiftPerReference ? fit.shifts.value(i) : fit.shift();
    // Gives the unrounded numbers, where the display role gives text cut to three decimals, or two
    // for the shift. The reference column has no number and returns an empty value.
    if (role == ValueRole) {
        switch (index.column()) {
        case WeightColumn:
            return fit.weights.at(i);
        case ErrorColumn:
            return fit.weightErrors.at(i);
        case ShiftColumn:
            return shift;
        default:
            return QVariant();
        }
    }
    if (role == Qt::ToolTipRole && index.column() == ReferenceColumn) {
        // The default of -1 covers a list without this entry, as when it is empty, so it is
        // treated like a reference that belongs to no group. The tooltip is then the plain name.
        const int g = m_result.report.groupIndex.value(reference, -1);
        if (g < 0)
            return m_names.value(reference);
        const LcfGroup &group = m_result.report.groups.at(g);
        QStringList members;
        for (int m : group.members)
            members << m_names.value(m);
        return group.recalibrated ? tr("%1: the same material at another calibration").arg(members.join(u" \u2248 "))
                                  : tr("%1: not told apart").arg(members.join(u" \u2248 "));
    }
    if (role == Qt::TextAlignmentRole && index.column() != ReferenceColumn)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    switch (index.column()) {
    case ReferenceColumn:
        // Shows the whole group, since the fit's choice of one member says nothing against the
        // others.
        return groupName(m_result, reference, m_names);
    case WeightColumn:
        return fixed(fit.weights.at(i));
    case ErrorColumn:
        return fixed(fit.weightErrors.at(i));
    case ShiftColumn:
        return fixed(shift, 2);
    }
    return QVariant();
}

QVariant FitResultModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation == Qt::Vertical)
        return QVariant();
    switch (section) {
    case ReferenceColumn:
        return tr("Reference");
    case WeightColumn:
        return tr("Weight");
    case ErrorColumn:
        return tr("\u00b1 Error");
    case ShiftColumn:
        return tr("Shift (eV)");
    }
    return QVariant();
}

// Names a reference by all members of its group: with names A, B, C and a group of 0 and 2, both 0
// and 2 give "A | C", while the ungrouped 1 gives "B".
QString FitResultModel::groupName(const LcfResult &result, int reference, const QStringList &names)
{
    const int g = result.report.groupIndex.value(reference, -1);
    if (g < 0)
        return names.value(reference);
    QStringList members;
    for (int m : result.report.groups.at(g).members)
        members << names.value(m);
    return members.join(QStringLiteral(" | "));
}

QStringList FitResultModel::reportLines(const LcfResult &result, const QStringList &names)
{
    QStringList lines;
    const LcfLibraryReport &report = result.report;
    // An empty list here means that no report was made. A report without findings also gives an
    // empty list, provided its mixtures were checked.
    if (!report.made)
        return lines;
    for (const LcfGroup &g : report.groups) {
        QStringList members;
        for (int m : g.members)
            members << names.value(m);
        const QString joined = members.join(u" \u2248 ");
        if (g.recalibrated) {
            QStringList shifts;
            // Starts at 1, so the first member is listed without a shift. Members A and B with a
            // second shift of 1.24 give "A ≈ B: the same material at another calibration (B at 1.2
            // eV)".
            for (int i = 1; i < g.members.size(); ++i)
                shifts << tr("%1 at %2 eV").arg(names.value(g.members.at(i)), fixed(g.shifts.at(i), 1));
            lines << tr("%1: the same material at another calibration (%2)")
                         .arg(joined, shifts.join(QStringLiteral(", ")));
        } else {
            lines << tr("%1: not told apart").arg(joined);
        }
    }
    // One weight is stored and the other is its complement to 1: a weight of 0.3 prints as 0.30 of
    // the first and 0.70 of the second.
    for (const LcfMixtureNote &m : report.mixtures)
        lines << tr("%1 \u2248 %2 %3 + %4 %5: made up of two others")
                     .arg(names.value(m.reference), fixed(m.weight, 2), names.value(m.first),
                          fixed(1.0 - m.weight, 2), names.value(m.second));
    if (!report.mixturesChecked)
        // The engine checks them only from the table of pairs it holds with
        // up to kLcfMixtureCheckLimit references, K >= 3 and a common shift.
        lines << tr("Mixtures of two references not checked (they are with at most %1 references, 3 components "
                    "or more and one common shift).")
                     .arg(kLcfMixtureCheckLimit);
    return lines;
}

QString FitResultModel::weightText(const LcfFit &fit, int component)
{
    // Uses the same three decimals as the table, so both show a weight alike, for example "0.612 ±
    // 0.015". The component must be a valid row of the fit, because at() does not accept an index
    // out of range.
    return tr("%1 \u00b1 %2").arg(fixed(fit.weights.at(component)), fixed(fit.weightErrors.at(component)));
}
