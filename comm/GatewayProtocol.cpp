/*
 * Builds the query addresses and form bodies for the service's commands and pages, each with its
 * keys in a fixed order. Address joins the pieces, and its callers encode values themselves,
 * through URLEncodeEx, zoneValue or trimming alone. The time values come from one process-wide
 * clock that TimerClockOverride can replace, which falls back to the local time of day when it is
 * empty. TmrNow turns that time into whole seconds of the day, and TimerText into decimal seconds.
 */
#include "GatewayProtocol.h"

#include "Standard_Functions.h"

#include <QUrl>

namespace brv {

namespace {

TimerClock& installedClock() {
    // One clock for the whole process; it stays empty until a TimerClockOverride installs one.
    static TimerClock clock;
    return clock;
}

QTime timeOfDay() {
    const TimerClock& clock = installedClock();
    return clock ? clock() : QTime::currentTime();
}

// An address under construction: the base, the command or page, then "&key=value" pieces in order.
class Address {
public:
    Address(const QString& base, int command)
        : m_text(base + QLatin1String("?cmd=") + QString::number(command)) {}
    Address(const QString& base, GatewayCommand command) : Address(base, int(command)) {}
    // A page whose first key follows "?" directly.
    Address(const QString& serviceHost, const char* page, const char* firstKey, const QString& value)
        : m_text(serviceHost + QLatin1String(page) + QLatin1Char('?') + QLatin1String(firstKey) +
                 QLatin1Char('=') + value) {}

    // The value is appended exactly as given, so a caller must encode anything a query cannot
    // carry.
    Address& add(const char* key, const QString& value) {
        m_text += QLatin1Char('&') + QLatin1String(key) + QLatin1Char('=') + value;
        return *this;
    }
    Address& add(const char* key, int value) { return add(key, QString::number(value)); }
    Address& literal(const char* text) {
        m_text += QLatin1String(text);
        return *this;
    }
    Address& tmrnow(int seconds) { return add("tmrnow", seconds); }

    // The implicit conversion lets every builder below return its chained Address as a QString.
    operator QString() const { return m_text; }

private:
    QString m_text;
};

QString requestMark(const QString& gatewayUrl, GatewayCommand command, int requestKey, int sessionKey,
                    int tmrnow) {
    // Shared by the four request marks, which differ only in the command number.
    return Address(gatewayUrl, command).add("rk", requestKey).add("sess", sessionKey).tmrnow(tmrnow);
}

// A zone name may hold blanks, "/" or "+" ("Australia/Sydney", "GMT+05:00"), which a query cannot carry as
// they are.
QString zoneValue(const QString& zoneName) {
    // trimmed first, then percent-encoded, so "Australia/Sydney" becomes "Australia%2FSydney".
    return QString::fromLatin1(QUrl::toPercentEncoding(zoneName.trimmed()));
}

bool isLetterOrDigit(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

} // namespace

// Keeps only ASCII letters and digits and turns a blank into "+". Every other byte, including "-",
// "." and each byte of a UTF-8 character, becomes "%" with two upper-case hex digits. So "a-b c"
// gives "a%2Db+c", and "é" (UTF-8 C3 A9) gives "%C3%A9".
QString URLEncodeEx(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // A non-ASCII byte is negative as a char, so it falls outside these ranges and is escaped
        // after the cast to unsigned.
        if (isLetterOrDigit(c)) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            const auto b = static_cast<unsigned char>(c);
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        }
    }
    return QString::fromLatin1(out);
}

// Saves the clock in force and installs the new one. The destructor puts the saved one back, so
// overrides nest correctly only when they end in the reverse order of their start.
TimerClockOverride::TimerClockOverride(TimerClock clock) : m_previous(std::move(installedClock())) {
    installedClock() = std::move(clock);
}

TimerClockOverride::~TimerClockOverride() {
    installedClock() = std::move(m_previous);
}

int TmrNow() {
    return TmrNow(timeOfDay());
}

int TmrNow(QTime localTime) {
    const int ms = localTime.msecsSinceStartOfDay();
    const int seconds = ms / 1000;
    const int fraction = ms % 1000;
    // Rounds to the nearest second with an exact half going to the even second: 12.500 s gives 12,
    // 13.500 s gives 14 and 12.501 s gives 13. Just before midnight the result can reach 86400.
    const bool up = fraction > 500 || (fraction == 500 && seconds % 2 != 0);
    return up ? seconds + 1 : seconds;
}

QString TimerText(const QLocale& locale) {
    return TimerText(timeOfDay(), locale);
}

