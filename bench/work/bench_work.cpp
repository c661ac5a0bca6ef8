// The whole handling of one received download, as a work and the command-line
// search run it: the body through the temporary archive, unpacking, metadata
// and data-name resolution, reading the spectrum, edge window and
// normalisation. One archive per real sample, each with a layout-0 metadata
// file; reports the downloads handled per second.
#include "elements/xraydata.h"
#include "spectrum/spectrum.h"
#include "testsupport/zipbuilder.h"
#include "work/reading.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

struct Sample
{
    const char *file;
    const char *element;
    const char *edge;
};

const Sample kSamples[] = {
    {"cu_foil_k.xmu", "Cu", "K"},
    {"fe3c_k.xdi", "Fe", "K"},
    {"pf_bl12c_hg_l3.9809", "Hg", "L3"},
    {"sno2_sn_l3.dat", "Sn", "L3"},
};

QByteArray archiveOf(const Sample &s)
{
    QFile f(QStringLiteral(KX_SAMPLES_DIR "/") + QLatin1String(s.file));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    ZipBuilder b;
    b.add("meta.json", QByteArray(R"({"local":{"layout":"guess","xafs_filename_list":[")") + s.file + "\"]}}");
    b.add(s.file, f.readAll());
    return b.build();
}

void BM_ReadReply(benchmark::State &state)
{
    const Sample &sample = kSamples[state.range(0)];
    state.SetLabel(sample.file);
    QTemporaryDir dir;
    ReceivedBody reply;
    reply.body = archiveOf(sample);
    ReplyContext ctx;
    ctx.downloadTag = QStringLiteral("Bench-0-0");
    ctx.aName = QString::fromLatin1(sample.element);
    ctx.hole = QString::fromLatin1(sample.edge);
    ctx.rules.metaNames = {QStringLiteral("meta.json")};
    ctx.rules.metaRules = {{0, QStringLiteral("local.layout"), QStringLiteral("^guess$")}};
    ctx.workDir = dir.path();
    if (reply.body.isEmpty()) {
        state.SkipWithError("sample missing");
        return;
    }
    for (auto _ : state) {
        QList<ZipMember> members;
        DataNameFlags flags;
        XafsSpectrum spectrum;
        const ReplyOutcome o = readReply(reply, ctx, members, flags, spectrum);
        if (o.state != ReadState::Read || !spectrum.normalised) {
            state.SkipWithError("not read");
            return;
        }
        benchmark::DoNotOptimize(spectrum.norm.points.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * reply.body.size());
}
BENCHMARK(BM_ReadReply)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    loadBuiltInXrayData();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
