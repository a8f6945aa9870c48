#include "WebResources.h"

#include <QNetworkAccessManager>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace brv {

namespace {

// The length the fetch's answer gave its file, within what a file may hold; -1 until it came, or when none.
qint64 lengthOf(const WebFetch& fetch) {
    const qint64 length = fetch.announced();
    return length < 0 ? -1 : std::min(length, WebFetch::MaxBytes);
}

} // namespace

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
    giveUp(givenUp);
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

qint64 WebResources::room(qint64 wanted, qint64 beside) {
    while (m_maxTotal - held() - beside < wanted && !m_spare.isEmpty()) {
        const QUrl url = m_spare.takeFirst();
        m_kept -= m_files.take(url).size();
        m_asked.remove(url);
    }
    return m_maxTotal - held() - beside;
}

qint64 WebResources::roomFromGivenWay(qint64 wanted) {
    QList<std::pair<qint64, QUrl>> holding;
    for (auto fetch = m_fetches.cbegin(); fetch != m_fetches.cend(); ++fetch) {
        if (fetch->gaveWay && fetch->counted > 0)
            holding.append({fetch->counted, fetch.key()});
    }
    // Those that lose the least.
    std::sort(holding.begin(), holding.end(),
              [](const auto& one, const auto& other) { return one.first < other.first; });
    for (qsizetype i = 0; m_maxTotal - held() < wanted && i < holding.size(); ++i)
        requeue(holding[i].second);
    return m_maxTotal - held();
}

bool WebResources::pagesHoldFiles() const {
    return std::any_of(m_wanted.keyBegin(), m_wanted.keyEnd(),
                       [this](const QUrl& url) { return m_files.contains(url); });
}

bool WebResources::roomMayComeBack(const QUrl& besides) const {
    if (pagesHoldFiles())
        return true;
    for (auto fetch = m_fetches.cbegin(); fetch != m_fetches.cend(); ++fetch) {
        if (fetch.key() != besides && !fetch->gaveWay && (!fetch->fitted || m_wanted.contains(fetch.key())))
            return true;
    }
    return false;
}

bool WebResources::roomMayComeBackAtAll(qint64 need, const QUrl& besides) const {
    return need <= m_maxTotal - keptForGood() && (roomMayComeBack(besides) || m_givenWayBytes + owed() > 0);
}

qint64 WebResources::keptForGood() const {
    qint64 bytes = 0;
    for (auto file = m_files.cbegin(); file != m_files.cend(); ++file) {
        if (!m_wanted.contains(file.key()) && !m_spare.contains(file.key()))
            bytes += file->size();
    }
    return bytes;
}

qint64 WebResources::needOf(const Fetch& fetch) {
    // One whose answer gave no length waits for a whole file's room.
    const qint64 length =
        fetch.length >= 0 ? std::min(fetch.length, WebFetch::MaxBytes) : lengthOf(*fetch.fetch);
    return length >= 0 ? length : WebFetch::MaxBytes;
}

bool WebResources::unfitted(const QUrl& besides) const {
    for (auto fetch = m_fetches.cbegin(); fetch != m_fetches.cend(); ++fetch) {
        if (fetch.key() != besides && !fetch->gaveWay && !fetch->fitted)
            return true;
    }
    return false;
}

void WebResources::startWaiting() {
    QList<QUrl> givenUp;
    for (qsizetype i = 0; i < m_waiting.size() && m_inFlight < MaxInFlight;) {
        const QUrl url = m_waiting[i];
        const auto requeued = m_requeued.constFind(url);
        if (requeued != m_requeued.cend()) {
            // One back for want of room waits for the room of its length beside what the fetches that gave
            // way still bring, and takes none from them.
            const qint64 left = room(requeued->need, owed());
            if (left >= requeued->need) {
                m_waiting.removeAt(i);
                start(url, std::min(WebFetch::MaxBytes, left));
                continue;
            }
            // Room that comes back as soon as the fetches with a turn learn their lengths is its; room that
            // comes back later, those behind it that find it take first.
            if (roomMayComeBackAtAll(requeued->need)) {
                if (unfitted())
                    break;
                ++i;
                continue;
            }
            // No room can come back for it: it cannot fit again, and may be asked for later.
            m_waiting.removeAt(i);
            forget(url);
            givenUp.append(url);
            continue;
        }
        // Any other learns its length from its answer: it starts with a whole file's room, or with what is
        // left once the fetches with a turn know theirs.
        qint64 left = room(WebFetch::MaxBytes);
        if (left < WebFetch::MaxBytes && (left <= 0 || unfitted())) {
            // What the fetches with a turn do not use comes back, and so do the files the pages read.
            if (left > 0 || roomMayComeBack())
                break;
            // The slow files make way for the others rather than spend the total.
            left = roomFromGivenWay(1);
            if (left <= 0) {
                giveUpWaiting();
                break;
            }
        }
        m_waiting.removeAt(i);
        start(url, std::min(WebFetch::MaxBytes, left));
    }
    giveUp(givenUp);
}

