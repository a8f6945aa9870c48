/*
 * Serves files over HTTP from a thread of its own on Sites loopback addresses, one listener per
 * address. The constructor starts the thread and blocks until run() has opened every listener and
 * recorded its port. serve() swaps the files, clears the request count and restarts the release
 * clock under m_lock, which the caller's thread and the server's thread share. Each connection
 * buffers its bytes and answers one request at a time in arrival order. An answer is held until
 * its release, never sent when the release is negative, or trickled.
 */
#include "PageFileServer.h"

#include "PacedSend.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <vector>

namespace brv::bench {

namespace {

// Content-Length is the whole body even when the body is trickled, so the client waits for every
// byte. keep-alive lets a connection carry further requests.
QByteArray head(const QByteArray& status, const QByteArray& contentType, qsizetype length) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: keep-alive\r\n\r\n";
}

QByteArray answer(const QByteArray& status, const QByteArray& contentType, const QByteArray& body) {
    return head(status, contentType, body.size()) + body;
}

} // namespace

// Blocks until run() has released the semaphore after appending every port, so url() can be called
// as soon as construction ends.
PageFileServer::PageFileServer() {
    m_since.start();
    start();
    m_listening.acquire();
}

// Ends exec() and waits for run() to return before the members it uses are destroyed.
PageFileServer::~PageFileServer() {
    quit();
    wait();
}

QUrl PageFileServer::url(const QString& path, int site) const {
    return QUrl(QStringLiteral("http://127.0.0.%1:%2%3").arg(site + 1).arg(m_ports.value(site)).arg(path));
}

// Restarting m_since makes every releaseMs count from this call.
void PageFileServer::serve(const QHash<QString, File>& files) {
    const QMutexLocker locked(&m_lock);
    m_files = files;
    m_requests = 0;
    m_since.restart();
}

int PageFileServer::requests() const {
    const QMutexLocker locked(&m_lock);
    return m_requests;
}

// The listeners are made on the server's thread and live for as long as exec() runs, so their
// slots and those of their sockets run here. A listener that fails to listen still appends its
// port.
void PageFileServer::run() {
    std::vector<std::unique_ptr<QTcpServer>> listeners;
    for (int site = 0; site < Sites; ++site) {
        auto& listener = *listeners.emplace_back(std::make_unique<QTcpServer>());
        if (!listener.listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(site + 1))))
            std::fprintf(stderr, "The page files cannot be served on 127.0.0.%d\n", site + 1);
        m_ports.append(listener.serverPort());
        connect(&listener, &QTcpServer::newConnection, &listener, [this, &listener] {
            while (QTcpSocket* socket = listener.nextPendingConnection()) {
                m_connections.insert(socket, {});
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Bytes are appended because one request may come in pieces, or several
                    // requests may come at once.
                    m_connections[socket].unread += socket->readAll();
                    answerNext(socket);
                });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_connections.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    m_listening.release();
    exec();
}

void PageFileServer::answerNext(QTcpSocket* socket) {
    Connection& connection = m_connections[socket];
    // Nothing happens until a request's head has fully come or while an answer is pending. Later
    // requests wait in unread.
    const qsizetype end = connection.unread.indexOf("\r\n\r\n");
    if (connection.answering || end < 0)
        return;
    // "GET /p1.jpg HTTP/1.1"
    const QByteArray target = connection.unread.left(connection.unread.indexOf("\r\n")).split(' ').value(1);
    connection.unread.remove(0, end + 4);
    connection.answering = true;
    // The query is dropped, so "/p1.jpg?x=1" looks up "/p1.jpg".
    const auto file = lookUp(target.split('?').first());
    // answering stays true, so neither this request nor any later one on the connection is
    // answered.
    if (file && file->second < 0)
        return;
    // An unknown path waits 0 ms and gets the 404. The socket is the timer's context, so the
    // answer is dropped if the socket is deleted first.
    QTimer::singleShot(file ? file->second : 0, socket, [this, socket, file] {
        if (file && file->first.trickleMs > 0) {
            socket->write(head("200 OK", file->first.contentType, file->first.bytes.size()) +
                          file->first.bytes.left(file->first.trickleFrom));
            trickle(socket, file->first);
            return;
        }
        socket->write(file ? answer("200 OK", file->first.contentType, file->first.bytes)
                           : answer("404 Not Found", "text/plain", "No such file"));
        // Clearing answering and calling answerNext again serves a request that is already
        // buffered.
        m_connections[socket].answering = false;
        answerNext(socket);
    });
}

void PageFileServer::trickle(QTcpSocket* socket, const File& file) {
    test::SendPaced(socket, file.bytes.mid(file.trickleFrom), file.trickleMs, file.trickleBytes,
                    [this, socket] {
                        m_connections[socket].answering = false;
                        answerNext(socket);
                    });
}

// Every request is counted, including those for unknown paths. With releaseMs 500 and 200 ms
// elapsed, the wait is 300 ms. Once the release has passed, the wait is 0.
std::optional<std::pair<PageFileServer::File, qint64>> PageFileServer::lookUp(const QByteArray& path) {
    const QMutexLocker locked(&m_lock);
    ++m_requests;
    const auto found = m_files.constFind(QString::fromUtf8(path));
    if (found == m_files.cend())
        return std::nullopt;
    if (found->releaseMs < 0)
        return std::pair{*found, qint64(-1)};
    return std::pair{*found, std::max<qint64>(0, found->releaseMs - m_since.elapsed())};
}

} // namespace brv::bench
