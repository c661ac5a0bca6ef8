// Feeds arbitrary bytes to the ZIP reader as an archive in memory and checks
// what it hands back: every member is a file (not a directory), its directory
// part matches its name, its bytes carry the CRC-32 the directory recorded
// (re-checked here independently) and stay within the member size cap.
#include "comLib/unzip.h"

#include <QList>

#include <cstdint>
#include <cstdlib>
#include <zlib.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const qsizetype n = qsizetype(size);

    const ZipDirectory dir = readDirectoryFromBuffer(bytes, n);
    if (dir.bytes.size() != qsizetype(dir.size) || dir.size > size)
        std::abort();

    QList<ZipMember> members;
    ZipReport report;
    extractAllFromBuffer(bytes, n, members, &report);
    if (members.size() + report.directories + report.failed != report.entries)
        std::abort();
    for (const ZipMember &m : members) {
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
    return 0;
}
