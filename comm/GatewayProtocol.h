#pragma once

#include "brvcomm_export.h"

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>
#include <functional>

// The protocol spoken with the service: command numbers, request types, refusal codes, and the one place
// where each request's address and form body is written. Callers never write a command number or a query key.
namespace brv {

enum class GatewayCommand : int {
    InitSession = 100,
    CloseSession = 101,
    Check = 102,
    SendRequestError = 107,
    AckRequest = 108,
    MarkRequestDelivered = 109,
    UploadBlock = 111,
    SendIndexUpdate = 112,
    SendClientDetails = 115,
    SendClientDatabase = 116,
    SendClientDataEmpty = 117,
    GetChannelInfo = 118,
    GetFileInfo = 119,
    DeleteFolder = 120,
    MarkRequestInProgress = 121,
    MarkRequestDead = 122,
};

// The requests the service queues for the client, as the type of a poll reply element. Types 7 and 16 have no
// name: the client refuses them like any unknown type.
enum class RequestType : int {
    ReqAck = 5,
    ReqNone = 6,
    ReqRemoveFolder = 8,
    ReqClientDetails = 9,
    ReqClientDatabase = 10,
    ReqClientDataEmpty = 11,
    ReqDeleteTempZip = 12,
    ReqUpload = 13,
    ReqFolderFix = 14,
    ReqUploadTA = 15,
    ReqUploadType2 = 17,
    ReqStartWizard = 18,
    ReqAddMessage = 19,
    ReqWizardFolder = 20,
};

// Why the client refuses a request ("ec" of the refusal).
enum class RequestErrorCode : int {
    ReqErrNotFound = 1,
    ReqErrBusy = 12,
    ReqErrTooMany = 19,
    ReqErrTwoTA = 20,
    ReqErrNoFile = 21,
    ReqErrUnsupported = 26,
};

// Which client document a client-data send carries.
enum class ClientData : int {
    Details = int(GatewayCommand::SendClientDetails),
    Database = int(GatewayCommand::SendClientDatabase),
    Empty = int(GatewayCommand::SendClientDataEmpty),
};

// The channels console asks only for the channel's title; the wizard asks for everything.
enum class ChannelInfoQuery { Full, TitleOnly };

// The form encoding of user names, passwords and posted documents: letters and digits stay, a blank becomes
// "+", every other byte of the UTF-8 text becomes "%" and two upper-case hexadecimal digits.
BRVCOMM_EXPORT QString URLEncodeEx(const QString& text);

// The clock that the request stamps read: the local time of day. Tests install their own.
using TimerClock = std::function<QTime()>;

// Replaces the clock for as long as the object lives.
class BRVCOMM_EXPORT TimerClockOverride {
public:
    explicit TimerClockOverride(TimerClock clock);
    ~TimerClockOverride();
    TimerClockOverride(const TimerClockOverride&) = delete;
    TimerClockOverride& operator=(const TimerClockOverride&) = delete;

private:
    TimerClock m_previous;
};

// "tmrnow": the seconds since local midnight rounded to the nearest whole number, a half going to the even
// neighbour; 0 to 86400, both included. It only makes each address distinct.
BRVCOMM_EXPORT int TmrNow();
BRVCOMM_EXPORT int TmrNow(QTime localTime);
// "t" of the service pages: the seconds since midnight with their fraction, as a single-precision number with
// at most seven significant digits and the locale's decimal separator.
BRVCOMM_EXPORT QString TimerText(const QLocale& locale = QLocale());
BRVCOMM_EXPORT QString TimerText(QTime localTime, const QLocale& locale = QLocale());

// Session opening (command 100) of the gateway client.
struct SessionOpening {
    QString userName;
    QString password;
    QString clientGuid;
    QString machineName;
    int interval = 0;
    QString zoneName;
    // Minutes from local time to UTC, a daylight shift counted as one hour.
    int zoneOffset = 0;
};

// Numbered commands. Each starts with its base address (gateway, poll or upload URL) as given.
BRVCOMM_EXPORT QString InitSessionUrl(const QString& gatewayUrl, const SessionOpening& opening, int tmrnow);
// The tray program's approval probe: command 100 with the account as typed (not trimmed), form-encoded so
// that every character of the password arrives as typed.
BRVCOMM_EXPORT QString ApprovalCheckUrl(const QString& gatewayUrl, const QString& email,
                                        const QString& password, const QString& clientId,
                                        const QString& machineName, int tmrnow);
BRVCOMM_EXPORT QString CloseSessionUrl(const QString& gatewayUrl, int sessionKey, int tmrnow);
BRVCOMM_EXPORT QString CheckUrl(const QString& pollUrl, int sessionKey, int tmrnow);
BRVCOMM_EXPORT QString SendRequestErrorUrl(const QString& gatewayUrl, int sessionKey, int requestKey,
                                           RequestErrorCode code, int tmrnow);
BRVCOMM_EXPORT QString AckRequestUrl(const QString& gatewayUrl, int requestKey, int sessionKey, int tmrnow);
BRVCOMM_EXPORT QString MarkRequestDeliveredUrl(const QString& gatewayUrl, int requestKey, int sessionKey,
                                               int tmrnow);
BRVCOMM_EXPORT QString MarkRequestInProgressUrl(const QString& gatewayUrl, int requestKey, int sessionKey,
                                                int tmrnow);
BRVCOMM_EXPORT QString MarkRequestDeadUrl(const QString& gatewayUrl, int requestKey, int sessionKey,
                                          int tmrnow);
// descriptorXml is the block descriptor's text; it is encoded here.
BRVCOMM_EXPORT QString UploadBlockUrl(const QString& uploadUrl, int sessionKey, int requestKey, int fileKey,
                                      int webFileKey, int tmrnow, const QString& descriptorXml);
BRVCOMM_EXPORT QString SendIndexUpdateUrl(const QString& gatewayUrl, int sessionKey, int tmrnow);
// zoneHours is the whole-hour offset of local time from UTC.
BRVCOMM_EXPORT QString SendClientDataUrl(const QString& gatewayUrl, ClientData document, int sessionKey,
                                         int requestKey, const QString& zoneName, int zoneHours, int tmrnow);
BRVCOMM_EXPORT QString GetChannelInfoUrl(const QString& gatewayUrl, ChannelInfoQuery query,
                                         const QString& userName, int sessionKey, int folderKey, int tmrnow);
BRVCOMM_EXPORT QString GetFileInfoUrl(const QString& gatewayUrl, const QString& userName, int sessionKey,
                                      int folderKey, int fileKey, int tmrnow);
BRVCOMM_EXPORT QString DeleteFolderUrl(const QString& gatewayUrl, int sessionKey, int folderKey, int tmrnow);
// Form body of the document posts (commands 112 and 115 to 117).
BRVCOMM_EXPORT QString ContentBody(const QString& document);

// Service pages. serviceHost is the URL setting's scheme ("http" or "https"), "://" and its host, as
// ServiceHost makes it; timerText is TimerText().
BRVCOMM_EXPORT QString ServiceHost(const QString& urlSetting);
BRVCOMM_EXPORT QString CheckLoginUrl(const QString& serviceHost, const QString& timerText);
// The login body carries the address and the password trimmed and form-encoded, so every character of a
// password reaches the service. The account body begins with the same two values; its other values go
// trimmed and form-encoded as well.
BRVCOMM_EXPORT QString CheckLoginBody(const QString& email, const QString& password);
BRVCOMM_EXPORT QString CreateAccountUrl(const QString& serviceHost, const QString& timerText);
BRVCOMM_EXPORT QString CreateAccountBody(const QString& email, const QString& password,
                                         const QString& firstName, const QString& lastName,
                                         const QString& sex, QDate birthDate);
// version is dotted ("2.4.17").
BRVCOMM_EXPORT QString CheckVersionUrl(const QString& serviceHost, const QString& clientId,
                                       const QString& originCode, const QString& version,
                                       const QString& timerText);
BRVCOMM_EXPORT QString MakeSessionUrl(const QString& serviceHost, const QString& timerText,
                                      const QString& clientId);
BRVCOMM_EXPORT QString KillSessionUrl(const QString& serviceHost, const QString& timerText,
                                      const QString& clientId);
BRVCOMM_EXPORT QString NextUploadUrl(const QString& serviceHost, int sessionKey, int uploadType, int tmrnow);
BRVCOMM_EXPORT QString UploadStatusUrl(const QString& serviceHost, int webFileKey, int sessionKey,
                                       int tmrnow);

} // namespace brv