QString TimerText(QTime localTime, const QLocale& locale) {
    // The timer holds single precision, which keeps hundredths of a second within a day.
    const float seconds = float(localTime.msecsSinceStartOfDay()) / 1000.0f;
    // Seven significant digits keep two decimals for any time of day, since it has at most five
    // whole digits. 'g' drops trailing zeros, so 3600.000 s prints as "3600".
    QString text = QString::number(double(seconds), 'g', 7);
    // Only the decimal point follows the locale, for example "45296,79" where it is a comma.
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

QString InitSessionUrl(const QString& gatewayUrl, const SessionOpening& opening, int tmrnow) {
    // User and password go through URLEncodeEx, while the client GUID and machine name are only
    // trimmed and go in unescaped.
    return Address(gatewayUrl, GatewayCommand::InitSession)
        .add("u", URLEncodeEx(opening.userName))
        .add("p", URLEncodeEx(opening.password))
        .add("c", opening.clientGuid.trimmed())
        .add("mn", opening.machineName.trimmed())
        .add("int", opening.interval)
        .add("tzn", zoneValue(opening.zoneName))
        .add("tzo", opening.zoneOffset)
        .tmrnow(tmrnow);
}

QString ApprovalCheckUrl(const QString& gatewayUrl, const QString& email, const QString& password,
                         const QString& clientId, const QString& machineName, int tmrnow) {
    // Uses the same command as InitSessionUrl, but with an interval of 0 and no time-zone keys.
    return Address(gatewayUrl, GatewayCommand::InitSession)
        .add("u", URLEncodeEx(email))
        .add("p", URLEncodeEx(password))
        .add("c", clientId.trimmed())
        .add("mn", machineName.trimmed())
        .add("int", 0)
        .tmrnow(tmrnow);
}

QString CloseSessionUrl(const QString& gatewayUrl, int sessionKey, int tmrnow) {
    // The service has always received this key with a blank on each side of "=".
    return Address(gatewayUrl, GatewayCommand::CloseSession)
        .add("sess", sessionKey)
        .literal("&tmrnow = ")
        .literal(QByteArray::number(tmrnow).constData());
}

// Built on the polling base address rather than the gateway address.
QString CheckUrl(const QString& pollUrl, int sessionKey, int tmrnow) {
    return Address(pollUrl, GatewayCommand::Check).add("sess", sessionKey).tmrnow(tmrnow);
}

QString SendRequestErrorUrl(const QString& gatewayUrl, int sessionKey, int requestKey, RequestErrorCode code,
                            int tmrnow) {
    return Address(gatewayUrl, GatewayCommand::SendRequestError)
        .add("sess", sessionKey)
        .add("rk", requestKey)
        .add("ec", int(code))
        .tmrnow(tmrnow);
}

QString AckRequestUrl(const QString& gatewayUrl, int requestKey, int sessionKey, int tmrnow) {
    return requestMark(gatewayUrl, GatewayCommand::AckRequest, requestKey, sessionKey, tmrnow);
}

QString MarkRequestDeliveredUrl(const QString& gatewayUrl, int requestKey, int sessionKey, int tmrnow) {
    return requestMark(gatewayUrl, GatewayCommand::MarkRequestDelivered, requestKey, sessionKey, tmrnow);
}

QString MarkRequestInProgressUrl(const QString& gatewayUrl, int requestKey, int sessionKey, int tmrnow) {
    return requestMark(gatewayUrl, GatewayCommand::MarkRequestInProgress, requestKey, sessionKey, tmrnow);
}

QString MarkRequestDeadUrl(const QString& gatewayUrl, int requestKey, int sessionKey, int tmrnow) {
    return requestMark(gatewayUrl, GatewayCommand::MarkRequestDead, requestKey, sessionKey, tmrnow);
}

QString UploadBlockUrl(const QString& uploadUrl, int sessionKey, int requestKey, int fileKey, int webFileKey,
                       int tmrnow, const QString& descriptorXml) {
    // The descriptor XML comes after tmrnow, the last key, fully encoded.
    return Address(uploadUrl, GatewayCommand::UploadBlock)
        .add("sess", sessionKey)
        .add("rk", requestKey)
        .add("fk", fileKey)
        .add("wk", webFileKey)
        .tmrnow(tmrnow)
        .add("xml", URLEncodeEx(descriptorXml));
}

QString SendIndexUpdateUrl(const QString& gatewayUrl, int sessionKey, int tmrnow) {
    return Address(gatewayUrl, GatewayCommand::SendIndexUpdate).add("sess", sessionKey).tmrnow(tmrnow);
}

QString SendClientDataUrl(const QString& gatewayUrl, ClientData document, int sessionKey, int requestKey,
                          const QString& zoneName, int zoneHours, int tmrnow) {
    // The document kind's enum value is itself the command number.
    return Address(gatewayUrl, int(document))
        .add("sess", sessionKey)
        .add("rk", requestKey)
        .add("tzn", zoneValue(zoneName))
        .add("tzo", zoneHours)
        .tmrnow(tmrnow);
}

QString GetChannelInfoUrl(const QString& gatewayUrl, ChannelInfoQuery query, const QString& userName,
                          int sessionKey, int folderKey, int tmrnow) {
    Address address(gatewayUrl, GatewayCommand::GetChannelInfo);
    // When present, "mode=t" comes straight after the command, before the user key.
    if (query == ChannelInfoQuery::TitleOnly)
        address.add("mode", QStringLiteral("t"));
    return address.add("u", URLEncodeEx(userName)).add("sess", sessionKey).add("k", folderKey).tmrnow(tmrnow);
}

QString GetFileInfoUrl(const QString& gatewayUrl, const QString& userName, int sessionKey, int folderKey,
                       int fileKey, int tmrnow) {
    return Address(gatewayUrl, GatewayCommand::GetFileInfo)
        .add("u", URLEncodeEx(userName))
        .add("sess", sessionKey)
        .add("k", folderKey)
        .add("f", fileKey)
        .tmrnow(tmrnow);
}

QString DeleteFolderUrl(const QString& gatewayUrl, int sessionKey, int folderKey, int tmrnow) {
    return Address(gatewayUrl, GatewayCommand::DeleteFolder)
        .add("sess", sessionKey)
        .add("k", folderKey)
        .tmrnow(tmrnow);
}

QString ContentBody(const QString& document) {
    // The whole document is encoded as one form value, so the body holds a single key.
    return QLatin1String("content=") + URLEncodeEx(document);
}

QString ServiceHost(const QString& urlSetting) {
    // Joins the results of GetUrlScheme and GetUrlHost and appends nothing after the host, so the
    // setting's path and query are dropped.
    return GetUrlScheme(urlSetting) + QLatin1String("://") + GetUrlHost(urlSetting);
}

QString CheckLoginUrl(const QString& serviceHost, const QString& timerText) {
    return Address(serviceHost, "/brv/svcchecklogin.asp", "t", timerText);
}

QString CheckLoginBody(const QString& email, const QString& password) {
    // Both values are trimmed before encoding, so leading or trailing blanks never reach the
    // service.
    return QLatin1String("u=") + URLEncodeEx(email.trimmed()) + QLatin1String("&p=") +
           URLEncodeEx(password.trimmed());
}

QString CreateAccountUrl(const QString& serviceHost, const QString& timerText) {
    return Address(serviceHost, "/brv/svccreateaccount.asp", "t", timerText);
}

QString CreateAccountBody(const QString& email, const QString& password, const QString& firstName,
                          const QString& lastName, const QString& sex, QDate birthDate) {
    // Extends the login body with the same trimming and encoding, and the birth date goes as
    // month, day and four-digit year with leading zeros.
    return CheckLoginBody(email, password) + QLatin1String("&f=") + URLEncodeEx(firstName.trimmed()) +
           QLatin1String("&l=") + URLEncodeEx(lastName.trimmed()) + QLatin1String("&s=") +
           URLEncodeEx(sex.trimmed()) + QLatin1String("&dob=") +
           birthDate.toString(QStringLiteral("MMddyyyy"));
}

QString CheckVersionUrl(const QString& serviceHost, const QString& clientId, const QString& originCode,
                        const QString& version, const QString& timerText) {
    QString dotted = version;
    // Only the dots are escaped, so "2.1.3" becomes "2%2e1%2e3"; the rest of the version goes in
    // as given.
    dotted.replace(QLatin1Char('.'), QLatin1String("%2e"));
    return Address(serviceHost, "/brv/svccheckversion.asp", "id", clientId.trimmed())
        .add("org", originCode.trimmed())
        .add("v", dotted)
        .add("t", timerText);
}

QString MakeSessionUrl(const QString& serviceHost, const QString& timerText, const QString& clientId) {
    // The timer key comes first, right after "?", followed by the trimmed client id.
    return Address(serviceHost, "/brv/svcmakesession.asp", "t", timerText).add("c", clientId.trimmed());
}

QString KillSessionUrl(const QString& serviceHost, const QString& timerText, const QString& clientId) {
    return Address(serviceHost, "/brv/svckillsession.asp", "t", timerText).add("c", clientId.trimmed());
}

QString NextUploadUrl(const QString& serviceHost, int sessionKey, int uploadType, int tmrnow) {
    // The session key is the page's first key here, so it is passed as text to the four-argument
    // constructor.
    return Address(serviceHost, "/brv/txgetnextupload.asp", "sess", QString::number(sessionKey))
        .add("type", uploadType)
        .tmrnow(tmrnow);
}

QString UploadStatusUrl(const QString& serviceHost, int webFileKey, int sessionKey, int tmrnow) {
    // Here the web file key comes first, followed by the session key and tmrnow.
    return Address(serviceHost, "/brv/txgetuploadstatus.asp", "k", QString::number(webFileKey))
        .add("sess", sessionKey)
        .tmrnow(tmrnow);
}

} // namespace brv
