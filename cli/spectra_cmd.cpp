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

// The words --normalisation takes, in the order of the modes they name.
QStringList normalisationMethodWords()
{
    // The position of a word is its index into the modes array of wordOption, so "strict", at 2,
    // picks NormalisationMode::Standard. A word added here needs its mode at the same place there,
    // or the index runs past that array. The same list is offered as the choices of the option
    // table.
    return {QStringLiteral("adaptive"), QStringLiteral("fallback"), QStringLiteral("strict")};
}

// The words --edge-naming takes: preferred, lowest.
QStringList edgeNamingWords()
{
    // wordOption takes index 0 as Preferred and any other index as Lowest, so a third word needs a
    // new case there as well as its place in this list.
    return {QStringLiteral("preferred"), QStringLiteral("lowest")};
}

// The value of an option that names a choice; the usage error when it is
// none of `words`.
QString choice(const QString &name, const QString &value, const QStringList &words, int &index)
{
    // The match is exact and keeps case: "Angle" is refused where "angle" is taken. On a refusal
    // `index` is left at -1, so a caller has to return the error before it uses the index.
    index = int(words.indexOf(value));
    if (index >= 0)
        return QString();
    return QStringLiteral("%1 must be %2, not '%3'").arg(name, words.join(QLatin1String(" or ")), value);
}

// Reads --pre or --post LO:HI (eV relative to e0); the usage error, or an
// empty text.
QString rangeOption(const QString &name, const QString &value, Options &o)
{
    // "-150:-30" splits into "-150" and "-30". A value without a colon gives one part and "1:2:3"
    // gives three, and both are refused. The count is tested first, so that at(1) is not reached
    // on a list too short for it.
    const QStringList parts = value.split(QLatin1Char(':'));
    double from = 0.0;
    double to = 0.0;
    if (parts.size() != 2 || !toNumber(parts.at(0), from) || !toNumber(parts.at(1), to))
        return QStringLiteral("%1 needs LO:HI in eV relative to e0 (such as -150:-30), not '%2'").arg(name, value);
    // Written as a negation so that equal bounds are refused, and a NaN too, which a test for from
    // >= to would let pass.
    if (!(from < to))
        return QStringLiteral("%1 %2: LO must be below HI").arg(name, value);
    // wordOption calls this for --pre and --post only, so the other branch means --post. The
    // options are written after all the checks, and a refused range leaves the earlier region as
    // it was.
    if (name == QLatin1String("--pre")) {
        o.parameters.preFromEv = from;
        o.parameters.preToEv = to;
    } else {
        o.parameters.postFromEv = from;
        o.parameters.postToEv = to;
    }
    return QString();
}

// Reads an option that takes a word; the usage error, or an empty text.
QString wordOption(const QString &name, const QString &value, Options &o)
{
    int index = 0;
    if (name == QLatin1String("--columns")) {
        if (QString e = choice(name, value, {QStringLiteral("labels"), QStringLiteral("first-two")}, index);
            !e.isEmpty())
            return e;
        o.columns = index == 0 ? ColumnRule::Labels : ColumnRule::FirstTwo;
    } else if (name == QLatin1String("--align-method")) {
        if (QString e = choice(name, value, {QStringLiteral("first-peak"), QStringLiteral("derivative")}, index);
            !e.isEmpty())
            return e;
        // Choosing a method switches the alignment on by itself, so --align may be left out, and
        // the two options can stand in either order.
        o.methods.align = true;
        o.methods.alignMethod = index == 0 ? AlignMethod::FirstPeak : AlignMethod::Derivative;
    } else if (name == QLatin1String("--metric")) {
        if (QString e = choice(name, value, {QStringLiteral("angle"), QStringLiteral("pearson")}, index); !e.isEmpty())
            return e;
        o.methods.metric = index == 0 ? SimilarityMetric::Angle : SimilarityMetric::Pearson;
    } else if (name == QLatin1String("--normalisation")) {
        if (QString e = choice(name, value, normalisationMethodWords(), index); !e.isEmpty())
            return e;
        // Indexed by the position of the word in normalisationMethodWords: "adaptive" is 0,
        // "fallback" 1, "strict" 2. The two orders have to stay the same; nothing in the code
        // checks that they do.
        const NormalisationMode modes[] = {NormalisationMode::Adaptive, NormalisationMode::ShortScanFallback,
                                           NormalisationMode::Standard};
        o.normalisation = modes[index];
    } else if (name == QLatin1String("--edge-naming")) {
        if (QString e = choice(name, value, edgeNamingWords(), index); !e.isEmpty())
            return e;
        o.naming = index == 0 ? EdgeNaming::Preferred : EdgeNaming::Lowest;
    } else if (name == QLatin1String("--element")) {
        // The typed text is resolved through the table and the table's own name is stored, so that
        // later look-ups by o.element use one spelling. An empty name in the record means the text
        // was not recognised.
        const ElementRecord r = loadBuiltInXrayData().resolveTypedElement(value);
        if (r.name.isEmpty())
            return QStringLiteral("--element: '%1' is not an element in the X-ray table").arg(value);
        o.element = r.name;
    } else if (name == QLatin1String("--pre") || name == QLatin1String("--post")) {
        return rangeOption(name, value, o);
    } else {
        // What is left here is --write, because spectrumOptionError sends on only the names it
        // lists. An empty directory has to be an error: runNormalize reads an empty writeDir as
        // "write nothing", and the option would be dropped without a word.
        if (value.isEmpty())
            return QStringLiteral("--write needs a directory");
        o.writeDir = value;
    }
    return QString();
}

