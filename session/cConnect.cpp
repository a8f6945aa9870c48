#include "cConnect.h"

#include "CredentialStore.h"
#include "EventLoopWait.h"
#include "Prompter.h"
#include "Registry.h"
#include "RetryPause.h"
#include "ScopedFlag.h"
#include "store/DbConnection.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>
#include <algorithm>
#include <utility>

namespace brv {

namespace {

using namespace std::chrono_literals;

constexpr int kSendTries = 100;

const QString kWizardInstallUser = QStringLiteral("BRV_INSTALL");
const QString kDetectorInstallUser = QStringLiteral("INSTALL");

bool isInstallUser(const QString& userName) {
    const QString name = userName.trimmed().toUpper();
    return name == kWizardInstallUser || name == kDetectorInstallUser;
}

// Passwords live in the credential store; the placeholder users of a new installation share the machine's
// install password.
QString accountPassword(const QString& userName) {
    if (isInstallUser(userName))
        return ReadSetting(RegRoot::LocalMachine, QStringLiteral("InstallPassword")).toString();
    return CredentialStore::readPassword(userName).value_or(QString());
}

} // namespace

cConnect::Style cConnect::Style::Wizard() {
    return {};
}

cConnect::Style cConnect::Style::Console() {
    Style style;
    style.ChannelQuery = ChannelInfoQuery::TitleOnly;
    return style;
}

cConnect::Style cConnect::Style::Detector() {
    Style style;
    style.Source = LogSourceDetector;
    style.SessionOpening = Opening::SingleTry;
    style.PassInterval = true;
    style.RetryRecording = Recording::LastTryOnly;
    style.AddInstallUser = true;
    return style;
}

// The responder opens its session as the detector does, but records as the transfer components.
cConnect::Style cConnect::Style::Responder() {
    Style style = Detector();
    style.Source = LogSourceTransfer;
    style.MarksWaitForSession = true;
    return style;
}

// The file transmitter's wrapper is the responder's, but a transmitter ends with its job: a mark it could
// not send is left to the responder, which lives on.
cConnect::Style cConnect::Style::Transmitter() {
    Style style = Responder();
    style.MarksWaitForSession = false;
    return style;
}

cConnect::cConnect(const Style& style) : m_style(style) {}

void cConnect::setSessionRetry(std::chrono::milliseconds time, std::chrono::milliseconds pause) {
    m_sessionTime = time;
    m_sessionPause = pause;
}

void cConnect::GetChannelInfo(qint32 /*nUserKey*/, qint32 nFolderKey) {
    const int stamp = TmrNow();
    askInfo([&](qint32 key) {
        return GetChannelInfoUrl(GatewayURL, m_style.ChannelQuery, UserName, key, nFolderKey, stamp);
    });
}

void cConnect::GetFileInfo(qint32 /*nUserKey*/, qint32 nFolderKey, qint32 nFileKey) {
    const int stamp = TmrNow();
    askInfo(
        [&](qint32 key) { return GetFileInfoUrl(GatewayURL, UserName, key, nFolderKey, nFileKey, stamp); });
}

void cConnect::askInfo(const SessionUrl& url) {
    const ScopedFlag busy(InUse);
    Response = sendInSession(url, QString());
    if (!Response.Errors.isEmpty())
        AddError(CommErrInfoReply, Response.xml);
}

// The stamp and body are made once, so every try carries the same request stamp.
bool cConnect::SendIndexUpdate(const QString& cXML, const StillWanted& wanted) {
    if (InUse)
        return false;
    const ScopedFlag busy(InUse);
    const int stamp = TmrNow();
    return SendWithRetries([&](qint32 key) { return SendIndexUpdateUrl(GatewayURL, key, stamp); },
                           ContentBody(cXML), CommErrIndexUpdate, QDeadlineTimer(m_sendTime), wanted);
}

bool cConnect::DeleteFolder(qint32 nFolderKey, const StillWanted& wanted) {
    if (InUse)
        return false;
    const ScopedFlag busy(InUse);
    const int stamp = TmrNow();
    return SendWithRetries([&](qint32 key) { return DeleteFolderUrl(GatewayURL, key, nFolderKey, stamp); },
                           QString(), CommErrDeleteFolder, QDeadlineTimer(m_sendTime), wanted);
}

SendOutcome cConnect::TryIndexUpdate(const QString& cXML) {
    const int stamp = TmrNow();
    return tryOnce([&](qint32 key) { return SendIndexUpdateUrl(GatewayURL, key, stamp); }, ContentBody(cXML),
                   CommErrIndexUpdate);
}

SendOutcome cConnect::TryDeleteFolder(qint32 nFolderKey) {
    const int stamp = TmrNow();
    return tryOnce([&](qint32 key) { return DeleteFolderUrl(GatewayURL, key, nFolderKey, stamp); }, QString(),
                   CommErrDeleteFolder);
}

SendOutcome cConnect::tryOnce(const SessionUrl& url, const QString& body, qint32 code) {
    if (InUse)
        return SendOutcome::NoAnswer;
    const ScopedFlag busy(InUse);
    if (m_style.RetryRecording == Style::Recording::EveryTry)
        Errors.clear();
    const cResponse reply = sendInSession(url, body);
    m_lastOutcome = outcomeOf(reply);
    if (m_lastOutcome != SendOutcome::Delivered)
        AddError(code, reply.xml);
    return m_lastOutcome;
}

SendOutcome cConnect::outcomeOf(const cResponse& reply) const {
    if (reply.Errors.isEmpty())
        return SendOutcome::Delivered;
    // Without a session the service said nothing about the request: no session opened for it, or the one it
    // went in was named invalid and none replaced it. The status is the opening's then, or the dead
    // session's.
    if (SessionKey == 0 || Comm.LastStatus == 0)
        return SendOutcome::NoAnswer;
    return SendOutcome::Refused;
}

bool cConnect::SendWithRetries(const SessionUrl& url, const QString& body, qint32 code,
                               QDeadlineTimer deadline, const StillWanted& wanted) {
    const bool recordEveryTry = m_style.RetryRecording == Style::Recording::EveryTry;
    if (recordEveryTry)
        Errors.clear();
    const quint64 cancels = m_cancels;
    const auto over = [&] { return deadline.hasExpired() || m_cancels != cancels || (wanted && !wanted()); };
    QString lastReply;
    for (int failed = 1;; ++failed) {
        const cResponse reply = sendInSession(url, body);
        m_lastOutcome = outcomeOf(reply);
        if (m_lastOutcome == SendOutcome::Delivered)
            return true;
        lastReply = reply.xml;
        if (recordEveryTry)
            AddError(code, lastReply);
        // A try that left no session ends the send as one the service did not answer: the program asks for a
        // new session at its pace, not each try.
        if (failed == kSendTries || SessionKey == 0 || over())
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        RetryPause::wait(std::min(RetryPause::after(failed), left));
        if (over())
            break;
    }
    AddError(code, lastReply);
    return false;
}

cResponse cConnect::sendInSession(const SessionUrl& url, const QString& body) {
    return SendInSession([&](qint32 key) { return Comm.SendToBRV(url(key), body); });
}

cResponse cConnect::SendInSession(const SessionRequest& request) {
    const bool renewedFirst = SessionKey == 0;
    if (renewedFirst && !(m_wantsSession && RenewSession()))
        return noSessionAnswer();
    const qint32 key = SessionKey;
    const cResponse reply = request(key);
    if (!NamesSessionInvalid(reply)) {
        noteKept(key, reply);
        return reply;
    }
    // One new session a request: a service that refuses the new one too is asked for another only by the
    // next request, and none goes in a session it named invalid. A session named invalid before it was kept
    // (OpeningPace) leaves its opening a failed one: the pace holds the new one back until the pause is over.
    const bool renewedMeanwhile = SessionKey != key && SessionKey != 0;
    forgetSession(key);
    if (renewedFirst && !renewedMeanwhile)
        return reply;
    if (!renewedMeanwhile && !RenewSession())
        return reply;
    const qint32 renewed = SessionKey;
    const cResponse again = request(renewed);
    if (NamesSessionInvalid(again))
        forgetSession(renewed);
    else
        noteKept(renewed, again);
    return again;
}

// Only a request the service took shows that it keeps the session, and only once the session has lasted: an
// error of the request itself, or a reply that never came, shows nothing about it.
void cConnect::noteKept(qint32 key, const cResponse& reply) {
    if (key != SessionKey || !reply.Errors.isEmpty() || reply.xml.isEmpty())
        return;
    ++m_servedInSession;
    if (!m_sessionKept)
        m_sessionKept = m_pace->kept();
}

bool cConnect::SessionUsedUp() const {
    return SessionKey != 0 && !m_sessionKept && m_servedByForgotten > 0 &&
           m_servedInSession >= m_servedByForgotten;
}

void cConnect::forgetSession(qint32 key) {
    if (SessionKey != key)
        return;
    m_servedByForgotten = m_servedInSession;
    SessionKey = 0;
    Status = SessionError;
}

// The wrapper's own failure, not a reply document: what a failed opening answered was recorded as the
// opening's error and is no answer to the request.
cResponse cConnect::noSessionAnswer() const {
    cResponse answer;
    answer.Load(QStringLiteral("No session with the service"));
    return answer;
}

void cConnect::Cancel() {
    ++m_cancels;
    InterruptWaits();
}

qint32 cConnect::CheckLogin() {
    if (UserName.toUpper() == kWizardInstallUser)
        return -99;
    const cResponse reply = Comm.SendToBRV(CheckLoginUrl(ServiceHost(GatewayURL), TimerText()),
                                           CheckLoginBody(UserName, Password));
    if (!reply.Errors.isEmpty()) {
        AddError(CommErrIndexUpdate, reply.xml);
        return 0;
    }
    if (reply.Elements.isEmpty())
        return 0;
    return reply.Elements.last().Value.trimmed().toInt();
}

bool cConnect::GetLoginInfo(DbConnection& db) {
    if (m_style.AddInstallUser)
        db.exec(QStringLiteral("INSERT INTO [users] ([username], [password]) SELECT ?, ? "
                               "WHERE NOT EXISTS (SELECT 1 FROM [users])"),
                {kDetectorInstallUser, QStringLiteral("")});
    QSqlQuery first = db.query(QStringLiteral("SELECT [username] FROM [users] ORDER BY [key] LIMIT 1"));
    if (!first.next()) {
        UserName.clear();
        Password.clear();
        return false;
    }
    UserName = first.value(0).toString();
    Password = accountPassword(UserName);
    return true;
}

bool cConnect::AckRequest(qint32 nKey) {
    return SendMark({GatewayCommand::AckRequest, nKey});
}

bool cConnect::MarkRequestDelivered(qint32 nKey) {
    return SendMark({GatewayCommand::MarkRequestDelivered, nKey});
}

bool cConnect::MarkRequestInProgress(qint32 nKey) {
    return SendMark({GatewayCommand::MarkRequestInProgress, nKey});
}

bool cConnect::MarkRequestDead(qint32 nKey) {
    return SendMark({GatewayCommand::MarkRequestDead, nKey});
}

bool cConnect::SendRequestError(qint32 nRequestKey, RequestErrorCode nErrorCode) {
    return SendMark({GatewayCommand::SendRequestError, nRequestKey, nErrorCode});
}

cResponse cConnect::markRequest(const RequestMark& mark, qint32 sessionKey) {
    cTxComm& comm = commIn(sessionKey);
    switch (mark.Command) {
    case GatewayCommand::AckRequest:
        return comm.AckRequest(mark.RequestKey);
    case GatewayCommand::MarkRequestDelivered:
        return comm.MarkRequestDelivered(mark.RequestKey);
    case GatewayCommand::MarkRequestInProgress:
        return comm.MarkRequestInProgress(mark.RequestKey);
    case GatewayCommand::SendRequestError:
        return comm.SendToBRV(
            SendRequestErrorUrl(GatewayURL, sessionKey, mark.RequestKey, mark.ErrorCode, TmrNow()));
    default:
        return comm.MarkRequestDead(mark.RequestKey);
    }
}

// A mark made while others wait goes after them, so the service hears a request's marks in their order.
bool cConnect::SendMark(const RequestMark& mark) {
    const bool marksWait = m_style.MarksWaitForSession;
    if (marksWait && !m_waitingMarks->empty()) {
        m_waitingMarks->push(mark);
        return false;
    }
    const cResponse reply = SendInSession([&](qint32 key) { return markRequest(mark, key); });
    const bool heard = serviceMayHaveHeard();
    if (marksWait && !heard) {
        m_waitingMarks->push(mark);
        return false;
    }
    recordMarkFailure(mark, reply);
    return heard;
}

bool cConnect::SendWaitingMarks() {
    while (!m_waitingMarks->empty()) {
        if (SessionUsedUp())
            forgetSession(SessionKey);
        const RequestMark mark = m_waitingMarks->front();
        const cResponse reply = SendInSession([&](qint32 key) { return markRequest(mark, key); });
        if (!serviceMayHaveHeard())
            return false;
        recordMarkFailure(mark, reply);
        m_waitingMarks->pop();
    }
    return true;
}

// A request the service may have heard is never sent again: only one that no session took, or that could not
// go out at all, is kept.
bool cConnect::serviceMayHaveHeard() const {
    return SessionKey != 0 && Comm.LastSent;
}

// The client records the failures of the marks it sends itself; a refusal is the wrapper's to record.
void cConnect::recordMarkFailure(const RequestMark& mark, const cResponse& reply) {
    if (mark.Command == GatewayCommand::SendRequestError && !reply.Errors.isEmpty())
        AddError(CommErrRequestError, reply.xml);
}

// The gateway client's own commands name its session key: it is the wrapper's, whatever set it last.
cTxComm& cConnect::commIn(qint32 sessionKey) {
    Comm.SessionKey = sessionKey;
    return Comm;
}

// The delivery marks go once the poll is over: a session cannot be renewed while the client's poll runs.
bool cConnect::Check() {
    bool polled = false;
    QList<qint32> delivered;
    SendInSession([&](qint32 sessionKey) {
        delivered.clear();
        polled = commIn(sessionKey).Check([&](qint32 key) { delivered << key; });
        // A poll the client refused brought no answer of its own.
        return polled ? Comm.Response : cResponse();
    });
    for (const qint32 key : delivered)
        MarkRequestDelivered(key);
    return polled;
}

bool cConnect::CloseSession() {
    if (SessionKey == 0) {
        m_wantsSession = false;
        return true;
    }
    if (!commIn(SessionKey).CloseSession())
        return false;
    takeCommOutcome(SessionClosed);
    SessionKey = 0;
    m_wantsSession = false;
    return true;
}

void cConnect::InitSession() {
    copyAccountToComm();
    if (m_style.SessionOpening == Style::Opening::SingleTry) {
        const ScopedFlag busy(InUse);
        // A restart before the pace allows a new session keeps the one held, rather than close it and be left
        // without any; never one opened for another account or service.
        if (SessionKey != 0 && m_sessionAccount == sessionAccount() &&
            m_pace->wait() > std::chrono::milliseconds::zero()) {
            m_wantsSession = true;
            return;
        }
        CloseSession();
        m_wantsSession = true;
        tryToOpenSession();
        return;
    }
    CloseSession();
    m_wantsSession = true;
    const QDeadlineTimer deadline(m_sessionTime);
    SessionKey = 0;
    while (SessionKey == 0) {
        QCoreApplication::processEvents();
        if (deadline.remainingTimeAsDuration() < 1s) {
            Prompter::current().message(
                QStringLiteral("The Brisvane Transmitter could not connect to the Internet. Please \r\n"
                               "check your internet connection and try starting the Transmitter again."),
                Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("NO INTERNET CONNECTION"));
            return;
        }
        openSession();
        // A refused connection fails at once: without a pause the tries would keep a processor busy.
        if (SessionKey == 0)
            LetEventsRun(std::min(m_sessionPause, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                      deadline.remainingTimeAsDuration())));
    }
}

