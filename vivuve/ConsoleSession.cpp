/*
 * Builds the console's service wrapper and retries the login until the service accepts it or the
 * login time runs out. It then opens a session whose key pages and requests use. The constructor
 * only stores settings, and LoginAndOpenSession creates the wrapper. RenewAfter, SessionForPage
 * and SessionKey depend on m_opened, which is set only once a session key came back. Close, also
 * run by the destructor, sends a close only while the wrapper reports an open session, then drops
 * the wrapper.
 */
#include "ConsoleSession.h"

#include "BRV_Tx_ID_Common.h"
#include "Prompter.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace brv {

ConsoleSession::ConsoleSession(DbConnection& db, QString gatewayUrl, bool debugMode)
    : m_db(db), m_gatewayUrl(std::move(gatewayUrl)), m_debugMode(debugMode) {}

ConsoleSession::~ConsoleSession() {
    Close();
}

void ConsoleSession::setLoginRetry(std::chrono::milliseconds time, std::chrono::milliseconds pause) {
    m_loginTime = time;
    m_loginPause = pause;
}

void ConsoleSession::setSessionRetry(std::chrono::milliseconds time, std::chrono::milliseconds pause) {
    m_sessionTime = time;
    m_sessionPause = pause;
}

int ConsoleSession::LoginAndOpenSession() {
    // Each call makes a fresh wrapper. The session retry times are handed to it here, before
    // InitSession uses them.
    m_connect = std::make_unique<cConnect>(cConnect::Style::Console());
    m_connect->setSessionRetry(m_sessionTime, m_sessionPause);
    const ClientIdentity identity = LoadClientIdentity();
    m_connect->ClientGUID = identity.ClientGUID;
    m_connect->ClientMachineName = identity.ClientMachineName;
    m_connect->GatewayURL = m_gatewayUrl;
    m_connect->DebugMode = m_debugMode;

    // A refused login is asked again after a pause, so a service that answers at once is not flooded.
    const QDeadlineTimer deadline(m_loginTime);
    qint32 login = 0;
    for (;;) {
        m_connect->GetLoginInfo(m_db);
        login = m_connect->CheckLogin();
        if (login == 1 || deadline.hasExpired())
            break;
        // A local event loop keeps the window and timers working during the pause instead of
        // blocking the thread.
        QEventLoop loop;
        // The pause is clipped to the time left. With 60 s in all and 1 s pauses, a try at 59.6 s
        // waits only 0.4 s, tries once more and then stops at the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        QTimer::singleShot(std::min(m_loginPause, left), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (login != 1) {
        Prompter::current().message(
            QStringLiteral("The Brisvane Netcaster Control can not connect the Internet.\r\n"
                           "Please check your connection and try again."),
            Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("No Connection"));
        return 1;
    }
    m_connect->InitSession();
    // A zero key means InitSession opened nothing, so m_opened stays false and SessionKey keeps
    // answering 0.
    if (m_connect->SessionKey == 0)
        return 1;
    m_opened = true;
    return 0;
}

bool ConsoleSession::RenewAfter(const cResponse& refusal) {
    if (!m_opened)
        return false;
    if (!NamesSessionInvalid(refusal))
        m_connect->CloseSession();
    return m_connect->RenewSession();
}

qint32 ConsoleSession::SessionForPage() {
    // This only happens after a successful login, where a zero key means an earlier renewal found
    // no session.
    if (m_opened && m_connect->SessionKey == 0)
        m_connect->RenewSession();
    return SessionKey();
}

// The reader's own failures (no answer, no reply document) hold the whole answer text as their one value;
// an error the service wrote is one value inside its reply document.
bool ConsoleSession::RefusedByService(const cResponse& reply) {
    return NamesSessionInvalid(reply) ||
           std::any_of(reply.Errors.cbegin(), reply.Errors.cend(),
                       [&reply](const cReponseElement& error) { return error.Value != reply.xml; });
}

void ConsoleSession::Close() {
    if (m_connect && m_connect->Status == SessionOpen)
        m_connect->CloseSession();
    m_connect.reset();
}

} // namespace brv