// Reads an option that takes a number; the usage error, or an empty text.
QString numberOption(const QString &name, const QString &value, Options &o)
{
    double number = 0.0;
    // The number is parsed before the name is looked at, so every option of this group gives the
    // same message for a text that is no number. The limits that belong to one option follow in
    // its own branch.
    if (!toNumber(value, number))
        return QStringLiteral("%1 needs a number, not '%2'").arg(name, value);
    if (name == QLatin1String("--edge-energy")) {
        if (number <= 0)
            return QStringLiteral("--edge-energy must be above 0 eV");
        // The energy comes with a flag of its own, which setUp tests first: a given edge energy
        // then goes before the XDI header and before the estimate from the scan.
        o.hasEdge = true;
        o.edgeEnergy = number;
    } else if (name == QLatin1String("--before")) {
        // --before and --after are distances from the edge, not energies. With an edge at 8979 eV,
        // 50 and 150 give a comparison window from 8929 to 9129 eV.
        o.before = number;
    } else if (name == QLatin1String("--after")) {
        o.after = number;
    } else if (name == QLatin1String("--threshold")) {
        o.methods.alignThreshold = number;
    } else if (name == QLatin1String("--e0")) {
        if (number <= 0)
            return QStringLiteral("--e0 must be above 0 eV");
        o.parameters.e0Ev = number;
    } else if (name == QLatin1String("--step")) {
        if (number <= 0)
            return QStringLiteral("--step must be above 0");
        o.parameters.edgeStep = number;
    } else if (name == QLatin1String("--max-shift")) {
        // The grid of compare has steps of 0.3 eV, or 0.25 eV at the least
        // where rounding far from zero changes them: a bound of 1000000 eV
        // stays within the steps the derivative alignment tries, and a wider
        // one, which would align nothing, is refused.
        constexpr double kWidestShiftEv = 1e6;
        // Checked when the program is built: 1000000 / 0.25 = 4000000 steps must fit
        // kMaxShiftSteps. Lowering that limit or raising the bound beyond it then stops the build,
        // not a run.
        static_assert(kWidestShiftEv / 0.25 <= kMaxShiftSteps, "the widest bound fits the alignment's steps");
        if (number < 0)
            return QStringLiteral("--max-shift must be 0 eV or more");
        if (number > kWidestShiftEv)
            return QStringLiteral("--max-shift must be 1000000 eV or less");
        o.methods.maxShiftEv = number;
    }
    return QString();
}

// Takes the parsed options into `o` and the operands as the files; the
// usage error when a value is wrong, else an empty text.
QString parseOptions(const ParsedArgs &parsed, Options &o)
{
    // The options are applied one after the other into the same `o`, so of two that set the same
    // field the later one holds, such as --strict after --normalisation fallback. The first error
    // ends the loop with `o` partly filled; the callers then return the usage error without using
    // it.
    for (const auto &g : parsed.given) {
        if (QString e = spectrumOptionError(g.first, g.second, o); !e.isEmpty())
            return e;
    }
    o.files = parsed.operands;
    return QString();
}

