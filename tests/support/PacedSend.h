#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <functional>

namespace brv::test {

// Writes the body to the socket bytesEach at a time, one every everyMs, as a site that sends at a pace of its
// own, and then calls done. The pace is kept by the clock: a tick that comes late sends what the ones it
// missed would have.
inline void SendPaced(QTcpSocket* socket, const QByteArray& body, int everyMs, qsizetype bytesEach,
                      const std::function<void()>& done) {
    auto* timer = new QTimer(socket);
    QElapsedTimer since;
    since.start();
    QObject::connect(timer, &QTimer::timeout, socket,
                     [socket, timer, body, everyMs, bytesEach, done, since, sent = qsizetype(0)]() mutable {
                         const qsizetype due =
                             std::max<qsizetype>(sent + 1, bytesEach * (since.elapsed() / everyMs));
                         if (sent < body.size()) {
                             socket->write(body.mid(sent, due - sent));
                             sent = due;
                         }
                         if (sent < body.size())
                             return;
                         timer->deleteLater();
                         done();
                     });
    timer->start(everyMs);
}

} // namespace brv::test
