// normalize and compare: data files read, normalised, aligned and ranked
// exactly as the application does for dropped files and downloaded works.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "comLib/textutil.h"
#include "elements/xraydata.h"
#include "spectrum/align.h"
#include "spectrum/compare.h"
#include "spectrum/filetext.h"
#include "spectrum/normalise.h"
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

// Reads --pre or --post LO:HI (eV relative to e0); false (after a message)
// on a usage error.
bool rangeOption(const QString &command, const QString &name, const QString &value, Options &o)
{
    const QStringList parts = value.split(QLatin1Char(':'));
    double from = 0.0;
    double to = 0.0;
    if (parts.size() != 2 || !toNumber(parts.at(0), from) || !toNumber(parts.at(1), to)) {
        err() << command << ": " << name << " needs LO:HI in eV relative to e0 (such as -150:-30), not '" << value
              << "'\n";
        return false;
    }
    if (!(from < to)) {
        err() << command << ": " << name << " " << value << ": LO must be below HI\n";
        return false;
    }
    if (name == QLatin1String("--pre")) {
        o.parameters.preFromEv = from;
        o.parameters.preToEv = to;
    } else {
        o.parameters.postFromEv = from;
        o.parameters.postToEv = to;
    }
    return true;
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
    } else if (name == QLatin1String("--normalisation")) {
        if (!choice(command, name, value,
                    {QStringLiteral("adaptive"), QStringLiteral("fallback"), QStringLiteral("strict")}, index))
            return false;
        const NormalisationMode modes[] = {NormalisationMode::Adaptive, NormalisationMode::ShortScanFallback,
                                           NormalisationMode::Standard};
        o.normalisation = modes[index];
    } else if (name == QLatin1String("--edge-naming")) {
        if (!choice(command, name, value, {QStringLiteral("preferred"), QStringLiteral("lowest")}, index))
            return false;
        o.naming = index == 0 ? EdgeNaming::Preferred : EdgeNaming::Lowest;
    } else if (name == QLatin1String("--element")) {
        const ElementRecord r = loadBuiltInXrayData().resolveTypedElement(value);
        if (r.name.isEmpty()) {
            err() << command << ": --element: '" << value << "' is not an element in the X-ray table\n";
            return false;
        }
        o.element = r.name;
    } else if (name == QLatin1String("--pre") || name == QLatin1String("--post")) {
        return rangeOption(command, name, value, o);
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
    } else if (name == QLatin1String("--e0")) {
        if (number <= 0) {
            err() << command << ": --e0 must be above 0 eV\n";
            return false;
        }
        o.parameters.e0Ev = number;
    } else if (name == QLatin1String("--step")) {
        if (number <= 0) {
            err() << command << ": --step must be above 0\n";
            return false;
        }
        o.parameters.edgeStep = number;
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

// The element and edge an XDI header names, as the table has them; a
// default entry when the header names none the table knows.
EdgeEntry headerEdge(const XafsSpectrum &s)
{
    const XrayDataTable &table = loadBuiltInXrayData();
    const ElementRecord r = table.resolveTypedElement(s.headerElement());
    const int slot = table.edgeIndex(s.headerEdge().trimmed().toUpper());
    if (r.name.isEmpty() || slot < 0 || !(r.edges.at(slot).energy > 0))
        return EdgeEntry();
    return r.edges.at(slot);
}

// Reads the file and sets its spectrum up, with the options' normalisation
// method and parameters, at one edge window: with --edge-energy that energy
// +-100 eV (the edge named after the tabulated edge there); else, when its
// XDI header names the element and edge (and no --element is given), that
// edge +-100 eV; otherwise the tabulated edge the steepest rise of the scan
// is named after (by --edge-naming, among --element's edges when given)
// +-100 eV, or the whole spectrum when none is near. One normalisation. An
// input opened with the others (a project's group) is set up as it was read.
void setUp(Input &in, const Options &o)
{
    if (in.opened && !in.error.isEmpty())
        return;
    const bool standardInput = in.path == QLatin1String("-");
    const QFileInfo info(in.path);
    if (!in.opened && !standardInput && !info.exists()) {
        in.error = QStringLiteral("no such file");
        return;
    }
    if (!in.opened && !standardInput && info.isDir()) {
        in.error = QStringLiteral("is a directory");
        return;
    }
    XafsSpectrum &s = in.spectrum;
    s.setColumnRule(o.columns);
    s.setNormalisationMode(o.normalisation);
    s.setNormalisationParameters(o.parameters);
    if (in.opened) {
        // read when the inputs were opened
    } else if (standardInput) {
        if (!readStandardInput(s, in.error))
            return;
    } else if (!s.readFile(in.path)) {
        in.error = !s.readProblem().isEmpty() ? s.readProblem()
            : info.isReadable()               ? QStringLiteral("no spectrum: fewer than two data lines")
                                              : QStringLiteral("cannot open the file");
        return;
    }
    in.read = true;
    const XrayDataTable &table = loadBuiltInXrayData();
    EdgeEntry named;
    double window = -1.0;
    if (o.hasEdge) {
        window = o.edgeEnergy;
        named = table.nameEdge(o.edgeEnergy, o.naming, o.element);
    } else {
        named = o.element.isEmpty() ? headerEdge(s) : EdgeEntry();
        if (!(named.energy > 0)) {
            const double estimate = o.parameters.hasE0() ? o.parameters.e0Ev : edgeEstimateEv(s);
            named = table.nameEdge(estimate, o.naming, o.element);
            if (!(named.energy > 0) && !o.element.isEmpty())
                in.problem = QStringLiteral("no tabulated edge of %1 within 100 eV of the edge found (%2 eV); the "
                                            "edge is not named")
                                 .arg(o.element, shortest(estimate));
        }
        if (named.energy > 0)
            window = 1000.0 * named.energy;
    }
    in.edge = named.label;
    s.setEdgeWindow(window, 100, 100);
    s.normaliseWithShift();
}

void reportError(const QString &command, const Input &in)
{
    err() << command << ": " << in.path << ": " << in.error << "\n";
}

// Names the problem of a file that was read but whose options could not all
// be honoured; true when there was one.
bool reportProblem(const QString &command, const Input &in)
{
    if (in.problem.isEmpty())
        return false;
    err() << command << ": " << in.path << ": " << in.problem << "\n";
    return true;
}

} // namespace

