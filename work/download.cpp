#include "work/download.h"

#include "config/config.h"
#include "config/configcheck.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// The watch checks the stall rule this many times per stall timeout.
constexpr int kChecksPerWindow = 10;
// ... but not more often than this (ms).
constexpr int kShortestCheckMs = 20;
// The longest stall timeout taken (a day, in ms).
constexpr double kLongestStallMs = 24.0 * 3600.0 * 1000.0;

// Seconds written shortly: 60, 0.5.
QString seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 6);
}

// Bytes written in MiB or KiB when they are whole ones: 512 MiB, 64 KiB,
// else in bytes.
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// Watches one reply; a child of the reply, so it ends with it.
class ReplyWatch : public QObject
{
public:
    ReplyWatch(QNetworkReply *reply, const ReplyLimits &limits);

    QString endReason;
    bool overBodyCap = false;
    QStringList notes;
    qint64 bodyCap() const { return limits.bodyCap; }
    bool headersDone() const { return headersComplete; }
    bool timedOut() const { return endedByTimeout; }
    int transferTimeoutMs() const { return limits.transferTimeoutMs; }
    // A redirect that ended the reply without being followed (Qt refuses
    // some itself, file:// among them, without asking): noted as refused.
    void noteRedirectNotFollowed();

private:
    void abandon(const QString &reason);
    void delivered(qint64 total);
    void headersArrived();
    void redirected(const QUrl &target);
    void check();

    struct Sample
    {
        qint64 ms;
        qint64 bytes;
    };

    QNetworkReply *reply;
    const ReplyLimits limits;
    QElapsedTimer clock;
    QTimer checks;
    std::deque<Sample> samples; // delivered bytes over the last stall window
    qint64 headerBytes = 0;     // of the current answer's header block
    qint64 bodyBytes = 0;       // of the current answer's body
    qint64 deliveredBefore = 0; // by answers redirected away from
    qint64 lastDeliveryMs = 0;
    bool headersComplete = false;
    bool endedByTimeout = false;
    QUrl current;
};

ReplyWatch::ReplyWatch(QNetworkReply *reply, const ReplyLimits &limits)
    : QObject(reply), reply(reply), limits(limits), current(reply->url())
{
    clock.start();
    samples.push_back({0, 0});
    connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWatch::headersArrived);
    connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) { delivered(received); });
    connect(reply, &QNetworkReply::readyRead, this, [this]() {
        // Bytes waiting to be read are known to have arrived, also before
        // the next progress report.
        if (this->reply->bytesAvailable() > this->limits.bodyCap)
            delivered(this->reply->bytesAvailable());
    });
    connect(reply, &QNetworkReply::redirected, this, &ReplyWatch::redirected);
    connect(reply, &QNetworkReply::finished, &checks, &QTimer::stop);
    const int shortest = std::min(limits.stallMs, limits.transferTimeoutMs);
    checks.setInterval(std::max(kShortestCheckMs, shortest / kChecksPerWindow));
    connect(&checks, &QTimer::timeout, this, &ReplyWatch::check);
    checks.start();
}

void ReplyWatch::abandon(const QString &reason)
{
    if (!endReason.isEmpty() || reply->isFinished())
        return;
    endReason = reason;
    checks.stop();
    reply->abort();
}

void ReplyWatch::delivered(qint64 total)
{
    if (total > bodyBytes) {
        bodyBytes = total;
        lastDeliveryMs = clock.elapsed();
    }
    if (bodyBytes > limits.bodyCap) {
        overBodyCap = true;
        abandon(QStringLiteral("body over %1").arg(sizeText(limits.bodyCap)));
    }
}

