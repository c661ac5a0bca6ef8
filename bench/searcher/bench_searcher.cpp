// The main window over a whole search: Search pressed, then every page of the
// catalog listed and every work downloaded, read and normalised, for N = 100,
// 500 and 2000 works of a real Cu K spectrum served from a loopback
// repository in this process. Two servers: loopback as it is, and every
// download trickled over 50 ms, as a remote repository answers. Reported:
// time per work, the peak resident memory of the process during the search
// (and its growth per work), and the longest stall of the event loop (how
// late a 10 ms timer fired at worst), which bounds how long a click, a key
// press or a scroll waits, and the longest wait of a click posted to the
// window every 100 ms. Against it, plain HTTP GETs of the same archives
// at the same concurrency (3, the window's default), one network manager per
// download slot; the ratio search / plain GETs is printed at the end.
// Runs headless (offscreen) unless QT_QPA_PLATFORM says otherwise.
#include "config/config.h"
#include "bench/common/plaingets.h"
#include "elements/xraydata.h"
#include "repository/server.h"
#include "search/gui/searcher.h"
#include "testsupport/searcherform.h"
#include "spectrum/gui/viewer.h"
#include "tests/work/workfixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kConcurrency = 3;
constexpr int kSlowMs = 50;
constexpr int kProbeMs = 10;
const int kSizes[] = {100, 500, 2000};

std::unique_ptr<QTemporaryDir> g_tmp;
// 0: loopback as it is; 1: every download trickled over 50 ms.
std::unique_ptr<RepositoryServer> g_servers[2];
// Seconds of the last run, by KIND/N/SERVER, for the ratios.
QMap<QString, double> g_times;

QString setWord(int n)
{
    return QStringLiteral("bench-set-%1").arg(n);
}

QString workId(int n, int i)
{
    return QStringLiteral("b%1-%2").arg(n).arg(i, 4, 10, QLatin1Char('0'));
}

// One set of documents per N, told apart by a key word that the search asks
// for as its additional phrase; every archive holds the same real spectrum.
void fillCollection(RepositoryServer &server, bool slow)
{
    const QByteArray zip = fixture::readableArchive();
    for (int n : kSizes) {
        for (int i = 1; i <= n; ++i) {
            const QString id = workId(n, i);
            server.collection.addDocument(
                {{QStringLiteral("id"), id},
                 {QStringLiteral("resource_type_tesim"), QJsonArray{QStringLiteral("Dataset")}},
                 {QStringLiteral("date_uploaded_dtsi"), QStringLiteral("2024-05-01T10:00:00Z")},
                 {QStringLiteral("keyword_tesim"),
                  QJsonArray{QStringLiteral("XAFS"), QStringLiteral("Cu K-Edge"), setWord(n)}},
                 {QStringLiteral("specimen_set_tesim"), QJsonArray{QStringLiteral("Cu foil")}}});
            server.collection.setArchive(id, zip);
            if (slow)
                server.collection.setFault(id, DownloadFault::Slow);
        }
    }
    server.slowDurationMs = kSlowMs;
}

// The number after `key` in /proc/self/status (memory in KiB, threads).
qint64 statusValue(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The peak (VmHWM) starts again from the memory now in use.
// Resident memory now (VmRSS) or at its peak since the last reset (VmHWM).
qint64 statusBytes(const char *key)
{
    return statusValue(key) * 1024;
}

void resetPeakMemory()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Measures how late a repeating timer fires while the event loop runs.
struct StallProbe
{
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 worstMs = 0;

    StallProbe()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(kProbeMs);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            const qint64 now = clock.elapsed();
            worstMs = std::max(worstMs, now - last - kProbeMs);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        worstMs = 0;
        timer.start();
    }
};

// Measures how long a click waits: every 100 ms a press and a release are
// posted to a button of the window, as the window system delivers them, and
// the time until the button reports the click is taken.
struct ClickProbe
{
    QPushButton *button;
    QTimer timer;
    QElapsedTimer sent;
    qint64 worstMs = 0;
    int answered = 0;

