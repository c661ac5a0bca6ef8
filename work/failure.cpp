/*
 * Turns what is known about a finished download into one message. archiveStateOf grades the body
 * from the ZIP reader's report, and leftOutMembers lists what that reader skipped. Both results go
 * into DownloadFacts, from which downloadFailureText returns the first failure it meets, or an
 * empty string when there is none.
 */
#include "work/failure.h"

#include "comLib/unzip.h"

#include <QCoreApplication>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("Work", text);
}

// The local file header signature "PK\3\4" that every archive starts with.
bool startsLikeArchive(const QByteArray &body)
{
    return body.startsWith(QByteArrayLiteral("PK\x03\x04"));
}

} // namespace

ArchiveState archiveStateOf(const QByteArray &body, const ZipReport &report, int members)
{
    if (body.isEmpty())
        return ArchiveState::Empty;
    // Without an end record only the first four bytes tell a broken-off archive from something
    // else, such as an HTML page.
    if (!report.endRecord)
        return startsLikeArchive(body) ? ArchiveState::CutShort : ArchiveState::NotZip;
    if (report.zip64)
        return ArchiveState::Zip64;
    if (report.directoryCut)
        return ArchiveState::CutShort;
    // An archive with no entries (0 members, 0 failed) passes as Whole, so downloadFailureText
    // goes on to the data file checks.
    if (members == 0 && report.failed > 0)
        return ArchiveState::Damaged;
    return ArchiveState::Whole;
}

QString leftOutMembers(const ZipReport &report)
{
    QStringList parts;
    for (const ZipMemberFailure &f : report.failures)
        parts << QStringLiteral("%1 (%2)").arg(f.name, zipMemberProblemText(f));
    return parts.join(QStringLiteral(", "));
}

QString downloadFailureText(const DownloadFacts &f)
{
    if (f.stopped)
        return tr("stopped");
    // Qt sets a network error for these statuses too, so testing networkError first would hide the
    // server's answer.
    if (f.httpStatus >= 400) {
        const QString reason = f.httpReason.trimmed();
        return reason.isEmpty() ? tr("HTTP %1").arg(f.httpStatus) : tr("HTTP %1 %2").arg(f.httpStatus).arg(reason);
    }
    if (f.timedOut)
        return tr("timed out after %1 s").arg(f.timeoutSeconds);
    // The reply watch also sets endReason for an oversized body, so this test must stay ahead of
    // that one.
    if (f.abandoned)
        return tr("larger than %1 bytes, abandoned").arg(f.bodyCap);
    if (!f.endReason.isEmpty())
        return f.endReason;
    if (f.networkError != 0) {
        const QString text = f.errorString.trimmed();
        return text.isEmpty() ? tr("network error %1").arg(f.networkError) : text;
    }
    switch (f.archive) {
    case ArchiveState::NotRead:
        break;
    case ArchiveState::Empty:
        return tr("empty reply");
    case ArchiveState::NotZip:
        return tr("not a zip archive");
    case ArchiveState::CutShort:
        return tr("archive cut short");
    case ArchiveState::Zip64:
        return tr("ZIP64 archive not supported");
    case ArchiveState::Damaged:
        return f.leftOut.isEmpty() ? tr("no member of the archive could be unpacked")
                                   : tr("no member of the archive could be unpacked: %1").arg(f.leftOut);
    case ArchiveState::Whole:
        break;
    }
    if (!f.dataFound)
        return f.leftOut.isEmpty() ? tr("no data file in the archive")
                                   : tr("no data file in the archive; left out: %1").arg(f.leftOut);
    if (!f.dataRead)
        return tr("data file not readable as XAFS data");
    return QString();
}

QString downloadProgressText(qint64 received, qint64 total)
{
    constexpr qint64 kShownFrom = 1024 * 1024;
    // A total of 0 or less means that the length is unknown. Exactly 1048576 bytes is already
    // shown: of 2097152 it reads "1.0 of 2.0 MB".
    if (total <= 0 || received < kShownFrom || received > total)
        return QString();
    const double mb = 1024.0 * 1024.0;
    return tr("%1 of %2 MB").arg(received / mb, 0, 'f', 1).arg(total / mb, 0, 'f', 1);
}
