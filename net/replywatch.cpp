#include "net/replywatch.h"

#include "config/config.h"
#include "config/configcheck.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <atomic>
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

// The bytes all watched replies hold, against the bound of all together.
struct DownloadMemory
{
    std::atomic<qint64> held{0};
    std::atomic<qint64> limit{-1}; // -1: not yet taken from the configuration

    qint64 bound()
    {
        qint64 l = limit.load();
        if (l < 0) {
            l = configuredDownloadMemoryBytes();
            limit.store(l);
        }
        return l;
    }
    // Takes `bytes` more; false (taking nothing) when that would go over.
    bool take(qint64 bytes)
    {
        const qint64 cap = bound();
        qint64 now = held.load();
        do {
            if (now + bytes > cap)
                return false;
        } while (!held.compare_exchange_weak(now, now + bytes));
        return true;
    }
    void release(qint64 bytes) { held.fetch_sub(bytes); }
};

DownloadMemory &downloadMemory()
{
    static DownloadMemory memory;
    return memory;
}

// Watches one reply; a child of the reply, so it ends with it.
class ReplyWatch : public QObject
{
public:
    ReplyWatch(QNetworkReply *reply, const ReplyLimits &limits);
    ~ReplyWatch() override { downloadMemory().release(charged); }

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
    int redirects = 0;  // followed so far
    qint64 charged = 0; // body bytes counted against all replies' bound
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
    // An abandoned reply hands over nothing: its bytes count no more.
    downloadMemory().release(charged);
    charged = 0;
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
        return;
    }
    // Every reply's body counts against the bound of all of them together.
    const qint64 more = deliveredBefore + bodyBytes - charged;
    if (more <= 0 || !endReason.isEmpty())
        return;
    if (!downloadMemory().take(more)) {
        abandon(QStringLiteral("all downloads together over %1").arg(sizeText(downloadMemory().bound())));
        return;
    }
    charged += more;
}

