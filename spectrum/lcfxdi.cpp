/*
 * Turns one ranked fit and its curves into the bytes of an XDI text. The header is gathered first,
 * with the column list, the facts about the sample and the fit's statistics, and is written out
 * before one data line per grid point. Nothing is fitted or checked here, so the fit, the curves
 * and the names must belong together.
 */
#include "spectrum/lcfxdi.h"

#include "comLib/numtext.h"

QByteArray lcfFitXdi(int rank, const LcfFit &fit, const LcfCurves &c, const XdiFacts &facts,
                     const QStringList &referenceNames, double edgeEv)
{
    XdiHeader h;
    h.columns = {{QStringLiteral("energy"), QStringLiteral("eV")},
                 {QStringLiteral("sample"), QString()},
                 {QStringLiteral("fit"), QString()},
                 {QStringLiteral("residual"), QString()}};
    // One column per component follows the four fixed ones, in the order the rows append them
    // below: a fit of two references has six columns. The curves must hold as many components as
    // the fit, or rows and header disagree.
    for (int i = 0; i < fit.components(); ++i)
        h.columns.append({QStringLiteral("component_%1").arg(i + 1), QString()});
    h.element = facts.element;
    h.edge = facts.edge;
    h.metadata = facts.metadata.fields;
    h.ownFields = {
        {QStringLiteral("program"), facts.creator},
        {QStringLiteral("sample"), facts.source},
        {QStringLiteral("rank"), QString::number(rank)},
        {QStringLiteral("edge_energy_eV"), shortestNumber(edgeEv)},
        {QStringLiteral("fit_range_sample_eV"), shortestNumber(fit.fromEv) + QLatin1Char(' ') + shortestNumber(fit.toEv)},
        {QStringLiteral("r_factor"), shortestNumber(fit.rFactor)},
        {QStringLiteral("chi_square"), shortestNumber(fit.chiSquare)},
        {QStringLiteral("reduced_chi_square"), shortestNumber(fit.reducedChiSquare)},
        {QStringLiteral("points"), QString::number(fit.points)},
        {QStringLiteral("oversampling"), shortestNumber(fit.oversampling)},
        {QStringLiteral("weight_sum"), shortestNumber(fit.weightSum)}};
    // The fit stores library indices, so the names must be in library order: for references {2,
    // 5}, component_1 takes name 2. An index beyond the list gives an empty name. One arg() call
    // fills all four places at once, so a "%2" within a name stays as it is. A common shift is
    // repeated for every component, and is 0 when none was fitted.
    for (int i = 0; i < fit.components(); ++i)
        h.ownFields.append({QStringLiteral("component_%1").arg(i + 1),
                            QStringLiteral("%1 weight %2 +- %3 shift_eV %4")
                                .arg(referenceNames.value(fit.references.at(i)), shortestNumber(fit.weights.at(i)),
                                     shortestNumber(fit.weightErrors.at(i)),
                                     shortestNumber(fit.shiftPerReference ? fit.shifts.at(i) : fit.shift()))});
    h.comments = {QStringLiteral("sample(E) ~ sum of weight * reference(E + shift), E the sample's energy")};
    QByteArray text = xdiHeaderText(h);
    // The energies set the number of rows; every other curve must be at least as long, since at()
    // needs a valid index.
    for (int q = 0; q < c.energies.size(); ++q) {
        QList<double> row = {c.energies.at(q), c.data.at(q), c.fit.at(q), c.residual.at(q)};
        for (const QList<double> &component : c.components)
            row.append(component.at(q));
        text += xdiDataLine(row);
    }
    return text;
}