    explicit ClickProbe(QWidget *window) : button(new QPushButton(window))
    {
        button->setGeometry(0, 0, 4, 4);
        button->show();
        QObject::connect(button, &QPushButton::clicked, [this]() {
            worstMs = std::max(worstMs, sent.elapsed());
            ++answered;
        });
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            const QPointF at(2, 2);
            sent.start();
            QCoreApplication::postEvent(button,
                                        new QMouseEvent(QEvent::MouseButtonPress, at, button->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(button,
                                        new QMouseEvent(QEvent::MouseButtonRelease, at, button->mapToGlobal(at),
                                                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        });
    }
};

QString key(const char *kind, int n, int server)
{
    return QStringLiteral("%1/%2/%3").arg(QLatin1String(kind)).arg(n).arg(server);
}

void BM_SearchAndRead(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int serverIndex = int(state.range(1));
    RepositoryServer &server = *g_servers[serverIndex];
    state.SetLabel(serverIndex ? "downloads over 50 ms" : "loopback");
    fixture::configureDeployment(g_tmp->filePath(QStringLiteral("data")), server.baseUrl());
    for (auto _ : state) {
        auto s = std::make_unique<Searcher>();
        SearcherForm(*s).MaxDLsAtATime->setValue(kConcurrency);
        SearcherForm(*s).QueryAdditional->setText(setWord(n));
        s->show();
        s->viewer->show();
        QCoreApplication::processEvents();

        const qint64 before = statusBytes("VmRSS:");
        resetPeakMemory();
        StallProbe probe;
        ClickProbe click(s.get());
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&]() {
            if (!s->searching() && s->activeDownloads() == 0 && s->downloadQueue.waiting() == 0)
                loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        probe.start();
        click.timer.start();
        poll.start(5);
        SearcherForm(*s).Search->click();
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        probe.timer.stop();
        click.timer.stop();
        const qint64 peak = statusBytes("VmHWM:");

        const auto read = std::count_if(s->searchWorks.works.cbegin(), s->searchWorks.works.cend(),
                                        [](const Work *w) { return w->dataOk; });
        if (s->searchWorks.works.size() != n || read != n) {
            state.SkipWithError(qPrintable(
                QStringLiteral("%1 of %2 works listed, %3 read").arg(s->searchWorks.works.size()).arg(n).arg(read)));
            return;
        }
        state.SetIterationTime(seconds);
        g_times[key("search", n, serverIndex)] = seconds;
        state.counters["ms_per_work"] = 1000.0 * seconds / n;
        state.counters["peak_MB"] = peak / 1e6;
        state.counters["KB_per_work"] = std::max<qint64>(0, peak - before) / 1e3 / n;
        state.counters["stall_ms"] = double(probe.worstMs);
        state.counters["click_ms"] = double(click.worstMs);
        state.counters["threads"] = double(statusValue("Threads:"));
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

// Listing alone: N works made from catalog documents and listed in the
// table in batches of 10 (a catalog page), nothing downloaded; time and
// memory per listed work.
void BM_ListWorks(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        auto s = std::make_unique<Searcher>();
        s->show();
        QCoreApplication::processEvents();
        const qint64 before = statusBytes("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        for (int first = 1; first <= n; first += 10) {
            QList<Work *> batch;
            for (int i = first; i < first + 10 && i <= n; ++i) {
                auto *w = new Work(i,
                                   {{QStringLiteral("id"), workId(n, i)},
                                    {QStringLiteral("date_uploaded_dtsi"), QStringLiteral("2024-05-01T10:00:00Z")},
                                    {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS"), setWord(n)}}});
                s->searchWorks.addWork(w);
                batch << w;
            }
            if (qEnvironmentVariableIsEmpty("NOLIST"))
                s->listFoundWorks(batch);
            QCoreApplication::processEvents();
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.counters["ms_per_work"] = 1000.0 * seconds / n;
        state.counters["KB_per_work"] = std::max<qint64>(0, statusBytes("VmRSS:") - before) / 1e3 / n;
        state.PauseTiming();
        s->clearResults();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListWorks)->Arg(2000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same archives fetched by a loop of a few lines: `kConcurrency` GETs in
// flight, the next one sent as one finishes, every body read in full.
void BM_PlainGets(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int serverIndex = int(state.range(1));
    const QString base = g_servers[serverIndex]->baseUrl();
    state.SetLabel(serverIndex ? "downloads over 50 ms" : "loopback");
    QStringList urls;
    for (int i = 1; i <= n; ++i)
        urls << QStringLiteral("%1/download_all/%2.zip").arg(base, workId(n, i));
    for (auto _ : state) {
        const PlainGets gets = plainGets(urls, kConcurrency);
        if (gets.failed || gets.emptyBodies > 0) {
            state.SkipWithError("a download failed");
            return;
        }
        const double seconds = gets.seconds;
        state.SetIterationTime(seconds);
        g_times[key("gets", n, serverIndex)] = seconds;
        state.counters["ms_per_work"] = 1000.0 * seconds / n;
    }
}

void sizesAndServers(benchmark::internal::Benchmark *b)
{
    for (int server : {0, 1}) {
        for (int n : kSizes)
            b->Args({n, server});
    }
}

BENCHMARK(BM_PlainGets)->Apply(sizesAndServers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAndRead)->Apply(sizesAndServers)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void printRatios()
{
    for (int server : {0, 1}) {
        for (int n : kSizes) {
            const double search = g_times.value(key("search", n, server));
            const double gets = g_times.value(key("gets", n, server));
            if (search > 0 && gets > 0)
                std::printf("search / plain GETs, N = %d, %s: %.2f\n", n, server ? "downloads over 50 ms" : "loopback",
                            search / gets);
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    loadBuiltInXrayData();
    g_tmp = std::make_unique<QTemporaryDir>();
    QDir().mkpath(g_tmp->filePath(QStringLiteral("data")));
    QDir::setCurrent(g_tmp->path()); // the temporary archives go here
    for (int server : {0, 1}) {
        g_servers[server] = std::make_unique<RepositoryServer>();
        fillCollection(*g_servers[server], server == 1);
        if (!g_servers[server]->listen(0)) {
            std::fprintf(stderr, "the loopback repository does not listen\n");
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    printRatios();
    for (auto &server : g_servers)
        server.reset();
    benchmark::Shutdown();
    return 0;
}
