#pragma once

#include "GatewayExchange.h"
#include "TrayContext.h"
#include "cResponse.h"

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace brv {

// The tray program's own pages of the service: its session, the login check, the account creation, the
// version check and the approval probe, and the pages it opens in the browser. Each call is one exchange that
// lets the program's events run while it waits. Passwords travel form-encoded in bodies and addresses and
// are never logged.
class ServicePages {
public:
    // How an account creation ended.
    enum class AccountOutcome {
        Created,
        AddressTaken, // the service knows the address already (answer 2)
        Refused,      // the service answered with another error
        Unreachable,  // the request could not be sent or its answer read
    };
    struct AccountAnswer {
        AccountOutcome outcome = AccountOutcome::Unreachable;
        int value = 0;
        // The service's own words for a refusal.
        QString reason;
    };

    // What the version check found.
    enum class UpdateCheck {
        Silent,   // no answer, an error, or nothing to do
        Current,  // the running version is the newest
        Opened,   // an update page was opened (UPGTYPE 1)
        Optional, // an optional update was offered (UPGTYPE 2): UpdateAvailable is set
        Required, // a required update (UPGTYPE 3): the program must end
    };

    static constexpr std::chrono::milliseconds DefaultConnectTime{120'000};
    static constexpr std::chrono::milliseconds DefaultRetryPause{1'000};

    explicit ServicePages(TrayContext& context);

    // Above 0 when the service opened the session.
    int MakeSession();
    // Tries MakeSession until it opens or the connect time is up, pausing between tries with events running;
    // then calls the no-connection handler (the warning window) and answers false.
    bool ConnectToServer();
    int KillSession();
    // 1 accepted; 2 or -2 a wrong address and password; 0 when the page could not be reached.
    int VerifyLogin(const QString& email, const QString& password);
    // birthDate is "MM/DD/YYYY"; sex "M", "F" or empty. Pages the service names in its answer are opened.
    AccountAnswer CreateAccount(const QString& email, const QString& password, const QString& firstName,
                                const QString& lastName, const QString& sex, const QString& birthDate);
    UpdateCheck CheckForUpdates(bool announce);
    // 1 when a is newer, 2 when older, 0 when the first three numbers are equal.
    static int CompareVersions(const QString& a, const QString& b);
    // Above 0 once the account is approved.
    int CheckApproval(const QString& email, const QString& password, const QString& computerName,
                      const QString& clientId);
    void OpenWelcomePage();
    // Opens an http or https address in the browser; anything else is refused.
    static bool OpenUrl(const QString& url);

    // The running program's version, "major.minor.revision".
    void setOwnVersion(const QString& version) { m_ownVersion = version; }
    void setTimeLimit(std::chrono::milliseconds limit) { m_exchange.setTimeLimit(limit); }
    void setConnectTime(std::chrono::milliseconds time, std::chrono::milliseconds pause);
    void setNoConnectionHandler(std::function<void()> handler) { m_noConnection = std::move(handler); }

private:
    // The answer document, or nothing when the request failed on the wire.
    std::optional<cResponse> get(const QString& url);
    std::optional<cResponse> post(const QString& url, const QString& body);
    static std::optional<cResponse> read(const GatewayExchange::Result& result);
    QString page(const char* path) const;

    TrayContext& m_context;
    GatewayExchange m_exchange;
    QString m_ownVersion;
    std::chrono::milliseconds m_connectTime = DefaultConnectTime;
    std::chrono::milliseconds m_retryPause = DefaultRetryPause;
    std::function<void()> m_noConnection;
};

// The two ways of taking a whole number from an answer.
// The last error's value when there are errors, else the last value; 0 without elements.
int ErrorOrValue(const cResponse& response);
// 0 when there are errors, else the last value (0 without elements).
int ValueUnlessError(const cResponse& response);

} // namespace brv
