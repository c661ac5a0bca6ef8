// Replies through the reply watch: a chain of same-scheme redirects is
// followed up to the stated number of hops, each checked, and a longer chain
// ends with its own reason; the bodies of all replies together stay within
// their bound. A small server of the test's own answers every request with a
// redirect to the next hop until the last, which sends the body.
#include "net/replywatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

namespace {

// Answers "GET /hop/N" with a 302 to /hop/N+1 while N < hops, then 200 with
// the body ("the body after N hops", or `bodyBytes` bytes sent in pieces of
// 64 KiB, 10 ms apart).
class HopServer : public QTcpServer
{
public:
    explicit HopServer(int hops, qint64 bodyBytes = 0) : hops(hops), bodyBytes(bodyBytes)
    {
        connect(this, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s]() { answer(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString url(int hop) const { return QStringLiteral("http://127.0.0.1:%1/hop/%2").arg(serverPort()).arg(hop); }
    int requests = 0;

private:
    void answer(QTcpSocket *s)
    {
        buffer[s] += s->readAll();
        for (qsizetype end; (end = buffer[s].indexOf("\r\n\r\n")) >= 0;)
            answerOne(s, end);
    }
    void answerOne(QTcpSocket *s, qsizetype end)
    {
        const QByteArray head = buffer[s].left(end);
        buffer[s].remove(0, end + 4);
        ++requests;
        const QByteArray path = head.split(' ').value(1);
        const int hop = path.mid(path.lastIndexOf('/') + 1).toInt();
        QByteArray reply;
        if (hop < hops) {
            reply = "HTTP/1.1 302 Found\r\nLocation: " + url(hop + 1).toLatin1() +
                "\r\nContent-Length: 5\r\nConnection: keep-alive\r\n\r\nmoved";
        } else if (bodyBytes > 0) {
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                     QByteArray::number(bodyBytes) + "\r\n\r\n");
            sendPiece(s, bodyBytes);
            return;
        } else {
            const QByteArray body = "the body after " + QByteArray::number(hop) + " hops";
            reply = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
        }
        s->write(reply);
    }
    void sendPiece(QTcpSocket *s, qint64 left)
    {
        const qint64 n = std::min<qint64>(left, 64 * 1024);
        s->write(QByteArray(n, 'z'));
        if (left > n)
            QTimer::singleShot(10, s, [this, s, left, n]() { sendPiece(s, left - n); });
    }
    int hops;
    qint64 bodyBytes;
    QHash<QTcpSocket *, QByteArray> buffer;
};

ReceivedBody fetch(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = getWatched(manager, url, ReplyLimits());
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(20000);
    const ReceivedBody received = receivedBody(reply);
    reply->deleteLater();
    return received;
}

} // namespace

class TestReplies : public QObject
{
    Q_OBJECT

private slots:
    void hops_data()
    {
        QTest::addColumn<int>("hops");
        QTest::addColumn<bool>("followed");
        QTest::newRow("none") << 0 << true;
        QTest::newRow("one") << 1 << true;
        QTest::newRow("two") << 2 << true;
        QTest::newRow("five") << 5 << true;
        QTest::newRow("the most") << kMaxRedirects << true;
        QTest::newRow("one too many") << kMaxRedirects + 1 << false;
    }
    void hops()
    {
        QFETCH(int, hops);
        QFETCH(bool, followed);
        HopServer server(hops);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const ReceivedBody r = fetch(QUrl(server.url(0)));
        QStringList notes;
        for (int hop = 1; hop <= std::min(hops, kMaxRedirects + 1); ++hop)
            notes << QStringLiteral("redirected to %1").arg(server.url(hop));
        if (followed) {
            QCOMPARE(r.endReason, QString());
            QCOMPARE(r.body, QByteArray("the body after ") + QByteArray::number(hops) + " hops");
            QCOMPARE(r.notes, notes);
        } else {
            notes.last() += QStringLiteral(", refused: more than %1 redirects").arg(kMaxRedirects);
            QCOMPARE(r.endReason,
                     QStringLiteral("redirect to %1 refused: more than %2 redirects")
                         .arg(server.url(hops > kMaxRedirects ? kMaxRedirects + 1 : hops))
                         .arg(kMaxRedirects));
            QCOMPARE(r.notes, notes);
            QVERIFY(r.body.isEmpty());
        }
    }

    // Three downloads of 3 MiB each at once, under a bound of 4 MiB for all
    // replies together: a reply that would take them over it is abandoned
    // with the reason (and counts no more), the others read whole, and the
    // held bytes never pass the bound.
    void allBodiesTogetherBounded()
    {
        const qint64 before = downloadMemoryLimit();
        setDownloadMemoryLimit(qint64(4) << 20);
        HopServer server(0, qint64(3) << 20);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QNetworkAccessManager manager;
        QList<QNetworkReply *> replies;
        for (int i = 0; i < 3; ++i)
            replies << getWatched(manager, QUrl(server.url(0)), ReplyLimits());
        qint64 most = 0;
        QVERIFY(QTest::qWaitFor(
            [&]() {
                most = std::max(most, downloadMemoryHeld());
                return std::all_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isFinished(); });
            },
            30000));
        QStringList reasons;
        int whole = 0;
        for (QNetworkReply *r : std::as_const(replies)) {
            const ReceivedBody b = receivedBody(r);
            if (b.endReason.isEmpty() && b.body.size() == (3 << 20))
                ++whole;
            else
                reasons << b.endReason;
        }
        QVERIFY(most <= (qint64(4) << 20));
        QVERIFY(whole >= 1);
        QVERIFY(!reasons.isEmpty());
        for (const QString &reason : std::as_const(reasons))
            QCOMPARE(reason, QStringLiteral("all downloads together over 4 MiB"));
        qDeleteAll(replies);
        QCOMPARE(downloadMemoryHeld(), qint64(0));
        setDownloadMemoryLimit(before);
    }
};

QTEST_GUILESS_MAIN(TestReplies)
#include "tst_replies.moc"
