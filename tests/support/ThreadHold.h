#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace brv::test {

// How long the thread that made it was held: a timer on that thread ticks every TickMs, and the longest
// wait for a tick past that is the worst hold since it was made.
class ThreadHold {
public:
    static constexpr int TickMs = 100;

    ThreadHold() {
        m_since.start();
        m_timer.callOnTimeout([this] { m_worst = std::max(m_worst, m_since.restart() - TickMs); });
        m_timer.start(TickMs);
    }

    qint64 worstMs() const { return std::max(m_worst, m_since.elapsed() - TickMs); }

private:
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_worst = 0;
};

} // namespace brv::test
