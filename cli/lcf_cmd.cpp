// lcf: a sample fitted as a linear combination of reference spectra, every
// combination of 1 .. K references tried and ranked (spectrum/lcf.h), the
// files read and normalised as normalize and compare read them.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "spectrum/lcf.h"
#include "spectrum/lcfxdi.h"
#include "spectrum/spectrum.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <vector>

namespace {

// Everything one lcf run is told. parseLcfOptions fills it from the command line: settings goes to
// fitLibrary as it is, spectra to setUpInput for the sample and the references alike, and the rest
// steers what runLcf prints and writes. The initial values stand for options that were not given.
struct LcfOptions
{
    SpectrumOptions spectra; // how the files are set up: --edge-energy, --columns, the normalisation options
    LcfSettings settings;
    // Number of ranked fits to print and, with --write, to save. parseLcfOptions copies it into
    // settings.keptFits, so the two stay equal through the fit.
    int top = 1;
    bool report = false; // --report: the library report after the fits
    // Empty means that no curve files are written; --write with an empty value is refused so that
    // this meaning stays clear.
    QString writeDir;
    // Operands in the order typed. The order matters, because the first one opened becomes the
    // sample and what follows it the references.
    QStringList files;
};

using LcfInput = SpectrumInput;

// Handles the options whose value is a number. The text is converted once at the top, then the
// name picks the range check and the field. Nothing is stored until the check for that option has
// passed, and false means that the usage message is already out.
bool lcfNumberOption(const QString &name, const QString &value, LcfOptions &o)
{
    double number = 0.0;
    if (!toNumber(value, number)) {
        usageError(lcfSyntax(), QStringLiteral("%1 needs a number, not '%2'").arg(name, value));
        return false;
    }
    // Shared check for counts. The range is tested before the cast, so int(number) cannot
    // overflow, and a NaN fails because it is unequal to its own floor. With limits 1 and 1000000,
    // 2.5 and 0 are refused and 3 is stored as 3.
    const auto whole = [&](int low, int high, int &into) {
        if (number != std::floor(number) || number < low || number > high) {
            usageError(lcfSyntax(),
                       QStringLiteral("%1 must be a whole number from %2 to %3").arg(name).arg(low).arg(high));
            return false;
        }
        into = int(number);
        return true;
    };
    if (name == QLatin1String("--edge-energy")) {
        if (number <= 0) {
            usageError(lcfSyntax(), QStringLiteral("--edge-energy must be above 0 eV"));
            return false;
        }
        // The flag is set together with the value, so that an edge named by the user can be told
        // from one that was not given.
        o.spectra.hasEdge = true;
        o.spectra.edgeEnergy = number;
    } else if (name == QLatin1String("--fit-from")) {
        o.settings.fitFrom = number;
    } else if (name == QLatin1String("--fit-to")) {
        o.settings.fitTo = number;
    } else if (name == QLatin1String("--max-shift")) {
        // The bound is a distance, hence no negative values. 0 is allowed and, as the help text
        // says, means that no shift is fitted at all.
        if (number < 0 || number > 100) {
            usageError(lcfSyntax(), QStringLiteral("--max-shift must be from 0 to 100 eV"));
            return false;
        }
        o.settings.maxShift = number;
    } else if (name == QLatin1String("--calibration-shift")) {
        if (number < 0 || number > 100) {
            usageError(lcfSyntax(), QStringLiteral("--calibration-shift must be from 0 to 100 eV"));
            return false;
        }
        o.settings.calibrationShift = number;
    } else if (name == QLatin1String("--max-components")) {
        // The upper limit is the library's own constant, so a change there carries over to this
        // check and its message without an edit here.
        return whole(1, kLcfMaxComponents, o.settings.maxComponents);
    } else if (name == QLatin1String("--top")) {
        return whole(1, 1000000, o.top);
    }
    return true;
}

// Takes the parsed options; the operands are the files. False (after a
// message) on a usage error.
bool parseLcfOptions(const ParsedArgs &parsed, LcfOptions &o)
{
    // Options are applied in the order given, so a repeated one overwrites the earlier value:
    // --top 5 --top 2 leaves top at 2. Switches and options with text values are matched first,
    // because whatever is left over goes to lcfNumberOption, which would refuse a value that is
    // not a number.
    for (const auto &option : parsed.given) {
        const QString &name = option.first;
        const QString &value = option.second;
        if (name == QLatin1String("--free-sum")) {
            o.settings.sumToOne = false;
        } else if (isNormalisationOption(name)) {
            if (!takeSpectrumOption(QStringLiteral("lcf"), name, value, o.spectra))
                return false;
        } else if (name == QLatin1String("--shift-per-reference")) {
            o.settings.shiftPerReference = true;
        } else if (name == QLatin1String("--report")) {
            o.report = true;
        } else if (name == QLatin1String("--no-groups")) {
            o.settings.groupReferences = false;
        } else if (name == QLatin1String("--errors")) {
            if (value != QLatin1String("correlation") && value != QLatin1String("spacing")) {
                usageError(lcfSyntax(), QStringLiteral("--errors must be correlation or spacing, not '%1'").arg(value));
                return false;
            }
            // Only the two accepted words reach this line, so anything other than spacing must be
            // correlation. A third method needs both the check above and this choice changed.
            o.settings.errors =
                value == QLatin1String("spacing") ? LcfErrorMethod::Spacing : LcfErrorMethod::Correlation;
        } else if (name == QLatin1String("--write")) {
            if (value.isEmpty()) {
                usageError(lcfSyntax(), QStringLiteral("--write needs a directory"));
                return false;
            }
            o.writeDir = value;
        } else if (name == QLatin1String("--columns")) {
            if (value != QLatin1String("labels") && value != QLatin1String("first-two")) {
                usageError(lcfSyntax(), QStringLiteral("--columns must be labels or first-two, not '%1'").arg(value));
                return false;
            }
            o.spectra.columns = value == QLatin1String("labels") ? ColumnRule::Labels : ColumnRule::FirstTwo;
        } else if (!lcfNumberOption(name, value, o)) {
            return false;
        }
    }
    o.files = parsed.operands;
    // The fit is told how many ranked results will be asked for. This has to come after the loop,
    // when top has its final value.
    o.settings.keptFits = o.top;
    // Tested after the loop because either limit may come first, or only one may be given: with
    // the default of -20 for --fit-from, --fit-to -30 alone is refused here. Written as a negation
    // so that equal limits, and a NaN in either, are refused too.
    if (!(o.settings.fitTo > o.settings.fitFrom)) {
        usageError(lcfSyntax(), QStringLiteral("--fit-to must be above --fit-from"));
        return false;
    }
    return true;
}

// Words for why fitLibrary left a reference out; runLcf puts the file name and "left out:" in
// front. There is no default label, so a compiler that warns about unhandled enum values can point
// here when a reason is added.
QString skipReason(const LcfSkip &s)
{
    switch (s.reason) {
    case LcfSkip::NotNormalised:
        return QStringLiteral("not normalised");
    case LcfSkip::NoData:
        return QStringLiteral("no data in the fit range");
    case LcfSkip::PartialCoverage:
        // Both shares are fractions and are shown as whole per cents: a coverage of 0.42 reads
        // "covers only 42 %". The rounding is for display and plays no part in the decision, which
        // was made in the fit.
        return QStringLiteral("covers only %1 % of the fit range (at least %2 % needed)")
            .arg(QString::number(100 * s.coverage, 'f', 0), QString::number(100 * kLcfMinCoverage, 'f', 0));
    case LcfSkip::NotFinite:
        return QStringLiteral("values that are not finite in the fit range");
    case LcfSkip::Flat:
        // Leaves the switch for the final return, which gives every path through the function a
        // value.
        break;
    }
    return QStringLiteral("zero over the fit range");
}

// One wording for the two places that refuse a search as too large: the count before reading and
// the status fitLibrary returns. The parameters come as combinations, references, limit, but the
// sentence names the limit before the references, so the arg calls are in a different order from
// the parameters.
QString tooManyCombinations(qsizetype combinations, qsizetype references, int maxComponents)
{
    return QStringLiteral("%1 combinations of 1 to %2 out of %3 references, more than %4: fewer references or a "
                          "smaller --max-components")
        .arg(combinations)
        .arg(maxComponents)
        .arg(references)
        .arg(kLcfMaxCombinations);
}

// The files of a reference's group joined by " | " (its own file alone when
// it has no group).
QString groupCell(const LcfResult &r, int reference, const QList<LcfInput *> &refs)
{
    // groupIndex runs parallel to the references, and value() with -1 as default covers an index
    // it does not hold. A negative number therefore means "no group" whether it was stored or
    // defaulted.
    const int g = r.report.groupIndex.value(reference, -1);
    if (g < 0)
        return refs.at(reference)->path;
    QStringList files;
    // Members are indices into the same refs list as the reference itself, and the list includes
    // that reference, so its own path appears in the cell in the group's order.
    for (int member : r.report.groups.at(g).members)
        files.append(refs.at(member)->path);
    return files.join(QStringLiteral(" | "));
}

// The columns of the library report.
const QList<ColumnSyntax> &reportColumns()
{
    // Built on the first call and kept, so the returned reference stays valid. The order here has
    // to match the six cells of both table.row calls in printReport, since cells are given by
    // position.
    static const QList<ColumnSyntax> columns = {
        {QStringLiteral("report"), QStringLiteral("group, recalibrated or mixture")},
        {QStringLiteral("file"), QStringLiteral("the reference")},
        {QStringLiteral("of"), QStringLiteral("the group's first member, or the mixture that makes it up")},
        {QStringLiteral("shift_eV"), QStringLiteral("its shift against it, eV")},
        {QStringLiteral("rms"), QStringLiteral("the RMS difference in the fit range")},
        {QStringLiteral("noise"), QStringLiteral("the sample's point noise there")}};
    return columns;
}

// The library report, a second table after the fits (after an empty line
// in TSV and CSV): one row per group member (with its shift and RMS against
// the group's first) and per reference that two others make up.
void printReport(const LcfResult &r, const QList<LcfInput *> &refs, const TableOptions &options)
{
    // JSON output is one object per line and needs no gap, while in TSV and CSV the empty line is
    // what tells a reader that a new header follows.
    if (options.format != TableFormat::Json)
        out() << '\n';
    TableWriter table(reportColumns(), options);
    // The noise belongs to the sample, not to a pair of references, so one cell is made and
    // repeated in every row next to the RMS it is to be compared with.
    const Cell noise = Cell::number(r.report.noise);
    for (const LcfGroup &g : r.report.groups) {
        const QString kind = g.recalibrated ? QStringLiteral("recalibrated") : QStringLiteral("group");
        // Starts at 1 because member 0 is the one the others are measured against. shifts and rms
        // run parallel to members: a group {2, 5, 7} gives two rows, 5 against 2 with shifts[1]
        // and 7 against 2 with shifts[2]. A group of one member gives no row.
        for (int i = 1; i < g.members.size(); ++i)
            table.row({Cell::text(kind), Cell::text(refs.at(g.members.at(i))->path),
                       Cell::text(refs.at(g.members.first())->path), Cell::number(g.shifts.at(i)),
                       Cell::number(g.rms.at(i)), noise});
    }
    // Only the first weight is stored, the second being the remainder to 1: a weight of 0.25 is
    // printed as "0.25 A + 0.75 B". The four texts go into one arg call, which fills them in a
    // single pass, so a per cent sign in a path is not taken for a placeholder. The shift column
    // is written as 0 for these rows.
    for (const LcfMixtureNote &m : r.report.mixtures)
        table.row({Cell::text(QStringLiteral("mixture")), Cell::text(refs.at(m.reference)->path),
                   Cell::text(QStringLiteral("%1 %2 + %3 %4")
                                  .arg(shortest(m.weight), refs.at(m.first)->path, shortest(1.0 - m.weight),
                                       refs.at(m.second)->path)),
                   Cell::number(0), Cell::number(m.rms), noise});
    // Without this note an empty list of mixtures would read as "none found" when the search for
    // them was not made. It goes to the diagnostics, so the table keeps its shape.
    if (!r.report.mixturesChecked)
        diagnose(QStringLiteral("lcf"),
                 QStringLiteral("mixtures of two references not checked: more than %1 references")
                     .arg(kLcfMixtureCheckLimit));
}

} // namespace

