// element and edges-near: X-ray table look-ups without the GUI.
#include "cli/commands.h"

#include "elements/xraydata.h"

namespace {

// A symbol (exact, then with the usual capitalisation: "fe" -> "Fe") or an
// atomic number. Other rows of the table file (such as its ruler row) are
// not elements and are never returned.
ElementRecord lookUp(const XrayDataTable &t, const QString &text)
{
    // The flag is set only when the whole text is a base 10 integer, so "26" is looked up as a
    // number while "26a" falls through and is refused below for its leading digit.
    bool isNumber = false;
    const int z = text.toInt(&isNumber, 10);
    // Zero and negative numbers end here with an empty record and are not tried as names.
    // runElement takes the empty name of such a record as "not found".
    if (isNumber)
        return z > 0 ? t.elementByNumber(z) : ElementRecord();
    // The empty test has to come first, since at(0) needs at least one character.
    if (text.isEmpty() || !text.at(0).isLetter())
        return ElementRecord();
    // The spelling as typed wins; the capitalised form is tried only when the table has no row of
    // exactly this name.
    if (t.containsName(text))
        return t.elementByName(text);
    // "FE" and "fE" both become "Fe". For one letter mid(1) is empty, so "k" becomes "K".
    const QString capitalised = text.left(1).toUpper() + text.mid(1).toLower();
    return t.elementByName(capitalised);
}

// The rows of one element: the element itself, then its edges, then its
// lines, each with the element's symbol, number and weight.
void writeElement(TableWriter &table, const ElementRecord &r)
{
    // These three cells stand in every row of the element, so a row can be understood on its own.
    // Their order is that of the symbol, z and atomic_weight columns in elementSyntax.
    const QList<Cell> element = {Cell::text(r.name), Cell::integer(r.atomicNumber), Cell::number(r.atomicWeight)};
    table.row(QList<Cell>{Cell::text(QStringLiteral("element"))} + element);
    for (const EdgeEntry &e : r.edges) {
        // An edge without a positive energy gets no row. The empty Cell() fills the line column,
        // so that the energy lands under energy_eV; without it the energy would be one column too
        // far left.
        if (e.energy > 0)
            table.row(QList<Cell>{Cell::text(QStringLiteral("edge"))} + element +
                      QList<Cell>{Cell::text(e.name), Cell(), Cell::number(keVInEv(e.energy))});
    }
    // The lines come as a list of lists, and both levels are written in stored order. One kind
    // cell, the three element cells and these four make up the eight columns.
    for (const QList<LineEntry> &slot : r.lines) {
        for (const LineEntry &l : slot)
            table.row(QList<Cell>{Cell::text(QStringLiteral("line"))} + element +
                      QList<Cell>{Cell::text(l.edge), Cell::text(l.name), Cell::number(keVInEv(l.energy)),
                                  Cell::number(l.rate)});
    }
}

} // namespace

// runElement heads its table with these columns and writeElement fills the cells by position, so a
// column added, removed or moved here needs the same change there.
CommandSyntax elementSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("element");
    syntax.summary = QStringLiteral("X-ray data of elements: weight, edge and line energies");
    syntax.synopsis = {QStringLiteral("element SYMBOL|Z...")};
    syntax.description = QStringLiteral("X-ray data of each element named (a symbol in any case, or an\n"
                                        "atomic number) from the built-in table: one row for the\n"
                                        "element, one per absorption edge and one per emission line,\n"
                                        "energies in eV. An element the table does not have is named\n"
                                        "on standard error and the others are still listed.\n");
    syntax.columns = {
        {QStringLiteral("kind"), QStringLiteral("element, edge or line")},
        {QStringLiteral("symbol"), QStringLiteral("element symbol (Fe)")},
        {QStringLiteral("z"), QStringLiteral("atomic number")},
        {QStringLiteral("atomic_weight"), QStringLiteral("relative atomic mass (0: not tabulated)")},
        {QStringLiteral("edge"), QStringLiteral("edge name (K, L1, L2, L3); of a line, the edge it fills")},
        {QStringLiteral("line"), QStringLiteral("emission line (Ka1); empty for an edge")},
        {QStringLiteral("energy_eV"), QStringLiteral("edge or line energy, eV")},
        {QStringLiteral("rate"), QStringLiteral("relative rate of the line within its edge")}};
    syntax.operands = OperandKind::Words;
    return syntax;
}

