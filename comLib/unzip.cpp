#include "comLib/unzip.h"

#include <QFile>

#include <climits>
#include <cstring>
#include <new>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Deflate cannot expand by more than 1032:1 (a 258-byte match in two bits);
// a larger recorded uncompressed size cannot be true and is not allocated.
constexpr quint64 kMaxInflateRatio = 1032;

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KX_UNZIP_FOLD_CRC 1
// CRC-32 (the zip polynomial, bit-reflected) by carry-less multiplication:
// four 128-bit lanes folded 64 bytes at a time, then folded to one lane and
// Barrett-reduced. `crc` and the result are in the inverted form; `len` is a
// multiple of 16 and at least 64. Gives the same value as zlib's crc32 at
// about twice its speed or more.
__attribute__((target("pclmul,sse4.1"))) quint32 foldCrc(const unsigned char *buf, size_t len, quint32 crc)
{
    alignas(16) static const quint64 k1k2[] = {0x0154442bd4ull, 0x01c6e41596ull};
    alignas(16) static const quint64 k3k4[] = {0x01751997d0ull, 0x00ccaa009eull};
    alignas(16) static const quint64 k5k0[] = {0x0163cd6124ull, 0x0000000000ull};
    alignas(16) static const quint64 poly[] = {0x01db710641ull, 0x01f7011641ull};
    __m128i x0, x1, x2, x3, x4, x5, x6, x7, x8, y5, y6, y7, y8;
    x1 = _mm_loadu_si128((const __m128i *)(buf + 0x00));
    x2 = _mm_loadu_si128((const __m128i *)(buf + 0x10));
    x3 = _mm_loadu_si128((const __m128i *)(buf + 0x20));
    x4 = _mm_loadu_si128((const __m128i *)(buf + 0x30));
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(int(crc)));
    x0 = _mm_load_si128((const __m128i *)k1k2);
    buf += 64;
    len -= 64;
    while (len >= 64) {
        x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        x6 = _mm_clmulepi64_si128(x2, x0, 0x00);
        x7 = _mm_clmulepi64_si128(x3, x0, 0x00);
        x8 = _mm_clmulepi64_si128(x4, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x2 = _mm_clmulepi64_si128(x2, x0, 0x11);
        x3 = _mm_clmulepi64_si128(x3, x0, 0x11);
        x4 = _mm_clmulepi64_si128(x4, x0, 0x11);
        y5 = _mm_loadu_si128((const __m128i *)(buf + 0x00));
        y6 = _mm_loadu_si128((const __m128i *)(buf + 0x10));
        y7 = _mm_loadu_si128((const __m128i *)(buf + 0x20));
        y8 = _mm_loadu_si128((const __m128i *)(buf + 0x30));
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), y5);
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), y6);
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), y7);
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), y8);
        buf += 64;
        len -= 64;
    }
    x0 = _mm_load_si128((const __m128i *)k3k4);
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x3), x5);
    x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x4), x5);
    while (len >= 16) {
        x2 = _mm_loadu_si128((const __m128i *)buf);
        x5 = _mm_clmulepi64_si128(x1, x0, 0x00);
        x1 = _mm_clmulepi64_si128(x1, x0, 0x11);
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x2), x5);
        buf += 16;
        len -= 16;
    }
    x2 = _mm_clmulepi64_si128(x1, x0, 0x10);
    x3 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_srli_si128(x1, 8);
    x1 = _mm_xor_si128(x1, x2);
    x0 = _mm_loadl_epi64((const __m128i *)k5k0);
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, x3);
    x1 = _mm_clmulepi64_si128(x1, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    x0 = _mm_load_si128((const __m128i *)poly);
    x2 = _mm_and_si128(x1, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x10);
    x2 = _mm_and_si128(x2, x3);
    x2 = _mm_clmulepi64_si128(x2, x0, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    return quint32(_mm_extract_epi32(x1, 1));
}

bool haveFoldCrc()
{
    static const bool have = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return have;
}
#endif

// The archive file, mapped when the file system allows it, otherwise read in
// one piece. Either way the bytes stay valid while the object lives.
class ArchiveBytes
{
public:
    explicit ArchiveBytes(const QByteArray &path) : file(QString::fromLatin1(path))
    {
        if (!file.open(QIODevice::ReadOnly))
            return;
        opened = true;
        const qint64 n = file.size();
        if (n > 0) {
            if (uchar *m = file.map(0, n)) {
                bytes = reinterpret_cast<const char *>(m);
                length = n;
                return;
            }
        }
        // Not mappable (or reported as empty, like some special files): read once.
        copy = file.readAll();
        bytes = copy.constData();
        length = copy.size();
    }

    bool ok() const { return opened; }
    const char *data() const { return bytes; }
    qsizetype size() const { return length; }

private:
    QFile file;
    QByteArray copy;
    const char *bytes = nullptr;
    qsizetype length = 0;
    bool opened = false;
};

// Finds the end record in the last ZIP_TAIL_SIZE bytes, scanning upwards from
// the lowest position, and returns the central directory it points at, cut
// to the bytes the file really has.
ZipDirectory findDirectory(const char *data, qsizetype size, bool *found, bool *cut = nullptr)
{
    ZipDirectory dir;
    *found = false;
    if (cut)
        *cut = false;
    if (!data || size <= 0)
        return dir;
    const qsizetype tailStart = size > ZIP_TAIL_SIZE ? size - ZIP_TAIL_SIZE : 0;
    const uchar *tail = reinterpret_cast<const uchar *>(data) + tailStart;
    const qsizetype n = size - tailStart;
    // The record's first 20 bytes (signature to directory offset) must be inside.
    for (qsizetype p = 0; p + 20 <= n; ++p) {
        if (tail[p] != 'P' || tail[p + 1] != 'K' || tail[p + 2] != 5 || tail[p + 3] != 6)
            continue;
        *found = true;
        const quint64 dirSize = le32(tail + p + 12);
        const quint64 dirOffset = le32(tail + p + 16);
        if (cut)
            *cut = dirOffset + dirSize > quint64(size);
        if (dirOffset < quint64(size)) {
            const quint64 avail = qMin(dirSize, quint64(size) - dirOffset);
            dir.bytes = QByteArray::fromRawData(data + dirOffset, qsizetype(avail));
            dir.size = quint32(avail);
        }
        break;
    }
    return dir;
}

// Position of the next central directory signature at or after `from`, or -1.
qint64 nextEntrySignature(const uchar *d, quint64 from, quint64 n)
{
    for (quint64 p = from; p + 4 <= n; ++p)
        if (d[p] == 'P' && d[p + 1] == 'K' && d[p + 2] == 1 && d[p + 3] == 2)
            return qint64(p);
    return -1;
}

// Walks the central directory. A failed check on one entry skips that entry;
// the walk goes on at the next entry when its position is known (from the
// entry's lengths, or by finding the next entry signature after a damaged
// one) and ends otherwise, keeping what was extracted.
void walkDirectory(const char *data, qsizetype size, const ZipDirectory &directory, QList<ZipMember> &out,
                   ZipReport &report)
{
    const uchar *d = reinterpret_cast<const uchar *>(directory.bytes.constData());
    const quint64 n = directory.size;
    quint64 p = 0;
    while (p < n) {
        ++report.entries;
        if (n - p < sizeof(ZipCentralDirEntry)) {
            ++report.failed; // truncated fixed part: nothing follows it
            break;
        }
        ZipCentralDirEntry entry;
        std::memcpy(&entry, d + p, sizeof entry);
        const ZipCentralDirEntry *dir_ptr = &entry;
        if (!(dir_ptr->Signature.Get() == ZIP_SIGNATURE_CENTRALDIR32)) {
            ++report.failed;
            const qint64 next = nextEntrySignature(d, p + 1, n);
            if (next < 0)
                break;
            p = quint64(next);
            continue;
        }
        const quint32 name_length = entry.NameLength.Get();
        const quint64 next = p + sizeof(ZipCentralDirEntry) + name_length + entry.ExtraLength.Get()
            + entry.CommentLength.Get();
        if (!(name_length < NAME_BUFFER_SIZE)) {
            ++report.failed;
            p = next;
            continue;
        }
        if (name_length > n - p - sizeof(ZipCentralDirEntry)) {
            ++report.failed; // name runs past the directory: nothing follows it
            break;
        }
        char name[NAME_BUFFER_SIZE];
        std::memcpy(name, d + p + sizeof(ZipCentralDirEntry), name_length);
        name[name_length] = '\0';
        const size_t len = std::strlen(name);
        if (len == 0 || name[len - 1] == '/') {
            ++report.directories;
        } else {
            ZipMember member;
            if (extractMemberFromBuffer(data, size, entry, name, member)) {
                const qsizetype slash = member.name.lastIndexOf(QLatin1Char('/'));
                if (slash >= 0)
                    member.dir = member.name.left(slash);
                out.append(std::move(member));
            } else {
                ++report.failed;
            }
        }
        p = next;
    }
}

} // namespace