// The element and edge an XDI header names, as the table has them; a
// default entry when the header names none the table knows.
EdgeEntry headerEdge(const XafsSpectrum &s)
{
    const XrayDataTable &table = loadBuiltInXrayData();
    const ElementRecord r = table.resolveTypedElement(s.headerElement());
    // The header's edge is trimmed and put in capitals before the look-up, so " l3 " is looked up
    // as "L3". A negative slot means that the table has no such edge.
    const int slot = table.edgeIndex(s.headerEdge().trimmed().toUpper());
    // The order of the tests matters: edges.at(slot) is reached only for a known element and a
    // slot that is not negative. The last test drops an edge without a positive energy, so a
    // caller can take energy > 0 as the sign of a usable entry.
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
    // An input that already failed when it was opened keeps its error and is not marked as read
    // here. The callers look at `read` and report that error, so it must not be replaced by a
    // later one.
    if (in.opened && !in.error.isEmpty())
        return;
    XafsSpectrum &s = in.spectrum;
    // The settings go onto the spectrum before the data are read and before normaliseWithShift at
    // the end, which is the one normalisation made here. A setting made after that call would not
    // show in the curve.
    s.setColumnRule(o.columns);
    s.setNormalisationMode(o.normalisation);
    s.setNormalisationParameters(o.parameters);
    // A project's group was read when the inputs were opened.
    if (!in.opened) {
        QByteArray bytes;
        if (!readInputFile(in.path, bytes, in.error))
            return;
        // The text is made from the bytes once and used twice, for the spectrum and for the
        // metadata, so both come from the same content.
        const QByteArray text = dataFileText(bytes);
        if (!s.readData(text, in.path == QLatin1String("-") ? QStringLiteral("standard input") : in.path)) {
            // The spectrum's own reason is preferred, and a general one stands in when it gives
            // none. The error is therefore not empty on this path, which matters because the
            // callers print it as the whole explanation.
            in.error = !s.readProblem().isEmpty() ? s.readProblem() : QStringLiteral("no spectrum read");
            return;
        }
        in.metadata = dataFileMetadata(text);
    }
    // From here on the file counts as read. An edge that cannot be named below goes into
    // `problem`, not `error`, so the file still gets its row and its place in the comparison.
    in.read = true;
    const XrayDataTable &table = loadBuiltInXrayData();
    EdgeEntry named;
    // A negative energy stands for "no edge": it is still passed to setEdgeWindow when nothing
    // below names an edge, and the whole spectrum is then used.
    double window = -1.0;
    if (o.hasEdge) {
        // The window is centred on the energy given, not on the tabulated edge, which here
        // supplies only the label. --edge-energy 8985 gives 8885 to 9085 eV whatever energy the
        // table has for the edge it is named after.
        window = o.edgeEnergy;
        named = table.nameEdge(o.edgeEnergy, o.naming, o.element);
    } else {
        // With --element the header is passed over, so that the user's element decides even where
        // the file names another one.
        named = o.element.isEmpty() ? headerEdge(s) : EdgeEntry();
        if (!(named.energy > 0)) {
            // An e0 fixed with --e0 takes the place of the estimate from the scan, so the edge is
            // named near the energy the user fixed and not near some other steep rise.
            const double estimate = o.parameters.hasE0() ? o.parameters.e0Ev : edgeEstimateEv(s);
            named = table.nameEdge(estimate, o.naming, o.element);
            // Only a wish that could not be met is a problem. Without --element an unnamed edge is
            // an ordinary result: the label stays empty and the whole spectrum is used, with no
            // message and no change of the exit code.
            if (!(named.energy > 0) && !o.element.isEmpty())
                in.problem = QStringLiteral("no tabulated edge of %1 within 100 eV of the edge found (%2 eV); the "
                                            "edge is not named")
                                 .arg(o.element, shortest(estimate));
        }
        // The table holds its energies in keV while the window is in eV: an entry of 8.979 gives a
        // window centred on 8979 eV.
        if (named.energy > 0)
            window = 1000.0 * named.energy;
    }
    in.edge = named.label;
    // The window has to be set before the normalisation, which looks for the edge inside it. The
    // two values of 100 are the reach in eV below and above the centre.
    s.setEdgeWindow(window, 100, 100);
    s.normaliseWithShift();
}

void reportError(const QString &command, const Input &in)
{
    diagnose(command, in.path, in.error);
}

// Names the problem of a file that was read but whose options could not all
// be honoured; true when there was one.
bool reportProblem(const QString &command, const Input &in)
{
    if (in.problem.isEmpty())
        return false;
    diagnose(command, in.path, in.problem);
    return true;
}

} // namespace

// Both command tables offer these words as the choices of --columns. wordOption spells the same
// two words itself, so a change here has to be made there too.
QStringList columnRules()
{
    return {QStringLiteral("labels"), QStringLiteral("first-two")};
}

