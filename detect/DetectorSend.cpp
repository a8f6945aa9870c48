// The detector's sending: when what waits goes, and what goes with it. Its watching and ticks are in
// Detector.cpp.
#include "ChangeIndex.h"
#include "Detector.h"
#include "KeptRefusals.h"
#include "OutboxDelivery.h"
#include "ScopedFlag.h"
#include "cConnect.h"
#include "pictures/ThumbnailStore.h"
#include "store/ContentIndexCommit.h"
#include "store/DbConnection.h"
#include "store/Outbox.h"
#include "store/ProgramContext.h"
#include "store/WizardHolds.h"

#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace brv {

void Detector::sendTick() {
    if (!m_conn)
        return;
    if (isBusy()) {
        // Changes recorded beside a send go out after it, with those that come meanwhile.
        m_tmrSendData.start(m_sending ? int(m_schedule.quietDelay().count()) : CheckIntervalMs);
        return;
    }
    // A timer may fire a little early: neither the retry of a failed send nor a send that waits for the pace
    // goes before its time, and the early wake counts as no failure.
    if (const std::chrono::milliseconds early = m_schedule.early();
        early > std::chrono::milliseconds::zero()) {
        startSendTimer(early);
        return;
    }
    if (heldByPace()) {
        m_schedule.holdForPace();
        return;
    }
    const OperationQueue::Scope busy(m_operations);
    m_schedule.begin();
    bool sent = false;
    bool heldElsewhere = false;
    IndexSend pending = IndexSend::Failed;
    {
        const ScopedFlag sending(m_sending);
        // What the wizard kept goes first, so the service hears each channel before its later changes.
        const OutboxDelivery::Round kept = keptDelivery().Deliver();
        heldElsewhere = kept.HeldElsewhere;
        // Refusals that rest are no failure of this send: their entries are tried again in their turn.
        const bool refusalsRest = m_refusals->note(kept);
        // A service that did not answer is not asked for the change index too.
        if (!kept.NoAnswer && sendOwedFolderIndexes())
            pending = SendContentIndex(ChangeIndexMode::PendingChanges, 0);
        sent = pending == IndexSend::Done && (!kept.Refused || refusalsRest) && !kept.Unsettled;
    }
    if (sent) {
        m_schedule.delivered();
        // What the wizard still sends itself is looked at again soon: it is the detector's once the wizard
        // gives up or ends.
        if (heldElsewhere)
            startSendTimer(m_schedule.delay(m_schedule.quietDelay()));
        else if (const std::optional<std::chrono::milliseconds> next = m_refusals->nextTurn())
            startSendTimer(
                m_schedule.delay(std::clamp(*next, m_schedule.quietDelay(), KeptRefusals::LongestRest)));
        return;
    }
    if (pending == IndexSend::Withdrawn) {
        // Built again at once, behind what the wizard kept meanwhile.
        m_schedule.notSent();
        m_tmrSendData.start(CheckIntervalMs);
        return;
    }
    if (heldByPace()) {
        m_schedule.holdForPace();
        return;
    }
    startSendTimer(m_schedule.failed());
}

bool Detector::heldByPace() const {
    return m_conn && m_conn->SessionKey == 0 && m_openingPace.wait() > std::chrono::milliseconds::zero();
}

void Detector::releaseHeldSend() {
    if (!m_schedule.heldForPace() || !m_conn || heldByPace())
        return;
    m_schedule.releasePace();
    m_tmrSendData.start(0);
}

void Detector::lookAtHolds() {
    WizardHolds holds(db());
    // Those a wizard gave back without a word reaching this detector (one on another bus, say), and those of
    // a wizard that has ended, go out as any change does. Only a hold there is can have ended: at rest,
    // with no wizard, the look is one statement.
    const bool went = holds.WentSince(m_holdsSeen);
    const bool settled = !m_holdsSeen.Keys.empty() && holds.SettleEnded() > 0;
    if (went || settled)
        RowsReturned();
}

void Detector::OutboxChanged() {
    // An entry the wizard kept needs no change of a file to be delivered. It goes as a change would, after
    // the send delay, so that the commands the wizard leaves right after it (a new folder, say) are carried
    // out first; a send planned sooner stays. While the service cannot be reached, the resume sends it.
    if (!m_conn || m_paused ||
        (m_tmrSendData.isActive() && m_tmrSendData.remainingTime() <= m_schedule.quietDelay().count()))
        return;
    RestartSendTimer();
}

