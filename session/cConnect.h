#pragma once

#include "GatewayProtocol.h"
#include "MarkQueue.h"
#include "OpeningPace.h"
#include "cCommError.h"
#include "cResponse.h"
#include "cTxComm.h"

#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <functional>

namespace brv {

class DbConnection;

// How a send to the service ended.
enum class SendOutcome {
    Delivered, // a reply without errors came
    Refused,   // the service answered, with an error or an HTTP status other than 2xx
    NoAnswer,  // no answer came: no connection, no reply in time, nothing sent, no session to send it in
};

// A program's session with the service: the account, the client identity and the gateway address, the
// program's one gateway client, the opening and closing of the session and the requests of the commands the
// program sends. Every communications failure is recorded in Errors (and in the error log), never raised.
//
// The programs' wrappers differ in a few points, chosen once by the Style the wrapper is made with.
//
// The wrapper holds one session at a time: opening a session closes the one it holds first, and closing when
// it holds none sends nothing. A SessionKey of 0 is the one sign that it holds none: a refused or failed
// opening, a close and a session the service named invalid all leave it so, and no request goes out in it.
// Once the program has asked for a session (InitSession) and until it closes it, each request made without
// one asks for one first, when its turn has come: after a failed opening the wrapper asks again only at the
// growing pauses of its OpeningPace, however often requests come meanwhile. An opening is a success only once
// a request got through in its session after it had lasted (OpeningPace::KeptAfter): one the service names
// invalid before that counts as failed for the pace, however many requests got through in it. A request that
// found no session is not answered by the service: what the failed opening answered is never taken for an
// answer to it.
//
// Waits let the program's events run, so a handler may call the wrapper in the middle of an operation:
// SendIndexUpdate and DeleteFolder refuse to start while InUse is set; the channel and file queries set it
// without testing it.
class cConnect {
public:
    struct Style {
        // How InitSession opens the session.
        enum class Opening {
            // Tries again until a key comes or the time is up, then tells the user there is no connection.
            RetryWithNotice,
            // One try, InUse set around it.
            SingleTry,
        };
        // What the retried sends (index update, folder deletion) record.
        enum class Recording {
            // Errors started afresh; every failed try recorded, and the last once more.
            EveryTry,
            // Errors kept; one record after the last failed try.
            LastTryOnly,
        };

        LogSource Source = LogSourceWizard;
        Opening SessionOpening = Opening::RetryWithNotice;
        // Whether the poll interval goes to the gateway client when the session opens.
        bool PassInterval = false;
        Recording RetryRecording = Recording::EveryTry;
        // Whether an empty Users table gets the placeholder user "INSTALL" before the account is read.
        bool AddInstallUser = false;
        ChannelInfoQuery ChannelQuery = ChannelInfoQuery::Full;
        // Whether a request mark (or refusal) that no session took waits for SendWaitingMarks: for a
        // program that lives on and polls, so the service hears every mark once a session takes them.
        bool MarksWaitForSession = false;

        static Style Wizard();
        static Style Console();
        static Style Detector();
        static Style Transmitter();
        static Style Responder();
    };