quint32 memberCrc32(const char *data, qsizetype size)
{
    if (size <= 0 || !data)
        return 0;
    const uchar *p = reinterpret_cast<const uchar *>(data);
    quint64 n = quint64(size);
    uLong crc = 0;
#ifdef KX_UNZIP_FOLD_CRC
    if (n >= 64 && haveFoldCrc()) {
        const quint64 folded = n & ~quint64(15);
        crc = ~foldCrc(p, size_t(folded), 0xffffffffu) & 0xffffffffu;
        p += folded;
        n -= folded;
    }
#endif
    // zlib takes at most 4 GiB - 1 per call.
    while (n > 0) {
        const uInt chunk = uInt(qMin<quint64>(n, 1u << 30));
        crc = crc32(crc, p, chunk);
        p += chunk;
        n -= chunk;
    }
    return quint32(crc);
}

bool inflateMember(const char *source, qsizetype sourceSize, char *dest, qsizetype destSize)
{
    if (sourceSize < 0 || destSize < 0 || quint64(sourceSize) > UINT_MAX || quint64(destSize) > UINT_MAX)
        return false;
    if ((sourceSize > 0 && !source) || (destSize > 0 && !dest))
        return false;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    Bytef nothing = 0; // zlib wants a non-null output pointer even for 0 bytes
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(source));
    stream.avail_in = uInt(sourceSize);
    stream.next_out = destSize > 0 ? reinterpret_cast<Bytef *>(dest) : &nothing;
    stream.avail_out = uInt(destSize);
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    const int rc = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (rc != Z_OK && rc != Z_STREAM_END)
        return false;
    return quint64(destSize) == stream.total_out;
}

