/*
 * Paces session openings. Both failed and opened count one more failure and set the next allowed
 * time through Backoff, and kept clears the count only once the session has lasted the longest
 * pause.
 */
#include "OpeningPace.h"

#include "RetryPause.h"
#include "SteadyClock.h"

#include <algorithm>

namespace brv {

OpeningPace::OpeningPace() : m_clock(SteadyClock()), m_wait(LetEventsRun) {}

std::chrono::milliseconds OpeningPace::wait() const {
    if (m_failures == 0)
        return std::chrono::milliseconds::zero();
    return std::max(m_next - m_clock(), std::chrono::milliseconds::zero());
}

bool OpeningPace::waitUntil(std::chrono::milliseconds at, const std::function<bool()>& stillWanted) const {
    for (std::chrono::milliseconds left = at - m_clock(); left > std::chrono::milliseconds::zero();
         left = at - m_clock()) {
        m_wait(std::min(left, StillWantedEvery));
        if (stillWanted && !stillWanted())
            return false;
    }
    return true;
}

void OpeningPace::failed() {
    ++m_failures;
    m_next = m_clock() + Backoff::after(m_failures, m_longest);
}

void OpeningPace::opened() {
    // A session key alone is not success: until kept, the opening draws the same pause as a
    // refusal.
    failed();
    m_openedAt = m_clock();
}

bool OpeningPace::kept() {
    // With the default 32 s, a request 10 s after opening returns false and the failures keep
    // counting.
    if (m_clock() - m_openedAt < m_longest)
        return false;
    m_failures = 0;
    return true;
}

} // namespace brv
