#include "comLib/unzip.h"

#include <QFile>

#include <climits>
#include <cstring>
#include <new>
#include <zlib.h>

namespace {

// Deflate cannot expand by more than 1032:1 (a 258-byte match in two bits);
// a larger recorded uncompressed size cannot be true and is not allocated.
constexpr quint64 kMaxInflateRatio = 1032;

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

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
ZipDirectory findDirectory(const char *data, qsizetype size, bool *found)
{
    ZipDirectory dir;
    *found = false;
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
                const char *slash = std::strrchr(name, '/');
                if (slash)
                    member.dir = QString::fromUtf8(name, int(slash - name));
                out.append(std::move(member));
            } else {
                ++report.failed;
            }
        }
        p = next;
    }
}

} // namespace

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

    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(result.constData()), uInt(result.size()));
    if (crc != entry.Crc32.Get())
        return false;
    out.name = QString::fromUtf8(name ? name : "");
    out.data = std::move(result);
    return true;
}

void extractAllFromBuffer(const char *data, qsizetype size, QList<ZipMember> &out, ZipReport *report)
{
    ZipReport local;
    bool found;
    const ZipDirectory directory = findDirectory(data, size, &found);
    local.endRecord = found;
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
