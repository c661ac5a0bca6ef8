// Recovery of known mixtures: synthetic samples made of the demo spectra of
// one edge, fitted by the references they were made of and searched for in
// the library of every reference of that edge.
//
// A sample is sum_i w_i ref_i of the references' normalised curves (on the
// first component's energies, where every component has points), with
// fractions of at least 0.15, then, with a fixed seed: a gain of 0.5 to 2
// (even on a log scale), a sloped background (an offset up to half the edge
// step and a slope up to a tenth of it per 100 eV), Gaussian noise of 0.5 %
// of the edge step and an energy shift within +-1 eV. It is normalised as a
// work of that edge is (window +-100 eV, short-scan fallback), like the
// references.
//
// Table 1, the true components alone (fitCombination): the largest and the
// mean error of a fraction, the largest error of the shift and how many
// fits put the shift at the bound. Table 2, the
// search over the library (fitLibrary, K = 3): how often the combination
// the rule chooses is the true one, and what it chose otherwise.
//
// Options: --copies N (samples per true combination, default 20), --seed S
// (default 5), --plain (the mixtures without gain, background, noise and
// shift: what is left is the normalisation and the references themselves),
// --free-sum (weights not summed to one), --only gain|background|noise|shift
// (that perturbation alone), --cases (the tables of mixtures of real
// references instead, recovery_cases.cpp; --copies is then the number of
// fresh noisy copies for the coverage table; --per-case adds each case's
// bias and scatter; --errors-spacing the former errors). Other arguments are
// passed over.
#include "bench/lcf/recovery_cases.h"
#include "spectrum/lcf.h"

#include <QLoggingCategory>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Group
{
    QString name;
    double edgeEv;
    QStringList files;
};

// The distinct measurements of each edge in demo/spectra (cu.xmu is
// cu_10k.xmu, cu_metal_rt.xdi is cu_rt01.xmu, feo_xafs.dat and
// feo_exafs_pnccat2001.dat are feo_rt1.xdi; fe_xanes_8ch.xdi ends below the
// Fe K edge and has no edge to normalise).
QList<Group> groups()
{
    return {
        {QStringLiteral("Fe K"),
         7112.0,
         {QStringLiteral("fe2o3_rt1.xmu"), QStringLiteral("fe3c_rt.xdi"), QStringLiteral("feo_rt1.xdi")}},
        {QStringLiteral("Cu K"),
         8979.0,
         {QStringLiteral("cu_10k.xmu"), QStringLiteral("cu_50k.xmu"), QStringLiteral("cu_150k.xmu"),
          QStringLiteral("cu_rt01.xmu"), QStringLiteral("cu_romanglass.xdi")}},
    };
}

void setUpAtEdge(XafsSpectrum &s, double edgeEv)
{
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    s.setEdgeWindow(edgeEv, 100, 100);
    s.normaliseWithShift();
}

// Random fractions of k components, each at least 0.15, summing to 1.
QList<double> fractions(int k, std::mt19937_64 &rng)
{
    std::exponential_distribution<double> e(1.0);
    QList<double> w;
    double sum = 0.0;
    for (int i = 0; i < k; ++i) {
        w.append(e(rng));
        sum += w.last();
    }
    const double free = 1.0 - 0.15 * k;
    for (double &v : w)
        v = 0.15 + free * v / sum;
    return w;
}

// The perturbations applied: all, or one alone.
struct Perturbations
{
    bool gain = true;
    bool background = true;
    bool noise = true;
    bool shift = true;
};

