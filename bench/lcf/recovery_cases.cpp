// Recovery on mixtures of real references (bench/lcf/data, made by
// make_cases.py from the standards Debian's python-xraylarch-doc ships; see
// its README): the tables of bench_lcf_recovery --cases.
//
// noise-only  30 mixtures of a set's own library scans with 0.5 % noise:
//             how often the combination chosen from the set's library
//             (K = 3) is the true one, and the misassigned fraction, half
//             the sum over the library of |fitted - true fraction|.
// hidden      68 mixtures (other scans where a project has them, gain,
//             sloped background, 0.5 % noise, shift within +-1 eV): the
//             true references alone fitted (every fraction within 0.05 of
//             the truth), and the true combination chosen from the library.
// coverage    the noise-only truths remade `copies` times here with fresh
//             noise (the references scaled by this program's own edge
//             step), the true references fitted: how often the truth lies
//             within the reported 1 and 2 sigma (perCase: also each case's
//             bias, scatter and mean error of its first weight).
#include "bench/lcf/recovery_cases.h"

#include "spectrum/lcf.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

struct Case
{
    QString name;
    QString kind;
    QString set;
    double edgeEv = 0.0;
    QStringList references;
    QList<double> fractions;
    QString file;
};

struct Library
{
    QStringList names;
    std::vector<std::unique_ptr<XafsSpectrum>> owned;
    QList<XafsSpectrum *> spectra;

    int indexOf(const QString &name) const { return int(names.indexOf(name)); }
};

void setUpAtEdge(XafsSpectrum &s, double edgeEv)
{
    s.setNormalisationMode(NormalisationMode::ShortScanFallback);
    s.setEdgeWindow(edgeEv, 100, 100);
    s.normaliseWithShift();
}

bool readSpectrum(const QString &path, double edgeEv, XafsSpectrum &s)
{
    s.setColumnRule(ColumnRule::Labels);
    if (!s.readFile(path)) {
        std::fprintf(stderr, "bench_lcf_recovery: %s: %s\n", qPrintable(path), qPrintable(s.readProblem()));
        return false;
    }
    setUpAtEdge(s, edgeEv);
    if (!s.normalised) {
        std::fprintf(stderr, "bench_lcf_recovery: %s: does not normalise\n", qPrintable(path));
        return false;
    }
    return true;
}

QList<Case> readCases(const QString &dir)
{
    QList<Case> cases;
    QFile f(dir + QStringLiteral("/cases.tsv"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return cases;
    f.readLine();
    while (!f.atEnd()) {
        const QStringList cells = QString::fromUtf8(f.readLine()).trimmed().split(QLatin1Char('\t'));
        if (cells.size() < 8)
            continue;
        Case c;
        c.name = cells.at(0);
        c.kind = cells.at(1);
        c.set = cells.at(2);
        c.edgeEv = cells.at(3).toDouble();
        c.references = cells.at(4).split(QLatin1Char('+'));
        for (const QString &w : cells.at(5).split(QLatin1Char(' ')))
            c.fractions.append(w.toDouble());
        c.file = cells.at(7);
        cases.append(c);
    }
    return cases;
}

// The library of a set: every reference of refs/<set>, in the order of the
// file names.
Library *libraryOf(const QString &dir, const QString &set, double edgeEv, QHash<QString, Library *> &libraries,
                   std::vector<std::unique_ptr<Library>> &owned)
{
    if (Library *l = libraries.value(set))
        return l;
    auto lib = std::make_unique<Library>();
    const QString folder = dir + QStringLiteral("/refs/") + set;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.dat")}, QDir::Files, QDir::Name)) {
        auto s = std::make_unique<XafsSpectrum>();
        if (!readSpectrum(folder + QLatin1Char('/') + name, edgeEv, *s))
            return nullptr;
        lib->names.append(QString(name).chopped(4));
        lib->spectra.append(s.get());
        lib->owned.push_back(std::move(s));
    }
    libraries.insert(set, lib.get());
    owned.push_back(std::move(lib));
    return owned.back().get();
}

QList<int> truthIndices(const Case &c, const Library &lib)
{
    QList<int> truth;
    for (const QString &r : c.references)
        truth.append(lib.indexOf(r));
    return truth;
}

// Half the sum over the library of |fitted - true fraction|.
double misassigned(const LcfFit &fit, const QList<int> &truth, const QList<double> &fractions, int libraryCount)
{
    std::vector<double> fitted(size_t(libraryCount), 0.0);
    std::vector<double> wanted(size_t(libraryCount), 0.0);
    const double sum = fit.weightSum > 0 ? fit.weightSum : 1.0;
    for (int i = 0; i < fit.components(); ++i)
        fitted[size_t(fit.references.at(i))] += fit.weights.at(i) / sum;
    for (int i = 0; i < truth.size(); ++i)
        wanted[size_t(truth.at(i))] += fractions.at(i);
    double d = 0.0;
    for (int i = 0; i < libraryCount; ++i)
        d += std::fabs(fitted[size_t(i)] - wanted[size_t(i)]);
    return 0.5 * d;
}

// Whether the chosen fit is the true combination once every reference is
// taken for its group (the fit's own references otherwise).
bool sameUpToGroups(const LcfResult &r, const QList<int> &truth)
{
    if (r.fits.isEmpty())
        return false;
    QList<int> chosen = r.fits.first().references;
    QList<int> wanted = truth;
    for (QList<int> *list : {&chosen, &wanted}) {
        for (int &ref : *list)
            ref = r.report.groupOf(ref);
        std::sort(list->begin(), list->end());
    }
    return chosen == wanted;
}

QString namesOf(const QList<int> &refs, const Library &lib)
{
    QStringList n;
    for (int r : refs)
        n.append(lib.names.value(r));
    return n.join(QLatin1Char('+'));
}

// The sample of a case as a fresh noisy copy: the true references (raw,
// each divided by its own edge step) summed with the fractions on the first
// one's energies, Gaussian noise of 0.005.
XafsSpectrum freshCopy(const QList<XafsSpectrum *> &parts, const QList<double> &w, std::mt19937_64 &rng)
{
    std::normal_distribution<double> noise(0.0, 0.005);
    double first = -HUGE_VAL;
    double last = HUGE_VAL;
    for (const XafsSpectrum *p : parts) {
        first = std::max(first, p->minX);
        last = std::min(last, p->maxX);
    }
    XafsSpectrum s;
    for (const QPointF &pt : parts.first()->points) {
        const double e = pt.x();
        if (e < first || e > last)
            continue;
        double y = 0.0;
        for (int i = 0; i < parts.size(); ++i) {
            const XafsSpectrum *p = parts.at(i);
            const double step = p->postLine.valueAt(p->e0) - p->preLine.valueAt(p->e0);
            y += w.at(i) * p->valueAt(e) / step;
        }
        s.addPoint(e, y + noise(rng));
    }
    s.valid = true;
    return s;
}

} // namespace

