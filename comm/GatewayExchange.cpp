#include "GatewayExchange.h"

#include "BlockConnection.h"
#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>

namespace brv {

namespace {

// How much of an answer the network layer holds ahead of the reader.
constexpr qint64 kReadPiece = 64 * 1024;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool needsEscape(unsigned char b) {
    static const QByteArray unsafe = QByteArrayLiteral("\"#<>\\^`{|}");
    return b <= 0x20 || b >= 0x7F || unsafe.contains(char(b));
}

// Escapes only what a request line cannot carry; every other byte stays as the caller built it.
QByteArray escapeForWire(const QString& url) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray bytes = url.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const bool validEscape =
            b == '%' && i + 2 < bytes.size() && isHexDigit(bytes[i + 1]) && isHexDigit(bytes[i + 2]);
        if (needsEscape(b) || (b == '%' && !validEscape)) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            out += char(b);
        }
    }
    return out;
}

QUrl parseWireUrl(const QString& url) {
    QUrl parsed = QUrl::fromEncoded(escapeForWire(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return parsed;
}

// Errors of the connection itself, as opposed to answers that carry an HTTP error status.
bool isTransportError(QNetworkReply::NetworkError error) {
    const int code = int(error);
    return (code >= 1 && code < 200) || (code >= 300 && code < 400);
}

// The answer's HTTP status; 0 before its head has arrived.
int statusOf(const QNetworkReply& reply) {
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

bool isSuccess(int status) {
    return status >= 200 && status < 300;
}

// What the head of an answer already tells of a failed exchange: a status other than 2xx, or a length above
// the limit.
std::optional<GatewayExchange::Outcome> failureInHead(const QNetworkReply& reply) {
    const int status = statusOf(reply);
    if (status != 0 && !isSuccess(status))
        return GatewayExchange::Outcome::Refused;
    if (reply.header(QNetworkRequest::ContentLengthHeader).toLongLong() > GatewayExchange::MaxReplySize)
        return GatewayExchange::Outcome::TooLarge;
    return std::nullopt;
}

// Appends what has arrived of the body; false as soon as it is longer than the limit.
bool readArrived(QNetworkReply& reply, QByteArray& body) {
    while (reply.bytesAvailable() > 0) {
        const QByteArray piece =
            reply.read(std::min(reply.bytesAvailable(), GatewayExchange::MaxReplySize + 1 - body.size()));
        if (piece.isEmpty())
            break;
        body += piece;
        if (body.size() > GatewayExchange::MaxReplySize)
            return false;
    }
    return true;
}

// One manager for the whole process, so connections to the service are kept and reused. It lives until the
// application object goes; a thread of its own gets a manager for the call.
QNetworkAccessManager* sharedManager() {
    static QPointer<QNetworkAccessManager> manager;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    if (!manager)
        manager = new QNetworkAccessManager(app);
    return manager;
}

} // namespace

GatewayExchange::GatewayExchange(std::chrono::milliseconds timeLimit) : m_timeLimit(timeLimit) {}

GatewayExchange::~GatewayExchange() = default;

GatewayExchange::Result GatewayExchange::get(const QString& url) {
    return exchange(Method::Get, url, {}, {});
}

GatewayExchange::Result GatewayExchange::postForm(const QString& url, const QString& params) {
    return exchange(Method::Post, url, QByteArrayLiteral("application/x-www-form-urlencoded"),
                    params.toUtf8());
}

GatewayExchange::Result GatewayExchange::post(const QString& url) {
    return exchange(Method::Post, url, {}, {});
}

GatewayExchange::Result GatewayExchange::postBinary(const QString& url, const QByteArray& body) {
    const QByteArray target = wireUrl(url);
    if (target.isEmpty())
        return {Outcome::NotSent, {}};
    if (!m_blocks)
        m_blocks = std::make_unique<BlockConnection>();
    return m_blocks->post(target, body, m_timeLimit);
}

QByteArray GatewayExchange::wireUrl(const QString& url) {
    const QUrl parsed = parseWireUrl(url);
    return parsed.isEmpty() ? QByteArray() : parsed.toEncoded();
}

GatewayExchange::Result GatewayExchange::exchange(Method method, const QString& url,
                                                  const QByteArray& contentType, const QByteArray& body) {
    const QUrl target = parseWireUrl(url);
    if (target.isEmpty())
        return {Outcome::NotSent, {}};

    QNetworkRequest request(target);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    // The reply belongs to this call, so whatever happens to this object while the call waits cannot pull the
    // request away under it. No cookie or credential is kept between calls.
    std::unique_ptr<QNetworkAccessManager> ownManager;
    QNetworkAccessManager* manager = sharedManager();
    if (!manager) {
        ownManager = std::make_unique<QNetworkAccessManager>();
        manager = ownManager.get();
    }
    std::unique_ptr<QNetworkReply> reply;
    if (method == Method::Get) {
        reply.reset(manager->get(request));
    } else if (contentType.isEmpty()) {
        // As a plain post with a query, the network layer would label it a form.
        reply.reset(manager->sendCustomRequest(request, "POST", body));
    } else {
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        reply.reset(manager->post(request, body));
    }
    return wait(*reply, m_timeLimit);
}

GatewayExchange::Result GatewayExchange::wait(QNetworkReply& reply, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    // The network layer holds no more of the answer than one piece ahead of what has been read.
    reply.setReadBufferSize(kReadPiece);
    QEventLoop loop;
    bool sent = false;
    QByteArray body;
    // Set as soon as the answer shows that the exchange failed; nothing more of it is read then.
    std::optional<Outcome> failure;
    const auto fail = [&](Outcome outcome) {
        failure = outcome;
        loop.quit();
    };
    QObject::connect(&reply, &QNetworkReply::requestSent, &loop, [&sent] { sent = true; });
    QObject::connect(&reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        if (failure)
            return;
        if (const std::optional<Outcome> found = failureInHead(reply))
            fail(*found);
    });
    QObject::connect(&reply, &QNetworkReply::readyRead, &loop, [&] {
        if (!failure && !readArrived(reply, body))
            fail(Outcome::TooLarge);
    });
    QObject::connect(&reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    RunLoopUntil(loop, deadline, [&] { return reply.isFinished() || failure.has_value(); });

    const int status = statusOf(reply);
    if (failure) {
        reply.abort();
        return {*failure, {}, status};
    }
    if (!reply.isFinished()) {
        reply.abort();
        return {deadline.hasExpired() ? Outcome::TimedOut : Outcome::WaitFailed, {}, status};
    }
    if (isTransportError(reply.error()))
        return {sent || status != 0 ? Outcome::WaitFailed : Outcome::NotSent, {}, status};
    if (!isSuccess(status))
        return {Outcome::Refused, {}, status};
    if (!readArrived(reply, body))
        return {Outcome::TooLarge, {}, status};
    QStringDecoder decoder(QStringDecoder::Utf8);
    return {Outcome::Answered, decoder(body), status};
}

} // namespace brv
