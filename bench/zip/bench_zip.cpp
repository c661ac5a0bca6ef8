// Extraction of a 50 MB archive of 500 deflated members, against plain zlib
// raw inflate of the very same compressed bytes into a ready buffer. Both
// report the uncompressed bytes produced per second.
#include "comLib/unzip.h"
#include "testsupport/zipbuilder.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

constexpr int kMembers = 500;
constexpr qint64 kTargetArchiveBytes = 50LL * 1000 * 1000;

// Spectrum-like text: an energy column and two absorption columns of noisy
// digits, which deflate to roughly 45 % of their size.
QByteArray spectrumText(int bytes, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> noise(0.0, 1.0);
    QByteArray out;
    out.reserve(bytes + 64);
    double e = 8000.0 + seed % 1000;
    char line[96];
    while (out.size() < bytes) {
        e += 0.25 + 0.01 * noise(gen);
        const int n = std::snprintf(line, sizeof line, "%.4f\t%.8f\t%.8f\n", e, 1.0 + 0.1 * noise(gen), noise(gen));
        out.append(line, n);
    }
    out.truncate(bytes);
    return out;
}

struct Fixture
{
    QTemporaryDir dir;
    QString path;
    QByteArray archive; // the whole file, for the plain inflate
    QList<ZipBuilder::Layout> layout;
    QList<int> sizes; // uncompressed size of each member
    qint64 totalOut = 0;
    int largest = 0;

    Fixture()
    {
        // Size the members so that the archive comes to about 50 MB.
        const QByteArray probe = spectrumText(1 << 20, 1);
        const double ratio = double(ZipBuilder::deflateRaw(probe).size()) / probe.size();
        const int memberBytes = int(kTargetArchiveBytes / kMembers / ratio);
        ZipBuilder z;
        for (int i = 0; i < kMembers; ++i) {
            z.add("data/spectrum" + QByteArray::number(i) + ".dat", spectrumText(memberBytes, unsigned(i + 2)));
            sizes.append(memberBytes);
            totalOut += memberBytes;
        }
        largest = memberBytes;
        archive = z.build();
        layout = z.layout;
        path = dir.path() + "/bench.zip";
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(archive) != archive.size())
            std::abort();
        f.close();
        std::fprintf(stderr, "archive: %lld bytes, %d deflated members, %lld bytes uncompressed\n",
                     static_cast<long long>(archive.size()), kMembers, static_cast<long long>(totalOut));
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The application's path: open, map, walk the directory, allocate each
// member, inflate, check CRC-32. Freeing the members is not timed.
void BM_ZipExtractAll(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QList<ZipMember> out;
        extractAll(f.path, out);
        if (out.size() != kMembers)
            state.SkipWithError("members missing");
        benchmark::DoNotOptimize(out.data());
        // Freeing the members is the caller's business later on, not extraction.
        state.PauseTiming();
        out = QList<ZipMember>();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.totalOut);
    state.counters["archive_MB"] = double(f.archive.size()) / 1e6;
}
BENCHMARK(BM_ZipExtractAll)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Plain zlib: raw inflate of each member's compressed bytes into one buffer
// that is already allocated; no file, no directory, no CRC.
void BM_ZlibInflatePlain(benchmark::State &state)
{
    Fixture &f = fixture();
    QByteArray buffer(f.largest, '\0');
    for (auto _ : state) {
        for (int i = 0; i < kMembers; ++i) {
            const ZipBuilder::Layout &l = f.layout[i];
            z_stream s;
            std::memset(&s, 0, sizeof s);
            s.next_in = reinterpret_cast<Bytef *>(f.archive.data() + l.dataStart);
            s.avail_in = uInt(l.compressedSize);
            s.next_out = reinterpret_cast<Bytef *>(buffer.data());
            s.avail_out = uInt(f.sizes[i]);
            inflateInit2(&s, -MAX_WBITS);
            if (inflate(&s, Z_FINISH) != Z_STREAM_END)
                state.SkipWithError("inflate failed");
            inflateEnd(&s);
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(state.iterations() * f.totalOut);
}
BENCHMARK(BM_ZlibInflatePlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// For reference: the same plain inflate, but each member into a buffer of its
// own, as extraction must (freeing them not timed). The gap to the ready
// buffer is the cost of fresh memory (page faults and zeroing by the system),
// which no reader avoids.
void BM_ZlibInflateFreshBuffers(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        QList<QByteArray> outputs;
        outputs.reserve(kMembers);
        for (int i = 0; i < kMembers; ++i) {
            const ZipBuilder::Layout &l = f.layout[i];
            QByteArray buffer(f.sizes[i], Qt::Uninitialized);
            z_stream s;
            std::memset(&s, 0, sizeof s);
            s.next_in = reinterpret_cast<Bytef *>(f.archive.data() + l.dataStart);
            s.avail_in = uInt(l.compressedSize);
            s.next_out = reinterpret_cast<Bytef *>(buffer.data());
            s.avail_out = uInt(buffer.size());
            inflateInit2(&s, -MAX_WBITS);
            if (inflate(&s, Z_FINISH) != Z_STREAM_END)
                state.SkipWithError("inflate failed");
            inflateEnd(&s);
            outputs.append(buffer);
        }
        benchmark::DoNotOptimize(outputs.data());
        state.PauseTiming();
        outputs = QList<QByteArray>();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * f.totalOut);
}
BENCHMARK(BM_ZlibInflateFreshBuffers)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
