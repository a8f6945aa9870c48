/*
 * Turns a caller's address into the request target by escaping the bytes a request line cannot
 * carry, accepts it only as an absolute http or https address with a host, and hands the request
 * to one KeptConnection. The four public request methods differ only in the RequestKind and body
 * they pass to exchange. An address that fails the check yields NotSent before any connection is
 * made.
 */
#include "GatewayExchange.h"

#include "KeptConnection.h"

#include <QUrl>

namespace brv {

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool needsEscape(unsigned char b) {
    static const QByteArray unsafe = QByteArrayLiteral("\"#<>\\^`{|}");
    // Bytes up to 0x20 cover the controls and the blank, and bytes from 0x7F cover DEL and every
    // byte of a non-ASCII UTF-8 character.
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
        // An escape needs two hex digits after the "%", so "%4" at the end is not one and goes out
        // as "%254".
        const bool validEscape =
            b == '%' && i + 2 < bytes.size() && isHexDigit(bytes[i + 1]) && isHexDigit(bytes[i + 2]);
        // For example, "a b%zz" becomes "a%20b%25zz": the blank is escaped, and so is the "%"
        // because "zz" is not hexadecimal.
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
    // StrictMode makes QUrl reject a malformed address instead of repairing it, and the empty QUrl
    // returned on failure is what wireUrl tests for.
    QUrl parsed = QUrl::fromEncoded(escapeForWire(url), QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return parsed;
}

} // namespace

GatewayExchange::GatewayExchange(std::chrono::milliseconds timeLimit) : m_timeLimit(timeLimit) {}

GatewayExchange::~GatewayExchange() = default;

GatewayExchange::Result GatewayExchange::get(const QString& url) {
    return exchange(RequestKind::Get, url, {});
}

GatewayExchange::Result GatewayExchange::postForm(const QString& url, const QString& params) {
    return exchange(RequestKind::FormPost, url, params.toUtf8());
}

GatewayExchange::Result GatewayExchange::post(const QString& url) {
    return exchange(RequestKind::EmptyPost, url, {});
}

GatewayExchange::Result GatewayExchange::postBinary(const QString& url, const QByteArray& body) {
    return exchange(RequestKind::BinaryPost, url, body);
}

QByteArray GatewayExchange::wireUrl(const QString& url) {
    const QUrl parsed = parseWireUrl(url);
    // toEncoded gives QUrl's encoded form, which is where escapes are normalised.
    return parsed.isEmpty() ? QByteArray() : parsed.toEncoded();
}

GatewayExchange::Result GatewayExchange::exchange(RequestKind kind, const QString& url,
                                                  const QByteArray& body) {
    const QByteArray target = wireUrl(url);
    if (target.isEmpty())
        return {Outcome::NotSent, {}};
    // The connection is made lazily, so a bad address never opens one, and later requests reuse
    // it.
    if (!m_connection)
        m_connection = std::make_unique<KeptConnection>();
    return m_connection->send(kind, target, body, m_timeLimit);
}

} // namespace brv