bool inflateMember(const QByteArray &source, QByteArray &dest)
{
    return inflateMember(source.constData(), source.size(), dest.data(), dest.size());
}

ZipDirectory readDirectoryFromBuffer(const char *data, qsizetype size)
{
    bool found;
    return findDirectory(data, size, &found);
}

bool extractMemberFromBuffer(const char *data, qsizetype size, const ZipCentralDirEntry &entry, const char *name,
                             ZipMember &out)
{
    if (!data || size <= 0)
        return false;
    const quint64 fileSize = quint64(size);
    const quint64 offset = entry.LocalHeaderOffset.Get();
    if (offset > fileSize || fileSize - offset < sizeof(ZipLocalHeader))
        return false;
    ZipLocalHeader LocalHeader;
    std::memcpy(&LocalHeader, data + offset, sizeof LocalHeader);
    if (!(LocalHeader.Signature.Get() == ZIP_SIGNATURE_LOCAL32))
        return false;

    const quint64 dataStart =
        offset + sizeof(ZipLocalHeader) + LocalHeader.NameLength.Get() + LocalHeader.ExtraLength.Get();
    const quint32 compressed_size = entry.CompressedSize.Get();
    const quint32 uncompressed_size = entry.UncompressedSize.Get();
    // Sizes the file cannot back are not believed, and nothing is allocated for them.
    if (dataStart > fileSize || compressed_size > fileSize - dataStart)
        return false;
    if (uncompressed_size > ZIP_MAX_MEMBER_SIZE)
        return false;
    const char *source = data + dataStart;

    QByteArray result;
    switch (entry.Method.Get()) {
    case 0: // stored
        if (!(uncompressed_size == compressed_size))
            return false;
        result = QByteArray(source, qsizetype(compressed_size));
        break;
    case 8: // deflated
        if (uncompressed_size > quint64(compressed_size) * kMaxInflateRatio)
            return false;
        try {
            result = QByteArray(qsizetype(uncompressed_size), Qt::Uninitialized);
        } catch (const std::bad_alloc &) {
            return false;
        }
        if (!inflateMember(source, qsizetype(compressed_size), result.data(), result.size()))
            return false;
        break;
    default: // no other method is supported
        return false;
    }

    if (memberCrc32(result.constData(), result.size()) != entry.Crc32.Get())
        return false;
    out.name = QString::fromUtf8(name ? name : "");
    out.data = std::move(result);
    return true;
}

void extractAllFromBuffer(const char *data, qsizetype size, QList<ZipMember> &out, ZipReport *report)
{
    ZipReport local;
    bool found, cut;
    const ZipDirectory directory = findDirectory(data, size, &found, &cut);
    local.endRecord = found;
    local.directoryCut = cut;
    walkDirectory(data, size, directory, out, local);
    if (report)
        *report = local;
}

ZipDirectory readDirectory(const QByteArray &path)
{
    const ArchiveBytes archive(path);
    if (!archive.ok())
        return ZipDirectory();
    const ZipDirectory view = readDirectoryFromBuffer(archive.data(), archive.size());
    ZipDirectory dir;
    dir.bytes = QByteArray(view.bytes.constData(), qsizetype(view.size)); // own copy: the file goes away
    dir.size = view.size;
    return dir;
}

void extractAll(const QByteArray &path, QList<ZipMember> &out, ZipReport *report)
{
    const ArchiveBytes archive(path);
    if (!archive.ok()) {
        if (report)
            *report = ZipReport();
        return;
    }
    extractAllFromBuffer(archive.data(), archive.size(), out, report);
}

bool extractMember(const QByteArray &path, const ZipCentralDirEntry &entry, const char *name, ZipMember &out)
{
    const ArchiveBytes archive(path);
    if (!archive.ok())
        return false;
    return extractMemberFromBuffer(archive.data(), archive.size(), entry, name, out);
}
