// pca: principal components of a set of spectra and target transformation
// of candidate references (spectrum/pca.h), the files read and normalised
// as normalize reads them.
#include "cli/commands.h"
#include "cli/spectrum_input.h"

#include "spectrum/pca.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace {

struct PcaOptions
{
    SpectrumOptions spectra; // --edge-energy, --columns, --strict, --write
    double fromEv = -20.0;   // relative to the edge
    double toEv = 80.0;
    PcaSettings settings;
    int components = 0; // for the targets; 0: the suggested number
    QStringList targets;
    QStringList files;
};

bool pcaNumberOption(const QString &name, const QString &value, PcaOptions &o)
{
    double number = 0.0;
    if (!toNumber(value, number)) {
        err() << "pca: " << name << " needs a number, not '" << value << "'\n";
        return false;
    }
    if (name == QLatin1String("--fit-from")) {
        o.fromEv = number;
    } else if (name == QLatin1String("--fit-to")) {
        o.toEv = number;
    } else if (name == QLatin1String("--components")) {
        if (number != std::floor(number) || number < 1 || number > 1000) {
            err() << "pca: --components must be a whole number from 1 to 1000\n";
            return false;
        }
        o.components = int(number);
    }
    return true;
}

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
                err() << "pca: --scaling must be plain or larch, not '" << value << "'\n";
                return false;
            }
            o.settings.scaling = value == QLatin1String("larch") ? PcaScaling::Larch : PcaScaling::Plain;
        } else if (!pcaNumberOption(name, value, o)) {
            return false;
        }
    }
    o.files = parsed.operands;
    if (!(o.toEv > o.fromEv)) {
        err() << "pca: --fit-to must be above --fit-from\n";
        return false;
    }
    return true;
}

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

// A table of columns on the grid: energy, then one column per curve.
bool writeTable(const QString &path, const QStringList &labels, const QList<double> &energies,
                const QList<QList<double>> &curves)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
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
    return f.write(text) == text.size();
}

// Opens and sets up the inputs the words name (a project: one per group),
// each kept in `inputs`; those that can be read are returned, the others
// named with the reason (and `failed` set).
QList<SpectrumInput *> readInputs(const QStringList &words, const SpectrumOptions &options,
                                  std::vector<std::unique_ptr<SpectrumInput>> &inputs, bool &failed)
{
    QList<SpectrumInput *> read;
    for (auto &in : openInputs(QStringLiteral("pca"), words)) {
        setUpInput(*in, options);
        if (!in->read) {
            err() << "pca: " << in->path << ": " << in->error << "\n";
            failed = true;
            continue;
        }
        inputs.push_back(std::move(in));
        read.append(inputs.back().get());
    }
    return read;
}

} // namespace

