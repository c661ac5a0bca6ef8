// calibrate: each file shifted so that its edge matches a reference
// spectrum (by derivative alignment) or the tabulated edge it is named
// after; the shift is the file's calibration (spectrum/calibrate.h).
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "spectrum/calibrate.h"
#include "spectrum/xdi.h"
#include "work/reading.h"

#include <QDir>

#include <memory>
#include <vector>

namespace {

const QString kCommand = QStringLiteral("calibrate");

struct CalibrateOptions
{
    SpectrumOptions spectra;
    QString reference; // --reference FILE
    bool toEdge = false;
    double boundEv = kDefaultCalibrationBoundEv;
};

bool parseCalibrateOptions(const ParsedArgs &parsed, CalibrateOptions &o)
{
    for (const auto &option : parsed.given) {
        const QString &name = option.first;
        const QString &value = option.second;
        if (name == QLatin1String("--reference")) {
            if (value.isEmpty()) {
                err() << kCommand << ": --reference needs a file\n";
                return false;
            }
            o.reference = value;
        } else if (name == QLatin1String("--to-edge")) {
            o.toEdge = true;
        } else if (name == QLatin1String("--max-shift")) {
            if (!toNumber(value, o.boundEv) || o.boundEv < 0) {
                err() << kCommand << ": --max-shift needs a number of 0 eV or more, not '" << value << "'\n";
                return false;
            }
        } else if (!takeSpectrumOption(kCommand, name, value, o.spectra)) {
            return false;
        }
    }
    o.spectra.files = parsed.operands;
    if (o.reference.isEmpty() == !o.toEdge) {
        err() << kCommand << ": give either --reference FILE or --to-edge\n";
        return false;
    }
    if (o.spectra.files.isEmpty()) {
        err() << kCommand << ": no input file\n";
        return false;
    }
    return true;
}

// The tabulated energy of the edge a file was named after ("Cu K"), eV; 0
// when it was named after none.
double namedEdgeEv(const QString &edge)
{
    const QStringList words = edge.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 2)
        return 0.0;
    return tabulatedEdgeEv(loadBuiltInXrayData().resolveElement(words.at(0)), words.at(1));
}

} // namespace

CommandSyntax calibrateSyntax()
{
    CommandSyntax syntax;
    syntax.name = kCommand;
    syntax.synopsis = {QStringLiteral("calibrate (--reference REF | --to-edge) [--max-shift 20] [--write DIR]"),
                       QStringLiteral("[--edge-energy EV] [--columns labels|first-two] [NORMALISATION OPTIONS]"),
                       QStringLiteral("FILE...")};
    syntax.description = QStringLiteral(
        "Shifts each FILE (set up as normalize does; - reads standard input)\n"
        "so that its edge matches: with --reference REF the reference\n"
        "spectrum (a foil), by the smoothed derivatives of the normalised\n"
        "curves on REF's e0 -30 .. +70 eV (the derivative alignment of\n"
        "compare); with --to-edge the tabulated edge the file is named after,\n"
        "by its e0. The shift is the file's calibration: a point stored at E\n"
        "is shown at E - shift, so an edge 2 eV above the reference's gets\n"
        "+2 eV. A file whose edge lies more than --max-shift eV (default 20)\n"
        "from the reference's is not calibrated.\n"
        "file<TAB>e0_eV<TAB>target_eV<TAB>shift_eV<TAB>status (e0 as found\n"
        "before; target the reference's e0 or the tabulated edge; status\n"
        "\"calibrated\" or why not). --write DIR writes each calibrated file\n"
        "as normalize --write does, its energies calibrated and the shift in\n"
        "Kestix.calibration_shift_eV. Exit 1 when a file is not read or\n"
        "not calibrated, 2 for a usage error.\n");
    syntax.description += normalisationOptionReference();
    syntax.options = {{QStringLiteral("--reference"), QStringLiteral("REF")},
                      {QStringLiteral("--to-edge"), QString()},
                      {QStringLiteral("--max-shift"), QStringLiteral("EV")},
                      {QStringLiteral("--write"), QStringLiteral("DIR")},
                      {QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE")}};
    syntax.options += normalisationOptionRows();
    return syntax;
}

int runCalibrate(const QStringList &args)
{
    const CommandSyntax syntax = calibrateSyntax();
    ParsedArgs parsed;
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    CalibrateOptions o;
    if (!parseCalibrateOptions(parsed, o))
        return 2;
    const QString &writeDir = o.spectra.writeDir;
    if (!writeDir.isEmpty() && !QDir().mkpath(writeDir)) {
        err() << kCommand << ": " << writeDir << ": cannot create the directory\n";
        return 2;
    }

    // The reference may be a project's group, FILE.prj:NAME (or the first
    // group of FILE.prj).
    std::vector<std::unique_ptr<SpectrumInput>> references;
    if (!o.reference.isEmpty())
        references = openInputs(kCommand, {o.reference});
    SpectrumInput empty;
    SpectrumInput &reference = references.empty() ? empty : *references.front();
    if (!o.reference.isEmpty()) {
        setUpInput(reference, o.spectra);
        if (!reference.read) {
            err() << kCommand << ": " << reference.path << ": " << reference.error << "\n";
            return 1;
        }
        if (!reference.spectrum.normalised) {
            err() << kCommand << ": " << reference.path << ": the reference does not normalise\n";
            return 1;
        }
    }

    std::vector<std::unique_ptr<SpectrumInput>> inputs = openInputs(kCommand, o.spectra.files);
    const QStringList written = xdiFileNames(inputs);

    int rc = 0;
    out() << "file\te0_eV\ttarget_eV\tshift_eV\tstatus\n";
    for (size_t i = 0; i < inputs.size(); ++i) {
        SpectrumInput &in = *inputs[i];
        setUpInput(in, o.spectra);
        if (!in.read) {
            err() << kCommand << ": " << in.path << ": " << in.error << "\n";
            rc = 1;
            continue;
        }
        const Calibration c = o.toEdge ? calibrateToEdge(in.spectrum, namedEdgeEv(in.edge), o.boundEv)
                                       : calibrateToReference(in.spectrum, reference.spectrum, o.boundEv);
        const bool calibrated = c.status == Calibration::Status::Calibrated;
        out() << in.path << '\t' << (c.edgeEv > 0 ? shortest(c.edgeEv) : QString()) << '\t'
              << (c.targetEv > 0 ? shortest(c.targetEv) : QString()) << '\t'
              << (calibrated ? shortest(c.shiftEv) : QString()) << '\t' << calibrationText(c, o.boundEv) << '\n';
        if (!calibrated) {
            err() << kCommand << ": " << in.path << ": " << calibrationText(c, o.boundEv) << "\n";
            rc = 1;
            continue;
        }
        if (writeDir.isEmpty())
            continue;
        XdiFacts facts = xdiFacts(in);
        facts.fields.append({QStringLiteral("Kestix.calibrated_to"),
                             o.toEdge ? QStringLiteral("%1 (%2 eV)").arg(in.edge, shortest(c.targetEv))
                                      : reference.path});
        const QString target = QDir(writeDir).filePath(written.at(qsizetype(i)));
        QString why;
        if (!saveNormalisedXdi(target, in.spectrum, facts, &why)) {
            err() << kCommand << ": " << target << ": cannot write: " << why << "\n";
            rc = 1;
        }
    }
    return rc;
}
