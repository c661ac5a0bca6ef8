#include "comLib/unzip.h"

#include <QByteArrayView>
#include <QFile>

#include <climits>
#include <cstring>
#include <map>
#include <new>
#include <zlib.h>

namespace {

// Deflate cannot expand by more than 1032:1 (a 258-byte match in two bits);
// a larger recorded uncompressed size cannot be true and is not allocated.
constexpr quint64 kMaxInflateRatio = 1032;

const QByteArrayView kEndRecordSignature("PK\x05\x06", 4);
const QByteArrayView kEntrySignature("PK\x01\x02", 4);

// The archive file, mapped when the file system allows it, otherwise read in
// one piece. Either way the bytes stay valid while the object lives.
class ArchiveBytes
{
public:
    explicit ArchiveBytes(const QString &path) : file(path)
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

// How well an end record fits the archive, from worst to best.
enum class EndFit {
    None,      // no directory where it points
    Beyond,    // the directory it names reaches past the end of the file
    Zip64,     // it needs ZIP64 records
    Directory, // a directory starts where it points, of another size
    Confirmed  // the directory starts where it points and ends where the record starts
};

// Finds the end record in the last ZIP_TAIL_SIZE bytes and returns the
// central directory it points at, cut to the bytes the file really has.
// Every signature in the tail is looked at, from the end backwards, and the
// record that best fits a central directory wins (the one nearest the end
// among equals): a signature inside a member name or in the comment, which
// points at no directory, loses to the real record.
ZipDirectory findDirectory(const char *data, qsizetype size, ZipReport &report)
{
    ZipDirectory dir;
    report.endRecord = false;
    report.directoryCut = false;
    report.zip64 = false;
    if (!data || size <= 0)
        return dir;
    const QByteArrayView all(data, size);
    const qsizetype tailStart = size > ZIP_TAIL_SIZE ? size - ZIP_TAIL_SIZE : 0;
    EndFit best = EndFit::None;
    ZipEndRecord chosen;
    for (qsizetype p = all.lastIndexOf(kEndRecordSignature); p >= tailStart;
         p = p > 0 ? all.lastIndexOf(kEndRecordSignature, p - 1) : -1) {
        // The record's first 20 bytes (signature to directory offset) must be inside.
        if (p + 20 > size)
            continue;
        ZipEndRecord end;
        std::memset(&end, 0, sizeof end);
        std::memcpy(&end, data + p, size_t(qMin<qsizetype>(sizeof end, size - p)));
        const quint64 dirSize = end.DirectorySize.Get();
        const quint64 dirOffset = end.DirectoryOffset.Get();
        // An archive that needs its ZIP64 records says so with these values
        // (one whose 32-bit fields are true reads without them).
        EndFit fit = EndFit::None;
        if (dirOffset == 0xffffffffu || dirSize == 0xffffffffu || end.TotalEntries.Get() == 0xffffu)
            fit = EndFit::Zip64;
        else if (dirOffset + dirSize > quint64(size))
            fit = EndFit::Beyond;
        else if (dirSize == 0 || all.sliced(qsizetype(dirOffset)).startsWith(kEntrySignature))
            fit = dirOffset + dirSize == quint64(p) ? EndFit::Confirmed : EndFit::Directory;
        if (fit > best) {
            best = fit;
            chosen = end;
        }
        if (best == EndFit::Confirmed)
            break;
    }
    if (best == EndFit::None)
        return dir;
    report.endRecord = true;
    if (best == EndFit::Zip64) {
        report.zip64 = true;
        return dir;
    }
    const quint64 dirSize = chosen.DirectorySize.Get();
    const quint64 dirOffset = chosen.DirectoryOffset.Get();
    report.directoryCut = dirOffset + dirSize > quint64(size);
    if (dirOffset < quint64(size)) {
        const quint64 avail = qMin(dirSize, quint64(size) - dirOffset);
        dir.bytes = QByteArray::fromRawData(data + dirOffset, qsizetype(avail));
        dir.size = quint32(avail);
    }
    return dir;
}

// Where one member lies in the archive: its local header at `start`, its
// data from `dataStart` to `end`.
struct MemberSpan
{
    quint64 start = 0;
    quint64 dataStart = 0;
    quint64 end = 0;
};

// Reads the local header of the entry's member; false, with the reason,
// when the header is missing or the header or data reach past the archive.
bool locateMember(const char *data, qsizetype size, const ZipCentralDirEntry &entry, MemberSpan &span,
                  ZipMemberProblem *problem = nullptr)
{
    const quint64 fileSize = quint64(size);
    span.start = entry.LocalHeaderOffset.Get();
    const auto fail = [problem](ZipMemberProblem p) {
        if (problem)
            *problem = p;
        return false;
    };
    if (span.start > fileSize || fileSize - span.start < sizeof(ZipLocalHeader))
        return fail(ZipMemberProblem::NoLocalHeader);
    ZipLocalHeader LocalHeader;
    std::memcpy(&LocalHeader, data + span.start, sizeof LocalHeader);
    if (!(LocalHeader.Signature.Get() == ZIP_SIGNATURE_LOCAL32))
        return fail(ZipMemberProblem::NoLocalHeader);
    span.dataStart = span.start + sizeof(ZipLocalHeader) + LocalHeader.NameLength.Get() + LocalHeader.ExtraLength.Get();
    const quint32 compressed_size = entry.CompressedSize.Get();
    if (span.dataStart > fileSize || compressed_size > fileSize - span.dataStart)
        return fail(ZipMemberProblem::ImpossibleSize);
    span.end = span.dataStart + compressed_size;
    return true;
}

// Whether the method is supported and the recorded sizes can be true, before
// anything is allocated for them.
bool plausibleSizes(const ZipCentralDirEntry &entry)
{
    const quint32 compressed_size = entry.CompressedSize.Get();
    const quint32 uncompressed_size = entry.UncompressedSize.Get();
    if (uncompressed_size > ZIP_MAX_MEMBER_SIZE)
        return false;
    switch (entry.Method.Get()) {
    case 0: // stored
        return uncompressed_size == compressed_size;
    case 8: // deflated
        return uncompressed_size <= quint64(compressed_size) * kMaxInflateRatio;
    default: // no other method is supported
        return false;
    }
}

// The uncompressed bytes of a member with plausible sizes whose data start
// at `source`; false, with the reason, when they cannot be had or fail the
// CRC-32 check.
bool readMemberData(const char *source, const ZipCentralDirEntry &entry, QByteArray &result,
                    ZipMemberProblem *problem = nullptr)
{
    const auto fail = [problem](ZipMemberProblem p) {
        if (problem)
            *problem = p;
        return false;
    };
    const qsizetype compressedSize = qsizetype(entry.CompressedSize.Get());
    if (entry.Method.Get() == 0) {
        result = QByteArray(source, compressedSize);
    } else {
        try {
            result = QByteArray(qsizetype(entry.UncompressedSize.Get()), Qt::Uninitialized);
        } catch (const std::bad_alloc &) {
            return fail(ZipMemberProblem::TooLarge);
        }
        if (!inflateMember(source, compressedSize, result.data(), result.size()))
            return fail(ZipMemberProblem::DamagedData);
    }
    if (memberCrc32(result.constData(), result.size()) != entry.Crc32.Get())
        return fail(ZipMemberProblem::CrcMismatch);
    return true;
}

// Flag bits of an entry: 0 encrypted, 6 strongly encrypted.
constexpr quint32 kEncryptedFlags = 0x0001 | 0x0040;
constexpr quint32 kZip64Marker = 0xffffffffu;

const QByteArrayView kEndRecordInName("PK\x05\x06", 4);

// The spans of the members looked at so far, to find one that overlaps.
class SpanSet
{
public:
    bool overlaps(const MemberSpan &span) const
    {
        // The first span that starts after this one's start, and the one before it.
        const auto next = starts.upper_bound(span.start);
        if (next != starts.end() && next->first < span.end)
            return true;
        return next != starts.begin() && std::prev(next)->second > span.start;
    }
    void insert(const MemberSpan &span) { starts.emplace(span.start, span.end); }

private:
    std::map<quint64, quint64> starts; // start -> end
};

// The walk over the central directory, one entry at a time.
class DirectoryWalk
{
public:
    DirectoryWalk(const char *data, qsizetype size, const ZipLimits &limits, QList<ZipMember> &out, ZipReport &report)
        : data(data), size(size), limits(limits), out(out), report(report)
    { }

