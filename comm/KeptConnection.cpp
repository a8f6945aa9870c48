#include "KeptConnection.h"

#include "EventLoopWait.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <array>
#include <optional>

namespace brv {

namespace {

using Outcome = GatewayExchange::Outcome;

// How much of a body libcurl hands to the socket at a time: a whole upload block, so a block takes few
// wake-ups.
constexpr long kUploadPiece = 512 * 1024;

bool isSuccess(long status) {
    return status >= 200 && status < 300;
}

// Failures that leave no doubt that the request never reached the server.
bool neverSent(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return true;
    default:
        return false;
    }
}

// Failures of an answer that came back but is no HTTP answer: libcurl takes bytes without a status line for
// the HTTP/0.9 it does not speak.
bool garbled(CURLcode code) {
    return code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_WEIRD_SERVER_REPLY;
}

} // namespace

struct KeptConnection::Transfer {
    CURL* easy = nullptr;
    QEventLoop* loop = nullptr;
    QByteArray body;
    long status = 0;
    // Set as soon as the answer shows that the exchange failed; nothing more of it is read then.
    std::optional<Outcome> failure;
    bool done = false;
    CURLcode result = CURLE_OK;

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    // Whether every byte of the request went out.
    bool requestSent(qint64 bodySize) const;
    // Whether anything of an answer came back: a status, a line of a head.
    bool answerBegun() const;
    GatewayExchange::Result outcome(qint64 bodySize, bool timedOut) const;
};

// Decides at the end of each head, as every exchange does: a status other than 2xx or a length above the
// limit ends the transfer unread. An interim head (1xx) is no answer.
size_t KeptConnection::Transfer::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const size_t length = size * count;
    const QByteArrayView line(data, qsizetype(length));
    if (line != "\r\n" && line != "\n")
        return length;
    long status = 0;
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200)
        return length;
    transfer->status = status;
    curl_off_t announced = -1;
    curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (!isSuccess(status))
        transfer->failure = Outcome::Refused;
    else if (announced > GatewayExchange::MaxReplySize)
        transfer->failure = Outcome::TooLarge;
    else if (announced > 0)
        // One block for the whole answer rather than a growing one copied over and over.
        transfer->body.reserve(qsizetype(announced));
    return transfer->failure ? 0 : length;
}

size_t KeptConnection::Transfer::onBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    const size_t length = size * count;
    if (transfer->body.size() + qint64(length) > GatewayExchange::MaxReplySize) {
        transfer->failure = Outcome::TooLarge;
        return 0;
    }
    transfer->body.append(data, qsizetype(length));
    return length;
}

bool KeptConnection::Transfer::requestSent(qint64 bodySize) const {
    long head = 0;
    curl_off_t uploaded = 0;
    curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &head);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return head > 0 && uploaded == bodySize;
}

bool KeptConnection::Transfer::answerBegun() const {
    long headBytes = 0;
    curl_easy_getinfo(easy, CURLINFO_HEADER_SIZE, &headBytes);
    return status != 0 || headBytes > 0;
}

GatewayExchange::Result KeptConnection::Transfer::outcome(qint64 bodySize, bool timedOut) const {
    const int code = int(status);
    if (failure)
        return {*failure, {}, code};
    if (!done)
        return {timedOut ? Outcome::TimedOut : Outcome::WaitFailed, {}, code};
    if (result != CURLE_OK) {
        const bool answered = answerBegun() || requestSent(bodySize);
        if (answered && garbled(result))
            return {Outcome::Garbled, {}, code};
        return {answered && !neverSent(result) ? Outcome::WaitFailed : Outcome::NotSent, {}, code};
    }
    if (!isSuccess(status))
        return {Outcome::Refused, {}, code};
    return {Outcome::Answered, QString::fromUtf8(body), code};
}

