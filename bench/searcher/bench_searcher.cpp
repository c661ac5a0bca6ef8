// The main window over a whole search: Search pressed, then every page of the
// catalog listed and every work downloaded, read and normalised, for N =
// 2,000 and 10,000 works of a real Cu K spectrum (about 20 KB each, the
// collection kx-make-demo --bench writes) served by kestix-repo on
// loopback, 100 documents a page, with the viewer shown as a user has it
// and the demo configuration's metadata rules (the save buttons off unless
// KX_BENCH_SAVES=1, so that the works keep only what they need). Two
// servers per N: loopback as it is, and every archive trickled over 40 ms,
// as a remote repository answers. Reported per run:
//
//   ms_per_work   time from Search to the last work read, per work
//   peak_MB       the process's peak resident memory during the search
//   rss_MB        resident memory when all are read
//   cleared_MB    resident memory after Clear (what the old works gave back)
//   stall_ms      how late a 10 ms timer fired at worst: the longest stall
//                 of the GUI thread, which bounds how long a click waits
//   click_ms      the longest wait of a click posted to the window every
//                 100 ms
//
// Against it, plain HTTP GETs of the same archives at the same concurrency
// (the window's limit, KX_BENCH_CONCURRENCY, default 3), one network manager
// per download slot; the ratio search / plain GETs is printed at the end.
// BM_HostileArrivals searches a repository of archive bombs and a one-line
// data file among plain works (kx-make-demo --hostile) and reports the
// longest stall while they arrive.
// KX_SLOW_EVENTS=1 names every event that held the GUI thread 25 ms or more.
// Memory is best read with one benchmark per process
// (--benchmark_filter=BM_SearchAndRead/10000/1), since what one run leaves
// the allocator shows in the next. Runs headless (offscreen) unless
// QT_QPA_PLATFORM says otherwise.
#include "bench/common/benchrepository.h"
#include "bench/common/plaingets.h"
#include "config/config.h"
#include "elements/xraydata.h"
#include "search/gui/searcher.h"
#include "spectrum/gui/viewer.h"
#include "testsupport/searcherform.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int kSlowMs = 40;
constexpr int kProbeMs = 10;
constexpr int kPageSize = 100;
const int kSizes[] = {2000, 10000};

int concurrency()
{
    const int n = qEnvironmentVariableIntValue("KX_BENCH_CONCURRENCY");
    return n >= 1 && n <= 10 ? n : 3;
}

std::unique_ptr<QTemporaryDir> g_tmp;
// Base URLs of the repositories, by N and server (0 loopback, 1 40 ms).
QMap<QString, QString> g_baseUrls;
QList<QProcess *> g_repositories;
// Seconds of the last run, by KIND/N/SERVER, for the ratios.
QMap<QString, double> g_times;

QString serverKey(int n, int server)
{
    return QStringLiteral("%1/%2").arg(n).arg(server);
}

// Starts kestix-repo on `dir` (with `slow`, every archive trickled over
// kSlowMs) and reads its base URL.
bool startRepository(const QString &dir, bool slow, QString &baseUrl)
{
    auto *repo = new QProcess;
    g_repositories << repo;
    QStringList extra{QStringLiteral("--page-size"), QString::number(kPageSize)};
    if (slow)
        extra << QStringLiteral("--slow-ms") << QString::number(kSlowMs);
    return startBenchRepository(*repo, QStringLiteral(KX_REPO_PATH), dir, extra, baseUrl);
}

