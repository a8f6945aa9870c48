#pragma once

#include "store/Outbox.h"

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <limits>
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
// has answered an entry, it is never sent again: only its settling waits for the database, and a Cancel of
// the session wrapper ends that wait at once, leaving the settling to the next program that takes the entry.
// No round holds the database's write lock while it waits for the service: an entry is held by its own
// locks alone, and what the answer settles is written after it. Where the outbox's lock file cannot be used,
// the user is told once.
class OutboxDelivery {
public:
    enum class Tries {
        One,   // one try an entry: the caller paces the tries itself
        Burst, // the wrapper's own tries (SendIndexUpdate, DeleteFolder)
    };

    // How long the settling of an entry the service took is tried again while the database refuses it.
    static constexpr std::chrono::milliseconds SettleTime{600'000};
    // How long one try of the settling waits for the database's lock.
    static constexpr std::chrono::milliseconds SettleTry{250};
    // The message center's number of the notice that the outbox's lock file cannot be used.
    static constexpr qint32 UnusableLockNotice = std::numeric_limits<qint32>::min();

    // Leaves a notice in the message center, shown in the status line. False when the database refused it.
    static bool LeaveNotice(DbConnection& db, qint32 id, const QString& subject, const QString& text);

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
        // The service did not answer, or the wrapper was cancelled; the round ended there.
        bool NoAnswer = false;
        // The service took an entry that the database did not let this program settle yet.
        bool Unsettled = false;
        std::vector<Refusal> Refusals;
    };
    // One pass over the waiting entries: of one folder only when given, up to the key when given. The
    // program's events run before each entry, so a Cancel asked meanwhile ends the round before the next one.
    Round Deliver(std::optional<qint32> folderKey = {}, std::optional<qint64> upTo = {});

private:
    // How the delivery of one entry ended.
    enum class Step { Gone, Delivered, Unsettled, HeldElsewhere, Refused, NoAnswer };
    // Sends an entry this process took (unless the service has it already) and settles it.
    Step deliverClaimed(Outbox& outbox, const Outbox::Claim& claim, Tries tries, Round& round);
    // Sends an entry the service does not have yet; nothing when it got through, else how the send ended.
    std::optional<Step> sendNew(Outbox& outbox, const Outbox::Claim& claim, Tries tries, Round& round);
    void markAnswered(Outbox& outbox, const OutboxEntry& entry);
    void tellUnusableLock(const QString& error);
    bool cancelled() const;
    SendOutcome send(Outbox& outbox, const OutboxEntry& entry, Tries tries);
    // What the service answered to the last refused send.
    Refusal refusalOf(const OutboxEntry& entry) const;
    // Settles an entry the service took, waiting while the database is held by another program: the entry is
    // never sent again. False when the database still refused it at the end; this program then keeps it
    // and tries only the settling at its later rounds.
    bool settle(Outbox& outbox, const OutboxEntry& entry);
    bool folderExists(DbConnection& db, qint32 folderKey);

    cConnect& m_connect;
    DbConnection& m_db;
    Tries m_tries;
    Turns m_turns;
    // The wrapper's count of cancels when the round began.
    quint64 m_cancels = 0;
};

} // namespace brv
