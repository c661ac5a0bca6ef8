// normalize and compare: data files read, normalised, aligned and ranked
// exactly as the application does for dropped files and downloaded works.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "comLib/textutil.h"
#include "elements/xraydata.h"
#include "spectrum/align.h"
#include "spectrum/compare.h"
#include "spectrum/filetext.h"
#include "spectrum/ranking.h"
#include "spectrum/spectrum.h"
#include "spectrum/xdi.h"
#include "work/reading.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

using Options = SpectrumOptions;
using Input = SpectrumInput;

QString yesNo(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The value of an option that names a choice; false (after a message) when
// it is none of `words`.
bool choice(const QString &command, const QString &name, const QString &value, const QStringList &words, int &index)
{
    index = int(words.indexOf(value));
    if (index >= 0)
        return true;
    err() << command << ": " << name << " must be " << words.join(QLatin1String(" or ")) << ", not '" << value << "'\n";
    return false;
}

// Reads an option that takes a word; false (after a message) on a usage error.
bool wordOption(const QString &command, const QString &name, const QString &value, Options &o)
{
    int index = 0;
    if (name == QLatin1String("--columns")) {
        if (!choice(command, name, value, {QStringLiteral("labels"), QStringLiteral("first-two")}, index))
            return false;
        o.columns = index == 0 ? ColumnRule::Labels : ColumnRule::FirstTwo;
    } else if (name == QLatin1String("--align-method")) {
        if (!choice(command, name, value, {QStringLiteral("first-peak"), QStringLiteral("derivative")}, index))
            return false;
        o.methods.align = true;
        o.methods.alignMethod = index == 0 ? AlignMethod::FirstPeak : AlignMethod::Derivative;
    } else if (name == QLatin1String("--metric")) {
        if (!choice(command, name, value, {QStringLiteral("angle"), QStringLiteral("pearson")}, index))
            return false;
        o.methods.metric = index == 0 ? SimilarityMetric::Angle : SimilarityMetric::Pearson;
    } else {
        if (value.isEmpty()) {
            err() << command << ": --write needs a directory\n";
            return false;
        }
        o.writeDir = value;
    }
    return true;
}

// Reads an option that takes a number; false (after a message) on a usage error.
bool numberOption(const QString &command, const QString &name, const QString &value, Options &o)
{
    double number = 0.0;
    if (!toNumber(value, number)) {
        err() << command << ": " << name << " needs a number, not '" << value << "'\n";
        return false;
    }
    if (name == QLatin1String("--edge-energy")) {
        if (number <= 0) {
            err() << command << ": --edge-energy must be above 0 eV\n";
            return false;
        }
        o.hasEdge = true;
        o.edgeEnergy = number;
    } else if (name == QLatin1String("--before")) {
        o.before = number;
    } else if (name == QLatin1String("--after")) {
        o.after = number;
    } else if (name == QLatin1String("--threshold")) {
        o.methods.alignThreshold = number;
    } else if (name == QLatin1String("--max-shift")) {
        // The grid of compare has steps of 0.3 eV, or 0.25 eV at the least
        // where rounding far from zero changes them: a bound of 1000000 eV
        // stays within the steps the derivative alignment tries, and a wider
        // one, which would align nothing, is refused.
        constexpr double kWidestShiftEv = 1e6;
        static_assert(kWidestShiftEv / 0.25 <= kMaxShiftSteps, "the widest bound fits the alignment's steps");
        if (number < 0) {
            err() << command << ": --max-shift must be 0 eV or more\n";
            return false;
        }
        if (number > kWidestShiftEv) {
            err() << command << ": --max-shift must be 1000000 eV or less\n";
            return false;
        }
        o.methods.maxShiftEv = number;
    }
    return true;
}

// Takes the parsed options of `syntax` into `o` and the operands as the
// files; false (after a message) when a value is wrong.
bool parseOptions(const CommandSyntax &syntax, const ParsedArgs &parsed, Options &o)
{
    for (const auto &g : parsed.given) {
        if (!takeSpectrumOption(syntax.name, g.first, g.second, o))
            return false;
    }
    o.files = parsed.operands;
    return true;
}

// The first tabulated edge (lowest energy) within 20 eV of `energy`, split
// into element and edge name; false when there is none.
bool edgeNear(double energy, QString &element, QString &edgeName)
{
    QList<EdgeEntry> near;
    if (loadBuiltInXrayData().edgesNear(energy, 20.0, near) <= 0)
        return false;
    const QString rest = takeItem(near.first().label.simplified(), element);
    takeItem(rest, edgeName);
    return !element.isEmpty() && !edgeName.isEmpty();
}

// The element and edge an XDI header names, written as the table writes
// them ("Fe", "K"); false when the header names none the table knows.
bool headerEdge(const XafsSpectrum &s, QString &element, QString &edgeName)
{
    const QString symbol = s.headerElement();
    if (symbol.isEmpty() || s.headerEdge().isEmpty())
        return false;
    element = symbol.left(1).toUpper() + symbol.mid(1).toLower();
    edgeName = s.headerEdge().toUpper();
    return tabulatedEdgeEv(loadBuiltInXrayData().resolveElement(element), edgeName) > 0;
}

// Reads the file and sets its spectrum up: with an edge energy as a
// downloaded work of that edge (window +-100 eV); else, when its XDI header
// names the element and edge, as a work of that edge; otherwise as a file
// dropped on the main window (whole spectrum first, then the tabulated edge
// within 20 eV of the edge found, +-100 eV around it).
void setUp(Input &in, const Options &o)
{
    const bool standardInput = in.path == QLatin1String("-");
    const QFileInfo info(in.path);
    if (!standardInput && !info.exists()) {
        in.error = QStringLiteral("no such file");
        return;
    }
    if (!standardInput && info.isDir()) {
        in.error = QStringLiteral("is a directory");
        return;
    }
    XafsSpectrum &s = in.spectrum;
    s.setColumnRule(o.columns);
    s.setNormalisationMode(o.strict ? NormalisationMode::Standard : NormalisationMode::ShortScanFallback);
    if (standardInput) {
        if (!readStandardInput(s, in.error))
            return;
    } else if (!s.readFile(in.path)) {
        in.error = !s.readProblem().isEmpty() ? s.readProblem()
            : info.isReadable()               ? QStringLiteral("no spectrum: fewer than two data lines")
                                              : QStringLiteral("cannot open the file");
        return;
    }
    in.read = true;
    QString element;
    QString edgeName;
    if (o.hasEdge) {
        s.setEdgeWindow(o.edgeEnergy, 100, 100);
        s.normaliseWithShift();
        if (edgeNear(o.edgeEnergy, element, edgeName))
            in.edge = QStringLiteral("%1 %2").arg(element, edgeName);
        return;
    }
    if (headerEdge(s, element, edgeName)) {
        in.edge = QStringLiteral("%1 %2").arg(element, edgeName);
        s.setEdgeWindow(tabulatedEdgeEv(loadBuiltInXrayData().resolveElement(element), edgeName), 100, 100);
        s.normaliseWithShift();
        return;
    }
    if (!s.normaliseWithShift())
        return;
    if (!edgeNear(s.e0, element, edgeName))
        return;
    in.edge = QStringLiteral("%1 %2").arg(element, edgeName);
    s.setEdgeWindow(tabulatedEdgeEv(loadBuiltInXrayData().resolveElement(element), edgeName), 100, 100);
    s.normaliseWithShift();
}

// The XDI file name of each input in --write's folder: the input's file
// name with ".norm.xdi" added ("stdin" for "-"); when inputs share a file
// name (a/s.dat, b/s.dat), the second is s.dat-2.norm.xdi, the third -3, in
// the order given, so that no two inputs are written to one file.
QStringList xdiFileNames(const QStringList &files)
{
    QStringList bases;
    for (const QString &path : files)
        bases << (path == QLatin1String("-") ? QStringLiteral("stdin") : QFileInfo(path).fileName());
    return uniqueXdiNames(bases);
}

XdiFacts xdiFacts(const Input &in)
{
    XdiFacts facts;
    facts.edge = takeItem(in.edge, facts.element).trimmed();
    facts.source = in.path == QLatin1String("-") ? QStringLiteral("standard input") : in.path;
    facts.creator = QStringLiteral("kestix-xafs/" KX_VERSION);
    return facts;
}

void reportError(const QString &command, const Input &in)
{
    err() << command << ": " << in.path << ": " << in.error << "\n";
}

} // namespace

