// zip-list: the members of an archive as the application's in-memory
// extraction sees them.
#include "cli/commands.h"
#include "comLib/unzip.h"

#include <QFile>

CommandSyntax zipListSyntax()
{
    CommandSyntax syntax;
    syntax.name = QStringLiteral("zip-list");
    syntax.summary = QStringLiteral("the members of a ZIP archive, as a download is unpacked");
    syntax.synopsis = {QStringLiteral("zip-list [--limit BYTES] ARCHIVE")};
    syntax.description = QStringLiteral("Members of a ZIP archive that extract intact, extracted\n"
                                        "in memory as a downloaded work is, in archive order.\n"
                                        "Directory entries are not listed. Members that\n"
                                        "fail a check (CRC, method, sizes beyond the file or above\n"
                                        "512 MiB, data overlapping an earlier entry's) are left\n"
                                        "out and counted on stderr (exit 1), and so are members\n"
                                        "that would take the archive's total above BYTES\n"
                                        "(default 1073741824, 1 GiB). ARCHIVE - reads standard\n"
                                        "input.\n");
    syntax.options = {{QStringLiteral("--limit"), QStringLiteral("BYTES")}};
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
    if (const int rc = startCommand(syntax, args, parsed); rc >= 0)
        return rc;
    ZipLimits limits;
    if (parsed.has(QStringLiteral("--limit"))) {
        bool ok = false;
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
    QFile file(path);
    if (path != QLatin1String("-")) {
        if (const QString problem = fileProblem(path); !problem.isEmpty()) {
            diagnose(command, path, problem);
            return kExitFailed;
        }
    }
    if (path == QLatin1String("-") ? !file.open(stdin, QIODevice::ReadOnly) : !file.open(QIODevice::ReadOnly)) {
        diagnose(command, path, reasonText(file.errorString()));
        return kExitFailed;
    }
    QByteArray copy;
    const char *data = nullptr;
    qsizetype size = 0;
    const qint64 n = file.isSequential() ? 0 : file.size();
    if (uchar *m = n > 0 ? file.map(0, n) : nullptr) {
        data = reinterpret_cast<const char *>(m);
        size = qsizetype(n);
    } else {
        copy = file.readAll();
        data = copy.constData();
        size = copy.size();
    }

    QList<ZipMember> members;
    ZipReport report;
    extractAllFromBuffer(data, size, members, &report, limits);
    for (const ZipMember &m : members) {
        table.row({Cell::text(m.name), Cell::text(m.dir), Cell::integer(m.data.size()),
                   Cell::text(QStringLiteral("%1").arg(memberCrc32(m.data.constData(), m.data.size()), 8, 16,
                                                       QLatin1Char('0')))});
    }
    if (!report.endRecord) {
        diagnose(command, path,
                 QStringLiteral("not a ZIP archive (no end of central directory record in its last %1 bytes)")
                     .arg(ZIP_TAIL_SIZE));
        return kExitFailed;
    }
    if (report.directoryCut) {
        diagnose(command, path,
                 QStringLiteral("the central directory reaches past the end of the file (truncated or damaged "
                                "archive)"));
        return kExitFailed;
    }
    if (report.failed > 0) {
        // One line for the problem, with what the members left out have in common.
        QStringList causes;
        if (report.overlapping > 0)
            causes << QStringLiteral("%1 overlap the data of an earlier entry").arg(report.overlapping);
        if (report.overLimit > 0)
            causes << QStringLiteral("%1 would take the archive's extracted size above the limit of %2 bytes")
                          .arg(report.overLimit)
                          .arg(limits.maxArchiveBytes);
        diagnose(command, path,
                 QStringLiteral("%1 of %2 file entries left out (damaged, unsupported or impossible sizes%3)")
                     .arg(report.failed)
                     .arg(report.entries - report.directories)
                     .arg(causes.isEmpty() ? QString() : QStringLiteral("; ") + causes.join(QStringLiteral("; "))));
        return kExitFailed;
    }
    return kExitDone;
}
