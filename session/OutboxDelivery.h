#pragma once

#include "Outbox.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace brv {

class DbConnection;
class cConnect;
enum class SendOutcome;

// Sends the waiting entries of the outbox through a program's session wrapper and settles each one the
// service took. Entries go oldest first; one that the service refused holds back the later entries of its
// folder only, so the service never hears a folder's entries out of order, while the other folders go on.
// An entry another running program is sending is left to it, with the rest of its folder. Once the service
// has answered an entry, it is never sent again: only its settling waits for the database.
class OutboxDelivery {
public:
    enum class Tries {
        One,   // one try an entry: the caller paces the tries itself
        Burst, // the wrapper's own tries (SendIndexUpdate, DeleteFolder)
    };

    // How long the settling of an entry the service took is tried again while the database refuses it.
    static constexpr std::chrono::milliseconds SettleTime{600'000};

    OutboxDelivery(cConnect& connect, DbConnection& db, Tries tries);

    // How each entry is tried this round, by its key: nothing for an entry that rests (it holds back the
    // later entries of its folder too). Without it every entry is tried as the delivery was made.
    using Turns = std::function<std::optional<Tries>(qint64 key)>;
    void setTurns(Turns turns) { m_turns = std::move(turns); }

    // An entry the service refused, with what it answered.
    struct Refusal {
        qint64 Key = 0;
        qint32 FolderKey = 0;
        OutboxKind Kind = OutboxKind::ContentIndex;
        // The service's error texts, when it answered with a reply of its own rather than an HTTP failure.
        QString Answer;
        bool Answered = false;
    };

    struct Round {
        int Delivered = 0;
        // An entry was held by another running program.
        bool HeldElsewhere = false;
        // The service answered an entry with an error.
        bool Refused = false;
        // The service did not answer; the round ended there.
        bool NoAnswer = false;
        // The service took an entry that the database did not let this program settle yet.
        bool Unsettled = false;
        std::vector<Refusal> Refusals;
    };
    // One pass over the waiting entries: of one folder only when given, up to the key when given.
    Round Deliver(std::optional<qint32> folderKey = {}, std::optional<qint64> upTo = {});

private:
    SendOutcome send(Outbox& outbox, const OutboxEntry& entry, Tries tries);
    // What the service answered to the last refused send.
    Refusal refusalOf(const OutboxEntry& entry) const;
    // Settles an entry the service took, waiting while the database is held by another program: the entry is
    // never sent again. False when the database still refused it at the end; this program then keeps it
    // and tries only the settling at its later rounds.
    bool settle(Outbox& outbox, const OutboxEntry& entry);
    bool folderExists(qint32 folderKey);

    cConnect& m_connect;
    DbConnection& m_db;
    Tries m_tries;
    Turns m_turns;
};

} // namespace brv
