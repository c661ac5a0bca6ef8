// lcf: a sample fitted as a linear combination of reference spectra, every
// combination of 1 .. K references tried and ranked (spectrum/lcf.h), the
// files read and normalised as normalize and compare read them.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "spectrum/lcf.h"
#include "spectrum/spectrum.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <vector>

namespace {

struct LcfOptions
{
    SpectrumOptions spectra; // how the files are set up: --edge-energy, --columns, the normalisation options
    LcfSettings settings;
    int top = 1;
    bool report = false; // --report: the library report after the fits
    QString writeDir;
    QStringList files;
};

using LcfInput = SpectrumInput;

bool lcfNumberOption(const QString &name, const QString &value, LcfOptions &o)
{
    double number = 0.0;
    if (!toNumber(value, number)) {
        err() << "lcf: " << name << " needs a number, not '" << value << "'\n";
        return false;
    }
    const auto whole = [&](int low, int high, int &into) {
        if (number != std::floor(number) || number < low || number > high) {
            err() << "lcf: " << name << " must be a whole number from " << low << " to " << high << "\n";
            return false;
        }
        into = int(number);
        return true;
    };
    if (name == QLatin1String("--edge-energy")) {
        if (number <= 0) {
            err() << "lcf: --edge-energy must be above 0 eV\n";
            return false;
        }
        o.spectra.hasEdge = true;
        o.spectra.edgeEnergy = number;
    } else if (name == QLatin1String("--fit-from")) {
        o.settings.fitFrom = number;
    } else if (name == QLatin1String("--fit-to")) {
        o.settings.fitTo = number;
    } else if (name == QLatin1String("--max-shift")) {
        if (number < 0 || number > 100) {
            err() << "lcf: --max-shift must be from 0 to 100 eV\n";
            return false;
        }
        o.settings.maxShift = number;
    } else if (name == QLatin1String("--calibration-shift")) {
        if (number < 0 || number > 100) {
            err() << "lcf: --calibration-shift must be from 0 to 100 eV\n";
            return false;
        }
        o.settings.calibrationShift = number;
    } else if (name == QLatin1String("--max-components")) {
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
                err() << "lcf: --errors must be correlation or spacing, not '" << value << "'\n";
                return false;
            }
            o.settings.errors = value == QLatin1String("spacing") ? LcfErrorMethod::Spacing : LcfErrorMethod::Correlation;
        } else if (name == QLatin1String("--write")) {
            if (value.isEmpty()) {
                err() << "lcf: --write needs a directory\n";
                return false;
            }
            o.writeDir = value;
        } else if (name == QLatin1String("--columns")) {
            if (value != QLatin1String("labels") && value != QLatin1String("first-two")) {
                err() << "lcf: --columns must be labels or first-two, not '" << value << "'\n";
                return false;
            }
            o.spectra.columns = value == QLatin1String("labels") ? ColumnRule::Labels : ColumnRule::FirstTwo;
        } else if (!lcfNumberOption(name, value, o)) {
            return false;
        }
    }
    o.files = parsed.operands;
    o.settings.keptFits = o.top;
    if (!(o.settings.fitTo > o.settings.fitFrom)) {
        err() << "lcf: --fit-to must be above --fit-from\n";
        return false;
    }
    return true;
}

QString skipReason(const LcfSkip &s)
{
    switch (s.reason) {
    case LcfSkip::NotNormalised:
        return QStringLiteral("not normalised");
    case LcfSkip::NoData:
        return QStringLiteral("no data in the fit range");
    case LcfSkip::PartialCoverage:
        return QStringLiteral("covers only %1 % of the fit range (at least %2 % needed)")
            .arg(QString::number(100 * s.coverage, 'f', 0), QString::number(100 * kLcfMinCoverage, 'f', 0));
    case LcfSkip::NotFinite:
        return QStringLiteral("values that are not finite in the fit range");
    case LcfSkip::Flat:
        break;
    }
    return QStringLiteral("zero over the fit range");
}