// The window's configuration: the demo's metadata rules against `baseUrl`,
// the save buttons as KX_BENCH_SAVES says (off by default).
void configure(const QString &baseUrl)
{
    config.clear();
    config.loadFile(QStringLiteral(KX_DEMO_CONFIG));
    const QString saves =
        qEnvironmentVariableIntValue("KX_BENCH_SAVES") == 1 ? QStringLiteral("1") : QStringLiteral("0");
    for (const char *k : {"ENABLE_SAVE_META", "ENABLE_SAVE_DATA", "ENABLE_SAVE_MUTE"})
        config.set(QString::fromLatin1(k), saves, QLatin1Char(' ') + saves);
    config.set(QStringLiteral("REPOSITORY_URL"), baseUrl, QLatin1Char(' ') + baseUrl);
    // Every search downloads (bench_cache measures the repeated search).
    config.set(QStringLiteral("CACHE"), QStringLiteral("0"), QStringLiteral(" 0"));
    config.set(QStringLiteral("DATA_DIR"), g_tmp->filePath(QStringLiteral("data")),
               QLatin1Char(' ') + g_tmp->filePath(QStringLiteral("data")));
    deriveSettings();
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

// Resident memory now (VmRSS) or at its peak since the last reset (VmHWM).
qint64 statusBytes(const char *key)
{
    return statusValue(key) * 1024;
}

// The peak (VmHWM) starts again from the memory now in use.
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

    explicit ClickProbe(QWidget *window) : button(new QPushButton(window))
    {
        button->setGeometry(0, 0, 4, 4);
        button->show();
        QObject::connect(button, &QPushButton::clicked, [this]() { worstMs = std::max(worstMs, sent.elapsed()); });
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

// A window as a user has it, the viewer shown beside it, at the
// benchmark's concurrency.
std::unique_ptr<Searcher> shownWindow()
{
    auto s = std::make_unique<Searcher>();
    SearcherForm(*s).MaxDLsAtATime->setValue(concurrency());
    s->resize(1200, 900);
    s->show();
    s->viewer->show();
    QCoreApplication::processEvents();
    return s;
}

// Presses Search and runs the event loop, the probes running, until the
// search service has handled every work found; the seconds that took.
double searchToTheEnd(Searcher &s, StallProbe &probe, ClickProbe &click)
{
    QEventLoop loop;
    QObject::connect(&s.service, &SearchService::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    probe.start();
    click.timer.start();
    SearcherForm(s).Search->click();
    loop.exec();
    const double seconds = clock.nsecsElapsed() / 1e9;
    probe.timer.stop();
    click.timer.stop();
    return seconds;
}

QString key(const char *kind, int n, int server)
{
    return QStringLiteral("%1/%2/%3").arg(QLatin1String(kind)).arg(n).arg(server);
}

const char *serverLabel(int server)
{
    return server ? "downloads over 40 ms" : "loopback";
}

void BM_SearchAndRead(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int serverIndex = int(state.range(1));
    state.SetLabel(serverLabel(serverIndex));
    configure(g_baseUrls.value(serverKey(n, serverIndex)));
    for (auto _ : state) {
        auto s = shownWindow();
        const qint64 before = statusBytes("VmRSS:");
        resetPeakMemory();
        StallProbe probe;
        ClickProbe click(s.get());
        const double seconds = searchToTheEnd(*s, probe, click);
        const qint64 peak = statusBytes("VmHWM:");
        const qint64 full = statusBytes("VmRSS:");

        if (s->searchWorks.size() != n || s->searchWorks.readCount() != n) {
            state.SkipWithError(qPrintable(QStringLiteral("%1 of %2 works listed, %3 read")
                                               .arg(s->searchWorks.size())
                                               .arg(n)
                                               .arg(s->searchWorks.readCount())));
            return;
        }
        state.SetIterationTime(seconds);
        g_times[key("search", n, serverIndex)] = seconds;
        state.PauseTiming();
        SearcherForm(*s).ClearRemotes->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        const qint64 cleared = statusBytes("VmRSS:");
        state.counters["ms_per_work"] = 1000.0 * seconds / n;
        state.counters["peak_MB"] = peak / 1e6;
        state.counters["start_MB"] = before / 1e6;
        state.counters["rss_MB"] = full / 1e6;
        state.counters["cleared_MB"] = cleared / 1e6;
        state.counters["KB_per_work"] = std::max<qint64>(0, peak - before) / 1e3 / n;
        state.counters["stall_ms"] = double(probe.worstMs);
        state.counters["click_ms"] = double(click.worstMs);
        state.counters["threads"] = double(statusValue("Threads:"));
        s.reset();
        state.ResumeTiming();
    }
}

// Listing alone: N works made from catalog documents and listed in the
// table in batches of 100 (a catalog page), nothing downloaded; time and
// memory per listed work.
void BM_ListWorks(benchmark::State &state)
{
    const int n = int(state.range(0));
    configure(g_baseUrls.value(serverKey(n, 0)));
    for (auto _ : state) {
        auto s = std::make_unique<Searcher>();
        s->show();
        QCoreApplication::processEvents();
        const qint64 before = statusBytes("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        for (int first = 1; first <= n; first += kPageSize) {
            QList<Work *> batch;
            for (int i = first; i < first + kPageSize && i <= n; ++i)
                batch << new Work(i,
                                  {{QStringLiteral("id"), benchWorkId(i)},
                                   {QStringLiteral("date_uploaded_dtsi"), QStringLiteral("2024-05-01T10:00:00Z")},
                                   {QStringLiteral("keyword_tesim"), QJsonArray{QStringLiteral("XAFS")}}});
            s->searchWorks.addWorks(batch);
            QCoreApplication::processEvents();
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.counters["ms_per_work"] = 1000.0 * seconds / n;
        state.counters["KB_per_work"] = std::max<qint64>(0, statusBytes("VmRSS:") - before) / 1e3 / n;
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListWorks)->Arg(10000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same archives fetched by a loop of a few lines at the window's
// concurrency, the next one sent as one finishes, every body read in full.
void BM_PlainGets(benchmark::State &state)
{
    const int n = int(state.range(0));
    const int serverIndex = int(state.range(1));
    const QString base = g_baseUrls.value(serverKey(n, serverIndex));
    state.SetLabel(serverLabel(serverIndex));
    QStringList urls;
    for (int i = 1; i <= n; ++i)
        urls << QStringLiteral("%1/download_all/%2.zip").arg(base, benchWorkId(i));
    for (auto _ : state) {
        const PlainGets gets = plainGets(urls, concurrency());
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

// Hostile archives arriving: the window searches a repository that sends
// ten archives of 1 MiB that each unpack to 1 GiB and one 1.7 MB archive
// whose data member is a single line, among twenty plain works
// (kx-make-demo --hostile), at the window's concurrency. Reported: the
// longest stall of the GUI thread and the longest wait of a click while
// they arrive and are read, and how many works were read.
void BM_HostileArrivals(benchmark::State &state)
{
    const QString dir = g_tmp->filePath(QStringLiteral("hostile"));
    static QString url;
    if (url.isEmpty()) {
        QProcess make;
        make.start(QStringLiteral(KX_MAKE_DEMO_PATH),
                   {QStringLiteral("--hostile"), QStringLiteral(KX_DEMO_SPECTRA_DIR), dir});
        if (!make.waitForFinished(600000) || make.exitCode() != 0 || !startRepository(dir, false, url)) {
            state.SkipWithError("the hostile repository did not start");
            return;
        }
    }
    configure(url);
    for (auto _ : state) {
        auto s = shownWindow();
        StallProbe probe;
        ClickProbe click(s.get());
        state.SetIterationTime(searchToTheEnd(*s, probe, click));
        state.counters["works"] = double(s->searchWorks.size());
        state.counters["read"] = double(s->searchWorks.readCount());
        state.counters["stall_ms"] = double(probe.worstMs);
        state.counters["click_ms"] = double(click.worstMs);
        state.counters["peak_MB"] = statusBytes("VmHWM:") / 1e6;
    }
}
BENCHMARK(BM_HostileArrivals)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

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
                std::printf("search / plain GETs, N = %d, %s, %d at a time: %.2f\n", n, serverLabel(server),
                            concurrency(), search / gets);
        }
    }
}

// With KX_SLOW_EVENTS set, every event the GUI thread takes 25 ms or more
// to handle is named on stderr (receiver class and name, event type): what
// a stall_ms above its target comes from.
class EventTimingApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_timed || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const int type = event->type(); // the event may be gone afterwards
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 ms = clock.elapsed();
        --m_depth;
        if (ms >= kSlowEventMs)
            std::fprintf(stderr, "slow event: %lld ms: %s %s, type %d\n", ms, receiver->metaObject()->className(),
                         qPrintable(receiver->objectName()), type);
        return handled;
    }

private:
    static constexpr qint64 kSlowEventMs = 25;
    const bool m_timed = qEnvironmentVariableIsSet("KX_SLOW_EVENTS");
    int m_depth = 0; // only the outermost event is timed
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    EventTimingApplication app(argc, argv);
    loadBuiltInXrayData();
    g_tmp = std::make_unique<QTemporaryDir>();
    QDir().mkpath(g_tmp->filePath(QStringLiteral("data")));
    QDir::setCurrent(g_tmp->path()); // diagnostic files go here
    for (int n : kSizes) {
        for (int server : {0, 1}) {
            const QString dir = g_tmp->filePath(QStringLiteral("collection-%1-%2").arg(n).arg(server));
            QString url;
            if (!writeBenchCollection(QStringLiteral(KX_MAKE_DEMO_PATH), QStringLiteral(KX_DEMO_SPECTRA_DIR), n, dir,
                                      server == 1) ||
                !startRepository(dir, server == 1, url)) {
                std::fprintf(stderr, "bench_searcher: the loopback repository did not start\n");
                return 1;
            }
            g_baseUrls.insert(serverKey(n, server), url);
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    printRatios();
    for (QProcess *repo : std::as_const(g_repositories)) {
        repo->kill();
        repo->waitForFinished(5000);
        delete repo;
    }
    benchmark::Shutdown();
    return 0;
}
