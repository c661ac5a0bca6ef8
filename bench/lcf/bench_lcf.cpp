// Linear-combination search timings: every combination of 1 .. 3 references
// of a library of 22 (1,771 fits) and of 50 (20,875 fits), shift fitted
// within +-3 eV, on one thread. The references are synthetic edge spectra
// (801 points over 800 eV) normalised as the application does, once; each
// iteration is one fitLibrary call (grid, running sums, every fit, the
// component rule and the ranking). Also one combination alone, and 3 of 22
// with one shift per reference.
//
// BM_LcfLarge: libraries of 1,000 and 2,000 distinct references at K = 1 ..
// 3, one iteration each, with the process's peak resident memory after it
// (peak_MB; run one case per process, --benchmark_filter, for a peak of
// that case alone) and the engine's own count of the bytes its tables hold
// (table_MB). Cases over the combination limit measure the refusal.
#include "spectrum/lcf.h"
#include "tests/spectrum/synthetic.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <vector>

namespace {

// Reference i: edge position, white line and oscillations vary with i.
XafsSpectrum reference(int i)
{
    SyntheticEdge p;
    p.edge = 9000.0 + 0.37 * (i % 11) - 1.5;
    p.stepWidth = 1.0 + 0.13 * (i % 7);
    p.peakAt = p.edge + 3.0 + 0.9 * (i % 5);
    p.peakHeight = 0.1 + 0.06 * (i % 9);
    p.peakWidth = 2.0 + 0.5 * (i % 4);
    p.wiggle = 0.02 + 0.01 * (i % 6);
    XafsSpectrum s = makeEdgeSpectrum(p);
    s.setEdgeWindow(9000.0, 100, 100);
    s.normaliseWithShift();
    return s;
}

struct Case
{
    std::vector<std::unique_ptr<XafsSpectrum>> refs;
    QList<XafsSpectrum *> library;
    XafsSpectrum sample;
};

// The sample: 0.3 of reference 2 and 0.7 of reference 9, 1 eV apart from them.
Case makeCase(int n)
{
    Case c;
    for (int i = 0; i < n; ++i) {
        c.refs.push_back(std::make_unique<XafsSpectrum>(reference(i)));
        c.library.append(c.refs.back().get());
    }
    const XafsSpectrum a = reference(2);
    const XafsSpectrum b = reference(9);
    for (qsizetype k = 0; k < a.points.size(); ++k) {
        const double e = a.points.at(k).x();
        c.sample.addPoint(e - 1.0, 0.3 * a.points.at(k).y() + 0.7 * b.valueAt(e));
    }
    c.sample.valid = true;
    c.sample.setEdgeWindow(9000.0, 100, 100);
    c.sample.normaliseWithShift();
    return c;
}

void BM_LcfLibrary(benchmark::State &state)
{
    Case c = makeCase(int(state.range(0)));
    LcfSettings settings;
    settings.maxComponents = int(state.range(1));
    settings.shiftPerReference = state.range(2) != 0;
    qsizetype combinations = 0;
    for (auto _ : state) {
        const LcfResult r = fitLibrary(c.sample, c.library, 9000.0, settings);
        combinations = r.combinations;
        benchmark::DoNotOptimize(r.fits.constData());
    }
    state.counters["fits"] = double(combinations);
    state.counters["fits/s"] = benchmark::Counter(double(combinations), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LcfLibrary)
    ->ArgNames({"refs", "K", "perRef"})
    ->Args({22, 3, 0})
    ->Args({50, 3, 0})
    ->Args({1000, 2, 0})
    ->Args({22, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_LcfOneCombination(benchmark::State &state)
{
    Case c = makeCase(22);
    const QList<XafsSpectrum *> two = {c.library.at(2), c.library.at(9)};
    for (auto _ : state) {
        const LcfResult r = fitCombination(c.sample, two, 9000.0);
        benchmark::DoNotOptimize(r.fits.constData());
    }
}
BENCHMARK(BM_LcfOneCombination)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Reference i of a large library: every parameter varies continuously with
// i, so that no two references are alike.
XafsSpectrum distinctReference(int i)
{
    const auto part = [i](double step) { return std::fmod(double(i) * step, 1.0); };
    SyntheticEdge p;
    p.edge = 8998.5 + 3.0 * part(0.6180339887);
    p.stepWidth = 1.0 + 0.9 * part(0.4142135623);
    p.peakAt = p.edge + 3.0 + 4.0 * part(0.7320508075);
    p.peakHeight = 0.1 + 0.5 * part(0.2360679774);
    p.peakWidth = 2.0 + 2.0 * part(0.3166247903);
    p.wiggle = 0.02 + 0.06 * part(0.1622776601);
    XafsSpectrum s = makeEdgeSpectrum(p);
    s.setEdgeWindow(9000.0, 100, 100);
    s.normaliseWithShift();
    return s;
}

double peakResidentMb()
{
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // KiB on Linux
}

void BM_LcfLarge(benchmark::State &state)
{
    const int n = int(state.range(0));
    std::vector<std::unique_ptr<XafsSpectrum>> refs;
    QList<XafsSpectrum *> library;
    for (int i = 0; i < n; ++i) {
        refs.push_back(std::make_unique<XafsSpectrum>(distinctReference(i)));
        library.append(refs.back().get());
    }
    Case c = makeCase(22);
    LcfSettings settings;
    settings.maxComponents = int(state.range(1));
    const double before = peakResidentMb();
    LcfResult r;
    for (auto _ : state) {
        r = fitLibrary(c.sample, library, 9000.0, settings);
        benchmark::DoNotOptimize(r.fits.constData());
    }
    state.counters["refused"] = r.status == LcfResult::TooManyCombinations ? 1 : 0;
    state.counters["fits"] = double(r.combinations);
    state.counters["library_MB"] = before;
    state.counters["peak_MB"] = peakResidentMb();
    state.counters["table_MB"] = double(r.tableBytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LcfLarge)
    ->ArgNames({"refs", "K"})
    ->Args({1000, 1})
    ->Args({1000, 2})
    ->Args({1000, 3})
    ->Args({2000, 1})
    ->Args({2000, 2})
    ->Args({2000, 3})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
