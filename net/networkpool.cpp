#include "net/networkpool.h"

#include "net/replywatch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

NetworkPool::NetworkPool() = default;

NetworkPool::~NetworkPool()
{
    // A manager whose reply may still be reading an endless header block is
    // kept to the end of the process rather than deleted (disposeNetworkManager).
    for (std::unique_ptr<QNetworkAccessManager> &m : m_managers)
        disposeNetworkManager(m.release());
}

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
    if (at == m_managers.end())
        return;
    if (!replyWentBad(received)) {
        if (!m_idle.contains(manager))
            m_idle.append(manager);
        return;
    }
    m_idle.removeAll(manager);
    retireNetworkManager(at->release(), received);
    m_managers.erase(at);
}

bool NetworkPool::owns(const QNetworkAccessManager *manager) const
{
    return std::any_of(m_managers.cbegin(), m_managers.cend(),
                       [manager](const std::unique_ptr<QNetworkAccessManager> &m) { return m.get() == manager; });
}
