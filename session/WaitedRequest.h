#pragma once

#include "cConnect.h"

#include <functional>

namespace brv {

// A request of a program that lives for one job the service asked for (an upload), sent through the
// program's session wrapper. While no session takes it (none could be opened, or the service forgot the new
// one too before the request got through), it waits for the next opening the pace allows, letting events
// run, and goes again, also when the pause ran out while a slow answer came. So the job rides out sessions
// that die after each request and openings refused for a while, whatever the speed of the answers. The wait
// lasts the wrapper's session time from when the request began: the last opening goes at that bound, even
// before the pace would allow it, and the request gives up, with the last answer, when it found no session.
//
// Whether the request is still wanted is asked every OpeningPace::StillWantedEvery, during a pause and during
// an exchange alike: once it is not (a stop order came), the pause ends, or the exchange under way is cut
// short (cConnect::Cancel) and fails, within a second, however slow the service. The wrapper's sends
// cancelled from elsewhere end it too.
class WaitedRequest {
public:
    using StillWanted = cConnect::StillWanted;

    explicit WaitedRequest(cConnect& connect, StillWanted wanted = {});

    cResponse send(const cConnect::SessionRequest& request);

private:
    // One try in the session, cut short once the request is no longer wanted.
    cResponse sendWatched(const cConnect::SessionRequest& request);

    cConnect& m_connect;
    StillWanted m_wanted;
};

} // namespace brv