// The one place where an option's name and value are turned into settings: parseOptions and
// takeSpectrumOption both go through it. It prints nothing and returns the usage error as text,
// empty when the value was taken, so each caller decides how to report it. The two flags handled
// first ignore their value.
QString spectrumOptionError(const QString &name, const QString &value, SpectrumOptions &o)
{
    if (name == QLatin1String("--align")) {
        o.methods.align = true;
        return QString();
    }
    if (name == QLatin1String("--strict")) {
        // The same setting as --normalisation strict. Both write one field, so whichever is
        // applied last decides.
        o.normalisation = NormalisationMode::Standard;
        return QString();
    }
    // A name missing from this list is read as a number. A new option that takes a word needs an
    // entry here and a branch in wordOption; with the entry alone it would end in the last branch
    // there and set the output folder.
    const bool word = name == QLatin1String("--write") || name == QLatin1String("--columns") ||
        name == QLatin1String("--align-method") || name == QLatin1String("--metric") ||
        name == QLatin1String("--normalisation") || name == QLatin1String("--edge-naming") ||
        name == QLatin1String("--element") || name == QLatin1String("--pre") || name == QLatin1String("--post");
    return word ? wordOption(name, value, o) : numberOption(name, value, o);
}

// For callers that read their options one at a time: the error is printed here and only success or
// failure is returned. The command is looked up by name so that its syntax can be shown with the
// error; a name without an entry gets the plain message instead.
bool takeSpectrumOption(const QString &command, const QString &name, const QString &value, SpectrumOptions &o)
{
    const QString error = spectrumOptionError(name, value, o);
    if (error.isEmpty())
        return true;
    const CommandEntry *entry = findCommand(command);
    if (entry)
        usageError(entry->syntax(), error);
    else
        diagnose(command, error);
    return false;
}

XdiFacts xdiFactsOf(const SpectrumInput &in, const QString &command)
{
    XdiFacts facts;
    // The label holds both parts, such as "Cu K": takeItem puts the first into facts.element and
    // hands back the rest, which is trimmed to "K". With an unnamed edge the label is empty, and
    // there is nothing to split.
    facts.edge = takeItem(in.edge, facts.element).trimmed();
    // A bare "-" would say little as the source in a written file, so standard input gets the name
    // inputFileName has for it. Other inputs keep the path as it was named.
    facts.source = in.path == QLatin1String("-") ? inputFileName(in.path) : in.path;
    facts.creator = QStringLiteral("kestix-xafs %1").arg(command);
    facts.metadata = in.metadata;
    return facts;
}

bool prepareOutputFolder(const QString &command, const QString &dir)
{
    // A plain file of that name is tested for separately so that the message can say what is in
    // the way; mkpath alone would only report that it failed.
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        diagnose(command, dir, QStringLiteral("not a folder: the files cannot be written into it"));
        return false;
    }
    // mkpath also makes missing parent folders and succeeds when the folder is already there, so a
    // second run into the same folder is no error.
    if (!QDir().mkpath(dir)) {
        diagnose(command, dir, QStringLiteral("cannot create the folder"));
        return false;
    }
    return true;
}

// Gives code outside this file the same set-up that normalize and compare use, since setUp itself
// is local to it. Failures come back in in.error and in.problem and are not printed here.
void setUpInput(SpectrumInput &in, const SpectrumOptions &o)
{
    setUp(in, o);
}

// Name i belongs to input i. All names are made in one call because a repeated one can only be
// told apart when the whole list is known. Each pointer is dereferenced, so this has to run before
// runNormalize begins to move the inputs out of the vector.
QStringList xdiFileNames(const std::vector<std::unique_ptr<SpectrumInput>> &inputs)
{
    QStringList bases;
    for (const auto &in : inputs)
        bases << in->fileName;
    return uniqueXdiNames(bases);
}

// Searches the rows of the option table, so an option added there is recognised here without a
// second list to keep.
bool isNormalisationOption(const QString &name)
{
    for (const OptionSyntax &row : normalisationOptionRows())
        if (row.name == name)
            return true;
    return false;
}

