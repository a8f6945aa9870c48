#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QUrl>
#include <optional>
#include <utility>

class QTcpSocket;

namespace brv::bench {

// The web as a page's files come from it: an HTTP/1.1 server of Sites sites, on 127.0.0.1, 127.0.0.2 and on,
// on a thread of its own so that neither its work nor its waits fall on the window's thread. Each file can be
// held back until its time, as when a slow site sends one picture after another (a request for it waits until
// then), never answered, or sent a few bytes at a time at a pace of its own, from its start or near its end.
class PageFileServer : public QThread {
public:
    static constexpr int Sites = 20;

    struct File {
        QByteArray bytes;
        QByteArray contentType;
        // After serve() was called; never when negative: the request is taken and not answered.
        int releaseMs = 0;
        // When above 0, the answer's head goes at its release with the body's first trickleFrom bytes, and
        // then the rest trickleBytes this often.
        int trickleMs = 0;
        qsizetype trickleBytes = 1;
        qsizetype trickleFrom = 0;
    };

    PageFileServer();
    ~PageFileServer() override;

    // The address of the path ("/p1.jpg") at one of the sites; any site serves every file.
    QUrl url(const QString& path, int site = 0) const;
    // From now on these files by path, each held until its release; the count of requests starts afresh.
    void serve(const QHash<QString, File>& files);
    int requests() const;

protected:
    void run() override;

private:
    struct Connection {
        QByteArray unread;
        bool answering = false;
    };

    // Answers the next request of the connection that has fully come, once its file may go.
    void answerNext(QTcpSocket* socket);
    // Sends the file's body from where it crawls a few bytes at a time at its pace by the clock, then answers
    // the connection's next request.
    void trickle(QTcpSocket* socket, const File& file);
    // The file of a request's path and how long it must still wait; nothing for an unknown path.
    std::optional<std::pair<File, qint64>> lookUp(const QByteArray& path);

    mutable QMutex m_lock;
    QHash<QString, File> m_files;
    QElapsedTimer m_since;
    int m_requests = 0;
    QList<quint16> m_ports;
    QSemaphore m_listening;
    // Only on the server's thread.
    QHash<QTcpSocket*, Connection> m_connections;
};

} // namespace brv::bench
