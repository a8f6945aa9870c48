#pragma once

#include "UploadReceiver.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace brv::test {

class PortHold;

// One request as it reached the gateway, byte for byte.
struct RecordedRequest {
    QByteArray raw;         // request line, headers and body exactly as received
    QByteArray requestLine; // without its line break
    QByteArray method;
    QByteArray target; // path and query as on the wire
    QList<QPair<QByteArray, QByteArray>>
        headers; // in order; names as sent, values without the blank after ":"
    QByteArray body;
    int connection = 0; // the gateway's count of connections when the one it came on was accepted

    // Splits a complete request; an empty raw text gives an empty request.
    static RecordedRequest parse(const QByteArray& raw);

    QByteArray path() const;
    QByteArray query() const;
    // The first header of that name (compared without regard to case); empty when missing.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The value of a query key; key and value as on the wire, undecoded ("tmrnow%20" is not "tmrnow").
    std::optional<QByteArray> queryValue(const QByteArray& key) const;
    // The gateway command number ("cmd"), 0 for a page.
    int command() const;
};

// One value of a reply document: a child of "root" with its "name", optional "type" and "key", and its text.
struct ReplyElement {
    ReplyElement(const QString& name, const QString& value, std::optional<int> type = {},
                 std::optional<int> key = {})
        : name(name), value(value), type(type), key(key) {}

    QString name;
    QString value;
    std::optional<int> type;
    std::optional<int> key;
};

// A request the service has queued for the client, delivered by a poll (command 102).
struct PollRequest {
    int key = 0;
    int type = 0;
    QString target;
};

// What the gateway does with one request.
struct GatewayReply {
    enum class Kind {
        Protocol, // the gateway's own answer (below)
        Answer,   // the status and body given here
        NoReply,  // keeps the connection open and never answers
        Close,    // closes the connection without answering
        Stream,   // a reply document of streamSize bytes, written as fast as the client takes it
        Raw,      // the body's bytes as they are, no HTTP at all, then the connection closes
        Trickle,  // the status, its length, the body's first trickleFrom bytes and then the rest trickleBytes
                  // at a time, every trickleMs
    };
    Kind kind = Kind::Protocol;
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers; // further response headers
    int delayMs = 0;
    qint64 streamSize = 0;
    int trickleMs = 0;
    qsizetype trickleBytes = 1;
    qsizetype trickleFrom = 0;
    bool announceLength = true; // else the connection closes after the answer

    static GatewayReply protocol() { return {}; }
    static GatewayReply answer(int status, const QByteArray& body,
                               const QByteArray& contentType = "text/xml");
    static GatewayReply document(const QList<ReplyElement>& elements);
    // A reply document holding one "ERROR" element per text.
    static GatewayReply errors(const QStringList& texts);
    static GatewayReply httpError(int status = 500);
    static GatewayReply emptyBody() { return answer(200, {}); }
    static GatewayReply malformed();
    // A small reply document whose own DTD declares an entity that its one value refers to again and again,
    // so that a reader that expands entities ends up with megabytes of text.
    static GatewayReply entityLaden();
    // A status of 200 with that many bytes of plain text that is no XML at all.
    static GatewayReply junk(qint64 size);
    // Bytes that are no HTTP answer (by default a few that no server would send) in place of an answer.
    static GatewayReply garbage(const QByteArray& bytes = {});
    // A well-formed reply document of that many bytes (one element with a long value), made as it is sent;
    // its length in the head, or no length and the connection closed after it.
    static GatewayReply large(qint64 size, bool announceLength = true);
    // A reply document whose one value holds elements nested that many levels deep, seven bytes a level.
    static GatewayReply nested(int depth);
    static GatewayReply noReply() { return of(Kind::NoReply); }
    // The answer's head at once, and then its body a byte at a time (or that many bytes at a time), one every
    // that many milliseconds: a site that sends at a pace of its own.
    static GatewayReply trickle(const QByteArray& body, const QByteArray& contentType, int everyMs,
                                qsizetype bytesEach = 1);
    // The answer's head and its body at once but for its last tail bytes, which then trickle as above: a
    // site that comes fast and then crawls for the end of each file.
    static GatewayReply slowAtTheEnd(const QByteArray& body, const QByteArray& contentType, qsizetype tail,
                                     int everyMs, qsizetype bytesEach);
    static GatewayReply closeConnection() { return of(Kind::Close); }
    // The same reply, sent that many milliseconds after the request arrived.
    GatewayReply after(int milliseconds) const;
    // The same reply with one more response header.
    GatewayReply withHeader(const QByteArray& name, const QByteArray& value) const;
    // The entity-laden reply with that many references to its entity: about six bytes each that a reader
    // expanding entities turns into 4000 characters.
    static GatewayReply entityLaden(int references);

private:
    static GatewayReply of(Kind kind) {
        GatewayReply reply;
        reply.kind = kind;
        return reply;
    }
};

