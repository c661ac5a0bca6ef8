// pca: principal components of a set of spectra and target transformation
// of candidate references (spectrum/pca.h), the files read and normalised
// as normalize reads them.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "spectrum/pca.h"
#include "spectrum/xdi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

// The choices of one run, with the defaults that hold for whatever is not given. fromEv and toEv
// here are offsets from the edge, while the fields of the same names in settings take absolute
// energies, which runPca fills in once the edge is known.
struct PcaOptions
{
    SpectrumOptions spectra; // --edge-energy, --columns, the normalisation options, --write
    double fromEv = -20.0;   // relative to the edge
    double toEv = 80.0;
    PcaSettings settings;
    int components = 0; // for the targets; 0: the suggested number
    QStringList targets;
    QStringList files;
};

// Takes the options whose value is a number. parsePcaOptions sends here each name that none of its
// other branches takes, and the conversion to a number comes before the name is looked at. An
// option with a text value therefore needs its own branch there, ahead of this call, or its value
// is refused as not a number.
bool pcaNumberOption(const QString &name, const QString &value, PcaOptions &o)
{
    double number = 0.0;
    if (!toNumber(value, number)) {
        usageError(pcaSyntax(), QStringLiteral("%1 needs a number, not '%2'").arg(name, value));
        return false;
    }
    if (name == QLatin1String("--fit-from")) {
        o.fromEv = number;
    } else if (name == QLatin1String("--fit-to")) {
        o.toEv = number;
    } else if (name == QLatin1String("--components")) {
        // The bounds are tested on the double, before the conversion to int: 2.5 fails the floor
        // test, 0 and 1001 fail the bounds. 0 has to stay out because PcaOptions uses it for "not
        // given".
        if (number != std::floor(number) || number < 1 || number > 1000) {
            usageError(pcaSyntax(), QStringLiteral("--components must be a whole number from 1 to 1000"));
            return false;
        }
        o.components = int(number);
    }
    return true;
}

// Fills `o` from the parsed words and returns false at the first one that is wrong, which runPca
// turns into the usage exit status. When an option is repeated, --target collects each file, while
// --scaling and the number options keep the last value.
bool parsePcaOptions(const ParsedArgs &parsed, PcaOptions &o)
{
    for (const auto &option : parsed.given) {
        const QString &name = option.first;
        const QString &value = option.second;
        if (name == QLatin1String("--edge-energy") || name == QLatin1String("--columns") ||
            isNormalisationOption(name) || name == QLatin1String("--write")) {
            if (!takeSpectrumOption(QStringLiteral("pca"), name, value, o.spectra))
                return false;
        } else if (name == QLatin1String("--target")) {
            o.targets.append(value);
        } else if (name == QLatin1String("--scaling")) {
            if (value != QLatin1String("plain") && value != QLatin1String("larch")) {
                usageError(pcaSyntax(), QStringLiteral("--scaling must be plain or larch, not '%1'").arg(value));
                return false;
            }
            // Only the two words pass the check above, so whatever is not larch is plain. A third
            // method has to be added to that check and to this choice.
            o.settings.scaling = value == QLatin1String("larch") ? PcaScaling::Larch : PcaScaling::Plain;
        } else if (!pcaNumberOption(name, value, o)) {
            return false;
        }
    }
    o.files = parsed.operands;
    // Tested after the loop, since the two limits can come in either order and either may keep its
    // default: --fit-from 100 alone is refused because it lies above the default 80. Equal limits
    // are refused too.
    if (!(o.toEv > o.fromEv)) {
        usageError(pcaSyntax(), QStringLiteral("--fit-to must be above --fit-from"));
        return false;
    }
    return true;
}

