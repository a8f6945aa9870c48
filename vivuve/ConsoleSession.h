#pragma once

#include "cConnect.h"

#include <QString>
#include <chrono>
#include <memory>

namespace brv {

class DbConnection;

// The console's own service session: the account checked with the service, then a session opened, through
// which the channels' titles are asked for. A session the service refuses later is renewed in place. Closed
// at the console's end only when one is open.
class ConsoleSession {
public:
    ConsoleSession(DbConnection& db, QString gatewayUrl, bool debugMode);
    ~ConsoleSession();

    // 0 when a session is open; 1 when not (the user has been told).
    int LoginAndOpenSession();
    // After the service refused a request in the console's session: one try at a new session in its place,
    // without a word to the user. The session held is closed first unless the service named it invalid, so
    // one it still knows is not left open there. Nothing is tried before the login opened a session. True
    // when a new session is open.
    bool RenewAfter(const cResponse& refusal);
    // The key of a session for a page of the service: when the login opened one but none is left, one try at
    // a new one first. 0 when none is open.
    qint32 SessionForPage();
    // Closes an open session; sends nothing when none opened.
    void Close();

    // Whether the reply is the service's own refusal of the request: a reply document that carries errors,
    // or any answer that names the session invalid. A failed exchange or a page that is no reply document
    // is not: the service may not even have seen the request.
    static bool RefusedByService(const cResponse& reply);

    // The wrapper; null before LoginAndOpenSession.
    cConnect* connect() const { return m_connect.get(); }
    // The key of the session the console holds, renewed by the wrapper as it goes; 0 before the login opened
    // one and while a renewal found none.
    qint32 SessionKey() const { return m_opened ? m_connect->SessionKey : 0; }

    // How long the login is retried and the pause between two tries; tests shorten them.
    void setLoginRetry(std::chrono::milliseconds time, std::chrono::milliseconds pause);
    // How long InitSession keeps trying; tests shorten it.
    void setSessionRetry(std::chrono::milliseconds time, std::chrono::milliseconds pause);

private:
    DbConnection& m_db;
    QString m_gatewayUrl;
    bool m_debugMode;
    std::unique_ptr<cConnect> m_connect;
    bool m_opened = false;
    std::chrono::milliseconds m_loginTime{60'000};
    std::chrono::milliseconds m_loginPause{1'000};
    std::chrono::milliseconds m_sessionTime = cConnect::DefaultSessionTime;
    std::chrono::milliseconds m_sessionPause = cConnect::DefaultSessionPause;
};

} // namespace brv
