// zip-list: the members of an archive as the application's in-memory
// extraction sees them.
#include "cli/commands.h"
#include "comLib/boundedinput.h"
#include "comLib/unzip.h"

#include <QFile>

// The most bytes read from standard input (1 GiB, as much as one archive
// may unpack to).
constexpr qint64 kMaxZipInputBytes = qint64(ZIP_MAX_ARCHIVE_SIZE);

// Member names come from the archive: control characters are written as
// escapes so that a name can never break the tab-separated rows.
QString tsvCell(const QString &text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\t')
            s += QLatin1String("\\t");
        else if (u == '\n')
            s += QLatin1String("\\n");
        else if (u == '\r')
            s += QLatin1String("\\r");
        else if (u < 0x20 || u == 0x7f)
            s += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            s += c;
    }
    return s;
}

CommandSyntax zipListSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("zip-list");
    syntax.synopsis = {QStringLiteral("zip-list [--limit BYTES] ARCHIVE")};
    syntax.description = QStringLiteral("Members of a ZIP archive that extract intact, extracted\n"
                                        "in memory as a downloaded work is, in archive order:\n"
                                        "name<TAB>dir<TAB>size<TAB>crc32 (bytes; 8 lowercase hex\n"
                                        "digits). Directory entries are not listed. Members that\n"
                                        "fail a check are left out and named on stderr with the\n"
                                        "reason (exit 1): CRC mismatch, encrypted, ZIP64 not\n"
                                        "supported, impossible size, larger than 512 MiB, over the\n"
                                        "archive's limit of BYTES (default 1073741824, 1 GiB),\n"
                                        "compression method N not supported, damaged compressed\n"
                                        "data, data overlapping another member's, a NUL or an end\n"
                                        "record signature in the name. ARCHIVE - reads standard\n"
                                        "input (at most 1 GiB).\n");
    syntax.options = {{QStringLiteral("--limit"), QStringLiteral("BYTES")}};
    return syntax;
}

int runZipList(const QStringList &args)
{
    const CommandSyntax syntax = zipListSyntax();
    ParsedArgs parsed;
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    ZipLimits limits;
    if (parsed.has(QStringLiteral("--limit"))) {
        bool ok = false;
        limits.maxArchiveBytes = parsed.value(QStringLiteral("--limit")).toULongLong(&ok);
        if (!ok) {
            err() << "zip-list: --limit needs a number of bytes\n";
            return 2;
        }
    }
    const QStringList &words = parsed.operands;
    if (words.size() != 1) {
        err() << usageLine(syntax);
        return 2;
    }
    const QString path = words.first();
    out() << "name\tdir\tsize\tcrc32\n";

    // The file is read here rather than by extractAll() so that the reason
    // for a failure can be told and standard input can be read.
    QFile file(path);
    if (path == QLatin1String("-") ? !file.open(stdin, QIODevice::ReadOnly) : !file.open(QIODevice::ReadOnly)) {
        err() << "zip-list: " << path << ": cannot open: " << file.errorString() << "\n";
        return 1;
    }
    QByteArray copy;
    const char *data = nullptr;
    qsizetype size = 0;
    const qint64 n = file.isSequential() ? 0 : file.size();
    if (uchar *m = n > 0 ? file.map(0, n) : nullptr) {
        data = reinterpret_cast<const char *>(m);
        size = qsizetype(n);
    } else {
        // Standard input, a pipe or a device: read up to the cap only.
        QString why;
        if (!readBounded(file, kMaxZipInputBytes, copy, why)) {
            err() << "zip-list: " << path << ": cannot read: " << why << "\n";
            return 1;
        }
        data = copy.constData();
        size = copy.size();
    }

    QList<ZipMember> members;
    ZipReport report;
    extractAllFromBuffer(data, size, members, &report, limits);
    for (const ZipMember &m : members) {
        out() << tsvCell(m.name) << '\t' << tsvCell(m.dir) << '\t' << m.data.size() << '\t'
              << QStringLiteral("%1").arg(memberCrc32(m.data.constData(), m.data.size()), 8, 16, QLatin1Char('0'))
              << '\n';
    }
    if (!report.endRecord) {
        err() << "zip-list: " << path << ": not a ZIP archive (no end of central directory record in its last "
              << ZIP_TAIL_SIZE << " bytes)\n";
        return 1;
    }
    if (report.zip64) {
        err() << "zip-list: " << path << ": ZIP64 not supported\n";
        return 1;
    }
    if (report.directoryCut) {
        err() << "zip-list: " << path << ": the central directory reaches past the end of the file"
              << " (truncated or damaged archive)\n";
        return 1;
    }
    if (report.failed > 0) {
        for (const ZipMemberFailure &f : report.failures)
            err() << "zip-list: " << path << ": " << tsvCell(f.name) << ": " << zipMemberProblemText(f) << "\n";
        err() << "zip-list: " << path << ": " << report.failed << " of " << (report.entries - report.directories)
              << " file entries left out\n";
        if (report.overlapping > 0)
            err() << "zip-list: " << path << ": " << report.overlapping
                  << " of them overlap the data of an earlier entry\n";
        if (report.overLimit > 0)
            err() << "zip-list: " << path << ": " << report.overLimit
                  << " of them would take the archive's extracted size above the limit of " << limits.maxArchiveBytes
                  << " bytes\n";
        return 1;
    }
    return 0;
}
