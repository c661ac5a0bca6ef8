// The fit on a worker thread as the window sees it, on libraries of
// synthetic references (bench_library.h) with the sample of bench_lcf:
//
// BM_FitJobStart      the time start() takes on the calling thread (the
//                     copies of the spectra; a search over the combination
//                     limit is refused on the count, copying nothing).
// BM_FitJobStop       the time from stop() to the finished signal, the
//                     fit stopped a while after its first progress report.
// BM_FitJobStall      while a whole fit runs: the longest gap between two
//                     ticks of a 5 ms timer on the calling thread, i.e. the
//                     longest the thread's event loop is kept from input
//                     (progress reports included); and the fit's wall time.
#include "bench/common/loopgaps.h"
#include "bench/lcf/bench_library.h"
#include "spectrum/fitjob.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <deque>

namespace {

struct Library
{
    std::deque<XafsSpectrum> spectra;
    QList<const XafsSpectrum *> pointers;
};

Library distinctLibrary(int n)
{
    Library l;
    for (int i = 0; i < n; ++i) {
        l.spectra.push_back(distinctReference(i));
        l.pointers.append(&l.spectra.back());
    }
    return l;
}

// Runs the event loop until the job's finished signal.
FitJobResult waitForEnd(FitJob &job)
{
    FitJobResult out;
    QEventLoop loop;
    const QMetaObject::Connection c = QObject::connect(&job, &FitJob::finished, &loop, [&](int, const FitJobResult &r) {
        out = r;
        loop.quit();
    });
    loop.exec();
    QObject::disconnect(c);
    return out;
}

void BM_FitJobStart(benchmark::State &state)
{
    const Library lib = distinctLibrary(int(state.range(0)));
    const Case c = makeCase(22);
    LcfSettings settings;
    settings.maxComponents = int(state.range(1));
    FitJob job;
    int refused = 0;
    for (auto _ : state) {
        job.start(c.sample, lib.pointers, 9000.0, settings);
        state.PauseTiming();
        job.stop();
        refused = waitForEnd(job).result.status == LcfResult::TooManyCombinations;
        state.ResumeTiming();
    }
    state.counters["refused"] = refused;
}
BENCHMARK(BM_FitJobStart)
    ->ArgNames({"refs", "K"})
    ->Args({150, 3})
    ->Args({1999, 2})
    ->Args({1999, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_FitJobStop(benchmark::State &state)
{
    const Library lib = distinctLibrary(int(state.range(0)));
    const Case c = makeCase(22);
    LcfSettings settings;
    settings.maxComponents = int(state.range(1));
    FitJob job;
    for (auto _ : state) {
        job.start(c.sample, lib.pointers, 9000.0, settings);
        {
            // Well into the combinations: the first report, then 200 ms.
            QEventLoop loop;
            const QMetaObject::Connection p = QObject::connect(&job, &FitJob::progress, &loop, &QEventLoop::quit);
            loop.exec();
            QObject::disconnect(p);
            QTimer::singleShot(200, &loop, &QEventLoop::quit);
            loop.exec();
        }
        const auto from = std::chrono::steady_clock::now();
        job.stop();
        const FitJobResult r = waitForEnd(job);
        const auto to = std::chrono::steady_clock::now();
        if (r.result.status != LcfResult::Cancelled)
            state.SkipWithError("the fit ended before it was stopped");
        state.SetIterationTime(std::chrono::duration<double>(to - from).count());
    }
}
BENCHMARK(BM_FitJobStop)
    ->ArgNames({"refs", "K"})
    ->Args({150, 3})
    ->Args({1999, 2})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_FitJobStall(benchmark::State &state)
{
    const Library lib = distinctLibrary(int(state.range(0)));
    const Case c = makeCase(22);
    LcfSettings settings;
    settings.maxComponents = int(state.range(1));
    FitJob job;
    LoopGaps gaps;
    qint64 progressReports = 0;
    QObject::connect(&job, &FitJob::progress, &job, [&progressReports] { ++progressReports; });
    for (auto _ : state) {
        gaps.start();
        job.start(c.sample, lib.pointers, 9000.0, settings);
        const FitJobResult r = waitForEnd(job);
        gaps.stop();
        if (r.result.status != LcfResult::Fitted)
            state.SkipWithError("the fit did not end fitted");
    }
    state.counters["longest_gap_ms"] = gaps.longestMs();
    state.counters["reports"] = double(progressReports);
}
BENCHMARK(BM_FitJobStall)
    ->ArgNames({"refs", "K"})
    ->Args({150, 3})
    ->Args({1999, 2})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
