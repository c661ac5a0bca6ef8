// The window's Fit with many ticked works: N local works (synthetic Cu-like
// K spectra, each unlike the others, bench/lcf/bench_library.h), the first
// single-selected as the sample and the others M-ticked.
//
// BM_ViewerFit        Fit as the window runs it: the time fitMixture takes
//                     to return (call_ms, the thread's share: the copies of
//                     the spectra), the longest gap between two ticks of a
//                     5 ms timer from the click until the result is shown
//                     (longest_gap_ms: how long input waits at most), and
//                     the whole time to the result.
// BM_ViewerFitInline  the same fit called on the window's thread, as the
//                     window did before the fit had a thread of its own:
//                     the whole time is the time the window was frozen.
//
// Runs headless (offscreen) unless QT_QPA_PLATFORM says otherwise.
#include "bench/common/loopgaps.h"
#include "bench/lcf/bench_library.h"
#include "spectrum/gui/fitsettingspanel.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/viewerform.h"
#include "work/work.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QSpinBox>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

struct Scene
{
    Works searchWorks;
    Works localWorks;
    std::unique_ptr<Viewer> viewer;

    explicit Scene(int n) : viewer(std::make_unique<Viewer>())
    {
        for (int i = 0; i < n; ++i) {
            auto *w = new Work(-1, QJsonObject());
            w->setLocal(QStringLiteral("ref%1.dat").arg(i));
            w->setReadSpectrum(i == 0 ? makeCase(22).sample : distinctReference(i));
            w->applyEdge(false);
            w->setNumber(i + 1);
            localWorks.addWork(w);
            if (i == 0)
                w->setSingleSelected(true);
            else
                w->setMultiSelected(true);
        }
        viewer->searchWorks = &searchWorks;
        viewer->localWorks = &localWorks;
        ViewerForm(*viewer).ShowOnlyTargetEdge->setChecked(false);
        ViewerForm(*viewer).EdgeEeV->setText(QStringLiteral("9000"));
    }
    ~Scene()
    {
        viewer.reset();
        localWorks.clear();
    }
};

void BM_ViewerFit(benchmark::State &state)
{
    Scene scene(int(state.range(0)));
    scene.viewer->findChild<QSpinBox *>(QStringLiteral("FitComponents"))->setValue(int(state.range(1)));
    LoopGaps gaps;
    double callMs = 0.0;
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&scene.viewer->fitJob, &FitJob::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        gaps.start();
        QElapsedTimer call;
        call.start();
        scene.viewer->fitMixture();
        callMs = std::max(callMs, call.nsecsElapsed() / 1e6);
        gaps.tick();
        loop.exec();
        gaps.stop();
    }
    state.counters["call_ms"] = callMs;
    state.counters["longest_gap_ms"] = gaps.longestMs();
    state.counters["fitted"] = scene.viewer->fitResults.rowCount() > 0;
}
BENCHMARK(BM_ViewerFit)
    ->ArgNames({"works", "K"})
    ->Args({150, 3})
    ->Args({1999, 2})
    ->Args({1999, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

void BM_ViewerFitInline(benchmark::State &state)
{
    Scene scene(int(state.range(0)));
    LcfSettings settings;
    settings.maxComponents = int(state.range(1));
    QList<Work *> works = scene.localWorks.works();
    Work *target = works.takeFirst();
    QList<XafsSpectrum *> library;
    for (Work *w : std::as_const(works))
        library.append(&w->spectrum());
    int status = -1;
    for (auto _ : state) {
        const LcfResult r = fitLibrary(target->spectrum(), library, 9000.0, settings);
        status = r.status;
    }
    state.counters["fitted"] = status == LcfResult::Fitted;
}
BENCHMARK(BM_ViewerFitInline)
    ->ArgNames({"works", "K"})
    ->Args({150, 3})
    ->Args({1999, 2})
    ->Args({1999, 3})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
