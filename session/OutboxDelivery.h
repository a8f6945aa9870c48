#pragma once

#include <QtGlobal>
#include <chrono>
#include <optional>

namespace brv {

class DbConnection;
class Outbox;
struct OutboxEntry;
class cConnect;
enum class SendOutcome;

// Sends the waiting entries of the outbox through a program's session wrapper and settles each one the
// service took. Entries go oldest first; one that the service refused holds back the later entries of its
// folder only, so the service never hears a folder's entries out of order, while the other folders go on.
// An entry another running program is sending is left to it, with the rest of its folder.
class OutboxDelivery {
public:
    enum class Tries {
        One,   // one try an entry: the caller paces the tries itself
        Burst, // the wrapper's own tries (SendIndexUpdate, DeleteFolder)
    };

    // How long an entry is held against the other programs while a sender whose sends run for that long may
    // still try it: the sends, the last try's wait for its answer, and a margin.
    static std::chrono::milliseconds HoldFor(std::chrono::milliseconds sendTime);

    // hold: how long an entry taken for sending is held against other programs.
    OutboxDelivery(cConnect& connect, DbConnection& db, Tries tries, std::chrono::milliseconds hold);

    struct Round {
        int Delivered = 0;
        // An entry was held by another running program.
        bool HeldElsewhere = false;
        // The service answered an entry with an error.
        bool Refused = false;
        // The service did not answer; the round ended there.
        bool NoAnswer = false;
    };
    // One pass over the waiting entries: of one folder only when given, up to the key when given.
    Round Deliver(std::optional<qint32> folderKey = {}, std::optional<qint64> upTo = {});

private:
    SendOutcome send(Outbox& outbox, const OutboxEntry& entry);
    bool folderExists(qint32 folderKey);

    cConnect& m_connect;
    DbConnection& m_db;
    Tries m_tries;
    std::chrono::milliseconds m_hold;
};

} // namespace brv
