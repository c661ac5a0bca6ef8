// The network side of one reply, download or catalog page: the limits it is
// watched against while it arrives, and what the finished reply hands over
// to the reading of a download (readReply in work/reading.h) or to the
// catalog parser. The search service (search/searchservice.h), which the
// window and `kestix-xafs search` share, sends every request through these,
// so a server that misbehaves is cut off the same way everywhere.
//
// What the watch can see: Qt's HTTP layer reads the status line and the
// header block on its own and reports nothing until the block is complete
// (no signal carries the bytes of an unfinished header block), and it keeps
// the whole block in memory until its end. A finished block is bounded in
// size and in lines as soon as it is reported; a block that never ends shows
// as a reply that delivers nothing and is cut off by the stall rule, so its
// bound is a time (the stall timeout), not a size: what the server manages
// to send in that time (measured on loopback: about 0.6 MB a second of
// memory and a sixth of a core while Qt reads the block byte by byte).
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Default of the stall rule: a reply that delivers less than
// kStallBytes in any kDefaultStallSeconds is abandoned.
constexpr int kDefaultStallSeconds = 60;
constexpr qint64 kStallBytes = 1024;
// A reply that delivers nothing at all for this long is abandoned.
constexpr int kDefaultTransferTimeoutMs = 120000;
// Header block of an answer: more bytes or more lines than this and the
// reply is abandoned. Real servers send a few dozen lines, a few KiB.
constexpr qint64 kMaxHeaderBytes = 64 * 1024;
constexpr int kMaxHeaderLines = 100;
// Qt's HTTP layer (6.4) drops every header of a block of more than this
// many lines and reports the answer without any; the watch takes an answer
// without headers for such a block.
constexpr int kQtMaxHeaderLines = 100;
// Redirects followed for one request at most; each one is checked by
// redirectAllowed.
constexpr int kMaxRedirects = 10;

// All bodies of all watched replies together (downloads and catalog pages)
// hold at most this many bytes (DOWNLOAD_MEMORY_LIMIT_MB, default 2048):
// the reply that would take them above it is abandoned ("all downloads
// together over 2048 MiB"). Each reply's bytes count until it is deleted.
constexpr qint64 kDefaultDownloadMemoryBytes = qint64(2048) << 20;

// The bound of the configuration, or the default; and the one in force
// (taken from the configuration on first use; tests may set another).
qint64 configuredDownloadMemoryBytes();
qint64 downloadMemoryLimit();
void setDownloadMemoryLimit(qint64 bytes);
// Bytes the watched replies hold now, all together.
qint64 downloadMemoryHeld();

// Largest body a reply may bring by default (512 MiB); a larger one is
// abandoned while it arrives.
constexpr qint64 kDefaultBodyCapBytes = 512ll * 1024 * 1024;

// What the network layer handed over for one reply.
struct ReceivedBody
{
    QByteArray body;
    int networkError = 0;   // QNetworkReply::NetworkError; 0: none
    QString errorString;    // the network layer's description of the error
    bool abandoned = false; // the body grew over the cap and was dropped
    qint64 bodyCap = kDefaultBodyCapBytes;
    // Why the reply was abandoned while it arrived ("stalled: less than 1 KiB
    // in 60 s", "headers over 64 KiB", "timed out: ...", "body over ...",
    // "redirect to URL refused: ..."); empty when it ran to its end.
    QString endReason;
    QStringList notes;           // what happened on the way ("redirected to URL")
    bool headersComplete = true; // false: abandoned before its header block ended
    int httpStatus = 0;          // the HTTP status code; 0 when no server answered
    QString httpReason;          // its reason phrase
    bool timedOut = false;       // ended by the transfer timeout
    int timeoutSeconds = 120;    // that timeout
    bool stopped = false;        // ended by the user
    QByteArray etag;             // the answer's validators (the download cache keeps them)
    QByteArray lastModified;
};

