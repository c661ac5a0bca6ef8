// merge: replicate scans averaged on the first scan's energies, a scan
// that deviates beyond its noise left out or kept and named
// (spectrum/merge.h); the merge is written as an XDI file.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "spectrum/merge.h"
#include "spectrum/xdi.h"

#include <memory>
#include <vector>

namespace {

// Turns replicate scans into one averaged, normalised spectrum and reports on each scan. The
// options are parsed into one struct, and every input that can be read is set up and handed to
// mergeScans as a pointer. The result refers back to the inputs by position, so the table rows,
// the notes and the header fields are all found through that index. The merged curve then takes
// the first scan's normalisation settings and is normalised before it is saved. An input that
// cannot be read does not stop the run but turns its exit status into a failure.
const QString kCommand = QStringLiteral("merge");

struct MergeOptions
{
    SpectrumOptions spectra;
    MergeSettings settings;
    QString output;
};

// Takes the parsed options into `o` and the operands as the files; the
// usage error when one is wrong, else an empty text.
QString parseMergeOptions(const ParsedArgs &parsed, MergeOptions &o)
{
    for (const auto &option : parsed.given) {
        const QString &name = option.first;
        const QString &value = option.second;
        if (name == QLatin1String("--output")) {
            if (value.isEmpty())
                return QStringLiteral("--output needs a file");
            o.output = value;
        } else if (name == QLatin1String("--normalized")) {
            o.settings.quantity = MergeQuantity::Normalised;
        } else if (name == QLatin1String("--keep-all")) {
            o.settings.keepDeviating = true;
        } else if (name == QLatin1String("--max-deviation")) {
            // Written as !(limit > 0), the test refuses 0 and negative limits, and toNumber has
            // already refused text, infinities and NaN. So "2.5" passes, while "0" and "abc" end
            // in the message. toNumber assigns its result even when it fails, so deviationLimit
            // must not be used after this error.
            if (!toNumber(value, o.settings.deviationLimit) || !(o.settings.deviationLimit > 0))
                return QStringLiteral("--max-deviation needs a number above 0, not '%1'").arg(value);
        } else if (QString e = spectrumOptionError(name, value, o.spectra); !e.isEmpty()) {
            // An option that is not one of the merge's own is offered to the shared spectrum
            // options, and the first one found wrong ends the parsing.
            return e;
        }
    }
    o.spectra.files = parsed.operands;
    // Checked after the loop, so a wrong option is reported before a missing --output.
    if (o.output.isEmpty())
        return QStringLiteral("--output FILE is required");
    // Only an empty list is refused here. A single operand may be a project that opens as several
    // scans, so the count of two is checked in runMerge once the inputs are open.
    if (o.spectra.files.isEmpty())
        return QStringLiteral("needs at least two scans");
    return QString();
}

// How the scans averaged were measured: the measurement of each (its
// absorption column, else what its file says), when all agree; unknown
// otherwise.
Measurement mergedMeasurement(const MergeResult &m, const QList<SpectrumInput *> &scanInputs)
{
    // Tells "no scan looked at yet" from a scan whose measurement is Unknown. Without it the first
    // known measurement would be compared with the initial Unknown and the answer would always be
    // Unknown.
    bool first = true;
    Measurement common = Measurement::Unknown;
    for (const MergedScan &s : m.scans) {
        if (!s.used)
            continue;
        // The position indexes the list given to mergeScans, which holds only the scans that could
        // be read, not the operands of the command line.
        const SpectrumInput *in = scanInputs.at(s.position);
        Measurement measurement = measurementOf(in->spectrum.columnChoice());
        if (measurement == Measurement::Unknown)
            measurement = in->metadata.measurement;
        // One differing scan settles it: A, A, B ends at the third. A used scan of unknown
        // measurement among known ones counts as differing too.
        if (!first && measurement != common)
            return Measurement::Unknown;
        common = measurement;
        first = false;
    }
    return common;
}

// The name a file takes in the merge's header fields ("stdin" for "-").
QString headerName(const SpectrumInput &in)
{
    // A path is kept as it was given, directories included; only "-" goes through inputFileName,
    // which would cut any other path down to its last part.
    return in.path == QLatin1String("-") ? inputFileName(in.path) : in.path;
}

} // namespace

