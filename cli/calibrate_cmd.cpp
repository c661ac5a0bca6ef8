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

// Goes into the syntax, in front of each message and into the facts of the files written.
const QString kCommand = QStringLiteral("calibrate");

// Once parseCalibrateOptions has accepted the command line, exactly one of `reference` and
// `toEdge` is set, so runCalibrate may choose its method by `toEdge` alone.
struct CalibrateOptions
{
    // Also holds the files and the --write folder. The reference and the files are all set up from
    // this one set.
    SpectrumOptions spectra;
    QString reference; // --reference FILE
    bool toEdge = false;
    double boundEv = kDefaultCalibrationBoundEv;
};

// Takes the parsed options into `o` and the operands as the files; the
// usage error when one is wrong, else an empty text.
QString parseCalibrateOptions(const ParsedArgs &parsed, CalibrateOptions &o)
{
    // Options come in the order written, so a repeated one overwrites the earlier: --max-shift 5
    // --max-shift 10 leaves 10. The first wrong one ends the loop.
    for (const auto &option : parsed.given) {
        const QString &name = option.first;
        const QString &value = option.second;
        if (name == QLatin1String("--reference")) {
            // "--reference=" passes the parser with an empty value. It is refused here because an
            // empty `reference` means "not given" in the check below and in runCalibrate.
            if (value.isEmpty())
                return QStringLiteral("--reference needs a file");
            o.reference = value;
        } else if (name == QLatin1String("--to-edge")) {
            o.toEdge = true;
        } else if (name == QLatin1String("--max-shift")) {
            // 0 is accepted as a bound. The number is written straight into `o`, which the caller
            // drops when an error text comes back.
            if (!toNumber(value, o.boundEv) || o.boundEv < 0)
                return QStringLiteral("--max-shift needs a number of 0 eV or more, not '%1'").arg(value);
        } else if (QString e = spectrumOptionError(name, value, o.spectra); !e.isEmpty()) {
            // Names the branches above do not know go to the option check for spectra. They are
            // still declared ones, since startCommand has already refused the rest.
            return e;
        }
    }
    o.spectra.files = parsed.operands;
    // True when both are missing (true == true) and when both are given (false == false), so one
    // message covers the two mistakes.
    if (o.reference.isEmpty() == !o.toEdge)
        return QStringLiteral("give either --reference FILE or --to-edge");
    if (o.spectra.files.isEmpty())
        return QStringLiteral("no input file");
    return QString();
}

// The tabulated energy of the edge a file was named after ("Cu K"), eV; 0
// when it was named after none.
double namedEdgeEv(const QString &edge)
{
    // Empty parts are skipped, so extra spaces between the words do no harm. An empty name gives
    // no words and so 0.
    const QStringList words = edge.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 2)
        return 0.0;
    return tabulatedEdgeEv(loadBuiltInXrayData().resolveElement(words.at(0)), words.at(1));
}

} // namespace

// The parser, the help and the table all work from this declaration. An option that
// parseCalibrateOptions handles needs a row here too, or startCommand refuses it as unknown before
// the handler sees it.
CommandSyntax calibrateSyntax()
{
    CommandSyntax syntax;
    syntax.name = kCommand;
    syntax.summary = QStringLiteral("shift files so that their edge matches a reference foil or the table");
    syntax.synopsis = {QStringLiteral("calibrate (--reference FILE | --to-edge) [--max-shift 20] [--write DIR]"),
                       QStringLiteral("[--edge-energy EV] [--columns labels|first-two] [NORMALISATION OPTIONS]"),
                       QStringLiteral("FILE...")};
    syntax.description = QStringLiteral("Shifts each FILE (set up as normalize does; - reads standard input;\n"
                                        "FILE.prj and FILE.prj:NAME are Athena project groups) so that its\n"
                                        "edge matches: with --reference FILE the reference spectrum (a foil;\n"
                                        "the first group of a project), by the smoothed derivatives of the\n"
                                        "normalised curves on the reference's e0 -30 .. +70 eV (the derivative\n"
                                        "alignment of compare); with --to-edge the tabulated edge the file is\n"
                                        "named after, by its e0. The shift is the file's calibration: a point\n"
                                        "stored at E is shown at E - shift, so an edge 2 eV above the\n"
                                        "reference's gets +2 eV. A file whose edge lies more than --max-shift\n"
                                        "eV (default 20) from the reference's is not calibrated.\n"
                                        "One row per file read. --write DIR (created when missing) writes\n"
                                        "each calibrated file as normalize --write does, DIR/<file\n"
                                        "name>.norm.xdi, its energies calibrated, the shift in\n"
                                        "kestixXAFS.calibration_shift_eV and what it was calibrated to in\n"
                                        "kestixXAFS.calibrated_to (the reference as named, or the edge and\n"
                                        "its energy). A file that cannot be read or is not calibrated is\n"
                                        "named on standard error (exit 1); a reference that cannot be read\n"
                                        "or does not normalise ends the command (exit 1).\n");
    // The description above must end with a line end, so that the appended text starts on a line
    // of its own.
    syntax.description += normalisationOptionReference();
    // --to-edge has no value name and is thereby a switch: "--to-edge=Cu" is a usage error.
    // --format, --no-header and --verbose are left out because commonOptions adds them.
    syntax.options = {
        {QStringLiteral("--reference"), QStringLiteral("FILE"), {}, QStringLiteral("the reference spectrum (a foil)")},
        {QStringLiteral("--to-edge"), QString(), {}, QStringLiteral("calibrate to the tabulated edge")},
        {QStringLiteral("--max-shift"),
         QStringLiteral("EV"),
         {},
         QStringLiteral("the largest shift a calibration makes, eV (default 20)")},
        {QStringLiteral("--write"), QStringLiteral("DIR")},
        {QStringLiteral("--edge-energy"), QStringLiteral("EV")},
        {QStringLiteral("--columns"), QStringLiteral("RULE"), columnRules()}};
    syntax.options += normalisationOptionRows();
    // A list that is not empty makes this a table command. Its order must stay that of the cells
    // runCalibrate puts in a row.
    syntax.columns = {
        {QStringLiteral("file"), QStringLiteral("the file as named (- for standard input)")},
        {QStringLiteral("e0_eV"), QStringLiteral("its e0 as found before, eV; empty when not normalised")},
        {QStringLiteral("target_eV"),
         QStringLiteral("where the edge goes: the reference's e0 or the tabulated edge, eV")},
        {QStringLiteral("shift_eV"), QStringLiteral("the calibration shift, eV; empty when not calibrated")},
        {QStringLiteral("status"), QStringLiteral("calibrated, or why not")}};
    return syntax;
}