// The fit of one reported combination as XDI: energy (the sample's),
// sample, fit, residual and each weighted component.
bool writeFitXdi(const QString &path, int rank, const LcfFit &fit, const LcfCurves &c, const LcfInput &sample,
                 const QList<LcfInput *> &refs, double edge)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QByteArray text = "# XDI/1.0 kestix-xafs/" KX_VERSION "\n";
    QStringList labels = {QStringLiteral("energy"), QStringLiteral("sample"), QStringLiteral("fit"),
                          QStringLiteral("residual")};
    for (int i = 0; i < fit.components(); ++i)
        labels.append(QStringLiteral("component_%1").arg(i + 1));
    for (int i = 0; i < labels.size(); ++i)
        text += QStringLiteral("# Column.%1: %2%3\n")
                    .arg(i + 1)
                    .arg(labels.at(i), i == 0 ? QStringLiteral(" eV") : QString())
                    .toUtf8();
    text += QStringLiteral("# LCF.sample: %1\n").arg(sample.path).toUtf8();
    text += QStringLiteral("# LCF.rank: %1\n").arg(rank).toUtf8();
    text += QStringLiteral("# LCF.edge_energy: %1\n").arg(shortest(edge)).toUtf8();
    text += QStringLiteral("# LCF.fit_range: %1 %2\n").arg(shortest(fit.fromEv), shortest(fit.toEv)).toUtf8();
    text += QStringLiteral("# LCF.r_factor: %1\n").arg(shortest(fit.rFactor)).toUtf8();
    text += QStringLiteral("# LCF.chi_square: %1\n").arg(shortest(fit.chiSquare)).toUtf8();
    text += QStringLiteral("# LCF.reduced_chi_square: %1\n").arg(shortest(fit.reducedChiSquare)).toUtf8();
    text += QStringLiteral("# LCF.points: %1\n").arg(fit.points).toUtf8();
    text += QStringLiteral("# LCF.oversampling: %1\n").arg(shortest(fit.oversampling)).toUtf8();
    text += QStringLiteral("# LCF.weight_sum: %1\n").arg(shortest(fit.weightSum)).toUtf8();
    for (int i = 0; i < fit.components(); ++i)
        text +=
            QStringLiteral("# LCF.component_%1: %2 weight %3 +- %4 shift %5\n")
                .arg(i + 1)
                .arg(refs.at(fit.references.at(i))->path, shortest(fit.weights.at(i)), shortest(fit.weightErrors.at(i)),
                     shortest(fit.shiftPerReference ? fit.shifts.at(i) : fit.shift()))
                .toUtf8();
    text += "# ///\n# sample(E) ~ sum of weight * reference(E + shift)\n#----\n# " +
        labels.join(QLatin1Char(' ')).toUtf8() + "\n";
    for (int q = 0; q < c.energies.size(); ++q) {
        QStringList row = {shortest(c.energies.at(q)), shortest(c.data.at(q)), shortest(c.fit.at(q)),
                           shortest(c.residual.at(q))};
        for (const QList<double> &component : c.components)
            row.append(shortest(component.at(q)));
        text += row.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    return f.write(text) == text.size();
}

void refuseCombinations(qsizetype combinations, qsizetype references, int maxComponents)
{
    err() << "lcf: " << combinations << " combinations of 1 to " << maxComponents << " out of " << references
          << " references, more than " << kLcfMaxCombinations << ": fewer references or a smaller --max-components\n";
}

// The files of a reference's group joined by " | " (its own file alone when
// it has no group).
QString groupCell(const LcfResult &r, int reference, const QList<LcfInput *> &refs)
{
    const int g = r.report.groupIndex.value(reference, -1);
    if (g < 0)
        return tsvCell(refs.at(reference)->path);
    QStringList files;
    for (int member : r.report.groups.at(g).members)
        files.append(refs.at(member)->path);
    return tsvCell(files.join(QStringLiteral(" | ")));
}

