// Why a download gave no spectrum, in the words the row's tooltip and the
// log use: "HTTP 500", "HTTP 404 Not Found", "timed out after 120 s",
// "not a zip archive", "archive cut short", "no data file in the archive",
// "stopped". One function decides it from the facts the network layer, the
// ZIP reader and the resolution found, so the window and the command-line
// tool say the same.
#pragma once

#include <QByteArray>
#include <QString>

struct ZipReport;

// What the bytes of a download are as an archive.
enum class ArchiveState {
    NotRead,  // no body was unpacked (a network failure, an abandoned body)
    Empty,    // the body is empty
    NotZip,   // no ZIP end record, and the body does not start like an archive
    CutShort, // it starts like an archive but its end record or directory is missing
    Zip64,    // it needs ZIP64 records, which are not supported
    Damaged,  // a whole directory, but no member could be extracted
    Whole     // at least one member extracted
};

// The state of `body` as unpacked with `report` (the ZIP reader's account of
// that walk) giving `members` members.
ArchiveState archiveStateOf(const QByteArray &body, const ZipReport &report, int members);

// The members `report` left out with their reasons, for DownloadFacts::leftOut.
QString leftOutMembers(const ZipReport &report);

struct DownloadFacts
{
    bool stopped = false;  // the user stopped it
    int networkError = 0;  // QNetworkReply::NetworkError; 0: none
    QString errorString;   // the network layer's text for it
    bool timedOut = false; // no data for the transfer timeout
    int timeoutSeconds = 120;
    int httpStatus = 0;     // 0: no HTTP status (no reply from a server)
    QString httpReason;     // the status line's reason phrase, may be empty
    bool abandoned = false; // the body grew over the cap
    qint64 bodyCap = 0;
    // Why the reply watch abandoned it otherwise ("stalled: less than 1 KiB
    // in 60 s", "headers over 64 KiB", "redirect to URL refused: ...").
    QString endReason;
    ArchiveState archive = ArchiveState::NotRead;
    // The members the ZIP reader left out, with their reasons
    // ("a.dat (CRC mismatch), b.json (encrypted)"); empty when none.
    QString leftOut;
    bool dataFound = false; // a data member was found in the archive
    bool dataRead = false;  // and read as a spectrum
};

// The first thing that failed, in the order the download meets them:
// stopped, HTTP status of 400 or more, time-out, the size cap, the reply
// watch's reason, other network errors, the archive, the data file. Empty when the data were read.
QString downloadFailureText(const DownloadFacts &f);

// The progress of a download as its row shows it: "1.2 of 45.6 MB" once more
// than 1 MB of a body whose length the server gave (`total` > 0) has
// arrived; empty otherwise (short downloads, no length).
QString downloadProgressText(qint64 received, qint64 total);
