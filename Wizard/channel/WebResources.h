#pragma once

#include "pages/WebFetch.h"
#include "pages/WebFiles.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <chrono>

class QNetworkAccessManager;

namespace brv {

// The files from the web that the wizard's windows show (pictures, the service's style sheet): each is
// fetched once, in the background, with the limits of WebFetch, at most MaxInFlight at a time as a browser
// fetches them; the others wait their turn in the order asked for. All the files together hold at most
// MaxTotalBytes: each fetch may bring what the total still allows, and gives back what it did not use. The
// bytes are those of the pages shown: a file that no page needs any longer (read into its picture, or of a
// page gone) stays until its room is wanted, and a file no page wants on its way is given up. A file that
// cannot have a whole file's room waits until the fetches before it end, or the pages read the files they
// hold. Once a file has outgrown all that was left, the total is spent: the files still waiting are given up
// (a later page may ask for them again). A fetch that has not begun to answer within StallTime gives its turn
// to the files waiting and goes on within its deadline, keeping its share of the total; at most MaxStalled do
// so at once, and take a turn again once they answer.
class WebResources : public WebFiles {
    Q_OBJECT
public:
    static constexpr qint64 MaxTotalBytes = 32 * 1024 * 1024;
    static constexpr int MaxInFlight = 6;
    static constexpr std::chrono::milliseconds StallTime{3000};
    static constexpr int MaxStalled = MaxInFlight;

    explicit WebResources(QObject* parent = nullptr);

    QByteArray get(const QUrl& url) override;
    bool coming(const QUrl& url) const override { return m_coming.contains(url); }
    void want(const QObject* holder, const QSet<QUrl>& files) override;
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }
    void setStallTime(std::chrono::milliseconds stallTime) { m_stallTime = stallTime; }

private:
    struct Fetch {
        WebFetch* fetch = nullptr;
        QNetworkAccessManager* network = nullptr;
        // The bytes of the total it holds.
        qint64 allowed = 0;
        bool begun = false;
        bool stalled = false;
    };

    void startWaiting();
    void start(const QUrl& url, qint64 allowed);
    void stall(const QUrl& url, const WebFetch* fetch);
    void begun(const QUrl& url);
    void finished(const QUrl& url, const WebFetch::Result& result);
    // Ends the fetch's share of the turns, the total and its connections.
    void end(const QUrl& url);
    // Gives up the files waiting; they may be asked for again.
    void giveUpWaiting();
    // Lets go of the bytes of files no page needs, oldest first, until that many bytes are left.
    qint64 room(qint64 wanted);
    // Whether a page holds files it will read and then need no longer.
    bool pagesHoldFiles() const;
    // Gives up the file: waiting or on its way, as though never asked for; come, it makes room.
    void letGo(const QUrl& url, QList<QUrl>& givenUp);

    // The fetches after a stalled one go on connections of their own.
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
    int m_inFlight = 0;
    int m_stalled = 0;
    // What each holder needs, and how many need each file.
    QHash<const QObject*, QSet<QUrl>> m_wants;
    QHash<QUrl, int> m_wanted;
    // Files come that no page needs any longer, oldest first.
    QList<QUrl> m_spare;
    std::chrono::milliseconds m_deadline;
    std::chrono::milliseconds m_stallTime = StallTime;
    // The bytes of the files kept, and those the fetches under way may still bring.
    qint64 m_kept = 0;
    qint64 m_reserved = 0;
};

} // namespace brv
