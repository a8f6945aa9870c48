#pragma once

#include "pages/WebFiles.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QSet>
#include <QUrl>
#include <chrono>

namespace brv {

// The files from the web that the wizard's windows show (pictures, the service's style sheet): each is
// fetched once, in the background, with the limits of WebFetch, at most MaxInFlight at a time as a browser
// fetches them; the others wait their turn in the order asked for. All the files together hold at most
// MaxTotalBytes: each fetch may bring what the total still allows, and gives back what it did not use. A
// file that cannot have a whole file's room waits until the fetches before it end. Once a file has outgrown
// all that was left, the total is spent: the files still waiting are given up, without being asked for.
class WebResources : public WebFiles {
    Q_OBJECT
public:
    static constexpr qint64 MaxTotalBytes = 32 * 1024 * 1024;
    static constexpr int MaxInFlight = 6;

    explicit WebResources(QObject* parent = nullptr);

    QByteArray get(const QUrl& url) override;
    bool coming(const QUrl& url) const override { return m_coming.contains(url); }
    void setDeadline(std::chrono::milliseconds deadline) { m_deadline = deadline; }

private:
    void startWaiting();
    void start(const QUrl& url, qint64 allowed);
    void giveUpWaiting();

    QNetworkAccessManager m_network;
    QHash<QUrl, QByteArray> m_files;
    // Asked for; a file that failed is not asked for again while the window is open.
    QSet<QUrl> m_asked;
    // Waiting for their turn or on their way.
    QSet<QUrl> m_coming;
    QList<QUrl> m_waiting;
    int m_inFlight = 0;
    std::chrono::milliseconds m_deadline;
    // The bytes of the files kept, and those the fetches under way may still bring.
    qint64 m_kept = 0;
    qint64 m_reserved = 0;
};

} // namespace brv