XafsSpectrum mixtureOf(const QList<XafsSpectrum *> &parts, const QList<double> &w, double shift, std::mt19937_64 &rng,
                       const Perturbations &on)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The draws are made in any case, so that each sample's fractions and
    // shift do not depend on the perturbations chosen.
    const double gainDraw = std::exp(std::log(0.5) + unit(rng) * std::log(4.0));
    const double offsetDraw = unit(rng) - 0.5;
    const double slopeDraw = (unit(rng) - 0.5) * 0.2 / 100.0; // per eV, of an edge step of 1
    const double gain = on.gain ? gainDraw : 1.0;
    const double offset = on.background ? offsetDraw : 0.0;
    const double slope = on.background ? slopeDraw : 0.0;
    std::normal_distribution<double> noise(0.0, 0.005);
    double first = -HUGE_VAL;
    double last = HUGE_VAL;
    for (const XafsSpectrum *p : parts) {
        first = std::max(first, p->norm.minX - p->norm.dx);
        last = std::min(last, p->norm.maxX - p->norm.dx);
    }
    XafsSpectrum s;
    const XafsSpectrum &base = *parts.first();
    const double e0 = base.e0;
    for (const QPointF &pt : base.norm.points) {
        const double e = pt.x() - base.norm.dx;
        if (e < first || e > last)
            continue;
        double y = 0.0;
        for (int i = 0; i < parts.size(); ++i)
            y += w.at(i) * parts.at(i)->norm.valueAt(e + parts.at(i)->norm.dx);
        const double n = noise(rng);
        y += offset + slope * (e - e0) + (on.noise ? n : 0.0);
        s.addPoint(e + shift, gain * y);
    }
    s.valid = true;
    return s;
}

QString names(const QList<int> &refs, const QStringList &files)
{
    QStringList n;
    for (int r : refs)
        n.append(QString(files.at(r)).section(QLatin1Char('.'), 0, 0));
    return n.join(QLatin1Char('+'));
}

} // namespace

