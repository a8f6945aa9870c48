/*
 * Fetches one image synchronously, running a local event loop until the reply finishes. Both a
 * timer and a size check abort the reply. The first reason to be recorded becomes the result's
 * error; otherwise the bytes are decoded with QImage.
 */
#include "TokenImageFetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace brv {

TokenImageFetch::TokenImageFetch(QNetworkAccessManager& network) : m_network(network) {}

TokenImageFetch::Result TokenImageFetch::fetch(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {{}, QStringLiteral("Only http and https image addresses are fetched.")};
    QNetworkRequest request(url);
    // Redirects are followed, except those that go from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = m_network.get(request);
    QByteArray bytes;
    QString error;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The error is set before abort(), so it takes precedence over the reply's own abort error at
    // the check further down.
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        error = QStringLiteral("The image did not arrive in time.");
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        bytes += reply->readAll();
        // The size is checked as the bytes arrive, so an oversized download stops early.
        if (bytes.size() > m_maxBytes) {
            error = QStringLiteral("The image is larger than %1 bytes.").arg(m_maxBytes);
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_deadline);
    // A reply that has already finished would never emit finished again, and exec() would wait for
    // nothing.
    if (!reply->isFinished())
        loop.exec();
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    // Takes in any bytes that arrived after the last readyRead.
    if (error.isEmpty())
        bytes += reply->readAll();
    reply->deleteLater();
    if (!error.isEmpty())
        return {{}, error};
    // That final read may push the total over the limit, so the size is checked again.
    if (bytes.size() > m_maxBytes)
        return {{}, QStringLiteral("The image is larger than %1 bytes.").arg(m_maxBytes)};
    QImage image;
    if (!image.loadFromData(bytes))
        return {{}, QStringLiteral("The address does not give an image.")};
    return {image, {}};
}

} // namespace brv