void WebResources::start(const QUrl& url, qint64 allowed) {
    ++m_inFlight;
    m_reserved += allowed;
    ++m_networkFetches[m_network];
    auto* fetch = new WebFetch(*m_network, this);
    Fetch& started = m_fetches[url];
    started = {fetch, m_network, allowed, allowed < WebFetch::MaxBytes};
    started.begun.start();
    started.judged.append({0, 0});
    // A file back from the queue has what its fetches before left of its deadline; with none, it fails as
    // any that came too late.
    fetch->setDeadline(std::max(std::chrono::milliseconds(1), m_deadline - m_requeued.value(url).spent));
    fetch->setMaxBytes(allowed);
    connect(fetch, &WebFetch::progressed, this, [this, url] { progressed(url); });
    connect(fetch, &WebFetch::finished, this,
            [this, url](const WebFetch::Result& result) { finished(url, result); });
    watch(url, fetch);
    fetch->start(url);
}

qint64 WebResources::stallWindowMs() const {
    // A site that left files hanging or crawling is given less time with the next ones.
    return (m_gaveWay > 0 ? std::min(m_stallTime, ShortStallTime) : m_stallTime).count();
}

qint64 WebResources::paceWindowMs() const {
    return std::max<qint64>(1, PaceTime.count() * m_stallTime.count() / StallTime.count());
}

void WebResources::watch(const QUrl& url, WebFetch* fetch) {
    QTimer::singleShot(std::chrono::milliseconds(std::max<qint64>(1, paceWindowMs() / 2)), fetch,
                       [this, url, fetch] { judge(url, fetch); });
}

void WebResources::judge(const QUrl& url, const WebFetch* fetch) {
    const auto found = m_fetches.find(url);
    if (found == m_fetches.end() || found->fetch != fetch || found->gaveWay)
        return;
    auto& judged = found->judged;
    // Over the time that passed: the timer may fire early, or late on a busy machine.
    const qint64 now = found->begun.elapsed();
    // A tick that came late tells of a busy machine, whose bytes may still wait to be read: it only marks
    // the time.
    const bool late = now - judged.last().first > paceWindowMs() * 3 / 4;
    judged.append({now, fetch->received()});
    while (judged.size() > 2 && judged[1].first <= now - m_stallTime.count())
        judged.removeFirst();
    if (late || (!stalled(*found) && !holdsUp(*found))) {
        watch(url, found->fetch);
        return;
    }
    if (roomToGoOn(*found))
        giveWay(*found);
    else
        requeue(url);
    startWaiting();
}

std::optional<std::pair<qint64, qint64>> WebResources::broughtOver(const Fetch& fetch, qint64 windowMs,
                                                                   bool begun) const {
    const auto& judged = fetch.judged;
    const auto& [now, received] = judged.last();
    // The latest judgement at least the window back.
    for (qsizetype i = judged.size() - 2; i >= 0; --i) {
        if (judged[i].first > now - windowMs)
            continue;
        if (begun && judged[i].second == 0)
            return std::nullopt;
        return std::pair{received - judged[i].second, std::max<qint64>(1, now - judged[i].first)};
    }
    return std::nullopt;
}

bool WebResources::stalled(const Fetch& fetch) const {
    const auto over = broughtOver(fetch, stallWindowMs());
    return over && over->first * 1000 < MinBytesPerSecond * over->second;
}