    static constexpr std::chrono::milliseconds DefaultSessionTime{120'000};
    static constexpr std::chrono::milliseconds DefaultSessionPause{1'000};
    // As long as the wizard keeps sending a channel: a service that stalls holds no program for hours.
    static constexpr std::chrono::milliseconds DefaultSendTime{300'000};

    explicit cConnect(const Style& style);
    cConnect(const cConnect&) = delete;
    cConnect& operator=(const cConnect&) = delete;

    // The account's e-mail address and password (GetLoginInfo).
    QString UserName;
    QString Password;
    QString GatewayURL;
    QString ClientGUID;
    QString ClientMachineName;
    // 0 when no session is open: no request names it. The service's keys are above 0; a key of 0 or below
    // that an opening answered is no session.
    qint32 SessionKey = 0;
    // The poll interval in milliseconds.
    qint32 Interval = 0;
    // Shows every recorded error in a message box as well.
    bool DebugMode = false;
    // A SessionStatus.
    qint32 Status = SessionNone;
    bool InUse = false;
    cTxComm Comm;
    // The errors recorded, oldest first.
    QList<cCommError> Errors;
    // The reply of the latest GetChannelInfo or GetFileInfo.
    cResponse Response;

    // nUserKey is not sent: the query names the account by UserName. Sent in the session (SendInSession).
    void GetChannelInfo(qint32 nUserKey, qint32 nFolderKey);
    void GetFileInfo(qint32 nUserKey, qint32 nFolderKey, qint32 nFileKey);
    // Sends a content-index document, up to 100 tries and for at most the wrapper's send time
    // (SendWithRetries). True when a try got through; false when all failed, the time was up, the send was
    // cancelled or withdrawn, the wrapper was left without a session, or another operation of the wrapper
    // was running (nothing is sent then).
    // A send that may be withdrawn meanwhile asks wanted before each try, and stops when it says no.
    using StillWanted = std::function<bool()>;
    bool SendIndexUpdate(const QString& cXML, const StillWanted& wanted = {});
    // Deletes a channel folder on the service, tried as SendIndexUpdate tries; the result as for it.
    bool DeleteFolder(qint32 nFolderKey, const StillWanted& wanted = {});
    // One try of each of the two, without a pause, for a sender that paces its tries itself; a failure is
    // recorded as the style records a failed try. Nothing is sent while another operation of the wrapper
    // runs (InUse).
    SendOutcome TryIndexUpdate(const QString& cXML);
    SendOutcome TryDeleteFolder(qint32 nFolderKey);
    // How the latest send of the wrapper (any of the four above) ended.
    SendOutcome LastSendOutcome() const { return m_lastOutcome; }
    // 1 when the service accepts the account; -99 at once for the placeholder user "BRV_INSTALL"; 0 when
    // the reply failed or held no whole number.
    qint32 CheckLogin();
    // Reads the account of the first Users row: the password from the credential store, for a placeholder
    // user the machine's install password. False, with both emptied, when there is no row.
    bool GetLoginInfo(DbConnection& db);
    // The request marks of the gateway client, sent in the session (SendInSession). True when the service
    // heard the mark: it went out in a session, whatever the answer, an ERROR element included, so it is
    // never sent again. Where the style's marks wait for a session, a mark that no session took, or that
    // could not go out at all, waits for SendWaitingMarks, and so does every mark made while others wait, so
    // the service hears them in the order they were made, each once.
    bool AckRequest(qint32 nKey);
    bool MarkRequestDelivered(qint32 nKey);
    bool MarkRequestInProgress(qint32 nKey);
    bool MarkRequestDead(qint32 nKey);
    // Any of the marks above, or a refusal (SendRequestError).
    bool SendMark(const RequestMark& mark);
    // Sends the marks that wait, oldest first, until one finds no session again. True when none waits. No
    // mark goes into a session that has served as many requests as the last one the service forgot served,
    // unless the service keeps it: the mark would find it forgotten and cost an opening; a new one is asked
    // for at the pace instead.
    bool SendWaitingMarks();
    qsizetype WaitingMarks() const { return m_waitingMarks->size(); }
    // Where the marks wait: a queue that outlives the wrapper keeps them for the program's next run.
    void setMarkQueue(MarkQueue& queue) { m_waitingMarks = &queue; }
    // One poll of the gateway client in the session (SendInSession), its delivery marks too; its reply stays
    // in Comm.Response. False when no poll was sent: the client was busy, or there was no session to poll in.
    bool Check();
    // Refuses a request of the service with a reason (command 107), as a mark; a failed reply is recorded.
    bool SendRequestError(qint32 nRequestKey, RequestErrorCode nErrorCode);
    // Forgets the session key, also when the close failed. False, changing nothing, when the gateway client
    // refused because another of its calls runs. Without a session key nothing is sent and nothing changes.
    bool CloseSession();
    // Closes the session the wrapper holds, then opens a new one; from then on the wrapper wants a session
    // until CloseSession. The one try of a SingleTry style waits for its turn (OpeningPace) like any opening
    // the wrapper asks for by itself: while it waits nothing is sent, a session held is kept as it is, and
    // without one Status says SessionError. So a program restarted again and again asks no faster.
    void InitSession();
    // One try at a new session in place of one the service no longer knows, without a word to the user, when
    // its turn has come: for a sender that goes on trying by itself. True when a session is open.
    bool RenewSession();
    // A request that names the session, made for the key of the session it goes in.
    using SessionRequest = std::function<cResponse(qint32 sessionKey)>;
    // The address of a request, made for the key of the session it goes in.
    using SessionUrl = std::function<QString(qint32 sessionKey)>;
    // Sends the request in the session held, and gives back the last answer. The first answer that names the
    // session invalid forgets it and opens a new one at once (RenewSession), and the same request goes once
    // more, in it; a session another operation renewed meanwhile is taken as it is. No request goes without a
    // session nor in one the service named invalid: while the wrapper holds none, each request first tries to
    // open one when its turn has come (the only one it opens) and is not sent without it: the answer is then
    // the wrapper's own failure "No session with the service". A wrapper that closed its session, or never
    // asked for one, opens none: the request is not sent.
    cResponse SendInSession(const SessionRequest& request);
    QString URLEncodeEx(const QString& EncodeStr) const;
    // Records a communications error: writes it to the error log, shows it in DebugMode and keeps it.
    void AddError(qint32 code, const QString& description);
    // Sends the request, its address made for the session it goes in, until a reply carries no error: each
    // try in the session (SendInSession), up to 100 tries with a growing pause between them
    // (RetryPause), none begun once the deadline has passed, the wrapper's sends were cancelled, the send
    // is no longer wanted or a try left the wrapper without a session (its new session is the program's to
    // ask for at its pace, not each try's). Failures are recorded with the code as the style says. Neither
    // tests nor sets InUse, so an operation that holds the wrapper can send through it. True when a try got
    // through.
    bool SendWithRetries(const SessionUrl& url, const QString& body, qint32 code,
                         QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever),
                         const StillWanted& wanted = {});
    // Cuts short what waits for the service now: the exchange under way fails at once and the sends that run
    // begin no further try, so nothing they carry counts as delivered. Operations begun later run as usual.
    void Cancel();
    // Counts the calls of Cancel: an operation that notes it at its start and sees it change was cancelled.
    quint64 Cancels() const { return m_cancels; }

    const Style& style() const { return m_style; }
    // How long InitSession keeps trying and how long it pauses after a failed try; tests shorten both. The
    // time also bounds how long a WaitedRequest waits for a session.
    void setSessionRetry(std::chrono::milliseconds time, std::chrono::milliseconds pause);
    std::chrono::milliseconds sessionTime() const { return m_sessionTime; }
    std::chrono::milliseconds sessionPause() const { return m_sessionPause; }
    // Whether the program asked for a session and has not closed it: a request without one asks for one.
    bool WantsSession() const { return m_wantsSession; }
    // Counts the openings sent to the service: a request that waits for a session tells by it whether one
    // was tried.
    quint64 Openings() const { return m_openings; }
    // Whether the session held has served as many requests as the last session the service forgot, and has
    // not shown that the service keeps it: where each session serves a request or two, the next request
    // would find it forgotten.
    bool SessionUsedUp() const;
    // How long SendIndexUpdate and DeleteFolder begin new tries; tests shorten it.
    void setSendTime(std::chrono::milliseconds time) { m_sendTime = time; }
    // When the wrapper may ask for a session by itself; tests step its clock.
    OpeningPace& openingPace() { return *m_pace; }
    // Paces the openings by a pace that outlives the wrapper: a program that makes its wrapper anew at each
    // start asks no faster for it.
    void setOpeningPace(OpeningPace& pace) { m_pace = &pace; }

private:
    SendOutcome tryOnce(const SessionUrl& url, const QString& body, qint32 code);
    // The channel and file queries: the reply kept in Response, a failed one recorded.
    void askInfo(const SessionUrl& url);
    // The gateway client, its session key set to the one its next command goes in.
    cTxComm& commIn(qint32 sessionKey);
    // Forgets the session the service named invalid, unless another one replaced it meanwhile.
    void forgetSession(qint32 key);
    // A request in the session got through: once the session has lasted, the service keeps it, and its
    // opening was a success.
    void noteKept(qint32 key, const cResponse& reply);
    cResponse sendInSession(const SessionUrl& url, const QString& body);
    // What a request that could not go for want of a session answers.
    cResponse noSessionAnswer() const;
    SendOutcome outcomeOf(const cResponse& reply) const;
    // The request of a mark, in the session of that key.
    cResponse markRequest(const RequestMark& mark, qint32 sessionKey);
    // Whether the service may have heard the request just sent: a session took it and it went out.
    bool serviceMayHaveHeard() const;
    void recordMarkFailure(const RequestMark& mark, const cResponse& reply);
    void copyAccountToComm();
    // Whom the gateway client opens a session for, and where.
    QStringList sessionAccount() const;
    // One opening, its outcome noted in the pace.
    void openSession();
    // An opening the wrapper asks for by itself: only when its turn has come.
    void tryToOpenSession();
    // The status a call of the gateway client leaves: success, or SessionError with its first error recorded.
    void takeCommOutcome(SessionStatus success);

    Style m_style;
    std::chrono::milliseconds m_sessionTime = DefaultSessionTime;
    std::chrono::milliseconds m_sessionPause = DefaultSessionPause;
    std::chrono::milliseconds m_sendTime = DefaultSendTime;
    // Counts the calls of Cancel; a send ends when it changes.
    quint64 m_cancels = 0;
    SendOutcome m_lastOutcome = SendOutcome::NoAnswer;
    // Set from InitSession or RenewSession to CloseSession: a request without a session asks for one.
    bool m_wantsSession = false;
    // Whether a request has got through in the session held after it lasted.
    bool m_sessionKept = false;
    // The requests that got through in the session held, and in the last one the service named invalid.
    int m_servedInSession = 0;
    int m_servedByForgotten = 0;
    // The account and service the session held was opened for.
    QStringList m_sessionAccount;
    // The openings sent to the service; a request that waits for a session tells by it whether one was tried.
    quint64 m_openings = 0;
    // The marks no session took yet, oldest first.
    MemoryMarkQueue m_ownMarks;
    MarkQueue* m_waitingMarks = &m_ownMarks;
    OpeningPace m_ownPace;
    OpeningPace* m_pace = &m_ownPace;
};

// Whether the answer names the session it was sent in invalid, as the service answers in a session it no
// longer knows (after a restart, say). No protocol document fixes the wording, so it is one sign among
// others.
bool NamesSessionInvalid(const cResponse& reply);

// A new GUID as upper-case registry text: "{", 8, 4, 4, 4 and 12 hexadecimal digits joined by "-", "}".
QString NewGuidString();

} // namespace brv
