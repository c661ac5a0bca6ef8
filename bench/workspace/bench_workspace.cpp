// Workspaces at the sizes a day's work reaches: N = 2,000 and 10,000 found
// works, each with its catalog record and a state away from the defaults (a
// shift, M, a rank, a similarity), and ten local files.
//
//   BM_WriteWorkspace/N    workspaceJson of the workspace (bytes: the file's size)
//   BM_ReadWorkspace/N     readWorkspace of those bytes
//   BM_RestoreWindow/N     Searcher::restoreWorkspace: the form, the N works
//                          listed and queued (the repository is unreachable,
//                          so nothing downloads meanwhile), the local files
//                          named and left out (they do not exist): what the
//                          window takes before it answers the next click
//
// Runs headless (offscreen) unless QT_QPA_PLATFORM says otherwise.
#include "config/config.h"
#include "elements/xraydata.h"
#include "search/gui/searcher.h"
#include "workspace/workspace.h"

#include <QApplication>
#include <QJsonArray>

#include <benchmark/benchmark.h>

namespace {

Workspace workspaceOf(int works)
{
    Workspace ws;
    for (int i = 0; i < works; ++i) {
        WorkspaceFoundWork f;
        f.id = QStringLiteral("kx-%1").arg(i, 6, 10, QLatin1Char('0'));
        f.document = QJsonObject{
            {QStringLiteral("id"), f.id},
            {QStringLiteral("date_uploaded_dtsi"), QStringLiteral("2024/05/01 10:00:00 ")},
            {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS, Cu K-Edge, foil, transmission")}},
            {QStringLiteral("specimen_set_tesim"), QJsonArray{QStringLiteral("Cu foil %1").arg(i)}}};
        f.element = QStringLiteral("Cu");
        f.edge = QStringLiteral("K");
        f.state.shiftEv = 0.001 * (i % 997) - 0.3;
        f.state.multi = i % 3 == 0;
        f.state.ranking = WorkspaceRanking::Ranked;
        f.state.rank = i + 1;
        f.state.similarityDeg = 0.01 * i;
        f.state.tookPart = true;
        ws.found << f;
    }
    for (int i = 0; i < 10; ++i) {
        WorkspaceFile file;
        file.path = QStringLiteral("/nowhere/sample-%1.xdi").arg(i);
        ws.files << file;
        WorkspaceLocalWork l;
        l.file = i;
        ws.local << l;
    }
    return ws;
}

void BM_WriteWorkspace(benchmark::State &state)
{
    const Workspace ws = workspaceOf(int(state.range(0)));
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray json = workspaceJson(ws);
        bytes = json.size();
        benchmark::DoNotOptimize(json.constData());
    }
    state.counters["MB"] = double(bytes) / (1 << 20);
    state.counters["us_per_work"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ReadWorkspace(benchmark::State &state)
{
    const QByteArray json = workspaceJson(workspaceOf(int(state.range(0))));
    for (auto _ : state) {
        const WorkspaceReading reading = readWorkspace(json);
        if (!reading.ok)
            state.SkipWithError(qPrintable(reading.error));
        benchmark::DoNotOptimize(reading.workspace.found.size());
    }
    state.counters["us_per_work"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RestoreWindow(benchmark::State &state)
{
    const Workspace ws = workspaceOf(int(state.range(0)));
    Searcher searcher;
    for (auto _ : state) {
        searcher.restoreWorkspace(ws);
        state.PauseTiming();
        searcher.stop();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["us_per_work"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_WriteWorkspace)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWorkspace)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreWindow)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadBuiltInXrayData();
    // A repository where nothing listens: the works queue and fail, none is read.
    config.set(QStringLiteral("REPOSITORY_URL"), QStringLiteral("http://127.0.0.1:9"), QString());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