// Runs the command in the order of rising cost: options, opening the inputs, the size of the
// search, the output folder, then reading, fitting and printing. Trouble with the sample ends the
// run, while trouble with one reference is reported, remembered in rc, and the fit goes on with
// the others. Messages go through diagnose or usageError, so the tables hold nothing but rows.
int runLcf(const QStringList &args)
{
    ParsedArgs parsed;
    // A result of 0 or more means the command is already over and is its exit status; a negative
    // one means carry on with the parsed arguments.
    if (const int rc = startCommand(lcfSyntax(), args, parsed); rc >= 0)
        return rc;
    LcfOptions o;
    if (!parseLcfOptions(parsed, o))
        return 2;
    const CommandSyntax syntax = lcfSyntax();
    const QString command = syntax.name;
    // inputs[0] is the sample (the first group of a project named first).
    std::vector<std::unique_ptr<LcfInput>> inputs = openInputs(command, o.files);
    // One input is not always a missing operand: if the only one carries an error from being
    // opened, that error is the useful message and the exit status is that of a failed input, not
    // of wrong usage.
    if (inputs.size() < 2) {
        if (!inputs.empty() && !inputs.front()->error.isEmpty()) {
            diagnose(command, inputs.front()->path, inputs.front()->error);
            return kExitFailed;
        }
        return usageError(syntax, QStringLiteral("needs a sample and at least one reference"));
    }
    // Counted before any data file is read (a project is opened to count its
    // groups): the limit is on the references given.
    const qsizetype references = qsizetype(inputs.size()) - 1;
    // The count grows fast with the number of references: 10 of them with up to 3 components give
    // 10 + 45 + 120 = 175. Under the limit of 3000000 named in the help, 262 references with 3
    // components still pass (2997673) and 263 do not (3032127).
    const qsizetype combinations = lcfCombinationCount(references, o.settings.maxComponents);
    if (combinations > kLcfMaxCombinations)
        return usageError(syntax, tooManyCombinations(combinations, references, o.settings.maxComponents));
    // Done before the files are read and fitted, so that a folder that cannot be used ends the run
    // before the long work instead of after it.
    if (!o.writeDir.isEmpty() && !prepareOutputFolder(command, o.writeDir))
        return kExitFailed;
    // Goes through all inputs without stopping; how each one went is left in its read and error
    // members, which are looked at below, for the sample first and then for each reference.
    for (auto &in : inputs)
        setUpInput(*in, o.spectra);
    LcfInput &sample = *inputs.front();
    if (!sample.read) {
        diagnose(command, sample.path, sample.error);
        return kExitFailed;
    }
    if (!sample.spectrum.normalised) {
        diagnose(command, sample.path, QStringLiteral("the sample does not normalise"));
        return kExitFailed;
    }

    int rc = 0;
    // library and refs are filled side by side, so index i means the same reference in both.
    // Indices that come back from fitLibrary (skips, groups, fits) count only the references that
    // were read, and must be looked up in refs, not in inputs. Both hold plain pointers into
    // inputs, which owns the objects and has to outlive them.
    QList<XafsSpectrum *> library;
    QList<LcfInput *> refs;
    for (size_t i = 1; i < inputs.size(); ++i) {
        LcfInput &in = *inputs[i];
        if (!in.read) {
            diagnose(command, in.path, in.error);
            // The failure is kept for the exit status only. The remaining references are still
            // fitted, so a run can print a full table and yet end with a failure.
            rc = kExitFailed;
            continue;
        }
        library.append(&in.spectrum);
        refs.append(&in);
    }
    // The fit range is centred on the sample's edge as set up; without a
    // named edge, on the edge its normalisation found.
    const double edge = sample.spectrum.edgeEnergy > 0 ? sample.spectrum.edgeEnergy : sample.spectrum.e0;
    const LcfResult r = fitLibrary(sample.spectrum, library, edge, o.settings);
    // Reported before the status is looked at, so that when no reference is left, the reasons for
    // each one stand above the message that says so.
    for (const LcfSkip &s : r.skipped) {
        diagnose(command, refs.at(s.reference)->path, QStringLiteral("left out: %1").arg(skipReason(s)));
        // A reference that does not cover the range is an answer; one that
        // does not normalise is a failed input.
        if (s.reason == LcfSkip::NotNormalised)
            rc = kExitFailed;
    }
    // The limits are relative to the edge and the messages show them as absolute energies: an edge
    // of 7112 with -20 and 80 reads "7092 to 7192 eV".
    const QString range =
        QStringLiteral("%1 to %2 eV").arg(shortest(edge + o.settings.fitFrom), shortest(edge + o.settings.fitTo));
    // Only Fitted goes on; every other status returns from inside the switch. Causes that lie in
    // the command line give the usage status, causes in the data give kExitFailed.
    switch (r.status) {
    case LcfResult::Fitted:
        break;
    case LcfResult::SampleNotNormalised:
        diagnose(command, sample.path, QStringLiteral("the sample does not normalise"));
        return kExitFailed;
    case LcfResult::SampleNoData:
        diagnose(command, sample.path,
                 QStringLiteral("the sample covers too little of the fit range %1 (at least %2 % within the shift "
                                "bound), or has values that are not finite there")
                     .arg(range, QString::number(100 * kLcfMinCoverage)));
        return kExitFailed;
    case LcfResult::NoReferences:
        diagnose(command, QStringLiteral("no reference can take part in the fit range %1").arg(range));
        return kExitFailed;
    case LcfResult::TooManyCombinations:
        // These numbers come from the fit itself and count the references that were read, so they
        // can be smaller than those of the check made before reading.
        return usageError(syntax, tooManyCombinations(r.combinations, library.size(), o.settings.maxComponents));
    case LcfResult::Cancelled:
        diagnose(command, QStringLiteral("stopped"));
        return kExitFailed;
    case LcfResult::BadSettings:
        return usageError(syntax, QStringLiteral("the fit range %1 holds no grid").arg(range));
    }
    // A status of Fitted does not promise a result, since each combination can still fail by
    // itself. From here on the list holds at least one fit.
    if (r.fits.isEmpty()) {
        diagnose(command, sample.path,
                 QStringLiteral("no combination could be fitted (too few points in the fit range %1)").arg(range));
        return kExitFailed;
    }

    TableWriter table(syntax.columns, parsed.table);
    // With --top 10 and 4 fits, 4 are printed and the shortfall is named on standard error. It
    // does not change the exit status.
    const int reported = std::min(o.top, int(r.fits.size()));
    if (reported < o.top)
        diagnose(command,
                 QStringLiteral("%1 combinations could be fitted, fewer than --top %2: all are listed")
                     .arg(r.fits.size())
                     .arg(o.top));
    // Ranks count from 1 for the reader, the list from 0, hence rank - 1.
    for (int rank = 1; rank <= reported; ++rank) {
        const LcfFit &fit = r.fits.at(rank - 1);
        // One row per component, with the values of the whole fit repeated in each, so a row can
        // be read or filtered alone: a fit of three references gives three rows of the same rank.
        // The nine cells must stay in the order of syntax.columns in lcfSyntax.
        for (int i = 0; i < fit.components(); ++i) {
            // With one shift per reference each row shows its own; otherwise the common shift is
            // repeated in every row of the fit.
            const double shift = fit.shiftPerReference ? fit.shifts.at(i) : fit.shift();
            table.row({Cell::integer(rank), Cell::number(fit.rFactor), Cell::number(fit.reducedChiSquare),
                       Cell::integer(fit.components()), Cell::number(shift),
                       Cell::text(refs.at(fit.references.at(i))->path), Cell::number(fit.weights.at(i)),
                       Cell::number(fit.weightErrors.at(i)), Cell::text(groupCell(r, fit.references.at(i), refs))});
        }
        if (fit.atBound)
            diagnose(command,
                     QStringLiteral("rank %1: a shift is the bound of %2 eV: the references may not match "
                                    "the sample's energies")
                         .arg(rank)
                         .arg(shortest(o.settings.maxShift)));
        if (o.writeDir.isEmpty())
            continue;
        // The rank is part of the name, so several fits of one sample do not overwrite each other:
        // a fileName of foil at rank 2 gives foil.lcf2.xdi.
        const QString target = QDir(o.writeDir).filePath(QStringLiteral("%1.lcf%2.xdi").arg(sample.fileName).arg(rank));
        const LcfCurves curves = lcfCurves(sample.spectrum, library, fit);
        QString why;
        QStringList names;
        // All the references that were read are listed, not just those of this fit, because
        // fit.references holds indices into that whole list.
        for (const LcfInput *ref : refs)
            names << ref->path;
        // A file that cannot be written sets the exit status and nothing more: the rows already
        // given to the table stand, and the next rank is still tried.
        if (!writeOutputFile(target, lcfFitXdi(rank, fit, curves, xdiFactsOf(sample, QStringLiteral("lcf")), names, edge),
                             &why)) {
            diagnose(command, target, QStringLiteral("cannot write: %1").arg(reasonText(why)));
            rc = kExitFailed;
        }
    }
    if (o.report) {
        // The first table stays in scope until the function returns, so it has to be ended by hand
        // before printReport starts a second one on the same output.
        table.finish();
        printReport(r, refs, parsed.table);
    }
    return rc;
}