// The reason a spectrum was left out, in the words runPca puts after "left out: ". PartialCoverage
// leaves the switch for the return at the end, so the function has a text for a value outside the
// enumeration as well.
QString skipText(PcaSkip::Reason reason)
{
    switch (reason) {
    case PcaSkip::NotNormalised:
        return QStringLiteral("not normalised");
    case PcaSkip::PartialCoverage:
        break;
    case PcaSkip::NotFinite:
        return QStringLiteral("values that are not finite in the range");
    }
    return QStringLiteral("no measured points over the whole range");
}

// A table of columns on the grid: energy, then one column per curve,
// written as a whole; false, with the reason in `error`, when it cannot be.
bool writeTable(const QString &path, const QStringList &labels, const QList<double> &energies,
                const QList<QList<double>> &curves, QString &error)
{
    // The whole text is put together in memory and handed over in one call. `labels` and `curves`
    // must agree in number and order, because the header comes from one and the fields from the
    // other, and each curve needs at least as many values as `energies`, since at(q) does no
    // padding. Labels can be file names, hence the escaping.
    QByteArray text = "energy_eV";
    for (const QString &l : labels)
        text += '\t' + tsvCell(l).toUtf8();
    text += '\n';
    for (qsizetype q = 0; q < energies.size(); ++q) {
        text += shortest(energies.at(q)).toUtf8();
        for (const QList<double> &c : curves)
            text += '\t' + shortest(c.at(q)).toUtf8();
        text += '\n';
    }
    return writeOutputFile(path, text, &error);
}

// The columns of the target transformation's table.
const QList<ColumnSyntax> &targetColumns()
{
    // The order is that of the cells in runPca's targetTable row. Inserting a column here without
    // its cell there would put the values after it under the wrong names.
    static const QList<ColumnSyntax> columns = {
        {QStringLiteral("target"), QStringLiteral("the target file")},
        {QStringLiteral("components"), QStringLiteral("the components it is projected on")},
        {QStringLiteral("chi_square"), QStringLiteral("sum of the squared residual on the grid")},
        {QStringLiteral("spoil"), QStringLiteral("SPOIL = RET / REP (plain scaling)")},
        {QStringLiteral("aet"), QStringLiteral("AET = sqrt(chi_square / r)")},
        {QStringLiteral("rep"), QStringLiteral("REP = RE(N) |t|")}};
    return columns;
}

// Opens and sets up the inputs the words name (a project: one per group),
// each kept in `inputs`; those that can be read are returned, the others
// named with the reason (and `failed` set).
QList<SpectrumInput *> readInputs(const QStringList &words, const SpectrumOptions &options,
                                  std::vector<std::unique_ptr<SpectrumInput>> &inputs, bool &failed)
{
    // runPca calls this twice with the same `inputs`, for the spectra and then for the targets.
    // The result keeps the order of the inputs that could be read. `failed` is only ever set to
    // true here, so the caller has to start it at false.
    QList<SpectrumInput *> read;
    for (auto &in : openInputs(QStringLiteral("pca"), words)) {
        setUpInput(*in, options);
        if (!in->read) {
            diagnose(QStringLiteral("pca"), in->path, in->error);
            failed = true;
            continue;
        }
        // `inputs` owns the object from here on and the list gets a plain pointer to it. The
        // pointer stays good when the vector grows, because growing moves the unique_ptr and not
        // the spectrum it holds.
        inputs.push_back(std::move(in));
        read.append(inputs.back().get());
    }
    return read;
}

} // namespace

