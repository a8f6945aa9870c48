#include "OutboxDelivery.h"

#include "DbConnection.h"
#include "Outbox.h"
#include "RetryPause.h"
#include "cConnect.h"
#include "cResponse.h"

#include <QDeadlineTimer>
#include <QSet>
#include <algorithm>

namespace brv {

namespace {

// The pauses between two tries of a settle: short at first, as most locks are held for moments.
constexpr std::chrono::milliseconds kSettlePauseFirst{250};
constexpr std::chrono::milliseconds kSettlePauseLongest{5'000};

} // namespace

OutboxDelivery::OutboxDelivery(cConnect& connect, DbConnection& db, Tries tries)
    : m_connect(connect), m_db(db), m_tries(tries) {}

OutboxDelivery::Round OutboxDelivery::Deliver(std::optional<qint32> folderKey, std::optional<qint64> upTo) {
    Outbox outbox(m_db);
    Round round;
    QSet<qint32> heldBack;
    for (const OutboxItem& item : outbox.Waiting(folderKey, upTo)) {
        if (heldBack.contains(item.FolderKey))
            continue;
        const std::optional<Tries> tries = m_turns ? m_turns(item.Key) : std::optional<Tries>(m_tries);
        if (!tries) {
            heldBack.insert(item.FolderKey);
            continue;
        }
        std::optional<Outbox::Claim> claim = outbox.Take(item.Key);
        if (!claim) {
            // Gone meanwhile, delivered by its holder; or being sent by it now.
            if (outbox.Contains(item.Key)) {
                round.HeldElsewhere = true;
                heldBack.insert(item.FolderKey);
            }
            continue;
        }
        const OutboxEntry& entry = claim->Entry;
        // An entry the service took already is only settled.
        SendOutcome outcome = SendOutcome::Delivered;
        if (!claim->Answered) {
            // A channel removed since its document was kept is not brought back.
            if (entry.Kind == OutboxKind::ContentIndex && !folderExists(entry.FolderKey)) {
                outbox.Drop(entry.Key);
                continue;
            }
            outcome = send(outbox, entry, *tries);
            // Dropped while it was being tried: the channel was removed meanwhile.
            if (outcome != SendOutcome::Delivered && !outbox.Contains(entry.Key)) {
                outbox.Release(entry.Key);
                continue;
            }
        }
        if (outcome == SendOutcome::Delivered) {
            if (settle(outbox, entry)) {
                ++round.Delivered;
                continue;
            }
            // The service has it; what comes after it in its folder waits for the settling.
            heldBack.insert(entry.FolderKey);
            round.Unsettled = true;
            continue;
        }
        // An entry the caller held before the round stays its own until it gives up.
        if (!claim->HeldBefore)
            outbox.Release(entry.Key);
        heldBack.insert(entry.FolderKey);
        if (outcome == SendOutcome::NoAnswer) {
            round.NoAnswer = true;
            break;
        }
        round.Refused = true;
        round.Refusals.push_back(refusalOf(entry));
    }
    return round;
}

SendOutcome OutboxDelivery::send(Outbox& outbox, const OutboxEntry& entry, Tries tries) {
    const bool deletion = entry.Kind == OutboxKind::FolderDeletion;
    if (tries == Tries::One)
        return deletion ? m_connect.TryDeleteFolder(entry.FolderKey)
                        : m_connect.TryIndexUpdate(entry.Document);
    // The wrapper sends nothing while another of its operations runs, and leaves its last outcome as it was.
    if (m_connect.InUse)
        return SendOutcome::NoAnswer;
    const auto wanted = [&] { return outbox.Contains(entry.Key); };
    const bool sent = deletion ? m_connect.DeleteFolder(entry.FolderKey, wanted)
                               : m_connect.SendIndexUpdate(entry.Document, wanted);
    return sent ? SendOutcome::Delivered : m_connect.LastSendOutcome();
}

OutboxDelivery::Refusal OutboxDelivery::refusalOf(const OutboxEntry& entry) const {
    Refusal refusal{entry.Key, entry.FolderKey, entry.Kind, QString(), false};
    const int status = m_connect.Comm.LastStatus;
    if (status < 200 || status > 299 || m_connect.Errors.isEmpty())
        return refusal;
    // The wrapper records the whole reply of a refused send as its last error.
    cResponse reply;
    reply.Load(m_connect.Errors.last().Description);
    QStringList texts;
    for (const cReponseElement& error : reply.Errors)
        texts << error.Value.trimmed();
    refusal.Answer = texts.join(QStringLiteral("; "));
    refusal.Answered = !refusal.Answer.isEmpty();
    return refusal;
}

bool OutboxDelivery::settle(Outbox& outbox, const OutboxEntry& entry) {
    const QDeadlineTimer deadline(SettleTime);
    QString error;
    for (int failed = 0;; ++failed) {
        error.clear();
        if (outbox.Settle(entry, error))
            return true;
        if (deadline.hasExpired()) {
            m_connect.AddError(0, error);
            return false;
        }
        const auto pause = std::min(kSettlePauseFirst * (1 << std::min(failed, 5)), kSettlePauseLongest);
        LetEventsRun(std::min(
            pause, std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration())));
    }
}

bool OutboxDelivery::folderExists(qint32 folderKey) {
    const QVariant count =
        m_db.scalar(QStringLiteral("select count(*) from folders where [key]=?"), {folderKey});
    // When the database cannot tell, the document goes: dropping it would lose it for good.
    return m_db.lastFailed() || count.toInt() > 0;
}

} // namespace brv