// The reply document text of the elements: a "root" whose children are "ITEM" (or "ERROR") elements.
QByteArray replyDocument(const QList<ReplyElement>& elements, const QList<ReplyElement>& errors = {});

// What the service answers the wizard's request for a channel (118) it knows nothing of but the invitation:
// the templates of the page, its footer and its body, the subject and the account's name as the broadcaster
// (its address up to the "@").
QByteArray invitationReply(const RecordedRequest& request);

// An HTTP/1.1 server on 127.0.0.1 that speaks the gateway protocol, for tests.
//
// Its own answers: command 100 opens a session and answers its key as the first element ("SESSIONKEY");
// 101 closes the session named by "sess"; 102 delivers the next queued poll batch as "REQUEST" elements with
// "type" and "key" (an empty document when none is queued); 118 in the wizard's form (without "mode")
// answers invitationReply; any other request answers one element "OK" with the value 1, except the upload
// status page and the version check, which answer an empty document. A request that names a session ("sess")
// that is not open gets one "ERROR" element "Invalid session".
//
// Scripted rules override those answers: each matches a command, a page path or simply the next request, and
// applies a given number of times (Always for every time); the first rule that matches wins, those for the
// next requests (onNext) ahead of all others in the order given. A request is recorded as soon as it has
// fully arrived, whatever the rule then does with it.
//
// Script lines (applyScript; the program brv_test_gateway reads them from a file and from stdin):
//   # comment, or a blank line
//   poll KEY TYPE [TARGET]     a new poll batch holding this request (TARGET runs to the end of the line)
//   poll+ KEY TYPE [TARGET]    one more request in the latest batch
//   on WHAT [times N|always] [delay MS] ACTION
//     WHAT is a command number, a page path ("/brv/svcchecklogin.asp") or "next"
//     ACTION is one of: protocol | noreply | close | empty | malformed | status CODE [HTML...]
//                       | error TEXT... | reply DOCUMENT... | entities | junk BYTES | garbage [TEXT...]
//   upload status MEDIAKEY [VALUE]   what the upload-status page answers for the media key
//   upload resume on|off             answer the first block not yet received instead, or nothing more to
//                                    send for a file received whole
//   close after MS                   each connection closes that long after each answer
//   forget sessions                  every open session is forgotten, as by a restart of the service
//   forget sessions always           from now on every session is forgotten as soon as it is opened: each
//                                    opening answers a new key, each request in it "Invalid session"
//   sessions last N requests         from now on each session opened is forgotten once that many requests
//                                    naming it were answered ("1": each session serves one request)
//   sessions last N ms               from now on each session opened is forgotten that long after it opened
//   balancer N                       from now on each session opens on one of N nodes, which alone knows it,
//                                    and the requests naming it go to the nodes in turn, the first to that
//                                    one: with two, they alternate between answered and "Invalid session"
//   balancer N at random             the same, but each request goes to a node drawn at random (a balancer
//                                    without affinity), the first too
//   keep sessions                    the service mends: the sessions it opens from now on are kept
//   refuse openings N times          the next N session openings are answered with an "ERROR" element
//                                    "Service starting"; the sessions open stay known
//   refuse openings for N ms         every session opening is answered so for that long from now
//   forget rules                     every scripted answer is dropped: the gateway answers as itself again
//   restart refusing [TEXT...]       a restart after which every session opening is answered with an
//                                    "ERROR" element (TEXT, by default "Service starting") until forget rules
//   restart every MS ms times N [refusing M every K]
//                                    from now on the service restarts N times, MS apart on its clock: each
//                                    restart forgets every session, and every K-th (the K-th, the 2K-th...)
//                                    also answers the next M session openings "Service starting"
//   away                             the service is stopped: connections are refused, open ones dropped
//   back                             it listens again on its port
class TestGateway : public QObject {
    Q_OBJECT
public:
    static constexpr int Always = 0;

