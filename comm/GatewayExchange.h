#pragma once

#include "brvcomm_export.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>

namespace brv {

class KeptConnection;

// What a request sends besides its address.
enum class RequestKind {
    Get,        // no body
    EmptyPost,  // no "Content-Type", a "Content-Length" of 0
    FormPost,   // "Content-Type: application/x-www-form-urlencoded"
    BinaryPost, // "Content-Type: application/octet-stream"
};

// One HTTP exchange with the service: sends a request and waits for the whole answer while the program's
// events (timers, D-Bus calls, windows) keep running, so a handler may start a further exchange in the middle
// of the wait. Only an answer with a status of 2xx is an answer: any other status means the service did not
// carry out the request, whatever the body says. An answer is read in pieces as it arrives and given up once
// it is longer than MaxReplySize, so no answer can take more memory than that.
//
// On the wire: the address goes out as built, except that bytes an HTTP request line cannot carry (blanks,
// control and non-ASCII bytes, a "%" without two hexadecimal digits, and " # < > \ ^ ` { | }") are
// percent-encoded, that an escape of a letter, digit, "-", ".", "_" or "~" goes out as that character and
// other escapes with upper-case digits, all of which mean the same to every server. No redirect is followed,
// no cookie is kept, HTTP/2 is not used. A request whose kept connection the server closes before any byte of
// the answer arrived is sent once more on a new connection; one that got part of its answer is not sent
// again.
//
// The requests of one exchange object go over one connection, kept from one request to the next while the
// server keeps it (KeptConnection).
class BRVCOMM_EXPORT GatewayExchange {
public:
    enum class Outcome {
        Answered,   // a complete answer with a status of 2xx arrived; body holds its text
        NotSent,    // the request could not be opened or sent: a bad address, no connection
        WaitFailed, // the request went out but no answer came back (connection lost)
        Garbled,    // the request went out and what came back is no HTTP answer
        TimedOut,   // no complete answer within the time limit
        Refused,    // the answer's status is not 2xx; its body is not read
        TooLarge,   // the answer is longer than MaxReplySize; the rest of it is not read
    };
    struct Result {
        Outcome outcome;
        QString body;
        // The answer's HTTP status; 0 when none arrived.
        int status = 0;
    };

    static constexpr std::chrono::milliseconds DefaultTimeLimit{120'000};
    // The longest answer taken, in bytes. The largest answers of the service, the details of a channel with
    // a few values for each of its media items, stay far below it; the documents the programs send (content
    // indexes with their thumbnails, the database) are requests and have no such limit.
    static constexpr qint64 MaxReplySize = 16 * 1024 * 1024;

    explicit GatewayExchange(std::chrono::milliseconds timeLimit = DefaultTimeLimit);
    ~GatewayExchange();
    GatewayExchange(const GatewayExchange&) = delete;
    GatewayExchange& operator=(const GatewayExchange&) = delete;

    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    // GET without a body.
    Result get(const QString& url);
    // POST of a form body, sent as UTF-8 with "Content-Type: application/x-www-form-urlencoded".
    Result postForm(const QString& url, const QString& params);
    // POST without a body: no "Content-Type", a "Content-Length" of 0.
    Result post(const QString& url);
    // POST of raw bytes with their "Content-Length" and "Content-Type: application/octet-stream", on the
    // connection the previous one used when the server kept it open.
    Result postBinary(const QString& url, const QByteArray& body);

    // The request target as it goes on the wire, or empty when the address is not an http or https address.
    static QByteArray wireUrl(const QString& url);

private:
    Result exchange(RequestKind kind, const QString& url, const QByteArray& body);

    std::chrono::milliseconds m_timeLimit;
    // Made by the first request.
    std::unique_ptr<KeptConnection> m_connection;
};

} // namespace brv
