#include "IndexSender.h"

#include "ContentIndexCommit.h"
#include "WizardProgram.h"
#include "cConnect.h"

#include <QElapsedTimer>
#include <algorithm>
#include <memory>

namespace brv {

using namespace std::chrono_literals;

namespace {

// How the service answers a request in a session it no longer knows, after a restart, say.
bool sessionGone(const cConnect& connect) {
    return std::any_of(connect.Errors.cbegin(), connect.Errors.cend(), [](const cCommError& error) {
        return error.Description.contains(QLatin1String("Invalid session"), Qt::CaseInsensitive);
    });
}

} // namespace

IndexSender::IndexSender(cConnect& connect, DbConnection& db, std::chrono::milliseconds limit,
                         std::chrono::milliseconds pause)
    : m_connect(connect), m_db(db), m_limit(limit), m_pause(pause) {
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_elapsed = [started] { return std::chrono::milliseconds(started->elapsed()); };
    m_wait = &WizardProgram::LetEventsRun;
}

void IndexSender::setClock(Clock elapsed, Pause pause) {
    m_elapsed = std::move(elapsed);
    m_wait = std::move(pause);
}

bool IndexSender::Send(const IndexBuild& build) {
    if (build.failed() || build.Xml.isEmpty())
        return false;
    bool renewed = false;
    for (;;) {
        const std::chrono::milliseconds left = m_limit - m_elapsed();
        if (left < 1s)
            return false;
        if (m_connect.SendIndexUpdate(build.Xml))
            break;
        // Once in a row: a service that forgets every new session too is asked no faster than any other.
        if (!renewed && sessionGone(m_connect) && m_connect.RenewSession()) {
            renewed = true;
            continue;
        }
        renewed = false;
        // A service that refuses at once would otherwise be asked again without end, a processor kept busy.
        m_wait(std::min(m_pause, m_limit - m_elapsed()));
    }
    QString error;
    if (!CommitContentIndex(m_db, build.Commit, error))
        m_connect.AddError(0, error);
    return true;
}

} // namespace brv
