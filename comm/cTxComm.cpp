#include "cTxComm.h"

#include "GatewayProtocol.h"
#include "Prompter.h"
#include "ScopedFlag.h"
#include "cTime.h"

#include <QUrl>
#include <QUrlQuery>
#include <optional>

namespace brv {

namespace {

const QString kSendToBRV = QStringLiteral("SendToBRV");
const QString kSendToBRVB = QStringLiteral("SendToBRVB");

// Minutes from local time to UTC, a daylight shift counted as one hour.
int zoneOffset(const cTime& zone) {
    return -60 * (zone.TimeZoneOffset() + (zone.DSTInEffect() ? 1 : 0));
}

// The first value of a session opening's reply, when it is a whole number above 0: the service numbers its
// sessions from 1, so 0 or below names none.
std::optional<qint32> sessionKeyOf(const cResponse& reply) {
    if (reply.Elements.isEmpty())
        return std::nullopt;
    bool isNumber = false;
    const qint32 key = reply.Elements.first().Value.trimmed().toInt(&isNumber);
    return isNumber && key > 0 ? std::optional<qint32>(key) : std::nullopt;
}

// Whether the address names session 0 or one below: a request that no session of the service can answer.
bool namesNoSession(const QString& url) {
    const QUrlQuery query(QUrl(url).query());
    const QString session = QStringLiteral("sess");
    if (!query.hasQueryItem(session))
        return false;
    bool isNumber = false;
    const qint64 key = query.queryItemValue(session).trimmed().toLongLong(&isNumber);
    return isNumber && key <= 0;
}

} // namespace

// One call of the client: the outermost starts Errors anew, so errors never pile up over a program's life.
class cTxComm::Call {
public:
    explicit Call(cTxComm& comm) : m_comm(comm) {
        if (m_comm.m_calls++ == 0)
            m_comm.Errors.clear();
    }
    ~Call() { --m_comm.m_calls; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

private:
    cTxComm& m_comm;
};

cTxComm::cTxComm() = default;

cResponse cTxComm::AckRequest(qint32 nKey) {
    Response = markRequest(AckRequestUrl(GatewayURL, nKey, SessionKey, TmrNow())).document;
    return Response;
}

cResponse cTxComm::MarkRequestDelivered(qint32 nKey) {
    return markRequest(MarkRequestDeliveredUrl(GatewayURL, nKey, SessionKey, TmrNow())).document;
}

cResponse cTxComm::MarkRequestInProgress(qint32 nKey) {
    return markRequest(MarkRequestInProgressUrl(GatewayURL, nKey, SessionKey, TmrNow())).document;
}

cResponse cTxComm::MarkRequestDead(qint32 nKey) {
    return markRequest(MarkRequestDeadUrl(GatewayURL, nKey, SessionKey, TmrNow())).document;
}

cTxComm::Reply cTxComm::markRequest(const QString& url) {
    const Call call(*this);
    Reply reply = send(url);
    accept(reply, CommErrReply);
    return reply;
}

bool cTxComm::Check(const DeliveryMark& markDelivered) {
    if (InUse)
        return false;
    const ScopedFlag busy(InUse);
    const Call call(*this);
    const Reply poll = send(CheckUrl(PollURL, SessionKey, TmrNow()));
    if (accept(poll, CommErrReply)) {
        // An element without a request key is no request: there is no delivery to report for it.
        for (const cReponseElement& request : poll.document.Elements) {
            if (request.Key <= 0)
                continue;
            if (markDelivered)
                markDelivered(request.Key);
            else
                MarkRequestDelivered(request.Key);
        }
    }
    // Kept once the marks are done, so an acknowledgement sent in the meantime cannot take the poll's place.
    Response = poll.document;
    return true;
}

QString cTxComm::URLEncodeEx(const QString& EncodeStr) const {
    return brv::URLEncodeEx(EncodeStr);
}

bool cTxComm::InitSession() {
    if (InUse)
        return false;
    const ScopedFlag busy(InUse);
    const Call call(*this);
    Errors.clear();
    const cTime zone = m_zoneSource ? cTime(*m_zoneSource) : cTime();
    const SessionOpening opening{UserName.trimmed(), Password.trimmed(), ClientGUID,
                                 ClientMachineName,  Interval,           zone.StandardTimeZoneName(),
                                 zoneOffset(zone)};
    const Reply reply = send(InitSessionUrl(GatewayURL, opening, TmrNow()));
    std::optional<qint32> key;
    if (accept(reply, CommErrInitSession)) {
        key = sessionKeyOf(reply.document);
        // A reply without a key opens no session, whatever else it holds.
        if (!key)
            RecordError(CommErrInitSession, reply.document.xml);
    }
    SessionKey = key.value_or(0);
    Status = key ? SessionOpen : SessionError;
    return true;
}

bool cTxComm::CloseSession() {
    if (InUse)
        return false;
    if (SessionKey <= 0)
        return true;
    const ScopedFlag busy(InUse);
    const Call call(*this);
    const Reply reply = send(CloseSessionUrl(GatewayURL, SessionKey, TmrNow()));
    Response = reply.document;
    accept(reply, CommErrCloseSession);
    return true;
}

cResponse cTxComm::SendToBRV(const QString& cURL, const QString& cParams) {
    const Call call(*this);
    return send(cURL, cParams).document;
}

cResponse cTxComm::SendToBRVB(const QString& cURL, const QByteArray& stream) {
    const Call call(*this);
    if (namesNoSession(cURL))
        return unsent(QLatin1String("No session with ") + QUrl(cURL).host()).document;
    return deliver(cURL, m_exchange.postBinary(cURL, stream), kSendToBRVB).document;
}

cTxComm::Reply cTxComm::send(const QString& url, const QString& params) {
    if (namesNoSession(url))
        return unsent(QLatin1String("No session with ") + QUrl(url).host());
    return deliver(url, params.isEmpty() ? m_exchange.get(url) : m_exchange.postForm(url, params),
                   kSendToBRV);
}

cTxComm::Reply cTxComm::unsent(const QString& text) {
    LastStatus = 0;
    LastSent = false;
    RecordError(CommErrSend, text);
    Reply reply;
    reply.document.Load(text);
    reply.sent = false;
    return reply;
}

cTxComm::Reply cTxComm::deliver(const QString& url, const GatewayExchange::Result& result,
                                const QString& caller) {
    using Outcome = GatewayExchange::Outcome;
    Reply reply;
    LastStatus = result.outcome == Outcome::Garbled ? 0 : result.status;
    LastSent = true;
    switch (result.outcome) {
    case Outcome::Answered:
        reply.document.Load(result.body);
        break;
    case Outcome::WaitFailed:
        reply.document.Load(QLatin1String("Error waiting for site, ") + caller);
        break;
    case Outcome::TimedOut:
        reply.document.Load(QLatin1String("Timeout waiting for site, ") + caller);
        break;
    case Outcome::Refused:
        reply.document.Load(QStringLiteral("Error status %1 from site, ").arg(result.status) + caller);
        break;
    case Outcome::Garbled:
        reply.document.Load(QLatin1String("Garbled reply from site, ") + caller);
        break;
    case Outcome::TooLarge:
        reply.document.Load(QLatin1String("Oversized reply from site, ") + caller);
        break;
    case Outcome::NotSent:
        // Only the host: the address may carry the account's password.
        return unsent(QLatin1String("Error sending to ") + QUrl(url).host());
    }
    return reply;
}

bool cTxComm::accept(const Reply& reply, qint32 code) {
    if (reply.document.Errors.isEmpty())
        return true;
    if (reply.sent)
        RecordError(code, reply.document.xml);
    return false;
}

void cTxComm::RecordError(qint32 code, const QString& description) {
    const cCommError error = cCommError::Now(code, LogSourceComm, description);
    error.WriteError();
    Errors.append(error);
    if (DebugMode)
        Prompter::current().message(error.DebugText());
}

} // namespace brv
