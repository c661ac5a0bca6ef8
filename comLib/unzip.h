// Small ZIP reader for the archives the repository sends: one disk, stored or
// deflated members, 32-bit sizes and offsets, UTF-8 names. Every file member
// is extracted into memory; nothing is written to disk.
//
// The archive is mapped (or, where mapping is impossible, read once) and every
// member is inflated straight into its final buffer. Sizes, method and CRC-32
// always come from the central directory, so archives with trailing data
// descriptors read correctly. Everything the archive claims is checked against
// the buffers before it is used: no read goes outside the file, a member whose
// sizes are impossible is left out before anything is allocated for it, an
// entry whose data overlaps an earlier entry's is left out, and the members of
// one archive together stay within a byte limit.
//
// The end record is looked for in the whole tail an end record can lie in
// (ZIP_TAIL_SIZE), and the one that matches a central directory is taken:
// a signature inside a member name or a comment is never followed, and a
// name that holds one, or a NUL, is refused. Every member left out is named
// in ZipReport::failures with its reason.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

// One extracted archive member.
struct ZipMember
{
    QString name;    // full path inside the archive, e.g. "data/abc.dat"
    QString dir;     // `name` before its last '/', empty when there is none
    QByteArray data; // the uncompressed bytes
    // The bytes were let go after reading (the work does not need them, or
    // the memory held for all works was used up): `data` is empty, the name
    // stays for the log, and look-ups by name pass over the member.
    bool dropped = false;
};

// The raw central directory of one archive.
struct ZipDirectory
{
    QByteArray bytes; // exactly `size` bytes
    quint32 size = 0;
};

// Little-endian unsigned field of an on-disk structure. Byte arrays only, so
// the structures below have alignment 1 and no padding.
template<typename T> struct ZipLeField
{
    uchar b[sizeof(T)];
    quint32 Get() const { return qFromLittleEndian<T>(b); }
};
using ZipLe16 = ZipLeField<quint16>;
using ZipLe32 = ZipLeField<quint32>;

constexpr quint32 ZIP_SIGNATURE_ENDRECORD = 0x06054b50;    // "PK\5\6"
constexpr quint32 ZIP_SIGNATURE_CENTRALDIR32 = 0x02014b50; // "PK\1\2"
constexpr quint32 ZIP_SIGNATURE_LOCAL32 = 0x04034b50;      // "PK\3\4"

// Longest member name plus its terminating zero.
constexpr int NAME_BUFFER_SIZE = 512;
// The end record lies within this many bytes at the end of the file: its
// 22 bytes and the longest comment (65,535 bytes). Bytes after the comment
// (an archive with trailing bytes) are allowed as long as the record still
// lies within this tail.
constexpr int ZIP_TAIL_SIZE = 22 + 65535;
// Largest uncompressed member that is extracted (512 MiB). Larger claims are
// left out rather than allocated.
constexpr quint32 ZIP_MAX_MEMBER_SIZE = 512u * 1024u * 1024u;
// Default limit on the uncompressed bytes of all members of one archive (1 GiB).
constexpr quint64 ZIP_MAX_ARCHIVE_SIZE = 1024ull * 1024u * 1024u;

// Limits of one extraction.
struct ZipLimits
{
    // Uncompressed bytes that the members of one archive may claim in all.
    // An entry that would take the total above it is left out (its bytes
    // are never inflated); later, smaller entries may still fit.
    quint64 maxArchiveBytes = ZIP_MAX_ARCHIVE_SIZE;
};

// End of central directory record (22 bytes, then the comment).
struct ZipEndRecord
{
    ZipLe32 Signature;
    ZipLe16 DiskNumber;
    ZipLe16 DirectoryDisk;
    ZipLe16 EntriesOnDisk;
    ZipLe16 TotalEntries;
    ZipLe32 DirectorySize;
    ZipLe32 DirectoryOffset;
    ZipLe16 CommentLength;
};

// Fixed part of a central directory entry (46 bytes, then name, extra, comment).
struct ZipCentralDirEntry
{
    ZipLe32 Signature;
    ZipLe16 VersionMadeBy;
    ZipLe16 VersionNeeded;
    ZipLe16 Flags;
    ZipLe16 Method;
    ZipLe16 ModTime;
    ZipLe16 ModDate;
    ZipLe32 Crc32;
    ZipLe32 CompressedSize;
    ZipLe32 UncompressedSize;
    ZipLe16 NameLength;
    ZipLe16 ExtraLength;
    ZipLe16 CommentLength;
    ZipLe16 DiskStart;
    ZipLe16 InternalAttributes;
    ZipLe32 ExternalAttributes;
    ZipLe32 LocalHeaderOffset;
};

