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

const QString kCommand = QStringLiteral("merge");

struct MergeOptions
{
    SpectrumOptions spectra;
    MergeSettings settings;
    QString output;
};

bool parseMergeOptions(const ParsedArgs &parsed, MergeOptions &o)
{
    for (const auto &option : parsed.given) {
        const QString &name = option.first;
        const QString &value = option.second;
        if (name == QLatin1String("--output")) {
            if (value.isEmpty()) {
                err() << kCommand << ": --output needs a file\n";
                return false;
            }
            o.output = value;
        } else if (name == QLatin1String("--normalized")) {
            o.settings.quantity = MergeQuantity::Normalised;
        } else if (name == QLatin1String("--keep-all")) {
            o.settings.keepDeviating = true;
        } else if (name == QLatin1String("--max-deviation")) {
            if (!toNumber(value, o.settings.deviationLimit) || !(o.settings.deviationLimit > 0)) {
                err() << kCommand << ": --max-deviation needs a number above 0, not '" << value << "'\n";
                return false;
            }
        } else if (!takeSpectrumOption(kCommand, name, value, o.spectra)) {
            return false;
        }
    }
    o.spectra.files = parsed.operands;
    if (o.output.isEmpty()) {
        err() << kCommand << ": --output FILE is required\n";
        return false;
    }
    if (o.spectra.files.isEmpty()) {
        err() << kCommand << ": needs at least two scans\n";
        return false;
    }
    return true;
}

QString number(double v)
{
    return QString::number(v, 'g', 4);
}

} // namespace

CommandSyntax mergeSyntax()
{
    CommandSyntax syntax;
    syntax.name = kCommand;
    syntax.synopsis = {QStringLiteral("merge --output FILE [--normalized] [--max-deviation 3] [--keep-all]"),
                       QStringLiteral("[--edge-energy EV] [--columns labels|first-two] [NORMALISATION OPTIONS]"),
                       QStringLiteral("FILE FILE...")};
    syntax.description = QStringLiteral(
        "Averages replicate scans (each set up as normalize does; - reads\n"
        "standard input; FILE.prj is each group of an Athena project,\n"
        "FILE.prj:NAME one): every scan read at the first one's energies (linear\n"
        "interpolation at its shift), only where every scan has points, then\n"
        "the absorption averaged (--normalized: the normalised curves).\n"
        "Each scan is compared with the median of the others: its deviation\n"
        "is the RMS of the difference, over what its point-to-point noise\n"
        "alone would give; with 3 scans or more, the worst scan beyond\n"
        "--max-deviation (default 3) is left out and the others compared\n"
        "again, until all that remain agree (--keep-all keeps and only names\n"
        "them).\n"
        "file<TAB>used<TAB>deviation<TAB>noise<TAB>ratio<TAB>note, one row per\n"
        "file (deviation and noise in the units merged; ratio empty with\n"
        "fewer than 3 scans; note: \"deviates 7.3 times its noise from the\n"
        "others (RMS 0.031): left out\" or why a file takes no part).\n"
        "--output FILE is written as normalize --write writes (energy,\n"
        "norm, mu: the merged curve), with Kestix.merged_from (the files\n"
        "averaged), Kestix.merge_left_out and Kestix.merged (absorption or\n"
        "normalised). Exit 1 when a file is not read or nothing could be\n"
        "merged (nothing is written then), 2 for a usage error.\n");
    syntax.description += normalisationOptionReference();
    syntax.options = {{QStringLiteral("--output"), QStringLiteral("FILE")},
                      {QStringLiteral("--normalized"), QString()},
                      {QStringLiteral("--max-deviation"), QStringLiteral("RATIO")},
                      {QStringLiteral("--keep-all"), QString()},
                      {QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE")}};
    syntax.options += normalisationOptionRows();
    return syntax;
}

int runMerge(const QStringList &args)
{
    const CommandSyntax syntax = mergeSyntax();
    ParsedArgs parsed;
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    MergeOptions o;
    if (!parseMergeOptions(parsed, o))
        return 2;

    int rc = 0;
    // A project's groups are scans too: merge FILE.prj merges its groups.
    std::vector<std::unique_ptr<SpectrumInput>> inputs = openInputs(kCommand, o.spectra.files);
    if (inputs.size() < 2) {
        err() << kCommand << ": needs at least two scans\n";
        return 2;
    }
    QList<XafsSpectrum *> scans;
    QList<SpectrumInput *> scanInputs;
    for (const auto &in : inputs) {
        setUpInput(*in, o.spectra);
        if (!in->read) {
            err() << kCommand << ": " << in->path << ": " << in->error << "\n";
            rc = 1;
        } else {
            scans.append(&in->spectrum);
            scanInputs.append(in.get());
        }
    }

    const MergeResult m = mergeScans(scans, o.settings);
    out() << "file\tused\tdeviation\tnoise\tratio\tnote\n";
    QStringList mergedFrom;
    QStringList leftOut;
    for (const MergedScan &s : m.scans) {
        const SpectrumInput *in = scanInputs.at(s.position);
        const QString note = mergedScanNote(s);
        out() << in->path << '\t' << (s.used ? "true" : "false") << '\t'
              << (s.problem.isEmpty() ? number(s.deviation) : QString()) << '\t'
              << (s.problem.isEmpty() ? number(s.noise) : QString()) << '\t'
              << (s.ratio > 0 ? number(s.ratio) : QString()) << '\t' << note << '\n';
        if (!note.isEmpty())
            err() << kCommand << ": " << in->path << ": " << note << "\n";
        (s.used ? mergedFrom : leftOut) << in->path;
    }
    if (m.status != MergeResult::Status::Merged) {
        err() << kCommand << ": " << mergeStatusText(m.status) << ": nothing written\n";
        return 1;
    }

    // The merge is set up as its first scan was: the same edge window and
    // normalisation.
    XafsSpectrum merged = m.merged;
    const XafsSpectrum &first = *scans.at(m.scans.first().position);
    merged.setNormalisationMode(first.normalisationMode());
    merged.setNormalisationParameters(first.normalisationParameters());
    merged.setEdgeWindow(first.edgeEnergy, first.searchBelow, first.searchAbove);
    if (!merged.normaliseWithShift()) {
        err() << kCommand << ": " << o.output << ": the merged spectrum does not normalise ("
              << normalisationProblemText(merged.normalisationProblem()) << "): nothing written\n";
        return 1;
    }
    XdiFacts facts = xdiFacts(*scanInputs.at(m.scans.first().position));
    facts.source = QStringLiteral("merge of %1 scans").arg(m.used);
    facts.fields.append({QStringLiteral("Kestix.merged"), o.settings.quantity == MergeQuantity::Normalised
                                                               ? QStringLiteral("normalised")
                                                               : QStringLiteral("absorption")});
    facts.fields.append({QStringLiteral("Kestix.merged_from"), mergedFrom.join(QLatin1Char(' '))});
    if (!leftOut.isEmpty())
        facts.fields.append({QStringLiteral("Kestix.merge_left_out"), leftOut.join(QLatin1Char(' '))});
    QString why;
    if (!saveNormalisedXdi(o.output, merged, facts, &why)) {
        err() << kCommand << ": " << o.output << ": cannot write: " << why << "\n";
        return 1;
    }
    return rc;
}
