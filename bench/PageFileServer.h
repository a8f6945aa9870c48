#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QString>
#include <QThread>
#include <QUrl>
#include <optional>
#include <utility>

class QTcpSocket;

namespace brv::bench {

// The web as a page's files come from it: an HTTP/1.1 server on 127.0.0.1, on a thread of its own so that
// neither its work nor its waits fall on the window's thread. Each file can be held back until its time, as
// when a slow site sends one picture after another; a request for it waits until then.
class PageFileServer : public QThread {
public:
    struct File {
        QByteArray bytes;
        QByteArray contentType;
        // After serve() was called; never when negative: the request is taken and not answered.
        int releaseMs = 0;
    };

    PageFileServer();
    ~PageFileServer() override;

    // The server's address of the path ("/p1.jpg").
    QUrl url(const QString& path) const;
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
    // The file of a request's path and how long it must still wait; nothing for an unknown path.
    std::optional<std::pair<File, qint64>> lookUp(const QByteArray& path);

    mutable QMutex m_lock;
    QHash<QString, File> m_files;
    QElapsedTimer m_since;
    int m_requests = 0;
    quint16 m_port = 0;
    QSemaphore m_listening;
    // Only on the server's thread.
    QHash<QTcpSocket*, Connection> m_connections;
};

} // namespace brv::bench
