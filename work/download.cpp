#include "work/download.h"

#include <QNetworkReply>
#include <QVariant>

namespace {

// Marks a reply whose body was abandoned for its size.
const char *const kAbandonedProperty = "kxBodyAbandoned";
// Marks a reply the user stopped.
const char *const kStoppedProperty = "kxStopped";

} // namespace

void stopReply(QNetworkReply *reply)
{
    reply->setProperty(kStoppedProperty, true);
    reply->abort();
}

void capReplyBody(QNetworkReply *reply, qint64 cap)
{
    const auto abandon = [reply]() {
        reply->setProperty(kAbandonedProperty, true);
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, cap, abandon]() {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > cap)
            abandon();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, cap, abandon]() {
        if (reply->bytesAvailable() > cap && !reply->property(kAbandonedProperty).toBool())
            abandon();
    });
}

ReceivedBody receivedBody(QNetworkReply *reply, qint64 cap)
{
    ReceivedBody received;
    received.networkError = int(reply->error());
    if (reply->error() != QNetworkReply::NoError)
        received.errorString = reply->errorString();
    received.abandoned = reply->property(kAbandonedProperty).toBool();
    received.bodyCap = cap;
    received.stopped = reply->property(kStoppedProperty).toBool();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        received.httpStatus = status.toInt();
    received.httpReason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const int timeout = reply->request().transferTimeout();
    if (timeout > 0)
        received.timeoutSeconds = (timeout + 999) / 1000;
    // The transfer timeout aborts the reply as a cancel does; a cancel that
    // neither the cap nor the user made is the timeout.
    received.timedOut = reply->error() == QNetworkReply::TimeoutError
        || (reply->error() == QNetworkReply::OperationCanceledError && !received.abandoned && !received.stopped);
    if (!received.abandoned && reply->isOpen())
        received.body = reply->readAll();
    return received;
}
