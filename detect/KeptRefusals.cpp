#include "KeptRefusals.h"

#include "SteadyClock.h"
#include "store/DbConnection.h"

#include <QDateTime>
#include <QSqlQuery>
#include <algorithm>

namespace brv {

namespace {

// An answer about the session, not the entry: a new session is the cure, not a rest.
bool namesTheSession(const QString& answer) {
    return answer.contains(QLatin1String("Invalid session"), Qt::CaseInsensitive);
}

} // namespace

KeptRefusals::KeptRefusals(DbConnection& db) : m_db(db), m_clock(SteadyClock()) {}

std::chrono::milliseconds KeptRefusals::restAfter(int refusals) {
    // Capped before the shift, so a long run of refusals cannot overflow it.
    const int doublings = std::clamp(refusals - 1, 0, 16);
    return std::min<std::chrono::milliseconds>(FirstRest * (qint64(1) << doublings), LongestRest);
}

std::optional<OutboxDelivery::Tries> KeptRefusals::turnOf(qint64 key) const {
    const auto resting = m_resting.find(key);
    if (resting == m_resting.end())
        return toldOf(key) ? OutboxDelivery::Tries::One : OutboxDelivery::Tries::Burst;
    if (m_clock() < resting->second.Until)
        return std::nullopt;
    return OutboxDelivery::Tries::One;
}

bool KeptRefusals::note(const OutboxDelivery::Round& round) {
    bool allRest = true;
    for (const OutboxDelivery::Refusal& refusal : round.Refusals) {
        if (!refusal.Answered || namesTheSession(refusal.Answer)) {
            allRest = false;
            continue;
        }
        Resting& resting = m_resting[refusal.Key];
        ++resting.Refusals;
        resting.Until = m_clock() + restAfter(resting.Refusals);
        if (resting.Refusals == 1)
            tellUser(refusal);
    }
    // What went through rests no more; the outbox says what still waits.
    QSet<qint64> waiting;
    QSqlQuery rows = m_db.query(QStringLiteral("select [key] from outbox"));
    while (rows.next())
        waiting.insert(rows.value(0).toLongLong());
    if (rows.isActive()) {
        std::erase_if(m_resting, [&](const auto& entry) { return !waiting.contains(entry.first); });
    }
    return allRest;
}

std::optional<std::chrono::milliseconds> KeptRefusals::nextTurn() const {
    if (m_resting.empty())
        return std::nullopt;
    const auto first =
        std::min_element(m_resting.cbegin(), m_resting.cend(),
                         [](const auto& a, const auto& b) { return a.second.Until < b.second.Until; });
    return std::max(first->second.Until - m_clock(), std::chrono::milliseconds::zero());
}

QString KeptRefusals::channelName(qint32 folderKey) {
    const QString title =
        m_db.scalar(QStringLiteral("select [title] from channels where [folderkey]=?"), {folderKey})
            .toString()
            .trimmed();
    const QString folder =
        m_db.scalar(QStringLiteral("select [folder] from folders where [key]=?"), {folderKey})
            .toString()
            .trimmed();
    if (!title.isEmpty() && !folder.isEmpty())
        return QStringLiteral("\"%1\" (%2)").arg(title, folder);
    return !title.isEmpty() ? QStringLiteral("\"%1\"").arg(title) : folder;
}

bool KeptRefusals::toldOf(qint64 key) const {
    // Kept with the entry, so a notice the user deleted or read is not told again.
    return m_db.scalar(QStringLiteral("select ifnull([told],0) from outbox where [key]=?"), {key}).toInt() !=
           0;
}

void KeptRefusals::tellUser(const OutboxDelivery::Refusal& refusal) {
    // One notice an entry, also across restarts: the mark and the notice go together.
    DbConnection::Transaction transaction(m_db);
    if (!transaction.isActive())
        return;
    QSqlQuery told = m_db.query(
        QStringLiteral("update outbox set [told]=1 where [key]=? and ifnull([told],0)=0"), {refusal.Key});
    if (!told.isActive() || told.numRowsAffected() != 1)
        return;
    const QString channel = channelName(refusal.FolderKey);
    const QString what = refusal.Kind == OutboxKind::FolderDeletion
                             ? QStringLiteral("The removal of the channel %1").arg(channel)
                             : QStringLiteral("The channel %1").arg(channel);
    const QString text =
        QStringLiteral(
            "%1 could not be delivered to Brisvane. Brisvane answered: %2\n\nThe transmitter tries "
            "again from time to time; the folder's later changes go once it is delivered.")
            .arg(what, refusal.Answer);
    // The notice carries the entry's key as its own, negative so that it never meets the number of a message
    // of the service.
    if (OutboxDelivery::LeaveNotice(m_db, qint32(-refusal.Key), QStringLiteral("Channel not sent"), text) &&
        transaction.commit())
        ++m_notices;
}

} // namespace brv
