/*
 * Lends out managers that m_managers owns; m_idle holds only the free ones, taken by acquire() and
 * put back by release().
 */
#include "net/networkpool.h"

#include "net/replywatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

NetworkPool::NetworkPool() = default;

NetworkPool::~NetworkPool() = default;

QNetworkAccessManager *NetworkPool::acquire()
{
    if (!m_idle.isEmpty())
        return m_idle.takeLast();
    m_managers.push_back(std::make_unique<QNetworkAccessManager>());
    return m_managers.back().get();
}

void NetworkPool::release(QNetworkAccessManager *manager, const ReceivedBody &received)
{
    const auto at =
        std::find_if(m_managers.begin(), m_managers.end(),
                     [manager](const std::unique_ptr<QNetworkAccessManager> &m) { return m.get() == manager; });
    // A manager the pool does not own is left alone.
    if (at == m_managers.end())
        return;
    if (!replyWentBad(received)) {
        // A second release must not list the manager twice, or two requests would share it.
        if (!m_idle.contains(manager))
            m_idle.append(manager);
        return;
    }
    m_idle.removeAll(manager);
    // The unique_ptr gives up ownership first, so erasing its entry does not delete the manager.
    retireNetworkManager(at->release(), received);
    m_managers.erase(at);
}

int NetworkPool::liveReplies() const
{
    int n = 0;
    for (const std::unique_ptr<QNetworkAccessManager> &m : m_managers)
        n += int(m->findChildren<QNetworkReply *>().size());
    return n;
}
