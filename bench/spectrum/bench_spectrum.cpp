// Spectrum engine timings: reading and normalising the sample files,
// normalising synthetic spectra of several sizes, ranking and aligning 1000
// spectra (by the angle and the centred angle; by the first peak and the
// derivative).
// Each benchmark repeats and reports mean, median and spread.
#include "elements/xraydata.h"
#include "spectrum/align.h"
#include "spectrum/normalise.h"
#include "spectrum/compare.h"
#include "spectrum/ranking.h"
#include "spectrum/spectrum.h"
#include "tests/spectrum/synthetic.h"

#include <QFile>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const char *const kSamples[] = {"pf_bl12c_hg_l3.9809", "cu_foil_k.xmu", "fe3c_k.xdi", "sno2_sn_l3.dat"};

QByteArray sampleBytes(int i)
{
    QFile f(QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(kSamples[i]));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot open sample %s\n", kSamples[i]);
        std::exit(1);
    }
    return f.readAll();
}

// Read plus normalise of one sample held in memory (the bytes a work has
// after unpacking its archive).
void BM_ReadNormaliseSample(benchmark::State &state)
{
    const int i = int(state.range(0));
    const QByteArray bytes = sampleBytes(i);
    XafsSpectrum probe;
    probe.readData(bytes);
    state.SetLabel(
        QStringLiteral("%1, %2 points").arg(QLatin1String(kSamples[i])).arg(probe.points.size()).toStdString());
    for (auto _ : state) {
        XafsSpectrum s;
        s.readData(bytes);
        benchmark::DoNotOptimize(s.normalise());
        benchmark::DoNotOptimize(s.norm.points.constData());
    }
}
BENCHMARK(BM_ReadNormaliseSample)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The two halves of the above: reading alone, normalising alone.
void BM_ReadSample(benchmark::State &state)
{
    const int i = int(state.range(0));
    const QByteArray bytes = sampleBytes(i);
    state.SetLabel(kSamples[i]);
    for (auto _ : state) {
        XafsSpectrum s;
        benchmark::DoNotOptimize(s.readData(bytes));
        benchmark::DoNotOptimize(s.points.constData());
    }
}
BENCHMARK(BM_ReadSample)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_NormaliseSample(benchmark::State &state)
{
    const int i = int(state.range(0));
    XafsSpectrum s;
    s.readData(sampleBytes(i));
    state.SetLabel(kSamples[i]);
    for (auto _ : state) {
        s.setEdgeWindow(-1.0, 50.0, 50.0);
        benchmark::DoNotOptimize(s.normalise());
        benchmark::DoNotOptimize(s.norm.points.constData());
    }
}
BENCHMARK(BM_NormaliseSample)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same from the file, as a dropped file is read.
void BM_ReadFileNormaliseSample(benchmark::State &state)
{
    const QString path = QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu");
    state.SetLabel("cu_foil_k.xmu");
    for (auto _ : state) {
        XafsSpectrum s;
        s.readFile(path);
        benchmark::DoNotOptimize(s.normalise());
    }
}
BENCHMARK(BM_ReadFileNormaliseSample)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

// A file without a named edge set up as the window and kestix-xafs set it
// up, from its bytes: read, the edge named, normalised at the tabulated
// edge +-100 eV. Argument 1 ("two passes"): normalised over the whole scan
// first and named from that e0 (the lowest tabulated edge within 20 eV),
// then normalised again, by the standard method with its short-scan
// fallback; 0 ("one pass"): named from the steepest rise without a fit and
// normalised once, by the adaptive method.
void BM_ReadSetUpSample(benchmark::State &state)
{
    const int i = int(state.range(0));
    const bool twoPasses = state.range(1) != 0;
    const QByteArray bytes = sampleBytes(i);
    const XrayDataTable &table = loadBuiltInXrayData();
    state.SetLabel(QStringLiteral("%1, %2")
                       .arg(QLatin1String(kSamples[i]), twoPasses ? QStringLiteral("two passes (standard + fallback)")
                                                                  : QStringLiteral("one pass (adaptive)"))
                       .toStdString());
    for (auto _ : state) {
        XafsSpectrum s;
        s.setNormalisationMode(twoPasses ? NormalisationMode::ShortScanFallback : NormalisationMode::Adaptive);
        s.readData(bytes);
        EdgeEntry named;
        if (twoPasses) {
            s.normalise();
            named = table.nameEdge(s.e0, EdgeNaming::Lowest);
        } else {
            named = table.nameEdge(edgeEstimateEv(s));
        }
        if (named.energy > 0) {
            s.setEdgeWindow(1000.0 * named.energy, 100, 100);
            s.normaliseWithShift();
        }
        benchmark::DoNotOptimize(s.norm.points.constData());
    }
}
BENCHMARK(BM_ReadSetUpSample)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Normalising alone, the standard method with its fallback against the
// adaptive one (argument 1: adaptive), at the sample's edge.
void BM_NormaliseMethod(benchmark::State &state)
{
    const int i = int(state.range(0));
    const bool adaptive = state.range(1) != 0;
    XafsSpectrum s;
    s.readData(sampleBytes(i));
    s.setNormalisationMode(adaptive ? NormalisationMode::Adaptive : NormalisationMode::ShortScanFallback);
    state.SetLabel(QStringLiteral("%1, %2")
                       .arg(QLatin1String(kSamples[i]), adaptive ? QStringLiteral("adaptive") : QStringLiteral("fallback"))
                       .toStdString());
    for (auto _ : state) {
        s.setEdgeWindow(edgeEstimateEv(s), 100.0, 100.0);
        benchmark::DoNotOptimize(s.normalise());
        benchmark::DoNotOptimize(s.norm.points.constData());
    }
}
BENCHMARK(BM_NormaliseMethod)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Edge search, both line fits and the normalised copy of a synthetic
// spectrum with n points over 800 eV.
void BM_NormaliseSynthetic(benchmark::State &state)
{
    SyntheticEdge p;
    p.points = int(state.range(0));
    p.wiggle = 0.05;
    XafsSpectrum s = makeEdgeSpectrum(p);
    for (auto _ : state) {
        s.setEdgeWindow(-1.0, 50.0, 50.0);
        benchmark::DoNotOptimize(s.normalise());
        benchmark::DoNotOptimize(s.norm.points.constData());
    }
}
BENCHMARK(BM_NormaliseSynthetic)
    ->Arg(300)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// 1000 + 1 normalised spectra of 600 points each, varied shape, scale and
