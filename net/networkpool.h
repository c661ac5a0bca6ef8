// The network managers one client sends its requests through. A manager keeps
// a thread and its connections for as long as it lives, and opens only a few
// connections to one host at a time (six in Qt 6.4); so a client that has N
// requests in flight takes one manager per request: acquire() hands out an
// idle manager (the one released last, whose connection is still open) or
// makes one, release() takes it back when its reply is handled. A manager
// whose reply went bad (replyWentBad) is retired instead, so that its
// connection is never used again; the next request gets a fresh one.
#pragma once

#include <QList>

#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
struct ReceivedBody;

class NetworkPool
{
public:
    NetworkPool();
    ~NetworkPool();
    NetworkPool(const NetworkPool &) = delete;
    NetworkPool &operator=(const NetworkPool &) = delete;

    // A manager for one request; it stays the caller's until release().
    QNetworkAccessManager *acquire();
    // The request sent through `manager` has been handled with the outcome
    // `received`: the manager is idle again, or retired when the reply went
    // bad.
    void release(QNetworkAccessManager *manager, const ReceivedBody &received);

    // Managers made and not retired; those idle now.
    int size() const { return int(m_managers.size()); }
    int idle() const { return int(m_idle.size()); }
    // Replies of the pool's managers not yet deleted (each is released once
    // it has been handled).
    int liveReplies() const;

private:
    std::vector<std::unique_ptr<QNetworkAccessManager>> m_managers;
    QList<QNetworkAccessManager *> m_idle;
};