int runPca(const QStringList &args)
{
    ParsedArgs parsed;
    if (const int rc = startCommand(pcaSyntax(), args, parsed); rc >= 0)
        return rc;
    PcaOptions o;
    if (!parsePcaOptions(parsed, o))
        return 2;
    if (o.files.isEmpty()) {
        err() << "pca: needs at least three spectra\n";
        return 2;
    }
    if (!o.spectra.writeDir.isEmpty() && !QDir().mkpath(o.spectra.writeDir)) {
        err() << "pca: " << o.spectra.writeDir << ": cannot create the directory\n";
        return 2;
    }
    bool failed = false;
    std::vector<std::unique_ptr<SpectrumInput>> inputs;
    const QList<SpectrumInput *> read = readInputs(o.files, o.spectra, inputs, failed);
    int rc = failed ? 1 : 0;
    QList<XafsSpectrum *> spectra;
    for (SpectrumInput *in : read)
        spectra.append(&in->spectrum);
    if (spectra.size() < 3 && !failed) {
        err() << "pca: needs at least three spectra\n";
        return 2;
    }
    if (spectra.isEmpty()) {
        err() << "pca: no spectrum could be read\n";
        return 1;
    }
    // The range is centred on the first spectrum's edge as set up; without
    // a named edge, on the edge its normalisation found.
    XafsSpectrum &first = *spectra.first();
    first.normaliseWithShift();
    const double edge = o.spectra.hasEdge ? o.spectra.edgeEnergy : (first.edgeEnergy > 0 ? first.edgeEnergy : first.e0);
    o.settings.fromEv = edge + o.fromEv;
    o.settings.toEv = edge + o.toEv;
    const PcaResult p = principalComponents(spectra, o.settings);
    for (const PcaSkip &s : p.skipped) {
        err() << "pca: " << read.at(s.spectrum)->path << ": left out: " << skipText(s.reason) << "\n";
        rc = 1;
    }
    const QString range = QStringLiteral("%1 to %2 eV").arg(shortest(o.settings.fromEv), shortest(o.settings.toEv));
    if (p.status == PcaResult::BadSettings) {
        err() << "pca: the range " << range << " holds no grid\n";
        return 2;
    }
    if (p.status == PcaResult::TooFewSpectra) {
        err() << "pca: fewer than three spectra cover the range " << range << "\n";
        return 1;
    }

    const bool plain = p.scaling == PcaScaling::Plain;
    out() << "component\teigenvalue\tvariance\tcumulative\tind\tf_p_value\tsuggested\n";
    double cumulative = 0.0;
    for (int k = 0; k < p.eigenvalues.size(); ++k) {
        cumulative += p.variance.at(k);
        // Plain: IND and F for n = k + 1 components (none for the last);
        // Larch's array has one value per component.
        const QString ind = plain ? (k < p.ind.size() ? shortest(p.ind.at(k)) : QString()) : shortest(p.ind.value(k));
        const QString f = plain && k < p.fPValue.size() ? shortest(p.fPValue.at(k)) : QString();
        QStringList marks;
        if (k + 1 == p.suggested)
            marks.append(plain ? QStringLiteral("ind") : QStringLiteral("larch"));
        if (plain && k + 1 == p.significant)
            marks.append(QStringLiteral("f"));
        out() << k + 1 << '\t' << shortest(p.eigenvalues.at(k)) << '\t' << shortest(p.variance.at(k)) << '\t'
              << shortest(cumulative) << '\t' << ind << '\t' << f << '\t' << marks.join(QLatin1Char(',')) << '\n';
    }

    QList<QList<double>> reconstructed;
    QStringList targetLabels;
    if (!o.targets.isEmpty()) {
        out() << "\ntarget\tcomponents\tchi_square\tspoil\taet\trep\n";
        bool targetFailed = false;
        const QList<SpectrumInput *> targets = readInputs(o.targets, o.spectra, inputs, targetFailed);
        if (targetFailed)
            rc = 1;
        for (SpectrumInput *in : targets) {
            const PcaTarget t = targetTransform(p, in->spectrum, o.components);
            if (!t.ok) {
                err() << "pca: " << in->path << ": left out: " << t.problem << "\n";
                rc = 1;
                continue;
            }
            out() << tsvCell(in->path) << '\t' << t.components << '\t' << shortest(t.chiSquare) << '\t'
                  << (plain ? shortest(t.spoil) : QString()) << '\t' << (plain ? shortest(t.aet) : QString()) << '\t'
                  << (plain ? shortest(t.rep) : QString()) << '\n';
            const QString name = QFileInfo(in->path).fileName();
            targetLabels << name << name + QStringLiteral(" reconstructed");
            reconstructed << t.values << t.reconstructed;
        }
    }
    if (!o.spectra.writeDir.isEmpty()) {
        QStringList labels;
        for (int k = 0; k < p.components.size(); ++k)
            labels.append(QStringLiteral("component_%1").arg(k + 1));
        const QString components = QDir(o.spectra.writeDir).filePath(QStringLiteral("components.tsv"));
        if (!writeTable(components, labels, p.energies, p.components)) {
            err() << "pca: " << components << ": cannot write\n";
            rc = 1;
        }
        const QString targets = QDir(o.spectra.writeDir).filePath(QStringLiteral("targets.tsv"));
        if (!reconstructed.isEmpty() && !writeTable(targets, targetLabels, p.energies, reconstructed)) {
            err() << "pca: " << targets << ": cannot write\n";
            rc = 1;
        }
    }
    return rc;
}

CommandSyntax pcaSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("pca");
    syntax.synopsis = {QStringLiteral("pca [--edge-energy EV] [--fit-from -20] [--fit-to 80] [--scaling plain|larch]"),
                       QStringLiteral("[--target FILE]... [--components N] [--write DIR]"),
                       QStringLiteral("[--columns labels|first-two] [NORMALISATION OPTIONS] FILE...")};
    syntax.description =
        QStringLiteral("Principal components of three or more normalised spectra (each file\n"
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
                       "component<TAB>eigenvalue<TAB>variance<TAB>cumulative<TAB>ind<TAB>\n"
                       "f_p_value<TAB>suggested, one row per component. Each --target FILE\n"
                       "is projected on the first N components (--components, default the\n"
                       "suggested number): after an empty line target<TAB>components<TAB>\n"
                       "chi_square<TAB>spoil<TAB>aet<TAB>rep (SPOIL = RET / REP, RET =\n"
                       "sqrt(AET^2 - REP^2), AET = sqrt(chi_square / r), REP = RE(N) |t|;\n"
                       "below 3 the target can be a component, above 6 it cannot; plain\n"
                       "only). --write DIR: components.tsv (energy_eV, each component) and\n"
                       "targets.tsv (each target and its reconstruction). Exit 1 when a\n"
                       "file cannot be read or is left out.\n");
    const QString none;
    syntax.options = {{QStringLiteral("--edge-energy"), QStringLiteral("EV")},
                      {QStringLiteral("--fit-from"), QStringLiteral("EV")},
                      {QStringLiteral("--fit-to"), QStringLiteral("EV")},
                      {QStringLiteral("--scaling"), QStringLiteral("METHOD")},
                      {QStringLiteral("--target"), QStringLiteral("FILE")},
                      {QStringLiteral("--components"), QStringLiteral("N")},
                      {QStringLiteral("--write"), QStringLiteral("DIR")},
                      {QStringLiteral("--columns"), QStringLiteral("RULE")}};
    syntax.options += normalisationOptionRows();
    syntax.description += normalisationOptionReference();
    return syntax;
}