bool takeSpectrumOption(const QString &command, const QString &name, const QString &value, SpectrumOptions &o)
{
    if (name == QLatin1String("--align")) {
        o.methods.align = true;
        return true;
    }
    if (name == QLatin1String("--strict")) {
        o.strict = true;
        return true;
    }
    const bool word = name == QLatin1String("--write") || name == QLatin1String("--columns") ||
        name == QLatin1String("--align-method") || name == QLatin1String("--metric");
    return word ? wordOption(command, name, value, o) : numberOption(command, name, value, o);
}

void setUpInput(SpectrumInput &in, const SpectrumOptions &o)
{
    setUp(in, o);
}

bool readStandardInput(XafsSpectrum &s, QString &error)
{
    QByteArray bytes;
    if (!readInputFile(QStringLiteral("-"), bytes, error))
        return false;
    if (s.readData(bytes, QStringLiteral("standard input")))
        return true;
    error = !s.readProblem().isEmpty() ? s.readProblem() : QStringLiteral("no spectrum: fewer than two data lines");
    return false;
}

int runNormalize(const QStringList &args)
{
    const CommandSyntax syntax = normalizeSyntax();
    const QString command = syntax.name;
    ParsedArgs parsed;
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    Options o;
    if (!parseOptions(syntax, parsed, o))
        return 2;
    if (o.files.isEmpty()) {
        err() << "normalize: no input file\n";
        return 2;
    }
    if (!o.writeDir.isEmpty() && !QDir().mkpath(o.writeDir)) {
        err() << "normalize: " << o.writeDir << ": cannot create the directory\n";
        return 2;
    }
    const QStringList written = o.writeDir.isEmpty() ? QStringList() : xdiFileNames(o.files);

    int rc = 0;
    int index = -1;
    out() << "file\tpoints\te0_eV\tpre_ok\tpost_ok\tnormalised\tedge\tmethod\tabsorption\tguard\treason\n";
    for (const QString &path : std::as_const(o.files)) {
        ++index;
        Input in;
        in.path = path;
        setUp(in, o);
        if (!in.read) {
            reportError(command, in);
            rc = 1;
            continue;
        }
        const XafsSpectrum &s = in.spectrum;
        const QString method = s.normalised ? normalisationMethodName(s.normalisationMethod()) : QString();
        out() << path << '\t' << s.points.size() << '\t' << shortest(s.e0) << '\t' << yesNo(s.preOk) << '\t'
              << yesNo(s.postOk) << '\t' << yesNo(s.normalised) << '\t' << in.edge << '\t' << method << '\t'
              << tsvCell(s.columnChoice().description) << '\t'
              << (s.normalised ? flattenedSidesName(s.flattenedSides()) : QString()) << '\t'
              << (s.normalised ? QString() : normalisationProblemText(s.normalisationProblem())) << '\n';
        if (o.writeDir.isEmpty())
            continue;
        if (!s.normalised) {
            err() << command << ": " << path << ": not normalised, no curve written\n";
            continue;
        }
        const QString target = QDir(o.writeDir).filePath(written.at(index));
        QString why;
        if (!saveNormalisedXdi(target, s, xdiFacts(in), &why)) {
            err() << command << ": " << target << ": cannot write: " << why << "\n";
            rc = 1;
        }
    }
    return rc;
}

