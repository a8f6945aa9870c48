/*
 * Sends one file's blocks to the gateway over a single TCP connection. RunRawUpload opens the file
 * and sizes it with BlockPlan, then connects with Nagle's delay off. For each block it reads the
 * bytes with pread and builds the descriptor XML and a POST naming it. writeAll sends head and
 * body together, and readAnswer must accept the reply before the next block goes. Descriptor
 * closes the file and the socket on every return path, and fail prints errno's text and gives the
 * 1 that is returned.
 */
#include "RawUploadClient.h"

#include "BlockPlan.h"
#include "GatewayExchange.h"
#include "GatewayProtocol.h"
#include "cXML.h"

#include <QByteArray>
#include <QUrl>
#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace brv::bench {

namespace {

// Closes the descriptor when it goes.
struct Descriptor {
    // -1 means there is nothing to close, so a failed open or socket call still leaves a harmless
    // destructor.
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Prints the failed step with the system's error text, then returns the exit code the caller
// passes on.
int fail(const char* what) {
    std::perror(what);
    return 1;
}

// Writes head and body with one writev and resumes after short writes. Parts written whole are
// skipped, and the first part written only in part is advanced by the remainder. Example: head 200
// bytes, body 1000, writev returns 500: the head is skipped (left 300), and the body's base moves
// 300 bytes while its length becomes 700.
bool writeAll(int socket, QByteArray head, const char* body, qint64 size) {
    iovec parts[2] = {{head.data(), size_t(head.size())}, {const_cast<char*>(body), size_t(size)}};
    int first = 0;
    while (first < 2) {
        const ssize_t written = ::writev(socket, parts + first, 2 - first);
        if (written < 0)
            return false;
        size_t left = size_t(written);
        // The >= test also skips a part of length zero, such as an empty body.
        while (first < 2 && left >= parts[first].iov_len) {
            left -= parts[first].iov_len;
            ++first;
        }
        if (first < 2) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
            parts[first].iov_len -= left;
        }
    }
    return true;
}

// Reads one answer whole; false unless it is a 200 whose reply document has an element and no error.
bool readAnswer(int socket, QByteArray& buffer) {
    buffer.clear();
    qsizetype headEnd = -1;
    qint64 length = -1;
    char piece[16 * 1024];
    for (;;) {
        // The blank line ending the head is sought only until found. Content-Length must appear
        // before it, and its value runs from the header's name to the next carriage return.
        if (headEnd < 0 && (headEnd = buffer.indexOf("\r\n\r\n")) >= 0) {
            const qsizetype at = buffer.indexOf("Content-Length: ");
            if (at < 0 || at > headEnd)
                return false;
            length = buffer.mid(at + 16, buffer.indexOf('\r', at) - at - 16).toLongLong();
        }
        // Stops as soon as the whole body is in. Any further bytes stay in the buffer until the
        // next call clears it.
        if (headEnd >= 0 && buffer.size() >= headEnd + 4 + length)
            break;
        const ssize_t got = ::recv(socket, piece, sizeof piece, 0);
        // A return of 0 means the peer closed the connection, which counts as failure, just like
        // an error.
        if (got <= 0)
            return false;
        buffer.append(piece, got);
    }
    const QByteArray body = buffer.mid(headEnd + 4, length);
    // Only an HTTP/1.1 status line with 200 passes.
    return buffer.startsWith("HTTP/1.1 200 ") && body.contains("<ITEM") && !body.contains("<ERROR");
}

} // namespace

int RunRawUpload(const RawUpload& upload) {
    const QUrl address(upload.uploadUrl);
    Descriptor file{::open(upload.file.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0)
        return fail("raw client: open");
    // The end offset is the file's size. Leaving the offset there does no harm, since each pread
    // names its own offset.
    const BlockPlan plan = BlockPlan::For(::lseek(file.fd, 0, SEEK_END));

    Descriptor socket{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(quint16(address.port()));
    const int on = 1;
    // inet_pton needs a numeric IPv4 host, so a host name fails here and is reported as a connect
    // failure.
    if (socket.fd < 0 || ::inet_pton(AF_INET, address.host().toLatin1().constData(), &server.sin_addr) != 1 ||
        ::setsockopt(socket.fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0 ||
        ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
        return fail("raw client: connect");

    const QByteArray host = "Host: " + address.authority().toLatin1() + "\r\n";
    cXML descriptor;
    descriptor.TotalSize = plan.Size;
    descriptor.BlockCount = plan.BlockCount;
    descriptor.FileKey = upload.fileKey;
    descriptor.RemoteKey = upload.mediaKey;
    // One buffer sized to the plan's block size is reused for every block.
    QByteArray block(plan.BlockSize, Qt::Uninitialized);
    QByteArray answer;
    for (qint32 number = 1; number <= plan.BlockCount; ++number) {
        const qint32 size = plan.SizeOf(number);
        if (::pread(file.fd, block.data(), size_t(size), plan.StartOffset(number)) != size)
            return fail("raw client: read");
        descriptor.Block = number;
        descriptor.ActualBlockSize = size;
        descriptor.LastBlock = number == plan.BlockCount;
        descriptor.MakeXML();
        // The URL, carrying the current time and the descriptor, goes through wireUrl. Scheme and
        // authority are then stripped, which leaves the path and query for the request line.
        const QByteArray target =
            QUrl::fromEncoded(GatewayExchange::wireUrl(
                                  UploadBlockUrl(upload.uploadUrl, upload.session, upload.requestKey,
                                                 upload.fileKey, upload.mediaKey, TmrNow(), descriptor.XML)))
                .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        const QByteArray head =
            "POST " + target + " HTTP/1.1\r\n" + host +
            "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(size) +
            "\r\n\r\n";
        if (!writeAll(socket.fd, head, block.constData(), size))
            return fail("raw client: send");
        // Up to 300 bytes of what was read are shown, to help say why the block was refused.
        if (!readAnswer(socket.fd, answer)) {
            std::fprintf(stderr, "raw client: block %d not accepted: %s\n", number,
                         answer.left(300).constData());
            return 1;
        }
    }
    return 0;
}

} // namespace brv::bench