// A wrong option, an unusable output folder or a bad reference ends the command before the first
// row. A bad input file only sets the exit code, and the loop goes on with the next.
int runCalibrate(const QStringList &args)
{
    const CommandSyntax syntax = calibrateSyntax();
    ParsedArgs parsed;
    // The test is >= 0 because printed help returns 0 and must end the command as well; only -1
    // means go on.
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    CalibrateOptions o;
    if (const QString e = parseCalibrateOptions(parsed, o); !e.isEmpty())
        return usageError(syntax, e);
    const QString &writeDir = o.spectra.writeDir;
    // Done before any spectrum is read, so that a folder that cannot be used costs no work.
    if (!writeDir.isEmpty() && !prepareOutputFolder(kCommand, writeDir))
        return kExitFailed;

    // The reference may be a project's group, FILE.prj:NAME (or the first
    // group of FILE.prj).
    std::vector<std::unique_ptr<SpectrumInput>> references;
    if (!o.reference.isEmpty())
        references = openInputs(kCommand, {o.reference});
    // Lets `reference` be bound in both modes. With --to-edge it is never aligned against.
    SpectrumInput empty;
    SpectrumInput &reference = references.empty() ? empty : *references.front();
    if (!o.reference.isEmpty()) {
        setUpInput(reference, o.spectra);
        if (!reference.read) {
            diagnose(kCommand, reference.path, reference.error);
            return kExitFailed;
        }
        // The alignment works on normalised curves, so without one no file could be matched.
        if (!reference.spectrum.normalised) {
            diagnose(kCommand, reference.path, QStringLiteral("the reference does not normalise"));
            return kExitFailed;
        }
    }

    std::vector<std::unique_ptr<SpectrumInput>> inputs = openInputs(kCommand, o.spectra.files);
    // Runs parallel to `inputs`: name i belongs to input i. Inputs that fail are skipped but not
    // removed, which keeps the later names in place.
    const QStringList written = xdiFileNames(inputs);

    // Only ever changes to kExitFailed, so one failed file decides the exit code even when later
    // ones succeed.
    int rc = kExitDone;
    TableWriter table(syntax.columns, parsed.table);
    for (size_t i = 0; i < inputs.size(); ++i) {
        SpectrumInput &in = *inputs[i];
        setUpInput(in, o.spectra);
        // A file that cannot be read gets a message but no row; one that is read but not
        // calibrated gets both.
        if (!in.read) {
            diagnose(kCommand, in.path, in.error);
            rc = kExitFailed;
            continue;
        }
        const Calibration c = o.toEdge ? calibrateToEdge(in.spectrum, namedEdgeEv(in.edge), o.boundEv)
                                       : calibrateToReference(in.spectrum, reference.spectrum, o.boundEv);
        const bool calibrated = c.status == Calibration::Status::Calibrated;
        const QString status = calibrationText(c, o.boundEv);
        // An energy not above 0 counts as not known and leaves its cell empty. The shift goes by
        // the status instead, because a shift of 0 is a valid result.
        table.row({Cell::text(in.path), Cell::numberIf(c.edgeEv > 0, c.edgeEv),
                   Cell::numberIf(c.targetEv > 0, c.targetEv), Cell::numberIf(calibrated, c.shiftEv),
                   Cell::text(status)});
        if (!calibrated) {
            diagnose(kCommand, in.path, status);
            rc = kExitFailed;
            continue;
        }
        if (writeDir.isEmpty())
            continue;
        // Only the target energy of `c` is used below; the shift itself reaches the file through
        // `in`. The calibration therefore has to come before this step.
        XdiFacts facts = xdiFactsOf(in, kCommand);
        // The text is like "Cu K (8979 eV)" for an edge and the path as named for a reference.
        // Standard input has only "-" as its path, so its file name is used instead.
        facts.ownFields.append(
            {QStringLiteral("calibrated_to"),
             o.toEdge ? QStringLiteral("%1 (%2 eV)").arg(in.edge, shortest(c.targetEv))
                      : (reference.path == QLatin1String("-") ? inputFileName(reference.path) : reference.path)});
        const QString target = QDir(writeDir).filePath(written.at(qsizetype(i)));
        QString why;
        // The row is already written by now, so a failed write shows only in the message and the
        // exit code.
        if (!saveNormalisedXdi(target, in.spectrum, facts, &why)) {
            diagnose(kCommand, target, QStringLiteral("cannot write: %1").arg(reasonText(why)));
            rc = kExitFailed;
        }
    }
    return rc;
}
