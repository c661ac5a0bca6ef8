// Start-up of whole processes, as a user starts them: kestix-xafs
// normalising one file, kestix-xafs --version, and the window from its start
// to its first idle moment (startupProbe). Each iteration runs one process
// to its end; the time is wall time from the spawn to its exit.
#include <QByteArray>
#include <QList>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Runs `program` with `args`, its output to /dev/null; the seconds it took,
// or a negative value when it did not end with status 0.
double runOnce(const QList<QByteArray> &words)
{
    std::vector<char *> argv;
    QList<QByteArray> copy = words;
    for (QByteArray &w : copy)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    return std::chrono::duration<double>(end - start).count();
}

void runProcess(benchmark::State &state, const QList<QByteArray> &words)
{
    for (auto _ : state) {
        const double seconds = runOnce(words);
        if (seconds < 0) {
            state.SkipWithError("the process failed");
            return;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_NormalizeOneFile(benchmark::State &state)
{
    runProcess(state, {KX_CLI_PATH, "normalize", KX_SAMPLES_DIR "/cu_foil_k.xmu"});
}

void BM_Version(benchmark::State &state)
{
    runProcess(state, {KX_CLI_PATH, "--version"});
}

void BM_WindowFirstIdle(benchmark::State &state)
{
    // English, no configuration file, offscreen: the same start for every run.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    runProcess(state, {KX_PROBE_PATH, "-e", "-c"});
}

} // namespace

BENCHMARK(BM_NormalizeOneFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_Version)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(BM_WindowFirstIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

BENCHMARK_MAIN();