    // A failed check on one entry skips that entry, with its reason; the
    // walk goes on at the next entry when its position is known (from the
    // entry's lengths, or by finding the next entry signature after a
    // damaged one) and ends otherwise, keeping what was extracted.
    void run(const ZipDirectory &directory)
    {
        const QByteArrayView d(directory.bytes.constData(), qsizetype(directory.size));
        qsizetype p = 0;
        while (p < d.size()) {
            ++report.entries;
            if (d.size() - p < qsizetype(sizeof(ZipCentralDirEntry))) {
                fail(QString(), ZipMemberProblem::DamagedEntry); // truncated fixed part: nothing follows it
                return;
            }
            ZipCentralDirEntry entry;
            std::memcpy(&entry, d.data() + p, sizeof entry);
            const ZipCentralDirEntry *dir_ptr = &entry;
            if (!(dir_ptr->Signature.Get() == ZIP_SIGNATURE_CENTRALDIR32)) {
                fail(QString(), ZipMemberProblem::DamagedEntry);
                p = d.indexOf(kEntrySignature, p + 1);
                if (p < 0)
                    return;
                continue;
            }
            const qsizetype name_length = entry.NameLength.Get();
            const qsizetype next = p + qsizetype(sizeof(ZipCentralDirEntry)) + name_length + entry.ExtraLength.Get() +
                entry.CommentLength.Get();
            const qsizetype nameRoom = d.size() - p - qsizetype(sizeof(ZipCentralDirEntry));
            const QByteArrayView rawName(d.data() + p + sizeof(ZipCentralDirEntry), qMin(name_length, nameRoom));
            if (!(name_length < NAME_BUFFER_SIZE)) {
                fail(QString::fromUtf8(rawName.first(qMin<qsizetype>(rawName.size(), NAME_BUFFER_SIZE - 1))),
                     ZipMemberProblem::NameTooLong);
                p = next;
                continue;
            }
            if (name_length > nameRoom) {
                fail(QString::fromUtf8(rawName), ZipMemberProblem::DamagedEntry); // name runs past the directory
                return;
            }
            // A NUL would cut the name short, and an end record signature
            // in a name is how a second directory is smuggled in: other
            // readers never show such a member as it is named here.
            if (rawName.contains(kEndRecordInName)) {
                fail(QString::fromUtf8(rawName), ZipMemberProblem::EndRecordInName);
                p = next;
                continue;
            }
            if (rawName.contains('\0')) {
                fail(QString::fromUtf8(rawName), ZipMemberProblem::NulInName);
                p = next;
                continue;
            }
            char name[NAME_BUFFER_SIZE];
            std::memcpy(name, rawName.data(), size_t(name_length));
            name[name_length] = '\0';
            if (name_length == 0 || name[name_length - 1] == '/')
                ++report.directories;
            else
                takeFile(entry, name);
            p = next;
        }
    }

private:
    void fail(const QString &name, ZipMemberProblem problem, int method = 0)
    {
        ++report.failed;
        if (problem == ZipMemberProblem::Overlapping)
            ++report.overlapping;
        else if (problem == ZipMemberProblem::OverLimit)
            ++report.overLimit;
        else if (problem == ZipMemberProblem::TooLarge)
            ++report.tooLarge;
        report.failures.append({name, problem, method});
    }

