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
    if (!m_coming.contains(url))
        return;
    forget(url);
    if (!m_waiting.removeOne(url))
        end(url);
    givenUp.append(url);
}

qint64 WebResources::room(qint64 wanted) {
    while (MaxTotalBytes - held() < wanted && !m_spare.isEmpty()) {
        const QUrl url = m_spare.takeFirst();
        m_kept -= m_files.take(url).size();
        m_asked.remove(url);
    }
    return MaxTotalBytes - held();
}

qint64 WebResources::roomFromGivenWay(qint64 wanted) {
    QList<QUrl> holding;
    for (auto fetch = m_fetches.cbegin(); fetch != m_fetches.cend(); ++fetch) {
        if (fetch->gaveWay && fetch->counted > 0)
            holding.append(fetch.key());
    }
    while (MaxTotalBytes - held() < wanted && !holding.isEmpty())
        requeue(holding.takeFirst());
    return MaxTotalBytes - held();
}

bool WebResources::pagesHoldFiles() const {
    return std::any_of(m_wanted.keyBegin(), m_wanted.keyEnd(),
                       [this](const QUrl& url) { return m_files.contains(url); });
}

void WebResources::startWaiting() {
    while (!m_waiting.isEmpty() && m_inFlight < MaxInFlight) {
        qint64 left = room(WebFetch::MaxBytes);
        // What the fetches with a turn do not use comes back, and so do the files the pages read: a file
        // without a whole file's room waits for it.
        if (left < WebFetch::MaxBytes && (m_inFlight > 0 || pagesHoldFiles()))
            return;
        // Nothing else gives bytes back: the slow files make way for the others rather than spend the total.
        if (left < WebFetch::MaxBytes)
            left = roomFromGivenWay(WebFetch::MaxBytes);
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
    m_fetches.insert(url, {fetch, m_network, allowed, allowed < WebFetch::MaxBytes});
    const QDeadlineTimer due = m_due.contains(url) ? m_due.value(url) : QDeadlineTimer(m_deadline);
    m_due.insert(url, due);
    // A file back from the end of the queue may have no time left: it fails as any that came too late.
    fetch->setDeadline(
        std::max(std::chrono::milliseconds(1),
                 std::chrono::duration_cast<std::chrono::milliseconds>(due.remainingTimeAsDuration())));
    fetch->setMaxBytes(allowed);
    connect(fetch, &WebFetch::progressed, this, [this, url] { progressed(url); });
    connect(fetch, &WebFetch::finished, this,
            [this, url](const WebFetch::Result& result) { finished(url, result); });
    watch(url, fetch);
    fetch->start(url);
}

void WebResources::watch(const QUrl& url, WebFetch* fetch) {
    Fetch& watched = m_fetches[url];
    // A site that left files hanging or crawling is given less time with the next ones.
    const auto window = m_gaveWay > 0 ? std::min(m_stallTime, ShortStallTime) : m_stallTime;
    watched.judgedAt = fetch->received();
    watched.judged.start();
    QTimer::singleShot(window, fetch, [this, url, fetch] { judge(url, fetch); });
}

void WebResources::judge(const QUrl& url, const WebFetch* fetch) {
    const auto found = m_fetches.find(url);
    if (found == m_fetches.end() || found->fetch != fetch || found->gaveWay)
        return;
    // Over the time that passed: the timer may fire early, or late on a busy machine.
    const qint64 elapsedMs = std::max<qint64>(1, found->judged.elapsed());
    const qint64 brought = fetch->received() - found->judgedAt;
    const bool stalled = brought * 1000 < MinBytesPerSecond * elapsedMs;
    if (!stalled && !holdsUp(*found, brought, elapsedMs)) {
        watch(url, found->fetch);
        return;
    }
    giveWay(*found);
    startWaiting();
}

bool WebResources::holdsUp(const Fetch& fetch, qint64 brought, qint64 elapsedMs) const {
    if (m_waiting.isEmpty())
        return false;
    // What it may still bring: the rest of its file where the answer gave its length.
    const qint64 left = fetch.allowed - fetch.fetch->received();
    // The time it still needs, left / (brought / elapsed), against LongTurn.
    return left * elapsedMs > brought * LongTurn.count();
}

void WebResources::giveWay(Fetch& fetch) {
    fetch.gaveWay = true;
    ++m_gaveWay;
    --m_inFlight;
    m_reserved -= std::exchange(fetch.allowed, 0);
    fetch.counted = fetch.fetch->received();
    m_givenWayBytes += fetch.counted;
    // Its bytes are counted as they come, against the total.
    fetch.fetch->setMaxBytes(WebFetch::MaxBytes);
    // Its connection stays taken, as may all those to its site: the fetches after it go on new ones.
    if (fetch.network == m_network)
        m_network = new QNetworkAccessManager(this);
}

void WebResources::progressed(const QUrl& url) {
    const auto found = m_fetches.find(url);
    if (found == m_fetches.end())
        return;
    if (!found->gaveWay) {
        fitToLength(*found);
        return;
    }
    const qint64 received = found->fetch->received();
    m_givenWayBytes += received - std::exchange(found->counted, received);
    if (room(0) >= 0)
        return;
    // Where only what the fetches with a turn may bring is in the way, the file waits for that to come back.
    if (MaxTotalBytes - m_kept - m_givenWayBytes >= 0) {
        requeue(url);
        startWaiting();
        return;
    }
    // The files come have the total: it fails as a file that outgrew what was left, and may be asked again.
    end(url);
    forget(url);
    startWaiting();
    emit failed(url);
    m_asked.remove(url);
}

void WebResources::fitToLength(Fetch& fetch) {
    const qint64 length = fetch.fetch->announced();
    if (length < 0 || length >= fetch.allowed)
        return;
    m_reserved -= fetch.allowed - length;
    fetch.allowed = length;
    fetch.fetch->setMaxBytes(length);
    // The room it gave back may be a whole file's for the next.
    startWaiting();
}

void WebResources::finished(const QUrl& url, const WebFetch::Result& result) {
    const Fetch fetch = m_fetches.value(url);
    end(url);
    forget(url);
    // It had all that was left.
    const bool spent = result.TooLarge && !fetch.gaveWay && fetch.cramped;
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
    if (fetch.gaveWay) {
        --m_gaveWay;
        m_givenWayBytes -= fetch.counted;
    } else {
        --m_inFlight;
        m_reserved -= fetch.allowed;
    }
    if (--m_networkFetches[fetch.network] == 0) {
        m_networkFetches.remove(fetch.network);
        if (fetch.network != m_network)
            fetch.network->deleteLater();
    }
}

void WebResources::requeue(const QUrl& url) {
    end(url);
    m_waiting.append(url);
}

void WebResources::forget(const QUrl& url) {
    m_coming.remove(url);
    m_due.remove(url);
}

void WebResources::giveUpWaiting() {
    const QList<QUrl> given = std::exchange(m_waiting, {});
    for (const QUrl& url : given)
        forget(url);
    for (const QUrl& url : given)
        emit failed(url);
    // A later page may ask for them again.
    for (const QUrl& url : given)
        m_asked.remove(url);
}

} // namespace brv