// Reads the spectra, fixes the energy range on the first one's edge, writes the table of
// components, then projects the targets and writes the files. Trouble with one input sets `rc` to
// 1 and the run goes on with the rest; the early returns are for cases where no table can be made.
int runPca(const QStringList &args)
{
    const CommandSyntax syntax = pcaSyntax();
    const QString command = syntax.name;
    ParsedArgs parsed;
    // A status of 0 or more means that the command has already ended and this is its exit status;
    // a negative one means go on.
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    PcaOptions o;
    if (!parsePcaOptions(parsed, o))
        return kExitUsage;
    if (o.files.isEmpty())
        return usageError(syntax, QStringLiteral("needs at least three spectra"));
    // The folder is prepared before any spectrum is read, so a folder that cannot be used ends the
    // run before the work and before any table is written.
    if (!o.spectra.writeDir.isEmpty() && !prepareOutputFolder(command, o.spectra.writeDir))
        return kExitFailed;
    bool failed = false;
    std::vector<std::unique_ptr<SpectrumInput>> inputs;
    const QList<SpectrumInput *> read = readInputs(o.files, o.spectra, inputs, failed);
    int rc = failed ? 1 : 0;
    // Entry i belongs to entry i of `read`. The skipped spectra are reported by index and their
    // paths looked up in `read`, so nothing may be filtered out or reordered here.
    QList<XafsSpectrum *> spectra;
    for (SpectrumInput *in : read)
        spectra.append(&in->spectrum);
    // The count is of spectra, not of words on the command line, so one project with three groups
    // is enough. When a file failed to read, the shortage is not a usage error: three names with
    // one unreadable leave two spectra, and the run goes on to the status that principalComponents
    // returns.
    if (spectra.size() < 3 && !failed)
        return usageError(syntax, QStringLiteral("needs at least three spectra"));
    if (spectra.isEmpty()) {
        diagnose(command, QStringLiteral("no spectrum could be read"));
        return kExitFailed;
    }
    // The range is centred on the first spectrum's edge as set up; without
    // a named edge, on the edge its normalisation found.
    XafsSpectrum &first = *spectra.first();
    // This has to run before the next line, which may use the edge that the normalisation finds.
    first.normaliseWithShift();
    // The order of preference is --edge-energy, then a positive edge energy of the first spectrum,
    // then its e0.
    const double edge = o.spectra.hasEdge ? o.spectra.edgeEnergy : (first.edgeEnergy > 0 ? first.edgeEnergy : first.e0);
    // The offsets become absolute energies: with an edge at 8979 eV and the defaults, the range is
    // 8979 - 20 = 8959 to 8979 + 80 = 9059 eV. The same range is used for all the spectra,
    // whatever their own edges.
    o.settings.fromEv = edge + o.fromEv;
    o.settings.toEv = edge + o.toEv;
    const PcaResult p = principalComponents(spectra, o.settings);
    // Reported before the status is looked at, so that when too few spectra remain, the user still
    // sees which were left out and why.
    for (const PcaSkip &s : p.skipped) {
        diagnose(command, read.at(s.spectrum)->path, QStringLiteral("left out: %1").arg(skipText(s.reason)));
        rc = 1;
    }
    const QString range = QStringLiteral("%1 to %2 eV").arg(shortest(o.settings.fromEv), shortest(o.settings.toEv));
    // Whether the range holds a grid can only be told here, as its limits depend on the edge of a
    // spectrum that had to be read first. It still counts as a usage error, since the limits come
    // from the options.
    if (p.status == PcaResult::BadSettings)
        return usageError(syntax, QStringLiteral("the range %1 holds no grid").arg(range));
    if (p.status == PcaResult::TooFewSpectra) {
        diagnose(command, QStringLiteral("fewer than three spectra cover the range %1").arg(range));
        return kExitFailed;
    }

    const bool plain = p.scaling == PcaScaling::Plain;
    TableWriter table(syntax.columns, parsed.table);
    // The running sum of the variance column: shares of 0.7, 0.2 and 0.1 give 0.7, 0.9 and 1.0.
    double cumulative = 0.0;
    for (int k = 0; k < p.eigenvalues.size(); ++k) {
        cumulative += p.variance.at(k);
        // Plain: IND and F for n = k + 1 components (none for the last);
        // Larch's array has one value per component.
        const Cell ind = plain ? Cell::numberIf(k < p.ind.size(), p.ind.value(k)) : Cell::number(p.ind.value(k));
        // numberIf is an ordinary function, so its second argument is worked out even when the
        // cell stays empty. value(k) gives 0 past the end of the list, where at(k) would not be
        // allowed.
        const Cell f = Cell::numberIf(plain && k < p.fPValue.size(), p.fPValue.value(k));
        QStringList marks;
        // `k` counts from 0 and the suggested number from 1, so a suggestion of 3 marks the row
        // with k = 2. A suggestion of 0 marks no row.
        if (k + 1 == p.suggested)
            marks.append(plain ? QStringLiteral("ind") : QStringLiteral("larch"));
        // Both rules can settle on the same row, whose cell then reads "ind,f".
        if (plain && k + 1 == p.significant)
            marks.append(QStringLiteral("f"));
        // The cells follow the order of syntax.columns in pcaSyntax; the two have to be changed
        // together.
        table.row({Cell::integer(k + 1), Cell::number(p.eigenvalues.at(k)), Cell::number(p.variance.at(k)),
                   Cell::number(cumulative), ind, f, Cell::text(marks.join(QLatin1Char(',')))});
    }

    // Two curves for each target that was transformed, its values and then their reconstruction,
    // with the labels in targetLabels in step with them.
    QList<QList<double>> reconstructed;
    QStringList targetLabels;
    // Finished before the second table starts: had there been no row, the header would otherwise
    // not yet be written when the empty line and the targets follow.
    table.finish();
    if (!o.targets.isEmpty()) {
        // A second table: after an empty line in TSV and CSV.
        if (parsed.table.format != TableFormat::Json)
            out() << '\n';
        TableWriter targetTable(targetColumns(), parsed.table);
        bool targetFailed = false;
        // The targets are read with the same options as the spectra and kept in the same `inputs`.
        // An unreadable one is named and the others are still projected.
        const QList<SpectrumInput *> targets = readInputs(o.targets, o.spectra, inputs, targetFailed);
        if (targetFailed)
            rc = 1;
        for (SpectrumInput *in : targets) {
            const PcaTarget t = targetTransform(p, in->spectrum, o.components);
            if (!t.ok) {
                diagnose(command, in->path, QStringLiteral("left out: %1").arg(t.problem));
                rc = 1;
                continue;
            }
            targetTable.row({Cell::text(in->path), Cell::integer(t.components), Cell::number(t.chiSquare),
                             Cell::numberIf(plain, t.spoil), Cell::numberIf(plain, t.aet),
                             Cell::numberIf(plain, t.rep)});
            const QString name = in->fileName;
            targetLabels << name << name + QStringLiteral(" reconstructed");
            reconstructed << t.values << t.reconstructed;
        }
    }
    if (!o.spectra.writeDir.isEmpty()) {
        QStringList labels;
        for (int k = 0; k < p.components.size(); ++k)
            labels.append(QStringLiteral("component_%1").arg(k + 1));
        const QString components = QDir(o.spectra.writeDir).filePath(QStringLiteral("components.tsv"));
        QString why;
        if (!writeTable(components, labels, p.energies, p.components, why)) {
            diagnose(command, components, QStringLiteral("cannot write: %1").arg(reasonText(why)));
            rc = kExitFailed;
        }
        const QString targets = QDir(o.spectra.writeDir).filePath(QStringLiteral("targets.tsv"));
        // targets.tsv is written only when at least one target was transformed. It is tried even
        // if components.tsv could not be written, and each failure gets its own line.
        if (!reconstructed.isEmpty() && !writeTable(targets, targetLabels, p.energies, reconstructed, why)) {
            diagnose(command, targets, QStringLiteral("cannot write: %1").arg(reasonText(why)));
            rc = kExitFailed;
        }
    }
    return rc;
}