// Each row gives the name, the placeholder of the value, the permitted words if there is a fixed
// set, and the help text. An empty placeholder, as for --strict, marks a flag. Both commands
// append these rows to their own options, so a new row also needs its handling in
// spectrumOptionError and a mention in the synopsis and the reference text.
QList<OptionSyntax> normalisationOptionRows()
{
    return {{QStringLiteral("--e0"), QStringLiteral("EV"), {}, QStringLiteral("e0 fixed at EV (shown energy), eV")},
            {QStringLiteral("--pre"),
             QStringLiteral("LO:HI"),
             {},
             QStringLiteral("the pre-edge region, eV relative to e0 (such as -150:-30)")},
            {QStringLiteral("--post"),
             QStringLiteral("LO:HI"),
             {},
             QStringLiteral("the post-edge region, eV relative to e0 (such as 50:800)")},
            {QStringLiteral("--step"),
             QStringLiteral("VALUE"),
             {},
             QStringLiteral("a fixed edge step (the curve is then flattened with it)")},
            {QStringLiteral("--element"),
             QStringLiteral("SYM"),
             {},
             QStringLiteral("the edge named after that element's nearest edge (within 100 eV)")},
            {QStringLiteral("--edge-naming"), QStringLiteral("RULE"), edgeNamingWords(),
             QStringLiteral("which tabulated edge near the edge found names it (default preferred)")},
            {QStringLiteral("--normalisation"), QStringLiteral("METHOD"), normalisationMethodWords(),
             QStringLiteral("the normalisation method (default adaptive)")},
            {QStringLiteral("--strict"),
             QString(),
             {},
             QStringLiteral("the standard method only (--normalisation strict)")}};
}

// The line break is a separator as well as layout: normalizeSyntax and compareSyntax split the
// text there and add each part as a synopsis line of its own.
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
    // The last two formulas meet at e0 + 150 eV, so the curve has no step there: with pre 1.0,
    // post 2.0 and y 1.9 the first gives 0.9 / 1.0 = 0.9 and the second 1 + (-0.1) / 1.0 = 0.9.
    // For the naming limits, 0.1 % of 9000 eV is 9 eV, which makes them -14 to +29 eV. These
    // numbers are plain text and have to be changed by hand together with the code that uses them.
    return QStringLiteral("Normalisation (--normalisation adaptive, the default): e0 is the first\n"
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
                          "(within 100 eV) where two elements are near; a file whose --element\n"
                          "has no edge there is named on standard error (exit 1).\n");
}

