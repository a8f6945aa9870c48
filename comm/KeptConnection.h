#pragma once

#include "GatewayExchange.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QTimer>
#include <array>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <unordered_map>

namespace brv {

// The connection that carries a program's requests to the service: one HTTP/1.1 connection, kept open from
// one request to the next while the server keeps it, with Nagle's delay off, so neither a new connection nor
// a delayed acknowledgement stands between two requests, and a poll at rest costs a few system calls on the
// program's own thread. A body goes out from the caller's bytes, unbuffered by this class.
//
// It runs libcurl on the program's event loop, so a request waits like every other exchange: the program's
// events run meanwhile, a handler may send a further request (on a connection of its own while this one is
// busy), and the request gives up after the time limit. A request that did not end with a complete answer
// leaves its connection closed, so nothing of an abandoned answer can be taken for the next one.
//
// The connection belongs to the multi handle, each request to a transfer handle of its own: libcurl counts
// its resends of a request whose kept connection died before any byte of the answer per transfer handle and
// gives up after a few, so a handle kept for the program's life would lose every few requests to a server
// that closes idle connections. A request that got part of its answer is never sent again.
class KeptConnection {
public:
    KeptConnection();
    ~KeptConnection();
    KeptConnection(const KeptConnection&) = delete;
    KeptConnection& operator=(const KeptConnection&) = delete;

    // The request to the address, which goes on the wire as it is given (GatewayExchange::wireUrl). The
    // outcomes of every exchange: 2xx only, the answer bounded by MaxReplySize.
    GatewayExchange::Result send(RequestKind kind, const QByteArray& url, const QByteArray& body,
                                 std::chrono::milliseconds limit);

private:
    struct Transfer;
    struct Watch {
        std::unique_ptr<QSocketNotifier> read;
        std::unique_ptr<QSocketNotifier> write;
    };
    struct EasyDeleter {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    using Easy = std::unique_ptr<CURL, EasyDeleter>;

    static int onSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long milliseconds, void* self);
    void watch(curl_socket_t socket, int what);
    // Lets libcurl go on with the socket (or its timers), then ends the transfers it has finished.
    void act(curl_socket_t socket, int events);
    Easy makeHandle() const;

    CURLM* m_multi = nullptr;
    // The headers of each kind of request, by RequestKind.
    std::array<curl_slist*, 4> m_headers{};
    QTimer m_timer;
    std::unordered_map<curl_socket_t, Watch> m_watches;
};

} // namespace brv