KeptConnection::KeptConnection() {
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialized);
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &KeptConnection::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &KeptConnection::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
    // libcurl would label a post without a type as a form. No "Accept" and no "Expect: 100-continue", which
    // would hold every large body back for an interim answer.
    const std::array<const char*, 4> types = {
        nullptr, "Content-Type:", "Content-Type: application/x-www-form-urlencoded",
        "Content-Type: application/octet-stream"};
    for (size_t i = 0; i < types.size(); ++i) {
        for (const char* header : {types[i], "Accept:", "Expect:"}) {
            if (header)
                m_headers[i] = curl_slist_append(m_headers[i], header);
        }
    }
}

KeptConnection::~KeptConnection() {
    m_watches.clear();
    curl_multi_cleanup(m_multi);
    for (curl_slist* headers : m_headers)
        curl_slist_free_all(headers);
}

KeptConnection::Easy KeptConnection::makeHandle() const {
    Easy easy(curl_easy_init());
    curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Straight to the service, as every other request goes: no proxy taken from the environment.
    curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(easy.get(), CURLOPT_TCP_NODELAY, 1L);
    // The address goes out as built: no dot segments taken out.
    curl_easy_setopt(easy.get(), CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(easy.get(), CURLOPT_UPLOAD_BUFFERSIZE, kUploadPiece);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    return easy;
}

GatewayExchange::Result KeptConnection::send(RequestKind kind, const QByteArray& url, const QByteArray& body,
                                             std::chrono::milliseconds limit) {
    // Made first: a thread's event loop brings the dispatcher that the timers and notifiers need.
    QEventLoop loop;
    const QDeadlineTimer deadline(limit);
    const Easy easy = makeHandle();
    Transfer transfer;
    transfer.easy = easy.get();
    transfer.loop = &loop;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, m_headers[size_t(kind)]);
    if (kind == RequestKind::Get) {
        curl_easy_setopt(easy.get(), CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(easy.get(), CURLOPT_POST, 1L);
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, body.constData());
        curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    }
    curl_easy_setopt(easy.get(), CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy.get(), CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &transfer);
    if (curl_multi_add_handle(m_multi, easy.get()) != CURLM_OK)
        return {Outcome::NotSent, {}};
    // The request goes out now, as far as the socket takes it, rather than a pass of the event loop later.
    act(CURL_SOCKET_TIMEOUT, 0);
    RunLoopUntil(loop, deadline, [&transfer] { return transfer.done; });
    // Unfinished, it takes its connection with it.
    curl_multi_remove_handle(m_multi, easy.get());
    return transfer.outcome(body.size(), deadline.hasExpired());
}

int KeptConnection::onSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    static_cast<KeptConnection*>(self)->watch(socket, what);
    return 0;
}

int KeptConnection::onTimer(CURLM*, long milliseconds, void* self) {
    QTimer& timer = static_cast<KeptConnection*>(self)->m_timer;
    if (milliseconds < 0)
        timer.stop();
    else
        timer.start(std::chrono::milliseconds(milliseconds));
    return 0;
}

// A socket's notifiers stay, switched off, once libcurl is done with it: the kept connection comes back for
// the next request, and a new socket under the same number takes them over.
void KeptConnection::watch(curl_socket_t socket, int what) {
    Watch& watch = m_watches[socket];
    if (!watch.read) {
        watch.read = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        watch.write = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Write);
        QObject::connect(watch.read.get(), &QSocketNotifier::activated, watch.read.get(),
                         [this, socket] { act(socket, CURL_CSELECT_IN); });
        QObject::connect(watch.write.get(), &QSocketNotifier::activated, watch.write.get(),
                         [this, socket] { act(socket, CURL_CSELECT_OUT); });
    }
    const bool remove = what == CURL_POLL_REMOVE;
    watch.read->setEnabled(!remove && (what & CURL_POLL_IN));
    watch.write->setEnabled(!remove && (what & CURL_POLL_OUT));
}

void KeptConnection::act(curl_socket_t socket, int events) {
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        Transfer* transfer = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
        transfer->done = true;
        transfer->result = message->data.result;
        transfer->loop->quit();
    }
}

} // namespace brv
