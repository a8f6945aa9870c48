#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace brv::test {

// How long the thread that made it was held: a timer on that thread ticks every tickMs, and the longest
// wait for a tick past that is the worst hold since it was made.
class ThreadHold {
public:
    explicit ThreadHold(int tickMs = 100) : m_tickMs(tickMs) {
        m_since.start();
        m_timer.callOnTimeout([this] { m_worst = std::max(m_worst, m_since.restart() - m_tickMs); });
        m_timer.start(m_tickMs);
    }

    qint64 worstMs() const { return std::max(m_worst, m_since.elapsed() - m_tickMs); }

private:
    const int m_tickMs;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_worst = 0;
};

} // namespace brv::test