bool takeSpectrumOption(const QString &command, const QString &name, const QString &value, SpectrumOptions &o)
{
    if (name == QLatin1String("--align")) {
        o.methods.align = true;
        return true;
    }
    if (name == QLatin1String("--strict")) {
        o.normalisation = NormalisationMode::Standard;
        return true;
    }
    const bool word = name == QLatin1String("--write") || name == QLatin1String("--columns") ||
        name == QLatin1String("--align-method") || name == QLatin1String("--metric") ||
        name == QLatin1String("--normalisation") || name == QLatin1String("--edge-naming") ||
        name == QLatin1String("--element") || name == QLatin1String("--pre") || name == QLatin1String("--post");
    return word ? wordOption(command, name, value, o) : numberOption(command, name, value, o);
}

void setUpInput(SpectrumInput &in, const SpectrumOptions &o)
{
    setUp(in, o);
}

QStringList xdiFileNames(const std::vector<std::unique_ptr<SpectrumInput>> &inputs)
{
    QStringList bases;
    for (const auto &in : inputs)
        bases << in->fileName;
    return uniqueXdiNames(bases);
}

XdiFacts xdiFacts(const SpectrumInput &in)
{
    XdiFacts facts;
    facts.edge = takeItem(in.edge, facts.element).trimmed();
    facts.source = in.path == QLatin1String("-") ? QStringLiteral("standard input") : in.path;
    facts.creator = QStringLiteral("kestix-xafs/" KX_VERSION);
    return facts;
}