// Describes the command for the parser, the help, the man page and the shell completions, and
// supplies the header of the fit table. An option named here also needs a branch in
// parseLcfOptions or lcfNumberOption, or it is offered without taking effect.
CommandSyntax lcfSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("lcf");
    syntax.summary = QStringLiteral("fit a sample as a linear combination of references");
    syntax.synopsis = {
        QStringLiteral("lcf [--edge-energy EV] [--fit-from -20] [--fit-to 80] [--max-components 3]"),
        QStringLiteral("[--free-sum] [--max-shift 3] [--shift-per-reference] [--top N] [--write DIR]"),
        QStringLiteral("[--report] [--no-groups] [--calibration-shift 5] [--errors correlation|spacing]"),
        QStringLiteral("[--columns labels|first-two] [NORMALISATION OPTIONS] SAMPLE REFERENCE...")};
    syntax.description = QStringLiteral("Fits the normalised SAMPLE as sum w_i ref_i(E + shift) of every\n"
                                        "combination of 1 .. max-components REFERENCEs (at most 6), each\n"
                                        "file set up as normalize does (- reads standard input; FILE.prj and\n"
                                        "FILE.prj:NAME are Athena project groups, the first group of a SAMPLE\n"
                                        "project the sample). Grid: 0.3 eV steps from EV+fit-from\n"
                                        "to EV+fit-to (EV defaults to the sample's edge energy as set up),\n"
                                        "only where the sample (for every shift within the bound) and every\n"
                                        "reference of the combination have points; a reference covering\n"
                                        "less than half the range, not normalised or without data there is\n"
                                        "named on standard error and left out. Weights >= 0 summing to 1\n"
                                        "(--free-sum: any sum); one common shift within +-max-shift eV (0:\n"
                                        "none; --shift-per-reference: one each). A combination whose best\n"
                                        "weights leave a reference at 0 is not ranked (it is the smaller one).\n"
                                        "R-factor = sum (sample - fit)^2 / sum sample^2 on the grid; reduced\n"
                                        "chi^2 = chi^2 / (points - f p), f = median spacing of the sample's\n"
                                        "points over 0.3 eV (at least 1), p = free parameters.\n"
                                        "Weight errors (--errors correlation, the default): the larger of the\n"
                                        "residual's sandwich covariance (J^T J)^-1 W (J^T J)^-1, W the\n"
                                        "Jacobian's products weighted by the residual's own products at lags\n"
                                        "up to its correlation length L = 1 + 2 sum of its autocorrelations\n"
                                        "(Bartlett weights), and the scatter of the weights over 32 copies of\n"
                                        "the sample with its own point noise added, each normalised again;\n"
                                        "--errors spacing: the covariance scaled by reduced chi^2 and f.\n"
                                        "Library report: references that differ by no more than the sample's\n"
                                        "point noise (RMS in the fit range) are one group, also when one fits\n"
                                        "another read at a shift within --calibration-shift eV (default 5;\n"
                                        "'recalibrated' when above --max-shift); a combination holds at most\n"
                                        "one member of a group, and none holds a reference together with the\n"
                                        "two others that make it up within the noise (checked up to 300\n"
                                        "references). --no-groups: every reference is a choice of its own.\n"
                                        "Components: the best fit with k+1 choices (every fraction at\n"
                                        "least 0.05) replaces the best with k only when the Hamilton test\n"
                                        "(F-test on chi^2, points/f - p degrees of freedom) rejects k at the\n"
                                        "1 % level. That fit is rank 1, the others follow by reduced chi^2.\n"
                                        "At most 3000000 combinations, counted over the references given\n"
                                        "before any data file is read (refused at once, exit 2).\n"
                                        "One row per component of the --top N (default 1) best\n"
                                        "combinations (fewer when fewer could be fitted, which standard\n"
                                        "error says); group holds the files of the reference's group joined\n"
                                        "by ' | '. --report adds a second table, after an empty line in TSV\n"
                                        "and CSV (JSON: its objects follow): report, file, of, shift_eV, rms,\n"
                                        "noise, one row per group member (group or recalibrated, of the\n"
                                        "group's first) and per reference two others make up (mixture).\n"
                                        "--write DIR (created when missing) writes each as\n"
                                        "DIR/<sample>.lcf<rank>.xdi (\"stdin\" for -): energy, sample, fit,\n"
                                        "residual, each weighted component, with the sample's Element and\n"
                                        "measurement fields and the fit under kestixXAFS. (fit_range_sample_eV\n"
                                        "on the sample's energies). Exit 1 when the sample cannot be fitted\n"
                                        "or a file cannot be read or does not normalise.\n");
    const QString none;
    // The second field names the value, and leaving it empty marks a switch that takes none. The
    // optional third field lists the permitted words, which the man page prints and the
    // completions offer; parseLcfOptions checks them by itself, so a new word has to be added in
    // both places.
    syntax.options = {{QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--fit-from"), QStringLiteral("EV")},
                      {QStringLiteral("--fit-to"), QStringLiteral("EV")},
                      {QStringLiteral("--max-components"), QStringLiteral("K")},
                      {QStringLiteral("--free-sum"), none},
                      {QStringLiteral("--max-shift"), QStringLiteral("EV")},
                      {QStringLiteral("--shift-per-reference"), none},
                      {QStringLiteral("--top"), QStringLiteral("N")},
                      {QStringLiteral("--write"), QStringLiteral("DIR")},
                      {QStringLiteral("--report"), none},
                      {QStringLiteral("--no-groups"), none},
                      {QStringLiteral("--calibration-shift"), QStringLiteral("EV")},
                      {QStringLiteral("--errors"),
                       QStringLiteral("METHOD"),
                       {QStringLiteral("correlation"), QStringLiteral("spacing")}},
                      {QStringLiteral("--columns"), QStringLiteral("RULE"), columnRules()}};
    // The shared normalisation options are appended after the command's own, and their explanation
    // after its description, so that the two stay in the same order.
    syntax.options += normalisationOptionRows();
    syntax.description += normalisationOptionReference();
    // Order is the contract here: runLcf fills each row by position, so a column that is added or
    // moved needs the same change in its table.row call.
    syntax.columns = {{QStringLiteral("rank"), QStringLiteral("1 for the best combination")},
                      {QStringLiteral("r_factor"), QStringLiteral("sum (sample - fit)^2 / sum sample^2 on the grid")},
                      {QStringLiteral("reduced_chi_square"), QStringLiteral("chi^2 / (points - f p)")},
                      {QStringLiteral("n_components"), QStringLiteral("references in the combination")},
                      {QStringLiteral("shift_eV"), QStringLiteral("energy shift of the reference, eV")},
                      {QStringLiteral("file"), QStringLiteral("the reference as named")},
                      {QStringLiteral("weight"), QStringLiteral("its weight")},
                      {QStringLiteral("weight_error"), QStringLiteral("the weight's standard error")},
                      {QStringLiteral("group"), QStringLiteral("the files of the reference's group, joined by ' | '")}};
    return syntax;
}