// The limits one reply is watched against.
struct ReplyLimits
{
    qint64 bodyCap = kDefaultBodyCapBytes;     // body bytes; more: abandoned
    int stallMs = kDefaultStallSeconds * 1000; // less than stallBytes in any stallMs: abandoned
    qint64 stallBytes = kStallBytes;
    int transferTimeoutMs = kDefaultTransferTimeoutMs; // nothing at all for this long: abandoned
    qint64 maxHeaderBytes = kMaxHeaderBytes;
    int maxHeaderLines = kMaxHeaderLines;

    // The stall timeout of the configuration (STALL_TIMEOUT, seconds, a
    // positive number; default 60), everything else at its default.
    static ReplyLimits configured();
};

// The stall timeout in milliseconds that `text` (seconds, a positive number,
// fractions allowed) gives; false when it is none.
bool stallTimeoutFromText(const QString &text, int &ms);

// Whether a redirect from `from` to `to`, the `hop`-th of its request, is
// followed: at most kMaxRedirects of them, and only to the same scheme, http
// to http or https to https. Otherwise `why` says why not ("more than 10
// redirects", "a change of scheme from http to https", ...).
bool redirectAllowed(const QUrl &from, const QUrl &to, QString *why = nullptr, int hop = 1);

// An interim answer (1xx): Qt reports one, without headers, between two
// redirects; the watch waits for the real answer.
bool isInterimAnswer(int httpStatus);

// Sends a GET for `url` through `manager` and watches its reply against
// `limits` (see watchReply). Redirects are followed by the returned reply
// itself, one request after the other (Qt 6.4 loses the answer after a
// second redirect it follows), each checked by redirectAllowed; the manager's
// finished() signal reports the single requests, the reply's own finished()
// the whole download.
QNetworkReply *getWatched(QNetworkAccessManager &manager, const QUrl &url, const ReplyLimits &limits);
// The same with extra request headers (the conditions of a cached body),
// which every redirected request carries too.
QNetworkReply *getWatched(QNetworkAccessManager &manager, const QUrl &url, const ReplyLimits &limits,
                          const QList<QPair<QByteArray, QByteArray>> &headers);

// The network manager a reply of getWatched went through (QNetworkReply::
// manager() knows only the replies the manager made itself).
QNetworkAccessManager *managerOf(QNetworkReply *reply);

// Watches a reply sent with QNetworkRequest::UserVerifiedRedirectPolicy:
// it is aborted, with the reason kept for receivedBody, when its body is
// known to be larger than the cap (Content-Length or bytes arrived), when its
// header block is too large or has too many lines, when it delivers less
// than stallBytes in any stallMs, when nothing at all arrives for
// transferTimeoutMs, or when it is redirected elsewhere than redirectAllowed
// accepts. Every redirect is noted for the log.
void watchReply(QNetworkReply *reply, const ReplyLimits &limits);

// Ends `reply` for the user: it is aborted and marked stopped for
// receivedBody.
void stopReply(QNetworkReply *reply);

// What the finished `reply` hands over: its network error and the error's
// text, why the watch abandoned it (endReason; `abandoned` when it was for
// the body cap; `timedOut` when nothing arrived for the transfer timeout),
// the redirects it saw, whether the user stopped it, its HTTP status, and
// otherwise its body.
ReceivedBody receivedBody(QNetworkReply *reply);

// A reply that ended badly (a network error or abandoned by the watch): the
// connection it used is not to be trusted with the next request, so its
// network manager is replaced.
bool replyWentBad(const ReceivedBody &received);

// Lets go of the network manager of a reply that went bad. With Qt 6.4 an
// aborted reply whose header block had not ended keeps the manager's network
// thread reading that block for as long as the server sends it, and deleting
// the manager then blocks the caller for 5 s without stopping the thread;
// such a manager is kept (not deleted) to the end of the process. Any other
// is deleted once control returns to the event loop.
void retireNetworkManager(QNetworkAccessManager *manager, const ReceivedBody &received);