CommandSyntax edgesNearSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("edges-near");
    syntax.summary = QStringLiteral("the absorption edges near an energy");
    syntax.synopsis = {QStringLiteral("edges-near ENERGY_EV [HALFWIDTH_EV]")};
    syntax.description = QStringLiteral("Absorption edges strictly within HALFWIDTH_EV (default 20)\n"
                                        "of ENERGY_EV, by energy.\n");
    syntax.columns = {{QStringLiteral("label"), QStringLiteral("element and edge (Fe K)")},
                      {QStringLiteral("energy_eV"), QStringLiteral("edge energy, eV")}};
    syntax.operands = OperandKind::Words;
    return syntax;
}

// One unknown name does not stop the command: each operand is looked up and reported or written by
// itself, in the order given, and a repeated operand is written again.
int runElement(const QStringList &words)
{
    const CommandSyntax syntax = elementSyntax();
    ParsedArgs parsed;
    // A result of zero or more is a final exit status and ends the command here; a negative one
    // means carry on with the filled `parsed`.
    if (const int rc = startCommand(syntax, words, parsed); rc >= 0)
        return rc;
    const QStringList &args = parsed.operands;
    if (args.isEmpty())
        return usageError(syntax, QStringLiteral("no element named"));
    const XrayDataTable &t = loadBuiltInXrayData();
    TableWriter table(syntax.columns, parsed.table);
    // Once set to kExitFailed this is not set back. With "Fe Xx Cu" the rows of Fe and Cu are
    // written, Xx is reported, and the exit status is 1.
    int rc = kExitDone;
    for (const QString &arg : args) {
        const ElementRecord r = lookUp(t, arg);
        if (r.name.isEmpty()) {
            diagnose(syntax.name, arg, QStringLiteral("not an element in the X-ray table (H to Cf, 1 to 98)"));
            rc = kExitFailed;
            continue;
        }
        writeElement(table, r);
    }
    return rc;
}

int runEdgesNear(const QStringList &words)
{
    const CommandSyntax syntax = edgesNearSyntax();
    ParsedArgs parsed;
    if (const int rc = startCommand(syntax, words, parsed); rc >= 0)
        return rc;
    const QStringList &args = parsed.operands;
    // at(2) is the first surplus operand. It is evaluated only when the list is not empty, which
    // inside this branch means that there are at least three.
    if (args.isEmpty() || args.size() > 2)
        return usageError(syntax,
                          args.isEmpty() ? QStringLiteral("no energy given")
                                         : QStringLiteral("unexpected argument '%1'").arg(args.at(2)));
    double center = 0.0;
    double halfWidth = 20.0;
    if (!toNumber(args.at(0), center))
        return usageError(syntax, QStringLiteral("energy '%1' is not a number (eV)").arg(args.at(0)));
    // toNumber fills halfWidth before the sign is tested, so the order of the two tests matters.
    // With a single operand neither runs and the default of 20 stays.
    if (args.size() == 2 && (!toNumber(args.at(1), halfWidth) || halfWidth <= 0))
        return usageError(syntax, QStringLiteral("half-width '%1' is not a positive number (eV)").arg(args.at(1)));
    const XrayDataTable &t = loadBuiltInXrayData();
    QList<EdgeEntry> found;
    // The centre and half-width go in as eV: "7112 10" asks for edges above 7102 and below 7122
    // eV.
    t.edgesNear(center, halfWidth, found);
    TableWriter table(syntax.columns, parsed.table);
    // The entries hold their energy in keV, hence the conversion for the eV column. When nothing
    // is found no row is written and the command still ends as done.
    for (const EdgeEntry &e : found)
        table.row({Cell::text(e.label), Cell::number(keVInEv(e.energy))});
    return kExitDone;
}
