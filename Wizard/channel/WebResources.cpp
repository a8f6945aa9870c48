#include "WebResources.h"

#include "pages/WebFetch.h"

#include <algorithm>

namespace brv {

WebResources::WebResources(QObject* parent) : WebFiles(parent), m_deadline(WebFetch::Deadline) {}

QByteArray WebResources::get(const QUrl& url) {
    if (const auto found = m_files.constFind(url); found != m_files.cend())
        return *found;
    if (!WebFetch::IsWebAddress(url) || m_asked.contains(url) || m_reserved >= MaxTotalBytes)
        return {};
    m_asked.insert(url);
    m_coming.insert(url);
    const qint64 allowed = std::min(WebFetch::MaxBytes, MaxTotalBytes - m_reserved);
    m_reserved += allowed;
    auto* fetch = new WebFetch(m_network, this);
    fetch->setDeadline(m_deadline);
    fetch->setMaxBytes(allowed);
    connect(fetch, &WebFetch::finished, this, [this, fetch, url, allowed](const WebFetch::Result& result) {
        fetch->deleteLater();
        m_coming.remove(url);
        m_reserved -= allowed - (result.Error.isEmpty() ? result.Bytes.size() : 0);
        if (!result.Error.isEmpty()) {
            emit failed(url);
            return;
        }
        m_files.insert(url, result.Bytes);
        emit arrived(url);
    });
    fetch->start(url);
    return {};
}

} // namespace brv
