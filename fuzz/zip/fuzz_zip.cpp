// Feeds arbitrary bytes to the ZIP reader as an archive in memory and checks
// what it hands back: every member is a file (not a directory), its directory
// part matches its name, its bytes stay within the member size cap, the
// report's counts add up, every member left out has its reason, and the
// members together stay within the archive limit (once with the default,
// once with a small one that the inputs reach).
#include "comLib/unzip.h"

#include <QList>

#include <cstdint>
#include <cstdlib>
#include <zlib.h>

namespace {

void checkExtraction(const char *bytes, qsizetype n, quint64 limit)
{
    ZipLimits limits;
    limits.maxArchiveBytes = limit;
    QList<ZipMember> members;
    ZipReport report;
    extractAllFromBuffer(bytes, n, members, &report, limits);
    if (members.size() + report.directories + report.failed != report.entries)
        std::abort();
    if (report.overlapping + report.overLimit > report.failed || report.extractedBytes > limit)
        std::abort();
    // Every member left out is named with its reason; an archive that needs
    // ZIP64 records gives nothing.
    if (report.failures.size() != report.failed || (report.zip64 && (!members.isEmpty() || report.entries != 0)))
        std::abort();
    for (const ZipMemberFailure &f : report.failures)
        if (zipMemberProblemText(f).isEmpty())
            std::abort();
    quint64 total = 0;
    for (const ZipMember &m : members) {
        total += quint64(m.data.size());
        if (m.name.isEmpty() || m.name.endsWith(QLatin1Char('/')))
            std::abort();
        const int slash = m.name.lastIndexOf(QLatin1Char('/'));
        if (m.dir != (slash < 0 ? QString() : m.name.left(slash)))
            std::abort();
        if (quint64(m.data.size()) > ZIP_MAX_MEMBER_SIZE)
            std::abort();
        // Touch every byte so that a buffer too short would show.
        volatile uLong crc = crc32(0, reinterpret_cast<const Bytef *>(m.data.constData()), uInt(m.data.size()));
        (void)crc;
    }
    if (total != report.extractedBytes)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const qsizetype n = qsizetype(size);

    const ZipDirectory dir = readDirectoryFromBuffer(bytes, n);
    if (dir.bytes.size() != qsizetype(dir.size) || dir.size > size)
        std::abort();

    checkExtraction(bytes, n, ZIP_MAX_ARCHIVE_SIZE);
    checkExtraction(bytes, n, 4096);
    return 0;
}