int runCompare(const QStringList &args)
{
    const CommandSyntax syntax = compareSyntax();
    const QString command = syntax.name;
    ParsedArgs parsed;
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    Options o;
    if (!parseOptions(syntax, parsed, o))
        return 2;
    if (o.files.size() < 2) {
        err() << "compare: needs a target and at least one file\n";
        return 2;
    }

    // inputs[0] is the target.
    std::vector<std::unique_ptr<Input>> inputs;
    for (const QString &path : std::as_const(o.files)) {
        auto in = std::make_unique<Input>();
        in->path = path;
        setUp(*in, o);
        inputs.push_back(std::move(in));
    }
    Input &target = *inputs.front();
    if (!target.read) {
        reportError(command, target);
        return 1;
    }
    if (!target.spectrum.normalised) {
        err() << command << ": " << target.path << ": the target does not normalise\n";
        return 1;
    }

    int rc = 0;
    QList<XafsSpectrum *> shown;
    QList<Input *> shownInputs;
    for (auto &in : inputs) {
        if (!in->read) {
            reportError(command, *in);
            rc = 1;
            continue;
        }
        shown.append(&in->spectrum);
        shownInputs.append(in.get());
    }

    // The grid is centred on the target's edge as set up; without a named
    // edge, on the edge its normalisation found.
    const double edge = target.spectrum.edgeEnergy > 0 ? target.spectrum.edgeEnergy : target.spectrum.e0;
    const QList<double> grid = comparisonGrid(edge, o.before, o.after);
    QList<int> atBound;
    const SpectrumComparison c = alignAndCompare(shown, 0, o.methods, grid, &atBound);
    for (int position : std::as_const(atBound))
        err() << command << ": " << shownInputs.at(position)->path << ": the best shift is the bound of "
              << QString::number(o.methods.maxShiftEv) << " eV: likely no match\n";
    if (c.status == SpectrumComparison::TargetNotNormalised) {
        err() << command << ": " << target.path << ": the target does not normalise\n";
        return 1;
    }
    if (c.status == SpectrumComparison::TargetOutsideWindow) {
        err() << command << ": " << target.path << ": the target has no data in the comparison window (grid "
              << shortest(edge - o.before) << " to " << shortest(edge + o.after) << " eV)\n";
        return 1;
    }
    if (c.status == SpectrumComparison::TargetNormAbnormal) {
        err() << command << ": " << target.path
              << ": norm of the target on the grid is abnormal: " << QString::number(c.targetNorm) << " (grid "
              << shortest(edge - o.before) << " to " << shortest(edge + o.after) << " eV)\n";
        return 1;
    }

    out() << "rank\tangle\tshift_eV\tfile\tstatus\n";
    int rank = 0;
    for (const SpectrumRank &r : c.ranking) {
        const Input *in = shownInputs.at(r.position);
        out() << ++rank << '\t' << shortest(r.angle) << '\t' << shortest(in->spectrum.dx) << '\t' << in->path << '\t'
              << "ranked" << '\n';
    }
    for (const RankSkip &s : c.skipped) {
        const Input *in = shownInputs.at(s.position);
        out() << '\t' << '\t' << shortest(in->spectrum.dx) << '\t' << in->path << '\t'
              << rankSkipText(s, c.targetPoints) << '\n';
    }
    for (size_t i = 1; i < inputs.size(); ++i) {
        const Input &in = *inputs[i];
        if (!in.read)
            out() << '\t' << '\t' << '\t' << in.path << '\t' << in.error << '\n';
    }
    return rc;
}