// Only reads: no edge window is set and nothing is normalised, which is left to the caller. On
// false, `error` holds either what readInputFile put there, the spectrum's own reason or the
// general text below.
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
    // A result of 0 or more is an exit code and ends the run here; a negative one means that the
    // command should go on with the parsed arguments.
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    Options o;
    if (const QString e = parseOptions(parsed, o); !e.isEmpty())
        return usageError(syntax, e);
    if (o.files.isEmpty())
        return usageError(syntax, QStringLiteral("no input file"));
    // The folder is prepared before the inputs are opened, so that a wrong path ends the run at
    // once and not after the files have been worked through.
    if (!o.writeDir.isEmpty() && !prepareOutputFolder(command, o.writeDir))
        return kExitFailed;
    std::vector<std::unique_ptr<Input>> inputs = openInputs(command, o.files);
    // The names are fixed for all inputs beforehand, including those that will fail later. With
    // a/s.dat and b/s.dat the second is written as s.dat-2.norm.xdi even when the first does not
    // normalise, so a name does not depend on how the other files fare.
    const QStringList written = o.writeDir.isEmpty() ? QStringList() : xdiFileNames(inputs);

    int rc = kExitDone;
    int index = -1;
    TableWriter table(syntax.columns, parsed.table);
    for (std::unique_ptr<Input> &input : inputs) {
        // Counted up before anything can skip to the next file, which keeps the index in step with
        // `written` on every path. This is why it starts at -1.
        ++index;
        // Each input is let go once written, so that memory holds one at a time.
        const std::unique_ptr<Input> taken = std::move(input);
        Input &in = *taken;
        const QString &path = in.path;
        setUp(in, o);
        // A file that could not be read gets a message but no row, and the run goes on with the
        // next one. One bad file changes the exit code, not the results of the others.
        if (!in.read) {
            reportError(command, in);
            rc = kExitFailed;
            continue;
        }
        if (reportProblem(command, in))
            rc = kExitFailed;
        const XafsSpectrum &s = in.spectrum;
        const QString problem = s.normalised ? QString() : normalisationProblemText(s.normalisationProblem());
        // For a normalised spectrum the reason says why a line is not a
        // Victoreen curve (empty when both are); otherwise why it failed.
        const QString reason = s.normalised ? s.lineNotes() : problem;
        // The cells have to follow the order of syntax.columns as normalizeSyntax lists them. The
        // row is written before the test for a failed normalisation, so such a file still appears,
        // with its reason and with method, guard and line forms empty.
        table.row({Cell::text(path), Cell::integer(s.points.size()), Cell::number(s.e0), Cell::boolean(s.preOk),
                   Cell::boolean(s.postOk), Cell::boolean(s.normalised), Cell::text(in.edge),
                   Cell::text(s.normalised ? normalisationMethodName(s.normalisationMethod()) : QString()),
                   Cell::text(s.columnChoice().description),
                   Cell::text(s.normalised ? flattenedSidesName(s.flattenedSides()) : QString()), Cell::text(reason),
                   Cell::text(s.normalised ? s.preLine.formName() : QString()),
                   Cell::text(s.normalised ? s.postLine.formName() : QString())});
        if (!s.normalised) {
            diagnose(command, path,
                     QStringLiteral("not normalised: %1%2")
                         .arg(problem, o.writeDir.isEmpty() ? QString() : QStringLiteral("; no curve written")));
            rc = kExitFailed;
            continue;
        }
        if (o.writeDir.isEmpty())
            continue;
        // The list of names is filled only when a directory was given, so at(index) must stay
        // behind the test above.
        const QString target = QDir(o.writeDir).filePath(written.at(index));
        QString why;
        // A failed write is reported under the target's path, not the input's, and the remaining
        // files are still processed and written.
        if (!saveNormalisedXdi(target, s, xdiFactsOf(in, command), &why)) {
            diagnose(command, target, QStringLiteral("cannot write: %1").arg(reasonText(why)));
            rc = kExitFailed;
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
    if (const QString e = parseOptions(parsed, o); !e.isEmpty())
        return usageError(syntax, e);

    // inputs[0] is the target (the first group of a project named first).
    std::vector<std::unique_ptr<Input>> inputs = openInputs(command, o.files);
    // Counted after opening, because one project file can supply several inputs: a project with
    // two groups is enough by itself. When the only input failed to open, its own error is shown,
    // which says more than a usage message.
    if (inputs.size() < 2) {
        if (!inputs.empty() && !inputs.front()->error.isEmpty()) {
            reportError(command, *inputs.front());
            return kExitFailed;
        }
        return usageError(syntax, QStringLiteral("needs a target and at least one file"));
    }
    // All inputs are set up and kept until the end, unlike in runNormalize, because the comparison
    // works on pointers into them. The vector must outlive `shown` and `shownInputs`.
    for (auto &in : inputs)
        setUp(*in, o);
    Input &target = *inputs.front();
    if (!target.read) {
        reportError(command, target);
        return kExitFailed;
    }
    if (!target.spectrum.normalised) {
        diagnose(command, target.path, QStringLiteral("the target does not normalise"));
        return kExitFailed;
    }

    int rc = kExitDone;
    // These two lists run in parallel and leave out the files that were not read, so a position in
    // them is not a position in `inputs`. With a target, an unreadable A and a readable B, B is at
    // 1 here and at 2 in `inputs`. The target was found readable above, so it is at 0.
    QList<XafsSpectrum *> shown;
    QList<Input *> shownInputs;
    for (auto &in : inputs) {
        if (!in->read) {
            reportError(command, *in);
            rc = kExitFailed;
            continue;
        }
        if (reportProblem(command, *in))
            rc = kExitFailed;
        // A file that was read but did not normalise is added as well; the comparison passes it
        // over and gives the reason for its row.
        shown.append(&in->spectrum);
        shownInputs.append(in.get());
    }

    // The grid is centred on the target's edge as set up; without a named
    // edge, on the edge its normalisation found.
    const double edge = target.spectrum.edgeEnergy > 0 ? target.spectrum.edgeEnergy : target.spectrum.e0;
    // With an edge at 8979 eV, 50 before and 150 after, the grid covers 200 eV, about 667 steps of
    // 0.3 eV.
    const QList<double> grid = comparisonGrid(edge, o.before, o.after);
    const QString window =
        QStringLiteral("(grid %1 to %2 eV)").arg(shortest(edge - o.before), shortest(edge + o.after));
    QList<int> atBound;
    QList<QPair<int, QString>> notAligned;
    // The 0 is the target's place in `shown`. The spectra are passed as pointers because the
    // alignment shifts them, and the table below reads each shift from dx, so it has to be written
    // after this call. The positions in both note lists refer to `shown` too.
    const SpectrumComparison c = alignAndCompare(shown, 0, o.methods, grid, &atBound, &notAligned);
    // as_const keeps the loop from detaching the Qt list. A best shift at the bound, like a file
    // left unaligned below, is only a remark: it does not change the exit code, and the file can
    // still be ranked.
    for (int position : std::as_const(atBound))
        diagnose(command, shownInputs.at(position)->path,
                 QStringLiteral("the best shift is the bound of %1 eV: likely no match")
                     .arg(QString::number(o.methods.maxShiftEv)));
    for (const auto &note : std::as_const(notAligned))
        diagnose(command, shownInputs.at(note.first)->path, note.second);
    // The three target failures are dealt with before the table is begun, so a run without a
    // usable target prints messages and no rows.
    if (c.status == SpectrumComparison::TargetNotNormalised) {
        diagnose(command, target.path, QStringLiteral("the target does not normalise"));
        return kExitFailed;
    }
    if (c.status == SpectrumComparison::TargetOutsideWindow) {
        diagnose(command, target.path,
                 QStringLiteral("the target has no data in the comparison window %1").arg(window));
        return kExitFailed;
    }
    if (c.status == SpectrumComparison::TargetNormAbnormal) {
        diagnose(command, target.path,
                 QStringLiteral("norm of the target on the grid is abnormal: %1 %2")
                     .arg(QString::number(c.targetNorm), window));
        return kExitFailed;
    }

    TableWriter table(syntax.columns, parsed.table);
    int rank = 0;
    // The ranking arrives in its final order, and the rank is simply the running number from 1;
    // equal angles still get different ranks.
    for (const SpectrumRank &r : c.ranking) {
        const Input *in = shownInputs.at(r.position);
        table.row({Cell::integer(++rank), Cell::number(r.angle), Cell::number(in->spectrum.dx), Cell::text(in->path),
                   Cell::text(QStringLiteral("ranked"))});
    }
    // Skipped files follow the ranked ones. Their rank and angle are empty cells, not zeros, since
    // an angle of 0 would mean the same shape as the target.
    for (const RankSkip &s : c.skipped) {
        const Input *in = shownInputs.at(s.position);
        const QString reason = rankSkipText(s, c.targetPoints);
        table.row({Cell(), Cell(), Cell::number(in->spectrum.dx), Cell::text(in->path), Cell::text(reason)});
        // A file that does not cover the window is an answer; one that could
        // not be measured at all is a failed input.
        if (s.reason != RankSkip::OutsideWindow) {
            diagnose(command, in->path, QStringLiteral("not ranked: %1").arg(reason));
            rc = kExitFailed;
        }
    }
    // Files that were not read are missing from `shown`, so neither loop above has given them a
    // row. They were already reported and the exit code set, so only the row is added. The loop
    // starts at 1 because the target is known to have been read.
    for (size_t i = 1; i < inputs.size(); ++i) {
        const Input &in = *inputs[i];
        if (!in.read)
            table.row({Cell(), Cell(), Cell(), Cell::text(in.path), Cell::text(in.error)});
    }
    return rc;
}

CommandSyntax normalizeSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("normalize");
    syntax.summary = QStringLiteral("read XAFS data files and normalise them at their edge");
    syntax.synopsis = {QStringLiteral("normalize [--edge-energy EV] [--write DIR] [--columns labels|first-two]")};
    // The shared options go between the command's own options and the operands, one synopsis line
    // for each part.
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
                                        "One row per file read; a file that is no spectrum (binary,\n"
                                        "prose, decimal commas, damaged gzip) or that does not normalise\n"
                                        "is named on standard error with the reason (exit 1). Gzip\n"
                                        "files, comma- and semicolon-separated columns and descending\n"
                                        "energies are read.\n"
                                        "--write DIR (created when missing) also writes each normalised\n"
                                        "spectrum as an XDI file DIR/<file name>.norm.xdi (\"stdin\" for\n"
                                        "-): energy in eV, the normalised curve and the absorption as\n"
                                        "read (normtrans/mutrans, normfluor/mufluor when the file says\n"
                                        "how it was measured, else norm/mu), every number in full\n"
                                        "precision, with Element.symbol, Element.edge, the input's own\n"
                                        "Mono, Facility, Beamline, Sample, Scan and Detector fields and\n"
                                        "under kestixXAFS. program, source, e0_eV (on the energies of\n"
                                        "column 1), edge_step, pre_edge_eV, post_edge_eV (fitted\n"
                                        "regions), method, pre_edge_line and post_edge_line (their\n"
                                        "forms), the settings given (e0_set_eV, pre_edge_set_eV,\n"
                                        "post_edge_set_eV, edge_step_set), shift_eV and, for a\n"
                                        "calibrated spectrum, calibration_shift_eV. Inputs that share a\n"
                                        "file name (a/s.dat, b/s.dat) are never written to one file: the\n"
                                        "second is s.dat-2.norm.xdi, the third -3, in the order given.\n"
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
                      {QStringLiteral("--columns"), QStringLiteral("RULE"), columnRules()}};
    syntax.options += normalisationOptionRows();
    // This order is that of the cells runNormalize writes for each row; a column added or moved
    // here needs the same change there.
    syntax.columns = {
        {QStringLiteral("file"), QStringLiteral("the file as named (- for standard input)")},
        {QStringLiteral("points"), QStringLiteral("points read")},
        {QStringLiteral("e0_eV"), QStringLiteral("edge found by the last line fit, eV")},
        {QStringLiteral("pre_ok"), QStringLiteral("the pre-edge line was fitted (true/false)")},
        {QStringLiteral("post_ok"), QStringLiteral("the post-edge line was fitted (true/false)")},
        {QStringLiteral("normalised"), QStringLiteral("the spectrum is normalised (true/false)")},
        {QStringLiteral("edge"), QStringLiteral("element and edge (Cu K), or empty")},
        {QStringLiteral("method"), QStringLiteral("adaptive, standard or short-scan; empty when not normalised")},
        {QStringLiteral("absorption"),
         QStringLiteral("what was read as absorption (mutrans (column 2), 9809 channels)")},
        {QStringLiteral("guard"),
         QStringLiteral("none, or (standard method) the side flattened where the lines come within a quarter of "
                        "the edge step")},
        {QStringLiteral("reason"),
         QStringLiteral("why the file did not normalise, or why a line of a normalised one is not a Victoreen "
                        "curve; empty otherwise")},
        {QStringLiteral("pre_line"), QStringLiteral("the pre-edge line's form: victoreen, line or level")},
        {QStringLiteral("post_line"), QStringLiteral("the post-edge line's form: victoreen, line or level")}};
    return syntax;
}