    void takeFile(const ZipCentralDirEntry &entry, const char *name)
    {
        const QString memberName = QString::fromUtf8(name);
        if (entry.Flags.Get() & kEncryptedFlags)
            return fail(memberName, ZipMemberProblem::Encrypted);
        if (entry.CompressedSize.Get() == kZip64Marker || entry.UncompressedSize.Get() == kZip64Marker ||
            entry.LocalHeaderOffset.Get() == kZip64Marker)
            return fail(memberName, ZipMemberProblem::Zip64);
        MemberSpan span;
        ZipMemberProblem problem = ZipMemberProblem::DamagedEntry;
        if (!locateMember(data, size, entry, span, &problem))
            return fail(memberName, problem);
        if (spans.overlaps(span))
            return fail(memberName, ZipMemberProblem::Overlapping);
        spans.insert(span);
        if (entry.UncompressedSize.Get() > ZIP_MAX_MEMBER_SIZE)
            return fail(memberName, ZipMemberProblem::TooLarge);
        const int method = int(entry.Method.Get());
        if (method != 0 && method != 8)
            return fail(memberName, ZipMemberProblem::UnsupportedMethod, method);
        if (!plausibleSizes(entry))
            return fail(memberName, ZipMemberProblem::ImpossibleSize);
        const quint64 claimed = entry.UncompressedSize.Get();
        if (claimed > limits.maxArchiveBytes || budgetUsed > limits.maxArchiveBytes - claimed)
            return fail(memberName, ZipMemberProblem::OverLimit);
        budgetUsed += claimed;
        ZipMember member;
        if (!readMemberData(data + span.dataStart, entry, member.data, &problem))
            return fail(memberName, problem);
        member.name = memberName;
        const qsizetype slash = member.name.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            member.dir = member.name.left(slash);
        report.extractedBytes += quint64(member.data.size());
        out.append(std::move(member));
    }

