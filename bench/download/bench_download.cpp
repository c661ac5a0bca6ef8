// The user's wait for a search: `kestix-xafs search` over 200 works of about
// 20 KB each (KX_BENCH_WORKS works), served by kestix-repo on loopback, from
// the start of the process to its end (the last work normalised and its row
// written), at 3 and at 10 downloads at a time. Against it, in the same run
// and at the same concurrency, plain HTTP GETs of the same archives: a loop
// of a few lines over Qt's network access manager (one per download slot, as
// the command uses), a plain Python http.client fetch (plain_fetch.py, one
// kept-alive connection per slot, the whole process timed as the command's
// is) and curl --parallel when curl is installed. The ratios are printed
// after the benchmarks; the aim is at most 1.2 times the plain GETs and 1.5
// times the Python fetch.
//
// Two servers: loopback as it is (a download takes about 0.1 ms, so the
// ratio shows the whole cost of handling a download in the command), and the same archives trickled over 20 ms each ("slow" faults),
// as a remote repository answers.
#include "bench/common/benchrepository.h"
#include "bench/common/plaingets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Works of the collection: KX_BENCH_WORKS, else 200.
const int kWorks = qEnvironmentVariableIntValue("KX_BENCH_WORKS") > 0 ? qEnvironmentVariableIntValue("KX_BENCH_WORKS")
                                                                      : 200;

// Base URLs of the servers: 0 plain loopback, 1 every download over 20 ms.
QString g_baseUrls[2];
constexpr int kSlowMs = 20;
QString g_workDir;
QString g_curl;
QString g_python;
// Seconds of every iteration, by benchmark name, for the ratios.
QMap<QString, std::vector<double>> g_times;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

QStringList downloadUrls(const QString &baseUrl)
{
    QStringList urls;
    for (int i = 1; i <= kWorks; ++i)
        urls << QStringLiteral("%1/download_all/%2.zip").arg(baseUrl, benchWorkId(i));
    return urls;
}

// Runs a program to its end; its wall time in seconds, or a negative value
// (after an error) when it failed.
double timedRun(benchmark::State &state, const QString &program, const QStringList &args, QByteArray *out = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(g_workDir);
    p.setStandardErrorFile(QProcess::nullDevice());
    if (!out)
        p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        state.SkipWithError(qPrintable(QStringLiteral("%1 failed").arg(program)));
        return -1.0;
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (out)
        *out = p.readAllStandardOutput();
    return seconds;
}

// The key of g_times: KIND/CONCURRENCY/SERVER.
QString timesKey(const char *kind, int64_t concurrency, int64_t server)
{
    return QStringLiteral("%1/%2/%3").arg(QLatin1String(kind)).arg(concurrency).arg(server);
}

// Keeps an iteration's time under its key.
void record(benchmark::State &state, const char *kind, double seconds)
{
    state.SetIterationTime(seconds);
    g_times[timesKey(kind, state.range(0), state.range(1))].push_back(seconds);
}

const QString &serverOf(benchmark::State &state)
{
    state.SetLabel(state.range(1) ? "downloads over 20 ms" : "loopback");
    return g_baseUrls[state.range(1)];
}

void BM_Search(benchmark::State &state)
{
    const QStringList args{
        QStringLiteral("search"),       QStringLiteral("--repository"), serverOf(state),
        QStringLiteral("-c"),           QStringLiteral(KX_DEMO_CONFIG), QStringLiteral("--max-downloads"),
        QString::number(state.range(0))};
    static int runs = 0;
    for (auto _ : state) {
        // Every search downloads: a cache folder of its own, empty
        // (bench_cache measures the repeated search).
        qputenv("XDG_CACHE_HOME", QDir(g_workDir).filePath(QStringLiteral("cache-%1").arg(++runs)).toUtf8());
        QByteArray rows;
        const double s = timedRun(state, QStringLiteral(KX_CLI_PATH), args, &rows);
        if (s < 0)
            return;
        // Every work read and normalised near the Cu K edge.
        if (rows.count("\tread\t") != kWorks || rows.count("\tCu K\t") != kWorks) {
            state.SkipWithError("not every work was read");
            return;
        }
        record(state, "search", s);
    }
    state.counters["works"] = kWorks;
}

