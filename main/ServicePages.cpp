/*
 * Runs the tray program's requests to the service pages through one GatewayExchange and reduces
 * each answer to a number or an outcome. get and post load an answered body into a cResponse and
 * give nothing when no answer came. ErrorOrValue and ValueUnlessError then take the last error or
 * element value. ConnectToServer retries MakeSession until a deadline. CreateAccount and
 * CheckForUpdates also read named elements and may open pages in the browser or ask the user
 * through the current Prompter.
 */
#include "ServicePages.h"

#include "GatewayProtocol.h"
#include "Prompter.h"
#include "UrlOpener.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <array>

namespace brv {

namespace {

// " 12 " gives 12. "abc", "" and "1.5" all give 0, so unreadable values look the same as a zero
// answer.
int wholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// A nested event loop ended by a single-shot timer: the caller waits the given time while the
// program's timers, sockets and windows keep being served.
void letEventsRun(std::chrono::milliseconds time) {
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// The three numbers of a dotted version; missing or unreadable parts count as 0.
std::array<int, 3> versionParts(const QString& version) {
    const QStringList parts = version.split(QLatin1Char('.'));
    // value() gives an empty string past the end. For example "2.5" gives {2,5,0} and "2.x.1"
    // gives {2,0,1}.
    return {wholeNumber(parts.value(0)), wholeNumber(parts.value(1)), wholeNumber(parts.value(2))};
}

} // namespace

int ErrorOrValue(const cResponse& response) {
    if (!response.Errors.isEmpty())
        return wholeNumber(response.Errors.last().Value);
    return response.Elements.isEmpty() ? 0 : wholeNumber(response.Elements.last().Value);
}

int ValueUnlessError(const cResponse& response) {
    if (!response.Errors.isEmpty() || response.Elements.isEmpty())
        return 0;
    return wholeNumber(response.Elements.last().Value);
}

ServicePages::ServicePages(TrayContext& context)
    : m_context(context), m_ownVersion(QStringLiteral(BRV_VERSION)) {}

void ServicePages::setConnectTime(std::chrono::milliseconds time, std::chrono::milliseconds pause) {
    m_connectTime = time;
    m_retryPause = pause;
}

QString ServicePages::page(const char* path) const {
    return m_context.Settings.WebBase + QLatin1String(path);
}

std::optional<cResponse> ServicePages::read(const GatewayExchange::Result& result) {
    if (result.outcome != GatewayExchange::Outcome::Answered)
        return std::nullopt;
    cResponse response;
    response.Load(result.body);
    return response;
}

std::optional<cResponse> ServicePages::get(const QString& url) {
    return read(m_exchange.get(url));
}

std::optional<cResponse> ServicePages::post(const QString& url, const QString& body) {
    return read(m_exchange.postForm(url, body));
}

int ServicePages::MakeSession() {
    const auto response =
        get(MakeSessionUrl(m_context.Settings.WebBase, TimerText(), m_context.Identity.ClientGUID));
    // No answer and an error answer both come out as 0, so callers can only test for above 0.
    return response ? ValueUnlessError(*response) : 0;
}

bool ServicePages::ConnectToServer() {
    const QDeadlineTimer deadline(m_connectTime);
    for (;;) {
        // With under a second left, no further try starts, and the no-connection handler below
        // still runs.
        if (deadline.remainingTime() < 1000)
            break;
        if (MakeSession() > 0)
            return true;
        // A service that refuses at once would otherwise be asked again and again without a break.
        letEventsRun(std::min(m_retryPause, std::chrono::milliseconds(deadline.remainingTime())));
    }
    if (m_noConnection)
        m_noConnection();
    return false;
}

int ServicePages::KillSession() {
    const GatewayExchange::Result result = m_exchange.get(
        KillSessionUrl(m_context.Settings.WebBase, TimerText(), m_context.Identity.ClientGUID));
    // An unanswered request or an empty body gives 0 before loading; past this check, read always
    // yields a response.
    if (result.outcome != GatewayExchange::Outcome::Answered || result.body.isEmpty())
        return 0;
    const auto response = read(result);
    return ErrorOrValue(*response);
}

int ServicePages::VerifyLogin(const QString& email, const QString& password) {
    const auto response =
        post(CheckLoginUrl(m_context.Settings.WebBase, TimerText()), CheckLoginBody(email, password));
    // ErrorOrValue lets an error code such as 2 or -2 come through as the result.
    return response ? ErrorOrValue(*response) : 0;
}

ServicePages::AccountAnswer ServicePages::CreateAccount(const QString& email, const QString& password,
                                                        const QString& firstName, const QString& lastName,
                                                        const QString& sex, const QString& birthDate) {
    // "07/04/1990" parses. Any other shape gives an invalid QDate, which is still handed to
    // CreateAccountBody.
    const QDate dob = QDate::fromString(birthDate.trimmed(), QStringLiteral("MM/dd/yyyy"));
    const auto response = post(CreateAccountUrl(m_context.Settings.WebBase, TimerText()),
                               CreateAccountBody(email, password, firstName, lastName, sex, dob));
    AccountAnswer answer;
    // No answer, or one with neither errors nor elements, keeps the default Unreachable with value
    // 0.
    if (!response || (response->Errors.isEmpty() && response->Elements.isEmpty()))
        return answer;
    answer.value = ErrorOrValue(*response);
    if (!response->Errors.isEmpty()) {
        // Error value 2 means AddressTaken and any other error means Refused, with the last
        // error's text as the reason.
        answer.outcome = answer.value == 2 ? AccountOutcome::AddressTaken : AccountOutcome::Refused;
        answer.reason = response->Errors.last().Value;
        return answer;
    }
    for (const cReponseElement& element : response->Elements) {
        const qsizetype bar = element.Name.indexOf(QLatin1Char('|'));
        if (bar >= 0)
            OpenUrl(element.Name.mid(bar + 1).section(QLatin1Char('|'), 0, 0) + QStringLiteral("?id=") +
                    m_context.Identity.ClientGUID.trimmed());
    }
    // Without errors the last element's value still decides: 2 gives AddressTaken, anything else
    // Created, and only then are the credentials kept in the context.
    answer.outcome = answer.value == 2 ? AccountOutcome::AddressTaken : AccountOutcome::Created;
    if (answer.outcome == AccountOutcome::Created) {
        m_context.AccountEmail = email;
        m_context.AccountPassword = password;
    }
    return answer;
}

ServicePages::UpdateCheck ServicePages::CheckForUpdates(bool announce) {
    // A post without a body, and so without a content type.
    const auto response = read(m_exchange.post(
        CheckVersionUrl(m_context.Settings.WebBase, m_context.Identity.ClientGUID,
                        QString::number(m_context.Settings.OriginCode), m_ownVersion, TimerText())));
    if (!response || !response->Errors.isEmpty())
        return UpdateCheck::Silent;
    QString newest, kind, redirect;
    for (const cReponseElement& element : response->Elements) {
        // Names are trimmed and upper-cased before comparing; a repeated name keeps its last
        // value.
        const QString name = element.Name.trimmed().toUpper();
        if (name == QLatin1String("UPGVERSION"))
            newest = element.Value;
        else if (name == QLatin1String("UPGTYPE"))
            kind = element.Value;
        else if (name == QLatin1String("UPGREDIRECT"))
            redirect = element.Value.trimmed();
    }
    // Only a newer version continues; equal, older or unreadable versions (read as 0.0.0) count as
    // current. For example, newest "1.4.0" against own "1.3.9" compares 1=1, then 4>3, giving 1.
    if (CompareVersions(newest, m_ownVersion) != 1) {
        if (!announce)
            return UpdateCheck::Silent;
        Prompter::current().message(
            QStringLiteral("You are using the most current version of the Transmitter"), Prompter::OkOnly,
            Prompter::Information, QStringLiteral("Program Current"));
        return UpdateCheck::Current;
    }
    // An update without an address, or an UPGTYPE other than 1, 2 or 3, ends silently.
    if (redirect.isEmpty())
        return UpdateCheck::Silent;
    if (kind == QLatin1String("1")) {
        OpenUrl(redirect);
        return UpdateCheck::Opened;
    }
    if (kind == QLatin1String("2")) {
        OpenUrl(redirect);
        m_context.UpdateAvailable = true;
        return UpdateCheck::Optional;
    }
    if (kind == QLatin1String("3")) {
        const Prompter::Answer answer = Prompter::current().message(
            QStringLiteral("There is a required update available for the Brisvane Transmitter.\n"
                           "You must install this upgrade to continue. Do you want to install it?"),
            Prompter::YesNo, Prompter::Exclamation, QStringLiteral("REQUIRED UPDATE AVAILABLE"));
        if (answer == Prompter::Yes)
            OpenUrl(redirect);
        // Required is answered whether the user said yes or no.
        return UpdateCheck::Required;
    }
    return UpdateCheck::Silent;
}

int ServicePages::CompareVersions(const QString& a, const QString& b) {
    const auto first = versionParts(a);
    const auto second = versionParts(b);
    // The first differing part decides; for example, "2.0.0" against "1.9.9" gives 1 at the first
    // part.
    for (size_t i = 0; i < first.size(); ++i) {
        if (first[i] > second[i])
            return 1;
        if (first[i] < second[i])
            return 2;
    }
    return 0;
}

int ServicePages::CheckApproval(const QString& email, const QString& password, const QString& computerName,
                                const QString& clientId) {
    const auto response = get(
        ApprovalCheckUrl(m_context.Settings.GatewayUrl, email, password, clientId, computerName, TmrNow()));
    return response ? ValueUnlessError(*response) : 0;
}

void ServicePages::OpenWelcomePage() {
    OpenUrl(page("/redir/welcomeredir.asp"));
}

bool ServicePages::OpenUrl(const QString& url) {
    // Surrounding whitespace is trimmed before parsing; the result is what UrlOpener::open
    // answers.
    return UrlOpener::open(QUrl(url.trimmed()));
}

} // namespace brv
