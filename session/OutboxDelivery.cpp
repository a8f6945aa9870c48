#include "OutboxDelivery.h"

#include "EventLoopWait.h"
#include "cConnect.h"
#include "cResponse.h"
#include "store/Database.h"
#include "store/DbConnection.h"
#include "store/Outbox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <algorithm>

namespace brv {

namespace {

// The pauses between two tries of a settle: short at first, as most locks are held for moments.
constexpr std::chrono::milliseconds kSettlePauseFirst{250};
constexpr std::chrono::milliseconds kSettlePauseLongest{5'000};
// The message center's mode for a message that shows in the status line.
constexpr int kMessageShownAtOnce = 2;

// Every statement of the connection waits only briefly for a lock while this lives.
class BriefWaits {
public:
    explicit BriefWaits(DbConnection& db) : m_db(db) { m_db.setBusyTimeout(OutboxDelivery::SettleTry); }
    ~BriefWaits() { m_db.setBusyTimeout(DbConnection::DefaultBusyTimeout); }
    BriefWaits(const BriefWaits&) = delete;
    BriefWaits& operator=(const BriefWaits&) = delete;

private:
    DbConnection& m_db;
};

} // namespace

OutboxDelivery::OutboxDelivery(cConnect& connect, DbConnection& db, Tries tries)
    : m_connect(connect), m_db(db), m_tries(tries) {}

bool OutboxDelivery::LeaveNotice(DbConnection& db, qint32 id, const QString& subject, const QString& text) {
    return db.exec(
        QStringLiteral("insert into messages ([ID], [mode], [Date], [expires], [save], [Ack], [URL], "
                       "[URLCaption], [Subject], [Message]) values (?, ?, ?, 0, 0, 0, '', '', ?, ?)"),
        {id, kMessageShownAtOnce, DbConnection::toDbTime(QDateTime::currentDateTimeUtc()), subject, text});
}

bool OutboxDelivery::cancelled() const {
    return m_connect.Cancels() != m_cancels;
}

OutboxDelivery::Round OutboxDelivery::Deliver(std::optional<qint32> folderKey, std::optional<qint64> upTo) {
    m_cancels = m_connect.Cancels();
    Outbox outbox(m_db);
    outbox.ForgetSettledMarks();
    Round round;
    QSet<qint32> heldBack;
    for (const OutboxItem& item : outbox.Waiting(folderKey, upTo)) {
        // A quit asked while the last entry went (over the bus, say) is heard before the next one goes: an
        // entry may have waited for the database without letting any event run.
        QCoreApplication::processEvents();
        if (cancelled()) {
            round.NoAnswer = true;
            break;
        }
        if (heldBack.contains(item.FolderKey))
            continue;
        const std::optional<Tries> tries = m_turns ? m_turns(item.Key) : std::optional<Tries>(m_tries);
        if (!tries) {
            heldBack.insert(item.FolderKey);
            continue;
        }
        const std::optional<Outbox::Claim> claim = outbox.Take(item.Key);
        Step step = Step::Gone;
        if (claim) {
            step = deliverClaimed(outbox, *claim, *tries, round);
        } else if (outbox.Contains(item.Key)) {
            // Being sent by its holder now, or held by no file at all; else it was delivered meanwhile.
            step = Step::HeldElsewhere;
        }
        if (!outbox.LockError().isEmpty())
            tellUnusableLock(outbox.LockError());
        for (const QString& report : outbox.TakeMarkReports())
            m_connect.AddError(0, report);
        switch (step) {
        case Step::Gone:
            continue;
        case Step::Delivered:
            ++round.Delivered;
            continue;
        case Step::Unsettled:
            // The service has it; what comes after it in its folder waits for the settling.
            round.Unsettled = true;
            break;
        case Step::HeldElsewhere:
            round.HeldElsewhere = true;
            break;
        case Step::Refused:
            round.Refused = true;
            break;
        case Step::NoAnswer:
            round.NoAnswer = true;
            return round;
        }
        heldBack.insert(item.FolderKey);
    }
    return round;
}

std::optional<OutboxDelivery::Step> OutboxDelivery::sendNew(Outbox& outbox, const Outbox::Claim& claim,
                                                            Tries tries, Round& round) {
    const OutboxEntry& entry = claim.Entry;
    // A channel removed since its document was kept is not brought back.
    if (entry.Kind == OutboxKind::ContentIndex && !folderExists(outbox.Connection(), entry.FolderKey)) {
        outbox.Drop(entry.Key);
        return Step::Gone;
    }
    const SendOutcome outcome = send(outbox, entry, tries);
    if (outcome == SendOutcome::Delivered) {
        markAnswered(outbox, entry);
        return std::nullopt;
    }
    // An entry the caller held before the round stays its own until it gives up.
    if (!claim.HeldBefore)
        outbox.Release(entry.Key);
    // Dropped while it was being tried: the channel was removed meanwhile.
    if (!outbox.Contains(entry.Key))
        return Step::Gone;
    if (outcome == SendOutcome::NoAnswer)
        return Step::NoAnswer;
    round.Refusals.push_back(refusalOf(entry));
    return Step::Refused;
}

OutboxDelivery::Step OutboxDelivery::deliverClaimed(Outbox& outbox, const Outbox::Claim& claim, Tries tries,
                                                    Round& round) {
    // An entry the service took already is only settled.
    if (!claim.Answered) {
        if (const std::optional<Step> failed = sendNew(outbox, claim, tries, round))
            return *failed;
    }
    return settle(outbox, claim.Entry) ? Step::Delivered : Step::Unsettled;
}

void OutboxDelivery::markAnswered(Outbox& outbox, const OutboxEntry& entry) {
    QString error;
    if (!outbox.MarkAnswered(entry, error))
        m_connect.AddError(0,
                           QStringLiteral("The service took entry %1 of the outbox, but this cannot be noted "
                                          "beside the database; should this program end before the entry "
                                          "is settled, it would be sent again. %2")
                               .arg(entry.Key)
                               .arg(error));
}

void OutboxDelivery::tellUnusableLock(const QString& error) {
    // Once a process and lock file, and not while the notice waits in the message center.
    static QMutex guard;
    static QSet<QString> told;
    const QString lockFile = OutboxLockPath(QFileInfo(m_db.path()).absoluteFilePath());
    const QMutexLocker locked(&guard);
    if (told.contains(lockFile))
        return;
    const QVariant notices =
        m_db.scalar(QStringLiteral("select count(*) from messages where [id]=?"), {UnusableLockNotice});
    if (m_db.lastFailed())
        return;
    told.insert(lockFile);
    m_connect.AddError(0, error);
    if (notices.toInt() > 0)
        return;
    LeaveNotice(
        m_db, UnusableLockNotice, QStringLiteral("Transmitter cannot lock its outbox"),
        QStringLiteral("The transmitter cannot use the lock file %1 (%2). What the wizard keeps for "
                       "Brisvane is still delivered, each by one program, as long as the database file "
                       "can be locked. Please ask the administrator of this computer to give that file to "
                       "the group of the data folder or, while no user of this computer runs the "
                       "transmitter, to remove what stands in its place.")
            .arg(lockFile, error));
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
        {
            // Each try waits only briefly for the lock, so a quit asked meanwhile is seen within moments;
            // the program's other statements, which run in the pauses, wait as long as they always do.
            const BriefWaits brief(m_db);
            if (outbox.Settle(entry, error))
                return true;
        }
        // A quit does not wait for the error log either, which needs the same lock; the mark beside the
        // database tells the next program.
        if (cancelled())
            return false;
        if (deadline.hasExpired()) {
            m_connect.AddError(0, error);
            return false;
        }
        const auto pause = std::min(kSettlePauseFirst * (1 << std::min(failed, 5)), kSettlePauseLongest);
        QEventLoop loop;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        RunLoopUntil(loop, QDeadlineTimer(std::min(pause, left)), [this] { return cancelled(); });
    }
}

bool OutboxDelivery::folderExists(DbConnection& db, qint32 folderKey) {
    const QVariant count =
        db.scalar(QStringLiteral("select count(*) from folders where [key]=?"), {folderKey});
    // When the database cannot tell, the document goes: dropping it would lose it for good.
    return db.lastFailed() || count.toInt() > 0;
}

} // namespace brv
