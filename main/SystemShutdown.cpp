/*
 * Shuts the whole system down in a fixed order: it reads each server's pid, cleans read unsaved
 * messages, asks each ready server to Quit, runs the session and window closers, and waits up to
 * m_quitWaitMs for the bus names to go. It then ends the registered processes and every recorded
 * pid other than this program's own.
 */
#include "SystemShutdown.h"

#include "ProgramControl.h"
#include "ServerClient.h"
#include "cTxMessageList.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace brv {

bool WaitUntilGone(const QList<ServerClient*>& servers, int timeoutMs) {
    const auto allGone = [&servers] {
        // A server counts as gone once isReady is false.
        return std::none_of(servers.cbegin(), servers.cend(), [](ServerClient* s) { return s->isReady(); });
    };
    // Nothing is ready, so no event loop is needed.
    if (allGone())
        return true;
    QEventLoop loop;
    for (ServerClient* server : servers)
        QObject::connect(server, &ServerClient::stateChanged, &loop, [&] {
            if (allGone())
                loop.quit();
        });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Checked again because the timeout also quits the loop.
    return allGone();
}

QList<ServerClient*> SystemShutdown::servers() const {
    QList<ServerClient*> list;
    for (ServerClient* server : {m_servers.responder, m_servers.detector, m_servers.bubble}) {
        if (server)
            list << server;
    }
    return list;
}

int SystemShutdown::Run() {
    // Read while the servers still answer: a server that does not stop in time is ended by its id.
    QList<qint64> pids;
    // Read before Quit, while the servers can still report their ids.
    for (ServerClient* server : servers())
        pids << server->pid();
    if (m_conn)
        cTxMessageList(*m_conn).Clean();
    for (ServerClient* server : servers()) {
        if (server->isReady())
            server->invoke(QStringLiteral("Quit"), {}, ServerClient::CallTimeoutMs);
    }
    if (m_closeSession)
        m_closeSession();
    if (m_closeWindows)
        m_closeWindows();
    WaitUntilGone(servers(), m_quitWaitMs);
    int ended = m_conn ? KillRegisteredProcesses(*m_conn) : 0;
    for (const qint64 pid : pids) {
        // Pids of 0 or below are skipped, and so is this program's own id, so Run never ends
        // itself.
        if (pid > 0 && pid != QCoreApplication::applicationPid())
            ended += KillProcess(pid);
    }
    return ended;
}

} // namespace brv
