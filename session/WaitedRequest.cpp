#include "WaitedRequest.h"

#include <QTimer>
#include <algorithm>

namespace brv {

WaitedRequest::WaitedRequest(cConnect& connect, StillWanted wanted)
    : m_connect(connect), m_wanted(std::move(wanted)) {}

// The time is measured on the pace's clock, which tests step.
cResponse WaitedRequest::send(const cConnect::SessionRequest& request) {
    OpeningPace& pace = m_connect.openingPace();
    const std::chrono::milliseconds bound = pace.now() + m_connect.sessionTime();
    const quint64 cancels = m_connect.Cancels();
    const auto stillWanted = [&] { return m_connect.Cancels() == cancels && (!m_wanted || m_wanted()); };
    for (;;) {
        const quint64 openings = m_connect.Openings();
        cResponse reply = sendWatched(request);
        if (m_connect.SessionKey != 0 || !m_connect.WantsSession() || !stillWanted())
            return reply;
        const std::chrono::milliseconds now = pace.now();
        if (now >= bound)
            return reply;
        // An opening refused so slowly that its pause ran out meanwhile is followed by the next at once. One
        // a client busy with another call refused is tried again after a pause, not at once.
        std::chrono::milliseconds next = now + pace.wait();
        if (m_connect.Openings() == openings && next <= now)
            next = now + m_connect.sessionPause();
        // The last opening goes at the bound, however long the pause it would have drawn.
        const bool last = next >= bound;
        if (!pace.waitUntil(std::min(next, bound), stillWanted))
            return reply;
        if (last)
            pace.allowNow();
    }
}

cResponse WaitedRequest::sendWatched(const cConnect::SessionRequest& request) {
    if (!m_wanted)
        return m_connect.SendInSession(request);
    QTimer watch;
    watch.setInterval(OpeningPace::StillWantedEvery);
    QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
        if (m_wanted())
            return;
        watch.stop();
        m_connect.Cancel();
    });
    watch.start();
    return m_connect.SendInSession(request);
}

} // namespace brv