// Fixed part of a local file header (30 bytes, then name, extra, data).
struct ZipLocalHeader
{
    ZipLe32 Signature;
    ZipLe16 VersionNeeded;
    ZipLe16 Flags;
    ZipLe16 Method;
    ZipLe16 ModTime;
    ZipLe16 ModDate;
    ZipLe32 Crc32;
    ZipLe32 CompressedSize;
    ZipLe32 UncompressedSize;
    ZipLe16 NameLength;
    ZipLe16 ExtraLength;
};

static_assert(sizeof(ZipEndRecord) == 22, "end record layout");
static_assert(sizeof(ZipCentralDirEntry) == 46, "central directory entry layout");
static_assert(sizeof(ZipLocalHeader) == 30, "local header layout");

// Why one member was left out.
enum class ZipMemberProblem {
    CrcMismatch,       // "CRC mismatch"
    Encrypted,         // "encrypted"
    Zip64,             // "ZIP64 not supported": 0xFFFFFFFF sizes or offset
    ImpossibleSize,    // "impossible size": sizes the data cannot have, or beyond the file
    TooLarge,          // "larger than 512 MiB"
    OverLimit,         // "over the archive's limit": the archive's total would exceed it
    UnsupportedMethod, // "compression method N not supported"
    DamagedData,       // "damaged compressed data"
    Overlapping,       // "data overlapping another member's"
    NoLocalHeader,     // "no local header at its offset"
    NameTooLong,       // "name longer than 511 bytes"
    NulInName,         // "NUL in its name"
    EndRecordInName,   // "end record signature in its name"
    DamagedEntry       // "damaged directory entry"
};

struct ZipMemberFailure
{
    QString name; // as far as it could be read
    ZipMemberProblem problem = ZipMemberProblem::DamagedEntry;
    int method = 0; // for UnsupportedMethod
};

// The reason for people: "CRC mismatch", "encrypted", ...
QString zipMemberProblemText(const ZipMemberFailure &failure);

// What one walk over an archive found, for callers that want to tell the user.
struct ZipReport
{
    bool endRecord = false;           // an end record was found in the tail (and matches a central directory)
    bool zip64 = false;               // the archive needs ZIP64 records (not supported)
    bool directoryCut = false;        // the recorded directory reaches past the end of the file
    int entries = 0;                  // directory entries seen (directories included)
    int directories = 0;              // entries skipped as directories
    int failed = 0;                   // file entries (or unreadable entries) left out, for any reason
    int overlapping = 0;              // of these: data overlapping an earlier entry's
    int overLimit = 0;                // of these: beyond the archive's byte limit
    int tooLarge = 0;                 // of these: claiming more than ZIP_MAX_MEMBER_SIZE uncompressed
    quint64 extractedBytes = 0;       // uncompressed bytes of the members extracted
    QList<ZipMemberFailure> failures; // each entry left out, in directory order
};

// --- Archives on disk. ---

// The central directory; empty when the file cannot be opened or no end
// record that matches a central directory lies in its last ZIP_TAIL_SIZE
// bytes.
ZipDirectory readDirectory(const QString &path);

// Appends one member per file entry that extracts correctly, in directory
// order. Members that fail any check are left out.
void extractAll(const QString &path, QList<ZipMember> &out, ZipReport *report = nullptr,
                const ZipLimits &limits = ZipLimits());

// Extracts the member `entry` describes. On success sets out.name from `name`
// (UTF-8) and out.data to the uncompressed bytes; `out.dir` is left alone.
bool extractMember(const QString &path, const ZipCentralDirEntry &entry, const char *name, ZipMember &out);

// --- The same on an archive already in memory (`data`, `size` bytes). ---

// The returned directory's bytes refer into `data` and live only as long as it.
ZipDirectory readDirectoryFromBuffer(const char *data, qsizetype size);
void extractAllFromBuffer(const char *data, qsizetype size, QList<ZipMember> &out, ZipReport *report = nullptr,
                          const ZipLimits &limits = ZipLimits());
bool extractMemberFromBuffer(const char *data, qsizetype size, const ZipCentralDirEntry &entry, const char *name,
                             ZipMember &out);

// CRC-32 as zlib's crc32(0, data, size) computes it, for any size.
quint32 memberCrc32(const char *data, qsizetype size);

// Raw-deflate decompression of a whole member in one call into `dest`, which
// holds exactly the expected uncompressed size. True only when the stream
// decodes without error and fills `dest` exactly.
bool inflateMember(const char *source, qsizetype sourceSize, char *dest, qsizetype destSize);
bool inflateMember(const QByteArray &source, QByteArray &dest);
