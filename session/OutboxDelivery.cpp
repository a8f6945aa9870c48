#include "OutboxDelivery.h"

#include "DbConnection.h"
#include "GatewayExchange.h"
#include "Outbox.h"
#include "cConnect.h"

#include <QSet>

namespace brv {

std::chrono::milliseconds OutboxDelivery::HoldFor(std::chrono::milliseconds sendTime) {
    return sendTime + GatewayExchange::DefaultTimeLimit + std::chrono::seconds(30);
}

OutboxDelivery::OutboxDelivery(cConnect& connect, DbConnection& db, Tries tries,
                               std::chrono::milliseconds hold)
    : m_connect(connect), m_db(db), m_tries(tries), m_hold(hold) {}

OutboxDelivery::Round OutboxDelivery::Deliver(std::optional<qint32> folderKey, std::optional<qint64> upTo) {
    Outbox outbox(m_db);
    Round round;
    QSet<qint32> heldBack;
    for (const OutboxItem& item : outbox.Waiting(folderKey, upTo)) {
        if (heldBack.contains(item.FolderKey))
            continue;
        std::optional<Outbox::Claim> claim = outbox.Take(item.Key, m_hold);
        if (!claim) {
            // Gone meanwhile, delivered by its holder; or being sent by it now.
            if (outbox.Contains(item.Key)) {
                round.HeldElsewhere = true;
                heldBack.insert(item.FolderKey);
            }
            continue;
        }
        const OutboxEntry& entry = claim->Entry;
        // A channel removed since its document was kept is not brought back.
        if (entry.Kind == OutboxKind::ContentIndex && !folderExists(entry.FolderKey)) {
            outbox.Drop(entry.Key);
            continue;
        }
        const SendOutcome outcome = send(outbox, entry);
        // Dropped while it was being tried: the channel was removed meanwhile.
        if (outcome != SendOutcome::Delivered && !outbox.Contains(entry.Key))
            continue;
        if (outcome == SendOutcome::Delivered) {
            QString error;
            // Sent once only: an entry whose settling failed is not sent again; its rows keep their flags.
            if (!outbox.Settle(entry, error)) {
                m_connect.AddError(0, error);
                outbox.Drop(entry.Key);
            }
            ++round.Delivered;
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
    }
    return round;
}

SendOutcome OutboxDelivery::send(Outbox& outbox, const OutboxEntry& entry) {
    const bool deletion = entry.Kind == OutboxKind::FolderDeletion;
    if (m_tries == Tries::One)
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

bool OutboxDelivery::folderExists(qint32 folderKey) {
    const QVariant count =
        m_db.scalar(QStringLiteral("select count(*) from folders where [key]=?"), {folderKey});
    // When the database cannot tell, the document goes: dropping it would lose it for good.
    return m_db.lastFailed() || count.toInt() > 0;
}

} // namespace brv
