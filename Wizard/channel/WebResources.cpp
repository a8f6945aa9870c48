#include "WebResources.h"

#include "pages/WebFetch.h"

#include <algorithm>

namespace brv {

WebResources::WebResources(QObject* parent) : WebFiles(parent), m_deadline(WebFetch::Deadline) {}

QByteArray WebResources::get(const QUrl& url) {
    if (const auto found = m_files.constFind(url); found != m_files.cend())
        return *found;
    // Past the total nothing is asked for.
    if (!WebFetch::IsWebAddress(url) || m_asked.contains(url) || m_kept >= MaxTotalBytes)
        return {};
    m_asked.insert(url);
    m_coming.insert(url);
    m_waiting.append(url);
    startWaiting();
    return {};
}

void WebResources::startWaiting() {
    while (!m_waiting.isEmpty() && m_inFlight < MaxInFlight) {
        const qint64 left = MaxTotalBytes - m_kept - m_reserved;
        // What the fetches under way do not use comes back: a file without a whole file's room waits for it.
        if (m_inFlight > 0 && left < WebFetch::MaxBytes)
            return;
        if (left <= 0)
            return giveUpWaiting();
        start(m_waiting.takeFirst(), std::min(WebFetch::MaxBytes, left));
    }
}

void WebResources::start(const QUrl& url, qint64 allowed) {
    ++m_inFlight;
    m_reserved += allowed;
    auto* fetch = new WebFetch(m_network, this);
    fetch->setDeadline(m_deadline);
    fetch->setMaxBytes(allowed);
    connect(fetch, &WebFetch::finished, this, [this, fetch, url, allowed](const WebFetch::Result& result) {
        fetch->deleteLater();
        --m_inFlight;
        m_reserved -= allowed;
        m_coming.remove(url);
        if (result.Error.isEmpty()) {
            m_kept += result.Bytes.size();
            m_files.insert(url, result.Bytes);
        } else if (result.TooLarge && allowed < WebFetch::MaxBytes) {
            // It had all that was left.
            giveUpWaiting();
        }
        startWaiting();
        if (result.Error.isEmpty())
            emit arrived(url);
        else
            emit failed(url);
    });
    fetch->start(url);
}

void WebResources::giveUpWaiting() {
    const QList<QUrl> given = std::exchange(m_waiting, {});
    for (const QUrl& url : given)
        m_coming.remove(url);
    for (const QUrl& url : given)
        emit failed(url);
}

} // namespace brv
