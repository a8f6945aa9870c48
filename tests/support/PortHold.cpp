/*
 * Binds a loopback TCP socket without listening on it, so its port refuses connections for as long
 * as the object lives. It also keeps one such port for the whole process, which the address
 * helpers build on. Binding port 0 lets the system pick the port, and getsockname reads it back;
 * if socket, bind or getsockname fails, the port stays 0.
 */
#include "PortHold.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brv::test {

PortHold::PortHold() : PortHold(0) {}

PortHold::PortHold(quint16 port) {
    m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket < 0)
        return;
    // Servers take their ports with the address reusable; so must the hold, for its own server to come back.
    const int on = 1;
    ::setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        m_port = ntohs(address.sin_port);
}

PortHold::~PortHold() {
    if (m_socket >= 0)
        ::close(m_socket);
}

QString refusedBase() {
    // Created on the first call and kept until the process exits, so every call gives the same
    // port.
    static const PortHold refusing;
    return QStringLiteral("http://127.0.0.1:%1").arg(refusing.port());
}

QString refusedUrl() {
    return refusedBase() + QStringLiteral("/brv/gateway.asp");
}

} // namespace brv::test
