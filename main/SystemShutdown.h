#pragma once

#include <QList>
#include <functional>

namespace brv {

class DbConnection;
class ServerClient;

// The end of the whole system, in order: each server is asked to quit and given a bounded time to let its bus
// name go (the responder ends its transmitters and both close their sessions on their own), then whatever
// of the system still runs is ended: the processes in RunningPIDs and the servers that did not stop. Only
// processes of our own program files are ever ended.
class SystemShutdown {
public:
    static constexpr int QuitWaitMs = 15'000;

    struct Servers {
        ServerClient* responder = nullptr;
        ServerClient* detector = nullptr;
        ServerClient* bubble = nullptr;
    };

    SystemShutdown(Servers servers, DbConnection* conn) : m_servers(servers), m_conn(conn) {}

    // The tray program's own service session, closed after the servers were told to quit.
    void setCloseSession(std::function<void()> close) { m_closeSession = std::move(close); }
    // The tray program's other windows.
    void setCloseWindows(std::function<void()> close) { m_closeWindows = std::move(close); }
    void setQuitWait(int ms) { m_quitWaitMs = ms; }

    // Returns when every server has gone or was ended. The number of processes ended by force.
    int Run();

private:
    QList<ServerClient*> servers() const;

    Servers m_servers;
    DbConnection* m_conn;
    std::function<void()> m_closeSession;
    std::function<void()> m_closeWindows;
    int m_quitWaitMs = QuitWaitMs;
};

// Lets this program's events run until none of the servers holds its bus name, or the time is up. True when
// all have gone.
bool WaitUntilGone(const QList<ServerClient*>& servers, int timeoutMs);

} // namespace brv
