// The longest the calling thread's event loop is kept from its events: a
// timer ticks every kTickMs while the loop runs, and the longest gap between
// two ticks (or from start() to the first) is what input waited at most.
#pragma once

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

class LoopGaps
{
public:
    static constexpr int kTickMs = 5;

    LoopGaps()
    {
        m_ticks.setInterval(kTickMs);
        QObject::connect(&m_ticks, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_sinceTick.start();
        m_ticks.start();
    }
    // Counts the time since the last tick as a gap too (after a call that
    // held the thread).
    void tick()
    {
        m_longestMs = std::max(m_longestMs, m_sinceTick.nsecsElapsed() / 1e6);
        m_sinceTick.restart();
    }
    void stop() { m_ticks.stop(); }
    double longestMs() const { return m_longestMs; }

private:
    QTimer m_ticks;
    QElapsedTimer m_sinceTick;
    double m_longestMs = 0.0;
};
