#include "OutboxSender.h"

#include "Backoff.h"
#include "BusService.h"
#include "OutboxDelivery.h"
#include "SteadyClock.h"
#include "WizardProgram.h"
#include "cConnect.h"
#include "store/DbConnection.h"
#include "store/Outbox.h"
#include "store/WizardHolds.h"

#include <algorithm>

namespace brv {

using namespace std::chrono_literals;

namespace {

// The detector delivers what the wizard lets go of; told of an entry, it looks at the outbox at once.
void tellDetector() {
    BusService::tell(QStringLiteral("brv_tx_detect.command"), QStringLiteral("OutboxChanged"));
}

// How a service may answer a request in a session it no longer knows, after a restart, say.
bool sessionGone(const cConnect& connect) {
    return std::any_of(connect.Errors.cbegin(), connect.Errors.cend(), [](const cCommError& error) {
        return error.Description.contains(QLatin1String("Invalid session"), Qt::CaseInsensitive);
    });
}

} // namespace

OutboxSender::OutboxSender(cConnect& connect, DbConnection& db, std::chrono::milliseconds limit)
    : m_connect(connect), m_db(db), m_limit(limit), m_elapsed(SteadyClock()) {
    m_wait = &WizardProgram::LetEventsRun;
}

void OutboxSender::setClock(Clock elapsed, Pause pause) {
    m_elapsed = std::move(elapsed);
    m_wait = std::move(pause);
}

bool OutboxSender::SendDocument(qint32 folderKey, const IndexBuild& build) {
    if (build.failed() || build.Xml.isEmpty()) {
        m_connect.AddError(0, build.Error);
        leaveToDetector(folderKey);
        return false;
    }
    QString error;
    const qint64 key = Outbox(m_db).KeepDocument(folderKey, build.Xml, build.Commit, error);
    if (key != 0)
        return DeliverKept(folderKey, key);
    m_connect.AddError(0, error);
    return sendUnkept(folderKey, build);
}

bool OutboxSender::DeliverKept(qint32 folderKey, qint64 key) {
    // Should this program end before it lets go, the detector finds the entry free as soon as it is.
    tellDetector();
    OutboxDelivery delivery(m_connect, m_db, OutboxDelivery::Tries::One);
    Outbox outbox(m_db);
    const bool delivered = paced([&] {
        const OutboxDelivery::Round round = delivery.Deliver(folderKey, key);
        if (!outbox.Contains(key))
            return Try::Delivered;
        if (round.NoAnswer)
            return Try::NoAnswer;
        return round.Refused ? Try::Refused : Try::HeldElsewhere;
    });
    // From now on the detector delivers it.
    if (!delivered) {
        outbox.Release(key);
        tellDetector();
    }
    return delivered;
}

void OutboxSender::leaveToDetector(qint32 folderKey) {
    WizardHolds(m_db).Release(folderKey);
}

bool OutboxSender::sendUnkept(qint32 folderKey, const IndexBuild& build) {
    const bool delivered = paced([&] {
        switch (m_connect.TryIndexUpdate(build.Xml)) {
        case SendOutcome::Delivered:
            return Try::Delivered;
        case SendOutcome::Refused:
            return Try::Refused;
        case SendOutcome::NoAnswer:
            break;
        }
        return Try::NoAnswer;
    });
    QString error;
    if (delivered && !CommitContentIndex(m_db, build.Commit, error))
        m_connect.AddError(0, error);
    if (!delivered)
        leaveToDetector(folderKey);
    return delivered;
}

bool OutboxSender::paced(const std::function<Try()>& attempt) {
    int failures = 0;
    bool renewedOnAnswer = false;
    bool justRenewed = false;
    for (;;) {
        const std::chrono::milliseconds left = m_limit - m_elapsed();
        if (left < 1s)
            return false;
        const Try outcome = attempt();
        if (outcome == Try::Delivered)
            return true;
        if (outcome == Try::HeldElsewhere) {
            m_wait(std::min(HeldPause, left));
            continue;
        }
        // A service that answers but refuses may have forgotten the session: a new one is tried at once, on
        // the first such answer and whenever the answer says so, never twice in a row.
        if (outcome == Try::Refused && !justRenewed && (!renewedOnAnswer || sessionGone(m_connect))) {
            renewedOnAnswer = true;
            justRenewed = true;
            if (m_connect.RenewSession())
                continue;
        }
        justRenewed = false;
        m_wait(std::clamp(m_limit - m_elapsed(), 0ms, Backoff::after(++failures)));
    }
}

} // namespace brv
