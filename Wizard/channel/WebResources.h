#pragma once

#include "pages/WebFetch.h"
#include "pages/WebFiles.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <optional>
#include <utility>

class QNetworkAccessManager;

namespace brv {

// The files from the web that the wizard's windows show (pictures, the service's style sheet): each is
// fetched once, in the background, with the limits of WebFetch, at most MaxInFlight at a time as a browser
// fetches them; the others wait their turn in the order asked for. All the files together hold at most
// MaxTotalBytes: each fetch with a turn may bring what the total still allows, and gives back what it did
// not use. The bytes are those of the pages shown: a file that no page needs any longer (read into its
// picture, or of a page gone) stays until its room is wanted, and a file no page wants on its way is given
// up. Only its answer tells a file's length: a file waiting its first turn starts with a whole file's room,
// or with what is left once the fetches with a turn know their lengths. Where its length finds no room, it
// goes back to the queue to wait for it while room may still come back (fetches with a turn that may bring
// less or whose files a page will read, files a page will read, the bytes of those that gave way), and
// otherwise the total is spent: it fails, and the files still waiting are given up (a later page may ask for
// them again).
//
// A fetch that brings less than MinBytesPerSecond over StallTime, never begun or stopped or crawling, gives
// way: it gives back its turn and its share of the total, and goes on within its deadline on connections of
// its own, counting only the bytes that come. Any number may give way. So does one that, while files wait for
// a turn, would at its pace hold its turn more than TurnLimit in all, as a large file from a slow site would,
// or one that comes steadily slow: a fast one keeps its turn, and so does a slow one that no file waits
// behind. Each is judged over the latest stretch of its fetch, twice every PaceTime: one that has begun is
// judged by its pace over the last PaceTime, so a file that came fast and then crawls for its last bytes
// gives way once it crawls. While some have given way, a site is known to leave files hanging or crawling,
// and the next fetches are judged over ShortStallTime.
//
// Either goes on only where the length its answer gave, if it gave one, has room beside the files kept, the
// fetches with a turn and what those that gave way still bring of theirs; else it goes back to the end of the
// queue to wait for room. So do those that gave way and brought the fewest when the bytes that come find the
// total held, and those whose bytes are the only room left for a file waiting its first turn. A file back for
// room starts again once its length has room beside what those that gave way still bring, and takes none from
// them; room that comes back only later, the files behind it that find it take first. It is given up as soon
// as no room can come back for it: nothing is left that could give room back, or the files kept for good
// (those no page names) leave less than its length; a file whose answer gives such a length fails at once.
// Its deadline counts only the time it is being fetched, so a file that never answers or never ends still
// fails after its deadline.
class WebResources : public WebFiles {
    Q_OBJECT
public:
    static constexpr qint64 MaxTotalBytes = 32 * 1024 * 1024;
    static constexpr int MaxInFlight = 6;
    static constexpr std::chrono::milliseconds StallTime{3000};
    static constexpr std::chrono::milliseconds ShortStallTime{500};
    static constexpr qint64 MinBytesPerSecond = 16 * 1024;
    static constexpr std::chrono::milliseconds TurnLimit{8'000};
    static constexpr std::chrono::milliseconds PaceTime{500};

    explicit WebResources(QObject* parent = nullptr);

    QByteArray get(const QUrl& url) override;
    bool coming(const QUrl& url) const override { return m_coming.contains(url); }
    void want(const QObject* holder, const QSet<QUrl>& files) override;
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    // The times a fetch is judged over, StallTime's and PaceTime's, in proportion.
    void setStallTime(std::chrono::milliseconds stallTime) { m_stallTime = stallTime; }
    void setMaxTotalBytes(qint64 bytes) { m_maxTotal = bytes; }
    // The bytes of the total taken now: files kept, what the fetches with a turn may bring, and what those
    // that gave way brought.
    qint64 held() const { return m_kept + m_reserved + m_givenWayBytes; }

private:
    struct Fetch {
        WebFetch* fetch = nullptr;
        QNetworkAccessManager* network = nullptr;
        // The bytes of the total it holds with its turn: what the total allowed it, or its file's length once
        // the answer gave one that is less.
        qint64 allowed = 0;
        // Whether it began with less than a whole file's room; whether its answer's length decided its room
        // (held, or too large for any), and that length.
        bool cramped = false;
        bool fitted = false;
        qint64 length = -1;
        // Once it gave way, the bytes it brought, which the total counts.
        qint64 counted = 0;
        // The bytes it had brought at each time it was judged, by the time since it began, the oldest first;
        // those older than the longest window go.
        QList<std::pair<qint64, qint64>> judged{};
        bool gaveWay = false;
        // Since it began: its deadline counts only the time it is being fetched.
        QElapsedTimer begun{};
    };
    // A file sent back to the queue for want of room.
    struct Requeued {
        // Its fetches' time so far, out of its deadline.
        std::chrono::milliseconds spent{0};
        // The room it waits for: its file's length where the answer gave it, or a whole file's.
        qint64 need = 0;
    };

    void startWaiting();
    void start(const QUrl& url, qint64 allowed);
    // Judges the fetch again after half a PaceTime.
    void watch(const QUrl& url, WebFetch* fetch);
    void judge(const QUrl& url, const WebFetch* fetch);
    // What the fetch brought over at least the window back from its latest judgement, and over how long;
    // nothing while it is younger than that, or when it had not begun by then and begun is asked for.
    std::optional<std::pair<qint64, qint64>> broughtOver(const Fetch& fetch, qint64 windowMs,
                                                         bool begun = false) const;
    // Whether it brought less than MinBytesPerSecond over the window it is judged over.
    bool stalled(const Fetch& fetch) const;
    // Whether, at the pace it brought its last bytes, it would hold its turn more than TurnLimit in all while
    // files wait for one.
    bool holdsUp(const Fetch& fetch) const;
    // The window a fetch is judged over: StallTime's, or ShortStallTime's once some gave way.
    qint64 stallWindowMs() const;
    qint64 paceWindowMs() const;
    // Whether, given way, the length its answer gave still has room beside the files kept, the fetches with a
    // turn and what those that gave way still bring.
    bool roomToGoOn(const Fetch& fetch);
    // What the fetches that gave way still bring of the lengths their answers gave.
    qint64 owed() const;
    void giveWay(Fetch& fetch);
    void progressed(const QUrl& url);
    // A fetch with a turn whose answer gave its file's length holds the room of that length: no more, and
    // where it began with less, more if the total has it.
    void fitToLength(const QUrl& url);
    void finished(const QUrl& url, const WebFetch::Result& result);
    // Ends the fetch's share of the turns, the total and its connections.
    void end(const QUrl& url);
    // Stops the fetch and puts its file at the end of the queue, to wait for room.
    void requeue(const QUrl& url);
    // The file is neither waiting nor on its way any longer.
    void forget(const QUrl& url);
    // Gives up the files waiting; they may be asked for again.
    void giveUpWaiting();
    // Tells of files no longer on their way that they failed; a later page may ask for them again.
    void giveUp(const QList<QUrl>& urls);
    // Lets go of the bytes of files no page needs, oldest first, until that many bytes are left beside those
    // bytes.
    qint64 room(qint64 wanted, qint64 beside = 0);
    // Sends the fetches that gave way holding bytes to the end of the queue, those that brought the fewest
    // first, until that many bytes are left.
    qint64 roomFromGivenWay(qint64 wanted);
    // Whether a page holds files it will read and then need no longer.
    bool pagesHoldFiles() const;
    // Whether room may still come back to a file waiting its first turn, beside the fetch given: fetches with
    // a turn that may bring less than they hold or whose files a page will read, or files a page holds.
    bool roomMayComeBack(const QUrl& besides = {}) const;
    // Whether a fetch with a turn besides the one given has yet to learn its length.
    bool unfitted(const QUrl& besides = {}) const;
    // Whether room may come back to a file that waits for the room of its length (need), beside the fetch
    // given: as above, or from the files of those that gave way; never where the files kept for good leave
    // less than that.
    bool roomMayComeBackAtAll(qint64 need, const QUrl& besides = {}) const;
    // The bytes of the files kept that no page names nor let go: they hold their room while the window is
    // open.
    qint64 keptForGood() const;
    // The room a fetch stopped for want of it waits for: its file's length where the answer gave it, or a
    // whole file's.
    static qint64 needOf(const Fetch& fetch);
    // Gives up the file: waiting or on its way, as though never asked for; come, it makes room.
    void letGo(const QUrl& url, QList<QUrl>& givenUp);

    // The fetches after one that gave way go on connections of their own.
    QNetworkAccessManager* m_network;
    QHash<QNetworkAccessManager*, int> m_networkFetches;
    QHash<QUrl, QByteArray> m_files;
    // Asked for; a file that failed is not asked for again while the window is open, unless the total was
    // spent or no page wanted it any longer.
    QSet<QUrl> m_asked;
    // Waiting for their turn or on their way.
    QSet<QUrl> m_coming;
    QList<QUrl> m_waiting;
    QHash<QUrl, Fetch> m_fetches;
    QHash<QUrl, Requeued> m_requeued;
    int m_inFlight = 0;
    int m_gaveWay = 0;
    // What each holder needs, and how many need each file.
    QHash<const QObject*, QSet<QUrl>> m_wants;
    QHash<QUrl, int> m_wanted;
    // Files come that no page needs any longer, oldest first.
    QList<QUrl> m_spare;
    std::chrono::milliseconds m_deadline;
    std::chrono::milliseconds m_stallTime = StallTime;
    qint64 m_maxTotal = MaxTotalBytes;
    // The bytes of the files kept, those the fetches with a turn may still bring, and those the fetches that
    // gave way brought.
    qint64 m_kept = 0;
    qint64 m_reserved = 0;
    qint64 m_givenWayBytes = 0;
};

} // namespace brv
