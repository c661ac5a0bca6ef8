// Spectrum engine timings: reading and normalising the sample files,
// normalising synthetic spectra of several sizes, ranking 1000 spectra.
// Each benchmark repeats and reports mean, median and spread.
#include "spectrum/align.h"
#include "spectrum/compare.h"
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
    state.SetLabel(QStringLiteral("%1, %2 points").arg(QLatin1String(kSamples[i])).arg(probe.points.size()).toStdString());
    for (auto _ : state) {
        XafsSpectrum s;
        s.readData(bytes);
        benchmark::DoNotOptimize(s.normalise());
        benchmark::DoNotOptimize(s.norm.points.constData());
    }
}
BENCHMARK(BM_ReadNormaliseSample)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->Repetitions(9)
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
BENCHMARK(BM_NormaliseSample)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond)->Repetitions(9)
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
BENCHMARK(BM_NormaliseSynthetic)->Arg(300)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond)->Repetitions(9)
    ->ReportAggregatesOnly(true);

// Ranking of 1000 normalised spectra (600 points each, varied shape and
// shift) against a target on the default grid 9000 - 50 .. 9000 + 150 eV:
// grid, sampling, angles and the selection sort.
void BM_Rank1000(benchmark::State &state)
{
    const int count = int(state.range(0));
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
    QList<XafsSpectrum *> shown;
    for (XafsSpectrum &s : spectra)
        shown.append(&s);
    for (auto _ : state) {
        const QList<double> grid = comparisonGrid(9000.0, 50.0, 150.0);
        const SpectrumComparison c = compareSpectra(shown, 0, grid);
        benchmark::DoNotOptimize(c.ranking.constData());
    }
    state.SetLabel(QStringLiteral("%1 spectra, %2 grid points").arg(count).arg(comparisonGrid(9000, 50, 150).size())
                       .toStdString());
}
BENCHMARK(BM_Rank1000)->Arg(1000)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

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
    QList<XafsSpectrum *> shown;
    for (XafsSpectrum &s : spectra)
        shown.append(&s);
    for (auto _ : state) {
        const PeakAlignment a = alignSpectra(shown, 0.9);
        benchmark::DoNotOptimize(a.results.constData());
    }
}
BENCHMARK(BM_Align1000)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