bool isNormalisationOption(const QString &name)
{
    for (const OptionSyntax &row : normalisationOptionRows())
        if (row.name == name)
            return true;
    return false;
}

QList<OptionSyntax> normalisationOptionRows()
{
    return {{QStringLiteral("--e0"), QStringLiteral("EV")},
            {QStringLiteral("--pre"), QStringLiteral("LO:HI")},
            {QStringLiteral("--post"), QStringLiteral("LO:HI")},
            {QStringLiteral("--step"), QStringLiteral("VALUE")},
            {QStringLiteral("--element"), QStringLiteral("SYM")},
            {QStringLiteral("--edge-naming"), QStringLiteral("RULE")},
            {QStringLiteral("--normalisation"), QStringLiteral("METHOD")},
            {QStringLiteral("--strict"), QString()}};
}

QString normalisationOptionSynopsis()
{
    return QStringLiteral("[--e0 EV] [--pre LO:HI] [--post LO:HI] [--step VALUE] [--element SYM]\n"
                          "[--edge-naming preferred|lowest] [--normalisation adaptive|fallback|strict] [--strict]");
}

QString normalisationOptionReference()
{
    return QStringLiteral("NORMALISATION OPTIONS as for normalize (--e0, --pre, --post,\n"
                          "--step, --element, --edge-naming, --normalisation, --strict).\n");
}

QString normalisationOptionHelp()
{
    return QStringLiteral(
        "Normalisation (--normalisation adaptive, the default): e0 is the first\n"
        "strong inflection of the rise (the first maximum of the smoothed\n"
        "derivative reaching 60 % of the largest within 100 eV of the edge);\n"
        "the pre-edge region ends 50 eV below e0 (up to 20 eV below when the scan\n"
        "starts late); each line is a Victoreen curve where 10 points or more\n"
        "over 100 eV or more determine it (its value at e0 no more than 3 times as\n"
        "uncertain as one point), else a straight line, else a level; the curve\n"
        "is (y - pre) / step below e0, (y - pre) / (post - pre) up to e0 + 150 eV\n"
        "and 1 + (y - post) / gap(e0 + 150 eV) beyond. --normalisation fallback:\n"
        "the standard method (steepest point, 50 eV gaps, Victoreen lines) with\n"
        "the short-scan lines where it cannot fit; strict (--strict): the\n"
        "standard method only.\n"
        "--e0 EV fixes e0 (shown energy), --pre and --post LO:HI the regions in\n"
        "eV relative to e0 (such as -150:-30 and 50:800), --step the edge step\n"
        "(the curve is then flattened with it); they apply to every file.\n"
        "Edges are named after the tabulated edge near the edge found: a K edge\n"
        "before an L3, L2, L1 edge, the nearer of two of a kind, within -(5 eV +\n"
        "0.1 %) to +(20 eV + 0.1 %) of it (--edge-naming lowest: the lowest edge\n"
        "within 20 eV); --element SYM names it after that element's nearest edge\n"
        "(within 100 eV) where two elements are near.\n");
}

