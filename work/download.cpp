#include "work/download.h"

#include <QNetworkReply>
#include <QVariant>

namespace {

// Marks a reply whose body was abandoned for its size.
const char *const kAbandonedProperty = "kxBodyAbandoned";

} // namespace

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
    if (!received.abandoned && reply->isOpen())
        received.body = reply->readAll();
    return received;
}
