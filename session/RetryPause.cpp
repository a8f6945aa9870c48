/*
 * Computes a doubling retry pause and takes it, either through a process-wide wait that an
 * Override installs and later restores, or by running a local event loop for that long.
 */
#include "RetryPause.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace brv {

namespace {

RetryPause::Wait& installedWait() {
    static RetryPause::Wait wait;
    return wait;
}

} // namespace

std::chrono::milliseconds RetryPause::after(int failedTries) {
    // Capped before the shift, so a long run of failed tries cannot overflow it.
    const int doublings = std::clamp(failedTries - 1, 0, 16);
    // For example, the fourth failed try gives 10 ms × 8 = 80 ms, and from the sixth on, 320 ms is
    // capped to 250 ms.
    return std::min(First * (1 << doublings), Longest);
}

void RetryPause::wait(std::chrono::milliseconds time) {
    if (const Wait& wait = installedWait())
        wait(time);
    else if (time > std::chrono::milliseconds::zero())
        LetEventsRun(time);
}

void LetEventsRun(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// Overrides nest: each one restores the wait it replaced when it is destroyed.
RetryPause::Override::Override(Wait wait) : m_previous(std::move(installedWait())) {
    installedWait() = std::move(wait);
}

RetryPause::Override::~Override() {
    installedWait() = std::move(m_previous);
}

} // namespace brv