    const char *data;
    qsizetype size;
    const ZipLimits &limits;
    QList<ZipMember> &out;
    ZipReport &report;
    SpanSet spans;
    quint64 budgetUsed = 0; // uncompressed bytes claimed by the members read so far
};

} // namespace

quint32 memberCrc32(const char *data, qsizetype size)
{
    if (size <= 0 || !data)
        return 0;
    return quint32(crc32_z(0, reinterpret_cast<const Bytef *>(data), size_t(size)));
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
    ZipReport report;
    return findDirectory(data, size, report);
}

QString zipMemberProblemText(const ZipMemberFailure &failure)
{
    switch (failure.problem) {
    case ZipMemberProblem::CrcMismatch:
        return QStringLiteral("CRC mismatch");
    case ZipMemberProblem::Encrypted:
        return QStringLiteral("encrypted");
    case ZipMemberProblem::Zip64:
        return QStringLiteral("ZIP64 not supported");
    case ZipMemberProblem::ImpossibleSize:
        return QStringLiteral("impossible size");
    case ZipMemberProblem::TooLarge:
        return QStringLiteral("larger than %1 MiB").arg(ZIP_MAX_MEMBER_SIZE >> 20);
    case ZipMemberProblem::OverLimit:
        return QStringLiteral("over the archive's limit");
    case ZipMemberProblem::UnsupportedMethod:
        return QStringLiteral("compression method %1 not supported").arg(failure.method);
    case ZipMemberProblem::DamagedData:
        return QStringLiteral("damaged compressed data");
    case ZipMemberProblem::Overlapping:
        return QStringLiteral("data overlapping another member's");
    case ZipMemberProblem::NoLocalHeader:
        return QStringLiteral("no local header at its offset");
    case ZipMemberProblem::NameTooLong:
        return QStringLiteral("name longer than %1 bytes").arg(NAME_BUFFER_SIZE - 1);
    case ZipMemberProblem::NulInName:
        return QStringLiteral("NUL in its name");
    case ZipMemberProblem::EndRecordInName:
        return QStringLiteral("end record signature in its name");
    case ZipMemberProblem::DamagedEntry:
        break;
    }
    return QStringLiteral("damaged directory entry");
}

bool extractMemberFromBuffer(const char *data, qsizetype size, const ZipCentralDirEntry &entry, const char *name,
                             ZipMember &out)
{
    if (!data || size <= 0)
        return false;
    MemberSpan span;
    if (!locateMember(data, size, entry, span) || !plausibleSizes(entry))
        return false;
    QByteArray result;
    if (!readMemberData(data + span.dataStart, entry, result))
        return false;
    out.name = QString::fromUtf8(name ? name : "");
    out.data = std::move(result);
    return true;
}

void extractAllFromBuffer(const char *data, qsizetype size, QList<ZipMember> &out, ZipReport *report,
                          const ZipLimits &limits)
{
    ZipReport local;
    const ZipDirectory directory = findDirectory(data, size, local);
    if (!local.zip64)
        DirectoryWalk(data, size, limits, out, local).run(directory);
    if (report)
        *report = local;
}

ZipDirectory readDirectory(const QString &path)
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

void extractAll(const QString &path, QList<ZipMember> &out, ZipReport *report, const ZipLimits &limits)
{
    const ArchiveBytes archive(path);
    if (!archive.ok()) {
        if (report)
            *report = ZipReport();
        return;
    }
    extractAllFromBuffer(archive.data(), archive.size(), out, report, limits);
}

bool extractMember(const QString &path, const ZipCentralDirEntry &entry, const char *name, ZipMember &out)
{
    const ArchiveBytes archive(path);
    if (!archive.ok())
        return false;
    return extractMemberFromBuffer(archive.data(), archive.size(), entry, name, out);
}
