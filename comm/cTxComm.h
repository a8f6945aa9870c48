#pragma once

#include "GatewayExchange.h"
#include "brvcomm_export.h"
#include "cCommError.h"
#include "cResponse.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>

namespace brv {

class TimeZoneSource;

// The state of a program's service session.
enum SessionStatus : qint32 { SessionNone = 0, SessionOpen = 1, SessionClosed = 2, SessionError = 3 };

// The gateway client: opens and closes the service session, polls for the service's requests, reports the
// state of a request and sends every other command that the session wrappers build. Nothing that goes wrong
// on the wire is raised: it is recorded in Errors and in the error log. A reply that could not be sent or
// read, or whose HTTP status is not 2xx, carries an error of its own, so callers that test a reply's Errors
// see it as the failure it is.
//
// Every exchange lets the program's events run while it waits, so a timer or a D-Bus call may call this
// object again in the middle of a call. InitSession, Check and CloseSession refuse to start while one of
// them runs (InUse) and then return false, changing nothing; the request marks and the raw sends are not
// guarded.
class BRVCOMM_EXPORT cTxComm {
public:
    cTxComm();

    QString UserName;
    QString Password;
    QString ClientGUID;
    QString ClientMachineName;
    // The poll interval in milliseconds, sent when the session opens.
    qint32 Interval = 0;
    QString GatewayURL;
    // Used by Check only.
    QString PollURL;
    // 0 when no session is open. No request that names session 0 or one below goes out: it fails as one that
    // could not be sent.
    qint32 SessionKey = 0;
    // Shows every recorded error in a message box as well.
    bool DebugMode = false;
    // A SessionStatus: SessionOpen or SessionError after InitSession; this class never sets SessionClosed.
    qint32 Status = SessionNone;
    bool InUse = false;
    // The errors of the latest call, oldest first: each call that exchanges with the service starts it
    // anew, and a call made while another one waits adds to that one's. Earlier errors are in the error log.
    QList<cCommError> Errors;
    // The reply of the latest AckRequest, Check or CloseSession; empty before the first.
    cResponse Response;
    // The HTTP status of the latest exchange's answer, whatever it said; 0 when no answer came (no
    // connection, no complete answer in time, no HTTP at all).
    int LastStatus = 0;
    // Whether the latest exchange's request went out: false when it could not (no connection could be made,
    // no session to name), so the service cannot have heard it.
    bool LastSent = true;

    // The request marks; each gives the service's answer back.
    cResponse AckRequest(qint32 nKey);
    cResponse MarkRequestDelivered(qint32 nKey);
    cResponse MarkRequestInProgress(qint32 nKey);
    cResponse MarkRequestDead(qint32 nKey);
    // One poll: every request of the reply (an element with a request key) is marked delivered before it
    // returns, and the reply stays in Response for the caller to carry out. False when refused. A caller that
    // sends the marks itself passes what to do with each key instead of MarkRequestDelivered.
    using DeliveryMark = std::function<void(qint32 nKey)>;
    bool Check(const DeliveryMark& markDelivered = {});
    QString URLEncodeEx(const QString& EncodeStr) const;
    // Empties Errors, then opens a session: SessionKey is the reply's first value. A reply without a key, or
    // with 0 or one below, opens none: SessionKey 0, SessionError and the reply recorded. False when refused.
    bool InitSession();
    // Status and SessionKey keep their values. False when refused. Without a session key nothing is sent.
    bool CloseSession();

    // A GET of the address, or a form POST of cParams when it is not empty.
    cResponse SendToBRV(const QString& cURL, const QString& cParams = {});
    // A POST of the bytes.
    cResponse SendToBRVB(const QString& cURL, const QByteArray& stream);

    // How long an exchange waits for its answer (120 s unless changed).
    void setTimeLimit(std::chrono::milliseconds limit) { m_exchange.setTimeLimit(limit); }
    // Where the session opening reads the time zone; null for the computer's. Not owned.
    void setTimeZoneSource(const TimeZoneSource* source) { m_zoneSource = source; }

private:
    class Call;
    struct Reply {
        cResponse document;
        // False when the request could not be sent; the failure is recorded already.
        bool sent = true;
    };

    Reply send(const QString& url, const QString& params = {});
    Reply deliver(const QString& url, const GatewayExchange::Result& result, const QString& caller);
    // A request that did not go out, recorded as such.
    Reply unsent(const QString& text);
    void RecordError(qint32 code, const QString& description);
    // Records a reply that carries errors; true when it carried none.
    bool accept(const Reply& reply, qint32 code);
    Reply markRequest(const QString& url);

    GatewayExchange m_exchange;
    const TimeZoneSource* m_zoneSource = nullptr;
    // How many calls are under way, the outermost first.
    int m_calls = 0;
};

} // namespace brv