bool WebResources::holdsUp(const Fetch& fetch) const {
    if (m_waiting.isEmpty())
        return false;
    // One that has begun, by the pace of its latest bytes; one that has not, over the whole window.
    auto over = broughtOver(fetch, paceWindowMs(), true);
    if (!over)
        over = broughtOver(fetch, stallWindowMs());
    if (!over)
        return false;
    // What it may still bring: the rest of its file where the answer gave its length.
    const qint64 left = fetch.allowed - fetch.fetch->received();
    // The time it still needs, left / (brought / elapsed), beside the time it held its turn, against
    // TurnLimit: a file that comes steadily slow keeps the files behind it waiting for its whole turn.
    return left * over->second > over->first * (TurnLimit.count() - fetch.begun.elapsed());
}

bool WebResources::roomToGoOn(const Fetch& fetch) {
    const qint64 length = lengthOf(*fetch.fetch);
    if (length < 0)
        return true;
    // Given way, it holds what it brought and still brings the rest of its length, in place of its share.
    return room(length - fetch.allowed, owed()) >= length - fetch.allowed;
}

qint64 WebResources::owed() const {
    qint64 owed = 0;
    for (const Fetch& fetch : m_fetches) {
        if (fetch.gaveWay)
            owed += std::max<qint64>(0, lengthOf(*fetch.fetch) - fetch.counted);
    }
    return owed;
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
        fitToLength(url);
        return;
    }
    const qint64 received = found->fetch->received();
    m_givenWayBytes += received - std::exchange(found->counted, received);
    if (room(0) >= 0)
        return;
    // Its bytes find the total held: those that gave way and brought the fewest go back to the queue to wait
    // for room, until the total holds the rest.
    roomFromGivenWay(0);
    startWaiting();
}

void WebResources::fitToLength(const QUrl& url) {
    Fetch& fetch = m_fetches[url];
    const qint64 length = fetch.fetch->announced();
    if (length < 0 || fetch.fitted)
        return;
    fetch.length = length;
    // Too large for any room, it fails as it outgrows what it has.
    fetch.fitted = length > WebFetch::MaxBytes;
    if (fetch.fitted)
        return;
    if (length > m_maxTotal - keptForGood()) {
        // The files kept while the window is open leave it no room, now or later.
        finished(url, {url, {}, QStringLiteral("There is no room for the file."), false});
        return;
    }
    if (length > fetch.allowed) {
        // It began with what was left: it takes the room of its length where the total has it. Else, while
        // others learn their lengths it goes on, looking again as its bytes come; where room may come back
        // later it waits for it in the queue; and where none may, it outgrows all that was left.
        const qint64 more = length - fetch.allowed;
        if (room(more) < more) {
            if (!unfitted(url) && roomMayComeBackAtAll(length, url)) {
                requeue(url);
                startWaiting();
            }
            return;
        }
        m_reserved += more;
        fetch.allowed = length;
    }
    fetch.fitted = true;
    m_reserved -= fetch.allowed - length;
    fetch.allowed = length;
    fetch.fetch->setMaxBytes(length);
    // The room it gave back may be the next file's.
    startWaiting();
}

void WebResources::finished(const QUrl& url, const WebFetch::Result& result) {
    const Fetch fetch = m_fetches.value(url);
    // It began with what was left and outgrew it, its length without room or not given: it waits for room
    // where some may come back; else it had all that was left, and the total is spent.
    const bool spent = result.TooLarge && !fetch.gaveWay && fetch.cramped && !fetch.fitted;
    if (spent && roomMayComeBackAtAll(needOf(fetch), url)) {
        requeue(url);
        startWaiting();
        return;
    }
    end(url);
    forget(url);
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
    const Fetch& fetch = m_fetches[url];
    Requeued& back = m_requeued[url];
    back.spent += std::chrono::milliseconds(fetch.begun.elapsed());
    back.need = needOf(fetch);
    end(url);
    m_waiting.append(url);
}

void WebResources::forget(const QUrl& url) {
    m_coming.remove(url);
    m_requeued.remove(url);
}

void WebResources::giveUpWaiting() {
    const QList<QUrl> given = std::exchange(m_waiting, {});
    for (const QUrl& url : given)
        forget(url);
    giveUp(given);
}

void WebResources::giveUp(const QList<QUrl>& urls) {
    for (const QUrl& url : urls)
        emit failed(url);
    // A later page may ask for them again.
    for (const QUrl& url : urls)
        m_asked.remove(url);
}

} // namespace brv
