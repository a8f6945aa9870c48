#pragma once

#include <chrono>
#include <functional>
#include <optional>

namespace brv {

// When the detector sends what waits for the service, on a steady clock. A change goes after a quiet delay
// (5 s after the last one), so that a burst of changes goes as one document, but never later than a bound
// after the oldest change not sent yet: a file written again and again holds back no other change, and goes
// as it stands at the bound and again once it rests. A send that failed is tried again after a pause of its
// own, a second at first and twice as long after each further failure up to a minute, and no change brings
// that try sooner. A send that found no session while the opening pace held the next opening back did not
// fail: it waits for the pace alone, and waking before the pace allows costs it nothing.
class SendSchedule {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    static constexpr std::chrono::milliseconds QuietDelay{5'000};
    static constexpr std::chrono::milliseconds LongestWait{30'000};
    static constexpr std::chrono::milliseconds RetryFirst{1'000};
    static constexpr std::chrono::milliseconds RetryLongest{60'000};

    SendSchedule();
    // The time on a steady clock; tests step it.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    std::chrono::milliseconds quietDelay() const { return m_quiet; }
    void setQuietDelay(std::chrono::milliseconds delay) { m_quiet = delay; }
    void setRetryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest);

    // Something waits to be sent from now on, a change say: how long until the send.
    std::chrono::milliseconds changed();
    // How long until a send wanted that much later goes: no later than the bound of what waits, no sooner
    // than the retry of a failed send.
    std::chrono::milliseconds delay(std::chrono::milliseconds wanted) const;
    // How much too soon a send would go now, before the retry of a failed one is due; zero when it may go.
    std::chrono::milliseconds early() const;

    // A send begins: what waited goes with it.
    void begin();
    // The send got through.
    void delivered();
    // The send did not go whole, and goes again as soon as it may: what it carried waits still.
    void notSent();
    // The send failed: what it carried waits still. How long until it is tried again.
    std::chrono::milliseconds failed();
    // The send waits for the opening pace, which holds the next session back; no failure of its own.
    void holdForPace();
    bool heldForPace() const { return m_heldForPace; }
    // The pace allows a session again: the send goes now.
    void releasePace() { m_heldForPace = false; }

private:
    Clock m_clock;
    std::chrono::milliseconds m_quiet = QuietDelay;
    std::chrono::milliseconds m_retryFirst = RetryFirst;
    std::chrono::milliseconds m_retryLongest = RetryLongest;
    // When the oldest change that no send has taken yet was recorded.
    std::optional<std::chrono::milliseconds> m_waitingSince;
    // The same for the changes the send under way took.
    std::optional<std::chrono::milliseconds> m_takenSince;
    std::optional<std::chrono::milliseconds> m_retryAt;
    int m_failures = 0;
    bool m_heldForPace = false;
};

} // namespace brv