// The library report: one row per group member (with its shift and RMS
// against the group's first) and per reference that two others make up.
void printReport(const LcfResult &r, const QList<LcfInput *> &refs)
{
    out() << "\nreport\tfile\tof\tshift_eV\trms\tnoise\n";
    const QString noise = shortest(r.report.noise);
    for (const LcfGroup &g : r.report.groups) {
        const QString kind = g.recalibrated ? QStringLiteral("recalibrated") : QStringLiteral("group");
        for (int i = 1; i < g.members.size(); ++i)
            out() << kind << '\t' << tsvCell(refs.at(g.members.at(i))->path) << '\t'
                  << tsvCell(refs.at(g.members.first())->path) << '\t' << shortest(g.shifts.at(i)) << '\t'
                  << shortest(g.rms.at(i)) << '\t' << noise << '\n';
    }
    for (const LcfMixtureNote &m : r.report.mixtures)
        out() << "mixture\t" << tsvCell(refs.at(m.reference)->path) << '\t'
              << tsvCell(QStringLiteral("%1 %2 + %3 %4")
                             .arg(shortest(m.weight), refs.at(m.first)->path, shortest(1.0 - m.weight),
                                  refs.at(m.second)->path))
              << "\t0\t" << shortest(m.rms) << '\t' << noise << '\n';
    if (!r.report.mixturesChecked)
        err() << "lcf: mixtures of two references not checked: more than " << kLcfMixtureCheckLimit
              << " references\n";
}

} // namespace

int runLcf(const QStringList &args)
{
    ParsedArgs parsed;
    if (const int rc = startCommand(lcfSyntax(), args, parsed); rc >= 0)
        return rc;
    LcfOptions o;
    if (!parseLcfOptions(parsed, o))
        return 2;
    // inputs[0] is the sample (the first group of a project named first).
    std::vector<std::unique_ptr<LcfInput>> inputs = openInputs(QStringLiteral("lcf"), o.files);
    if (inputs.size() < 2) {
        if (!inputs.empty() && !inputs.front()->error.isEmpty()) {
            err() << "lcf: " << inputs.front()->path << ": " << inputs.front()->error << "\n";
            return 1;
        }
        err() << "lcf: needs a sample and at least one reference\n";
        return 2;
    }
    // Counted before any data file is read (a project is opened to count its
    // groups): the limit is on the references given.
    const qsizetype references = qsizetype(inputs.size()) - 1;
    const qsizetype combinations = lcfCombinationCount(references, o.settings.maxComponents);
    if (combinations > kLcfMaxCombinations) {
        refuseCombinations(combinations, references, o.settings.maxComponents);
        return 2;
    }
    if (!o.writeDir.isEmpty() && !QDir().mkpath(o.writeDir)) {
        err() << "lcf: " << o.writeDir << ": cannot create the directory\n";
        return 2;
    }
    for (auto &in : inputs)
        setUpInput(*in, o.spectra);
    LcfInput &sample = *inputs.front();
    if (!sample.read) {
        err() << "lcf: " << sample.path << ": " << sample.error << "\n";
        return 1;
    }
    if (!sample.spectrum.normalised) {
        err() << "lcf: " << sample.path << ": the sample does not normalise\n";
        return 1;
    }

    int rc = 0;
    QList<XafsSpectrum *> library;
    QList<LcfInput *> refs;
    for (size_t i = 1; i < inputs.size(); ++i) {
        LcfInput &in = *inputs[i];
        if (!in.read) {
            err() << "lcf: " << in.path << ": " << in.error << "\n";
            rc = 1;
            continue;
        }
        library.append(&in.spectrum);
        refs.append(&in);
    }
    // The fit range is centred on the sample's edge as set up; without a
    // named edge, on the edge its normalisation found.
    const double edge = sample.spectrum.edgeEnergy > 0 ? sample.spectrum.edgeEnergy : sample.spectrum.e0;
    const LcfResult r = fitLibrary(sample.spectrum, library, edge, o.settings);
    for (const LcfSkip &s : r.skipped)
        err() << "lcf: " << refs.at(s.reference)->path << ": left out: " << skipReason(s) << "\n";
    const QString range =
        QStringLiteral("%1 to %2 eV").arg(shortest(edge + o.settings.fitFrom), shortest(edge + o.settings.fitTo));
    switch (r.status) {
    case LcfResult::Fitted:
        break;
    case LcfResult::SampleNotNormalised:
        err() << "lcf: " << sample.path << ": the sample does not normalise\n";
        return 1;
    case LcfResult::SampleNoData:
        err() << "lcf: " << sample.path << ": the sample covers too little of the fit range " << range << " (at least "
              << QString::number(100 * kLcfMinCoverage) << " % within the shift bound), or has values"
              << " that are not finite there\n";
        return 1;
    case LcfResult::NoReferences:
        err() << "lcf: no reference can take part in the fit range " << range << "\n";
        return 1;
    case LcfResult::TooManyCombinations:
        refuseCombinations(r.combinations, library.size(), o.settings.maxComponents);
        return 2;
    case LcfResult::Cancelled:
        err() << "lcf: stopped\n";
        return 1;
    case LcfResult::BadSettings:
        err() << "lcf: the fit range " << range << " holds no grid\n";
        return 2;
    }
    if (r.fits.isEmpty()) {
        err() << "lcf: no combination could be fitted (too few points in the fit range " << range << ")\n";
        return 1;
    }

    out() << "rank\tr_factor\treduced_chi_square\tn_components\tshift_eV\tfile\tweight\tweight_error\tgroup\n";
    const int reported = std::min(o.top, int(r.fits.size()));
    for (int rank = 1; rank <= reported; ++rank) {
        const LcfFit &fit = r.fits.at(rank - 1);
        for (int i = 0; i < fit.components(); ++i) {
            const double shift = fit.shiftPerReference ? fit.shifts.at(i) : fit.shift();
            out() << rank << '\t' << shortest(fit.rFactor) << '\t' << shortest(fit.reducedChiSquare) << '\t'
                  << fit.components() << '\t' << shortest(shift) << '\t' << refs.at(fit.references.at(i))->path << '\t'
                  << shortest(fit.weights.at(i)) << '\t' << shortest(fit.weightErrors.at(i)) << '\t'
                  << groupCell(r, fit.references.at(i), refs) << '\n';
        }
        if (fit.atBound)
            err() << "lcf: rank " << rank << ": a shift is the bound of " << shortest(o.settings.maxShift)
                  << " eV: the references may not match the sample's energies\n";
        if (o.writeDir.isEmpty())
            continue;
        const QString target =
            QDir(o.writeDir).filePath(QStringLiteral("%1.lcf%2.xdi").arg(sample.fileName).arg(rank));
        const LcfCurves curves = lcfCurves(sample.spectrum, library, fit);
        if (!writeFitXdi(target, rank, fit, curves, sample, refs, edge)) {
            err() << "lcf: " << target << ": cannot write\n";
            rc = 1;
        }
    }
    if (o.report)
        printReport(r, refs);
    return rc;
}