int main(int argc, char **argv)
{
    int copies = 20;
    unsigned seed = 5;
    Perturbations on;
    QString perturbation = QStringLiteral("gain 0.5..2, sloped background, 0.5 % noise, shift within +-1 eV");
    LcfSettings settings;
    QString casesDir;
    bool perCase = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--per-case") == 0)
            perCase = true;
        if (std::strcmp(argv[i], "--errors-spacing") == 0)
            settings.errors = LcfErrorMethod::Spacing;
        if (std::strcmp(argv[i], "--cases") == 0)
            casesDir = QStringLiteral(KX_LCF_CASES_DIR);
        if (std::strcmp(argv[i], "--plain") == 0) {
            on = Perturbations{false, false, false, false};
            perturbation = QStringLiteral("no perturbation");
        }
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            const QString only = QString::fromLatin1(argv[++i]);
            on = Perturbations{only == QLatin1String("gain"), only == QLatin1String("background"),
                               only == QLatin1String("noise"), only == QLatin1String("shift")};
            perturbation = only + QStringLiteral(" alone");
        }
        if (std::strcmp(argv[i], "--free-sum") == 0)
            settings.sumToOne = false;
        if (std::strcmp(argv[i], "--copies") == 0 && i + 1 < argc)
            copies = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc)
            seed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    if (!casesDir.isEmpty())
        return runCaseTables(casesDir, settings, copies, perCase);
    std::printf("LCF recovery: mixtures of the demo spectra of one edge, %d samples per true combination, seed %u\n"
                "(fractions >= 0.15, %s; %s)\n\n",
                copies, seed, qPrintable(perturbation), settings.sumToOne ? "weights summing to 1" : "free sum");
    std::printf("%-6s %-44s %5s | %9s %9s %9s %5s | %9s  %s\n", "edge", "true combination", "cases", "max |dw|",
                "mean |dw|", "max |dE|", "bound", "chosen", "chosen otherwise");
    int allCases = 0;
    int allChosen = 0;
    double allMax = 0.0;
    for (const Group &g : groups()) {
        std::vector<std::unique_ptr<XafsSpectrum>> owned;
        QList<XafsSpectrum *> library;
        for (const QString &file : g.files) {
            auto s = std::make_unique<XafsSpectrum>();
            s->setColumnRule(ColumnRule::Labels);
            if (!s->readFile(QStringLiteral(KX_DEMO_SPECTRA_DIR "/") + file)) {
                std::fprintf(stderr, "bench_lcf_recovery: %s: not read\n", qPrintable(file));
                return 1;
            }
            setUpAtEdge(*s, g.edgeEv);
            if (!s->normalised) {
                std::fprintf(stderr, "bench_lcf_recovery: %s: does not normalise\n", qPrintable(file));
                return 1;
            }
            library.append(s.get());
            owned.push_back(std::move(s));
        }
        const int n = int(library.size());
        // Every true combination of 2 and 3 references.
        QList<QList<int>> truths;
        for (int a = 0; a < n; ++a)
            for (int b = a + 1; b < n; ++b) {
                truths.append({a, b});
                for (int c = b + 1; c < n; ++c)
                    truths.append({a, b, c});
            }
        std::sort(truths.begin(), truths.end(), [](const QList<int> &x, const QList<int> &y) {
            return x.size() != y.size() ? x.size() < y.size() : x < y;
        });
        for (const QList<int> &truth : truths) {
            std::mt19937_64 rng(seed * 7919u + unsigned(qHash(names(truth, g.files))));
            QList<XafsSpectrum *> parts;
            for (int r : truth)
                parts.append(library.at(r));
            double maxError = 0.0;
            double sumError = 0.0;
            double maxShiftError = 0.0;
            int atBound = 0;
            int chosen = 0;
            QMap<QString, int> otherwise;
            for (int c = 0; c < copies; ++c) {
                const QList<double> w = fractions(int(truth.size()), rng);
                std::uniform_real_distribution<double> shiftOf(-1.0, 1.0);
                const double shiftDraw = shiftOf(rng);
                const double shift = on.shift ? shiftDraw : 0.0;
                XafsSpectrum sample = mixtureOf(parts, w, shift, rng, on);
                setUpAtEdge(sample, g.edgeEv);
                const LcfResult fixed = fitCombination(sample, parts, g.edgeEv, settings);
                if (fixed.status != LcfResult::Fitted || fixed.fits.isEmpty()) {
                    otherwise[QStringLiteral("(fixed fit failed)")]++;
                    continue;
                }
                const LcfFit &f = fixed.fits.first();
                for (int i = 0; i < w.size(); ++i) {
                    const double e = std::fabs(f.weights.at(i) - w.at(i));
                    maxError = std::max(maxError, e);
                    sumError += e;
                }
                // The sample's energies are the mixture's + shift: the
                // references are read at E - shift.
                maxShiftError = std::max(maxShiftError, std::fabs(f.shift() + shift));
                atBound += f.atBound ? 1 : 0;
                const LcfResult search = fitLibrary(sample, library, g.edgeEv, settings);
                if (search.status == LcfResult::Fitted && !search.fits.isEmpty() &&
                    search.fits.first().references == truth)
                    ++chosen;
                else
                    otherwise[search.fits.isEmpty() ? QStringLiteral("(none)")
                                                    : names(search.fits.first().references, g.files)]++;
            }
            QStringList other;
            for (auto it = otherwise.cbegin(); it != otherwise.cend(); ++it)
                other.append(QStringLiteral("%1 x%2").arg(it.key()).arg(it.value()));
            const int weights = copies * int(truth.size());
            std::printf("%-6s %-44s %5d | %9.4f %9.4f %9.3f %5d | %4d/%-4d  %s\n", qPrintable(g.name),
                        qPrintable(names(truth, g.files)), copies, maxError, sumError / weights, maxShiftError, atBound,
                        chosen, copies, qPrintable(other.join(QStringLiteral(", "))));
            allCases += copies;
            allChosen += chosen;
            allMax = std::max(allMax, maxError);
        }
    }
    std::printf("\nall: largest fraction error %.4f; true combination chosen %d of %d\n", allMax, allChosen, allCases);
    return 0;
}