CommandSyntax normalizeSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("normalize");
    syntax.synopsis = {QStringLiteral("normalize [--edge-energy EV] [--write DIR] FILE..."),
                       QStringLiteral("[--columns labels|first-two] [--strict]")};
    syntax.description = QStringLiteral("Reads each XAFS data file (9809 beamline format or plain\n"
                                        "columns) and normalises it at its absorption edge: with\n"
                                        "--edge-energy within EV +-100 eV; else within +-100 eV of\n"
                                        "the element's edge its XDI header names; otherwise over the\n"
                                        "whole spectrum, then again within +-100 eV of the tabulated\n"
                                        "edge lying within 20 eV of the edge found (as a dropped file).\n"
                                        "FILE - reads standard input.\n"
                                        "file<TAB>points<TAB>e0_eV<TAB>pre_ok<TAB>post_ok<TAB>normalised\n"
                                        "<TAB>edge<TAB>method<TAB>absorption<TAB>guard<TAB>reason (edge as\n"
                                        "\"Cu K\" or empty, method \"standard\" or\n"
                                        "\"short-scan\", absorption what was read, guard \"none\" or the\n"
                                        "side flattened where the pre-edge and post-edge lines come\n"
                                        "within a quarter of the edge step: \"flattened below e0\",\n"
                                        "\"flattened above e0\", \"flattened on both sides\"; reason why a\n"
                                        "file did not normalise). A file that is no spectrum (binary,\n"
                                        "prose, decimal commas, damaged gzip) is named on standard\n"
                                        "error with the reason, and the exit code is 1. Gzip files,\n"
                                        "comma- and semicolon-separated columns and descending\n"
                                        "energies are read.\n"
                                        "--write DIR (created when missing) also writes each normalised\n"
                                        "spectrum as an XDI file DIR/<file name>.norm.xdi (\"stdin\" for\n"
                                        "-): energy in eV, the normalised curve and the absorption as\n"
                                        "read, every number in full precision, with Element.symbol,\n"
                                        "Element.edge and under Kestix. e0_eV, edge_step, pre_edge_eV,\n"
                                        "post_edge_eV (fitted regions), method and shift_eV. Inputs\n"
                                        "that share a file name (a/s.dat, b/s.dat) are never written\n"
                                        "to one file: the second is s.dat-2.norm.xdi, the third -3, in\n"
                                        "the order given.\n"
                                        "--columns labels (default): a file that names its columns\n"
                                        "(XDI \"# Column.N:\" lines, or as many labels as columns on the\n"
                                        "last comment line) is read by name: mutrans, mu or xmu, else\n"
                                        "mufluor, else murefer, else ln(i0/itrans) (itrans also it, i1),\n"
                                        "else ifluor/i0 (ifluor also if); energy in keV is converted.\n"
                                        "A second column that is an absorption, ambiguous labels or\n"
                                        "none: the first two columns, as --columns first-two always\n"
                                        "does (QT_LOGGING_RULES=kx.spectrum.columns.debug=true says why).\n"
                                        "A short scan whose pre-edge or post-edge region 50 eV from the\n"
                                        "edge has too few points for the standard Victoreen lines (or\n"
                                        "whose lines run together near the edge) is normalised by the\n"
                                        "short-scan method: lines 15 eV below and 15 to 50 eV above the\n"
                                        "edge, straight or level. --strict keeps the standard method\n"
                                        "only.\n");
    syntax.options = {{QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--write"), QStringLiteral("DIR")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE")},
                      {QStringLiteral("--strict"), QString()}};
    return syntax;
}

