// The network side of one download of a work: the cap on the size of its
// body while it arrives, and what the finished reply hands over to the
// reading (readReply in work/reading.h). The work panel and the
// command-line search both download through these.
#pragma once

#include "work/reading.h"

class QNetworkReply;

// Abandons `reply` as soon as its body is known to be larger than `cap`
// bytes: when its Content-Length says so, or when more than `cap` bytes have
// arrived. The reply is aborted and marked abandoned for receivedBody.
void capReplyBody(QNetworkReply *reply, qint64 cap);

// Ends `reply` for the user: it is aborted and marked stopped for
// receivedBody.
void stopReply(QNetworkReply *reply);

// What the finished `reply` hands over: its network error and the error's
// text, whether capReplyBody abandoned it (`cap` is then reported as the
// limit it exceeded), and otherwise its body.
ReceivedBody receivedBody(QNetworkReply *reply, qint64 cap);
