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
#include "bench/lcf/bench_library.h"
#include "spectrum/lcf.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>
#include <vector>

namespace {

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
