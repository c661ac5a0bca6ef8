// element and edges-near: X-ray table look-ups without the GUI.
#include "cli/commands.h"

#include "elements/xraydata.h"

namespace {

// A symbol (exact, then with the usual capitalisation: "fe" -> "Fe") or an
// atomic number. Other rows of the table file (such as its ruler row) are
// not elements and are never returned.
ElementRecord lookUp(const XrayDataTable &t, const QString &text)
{
    bool isNumber = false;
    const int z = text.toInt(&isNumber, 10);
    if (isNumber)
        return z > 0 ? t.elementByNumber(z) : ElementRecord();
    if (text.isEmpty() || !text.at(0).isLetter())
        return ElementRecord();
    if (t.containsName(text))
        return t.elementByName(text);
    const QString capitalised = text.left(1).toUpper() + text.mid(1).toLower();
    return t.elementByName(capitalised);
}

} // namespace

CommandSyntax elementSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("element");
    syntax.synopsis = {QStringLiteral("element SYMBOL|Z")};
    syntax.description = QStringLiteral("X-ray data of one element from the built-in table.\n"
                                        "First line: element, symbol, Z, atomic weight (0: not\n"
                                        "tabulated); then edge<TAB>name<TAB>energy per edge and\n"
                                        "line<TAB>edge<TAB>name<TAB>energy<TAB>rate per line,\n"
                                        "energies in eV.\n");
    return syntax;
}

CommandSyntax edgesNearSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("edges-near");
    syntax.synopsis = {QStringLiteral("edges-near ENERGY_EV [HALFWIDTH_EV]")};
    syntax.description = QStringLiteral("Absorption edges strictly within HALFWIDTH_EV (default 20)\n"
                                        "of ENERGY_EV, by energy: label<TAB>energy_eV.\n");
    return syntax;
}

int runElement(const QStringList &words)
{
    const CommandSyntax syntax = elementSyntax();
    ParsedArgs parsed;
    if (const int rc = startCommand(syntax, words, parsed); rc >= 0)
        return rc;
    const QStringList &args = parsed.operands;
    if (args.size() != 1) {
        err() << usageLine(syntax);
        return 2;
    }
    const XrayDataTable &t = loadBuiltInXrayData();
    const ElementRecord r = lookUp(t, args.first());
    if (r.name.isEmpty()) {
        err() << "element: '" << args.first() << "' is not an element in the X-ray table (H to Cf, 1 to 98)\n";
        return 1;
    }
    out() << "element\t" << r.name << '\t' << r.atomicNumber << '\t' << shortest(r.atomicWeight) << '\n';
    for (const EdgeEntry &e : r.edges) {
        if (e.energy > 0)
            out() << "edge\t" << e.name << '\t' << keVAsEv(e.energy) << '\n';
    }
    for (const QList<LineEntry> &slot : r.lines) {
        for (const LineEntry &l : slot)
            out() << "line\t" << l.edge << '\t' << l.name << '\t' << keVAsEv(l.energy) << '\t' << shortest(l.rate)
                  << '\n';
    }
    return 0;
}

int runEdgesNear(const QStringList &words)
{
    const CommandSyntax syntax = edgesNearSyntax();
    ParsedArgs parsed;
    if (const int rc = startCommand(syntax, words, parsed); rc >= 0)
        return rc;
    const QStringList &args = parsed.operands;
    if (args.isEmpty() || args.size() > 2) {
        err() << usageLine(syntax);
        return 2;
    }
    double center = 0.0;
    double halfWidth = 20.0;
    if (!toNumber(args.at(0), center)) {
        err() << "edges-near: energy '" << args.at(0) << "' is not a number (eV)\n";
        return 2;
    }
    if (args.size() == 2 && (!toNumber(args.at(1), halfWidth) || halfWidth <= 0)) {
        err() << "edges-near: half-width '" << args.at(1) << "' is not a positive number (eV)\n";
        return 2;
    }
    const XrayDataTable &t = loadBuiltInXrayData();
    QList<EdgeEntry> found;
    t.edgesNear(center, halfWidth, found);
    out() << "label\tenergy_eV\n";
    for (const EdgeEntry &e : found)
        out() << e.label << '\t' << keVAsEv(e.energy) << '\n';
    return 0;
}
