/*
 * Tracks the times that decide when the next send goes. changed starts the wait bound at the first
 * unsent change, and begin moves that start to the send under way. delivered, notSent, failed and
 * holdForPace then settle it. delay caps a wanted wait at the time left to the bound and raises it
 * to any pending retry.
 */
#include "SendSchedule.h"

#include "SteadyClock.h"

#include <algorithm>
#include <utility>

namespace brv {

using std::chrono::milliseconds;

SendSchedule::SendSchedule() : m_clock(SteadyClock()) {}

void SendSchedule::setRetryDelays(milliseconds first, milliseconds longest) {
    m_retryFirst = first;
    m_retryLongest = longest;
}

milliseconds SendSchedule::changed() {
    if (!m_waitingSince)
        m_waitingSince = m_clock();
    return delay(m_quiet);
}

milliseconds SendSchedule::delay(milliseconds wanted) const {
    if (m_waitingSince)
        wanted = std::min(wanted, std::max(*m_waitingSince + LongestWait - m_clock(), milliseconds::zero()));
    return std::max(wanted, early());
}

milliseconds SendSchedule::early() const {
    return m_retryAt ? std::max(*m_retryAt - m_clock(), milliseconds::zero()) : milliseconds::zero();
}

void SendSchedule::begin() {
    m_takenSince = std::exchange(m_waitingSince, std::nullopt);
    m_heldForPace = false;
}

void SendSchedule::delivered() {
    m_takenSince.reset();
    m_retryAt.reset();
    m_failures = 0;
}

void SendSchedule::notSent() {
    // The older start is kept, so the changes the send took still count from when they were first
    // recorded.
    if (m_takenSince && (!m_waitingSince || *m_takenSince < *m_waitingSince))
        m_waitingSince = m_takenSince;
    m_takenSince.reset();
}

milliseconds SendSchedule::failed() {
    notSent();
    // Capped before the shift, so a long run of failures cannot overflow it.
    const milliseconds pause = std::min(m_retryFirst * (1 << std::min(m_failures, 20)), m_retryLongest);
    ++m_failures;
    m_retryAt = m_clock() + pause;
    return pause;
}

void SendSchedule::holdForPace() {
    notSent();
    m_retryAt.reset();
    m_heldForPace = true;
}

} // namespace brv