CommandSyntax lcfSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("lcf");
    syntax.synopsis = {QStringLiteral("lcf [--edge-energy EV] [--fit-from -20] [--fit-to 80] [--max-components 3]"),
                       QStringLiteral("[--free-sum] [--max-shift 3] [--shift-per-reference] [--top N] [--write DIR]"),
                       QStringLiteral("[--report] [--no-groups] [--calibration-shift 5] [--errors correlation|spacing]"),
                       QStringLiteral("[--columns labels|first-two] [NORMALISATION OPTIONS] SAMPLE REFERENCE...")};
    syntax.description =
        QStringLiteral("Fits the normalised SAMPLE as sum w_i ref_i(E + shift) of every\n"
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
                       "rank<TAB>r_factor<TAB>reduced_chi_square<TAB>n_components<TAB>\n"
                       "shift_eV<TAB>file<TAB>weight<TAB>weight_error<TAB>group (the files of\n"
                       "the reference's group joined by ' | '), one row per\n"
                       "component of the --top N (default 1) best combinations. --report\n"
                       "adds, after an empty line, report<TAB>file<TAB>of<TAB>shift_eV<TAB>\n"
                       "rms<TAB>noise: one row per group member (group or recalibrated, of\n"
                       "the group's first) and per reference two others make up (mixture).\n"
                       "--write DIR\n"
                       "(created when missing) writes each as DIR/<sample>.lcf<rank>.xdi (energy, sample, fit,\n"
                       "residual, each weighted component). Exit 1 when the sample cannot\n"
                       "be fitted or a file cannot be read.\n");
    const QString none;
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
                      {QStringLiteral("--errors"), QStringLiteral("METHOD")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE")}};
    syntax.options += normalisationOptionRows();
    syntax.description += normalisationOptionReference();
    return syntax;
}