void ReplyWatch::headersArrived()
{
    if (headersComplete)
        return;
    // Between two redirects Qt reports the next request's answer as an
    // interim one (1xx) without headers: not an answer of the server yet.
    if (isInterimAnswer(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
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
    if (!redirectAllowed(current, target, &why, ++redirects)) {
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

// A reply that follows redirects itself, one request after the other: Qt
// 6.4 loses the answer after a second redirect that it follows (the reply
// ends with status 100 and no body), so every request is sent with
// ManualRedirectPolicy and a redirect answer becomes the next request once
// the watch allows it (it emits redirectAllowed(), or aborts the reply). To
// its users it is one reply: the redirect answers are passed over, the
// final answer's status, headers, body and error are its own.
class FollowingReply : public QNetworkReply
{
public:
    FollowingReply(QNetworkAccessManager &manager, const QNetworkRequest &request)
        : QNetworkReply(&manager), manager(manager), first(request)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        connect(this, &QNetworkReply::redirectAllowed, this, &FollowingReply::follow);
        send(request.url());
    }

    // The single requests stay children of the manager (which deletes all
    // its replies when it ends); the current one goes with this reply.
    ~FollowingReply() override
    {
        if (inner)
            inner->deleteLater();
    }

    void abort() override
    {
        if (isFinished())
            return;
        if (inner) {
            inner->disconnect(this);
            inner->abort();
        }
        end(OperationCanceledError, tr("Operation canceled"));
    }

    qint64 bytesAvailable() const override
    {
        return QNetworkReply::bytesAvailable() + (inner && !redirecting ? inner->bytesAvailable() : 0);
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = inner && !redirecting ? inner->read(data, maxSize) : 0;
        return n == 0 && isFinished() ? -1 : n;
    }

private:
    void send(const QUrl &url)
    {
        QNetworkRequest request(first);
        request.setUrl(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        redirecting = false;
        inner = manager.get(request);
        connect(inner, &QNetworkReply::metaDataChanged, this, &FollowingReply::innerMetaData);
        connect(inner, &QNetworkReply::readyRead, this, [this]() {
            if (!redirecting)
                emit readyRead();
        });
        connect(inner, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            if (!redirecting)
                emit downloadProgress(received, total);
        });
        connect(inner, &QNetworkReply::sslErrors, this, &QNetworkReply::sslErrors);
        connect(inner, &QNetworkReply::finished, this, &FollowingReply::innerFinished);
    }

    void innerMetaData()
    {
        const int status = inner->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = inner->rawHeader("Location");
        redirecting =
            (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) && !location.isEmpty();
        if (redirecting) {
            target = inner->url().resolved(QUrl::fromEncoded(location));
            return;
        }
        takeAnswer();
        emit metaDataChanged();
    }

    // The status, reason and headers of the answer as this reply's own.
    void takeAnswer()
    {
        for (const QNetworkRequest::Attribute a :
             {QNetworkRequest::HttpStatusCodeAttribute, QNetworkRequest::HttpReasonPhraseAttribute})
            setAttribute(a, inner->attribute(a));
        for (const RawHeaderPair &pair : inner->rawHeaderPairs())
            setRawHeader(pair.first, pair.second);
    }

    void innerFinished()
    {
        if (redirecting && inner->error() == NoError) {
            setAttribute(QNetworkRequest::RedirectionTargetAttribute, target);
            // The watch allows it (redirectAllowed: follow) or ends it (abort).
            emit redirected(target);
            return;
        }
        takeAnswer();
        end(inner->error(), inner->errorString());
    }

    void follow()
    {
        if (isFinished() || !redirecting)
            return;
        inner->disconnect(this);
        inner->deleteLater();
        setUrl(target);
        send(target);
    }

    void end(NetworkError error, const QString &text)
    {
        if (error != NoError)
            setError(error, text);
        setFinished(true);
        if (error != NoError)
            emit errorOccurred(error);
        emit finished();
    }

    QNetworkAccessManager &manager;
    const QNetworkRequest first;
    QPointer<QNetworkReply> inner;
    bool redirecting = false; // the current answer is a redirect
    QUrl target;              // where it points
};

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

bool isInterimAnswer(int httpStatus)
{
    return httpStatus >= 100 && httpStatus < 200;
}

bool redirectAllowed(const QUrl &from, const QUrl &to, QString *why, int hop)
{
    const QString before = from.scheme().toLower();
    const QString after = to.scheme().toLower();
    QString reason;
    if (hop > kMaxRedirects)
        reason = QStringLiteral("more than %1 redirects").arg(kMaxRedirects);
    else if (after != QLatin1String("http") && after != QLatin1String("https"))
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

qint64 configuredDownloadMemoryBytes()
{
    bool ok = false;
    const qint64 mib =
        config.value(QStringLiteral("DOWNLOAD_MEMORY_LIMIT_MB"), QString()).trimmed().toLongLong(&ok, 10);
    // Up to 2^40 MiB, as configProblems checks it.
    if (!ok || mib < 1 || mib > (qint64(1) << 40))
        return kDefaultDownloadMemoryBytes;
    return mib << 20;
}

qint64 downloadMemoryLimit()
{
    return downloadMemory().bound();
}

void setDownloadMemoryLimit(qint64 bytes)
{
    downloadMemory().limit.store(bytes);
}

qint64 downloadMemoryHeld()
{
    return downloadMemory().held.load();
}

QNetworkAccessManager *managerOf(QNetworkReply *reply)
{
    if (QNetworkAccessManager *m = reply->manager())
        return m;
    return qobject_cast<QNetworkAccessManager *>(reply->parent());
}

QNetworkReply *getWatched(QNetworkAccessManager &manager, const QUrl &url, const ReplyLimits &limits)
{
    return getWatched(manager, url, limits, {});
}

QNetworkReply *getWatched(QNetworkAccessManager &manager, const QUrl &url, const ReplyLimits &limits,
                          const QList<QPair<QByteArray, QByteArray>> &headers)
{
    QNetworkRequest request(url);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply = new FollowingReply(manager, request);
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
    received.etag = reply->rawHeader("ETag");
    received.lastModified = reply->rawHeader("Last-Modified");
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
