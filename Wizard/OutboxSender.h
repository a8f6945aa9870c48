#pragma once

#include "index/BRV_ContentIndex.h"

#include <chrono>
#include <functional>

namespace brv {

class cConnect;
class DbConnection;

// How the wizard delivers what it sends the service: a content index or a channel's deletion is first kept in
// the outbox, so that nothing is lost when the service cannot be reached, the wizard ends or the computer
// goes down; then it is tried, paced as well-behaved clients pace their tries (Backoff), until the service
// takes it or less than a second of the time limit is left. The service's first answered refusal, and any
// answer saying the session is unknown, bring a new session and a new try at once. What the service never
// took is let go to the detector, which delivers it once the service answers again. Earlier waiting entries
// of the same folder go first, so the service hears a folder's changes in order.
class OutboxSender {
public:
    // The time since the first try; tests step it instead of waiting.
    using Clock = std::function<std::chrono::milliseconds()>;
    using Pause = std::function<void(std::chrono::milliseconds)>;

    // The wait before looking again at an entry another program is sending.
    static constexpr std::chrono::milliseconds HeldPause{1'000};

    OutboxSender(cConnect& connect, DbConnection& db, std::chrono::milliseconds limit);
    void setClock(Clock elapsed, Pause pause);

    // Keeps the folder's built document, then delivers it. True when the service took it; false when it is
    // left waiting for the detector, or when the build failed (the folder's pending changes are then left
    // to the detector's own index).
    bool SendDocument(qint32 folderKey, const IndexBuild& build);
    // Delivers a kept entry, with the earlier ones of its folder. True when the service took it.
    bool DeliverKept(qint32 folderKey, qint64 key);

private:
    enum class Try { Delivered, Refused, NoAnswer, HeldElsewhere };
    // Runs the tries until one delivers or the time is up.
    bool paced(const std::function<Try()>& attempt);
    // A document that could not be kept goes as it is, and the folder's rows are left to the detector when
    // it does not get through.
    bool sendUnkept(qint32 folderKey, const IndexBuild& build);
    // The folder's rows are the wizard's no longer: the detector reports their pending changes itself.
    void leaveToDetector(qint32 folderKey);

    cConnect& m_connect;
    DbConnection& m_db;
    std::chrono::milliseconds m_limit;
    Clock m_elapsed;
    Pause m_wait;
};

} // namespace brv