int runCaseTables(const QString &dir, const LcfSettings &settings, int copies, bool perCase)
{
    const QList<Case> cases = readCases(dir);
    if (cases.isEmpty()) {
        std::fprintf(stderr, "bench_lcf_recovery: %s/cases.tsv: no cases\n", qPrintable(dir));
        return 1;
    }
    QHash<QString, Library *> libraries;
    std::vector<std::unique_ptr<Library>> owned;

    // noise-only and hidden
    struct Tally
    {
        int cases = 0;
        int exact = 0;
        int exactUpToGroups = 0;
        double misassigned = 0.0;
        int fixedWithin = 0;
        double seconds = 0.0;
    };
    QMap<QString, Tally> tallies; // kind/set and kind/all
    std::printf("%-24s %-40s | %-40s %8s %6s %s\n", "case", "true combination", "chosen", "misassgn", "fixed",
                "max |dw| fixed");
    for (const Case &c : cases) {
        Library *lib = libraryOf(dir, c.set, c.edgeEv, libraries, owned);
        if (!lib)
            return 1;
        XafsSpectrum sample;
        if (!readSpectrum(dir + QLatin1Char('/') + c.file, c.edgeEv, sample))
            return 1;
        const QList<int> truth = truthIndices(c, *lib);
        QList<XafsSpectrum *> parts;
        for (int r : truth)
            parts.append(lib->spectra.at(r));
        QElapsedTimer clock;
        clock.start();
        const LcfResult search = fitLibrary(sample, lib->spectra, c.edgeEv, settings);
        const double seconds = double(clock.nsecsElapsed()) * 1e-9;
        const LcfResult fixed = fitCombination(sample, parts, c.edgeEv, settings);
        double fixedError = HUGE_VAL;
        if (fixed.status == LcfResult::Fitted && !fixed.fits.isEmpty()) {
            fixedError = 0.0;
            const LcfFit &f = fixed.fits.first();
            for (int i = 0; i < truth.size(); ++i)
                fixedError = std::max(fixedError, std::fabs(f.weights.at(i) / f.weightSum - c.fractions.at(i)));
        }
        QList<int> sortedTruth = truth;
        std::sort(sortedTruth.begin(), sortedTruth.end());
        const bool found = !search.fits.isEmpty();
        const bool exact = found && search.fits.first().references == sortedTruth;
        const bool upToGroups = found && sameUpToGroups(search, truth);
        const double wrong =
            found ? misassigned(search.fits.first(), truth, c.fractions, int(lib->spectra.size())) : 1.0;
        for (const QString &key : {c.kind + QLatin1Char('/') + c.set, c.kind + QStringLiteral("/all")}) {
            Tally &t = tallies[key];
            ++t.cases;
            t.exact += exact ? 1 : 0;
            t.exactUpToGroups += upToGroups ? 1 : 0;
            t.misassigned += wrong;
            t.fixedWithin += fixedError <= 0.05 ? 1 : 0;
            t.seconds += seconds;
        }
        std::printf("%-24s %-40s | %-40s %8.4f %6s %.4f\n", qPrintable(c.name), qPrintable(namesOf(truth, *lib)),
                    found ? qPrintable(namesOf(search.fits.first().references, *lib)) : "(none)", wrong,
                    fixedError <= 0.05 ? "yes" : "no", fixedError);
    }
    std::printf("\n%-20s %5s %7s %10s %10s %10s %9s\n", "kind/set", "cases", "exact", "upToGroup", "misassgn",
                "fixed<=.05", "search s");
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
        const Tally &t = it.value();
        std::printf("%-20s %5d %7d %10d %10.4f %10d %9.2f\n", qPrintable(it.key()), t.cases, t.exact,
                    t.exactUpToGroups, t.misassigned / t.cases, t.fixedWithin, t.seconds);
    }

    // coverage on fresh noisy copies of the noise-only truths
    if (copies <= 0)
        return 0;
    struct Coverage
    {
        int weights = 0;
        int within1 = 0;
        int within2 = 0;
        std::vector<double> ratios; // |dw| / error
        double length = 0.0;        // sum of the correlation lengths
        double oversampling = 0.0;
        int fits = 0;
    };
    QMap<QString, Coverage> coverage;
    for (const Case &c : cases) {
        if (c.kind != QLatin1String("noise-only"))
            continue;
        Library *lib = libraries.value(c.set);
        const QList<int> truth = truthIndices(c, *lib);
        QList<XafsSpectrum *> parts;
        for (int r : truth)
            parts.append(lib->spectra.at(r));
        std::mt19937_64 rng(qHash(c.name));
        // The first weight of this case over the copies: its bias, its
        // scatter and the mean error reported.
        double sumDeviation = 0.0;
        double sumSquares = 0.0;
        double sumErrors = 0.0;
        int fits = 0;
        for (int copy = 0; copy < copies; ++copy) {
            XafsSpectrum sample = freshCopy(parts, c.fractions, rng);
            setUpAtEdge(sample, c.edgeEv);
            const LcfResult fixed = fitCombination(sample, parts, c.edgeEv, settings);
            if (fixed.status != LcfResult::Fitted || fixed.fits.isEmpty())
                continue;
            const LcfFit &f = fixed.fits.first();
            for (const QString &key : {c.set, QStringLiteral("all")}) {
                Coverage &v = coverage[key];
                // With the sum fixed and two components both errors are one.
                const int counted = truth.size() == 2 ? 1 : int(truth.size());
                ++v.fits;
                v.oversampling += f.oversampling;
                v.length += f.correlationLength;
                for (int i = 0; i < counted; ++i) {
                    const double d = std::fabs(f.weights.at(i) - c.fractions.at(i));
                    ++v.weights;
                    v.within1 += d <= f.weightErrors.at(i) ? 1 : 0;
                    v.within2 += d <= 2 * f.weightErrors.at(i) ? 1 : 0;
                    v.ratios.push_back(d / f.weightErrors.at(i));
                    if (i == 0 && key == c.set) {
                        const double deviation = f.weights.at(0) - c.fractions.at(0);
                        sumDeviation += deviation;
                        sumSquares += deviation * deviation;
                        sumErrors += f.weightErrors.at(0);
                        ++fits;
                    }
                }
            }
        }
        if (perCase && fits > 0) {
            const double bias = sumDeviation / fits;
            std::printf("%-24s bias %+.4f scatter %.4f error %.4f\n", qPrintable(c.name), bias,
                        std::sqrt(std::max(0.0, sumSquares / fits - bias * bias)), sumErrors / fits);
        }
    }
    std::printf("\ncoverage of the weight errors, %d fresh noisy copies of each noise-only truth\n", copies);
    std::printf("%-10s %8s %10s %10s %13s %6s %6s\n", "set", "weights", "within 1s", "within 2s", "median dw/s",
                "f", "L");
    for (auto it = coverage.begin(); it != coverage.end(); ++it) {
        Coverage &v = it.value();
        std::sort(v.ratios.begin(), v.ratios.end());
        std::printf("%-10s %8d %9.1f%% %9.1f%% %13.3f %6.2f %6.2f\n", qPrintable(it.key()), v.weights,
                    100.0 * v.within1 / v.weights, 100.0 * v.within2 / v.weights,
                    v.ratios.empty() ? 0.0 : v.ratios[v.ratios.size() / 2], v.oversampling / v.fits, v.length / v.fits);
    }
    std::printf("(calibrated errors: 68.3 %% and 95.4 %%, median ratio 0.674)\n");
    return 0;
}