    explicit TestGateway(QObject* parent = nullptr);
    ~TestGateway() override;

    // Listens on 127.0.0.1 on a free port; false when that fails.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:PORT" followed by the path.
    QString url(const QString& path = QStringLiteral("/brv/gateway.asp")) const;

    void on(int command, const GatewayReply& reply, int times = 1);
    void onPage(const QByteArray& path, const GatewayReply& reply, int times = 1);
    void onNext(const GatewayReply& reply);
    void addPollBatch(const QList<PollRequest>& requests);
    void addToLastPollBatch(const PollRequest& request);
    // From now on each connection closes that many milliseconds after each answer, as a server does that
    // keeps idle connections briefly; a request that arrives on it meanwhile is not read: the connection
    // closes at once, just as the request went out.
    void closeAfterAnswer(int milliseconds) { m_closeAfterMs = milliseconds; }
    // One script line; false with the reason when it cannot be read.
    bool applyScript(const QString& line, QString* error = nullptr);

    int openSession();
    // A restart of the service: the sessions open so far are no longer known.
    void forgetSessions();
    // A service that keeps no session (its nodes share none): each opening answers a new key, and each
    // request that names it is answered "Invalid session".
    void forgetEverySession() {
        forgetSessions();
        m_forgetsEverySession = true;
    }
    // From now on each session opened is forgotten once that many requests naming it were answered.
    void forgetSessionsAfterRequests(int requests) { m_sessionTerms.requests = requests; }
    // From now on each session opened is forgotten that long after it opened, on the gateway's clock.
    void forgetSessionsAfter(std::chrono::milliseconds life) { m_sessionTerms.life = life; }
    // From now on each session opens on one of that many nodes behind a balancer, which alone knows it; the
    // requests that name it go to the nodes in turn, the first to the one that opened it.
    void balanceOver(int nodes) {
        m_sessionTerms.nodes = nodes;
        m_sessionTerms.atRandom = false;
    }
    // The same, but each request goes to a node drawn at random, from a sequence that is the same at every
    // run.
    void balanceAtRandom(int nodes) {
        m_sessionTerms.nodes = nodes;
        m_sessionTerms.atRandom = true;
    }
    // The service mends: the sessions it opens from now on are kept.
    void keepSessions() {
        m_forgetsEverySession = false;
        m_sessionTerms = {};
    }
    // The service refuses the next that many session openings, or every one for that long on the gateway's
    // clock, with one "ERROR" element "Service starting"; it keeps the sessions it holds.
    void refuseOpenings(int times);
    void refuseOpeningsFor(std::chrono::milliseconds time) { m_refusingOpeningsUntil = m_clock() + time; }
    // The time on a steady clock, which the sessions' lives are measured by; tests step it.
    using Clock = std::function<std::chrono::milliseconds()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    // A restart after which the service answers every session opening with one "ERROR" element of that text
    // until it mends (forgetRules): it takes no new session, and knows none of the old ones.
    void restartRefusingOpenings(const QString& answer = QStringLiteral("Service starting"));
    // From now on the service restarts that many times, a period apart on the gateway's clock, the first a
    // period from now: each restart forgets every session, and every refusingEvery-th one also answers the
    // next `refusals` session openings with one "ERROR" element "Service starting", however long they take
    // to come. A restart takes effect before the first request that arrives after its time.
    void restartEvery(std::chrono::milliseconds period, int times, int refusingEvery = 0, int refusals = 0);
    // The service mends: every scripted answer still to come is dropped.
    void forgetRules();
    // The service stops (connections refused, open ones dropped) and starts again on the same port, which it
    // keeps meanwhile from every other socket; false when the port cannot be taken again.
    void goAway();
    bool comeBack();
    // Whether the service knows the session (on the node that opened it, behind a balancer).
    bool isSessionOpen(int key) const;
    QList<int> openSessions() const;

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsFor(int command) const;
    // The requests the service took: all but the ones it answered "Invalid session".
    QList<RecordedRequest> taken() const;
    QList<RecordedRequest> takenFor(int command) const;
    // Lets events run until that many requests have arrived in all; false when they have not within the time.
    bool waitForRequests(int count, int timeoutMs = 10000);
    // Lets events run until the condition holds, looking after every request and every 20 ms; false when it
    // does not hold within the time. Unlike QTest::qWaitFor it never sleeps, so this gateway answers at once.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

