#pragma once

#include <QString>
#include <QtGlobal>

namespace brv::test {

// Keeps a port of 127.0.0.1 bound, never listened on, for as long as the object lives: connections to it are
// refused, and the system gives it to no other socket that asks for a free port, so no test running beside
// this one can open a server there meanwhile. A server of this process may take the port again while it is
// held.
class PortHold {
public:
    // Holds a free port.
    PortHold();
    // Holds the port a server of this process has just left.
    explicit PortHold(quint16 port);
    ~PortHold();
    PortHold(const PortHold&) = delete;
    PortHold& operator=(const PortHold&) = delete;

    // 0 when the port could not be held.
    quint16 port() const { return m_port; }

private:
    int m_socket = -1;
    quint16 m_port = 0;
};

// "http://127.0.0.1:port" of a port that refuses every connection for as long as this test process runs.
QString refusedBase();
// The gateway's address at that port.
QString refusedUrl();

} // namespace brv::test
