// Linear-combination search timings: every combination of 1 .. 3 references
// of a library of 22 (1,771 fits) and of 50 (20,875 fits), shift fitted
// within +-3 eV, on one thread. The references are synthetic edge spectra
// (801 points over 800 eV) normalised as the application does, once; each
// iteration is one fitLibrary call (grid, running sums, every fit, the
// component rule and the ranking). Also one combination alone, and 3 of 22
// with one shift per reference.
#include "spectrum/lcf.h"
#include "tests/spectrum/synthetic.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