    // File uploads: the blocks of command 111 and the two upload pages (script lines "upload ...").
    UploadReceiver& uploads() { return m_uploads; }
    // How much of the latest large answer went out before it was complete or its connection ended.
    qint64 streamedBytes() const { return m_streamedBytes; }

signals:
    void requestRecorded(const brv::test::RecordedRequest& request);

private:
    struct Rule {
        std::optional<int> command;
        QByteArray path;
        GatewayReply reply;
        int remaining;
    };
    // How long the service keeps the sessions it opens.
    struct SessionTerms {
        std::optional<int> requests;
        std::optional<std::chrono::milliseconds> life;
        int nodes = 1;
        bool atRandom = false;
    };
    struct Session {
        SessionTerms terms;
        std::chrono::milliseconds openedAt{0};
        int requests = 0; // that named it, on any node
        int answered = 0;
    };
    struct RestartPlan {
        std::chrono::milliseconds period{0};
        std::chrono::milliseconds next{0};
        int left = 0;
        int done = 0;
        int refusingEvery = 0;
        int refusals = 0;
    };
    struct Connection {
        QByteArray buffer;
        bool busy = false;
        bool closing = false;
        int number = 0;
    };

    void accept();
    void readFrom(QTcpSocket* socket);
    void handle(QTcpSocket* socket, const RecordedRequest& request);
    void respond(QTcpSocket* socket, const RecordedRequest& request, const GatewayReply& reply);
    void finish(QTcpSocket* socket, bool keepOpen);
    void stream(QTcpSocket* socket, qint64 size, bool keepOpen);
    void trickle(QTcpSocket* socket, const QByteArray& body, int everyMs, qsizetype bytesEach, bool keepOpen);
    GatewayReply takeRule(const RecordedRequest& request);
    void restartWhenDue();
    QByteArray protocolAnswer(const RecordedRequest& request);
    // Whether the service answers a request in the session as one it knows; counts the request.
    bool answersInSession(int key);
    bool outlived(const Session& session) const;
    // The request as the record keeps it.
    RecordedRequest recordedForm(const RecordedRequest& request) const;

