/*
 * Fetches one file over http or https through a shared network manager, gathering its bytes until
 * the reply finishes, the size limit is passed or the single-shot timer runs out. Each of these
 * ends in one finished signal carrying the address, the bytes or an error, and whether size was
 * the cause. start first stops any fetch under way.
 */
#include "WebFetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace brv {

WebFetch::WebFetch(QNetworkAccessManager& network, QObject* parent) : QObject(parent), m_network(network) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this,
            [this] { fail(QStringLiteral("The file did not arrive in time.")); });
}

WebFetch::~WebFetch() {
    stop();
}

bool WebFetch::IsWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

qint64 WebFetch::announced() const {
    const QVariant length = m_reply ? m_reply->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    // -1 when there is no reply or the server sent no length.
    return length.isValid() ? length.toLongLong() : -1;
}

void WebFetch::start(const QUrl& url) {
    stop();
    m_url = url;
    m_bytes.clear();
    if (!IsWebAddress(url)) {
        // A refused address is answered on a later turn of the event loop, so finished never
        // arrives before start returns.
        QTimer::singleShot(0, this, [this, url] {
            emit finished({url, {}, QStringLiteral("Only http and https addresses are fetched."), false});
        });
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_network.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        m_bytes += m_reply->readAll();
        if (m_bytes.size() > m_maxBytes)
            failTooLarge();
        else
            emit progressed();
    });
    connect(m_reply, &QNetworkReply::finished, this, &WebFetch::done);
    m_timer.start(m_deadline);
}

void WebFetch::stop() {
    m_timer.stop();
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply.data();
    // Detached before abort: aborting emits the reply's finished, and disconnecting first keeps
    // done from running on a reply being dropped.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void WebFetch::fail(const QString& error, bool tooLarge) {
    const QUrl url = m_url;
    stop();
    emit finished({url, {}, error, tooLarge});
}

void WebFetch::failTooLarge() {
    fail(QStringLiteral("The file is larger than %1 bytes.").arg(m_maxBytes), true);
}

void WebFetch::done() {
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->errorString());
        return;
    }
    m_bytes += m_reply->readAll();
    // The last read can carry the total past the limit even when no readyRead did.
    if (m_bytes.size() > m_maxBytes) {
        failTooLarge();
        return;
    }
    const Result result{m_url, m_bytes, {}, false};
    stop();
    emit finished(result);
}

} // namespace brv