void ReplyWatch::headersArrived()
{
    if (headersComplete)
        return;
    headersComplete = true;
    const QList<QNetworkReply::RawHeaderPair> pairs = reply->rawHeaderPairs();
    qint64 bytes = 0;
    for (const QNetworkReply::RawHeaderPair &p : pairs)
        bytes += p.first.size() + p.second.size() + 4; // "name: value\r\n"
    headerBytes = bytes;
    lastDeliveryMs = clock.elapsed();
    // Qt's HTTP layer keeps no header at all of a block of more than 100
    // lines (and then loses the body's length too); an answer without any
    // header is no answer of a real server either.
    const bool httpAnswer = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (httpAnswer && pairs.isEmpty()) {
        abandon(
            QStringLiteral("headers over %1 lines (or none)").arg(std::min(limits.maxHeaderLines, kQtMaxHeaderLines)));
        return;
    }
    if (pairs.size() > limits.maxHeaderLines) {
        abandon(QStringLiteral("headers over %1 lines").arg(limits.maxHeaderLines));
        return;
    }
    if (bytes > limits.maxHeaderBytes) {
        abandon(QStringLiteral("headers over %1").arg(sizeText(limits.maxHeaderBytes)));
        return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > limits.bodyCap) {
        overBodyCap = true;
        abandon(QStringLiteral("body over %1").arg(sizeText(limits.bodyCap)));
    }
}

void ReplyWatch::redirected(const QUrl &target)
{
    notes << QStringLiteral("redirected to %1").arg(target.toString());
    QString why;
    if (!redirectAllowed(current, target, &why)) {
        notes.last() += QStringLiteral(", refused: ") + why;
        abandon(QStringLiteral("redirect to %1 refused: %2").arg(target.toString(), why));
        return;
    }
    // The next answer has its own header block and body.
    deliveredBefore += headerBytes + bodyBytes;
    headerBytes = 0;
    bodyBytes = 0;
    headersComplete = false;
    current = target;
    emit reply->redirectAllowed();
}

void ReplyWatch::check()
{
    const qint64 now = clock.elapsed();
    const qint64 total = deliveredBefore + headerBytes + bodyBytes;
    samples.push_back({now, total});
    // The oldest sample kept is the last one at least a window old.
    while (samples.size() >= 2 && samples[1].ms <= now - limits.stallMs)
        samples.pop_front();
    if (now - lastDeliveryMs >= limits.transferTimeoutMs) {
        endedByTimeout = true;
        abandon(QStringLiteral("timed out: nothing received in %1 s").arg(seconds(limits.transferTimeoutMs)));
        return;
    }
    const Sample &windowStart = samples.front();
    if (windowStart.ms <= now - limits.stallMs && total - windowStart.bytes < limits.stallBytes) {
        if (!headersComplete && total == deliveredBefore)
            abandon(QStringLiteral("stalled: headers not complete in %1 s").arg(seconds(limits.stallMs)));
        else
            abandon(QStringLiteral("stalled: less than %1 in %2 s")
                        .arg(sizeText(limits.stallBytes), seconds(limits.stallMs)));
    }
}

void ReplyWatch::noteRedirectNotFollowed()
{
    if (!endReason.isEmpty())
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Qt sets no redirection target for a scheme it refuses; the Location
    // header still names it.
    const QByteArray location = reply->rawHeader("Location");
    if (status < 300 || status > 399 || location.isEmpty() || reply->error() == QNetworkReply::NoError)
        return;
    const QUrl to = current.resolved(QUrl::fromEncoded(location));
    QString why;
    if (redirectAllowed(current, to, &why))
        why = QStringLiteral("not followed (%1)").arg(reply->errorString());
    notes << QStringLiteral("redirected to %1, refused: %2").arg(to.toString(), why);
    endReason = QStringLiteral("redirect to %1 refused: %2").arg(to.toString(), why);
}

const char *const kWatchName = "kxReplyWatch";
// Marks a reply the user stopped.
const char *const kStoppedProperty = "kxStopped";

ReplyWatch *watchOf(QNetworkReply *reply)
{
    return reply->findChild<ReplyWatch *>(QLatin1String(kWatchName), Qt::FindDirectChildrenOnly);
}

} // namespace

void stopReply(QNetworkReply *reply)
{
    reply->setProperty(kStoppedProperty, true);
    reply->abort();
}

ReplyLimits ReplyLimits::configured()
{
    ReplyLimits limits;
    int ms = 0;
    // The configuration takes at least a second (configProblems says when
    // a value is not taken).
    if (stallTimeoutFromText(config.value(QStringLiteral("STALL_TIMEOUT"), QString()), ms) &&
        ms >= int(kMinStallTimeoutSeconds * 1000))
        limits.stallMs = ms;
    return limits;
}