CommandSyntax compareSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("compare");
    syntax.summary = QStringLiteral("rank files by their similarity to a target");
    // The defaults shown here, such as 50, 150 and 0.9, are text for the reader. The values in
    // force are those SpectrumOptions starts with, so the two have to be kept alike.
    syntax.synopsis = {QStringLiteral("compare [--edge-energy EV] [--before 50] [--after 150] [--align]"),
                       QStringLiteral("[--align-method first-peak|derivative] [--max-shift 20] [--threshold 0.9]"),
                       QStringLiteral("[--metric angle|pearson] [--columns labels|first-two]")};
    syntax.synopsis += normalisationOptionSynopsis().split(QLatin1Char('\n'));
    syntax.synopsis += QStringLiteral("TARGET FILE...");
    // For the least overlap, 34 points are 33 steps of 0.3 eV, or 9.9 eV. The quarter is the
    // stricter limit once the target has data at more than 136 points: with 668 points a file
    // needs 167.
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
                                        "Ranked files come first (status \"ranked\"); files that could\n"
                                        "not be ranked follow with empty rank and angle and the reason\n"
                                        "as status. One that does not cover the window (\"no data in the\n"
                                        "comparison window\", \"too little data ...\") is an answer; one\n"
                                        "that cannot be read, does not normalise or has an abnormal norm\n"
                                        "is also named on standard error (exit 1).\n");
    syntax.description += normalisationOptionHelp();
    // --align has no placeholder and so takes no value, while the options with a list of words are
    // limited to that list. The words repeat those wordOption accepts and have to change together
    // with them.
    syntax.options = {
        {QStringLiteral("--edge-energy"), QStringLiteral("EV")},
        {QStringLiteral("--before"), QStringLiteral("EV")},
        {QStringLiteral("--after"), QStringLiteral("EV")},
        {QStringLiteral("--align"), QString()},
        {QStringLiteral("--threshold"), QStringLiteral("VALUE")},
        {QStringLiteral("--align-method"),
         QStringLiteral("METHOD"),
         {QStringLiteral("first-peak"), QStringLiteral("derivative")}},
        {QStringLiteral("--max-shift"), QStringLiteral("EV")},
        {QStringLiteral("--metric"), QStringLiteral("METRIC"), {QStringLiteral("angle"), QStringLiteral("pearson")}},
        {QStringLiteral("--columns"), QStringLiteral("RULE"), columnRules()}};
    syntax.options += normalisationOptionRows();
    // Three kinds of row are written under these headings in runCompare: ranked, skipped and not
    // read. Each fills all five cells in this order, so a new column has to be added to all three.
    syntax.columns = {{QStringLiteral("rank"), QStringLiteral("1 for the most similar; empty when not ranked")},
                      {QStringLiteral("angle_deg"), QStringLiteral("angle to the target, degrees (0: same shape)")},
                      {QStringLiteral("shift_eV"), QStringLiteral("energy shift applied by the alignment, eV")},
                      {QStringLiteral("file"), QStringLiteral("the file as named")},
                      {QStringLiteral("status"), QStringLiteral("ranked, or why the file has no rank")}};
    return syntax;
}