CommandSyntax compareSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("compare");
    syntax.synopsis = {QStringLiteral("compare [--edge-energy EV] [--before 50] [--after 150] [--align]"),
                       QStringLiteral("[--align-method first-peak|derivative] [--max-shift 20] [--threshold 0.9]"),
                       QStringLiteral("[--metric angle|pearson] [--columns labels|first-two] [--strict]"),
                       QStringLiteral("TARGET FILE...")};
    syntax.description = QStringLiteral("Sets every file up as normalize does (- reads standard input)\n"
                                        "and ranks the FILEs\n"
                                        "against TARGET on the grid EV-before .. EV+after in 0.3 eV\n"
                                        "steps. EV defaults to the target's edge energy as set up (the\n"
                                        "edge found when none is named).\n"
                                        "--metric angle (default): the angle (degrees, 0: same shape)\n"
                                        "between the normalised curves as vectors on the grid.\n"
                                        "--metric pearson: the angle between the curves minus their\n"
                                        "means on the grid (acos of the correlation coefficient), which\n"
                                        "the flat post-edge near 1 does not dominate; same scale, 0 for\n"
                                        "the same shape, 90 for none in common.\n"
                                        "--align first shifts the files so that their first peak\n"
                                        "above --threshold (normalised) falls on the target's peak\n"
                                        "(the target never moves; nothing moves when it has none).\n"
                                        "--align-method derivative (implies --align) instead shifts each\n"
                                        "file so that the smoothed derivative of its normalised curve\n"
                                        "agrees best with the target's over the grid: every shift within\n"
                                        "+-max-shift eV in 0.3 eV steps, refined between steps; sturdier\n"
                                        "against noise, gain and background. A file whose best shift\n"
                                        "is the bound itself is named on standard error.\n"
                                        "Each pair is compared only where both have measured points in\n"
                                        "the grid (never on extrapolated values); a file whose overlap\n"
                                        "is under 34 grid points (10 eV) or under a quarter of the\n"
                                        "points where the target has data is not ranked.\n"
                                        "rank<TAB>angle<TAB>shift_eV<TAB>file<TAB>status (angle in degrees),\n"
                                        "ranked files first (status \"ranked\"); files that could not\n"
                                        "be ranked follow with empty rank and angle and the reason as\n"
                                        "status (\"no data in the comparison window\", \"not\n"
                                        "normalised\", ...).\n");
    syntax.options = {{QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--before"), QStringLiteral("EV")},
                      {QStringLiteral("--after"), QStringLiteral("EV")},
                      {QStringLiteral("--align"), QString()},
                      {QStringLiteral("--threshold"), QStringLiteral("VALUE")},
                      {QStringLiteral("--align-method"), QStringLiteral("METHOD")},
                      {QStringLiteral("--max-shift"), QStringLiteral("EV")},
                      {QStringLiteral("--metric"), QStringLiteral("METRIC")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE")},
                      {QStringLiteral("--strict"), QString()}};
    return syntax;
}
