// zip-list: the members of an archive as the application's in-memory
// extraction sees them.
#include "cli/commands.h"
#include "comLib/boundedinput.h"
#include "comLib/unzip.h"

#include <QFile>
#include <QFileInfo>

// The most bytes read from standard input (1 GiB, as much as one archive
// may unpack to).
constexpr qint64 kMaxZipInputBytes = qint64(ZIP_MAX_ARCHIVE_SIZE);

// "a.dat: CRC mismatch; b.dat, c.dat and 37 more: data overlapping another
// member's": the members left out by reason, in the order met, at most five
// names a reason; `limit` is the archive's limit of bytes.
QString leftOutByReason(const ZipReport &report, quint64 limit)
{
    // Caps only the names printed for one reason; the members past it are still counted, so the
    // total told stays right.
    constexpr int kNamesShown = 5;
    // These three lists run in parallel: index i is the same reason in each, so a new reason must
    // be appended to all of them together. A list rather than a map keeps the order in which the
    // reasons were met.
    QStringList reasons;
    QList<QStringList> names;
    QList<int> counts;
    for (const ZipMemberFailure &f : report.failures) {
        // The text itself is the grouping key, so failures of one kind whose texts differ form
        // separate groups.
        QString reason = zipMemberProblemText(f);
        // The limit is added before the lookup below, so that it is part of the key and later
        // members over the limit find the same group.
        if (f.problem == ZipMemberProblem::OverLimit)
            reason += QStringLiteral(" of %1 bytes").arg(limit);
        qsizetype at = reasons.indexOf(reason);
        if (at < 0) {
            reasons << reason;
            names << QStringList();
            counts << 0;
            at = reasons.size() - 1;
        }
        if (names[at].size() < kNamesShown)
            names[at] << (f.name.isEmpty() ? QStringLiteral("(no name)") : tsvField(f.name));
        // Counted even when the name was not kept; the difference between this and the kept names
        // gives the "and N more".
        ++counts[at];
    }
    QStringList parts;
    for (qsizetype i = 0; i < reasons.size(); ++i) {
        QString who = names.at(i).join(QStringLiteral(", "));
        // With 40 members under one reason, 5 names are kept and the text ends in "and 35 more";
        // with 5 or fewer nothing is added.
        if (counts.at(i) > names.at(i).size())
            who += QStringLiteral(" and %1 more").arg(counts.at(i) - names.at(i).size());
        parts << QStringLiteral("%1: %2").arg(who, reasons.at(i));
    }
    return parts.join(QStringLiteral("; "));
}

CommandSyntax zipListSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("zip-list");
    syntax.summary = QStringLiteral("the members of a ZIP archive, as a download is unpacked");
    syntax.synopsis = {QStringLiteral("zip-list [--limit BYTES] ARCHIVE")};
    syntax.description = QStringLiteral("Members of a ZIP archive that extract intact, extracted\n"
                                        "in memory as a downloaded work is, in archive order.\n"
                                        "Directory entries are not listed. Members that fail a\n"
                                        "check are left out and each is named on stderr with its\n"
                                        "reason (exit 1): CRC mismatch, encrypted, ZIP64 not\n"
                                        "supported, impossible size, larger than 512 MiB, over the\n"
                                        "archive's limit of BYTES (default 1073741824, 1 GiB),\n"
                                        "compression method N not supported, damaged compressed\n"
                                        "data, data overlapping another member's, a NUL or an end\n"
                                        "record signature in the name. ARCHIVE - reads standard\n"
                                        "input (at most 1 GiB).\n");
    syntax.options = {{QStringLiteral("--limit"), QStringLiteral("BYTES")}};
    // runZipList builds its table from these columns and fills each row by position, so a change
    // of order or number here needs the same change there.
    syntax.columns = {
        {QStringLiteral("name"), QStringLiteral("member name as the archive holds it")},
        {QStringLiteral("dir"), QStringLiteral("its folder part")},
        {QStringLiteral("size_bytes"), QStringLiteral("extracted size, bytes")},
        {QStringLiteral("crc32"), QStringLiteral("CRC-32 of the extracted bytes, 8 lower-case hex digits")}};
    return syntax;
}

