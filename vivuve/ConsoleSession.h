#pragma once

#include "cConnect.h"

#include <QString>
#include <chrono>
#include <memory>

namespace brv {

class DbConnection;

// The console's own service session: the account checked with the service, then a session opened, through
// which the channels' titles are asked for. Closed at the console's end only when it opened.
class ConsoleSession {
public:
    ConsoleSession(DbConnection& db, QString gatewayUrl, bool debugMode);
    ~ConsoleSession();

    // 0 when a session is open; 1 when not (the user has been told).
    int LoginAndOpenSession();
    // Closes an open session; sends nothing when none opened.
    void Close();

    // The wrapper; null before LoginAndOpenSession.
    cConnect* connect() const { return m_connect.get(); }
    qint32 SessionKey() const { return m_sessionKey; }

    // How long the login is retried and the pause between two tries; tests shorten them.
    void setLoginRetry(std::chrono::milliseconds time, std::chrono::milliseconds pause);
    // How long InitSession keeps trying; tests shorten it.
    void setSessionRetry(std::chrono::milliseconds time, std::chrono::milliseconds pause);

private:
    DbConnection& m_db;
    QString m_gatewayUrl;
    bool m_debugMode;
    std::unique_ptr<cConnect> m_connect;
    qint32 m_sessionKey = 0;
    std::chrono::milliseconds m_loginTime{60'000};
    std::chrono::milliseconds m_loginPause{1'000};
    std::chrono::milliseconds m_sessionTime = cConnect::DefaultSessionTime;
    std::chrono::milliseconds m_sessionPause = cConnect::DefaultSessionPause;
};

} // namespace brv