Detector::IndexSend Detector::SendContentIndex(ChangeIndexMode mode, qint32 key) {
    const IndexBuildSettings settings{db(),
                                      m_context->WorkFolder.IconPath(),
                                      m_context->WorkFolder.MiscPath(),
                                      m_context->DebugMode,
                                      m_thumbSize,
                                      m_thumbnails.get()};
    const IndexBuild build = BuildChangeIndex(settings, mode, key);
    if (!build.AwaitingPictures.isEmpty()) {
        if (mode == ChangeIndexMode::OneFolder)
            m_foldersAwaitingPictures.insert(key);
        else
            m_changesAwaitPictures = true;
    }
    if (build.failed())
        return IndexSend::Failed;
    if (build.Xml.isEmpty())
        return IndexSend::Done;
    // Changes are recorded without waiting for the disk: what the document tells is written to it before the
    // service hears of it.
    db().scalar(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    qint64 version = db().scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    bool withdrawn = false;
    const auto wanted = [&] {
        withdrawn = !stillWanted(build.Commit, version);
        return !withdrawn;
    };
    // A file the document carries new that goes meanwhile is no file the service never heard of.
    for (const DescribedFile& file : build.Commit.Files) {
        if (file.Flags.New)
            m_carried.insert(file.Key);
    }
    const auto landed = qScopeGuard([this] { m_carried.clear(); });
    // Changes whose document did not reach the service stay pending for the next one.
    QString error;
    if (m_conn->SendIndexUpdate(build.Xml, wanted) && CommitContentIndex(db(), build.Commit, error))
        return IndexSend::Done;
    return withdrawn ? IndexSend::Withdrawn : IndexSend::Failed;
}

bool Detector::stillWanted(const ContentIndexCommit& commit, qint64& dataVersion) {
    // Only another program's writes can make it stale: this one's own later changes are described by the
    // next document.
    const qint64 now = db().scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
    if (now == dataVersion)
        return true;
    Outbox outbox(db());
    const bool kept =
        std::any_of(commit.Folders.cbegin(), commit.Folders.cend(),
                    [&](const DescribedFolder& folder) { return !outbox.Waiting(folder.Key).empty(); });
    if (kept || !StillDescribes(db(), commit))
        return false;
    dataVersion = now;
    return true;
}

OutboxDelivery Detector::keptDelivery() {
    OutboxDelivery delivery(*m_conn, db(), OutboxDelivery::Tries::Burst);
    delivery.setTurns([this](qint64 key) { return m_refusals->turnOf(key); });
    return delivery;
}

void Detector::SendFolderIndex(qint32 key) {
    // What the wizard kept of the folder goes before the folder's new index; while it is held back, the
    // index waits for it.
    m_refusals->note(keptDelivery().Deliver(key));
    m_owedFolderIndexes.insert(key);
    sendOwedFolderIndexes();
}

bool Detector::sendOwedFolderIndexes() {
    bool failed = false;
    for (const qint32 key : QSet<qint32>(m_owedFolderIndexes)) {
        if (!Outbox(db()).Waiting(key).empty())
            continue;
        const IndexSend sent = SendContentIndex(ChangeIndexMode::OneFolder, key);
        if (sent == IndexSend::Done)
            m_owedFolderIndexes.remove(key);
        failed = failed || sent == IndexSend::Failed;
    }
    // A held-back folder's index goes at the send after its entry's.
    if (!m_owedFolderIndexes.isEmpty() && !m_tmrSendData.isActive())
        RestartSendTimer();
    return !failed;
}

void Detector::RestartSendTimer() {
    startSendTimer(m_schedule.changed());
}

void Detector::startSendTimer(std::chrono::milliseconds delay) {
    m_tmrSendData.start(int(delay.count()));
}

void Detector::picturesMade() {
    if (!m_conn || (!m_changesAwaitPictures && m_foldersAwaitingPictures.isEmpty()))
        return;
    if (m_paused) {
        // What waited goes once the detector resumes.
        QTimer::singleShot(RestIntervalMs, this, &Detector::picturesMade);
        return;
    }
    if (std::exchange(m_changesAwaitPictures, false) &&
        (!m_tmrSendData.isActive() || m_tmrSendData.remainingTime() > CheckIntervalMs))
        m_tmrSendData.start(CheckIntervalMs);
    const QList<qint32> folders = std::exchange(m_foldersAwaitingPictures, {}).values();
    for (const qint32 key : folders) {
        whenIdle([this, key] {
            if (m_conn)
                SendFolderIndex(key);
        });
    }
}

} // namespace brv