int runZipList(const QStringList &args)
{
    const CommandSyntax syntax = zipListSyntax();
    ParsedArgs parsed;
    // A negative result means go on with the command; zero or more is the exit code to return at
    // once.
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    ZipLimits limits;
    if (parsed.has(QStringLiteral("--limit"))) {
        bool ok = false;
        // The whole value must be a decimal number that fits 64 bits, so "1G" is a usage error.
        // Without the option, the limits keep their defaults.
        limits.maxArchiveBytes = parsed.value(QStringLiteral("--limit")).toULongLong(&ok);
        if (!ok)
            return usageError(syntax, QStringLiteral("--limit needs a number of bytes"));
    }
    const QStringList &words = parsed.operands;
    if (words.size() != 1)
        return usageError(syntax,
                          words.isEmpty() ? QStringLiteral("no archive named")
                                          : QStringLiteral("unexpected argument '%1'").arg(words.at(1)));
    const QString command = syntax.name;
    const QString path = words.first();
    TableWriter table(syntax.columns, parsed.table);

    // The file is read here rather than by extractAll() so that the reason
    // for a failure can be told and standard input can be read.
    // A regular file is mapped; anything else (standard input, a pipe) is
    // read as a stream, bounded, and never waited for when it has no writer.
    QFile file(path);
    // Owns the bytes whenever the archive is read rather than mapped. `data` only points into this
    // or into the mapping held by `file`, so both must stay alive until extraction is over.
    QByteArray copy;
    const char *data = nullptr;
    qsizetype size = 0;
    QString why;
    if (path == QLatin1String("-")) {
        // When the open fails, the read is not tried and `why` stays empty, hence the fall back to
        // the file's own error text.
        if (!file.open(stdin, QIODevice::ReadOnly) || !readBounded(file, kMaxZipInputBytes, copy, why)) {
            diagnose(command, path, QStringLiteral("cannot read: %1").arg(why.isEmpty() ? file.errorString() : why));
            return kExitFailed;
        }
    } else if (!QFileInfo(path).isFile()) {
        // A folder or a path that does not exist also comes this way, as neither is a regular
        // file.
        if (!readFileBounded(path, kMaxZipInputBytes, copy, why)) {
            diagnose(command, path, reasonText(why));
            return kExitFailed;
        }
    } else {
        if (const QString problem = fileProblem(path); !problem.isEmpty()) {
            diagnose(command, path, problem);
            return kExitFailed;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            diagnose(command, path, reasonText(file.errorString()));
            return kExitFailed;
        }
        const qint64 n = file.size();
        // An empty file is not mapped, and a mapping may fail; both cases fall through to the
        // bounded read. The 1 GiB bound applies to that read, not to a mapped file.
        if (uchar *m = n > 0 ? file.map(0, n) : nullptr) {
            data = reinterpret_cast<const char *>(m);
            size = qsizetype(n);
        } else if (!readFileBounded(path, kMaxZipInputBytes, copy, why)) {
            diagnose(command, path, reasonText(why));
            return kExitFailed;
        }
    }
    // Still null only when nothing was mapped, in which case the bytes are in `copy`.
    if (!data) {
        data = copy.constData();
        size = copy.size();
    }

    QList<ZipMember> members;
    ZipReport report;
    // The outcome is taken from `report`, which the checks after the table go through.
    extractAllFromBuffer(data, size, members, &report, limits);
    // Rows are written before the report is checked, so the members that did extract are listed
    // even when the command then fails.
    for (const ZipMember &m : members) {
        table.row({Cell::text(m.name), Cell::text(m.dir), Cell::integer(m.data.size()),
                   Cell::text(QStringLiteral("%1").arg(memberCrc32(m.data.constData(), m.data.size()), 8, 16,
                                                       QLatin1Char('0')))});
    }
    // The checks from here run from the archive as a whole down to single members, and the first
    // that applies returns, so one run gives one diagnostic.
    if (!report.endRecord) {
        diagnose(command, path,
                 QStringLiteral("not a ZIP archive (no end of central directory record in its last %1 bytes)")
                     .arg(ZIP_TAIL_SIZE));
        return kExitFailed;
    }
    if (report.zip64) {
        diagnose(command, path, QStringLiteral("ZIP64 not supported"));
        return kExitFailed;
    }
    if (report.directoryCut) {
        diagnose(command, path,
                 QStringLiteral("the central directory reaches past the end of the file (truncated or damaged "
                                "archive)"));
        return kExitFailed;
    }
    // Directory entries are taken out of the total because they are not listed: 12 entries with 2
    // directories and 3 failures read "3 of 10 file entries left out".
    if (report.failed > 0) {
        // One line for the problem: the members left out, grouped by their
        // reason, each reason once.
        diagnose(command, path,
                 QStringLiteral("%1 of %2 file entries left out: %3")
                     .arg(report.failed)
                     .arg(report.entries - report.directories)
                     .arg(leftOutByReason(report, limits.maxArchiveBytes)));
        return kExitFailed;
    }
    return kExitDone;
}
