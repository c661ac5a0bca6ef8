// A repeated search through the download cache: the search service (which
// the window and kestix-xafs search share) searches N works (KX_BENCH_WORKS,
// default 2,000) of a real spectrum served by kestix-repo on loopback, 100
// documents a page, with an empty cache, then once more with the cache the
// first search filled. Each pair runs in one iteration, side by side, and
// reports:
//
//   first_s, second_s       time from the search to the last work read
//   ratio                   second_s / first_s (the aim: at most 0.1)
//   first_archive_MB        archive bytes the server sent in the first search
//   second_archive_bytes    the same in the second (the aim: none)
//   second_304              downloads the second search got answered 304
//   read                    works read in the second search (all N)
//
// Two servers: loopback as it is, and every archive trickled over 40 ms
// (a 304 goes at once), as a remote repository sends bodies. The request
// log of kestix-repo gives the bytes of each body. BM_SearchWithoutCache
// times the search with the cache off, beside the first search that fills
// it (what writing the entries costs).
#include "bench/common/benchrepository.h"
#include "config/config.h"
#include "elements/xraydata.h"
#include "search/searchservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const int kWorks = qEnvironmentVariableIntValue("KX_BENCH_WORKS") > 0 ? qEnvironmentVariableIntValue("KX_BENCH_WORKS")
                                                                      : 2000;
constexpr int kPageSize = 100;
constexpr int kSlowMs = 40;

QTemporaryDir *g_dir = nullptr;
QString g_baseUrls[2]; // loopback, slow
QString g_logs[2];     // their request logs

struct Sent
{
    qint64 archiveBytes = 0;
    int downloads = 0;
    int notModified = 0;
};

// What the server's log says it sent from line `from` on.
Sent sentSince(const QString &log, qsizetype &from)
{
    Sent s;
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly))
        return s;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines.at(i).split('\t');
        if (cells.size() < 5 || !cells.at(2).contains("/download_all/"))
            continue;
        ++s.downloads;
        s.notModified += cells.at(1) == "304" ? 1 : 0;
        s.archiveBytes += cells.at(4).mid(5).split(' ').value(0).toLongLong();
    }
    from = lines.size() - 1;
    return s;
}

// One search to its end; the seconds it took and the works read.
double searchOnce(const QString &baseUrl, const CacheSettings &cache, int &read)
{
    Works found;
    SearchService service(found);
    service.baseUrl = baseUrl;
    service.maxDownloads = 3;
    service.workDir = g_dir->filePath(QStringLiteral("diagnostics"));
    service.cacheSettings = cache;
    SearchForm form;
    form.element = QStringLiteral("Cu");
    QEventLoop loop;
    QObject::connect(&service, &SearchService::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    service.search(form, QStringLiteral("Cu"), QStringLiteral("K"));
    if (!service.idle())
        loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    read = found.readCount();
    return seconds;
}

void BM_RepeatedSearch(benchmark::State &state)
{
    const int server = int(state.range(0));
    int iteration = 0;
    for (auto _ : state) {
        CacheSettings cache;
        cache.folder = g_dir->filePath(QStringLiteral("cache-%1-%2").arg(server).arg(iteration++));
        qsizetype from = 0;
        sentSince(g_logs[server], from); // skip what earlier iterations asked
        int readFirst = 0;
        int readSecond = 0;
        const double first = searchOnce(g_baseUrls[server], cache, readFirst);
        const Sent sentFirst = sentSince(g_logs[server], from);
        const double second = searchOnce(g_baseUrls[server], cache, readSecond);
        const Sent sentSecond = sentSince(g_logs[server], from);
        state.SetIterationTime(first + second);
        state.counters["first_s"] = first;
        state.counters["second_s"] = second;
        state.counters["ratio"] = second / first;
        state.counters["first_archive_MB"] = sentFirst.archiveBytes / 1e6;
        state.counters["second_archive_bytes"] = double(sentSecond.archiveBytes);
        state.counters["second_304"] = sentSecond.notModified;
        state.counters["read"] = readSecond;
        if (readFirst != kWorks || readSecond != kWorks)
            state.SkipWithError("not every work was read");
        QDir(cache.folder).removeRecursively();
    }
}
BENCHMARK(BM_RepeatedSearch)
    ->ArgName("slow")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// The same search without the cache, for what keeping the archives costs
// the first search.
void BM_SearchWithoutCache(benchmark::State &state)
{
    const int server = int(state.range(0));
    for (auto _ : state) {
        CacheSettings off;
        off.enabled = false;
        int read = 0;
        const double seconds = searchOnce(g_baseUrls[server], off, read);
        state.SetIterationTime(seconds);
        state.counters["search_s"] = seconds;
        if (read != kWorks)
            state.SkipWithError("not every work was read");
    }
}
BENCHMARK(BM_SearchWithoutCache)->ArgName("slow")->Arg(0)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    loadBuiltInXrayData();
    QTemporaryDir dir;
    g_dir = &dir;
    config.clear();
    // The metadata rules of the demo, which the bench collection follows.
    config.loadFile(QStringLiteral(KX_DEMO_CONFIG));
    deriveMetaSettings(config);
    QProcess repos[2];
    for (int slow = 0; slow < 2; ++slow) {
        const QString collection = dir.filePath(QStringLiteral("collection-%1").arg(slow));
        if (!writeBenchCollection(QStringLiteral(KX_MAKE_DEMO_PATH), QStringLiteral(KX_DEMO_SPECTRA_DIR), kWorks,
                                  collection, slow == 1) ||
            !startBenchRepository(repos[slow], QStringLiteral(KX_REPO_PATH), collection,
                                  {QStringLiteral("--page-size"), QString::number(kPageSize),
                                   QStringLiteral("--slow-ms"), QString::number(kSlowMs)},
                                  g_baseUrls[slow])) {
            std::fprintf(stderr, "bench_cache: the collection or its server could not be set up\n");
            return 1;
        }
        g_logs[slow] = collection + QStringLiteral(".log");
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (QProcess &repo : repos) {
        repo.kill();
        repo.waitForFinished();
    }
    return 0;
}
