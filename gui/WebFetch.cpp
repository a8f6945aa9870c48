/*
 * Fetches one http or https resource through a Qt network manager, collecting the body as it
 * arrives and answering with either fetched or failed. A single-shot timer bounds the whole fetch.
 * The size cap is checked at each chunk and again at the end, and the final address is checked
 * again after redirects. drop is where the timer stops, the body is cleared and the reply is let
 * go. Success, failure, a new get and destruction all pass through it.
 */
#include "WebFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <utility>

namespace brv {

namespace {

constexpr int kMaxRedirects = 5;

} // namespace

WebFetch::WebFetch(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("The page did not arrive in time.")); });
}

WebFetch::~WebFetch() {
    drop();
}

bool WebFetch::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool WebFetch::get(const QUrl& url) {
    drop();
    if (!isWebAddress(url))
        return false;
    QNetworkRequest request(url);
    // A redirect may lead from http to https, never elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // Cookies are neither sent from nor stored into the manager's cookie jar.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    m_body.clear();
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &WebFetch::received);
    connect(m_reply, &QNetworkReply::finished, this, &WebFetch::finished);
    m_timer->start(m_deadline);
    return true;
}

void WebFetch::received() {
    m_body += m_reply->readAll();
    if (m_body.size() > m_maxBytes)
        fail(QStringLiteral("The page is larger than %1 bytes.").arg(m_maxBytes));
}

void WebFetch::finished() {
    QNetworkReply* reply = m_reply;
    if (reply->error() != QNetworkReply::NoError) {
        fail(reply->errorString());
        return;
    }
    m_body += reply->readAll();
    if (m_body.size() > m_maxBytes) {
        fail(QStringLiteral("The page is larger than %1 bytes.").arg(m_maxBytes));
        return;
    }
    if (!isWebAddress(reply->url())) {
        fail(QStringLiteral("The page was moved to an address that is not a web address."));
        return;
    }
    // The body is copied before drop clears it, and drop runs before the signal, so a handler may
    // start a new get.
    const QByteArray body = m_body;
    drop();
    Q_EMIT fetched(body);
}

// Without a reply the fetch has already ended, so a late timeout or a second error emits nothing.
void WebFetch::fail(const QString& reason) {
    if (!m_reply)
        return;
    drop();
    Q_EMIT failed(reason);
}

void WebFetch::drop() {
    m_timer->stop();
    m_body.clear();
    if (!m_reply)
        return;
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

} // namespace brv