bool readStandardInput(XafsSpectrum &s, QString &error)
{
    QByteArray bytes;
    if (!readInputFile(QStringLiteral("-"), bytes, error))
        return false;
    if (s.readData(fileBytesAsText(bytes), QStringLiteral("standard input")))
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
    std::vector<std::unique_ptr<Input>> inputs = openInputs(command, o.files);
    const QStringList written = o.writeDir.isEmpty() ? QStringList() : xdiFileNames(inputs);

    int rc = 0;
    int index = -1;
    out() << "file\tpoints\te0_eV\tpre_ok\tpost_ok\tnormalised\tedge\tmethod\tabsorption\tguard\treason\tpre_line"
             "\tpost_line\n";
    for (std::unique_ptr<Input> &input : inputs) {
        ++index;
        // Each input is let go once written, so that memory holds one at a time.
        const std::unique_ptr<Input> taken = std::move(input);
        Input &in = *taken;
        const QString &path = in.path;
        setUp(in, o);
        if (!in.read) {
            reportError(command, in);
            rc = 1;
            continue;
        }
        if (reportProblem(command, in))
            rc = 1;
        const XafsSpectrum &s = in.spectrum;
        const QString method = s.normalised ? normalisationMethodName(s.normalisationMethod()) : QString();
        // For a normalised spectrum the reason says why a line is not a
        // Victoreen curve (empty when both are); otherwise why it failed.
        const QString reason = s.normalised ? s.lineNotes() : normalisationProblemText(s.normalisationProblem());
        out() << path << '\t' << s.points.size() << '\t' << shortest(s.e0) << '\t' << yesNo(s.preOk) << '\t'
              << yesNo(s.postOk) << '\t' << yesNo(s.normalised) << '\t' << in.edge << '\t' << method << '\t'
              << tsvCell(s.columnChoice().description) << '\t'
              << (s.normalised ? flattenedSidesName(s.flattenedSides()) : QString()) << '\t' << reason << '\t'
              << (s.normalised ? s.preLine.formName() : QString()) << '\t'
              << (s.normalised ? s.postLine.formName() : QString()) << '\n';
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

    // inputs[0] is the target (the first group of a project named first).
    std::vector<std::unique_ptr<Input>> inputs = openInputs(command, o.files);
    if (inputs.size() < 2) {
        if (!inputs.empty() && !inputs.front()->error.isEmpty()) {
            reportError(command, *inputs.front());
            return 1;
        }
        err() << "compare: needs a target and at least one file\n";
        return 2;
    }
    for (auto &in : inputs)
        setUp(*in, o);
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
        if (reportProblem(command, *in))
            rc = 1;
        shown.append(&in->spectrum);
        shownInputs.append(in.get());
    }

    // The grid is centred on the target's edge as set up; without a named
    // edge, on the edge its normalisation found.
    const double edge = target.spectrum.edgeEnergy > 0 ? target.spectrum.edgeEnergy : target.spectrum.e0;
    const QList<double> grid = comparisonGrid(edge, o.before, o.after);
    QList<int> atBound;
    QList<QPair<int, QString>> notAligned;
    const SpectrumComparison c = alignAndCompare(shown, 0, o.methods, grid, &atBound, &notAligned);
    for (int position : std::as_const(atBound))
        err() << command << ": " << shownInputs.at(position)->path << ": the best shift is the bound of "
              << QString::number(o.methods.maxShiftEv) << " eV: likely no match\n";
    for (const auto &note : std::as_const(notAligned))
        err() << command << ": " << shownInputs.at(note.first)->path << ": " << note.second << "\n";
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
    syntax.synopsis = {QStringLiteral("normalize [--edge-energy EV] [--write DIR] [--columns labels|first-two]")};
    syntax.synopsis += normalisationOptionSynopsis().split(QLatin1Char('\n'));
    syntax.synopsis += QStringLiteral("FILE...");
    syntax.description = QStringLiteral("Reads each XAFS data file (9809 beamline format or plain\n"
                                        "columns) and normalises it once at its absorption edge: with\n"
                                        "--edge-energy within EV +-100 eV; else within +-100 eV of\n"
                                        "the element's edge its XDI header names; otherwise within\n"
                                        "+-100 eV of the tabulated edge the steepest rise of the scan is\n"
                                        "named after (the whole spectrum when none is near).\n"
                                        "FILE - reads standard input. An Athena project FILE.prj (gzip\n"
                                        "or plain) is each of its groups that holds mu(E), named\n"
                                        "FILE.prj:NAME; FILE.prj:NAME is the group NAME (its label,\n"
                                        "LABEL#2 for a repeated one); groups without mu(E) are named on\n"
                                        "standard error and skipped.\n"
                                        "file<TAB>points<TAB>e0_eV<TAB>pre_ok<TAB>post_ok<TAB>normalised\n"
                                        "<TAB>edge<TAB>method<TAB>absorption<TAB>guard<TAB>reason<TAB>pre_line\n"
                                        "<TAB>post_line (edge as \"Cu K\" or empty; method \"adaptive\",\n"
                                        "\"standard\" or \"short-scan\"; absorption what was read; guard\n"
                                        "\"none\" or, for the standard method (strict, fallback), the\n"
                                        "side flattened where the lines come within a quarter of the\n"
                                        "edge step: \"flattened below e0\", \"flattened above e0\",\n"
                                        "\"flattened on both sides\" (the adaptive curve needs no guard);\n"
                                        "reason why a file\n"
                                        "did not normalise, or why a line of a normalised one is not a\n"
                                        "Victoreen curve; pre_line and post_line \"victoreen\", \"line\" or\n"
                                        "\"level\"). A file that is no spectrum (binary, prose, decimal\n"
                                        "commas, damaged gzip) is named on standard error with the\n"
                                        "reason, and the exit code is 1. Gzip files, comma- and\n"
                                        "semicolon-separated columns and descending energies are read.\n"
                                        "--write DIR (created when missing) also writes each normalised\n"
                                        "spectrum as an XDI file DIR/<file name>.norm.xdi (\"stdin\" for\n"
                                        "-): energy in eV, the normalised curve and the absorption as\n"
                                        "read, every number in full precision, with Element.symbol,\n"
                                        "Element.edge and under Kestix. e0_eV, edge_step, pre_edge_eV,\n"
                                        "post_edge_eV (fitted regions), method, the line forms, the\n"
                                        "settings given (e0, regions, step) and shift_eV. Inputs\n"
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
                                        "A short scan whose lines cannot be fitted (or run together\n"
                                        "near the edge) is normalised by the short-scan method: lines\n"
                                        "15 eV below and 15 to 50 eV above the edge, straight or level.\n");
    syntax.description += normalisationOptionHelp();
    syntax.options = {{QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--write"), QStringLiteral("DIR")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE")}};
    syntax.options += normalisationOptionRows();
    return syntax;
}

