// The window's normalisation tools where a user waits: Apply to All Shown
// on N = 100, 2,000 and 10,000 shown works of 600 points (each normalised
// again with the settings, the lists told; per_work is the time per work),
// the merge dialog's merge of six real replicate Ni K scans (what every
// change of its settings costs), and the calibrate dialog's derivative
// calibration of a copper scan to another. Runs headless (offscreen) unless
// QT_QPA_PLATFORM says otherwise.
#include "elements/xraydata.h"
#include "spectrum/gui/calibratedialog.h"
#include "spectrum/gui/mergedialog.h"
#include "spectrum/gui/normpanel.h"
#include "spectrum/gui/viewer.h"
#include "spectrum/gui/worktools.h"
#include "tests/spectrum/synthetic.h"
#include "work/work.h"

#include <QApplication>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// A copper-like K spectrum of 600 points, a little different per work.
XafsSpectrum workSpectrum(int i)
{
    SyntheticEdge p;
    p.edge = 8979.0 + (i % 7) - 3;
    p.first = 8780.0;
    p.last = 9580.0;
    p.points = 600;
    p.peakAt = p.edge + 12.0;
    p.peakHeight = 0.3 + 0.02 * (i % 5);
    p.wiggle = 0.05 + 0.01 * (i % 3);
    p.scale = 1.0 + 0.1 * (i % 4);
    XafsSpectrum s = makeEdgeSpectrum(p);
    s.setNormalisationMode(NormalisationMode::Adaptive);
    return s;
}

struct Scene
{
    Works searchWorks;
    Works localWorks;
    Viewer viewer;
    NormPanel *panel = new NormPanel(&viewer);
    WorkTools tools{&viewer, &searchWorks, &localWorks, panel};

    explicit Scene(int n)
    {
        QList<Work *> batch;
        for (int i = 0; i < n; ++i) {
            auto *w = new Work(i + 1, QJsonObject{{QStringLiteral("id"), QStringLiteral("bench%1").arg(i + 1)}});
            w->setReadSpectrum(workSpectrum(i), QStringLiteral("bench%1.dat").arg(i + 1));
            w->setElementAndEdge(QStringLiteral("Cu"), QStringLiteral("K"));
            w->applyEdge(true);
            batch.append(w);
        }
        searchWorks.addWorks(batch);
        viewer.searchWorks = &searchWorks;
        viewer.localWorks = &localWorks;
        viewer.setNewEdge(QStringLiteral("Cu K"));
    }
};

void BM_ApplyToAllShown(benchmark::State &state)
{
    Scene scene(int(state.range(0)));
    NormalisationParameters p;
    p.preFromEv = -150;
    p.preToEv = -40;
    bool wide = false;
    for (auto _ : state) {
        // Each round another region, so that every work is fitted again.
        p.postFromEv = 50;
        p.postToEv = wide ? 500 : 450;
        wide = !wide;
        scene.tools.applyToAllShown(p, NormalisationMode::Adaptive);
    }
    state.counters["per_work"] = benchmark::Counter(double(state.iterations()) * double(state.range(0)),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplyToAllShown)->Arg(100)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_MergeSixScans(benchmark::State &state)
{
    QList<MergeScanInput> scans;
    for (int i = 3; i <= 8; ++i) {
        XafsSpectrum s;
        s.readFile(QStringLiteral(KX_MERGE_DIR "/fenis_ni_rt_xafs_%1.dat").arg(i, 3, 10, QLatin1Char('0')));
        s.setNormalisationMode(NormalisationMode::Adaptive);
        s.setEdgeWindow(8333, 100, 100);
        scans.append({QStringLiteral("scan %1").arg(i), s});
    }
    MergeDialog dialog(scans);
    MergeSettings settings;
    for (auto _ : state) {
        settings.keepDeviating = !settings.keepDeviating;
        dialog.setSettings(settings);
        benchmark::DoNotOptimize(dialog.result().used);
    }
    if (!dialog.isMerged())
        state.SkipWithError("the six scans did not merge");
}
BENCHMARK(BM_MergeSixScans)->Unit(benchmark::kMillisecond);

void BM_CalibrateToReference(benchmark::State &state)
{
    XafsSpectrum reference = workSpectrum(0);
    reference.setEdgeWindow(8979, 100, 100);
    XafsSpectrum subject = workSpectrum(3);
    subject.setEdgeWindow(8979, 100, 100);
    QList<CalibrationReference> references{{QStringLiteral("reference"), [&reference]() { return &reference; }}};
    CalibrateDialog dialog(QStringLiteral("subject"), subject, references, QStringLiteral("Cu K"), 8979.0);
    double bound = 20.0;
    for (auto _ : state) {
        bound = bound == 20.0 ? 21.0 : 20.0; // a change of the bound calibrates again
        dialog.setBoundEv(bound);
        benchmark::DoNotOptimize(dialog.calibration().shiftEv);
    }
    if (!dialog.isCalibrated())
        state.SkipWithError("not calibrated");
}
BENCHMARK(BM_CalibrateToReference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadBuiltInXrayData();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