bool cConnect::RenewSession() {
    copyAccountToComm();
    // The service has forgotten the key: there is nothing left to close.
    SessionKey = 0;
    m_wantsSession = true;
    tryToOpenSession();
    return SessionKey != 0;
}

QStringList cConnect::sessionAccount() const {
    return {Comm.UserName, Comm.GatewayURL, Comm.ClientGUID};
}

void cConnect::copyAccountToComm() {
    Comm.UserName = UserName;
    Comm.Password = Password;
    Comm.GatewayURL = GatewayURL;
    Comm.ClientGUID = ClientGUID;
    if (m_style.PassInterval)
        Comm.Interval = Interval;
    Comm.ClientMachineName = ClientMachineName;
}

void cConnect::openSession() {
    // A refused opening has no outcome of its own to take: the client's fields belong to the call that runs.
    if (!Comm.InitSession())
        return;
    ++m_openings;
    takeCommOutcome(SessionOpen);
    // The gateway client takes no key of 0 or below for a session: such an opening failed.
    SessionKey = Comm.SessionKey;
    m_sessionKept = false;
    m_servedInSession = 0;
    m_sessionAccount = sessionAccount();
    if (SessionKey != 0)
        m_pace->opened();
    else
        m_pace->failed();
}

void cConnect::tryToOpenSession() {
    if (m_pace->wait() > std::chrono::milliseconds::zero()) {
        Status = SessionError;
        return;
    }
    openSession();
}

void cConnect::takeCommOutcome(SessionStatus success) {
    if (Comm.Errors.isEmpty()) {
        Status = success;
        return;
    }
    AddError(CommErrSession, Comm.Errors.first().Description);
    Status = SessionError;
}

QString cConnect::URLEncodeEx(const QString& EncodeStr) const {
    return brv::URLEncodeEx(EncodeStr);
}

void cConnect::AddError(qint32 code, const QString& description) {
    const cCommError error = cCommError::Now(code, m_style.Source, description);
    error.WriteError();
    if (DebugMode)
        Prompter::current().message(error.DebugText());
    Errors.append(error);
}

bool NamesSessionInvalid(const cResponse& reply) {
    return std::any_of(reply.Errors.cbegin(), reply.Errors.cend(), [](const cReponseElement& error) {
        return error.Value.contains(QLatin1String("Invalid session"), Qt::CaseInsensitive);
    });
}

QString NewGuidString() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

} // namespace brv