// The one description of the command: runMerge parses against it, quotes it in usage errors and
// takes the table's columns from it. The defaults named in these texts are plain words, so a
// changed default must be changed here by hand.
CommandSyntax mergeSyntax()
{
    CommandSyntax syntax;
    syntax.name = kCommand;
    syntax.summary = QStringLiteral("average replicate scans, leaving out one that deviates");
    syntax.synopsis = {QStringLiteral("merge --output FILE [--normalized] [--max-deviation 3] [--keep-all]"),
                       QStringLiteral("[--edge-energy EV] [--columns labels|first-two] [NORMALISATION OPTIONS]"),
                       QStringLiteral("FILE FILE...")};
    syntax.description = QStringLiteral("Averages replicate scans (each set up as normalize does; - reads\n"
                                        "standard input; FILE.prj is each group of an Athena project,\n"
                                        "FILE.prj:NAME one): every scan read at the first one's energies (linear\n"
                                        "interpolation at its shift), only where every scan has points, then\n"
                                        "the absorption averaged (--normalized: the normalised curves).\n"
                                        "Each scan is compared with the median of the others: its deviation\n"
                                        "is the RMS of the difference, over what its point-to-point noise\n"
                                        "alone would give; with 3 scans or more, the worst scan beyond\n"
                                        "--max-deviation (default 3) is left out and the others compared\n"
                                        "again, until all that remain agree (--keep-all keeps and only names\n"
                                        "them). One row per file read; a scan that deviates or takes no part\n"
                                        "is also named on standard error with its note.\n"
                                        "--output FILE is written as normalize --write writes (energy,\n"
                                        "norm, mu: the merged curve), with kestixXAFS.merged (absorption or\n"
                                        "normalised), kestixXAFS.merged_from (the files averaged) and\n"
                                        "kestixXAFS.merge_left_out. Exit 1 when a file cannot be read or\n"
                                        "nothing could be merged (nothing is written then).\n");
    syntax.description += normalisationOptionReference();
    syntax.options = {
        {QStringLiteral("--output"), QStringLiteral("FILE"), {}, QStringLiteral("the XDI file of the merge")},
        {QStringLiteral("--normalized"), QString(), {}, QStringLiteral("average the normalised curves")},
        {QStringLiteral("--max-deviation"),
         QStringLiteral("RATIO"),
         {},
         QStringLiteral("a scan deviating more than RATIO times its noise is left out (default 3)")},
        {QStringLiteral("--keep-all"), QString(), {}, QStringLiteral("keep a deviating scan, only naming it")},
        {QStringLiteral("--edge-energy"), QStringLiteral("EV")},
        {QStringLiteral("--columns"), QStringLiteral("RULE"), columnRules()}};
    syntax.options += normalisationOptionRows();
    // The order is binding: TableWriter pairs names and cells by index, so a column added or moved
    // here needs the same change in the row built by runMerge.
    syntax.columns = {
        {QStringLiteral("file"), QStringLiteral("the scan as named (- for standard input)")},
        {QStringLiteral("used"), QStringLiteral("the scan is in the average (true/false)")},
        {QStringLiteral("deviation"),
         QStringLiteral("RMS difference from the median of the others, in the units merged")},
        {QStringLiteral("noise"), QStringLiteral("its point-to-point noise there, in the units merged")},
        {QStringLiteral("ratio"),
         QStringLiteral("deviation over what the noise alone gives; empty with fewer than 3 scans")},
        {QStringLiteral("note"), QStringLiteral("how far it deviates and what became of it, or why it takes no part")}};
    return syntax;
}

