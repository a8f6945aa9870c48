#pragma once

#include "Backoff.h"

#include <chrono>
#include <functional>

namespace brv {

// When a program without a session may ask the service for one by itself. The first asking goes at once;
// after a failed opening (refused, answered with an error, with no session key or with one of 0 or below, or
// not answered) the next one waits as Backoff paces a failed send, longer after each further failure up to
// half a minute, so that a service that cannot open sessions hears a few openings a minute from a program,
// however often its requests, polls or restarts come.
//
// An opening that gave a session key is a success only once the service keeps the session: until a request
// has got through in it after it lasted as long as the longest pause, it is paced as a failed one. So a
// service that forgets each session at once, after its first request, after a few seconds, or on every other
// node of a balancer (or a program restarted again and again before it uses one) is asked no faster than one
// that refuses them. A kept session ends the pauses. A session forgotten after the pause its opening drew is
// replaced at once, however short its life: the pause, never more than the longest, is over by then.
class OpeningPace {
public:
    using Clock = std::function<std::chrono::milliseconds()>;
    // Lets the program's events run for about that long; a timer may end it a little early.
    using Wait = std::function<void(std::chrono::milliseconds)>;

    // How long a session must have lasted before a request that gets through in it shows that the service
    // keeps it: the longest pause, so a kept session never lets an opening go before the pause it drew.
    static constexpr std::chrono::milliseconds KeptAfter = Backoff::Longest;
    // How often a wait asks whether it is still wanted: a stop order ends it within a second.
    static constexpr std::chrono::milliseconds StillWantedEvery{500};

    OpeningPace();
    // The time on a steady clock; tests step it.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // How a pause is waited for; tests step the clock with it.
    void setWait(Wait wait) { m_wait = std::move(wait); }
    std::chrono::milliseconds now() const { return m_clock(); }
    // Shortens the longest pause (KeptAfter) for a program whose waiting work must reach the service soon
    // after an outage; a session then counts as kept once it has lasted that long.
    void setLongestPause(std::chrono::milliseconds longest) { m_longest = longest; }

    // How long until a new session may be asked for: zero when it may be now.
    std::chrono::milliseconds wait() const;
    // Lets events run until that time on the pace's clock, at most StillWantedEvery at a time, and asks
    // stillWanted (when given) after each: false, at once, when it says no. A wait that ended early is
    // followed by another, so the time has come when it returns true, whatever the timer did.
    bool waitUntil(std::chrono::milliseconds at, const std::function<bool()>& stillWanted = {}) const;
    // The next opening may go now, whatever pause the last failure drew; the failures still count.
    void allowNow() { m_next = m_clock(); }
    // The opening gave no session.
    void failed();
    // The opening gave a session key: paced as a failed opening until kept.
    void opened();
    // A request got through in the session opened last. True, and the pauses end, when the session had
    // lasted long enough to count as kept.
    bool kept();

private:
    Clock m_clock;
    Wait m_wait;
    std::chrono::milliseconds m_longest = KeptAfter;
    int m_failures = 0;
    std::chrono::milliseconds m_next{0};
    std::chrono::milliseconds m_openedAt{0};
};

} // namespace brv