    QTcpServer* m_server;
    QHash<QTcpSocket*, Connection> m_connections;
    int m_acceptedConnections = 0;
    QList<Rule> m_rules;
    QList<QList<PollRequest>> m_pollBatches;
    QHash<int, Session> m_sessions;
    QRandomGenerator m_routing{79};
    int m_nextSession = 1001;
    bool m_forgetsEverySession = false;
    SessionTerms m_sessionTerms;
    RestartPlan m_restarts;
    Clock m_clock;
    std::chrono::milliseconds m_refusingOpeningsUntil{0};
    quint16 m_awayPort = 0;
    std::unique_ptr<PortHold> m_awayHold;
    QList<RecordedRequest> m_requests;
    // The places in m_requests of those answered "Invalid session".
    QSet<qsizetype> m_namedInvalid;
    UploadReceiver m_uploads;
    qint64 m_streamedBytes = 0;
    std::optional<int> m_closeAfterMs;
};

// What the responder sends about the service's requests, read back from the recorded requests.
//
// The request marks and client data in the order they arrived, one line each: the command, then "rk=" and
// the request key, and for a refusal (107) "ec=" and its code ("107 rk=5 ec=26"); an index update (112) is
// "112". Other commands are left out.
QStringList requestMarks(const QList<RecordedRequest>& requests);
// The document a form post carries in its "content" value, decoded as a web server decodes it.
QString postedDocument(const RecordedRequest& request);
// The session each request names ("sess"), in the order they arrived; -1 for one that names none.
QList<int> sessionsNamed(const QList<RecordedRequest>& requests);

// The tray program's own service pages. By default the gateway opens every session, accepts every login
// and account and answers the version check with an empty document; these script other answers.
namespace trayPages {
inline const QByteArray MakeSession = QByteArrayLiteral("/brv/svcmakesession.asp");
inline const QByteArray KillSession = QByteArrayLiteral("/brv/svckillsession.asp");
inline const QByteArray CheckLogin = QByteArrayLiteral("/brv/svcchecklogin.asp");
inline const QByteArray CreateAccount = QByteArrayLiteral("/brv/svccreateaccount.asp");
inline const QByteArray CheckVersion = QByteArrayLiteral("/brv/svccheckversion.asp");
} // namespace trayPages

// The session page answers late, or not at all for the first tries (closing the connection).
void scriptLateSession(TestGateway& gateway, int delayMs);
void scriptSessionFailures(TestGateway& gateway, int failures);
// The login check answers this value; an error answers it as an "ERROR" element.
void scriptLoginAnswer(TestGateway& gateway, int value, int times = TestGateway::Always);
void scriptLoginError(TestGateway& gateway, int value, int times = TestGateway::Always);
// The account creation answers these elements, or an "ERROR" element with the value.
void scriptAccountAnswer(TestGateway& gateway, const QList<ReplyElement>& elements);
void scriptAccountError(TestGateway& gateway, const QString& value);
// The version check offers the version with the kind of update and its page.
void scriptVersionOffer(TestGateway& gateway, const QString& version, const QString& kind,
                        const QString& redirect);
// The approval probe (command 100 on the gateway) answers "not approved" that many times before the
// gateway's own answer, a session key, approves it.
void scriptApprovalPending(TestGateway& gateway, int times);
// The values of a form body or query, decoded ("+" as a blank, then the escapes).
QHash<QByteArray, QString> formValues(const QByteArray& encoded);

// A file that the content indexes sent to the service (command 112) named: its Files key (EXTKEY), and its
// name and action as the latest index had them.
struct IndexedFile {
    int key = 0;
    QString name;
    QString action;
    bool operator==(const IndexedFile&) const = default;
};
// By key, from the lowest.
QList<IndexedFile> indexedFiles(const QList<RecordedRequest>& requests);

// The request log that brv_test_gateway writes (--log FILE): every request as "REQUEST", its size in bytes
// and a line break, then its bytes and a line break.
QByteArray logEntry(const RecordedRequest& request);
QList<RecordedRequest> readLog(const QByteArray& log);

} // namespace brv::test
