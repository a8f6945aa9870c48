#pragma once

#include "BRV_ContentIndex.h"

#include <chrono>
#include <functional>

namespace brv {

class cConnect;
class DbConnection;

// Delivers a built content index: sent again until the service takes it or less than a second of the time
// limit is left, with a pause between two tries in which the program's events run. A session the service no
// longer knows is replaced by a new one, and the document goes again at once. The rows the document describes
// are settled only once it got through.
class IndexSender {
public:
    // The time since the first try; tests step it instead of waiting.
    using Clock = std::function<std::chrono::milliseconds()>;
    using Pause = std::function<void(std::chrono::milliseconds)>;

    IndexSender(cConnect& connect, DbConnection& db, std::chrono::milliseconds limit,
                std::chrono::milliseconds pause);
    void setClock(Clock elapsed, Pause pause);

    // True when the service took the document.
    bool Send(const IndexBuild& build);

private:
    cConnect& m_connect;
    DbConnection& m_db;
    std::chrono::milliseconds m_limit;
    std::chrono::milliseconds m_pause;
    Clock m_elapsed;
    Pause m_wait;
};

} // namespace brv
