// How long the core reading path takes on hostile inputs, each the time one
// download or file holds the thread that reads it (the window's, until the
// reading moves to a worker): one line of 100 MB (refused), a 1.7 MB
// download whose data member is one line, an archive of 1 MiB that unpacks
// to 1 GiB, and a plain download for comparison.
#include "comLib/unzip.h"
#include "elements/xraydata.h"
#include "spectrum/spectrum.h"
#include "testsupport/numbersline.h"
#include "testsupport/zipbuilder.h"
#include "work/reading.h"

#include <QFile>

#include <benchmark/benchmark.h>

namespace {

QByteArray sample()
{
    QFile f(QStringLiteral(KX_SAMPLES_DIR "/cu_foil_k.xmu"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ReplyContext context()
{
    ReplyContext ctx;
    ctx.downloadTag = QStringLiteral("Bench-0");
    ctx.id = QStringLiteral("bench");
    ctx.aName = QStringLiteral("Cu");
    ctx.hole = QStringLiteral("K");
    ctx.rules.metaNames = {QStringLiteral("meta.json")};
    ctx.rules.metaRules = {{2, QStringLiteral("local.kind"), QStringLiteral("^plain$")}};
    ctx.workDir = QStringLiteral("/tmp");
    return ctx;
}

QByteArray archiveWith(const QByteArray &data)
{
    ZipBuilder z;
    z.add("meta.json", R"({"local":{"kind":"plain","xafs_filename_list":["data.dat"]}})");
    z.add("data.dat", data);
    return z.build();
}

void readReplyOf(benchmark::State &state, const QByteArray &body)
{
    loadBuiltInXrayData();
    ReceivedBody received;
    received.body = body;
    received.httpStatus = 200;
    const ReplyContext ctx = context();
    for (auto _ : state) {
        QList<ZipMember> members;
        DataNameFlags flags;
        XafsSpectrum spectrum;
        const ReplyOutcome outcome = readReply(received, ctx, members, flags, spectrum);
        benchmark::DoNotOptimize(outcome.state);
    }
    state.counters["body_MB"] = double(body.size()) / 1e6;
}

void BM_DataFileOneLine100MB(benchmark::State &state)
{
    const QByteArray bytes = numbersLine(100'000'000);
    for (auto _ : state) {
        XafsSpectrum s;
        benchmark::DoNotOptimize(s.readData(bytes));
    }
}
BENCHMARK(BM_DataFileOneLine100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DownloadPlain(benchmark::State &state)
{
    readReplyOf(state, archiveWith(sample()));
}
BENCHMARK(BM_DownloadPlain)->Unit(benchmark::kMillisecond);

void BM_DownloadOneLine(benchmark::State &state)
{
    // A stored member, so that the download itself is 1.7 MB.
    ZipBuilder z;
    z.add("meta.json", R"({"local":{"kind":"plain","xafs_filename_list":["data.dat"]}})", 0);
    z.add("data.dat", numbersLine(1'700'000), 0);
    readReplyOf(state, z.build());
}
BENCHMARK(BM_DownloadOneLine)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DownloadBomb(benchmark::State &state)
{
    // Two members of 512 MiB of zeros: about 1 MiB of deflated data.
    ZipBuilder z;
    z.add("meta.json", R"({"local":{"kind":"plain","xafs_filename_list":["data.dat"]}})");
    z.add("data.dat", QByteArray(qsizetype(512) << 20, '\0'));
    z.add("more.dat", QByteArray((qsizetype(512) << 20) - 1, '\0'));
    readReplyOf(state, z.build());
}
BENCHMARK(BM_DownloadBomb)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
