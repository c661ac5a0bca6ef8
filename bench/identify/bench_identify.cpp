// Identification table: for every way of aligning and ranking, how often a
// perturbed copy of a reference ranks its own original first among the
// references of its element and edge (tests/spectrum/identification.h).
// Deterministic: the copies come from a fixed seed. Options: --copies N
// (perturbed copies per reference and kind, default 20), --seed S (default
// 12), --misses (list every case that missed), --normalisation
// adaptive|fallback|strict (default adaptive, the application's). Other arguments (the
// benchmark runner's) are passed over. Two tables: the whole scans, and
// short XANES scans cut from them (identification::shortXanesGroups).
#include "tests/spectrum/identification.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstring>
#include <cstdlib>

namespace {

// The table of one set of groups; false (after a message) when a reference
// does not read or normalise.
bool table(const QString &title, const QList<identification::Group> &groups, int copies, unsigned seed, bool listMisses,
           QStringList &misses)
{
    QList<std::vector<identification::Reference>> refs;
    for (const identification::Group &g : groups) {
        std::vector<identification::Reference> r;
        QString problem;
        if (!identification::readGroup(QStringLiteral(KX_DEMO_SPECTRA_DIR), g, r, problem)) {
            std::fprintf(stderr, "bench_identify: %s\n", qPrintable(problem));
            return false;
        }
        refs.append(std::move(r));
    }

    std::printf("Identification (%s): a perturbed copy of each reference against all references of its edge\n",
                qPrintable(title));
    std::printf("references:");
    for (int g = 0; g < groups.size(); ++g)
        std::printf(" %s %d;", qPrintable(groups.at(g).name), int(refs.at(g).size()));
    std::printf(" %d copies per reference and perturbation, seed %u\n", copies, seed);
    std::printf("cells: original first / same sample first / cases; pairs: a foil replicate first when the\n"
                "original is left out\n\n");
    std::printf("%-24s", "method");
    for (identification::Perturbation p : identification::perturbations())
        std::printf(" %15s", qPrintable(identification::perturbationName(p)));
    std::printf(" %15s %9s\n", "total", "pairs");
    for (const identification::Method &m : identification::methods()) {
        const identification::Tally t = identification::tally(refs, groups, m.methods, copies, seed);
        int original = 0;
        int sample = 0;
        int cases = 0;
        std::printf("%-24s", qPrintable(m.name));
        for (int k = 0; k < t.cases.size(); ++k) {
            std::printf(" %4d/%4d/%-5d", t.original.at(k), t.sample.at(k), t.cases.at(k));
            original += t.original.at(k);
            sample += t.sample.at(k);
            cases += t.cases.at(k);
        }
        std::printf(" %4d/%4d/%-5d %4d/%-4d\n", original, sample, cases, t.pairs, t.pairCases);
        if (listMisses) {
            misses.append(QStringLiteral("%1, %2:").arg(title, m.name));
            for (const QString &miss : t.misses)
                misses.append(QStringLiteral("    ") + miss);
        }
    }
    std::printf("\n");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int copies = 20;
    unsigned seed = 12;
    bool listMisses = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--copies") == 0 && i + 1 < argc)
            copies = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
        else if (std::strcmp(argv[i], "--misses") == 0)
            listMisses = true;
        else if (std::strcmp(argv[i], "--normalisation") == 0 && i + 1 < argc) {
            const char *name = argv[++i];
            identification::checkedNormalisation() = std::strcmp(name, "strict") == 0 ? NormalisationMode::Standard
                : std::strcmp(name, "fallback") == 0                                   ? NormalisationMode::ShortScanFallback
                                                                                      : NormalisationMode::Adaptive;
        }
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));

    QStringList misses;
    if (!table(QStringLiteral("whole scans"), identification::groups(), copies, seed, listMisses, misses) ||
        !table(QStringLiteral("short XANES scans, -30 .. +50 eV"), identification::shortXanesGroups(), copies, seed,
               listMisses, misses))
        return 1;
    for (const QString &line : std::as_const(misses))
        std::printf("%s\n", qPrintable(line));
    return 0;
}