int runMerge(const QStringList &args)
{
    const CommandSyntax syntax = mergeSyntax();
    ParsedArgs parsed;
    // A result of 0 or more is an exit status and ends the command; a negative one means carry on
    // with the parsed arguments.
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    MergeOptions o;
    if (const QString e = parseMergeOptions(parsed, o); !e.isEmpty())
        return usageError(syntax, e);

    // Becomes a failure when a scan cannot be read, while the merge goes on with the others. A run
    // may therefore write its file and still end with status 1.
    int rc = kExitDone;
    // A project's groups are scans too: merge FILE.prj merges its groups.
    std::vector<std::unique_ptr<SpectrumInput>> inputs = openInputs(kCommand, o.spectra.files);
    // Counted after projects are opened into their groups. A lone input that carries an error is
    // reported as a failed file, since its reason tells more than a usage error; a lone good scan,
    // or none, is a usage error.
    if (inputs.size() < 2) {
        if (!inputs.empty() && !inputs.front()->error.isEmpty()) {
            diagnose(kCommand, inputs.front()->path, inputs.front()->error);
            return kExitFailed;
        }
        return usageError(syntax, QStringLiteral("needs at least two scans"));
    }
    // Two parallel lists of borrowed pointers; `inputs` owns the objects and must outlive both.
    // Entries are added to both or to neither, so one position fits both: of A, B and C with B
    // unreadable, C is at position 1 in each.
    QList<XafsSpectrum *> scans;
    QList<SpectrumInput *> scanInputs;
    for (const auto &in : inputs) {
        setUpInput(*in, o.spectra);
        if (!in->read) {
            diagnose(kCommand, in->path, in->error);
            rc = kExitFailed;
        } else {
            scans.append(&in->spectrum);
            scanInputs.append(in.get());
        }
    }

    const MergeResult m = mergeScans(scans, o.settings);
    QStringList mergedFrom;
    QStringList leftOut;
    TableWriter table(syntax.columns, parsed.table);
    for (const MergedScan &s : m.scans) {
        const SpectrumInput *in = scanInputs.at(s.position);
        const QString note = mergedScanNote(s);
        // Deviation and noise mean something only for a scan without a problem, so otherwise their
        // cells are withheld. The ratio has its own condition, as it can be missing for a scan
        // that was measured.
        const bool measured = s.problem.isEmpty();
        table.row({Cell::text(in->path), Cell::boolean(s.used), Cell::numberIf(measured, s.deviation),
                   Cell::numberIf(measured, s.noise), Cell::numberIf(s.ratio > 0, s.ratio), Cell::text(note)});
        // The note goes to standard error as well as into the table, but leaves the exit status as
        // it is: a deviating scan is not a failed input.
        if (!note.isEmpty())
            diagnose(kCommand, in->path, note);
        (s.used ? mergedFrom : leftOut) << headerName(*in);
    }
    // Done before the status is looked at, so the table is complete even when nothing was merged.
    table.finish();
    if (m.status != MergeResult::Status::Merged) {
        diagnose(kCommand, QStringLiteral("%1: nothing written").arg(mergeStatusText(m.status)));
        return kExitFailed;
    }

    // The merge is set up as its first scan was: the same edge window and
    // normalisation.
    XafsSpectrum merged = m.merged;
    // The reference looks through the position into the list of read scans, and it stays valid
    // because `inputs` lives until the function returns.
    const XafsSpectrum &first = *scans.at(m.scans.first().position);
    merged.setNormalisationMode(first.normalisationMode());
    merged.setNormalisationParameters(first.normalisationParameters());
    merged.setEdgeWindow(first.edgeEnergy, first.searchBelow, first.searchAbove);
    // Comes after the three setters because it works with the mode, parameters and edge window
    // they set. A failure ends the command before the output is touched.
    if (!merged.normaliseWithShift()) {
        diagnose(kCommand, o.output,
                 QStringLiteral("the merged spectrum does not normalise (%1): nothing written")
                     .arg(normalisationProblemText(merged.normalisationProblem())));
        return kExitFailed;
    }
    // The facts start as those of the first scan; the source and the measurement are then
    // replaced, as they would describe that scan alone.
    XdiFacts facts = xdiFactsOf(*scanInputs.at(m.scans.first().position), kCommand);
    facts.source = QStringLiteral("merge of %1 scans").arg(m.used);
    // The merged curve has no column of its own: its columns are named after
    // the scans' measurement.
    facts.metadata.measurement = mergedMeasurement(m, scanInputs);
    facts.ownFields.append({QStringLiteral("merged"),
                            o.settings.quantity == MergeQuantity::Normalised ? QStringLiteral("normalised")
                                                                             : QStringLiteral("absorption")});
    facts.ownFields.append({QStringLiteral("merged_from"), mergedFrom.join(QLatin1Char(' '))});
    // The field is left out altogether when every scan was averaged, instead of being written
    // empty.
    if (!leftOut.isEmpty())
        facts.ownFields.append({QStringLiteral("merge_left_out"), leftOut.join(QLatin1Char(' '))});
    QString why;
    if (!saveNormalisedXdi(o.output, merged, facts, &why)) {
        diagnose(kCommand, o.output, QStringLiteral("cannot write: %1").arg(reasonText(why)));
        return kExitFailed;
    }
    // Not simply success: it still carries the failure of any input that could not be read above.
    return rc;
}