// edge position (the target is the first).
std::vector<XafsSpectrum> rankingSet(int count, benchmark::State &state)
{
    std::vector<XafsSpectrum> spectra;
    spectra.reserve(size_t(count) + 1);
    for (int i = 0; i <= count; ++i) {
        SyntheticEdge p;
        p.points = 600;
        p.wiggle = 0.01 + 0.3 * ((i * 7919) % 1000) / 1000.0;
        p.edge = 9000.0 + ((i * 31) % 11) - 5.0;
        p.scale = 0.5 + (i % 5) * 0.25;
        spectra.push_back(makeEdgeSpectrum(p));
        if (!spectra.back().normalise())
            state.SkipWithError("a synthetic spectrum did not normalise");
    }
    return spectra;
}

QList<XafsSpectrum *> pointersTo(std::vector<XafsSpectrum> &spectra)
{
    QList<XafsSpectrum *> shown;
    for (XafsSpectrum &s : spectra)
        shown.append(&s);
    return shown;
}

// Ranking of 1000 normalised spectra against a target on the default grid
// 9000 - 50 .. 9000 + 150 eV: grid, sampling, angles and the selection
// sort. Argument 1: the centred angle (pearson) instead of the angle.
void BM_Rank1000(benchmark::State &state)
{
    const int count = 1000;
    const SimilarityMetric metric = state.range(0) ? SimilarityMetric::Pearson : SimilarityMetric::Angle;
    std::vector<XafsSpectrum> spectra = rankingSet(count, state);
    const QList<XafsSpectrum *> shown = pointersTo(spectra);
    for (auto _ : state) {
        const QList<double> grid = comparisonGrid(9000.0, 50.0, 150.0);
        const SpectrumComparison c = compareSpectra(shown, 0, grid, metric);
        benchmark::DoNotOptimize(c.ranking.constData());
    }
    state.SetLabel(QStringLiteral("%1 spectra, %2 grid points, %3")
                       .arg(count)
                       .arg(comparisonGrid(9000, 50, 150).size())
                       .arg(state.range(0) ? QStringLiteral("pearson") : QStringLiteral("angle"))
                       .toStdString());
}
BENCHMARK(BM_Rank1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Derivative alignment of 1000 spectra to the target over the default grid
// (shift bound 20 eV: 133 candidate shifts), the shifts set as compare sets
// them, then ranking by the centred angle: compare --align-method
// derivative --metric pearson on spectra read already. Every iteration
// starts from unshifted spectra.
void BM_AlignRank1000(benchmark::State &state)
{
    const int count = 1000;
    std::vector<XafsSpectrum> spectra = rankingSet(count, state);
    const QList<XafsSpectrum *> shown = pointersTo(spectra);
    CompareMethods methods;
    methods.align = true;
    methods.alignMethod = AlignMethod::Derivative;
    methods.metric = SimilarityMetric::Pearson;
    for (auto _ : state) {
        for (XafsSpectrum &s : spectra)
            s.dx = 0.0;
        const QList<double> grid = comparisonGrid(9000.0, 50.0, 150.0);
        const SpectrumComparison c = alignAndCompare(shown, 0, methods, grid);
        benchmark::DoNotOptimize(c.ranking.constData());
    }
    state.SetLabel("1000 spectra, derivative alignment + pearson ranking");
}
BENCHMARK(BM_AlignRank1000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// The derivative alignment alone, on the same spectra.
void BM_AlignDerivative1000(benchmark::State &state)
{
    std::vector<XafsSpectrum> spectra = rankingSet(1000, state);
    const QList<XafsSpectrum *> shown = pointersTo(spectra);
    const QList<double> grid = comparisonGrid(9000.0, 50.0, 150.0);
    for (auto _ : state) {
        const DerivativeAlignment a = alignByDerivative(shown, 0, grid);
        benchmark::DoNotOptimize(a.results.constData());
    }
}
BENCHMARK(BM_AlignDerivative1000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

// Peak alignment of the same 1000 spectra (normalised already).
void BM_Align1000(benchmark::State &state)
{
    std::vector<XafsSpectrum> spectra;
    spectra.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        SyntheticEdge p;
        p.points = 600;
        p.edge = 9000.0 + (i % 11) - 5.0;
        p.peakAt = p.edge + 15;
        p.peakHeight = 0.5;
        spectra.push_back(makeEdgeSpectrum(p));
        spectra.back().normalise();
    }
    const QList<XafsSpectrum *> shown = pointersTo(spectra);
    for (auto _ : state) {
        const PeakAlignment a = alignSpectra(shown, 0.9);
        benchmark::DoNotOptimize(a.results.constData());
    }
}
BENCHMARK(BM_Align1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
