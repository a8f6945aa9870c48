#include "WebResources.h"

#include <QNetworkAccessManager>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace brv {

WebResources::WebResources(QObject* parent)
    : WebFiles(parent), m_network(new QNetworkAccessManager(this)), m_deadline(WebFetch::Deadline) {}

QByteArray WebResources::get(const QUrl& url) {
    if (const auto found = m_files.constFind(url); found != m_files.cend())
        return *found;
    if (!WebFetch::IsWebAddress(url) || m_asked.contains(url))
        return {};
    m_asked.insert(url);
    m_coming.insert(url);
    m_waiting.append(url);
    startWaiting();
    return {};
}

void WebResources::want(const QObject* holder, const QSet<QUrl>& files) {
    const QSet<QUrl> before = m_wants.value(holder);
    const QSet<QUrl> dropped = before - files;
    for (const QUrl& url : files - before) {
        ++m_wanted[url];
        m_spare.removeOne(url);
    }
    if (files.isEmpty())
        m_wants.remove(holder);
    else
        m_wants.insert(holder, files);
    QList<QUrl> givenUp;
    for (const QUrl& url : dropped) {
        if (--m_wanted[url] > 0)
            continue;
        m_wanted.remove(url);
        letGo(url, givenUp);
    }
    startWaiting();
    for (const QUrl& url : givenUp)
        emit failed(url);
    for (const QUrl& url : givenUp)
        m_asked.remove(url);
}

void WebResources::letGo(const QUrl& url, QList<QUrl>& givenUp) {
    if (m_files.contains(url)) {
        if (!m_spare.contains(url))
            m_spare.append(url);
        return;
    }
    if (!m_coming.remove(url))
        return;
    if (!m_waiting.removeOne(url))
        end(url);
    givenUp.append(url);
}

qint64 WebResources::room(qint64 wanted) {
    while (MaxTotalBytes - m_kept - m_reserved < wanted && !m_spare.isEmpty()) {
        const QUrl url = m_spare.takeFirst();
        m_kept -= m_files.take(url).size();
        m_asked.remove(url);
    }
    return MaxTotalBytes - m_kept - m_reserved;
}

bool WebResources::pagesHoldFiles() const {
    return std::any_of(m_wanted.keyBegin(), m_wanted.keyEnd(),
                       [this](const QUrl& url) { return m_files.contains(url); });
}

void WebResources::startWaiting() {
    while (!m_waiting.isEmpty() && m_inFlight < MaxInFlight) {
        const qint64 left = room(WebFetch::MaxBytes);
        // What the fetches under way do not use comes back, and so do the files the pages read: a file
        // without a whole file's room waits for it.
        if (left < WebFetch::MaxBytes && (m_inFlight > 0 || pagesHoldFiles()))
            return;
        if (left <= 0)
            return giveUpWaiting();
        start(m_waiting.takeFirst(), std::min(WebFetch::MaxBytes, left));
    }
}

void WebResources::start(const QUrl& url, qint64 allowed) {
    ++m_inFlight;
    m_reserved += allowed;
    ++m_networkFetches[m_network];
    auto* fetch = new WebFetch(*m_network, this);
    m_fetches.insert(url, {fetch, m_network, allowed, false, false});
    fetch->setDeadline(m_deadline);
    fetch->setMaxBytes(allowed);
    connect(fetch, &WebFetch::begun, this, [this, url] { begun(url); });
    connect(fetch, &WebFetch::finished, this,
            [this, url](const WebFetch::Result& result) { finished(url, result); });
    QTimer::singleShot(m_stallTime, fetch, [this, url, fetch] { stall(url, fetch); });
    fetch->start(url);
}

void WebResources::stall(const QUrl& url, const WebFetch* fetch) {
    const auto found = m_fetches.find(url);
    if (found == m_fetches.end() || found->fetch != fetch || found->begun || m_stalled >= MaxStalled)
        return;
    found->stalled = true;
    ++m_stalled;
    --m_inFlight;
    // Its connection stays taken, as may all those to its site: the fetches after it go on new ones.
    if (found->network == m_network)
        m_network = new QNetworkAccessManager(this);
    startWaiting();
}

void WebResources::begun(const QUrl& url) {
    const auto found = m_fetches.find(url);
    if (found == m_fetches.end())
        return;
    found->begun = true;
    // It takes a turn again.
    if (std::exchange(found->stalled, false)) {
        --m_stalled;
        ++m_inFlight;
    }
}

void WebResources::finished(const QUrl& url, const WebFetch::Result& result) {
    const qint64 allowed = m_fetches.value(url).allowed;
    end(url);
    m_coming.remove(url);
    // It had all that was left.
    const bool spent = result.TooLarge && allowed < WebFetch::MaxBytes;
    if (result.Error.isEmpty()) {
        m_kept += result.Bytes.size();
        m_files.insert(url, result.Bytes);
    } else if (spent) {
        giveUpWaiting();
    }
    startWaiting();
    if (result.Error.isEmpty()) {
        emit arrived(url);
        return;
    }
    emit failed(url);
    if (spent)
        m_asked.remove(url);
}

void WebResources::end(const QUrl& url) {
    const Fetch fetch = m_fetches.take(url);
    fetch.fetch->disconnect(this);
    fetch.fetch->deleteLater();
    --(fetch.stalled ? m_stalled : m_inFlight);
    m_reserved -= fetch.allowed;
    if (--m_networkFetches[fetch.network] == 0) {
        m_networkFetches.remove(fetch.network);
        if (fetch.network != m_network)
            fetch.network->deleteLater();
    }
}

void WebResources::giveUpWaiting() {
    const QList<QUrl> given = std::exchange(m_waiting, {});
    for (const QUrl& url : given)
        m_coming.remove(url);
    for (const QUrl& url : given)
        emit failed(url);
    // A later page may ask for them again.
    for (const QUrl& url : given)
        m_asked.remove(url);
}

} // namespace brv