// The one description of the command: runPca gives it to startCommand and its columns to the
// table, and the parsing functions use it for their usage errors. A new option needs a row here
// and a branch in parsePcaOptions.
CommandSyntax pcaSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("pca");
    syntax.summary = QStringLiteral("principal components of spectra, and target transformation");
    syntax.synopsis = {QStringLiteral("pca [--edge-energy EV] [--fit-from -20] [--fit-to 80] [--scaling plain|larch]"),
                       QStringLiteral("[--target FILE]... [--components N] [--write DIR]"),
                       QStringLiteral("[--columns labels|first-two] [NORMALISATION OPTIONS] FILE...")};
    syntax.description = QStringLiteral("Principal components of three or more normalised spectra (each file\n"
                                        "set up as normalize does; FILE.prj is each group of an Athena\n"
                                        "project, FILE.prj:NAME one of them), read on a grid of 0.3 eV steps from\n"
                                        "EV+fit-from to EV+fit-to (EV defaults to the first file's edge\n"
                                        "energy); a spectrum without measured points over the whole range is\n"
                                        "named on standard error and left out. --scaling plain (default):\n"
                                        "the spectra as they are; IND(n) = RE(n) / (c - n)^2 with RE(n) =\n"
                                        "sqrt(sum of the eigenvalues after n / (r (c - n))), r grid points,\n"
                                        "c spectra, its minimum the suggested number of components (ind),\n"
                                        "and Malinowski's F-test of the reduced eigenvalues, from the\n"
                                        "smallest up: the first significant at 5 % (f). --scaling larch: as\n"
                                        "Larch's pca_train (mean spectrum subtracted, each spectrum\n"
                                        "standardised), its IND array and count (larch).\n"
                                        "One row per component. Each --target FILE is projected on the\n"
                                        "first N components (--components, default the suggested number):\n"
                                        "a second table, after an empty line in TSV and CSV (JSON: its\n"
                                        "objects follow), target, components, chi_square, spoil, aet, rep\n"
                                        "(SPOIL = RET / REP, RET =\n"
                                        "sqrt(AET^2 - REP^2), AET = sqrt(chi_square / r), REP = RE(N) |t|;\n"
                                        "below 3 the target can be a component, above 6 it cannot; plain\n"
                                        "only). --write DIR: components.tsv (energy_eV, each component) and\n"
                                        "targets.tsv (each target and its reconstruction). Exit 1 when a\n"
                                        "file cannot be read or is left out.\n");
    // The words listed for --scaling are repeated in the check in parsePcaOptions, so a change to
    // one list has to be made in the other.
    syntax.options = {
        {QStringLiteral("--edge-energy"), QStringLiteral("EV")},
        {QStringLiteral("--fit-from"), QStringLiteral("EV")},
        {QStringLiteral("--fit-to"), QStringLiteral("EV")},
        {QStringLiteral("--scaling"), QStringLiteral("METHOD"), {QStringLiteral("plain"), QStringLiteral("larch")}},
        {QStringLiteral("--target"), QStringLiteral("FILE")},
        {QStringLiteral("--components"), QStringLiteral("N")},
        {QStringLiteral("--write"), QStringLiteral("DIR")},
        {QStringLiteral("--columns"), QStringLiteral("RULE"), columnRules()}};
    syntax.options += normalisationOptionRows();
    syntax.description += normalisationOptionReference();
    syntax.columns = {
        {QStringLiteral("component"), QStringLiteral("its number, from the largest eigenvalue")},
        {QStringLiteral("eigenvalue"), QStringLiteral("its eigenvalue")},
        {QStringLiteral("variance"), QStringLiteral("the share of the variance it explains")},
        {QStringLiteral("cumulative"), QStringLiteral("the share of the components up to it")},
        {QStringLiteral("ind"), QStringLiteral("Malinowski's indicator function IND(n)")},
        {QStringLiteral("f_p_value"), QStringLiteral("the F-test's p value of the reduced eigenvalue (plain)")},
        {QStringLiteral("suggested"), QStringLiteral("ind, f or larch where that rule puts the number of components")}};
    return syntax;
}