// The plain loop: `concurrency` GETs in flight, the next one sent as one
// finishes, every body read in full.
void BM_PlainGets(benchmark::State &state)
{
    const int concurrency = int(state.range(0));
    const QStringList urls = downloadUrls(serverOf(state));
    for (auto _ : state) {
        const PlainGets gets = plainGets(urls, concurrency);
        // A failed GET ends early and would make the plain loop look faster.
        if (gets.failed) {
            state.SkipWithError("a plain GET failed");
            return;
        }
        record(state, "plain", gets.seconds);
        state.counters["MB"] = gets.bytes / 1e6;
    }
}

// The same archives fetched by plain_fetch.py, the whole process timed.
void BM_PythonFetch(benchmark::State &state)
{
    if (g_python.isEmpty()) {
        state.SkipWithError("python3 is not installed");
        return;
    }
    const QStringList args{QStringLiteral(KX_PLAIN_FETCH), serverOf(state), QString::number(kWorks),
                           QString::number(state.range(0))};
    for (auto _ : state) {
        const double s = timedRun(state, g_python, args);
        if (s < 0)
            return;
        record(state, "python", s);
    }
}

void BM_CurlParallel(benchmark::State &state)
{
    if (g_curl.isEmpty()) {
        state.SkipWithError("curl is not installed");
        return;
    }
    QStringList args{QStringLiteral("-s"), QStringLiteral("--fail"), QStringLiteral("--parallel"),
                     QStringLiteral("--parallel-max"), QString::number(state.range(0))};
    for (const QString &u : downloadUrls(serverOf(state)))
        args << QStringLiteral("-o") << QStringLiteral("/dev/null") << u;
    for (auto _ : state) {
        const double s = timedRun(state, g_curl, args);
        if (s < 0)
            return;
        record(state, "curl", s);
    }
}

// Arguments: downloads at a time, server (0 loopback, 1 downloads over 20 ms).
#define KX_DOWNLOAD_ARGS                                                                                               \
    ->Args({3, 0})                                                                                                     \
        ->Args({10, 0})                                                                                                \
        ->Args({3, 1})                                                                                                 \
        ->Args({10, 1})                                                                                                \
        ->UseManualTime()                                                                                              \
        ->Unit(benchmark::kMillisecond)                                                                                \
        ->Iterations(5)
BENCHMARK(BM_Search) KX_DOWNLOAD_ARGS;
BENCHMARK(BM_PlainGets) KX_DOWNLOAD_ARGS;
BENCHMARK(BM_PythonFetch) KX_DOWNLOAD_ARGS;
BENCHMARK(BM_CurlParallel) KX_DOWNLOAD_ARGS;

void printRatios()
{
    std::printf("\nSearch time over plain GET time (medians, %d works of about 20 KB):\n", kWorks);
    for (int server : {0, 1}) {
        for (int n : {3, 10}) {
            const auto med = [&](const char *kind) { return median(g_times.value(timesKey(kind, n, server))); };
            const double search = med("search");
            const double plain = med("plain");
            const double curl = med("curl");
            const double python = med("python");
            std::printf("  %-21s --max-downloads %-3d search %8.1f ms   plain GETs %8.1f ms (x%.2f)",
                        server ? "downloads over 20 ms" : "loopback", n, search * 1e3, plain * 1e3,
                        plain > 0 ? search / plain : 0.0);
            if (python > 0)
                std::printf("   python %8.1f ms (x%.2f)", python * 1e3, search / python);
            if (curl > 0)
                std::printf("   curl --parallel %8.1f ms (x%.2f)", curl * 1e3, search / curl);
            std::printf("\n");
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir tmp;
    g_workDir = tmp.filePath(QStringLiteral("run"));
    QDir().mkpath(g_workDir);
    g_curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    g_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess servers[2];
    for (int i = 0; i < 2; ++i) {
        const QString dir = tmp.filePath(QStringLiteral("collection-%1").arg(i));
        const QStringList extra =
            i ? QStringList{QStringLiteral("--slow-ms"), QString::number(kSlowMs)} : QStringList();
        if (!writeBenchCollection(QStringLiteral(KX_MAKE_DEMO_PATH), QStringLiteral(KX_DEMO_SPECTRA_DIR), kWorks, dir,
                                  i == 1) ||
            !startBenchRepository(servers[i], QStringLiteral(KX_REPO_PATH), dir, extra, g_baseUrls[i])) {
            std::fprintf(stderr, "bench_download: the loopback repository did not start\n");
            return 1;
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printRatios();
    for (QProcess &p : servers) {
        p.kill();
        p.waitForFinished(5000);
    }
    return 0;
}