bool stallTimeoutFromText(const QString &text, int &ms)
{
    bool ok = false;
    const double s = text.trimmed().toDouble(&ok);
    if (!ok || !(s > 0) || s * 1000.0 > kLongestStallMs)
        return false;
    ms = std::max(1, int(std::lround(s * 1000.0)));
    return true;
}

bool redirectAllowed(const QUrl &from, const QUrl &to, QString *why)
{
    const QString before = from.scheme().toLower();
    const QString after = to.scheme().toLower();
    QString reason;
    if (after != QLatin1String("http") && after != QLatin1String("https"))
        reason = QStringLiteral("only http and https are followed, not %1")
                     .arg(after.isEmpty() ? QStringLiteral("a relative address") : after);
    else if (before == QLatin1String("https") && after == QLatin1String("http"))
        reason = QStringLiteral("a downgrade from https to http");
    else if (before != after)
        reason = QStringLiteral("a change of scheme from %1 to %2").arg(before, after);
    else if (to.host().isEmpty())
        reason = QStringLiteral("no host");
    if (why)
        *why = reason;
    return reason.isEmpty();
}

QNetworkReply *getWatched(QNetworkAccessManager &manager, const QUrl &url, const ReplyLimits &limits)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = manager.get(request);
    watchReply(reply, limits);
    return reply;
}

void watchReply(QNetworkReply *reply, const ReplyLimits &limits)
{
    auto *watch = new ReplyWatch(reply, limits);
    watch->setObjectName(QLatin1String(kWatchName));
}

ReceivedBody receivedBody(QNetworkReply *reply)
{
    ReceivedBody received;
    received.networkError = int(reply->error());
    if (reply->error() != QNetworkReply::NoError)
        received.errorString = reply->errorString();
    received.stopped = reply->property(kStoppedProperty).toBool();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        received.httpStatus = status.toInt();
    received.httpReason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    received.timedOut = reply->error() == QNetworkReply::TimeoutError;
    if (ReplyWatch *watch = watchOf(reply)) {
        watch->noteRedirectNotFollowed();
        received.endReason = watch->endReason;
        received.abandoned = watch->overBodyCap;
        received.notes = watch->notes;
        received.bodyCap = watch->bodyCap();
        received.headersComplete = watch->headersDone();
        received.timedOut = received.timedOut || watch->timedOut();
        received.timeoutSeconds = (watch->transferTimeoutMs() + 999) / 1000;
    }
    if (!received.endReason.isEmpty()) {
        // An abandoned reply hands over nothing.
        return received;
    }
    if (reply->isOpen())
        received.body = reply->readAll();
    return received;
}

bool replyWentBad(const ReceivedBody &received)
{
    if (received.stopped)
        return false; // the user's stop says nothing about the connection
    if (!received.endReason.isEmpty())
        return true;
    // Errors of the connection or of the protocol; an HTTP error status
    // (content and server errors) came over a working connection.
    const int e = received.networkError;
    return (e > 0 && e < int(QNetworkReply::ContentAccessDenied)) ||
        (e >= int(QNetworkReply::ProtocolUnknownError) && e < int(QNetworkReply::InternalServerError));
}

namespace {

// Managers kept on purpose to the end of the process (see the header).
void keepManager(QNetworkAccessManager *manager)
{
    static QList<QNetworkAccessManager *> kept;
    kept.append(manager);
}

} // namespace

void retireNetworkManager(QNetworkAccessManager *manager, const ReceivedBody &received)
{
    QObject::disconnect(manager, nullptr, nullptr, nullptr);
    if (!received.endReason.isEmpty() && !received.headersComplete) {
        keepManager(manager);
        return;
    }
    manager->deleteLater();
}

void disposeNetworkManager(QNetworkAccessManager *manager)
{
    if (!manager)
        return;
    QObject::disconnect(manager, nullptr, nullptr, nullptr);
    for (QNetworkReply *reply : manager->findChildren<QNetworkReply *>()) {
        // Waiting for its header block, or abandoned (aborted) before its
        // end: the network thread may still be reading that block.
        const ReplyWatch *watch = watchOf(reply);
        const bool inHeaders = watch && !watch->headersDone() &&
            (!reply->isFinished() || reply->error() == QNetworkReply::OperationCanceledError);
        if (inHeaders) {
            reply->disconnect();
            reply->abort();
            keepManager(manager);
            return;
        }
    }
    delete manager;
}
