#pragma once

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
// in it has got through it is paced as a failed one, so a service that opens sessions and forgets each at
// once (or a program restarted again and again before it uses one) is asked no faster than one that refuses
// them. A kept session ends the pauses.
class OpeningPace {
public:
    using Clock = std::function<std::chrono::milliseconds()>;

    OpeningPace();
    // The time on a steady clock; tests step it.
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // How long until a new session may be asked for: zero when it may be now.
    std::chrono::milliseconds wait() const;
    // The opening gave no session.
    void failed();
    // The opening gave a session key: paced as a failed opening until kept.
    void opened() { failed(); }
    // A request got through in the session opened last.
    void kept();

private:
    Clock m_clock;
    int m_failures = 0;
    std::chrono::milliseconds m_next{0};
};

} // namespace brv