CommandSyntax compareSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("compare");
    syntax.synopsis = {QStringLiteral("compare [--edge-energy EV] [--before 50] [--after 150] [--align]"),
                       QStringLiteral("[--align-method first-peak|derivative] [--max-shift 20] [--threshold 0.9]"),
                       QStringLiteral("[--metric angle|pearson] [--columns labels|first-two]")};
    syntax.synopsis += normalisationOptionSynopsis().split(QLatin1Char('\n'));
    syntax.synopsis += QStringLiteral("TARGET FILE...");
    syntax.description = QStringLiteral("Sets every file up as normalize does (- reads standard input;\n"
                                        "FILE.prj and FILE.prj:NAME are Athena project groups, the first\n"
                                        "group of a TARGET project the target) and ranks the FILEs\n"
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
                                        "(the target never moves; nothing moves when it has none). A\n"
                                        "file whose peak lies more than --max-shift eV (default 20)\n"
                                        "from the target's keeps its shift and is named on standard\n"
                                        "error (\"peak 4437.5 eV from the target's: not aligned\").\n"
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
    syntax.description += normalisationOptionHelp();
    syntax.options = {{QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--before"), QStringLiteral("EV")},
                      {QStringLiteral("--after"), QStringLiteral("EV")},
                      {QStringLiteral("--align"), QString()},
                      {QStringLiteral("--threshold"), QStringLiteral("VALUE")},
                      {QStringLiteral("--align-method"), QStringLiteral("METHOD")},
                      {QStringLiteral("--max-shift"), QStringLiteral("EV")},
                      {QStringLiteral("--metric"), QStringLiteral("METRIC")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE")}};
    syntax.options += normalisationOptionRows();
    return syntax;
}
