/*
 * Fakes the system's HTTP gateway on a loopback port. It reads each request off its socket,
 * records it, and picks a reply from scripted rules, where the first match wins and counted rules
 * run out. Without a matching rule it answers by a built-in protocol that keeps sessions, poll
 * batches and uploads. GatewayReply builds the kinds of answer, from plain documents to streamed,
 * trickled, delayed, raw or absent replies, and applyScript turns one text line into these calls.
 * Session lives, restarts and timed refusals run on a clock that starts at construction; free
 * functions read recorded requests and a length-prefixed log back.
 */
#include "TestGateway.h"

#include "PacedSend.h"
#include "PortHold.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QXmlStreamWriter>
#include <algorithm>
#include <memory>

namespace brv::test {

namespace {

// A request head larger than this is no request of the system.
constexpr qsizetype kMaxHead = 64 * 1024;

const QByteArray kLineBreak = QByteArrayLiteral("\r\n");

// The error text that openings get while they are refused.
const QString kServiceStarting = QStringLiteral("Service starting");

// A large answer goes out in pieces, never more than a few of them waiting in the socket.
constexpr qint64 kStreamPiece = 64 * 1024;
// At most four pieces (256 KiB) wait unsent before the stream pauses for bytesWritten.
constexpr qint64 kStreamAhead = 4 * kStreamPiece;
const QByteArray kStreamStart = QByteArrayLiteral("<root><ITEM name=\"FILL\">");
const QByteArray kStreamEnd = QByteArrayLiteral("</ITEM></root>");

// The bytes from offset on of a large answer of that size: its start, filler, its end.
QByteArray streamedPiece(qint64 offset, qint64 length, qint64 size) {
    QByteArray piece(length, 'x');
    // Copies only the part of text that falls inside this piece, with text placed at absolute
    // position at. Example: offset 65536, length 65536, size 131072: the start text at 0 falls
    // outside and is skipped, and the 14-byte end text fills the piece's last 14 bytes.
    const auto overlay = [&](const QByteArray& text, qint64 at) {
        for (qint64 i = std::max(at, offset); i < std::min(at + text.size(), offset + length); ++i)
            piece[i - offset] = text[i - at];
    };
    overlay(kStreamStart, 0);
    // Placed so the end text finishes exactly at size; large() keeps size at least as long as
    // start and end together.
    overlay(kStreamEnd, size - kStreamEnd.size());
    return piece;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    // Unlisted codes still get a well-formed status line.
    default:
        return "Status";
    }
}

void writeElement(QXmlStreamWriter& xml, const QString& tag, const ReplyElement& element) {
    xml.writeStartElement(tag);
    xml.writeAttribute(QStringLiteral("name"), element.name);
    // type and key are written only when set, so a plain item carries just its name and text.
    if (element.type)
        xml.writeAttribute(QStringLiteral("type"), QString::number(*element.type));
    if (element.key)
        xml.writeAttribute(QStringLiteral("key"), QString::number(*element.key));
    xml.writeCharacters(element.value);
    xml.writeEndElement();
}

// Splits off the next blank-separated word of the line.
QString takeWord(QString& rest) {
    // Trimmed first, so runs of blanks between words are skipped. An empty line gives an empty
    // word, which matches no keyword and reads as no number.
    rest = rest.trimmed();
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    const QString word = blank < 0 ? rest : rest.left(blank);
    rest = blank < 0 ? QString() : rest.mid(blank + 1);
    return word;
}

bool takeNumber(QString& rest, int& number) {
    bool ok = false;
    // A missing or non-numeric word fails, and the word is used up either way.
    number = takeWord(rest).toInt(&ok);
    return ok;
}

// Returns false so callers can write "return fail(...)"; a null error pointer is left alone.
bool fail(QString* error, const QString& reason) {
    if (error)
        *error = reason;
    return false;
}

// The rest of "restart every MS ms times N [refusing M every K]".
bool scriptRestarts(TestGateway& gateway, QString& rest) {
    int period = 0;
    int times = 0;
    // Example: "500 ms times 3" (after "restart every") gives a 500 ms period and 3 restarts with
    // no refusals.
    if (!takeNumber(rest, period) || period < 1 || takeWord(rest) != QLatin1String("ms") ||
        takeWord(rest) != QLatin1String("times") || !takeNumber(rest, times) || times < 1)
        return false;
    int refusals = 0;
    int every = 0;
    // The optional tail must be complete, with nothing after it. Example: "500 ms times 4 refusing
    // 2 every 2" refuses 2 openings after the 2nd and the 4th restart.
    if (!rest.isEmpty() && (takeWord(rest) != QLatin1String("refusing") || !takeNumber(rest, refusals) ||
                            refusals < 1 || takeWord(rest) != QLatin1String("every") ||
                            !takeNumber(rest, every) || every < 1 || !rest.isEmpty()))
        return false;
    gateway.restartEvery(std::chrono::milliseconds(period), times, every, refusals);
    return true;
}

} // namespace

RecordedRequest RecordedRequest::parse(const QByteArray& raw) {
    RecordedRequest request;
    request.raw = raw;
    // Raw bytes with no blank line are all head, with an empty body.
    const qsizetype headEnd = raw.indexOf("\r\n\r\n");
    const QByteArray head = headEnd < 0 ? raw : raw.left(headEnd);
    request.body = headEnd < 0 ? QByteArray() : raw.mid(headEnd + 4);
    // Split on LF with a trailing CR dropped, so heads with bare LF line ends parse too.
    const QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (i == 0) {
            request.requestLine = line;
            // A request line with too few parts gives an empty method or target.
            const QList<QByteArray> parts = line.split(' ');
            request.method = parts.value(0);
            request.target = parts.value(1);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // colon > 0 drops lines that have no name before the colon; header order and duplicates
        // are kept.
        if (colon > 0)
            request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return request;
}

QByteArray RecordedRequest::path() const {
    // Split at the first '?'; the query is empty when there is none.
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.left(mark);
}

QByteArray RecordedRequest::query() const {
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.mid(mark + 1);
}

QByteArray RecordedRequest::header(const QByteArray& name) const {
    // The first match wins, names compare case-insensitively, and an absent header gives an empty
    // array.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<QByteArray> RecordedRequest::queryValue(const QByteArray& key) const {
    // No percent-decoding: keys compare exactly, the first pair wins, and a pair without '=' never
    // matches.
    for (const QByteArray& pair : query().split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals >= 0 && pair.left(equals) == key)
            return pair.mid(equals + 1);
    }
    return std::nullopt;
}

int RecordedRequest::command() const {
    // 0 when cmd is absent or not a number; page rules match only such requests.
    return queryValue("cmd").value_or(QByteArray()).toInt();
}

GatewayReply GatewayReply::answer(int status, const QByteArray& body, const QByteArray& contentType) {
    GatewayReply reply;
    reply.kind = Kind::Answer;
    reply.status = status;
    reply.body = body;
    reply.contentType = contentType;
    return reply;
}

GatewayReply GatewayReply::large(qint64 size, bool announceLength) {
    GatewayReply reply = of(Kind::Stream);
    reply.contentType = "text/xml";
    // Sizes too small for the fixed start and end are raised to their combined length, 38 bytes.
    reply.streamSize = std::max(size, qint64(kStreamStart.size() + kStreamEnd.size()));
    reply.announceLength = announceLength;
    return reply;
}

GatewayReply GatewayReply::trickle(const QByteArray& body, const QByteArray& contentType, int everyMs,
                                   qsizetype bytesEach) {
    GatewayReply reply = answer(200, body, contentType);
    reply.kind = Kind::Trickle;
    reply.trickleMs = everyMs;
    // At least one byte per step, so a trickle always moves forward.
    reply.trickleBytes = std::max<qsizetype>(1, bytesEach);
    return reply;
}

GatewayReply GatewayReply::slowAtTheEnd(const QByteArray& body, const QByteArray& contentType, qsizetype tail,
                                        int everyMs, qsizetype bytesEach) {
    GatewayReply reply = trickle(body, contentType, everyMs, bytesEach);
    // Bytes before the tail go out at once with the head. Example: a 1000-byte body with tail 100
    // sends 900 bytes at once and trickles the last 100; a tail longer than the body trickles all
    // of it.
    reply.trickleFrom = std::max<qsizetype>(0, body.size() - tail);
    return reply;
}

GatewayReply GatewayReply::nested(int depth) {
    // depth opening tags followed by depth closing tags; depth 2 puts <a><a></a></a> inside the
    // item.
    return answer(200, "<root><ITEM name=\"DEEP\">" + QByteArray("<a>").repeated(depth) +
                           QByteArray("</a>").repeated(depth) + "</ITEM></root>");
}

GatewayReply GatewayReply::document(const QList<ReplyElement>& elements) {
    return answer(200, replyDocument(elements));
}

GatewayReply GatewayReply::errors(const QStringList& texts) {
    QList<ReplyElement> errors;
    for (const QString& text : texts)
        errors.append({QStringLiteral("ERROR"), text});
    return answer(200, replyDocument({}, errors));
}

GatewayReply GatewayReply::httpError(int status) {
    return answer(status,
                  "<html><head><title>Server Error</title></head><body><h1>Server Error</h1>"
                  "<p>The page cannot be displayed.</p></body></html>",
                  "text/html");
}

GatewayReply GatewayReply::malformed() {
    // The ITEM element is never closed, so the document is not well-formed XML.
    return answer(200, "<root><ITEM name=\"OK\">1</root>");
}

GatewayReply GatewayReply::entityLaden() {
    constexpr int kEntityLength = 4000;
    constexpr int kReferences = 2500;
    // One internal entity of 4000 characters, referenced 2500 times: a small body that comes to
    // 10,000,000 characters once the references are replaced.
    QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE root [<!ENTITY fill \"" +
                      QByteArray(kEntityLength, 'x') + "\">]>\n<root><ITEM name=\"FILL\">";
    for (int i = 0; i < kReferences; ++i)
        text += "&fill;";
    return answer(200, text + "</ITEM></root>");
}

GatewayReply GatewayReply::junk(qint64 size) {
    static const QByteArray kLine = QByteArrayLiteral("This is not a reply document, only filler text.\n");
    // Enough whole lines to cover size, then cut to exactly size; size 0 gives an empty body.
    QByteArray text = kLine.repeated(size / kLine.size() + 1);
    text.truncate(size);
    return answer(200, text, "text/plain");
}

GatewayReply GatewayReply::garbage(const QByteArray& bytes) {
    GatewayReply reply = of(Kind::Raw);
    // An empty argument picks the built-in byte sequence. The bytes are written with no HTTP head,
    // and the connection closes after them.
    reply.body =
        bytes.isEmpty() ? QByteArrayLiteral("\x16\x03\x01\xff\xfe garbled \x00\x01 bytes\r\n\r\n") : bytes;
    return reply;
}

GatewayReply GatewayReply::after(int milliseconds) const {
    // after and withHeader return changed copies and leave the reply they are called on as it was.
    GatewayReply delayed = *this;
    delayed.delayMs = milliseconds;
    return delayed;
}

GatewayReply GatewayReply::withHeader(const QByteArray& name, const QByteArray& value) const {
    GatewayReply extended = *this;
    extended.headers.append({name, value});
    return extended;
}

GatewayReply GatewayReply::entityLaden(int references) {
    GatewayReply reply = entityLaden();
    const QByteArray reference = QByteArrayLiteral("&fill;");
    // Keeps the prolog and the entity definition up to the first reference, then puts the given
    // count of references in place of the 2500.
    reply.body = reply.body.left(reply.body.indexOf(reference)) + reference.repeated(references) +
                 QByteArrayLiteral("</ITEM></root>");
    return reply;
}

QByteArray replyDocument(const QList<ReplyElement>& elements, const QList<ReplyElement>& errors) {
    QByteArray text;
    QXmlStreamWriter xml(&text);
    // Items are written before errors, after an XML declaration.
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("root"));
    for (const ReplyElement& element : elements)
        writeElement(xml, QStringLiteral("ITEM"), element);
    for (const ReplyElement& error : errors)
        writeElement(xml, QStringLiteral("ERROR"), error);
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

TestGateway::TestGateway(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, &TestGateway::accept);
    // The timer sits in a shared pointer that the lambda holds, so m_clock keeps working for the
    // gateway's whole life.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return std::chrono::milliseconds(started->elapsed()); };
}

TestGateway::~TestGateway() {
    // Sockets go with the server; none of their last signals may reach a gateway being torn down.
    for (QTcpSocket* socket : m_connections.keys())
        socket->disconnect(this);
}

bool TestGateway::listen() {
    // Port 0 lets the system choose; port() reports the chosen one.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

quint16 TestGateway::port() const {
    // While the gateway is away, the port it left is still reported, so url() stays the same
    // across goAway and comeBack.
    return m_server->isListening() ? m_server->serverPort() : m_awayPort;
}

void TestGateway::goAway() {
    if (!m_server->isListening())
        return;
    // The port is then held bound but not listening, so connections are refused and no other
    // socket is given it until comeBack; the hold binds with address reuse so this server can
    // listen there again.
    m_awayPort = m_server->serverPort();
    m_server->close();
    m_awayHold = std::make_unique<PortHold>(m_awayPort);
    // Open connections are cut as well; keys() is a copy, so the disconnect handlers removing
    // entries do not disturb the loop.
    for (QTcpSocket* socket : m_connections.keys())
        socket->abort();
}

bool TestGateway::comeBack() {
    // A server that is already listening counts as back. When the port cannot be taken again, the
    // hold stays and false is returned.
    if (!m_server->isListening() && !m_server->listen(QHostAddress::LocalHost, m_awayPort))
        return false;
    m_awayHold.reset();
    return true;
}

QString TestGateway::url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
}

void TestGateway::on(int command, const GatewayReply& reply, int times) {
    // Rules are tried in the order they were added.
    m_rules.append(Rule{command, {}, reply, times});
}

void TestGateway::onPage(const QByteArray& path, const GatewayReply& reply, int times) {
    m_rules.append(Rule{std::nullopt, path, reply, times});
}

void TestGateway::onNext(const GatewayReply& reply) {
    // Ahead of every other rule, behind the replies already scripted for the next requests.
    auto place = std::find_if(m_rules.begin(), m_rules.end(),
                              [](const Rule& rule) { return rule.command || !rule.path.isEmpty(); });
    m_rules.insert(place, Rule{std::nullopt, {}, reply, 1});
}

void TestGateway::addPollBatch(const QList<PollRequest>& requests) {
    // Each poll answered by the protocol takes one batch, oldest first.
    m_pollBatches.emplaceBack(requests);
}

void TestGateway::addToLastPollBatch(const PollRequest& request) {
    // "poll+" with no batch yet starts a batch of its own.
    if (m_pollBatches.isEmpty())
        m_pollBatches.emplaceBack();
    m_pollBatches.last().append(request);
}

bool TestGateway::applyScript(const QString& line, QString* error) {
    QString rest = line.trimmed();
    // Blank lines and lines starting with '#' succeed with no effect.
    if (rest.isEmpty() || rest.startsWith(QLatin1Char('#')))
        return true;
    const QString verb = takeWord(rest);
    if (verb == QLatin1String("poll") || verb == QLatin1String("poll+")) {
        PollRequest request;
        if (!takeNumber(rest, request.key) || !takeNumber(rest, request.type))
            return fail(error, QStringLiteral("poll wants a key and a type"));
        // Whatever follows the key and the type, blanks included, is the target.
        request.target = rest;
        if (verb == QLatin1String("poll"))
            addPollBatch({request});
        else
            addToLastPollBatch(request);
        return true;
    }
    if (verb == QLatin1String("upload"))
        return m_uploads.applyScript(rest, error);
    if (verb == QLatin1String("close")) {
        int delay = 0;
        if (takeWord(rest) != QLatin1String("after") || !takeNumber(rest, delay) || delay < 0)
            return fail(error, QStringLiteral("close wants after and milliseconds"));
        closeAfterAnswer(delay);
        return true;
    }
    if (verb == QLatin1String("forget")) {
        // The rest of the line must match exactly, so two-word forms need a single blank between
        // them.
        if (rest == QLatin1String("sessions"))
            forgetSessions();
        else if (rest == QLatin1String("sessions always"))
            forgetEverySession();
        else if (rest == QLatin1String("rules"))
            forgetRules();
        else
            return fail(error, QStringLiteral("forget wants \"sessions\" or \"rules\""));
        return true;
    }
    if (verb == QLatin1String("sessions")) {
        int count = 0;
        if (takeWord(rest) != QLatin1String("last") || !takeNumber(rest, count) || count < 1)
            return fail(error, QStringLiteral("sessions wants last and a count above 0"));
        if (rest == QLatin1String("requests"))
            forgetSessionsAfterRequests(count);
        else if (rest == QLatin1String("ms"))
            forgetSessionsAfter(std::chrono::milliseconds(count));
        else
            return fail(error, QStringLiteral("sessions last wants \"requests\" or \"ms\""));
        return true;
    }
    if (verb == QLatin1String("balancer")) {
        int nodes = 0;
        // Example: "balancer 3" answers a session's requests only on every third one, starting
        // with the first; "balancer 3 at random" draws the node for each request.
        if (!takeNumber(rest, nodes) || nodes < 1 || (!rest.isEmpty() && rest != QLatin1String("at random")))
            return fail(error, QStringLiteral(
                                   "balancer wants a count of nodes above 0, then \"at random\" or nothing"));
        if (rest.isEmpty())
            balanceOver(nodes);
        else
            balanceAtRandom(nodes);
        return true;
    }
    if (verb == QLatin1String("keep")) {
        if (rest != QLatin1String("sessions"))
            return fail(error, QStringLiteral("keep wants \"sessions\""));
        keepSessions();
        return true;
    }
    if (verb == QLatin1String("refuse")) {
        int count = 0;
        if (takeWord(rest) != QLatin1String("openings"))
            return fail(error, QStringLiteral("refuse wants \"openings\""));
        // Accepts "refuse openings 2 times" or "refuse openings for 500 ms".
        const bool forTime = rest.startsWith(QLatin1String("for "));
        if (forTime)
            takeWord(rest);
        if (!takeNumber(rest, count) || count < 1 || rest != QLatin1String(forTime ? "ms" : "times"))
            return fail(error, QStringLiteral("refuse openings wants N times or for N ms"));
        if (forTime)
            refuseOpeningsFor(std::chrono::milliseconds(count));
        else
            refuseOpenings(count);
        return true;
    }
    if (verb == QLatin1String("restart")) {
        const QString how = takeWord(rest);
        if (how == QLatin1String("every"))
            return scriptRestarts(*this, rest) ||
                   fail(error, QStringLiteral("restart every wants MS ms times N "
                                              "[refusing M every K]"));
        if (how != QLatin1String("refusing"))
            return fail(error, QStringLiteral("restart wants \"refusing\" or \"every\""));
        if (rest.isEmpty())
            restartRefusingOpenings();
        else
            restartRefusingOpenings(rest);
        return true;
    }
    // away and back take nothing after them; with more words they fall through to the
    // unknown-directive error.
    if (verb == QLatin1String("away") && rest.isEmpty()) {
        goAway();
        return true;
    }
    if (verb == QLatin1String("back") && rest.isEmpty())
        return comeBack() || fail(error, QStringLiteral("the port cannot be taken again"));
    if (verb != QLatin1String("on"))
        return fail(error, QStringLiteral("unknown directive ") + verb);

    // The grammar is "on WHAT [times N | always] [delay MS] ACTION [arguments]". Example: "on 102
    // times 2 delay 300 reply <root/>" answers the next two polls with that body after 300 ms.
    const QString what = takeWord(rest);
    int times = 1;
    int delay = 0;
    QString word = takeWord(rest);
    if (word == QLatin1String("times")) {
        if (!takeNumber(rest, times) || times < 1)
            return fail(error, QStringLiteral("times wants a count above 0"));
        word = takeWord(rest);
    } else if (word == QLatin1String("always")) {
        times = Always;
        word = takeWord(rest);
    }
    if (word == QLatin1String("delay")) {
        if (!takeNumber(rest, delay) || delay < 0)
            return fail(error, QStringLiteral("delay wants milliseconds"));
        word = takeWord(rest);
    }

    GatewayReply reply;
    if (word == QLatin1String("protocol")) {
        reply = GatewayReply::protocol();
    } else if (word == QLatin1String("noreply")) {
        reply = GatewayReply::noReply();
    } else if (word == QLatin1String("close")) {
        reply = GatewayReply::closeConnection();
    } else if (word == QLatin1String("empty")) {
        reply = GatewayReply::emptyBody();
    } else if (word == QLatin1String("malformed")) {
        reply = GatewayReply::malformed();
    } else if (word == QLatin1String("entities")) {
        reply = GatewayReply::entityLaden();
    } else if (word == QLatin1String("junk")) {
        int size = 0;
        if (!takeNumber(rest, size) || size < 0)
            return fail(error, QStringLiteral("junk wants a size in bytes"));
        reply = GatewayReply::junk(size);
    } else if (word == QLatin1String("garbage")) {
        reply = GatewayReply::garbage(rest.toUtf8());
    } else if (word == QLatin1String("status")) {
        int status = 0;
        if (!takeNumber(rest, status))
            return fail(error, QStringLiteral("status wants a code"));
        // A status followed by text sends that text as an HTML body; a status alone sends the
        // standard error page.
        reply = rest.isEmpty() ? GatewayReply::httpError(status)
                               : GatewayReply::answer(status, rest.toUtf8(), "text/html");
    } else if (word == QLatin1String("error")) {
        reply = GatewayReply::errors({rest});
    } else if (word == QLatin1String("reply")) {
        reply = GatewayReply::answer(200, rest.toUtf8());
    } else {
        return fail(error, QStringLiteral("unknown action ") + word);
    }
    // A delay of 0 leaves the reply to be sent at once.
    reply = reply.after(delay);

    // "next" ignores times: onNext always adds a rule for a single request.
    if (what == QLatin1String("next")) {
        onNext(reply);
    } else if (what.startsWith(QLatin1Char('/'))) {
        onPage(what.toUtf8(), reply, times);
    } else {
        bool ok = false;
        // Any other word must be a whole-number command.
        const int command = what.toInt(&ok);
        if (!ok)
            return fail(error, QStringLiteral("on wants a command, a page or next"));
        on(command, reply, times);
    }
    return true;
}

int TestGateway::openSession() {
    // Keys count up even when every session is forgotten at once, so a key handed out then is
    // never valid.
    const int key = m_nextSession++;
    if (!m_forgetsEverySession)
        m_sessions.insert(key, Session{m_sessionTerms, m_clock()});
    return key;
}

bool TestGateway::outlived(const Session& session) const {
    // A session with no life never expires; one with a life expires once that many milliseconds
    // have passed since it opened.
    return session.terms.life && m_clock() - session.openedAt >= *session.terms.life;
}

bool TestGateway::isSessionOpen(int key) const {
    const auto found = m_sessions.constFind(key);
    // Const, so an expired session is reported closed but left in the map.
    return found != m_sessions.constEnd() && !outlived(*found);
}

bool TestGateway::answersInSession(int key) {
    const auto found = m_sessions.find(key);
    if (found == m_sessions.end())
        return false;
    // An expired session is dropped the first time it is named.
    if (outlived(*found)) {
        m_sessions.erase(found);
        return false;
    }
    // Only the node that opened the session knows it; the others answer as if it never was.
    const SessionTerms& terms = found->terms;
    // Round robin takes the count of requests so far modulo nodes. Example: with 3 nodes, requests
    // 0, 1, 2 and 3 go to nodes 0, 1, 2 and 0, so only the first and fourth are answered.
    const int node = terms.atRandom ? int(m_routing.bounded(terms.nodes)) : found->requests % terms.nodes;
    // Counted for every node, so the rotation moves on.
    ++found->requests;
    if (node != 0)
        return false;
    // With a request limit, the session ends on its last answered request; a limit of 2 erases it
    // when the second is answered.
    if (found->terms.requests && ++found->answered >= *found->terms.requests)
        m_sessions.erase(found);
    return true;
}

void TestGateway::refuseOpenings(int times) {
    // A counted rule on opening (100) that gives the starting error; rules added earlier for 100
    // still match first.
    on(100, GatewayReply::errors({kServiceStarting}), times);
}

void TestGateway::forgetSessions() {
    m_sessions.clear();
}

void TestGateway::restartRefusingOpenings(const QString& answer) {
    forgetSessions();
    // Drops all sessions and refuses every later opening with the given answer, until the rules
    // are forgotten.
    on(100, GatewayReply::errors({answer}), Always);
}

void TestGateway::restartEvery(std::chrono::milliseconds period, int times, int refusingEvery, int refusals) {
    // The first restart falls one period from now.
    m_restarts = RestartPlan{period, m_clock() + period, times, 0, refusingEvery, refusals};
}

void TestGateway::restartWhenDue() {
    RestartPlan& plan = m_restarts;
    // Runs on each request and catches up on every restart that fell due since the last one, each
    // forgetting all sessions. Example: period 100 ms, 3 times, refusingEvery 2, refusals 1:
    // restarts fall at 100, 200 and 300 ms, and the second adds a one-time refusal.
    while (plan.left > 0 && m_clock() >= plan.next) {
        forgetSessions();
        --plan.left;
        ++plan.done;
        plan.next += plan.period;
        if (plan.refusingEvery > 0 && plan.refusals > 0 && plan.done % plan.refusingEvery == 0)
            refuseOpenings(plan.refusals);
    }
}

void TestGateway::forgetRules() {
    m_rules.clear();
}

QList<int> TestGateway::openSessions() const {
    QList<int> keys;
    // Expired sessions still in the map are left out; the keys are sorted because hash order is
    // arbitrary.
    for (const int key : m_sessions.keys()) {
        if (isSessionOpen(key))
            keys << key;
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

QList<RecordedRequest> TestGateway::requestsFor(int command) const {
    QList<RecordedRequest> found;
    for (const RecordedRequest& request : m_requests) {
        if (request.command() == command)
            found.append(request);
    }
    return found;
}

QList<RecordedRequest> TestGateway::taken() const {
    QList<RecordedRequest> found;
    for (qsizetype i = 0; i < m_requests.size(); ++i) {
        // Leaves out requests answered "Invalid session", found by their index in m_requests.
        if (!m_namedInvalid.contains(i))
            found.append(m_requests[i]);
    }
    return found;
}

QList<RecordedRequest> TestGateway::takenFor(int command) const {
    QList<RecordedRequest> found = taken();
    found.removeIf([command](const RecordedRequest& request) { return request.command() != command; });
    return found;
}

bool TestGateway::waitForRequests(int count, int timeoutMs) {
    // Counts every recorded request, including those answered "Invalid session".
    return waitUntil([&] { return m_requests.size() >= count; }, timeoutMs);
}

bool TestGateway::waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    // Runs the event loop in slices of at most 20 ms and wakes early on each recorded request, so
    // the condition is checked often without busy waiting. The condition is checked once more
    // after the deadline.
    constexpr std::chrono::milliseconds kLook{20};
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer wakeUp;
    wakeUp.setSingleShot(true);
    connect(&wakeUp, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &TestGateway::requestRecorded, &loop, &QEventLoop::quit);
    while (!condition() && !deadline.hasExpired()) {
        // Rounded up, so a remainder below a millisecond still waits 1 ms rather than 0.
        wakeUp.start(std::min(
            kLook, std::chrono::ceil<std::chrono::milliseconds>(deadline.remainingTimeAsDuration())));
        loop.exec();
    }
    return condition();
}

void TestGateway::accept() {
    // Each accepted socket gets a number counting from 1 and a state entry; the entry is removed
    // and the socket deleted when it disconnects.
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        Connection connection;
        connection.number = ++m_acceptedConnections;
        m_connections.insert(socket, connection);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestGateway::readFrom(QTcpSocket* socket) {
    auto found = m_connections.find(socket);
    // Data from a socket no longer tracked is ignored.
    if (found == m_connections.end())
        return;
    Connection& connection = found.value();
    // A connection marked to close after its answer is cut on any further data.
    if (connection.closing) {
        socket->abort();
        return;
    }
    connection.buffer += socket->readAll();
    // While a reply is pending, further bytes only buffer; finish reads them afterwards.
    if (connection.busy)
        return;
    const qsizetype headEnd = connection.buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // A head that has not ended within 64 KiB cuts the connection.
        if (connection.buffer.size() > kMaxHead)
            socket->abort();
        return;
    }
    const RecordedRequest head = RecordedRequest::parse(connection.buffer.left(headEnd + 4));
    // Example: a head ending at offset 200 with Content-Length 50 needs 254 bytes buffered; a
    // missing length counts as 0.
    const qsizetype total = headEnd + 4 + head.header("Content-Length").toLongLong();
    if (connection.buffer.size() < total)
        return;
    const RecordedRequest request = RecordedRequest::parse(connection.buffer.left(total));
    // Bytes past this request stay buffered for a pipelined next request.
    connection.buffer.remove(0, total);
    connection.busy = true;
    // The recorded form may drop a block body; handle still gets the full request.
    RecordedRequest recorded = recordedForm(request);
    recorded.connection = connection.number;
    m_requests.append(recorded);
    emit requestRecorded(recorded);
    handle(socket, request);
}

void TestGateway::handle(QTcpSocket* socket, const RecordedRequest& request) {
    // Restarts run before the rules are read, so a refusal that a restart adds already applies to
    // this request.
    restartWhenDue();
    const GatewayReply reply = takeRule(request);
    // NoReply leaves busy set, so this connection answers nothing more.
    if (reply.kind == GatewayReply::Kind::NoReply)
        return;
    // The gateway's own answer is decided on arrival, so a delayed poll still takes its batch in order.
    const QByteArray answer =
        reply.kind == GatewayReply::Kind::Protocol ? protocolAnswer(request) : reply.body;
    // The QPointer lets a delayed send find the socket already deleted.
    QPointer<QTcpSocket> target(socket);
    auto send = [this, target, request, reply, answer] {
        if (!target)
            return;
        if (reply.kind == GatewayReply::Kind::Close) {
            target->disconnectFromHost();
            return;
        }
        if (reply.kind == GatewayReply::Kind::Raw) {
            target->write(reply.body);
            target->disconnectFromHost();
            return;
        }
        const QByteArray type =
            reply.kind == GatewayReply::Kind::Protocol ? QByteArray("text/xml") : reply.contentType;
        QByteArray response =
            "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + kLineBreak;
        if (!type.isEmpty())
            response += "Content-Type: " + type + "; charset=utf-8" + kLineBreak;
        for (const auto& [name, value] : reply.headers)
            response += name + ": " + value + kLineBreak;
        // A server that closes after its answer says so, or the client may send its next request into it.
        const bool streamed = reply.kind == GatewayReply::Kind::Stream;
        // Kept open unless the client asked to close, or unless a stream has no length and only
        // closing can mark its end.
        const bool keepOpen = request.header("Connection").compare("close", Qt::CaseInsensitive) != 0 &&
                              (!streamed || reply.announceLength);
        if (!keepOpen)
            response += "Connection: close" + kLineBreak;
        if (streamed) {
            if (reply.announceLength)
                response += "Content-Length: " + QByteArray::number(reply.streamSize) + kLineBreak;
            target->write(response + kLineBreak);
            stream(target, reply.streamSize, keepOpen);
            return;
        }
        response += "Content-Length: " + QByteArray::number(answer.size()) + kLineBreak + kLineBreak;
        if (reply.kind == GatewayReply::Kind::Trickle) {
            // The head and the body up to trickleFrom go out at once; the rest is paced.
            target->write(response + answer.left(reply.trickleFrom));
            trickle(target, answer.mid(reply.trickleFrom), reply.trickleMs, reply.trickleBytes, keepOpen);
            return;
        }
        target->write(response + answer);
        finish(target, keepOpen);
    };
    // The timer's context is the socket, so a socket destroyed first drops the pending send.
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, socket, send);
    else
        send();
}

void TestGateway::finish(QTcpSocket* socket, bool keepOpen) {
    // A closing connection keeps busy set; its disconnect handler removes the entry.
    if (!keepOpen) {
        socket->disconnectFromHost();
        return;
    }
    auto found = m_connections.find(socket);
    if (found == m_connections.end())
        return;
    found->busy = false;
    // With "close after N", the connection takes no further request after its answer and closes N
    // ms later.
    if (m_closeAfterMs) {
        found->closing = true;
        QTimer::singleShot(*m_closeAfterMs, socket, [socket] { socket->disconnectFromHost(); });
        return;
    }
    // Pipelined bytes already buffered bring no new readyRead, so they are read on the next turn
    // of the event loop.
    if (!found->buffer.isEmpty())
        QTimer::singleShot(0, socket, [this, socket] { readFrom(socket); });
}

void TestGateway::stream(QTcpSocket* socket, qint64 size, bool keepOpen) {
    // The count belongs to the gateway and restarts from 0 with each stream.
    m_streamedBytes = 0;
    auto pumping = std::make_shared<QMetaObject::Connection>();
    const auto pump = [this, socket, size, keepOpen, pumping] {
        // Writes pieces while less than 256 KiB waits unsent, then resumes on bytesWritten;
        // writing stops once the socket is no longer connected.
        while (m_streamedBytes < size && socket->bytesToWrite() < kStreamAhead &&
               socket->state() == QAbstractSocket::ConnectedState) {
            const qint64 length = std::min(kStreamPiece, size - m_streamedBytes);
            socket->write(streamedPiece(m_streamedBytes, length, size));
            m_streamedBytes += length;
        }
        if (m_streamedBytes == size) {
            // The bytesWritten connection is dropped once every byte is queued, before the
            // connection is finished.
            QObject::disconnect(*pumping);
            finish(socket, keepOpen);
        }
    };
    *pumping = connect(socket, &QTcpSocket::bytesWritten, this, pump);
    pump();
}

void TestGateway::trickle(QTcpSocket* socket, const QByteArray& body, int everyMs, qsizetype bytesEach,
                          bool keepOpen) {
    SendPaced(socket, body, everyMs, bytesEach, [this, socket, keepOpen] { finish(socket, keepOpen); });
}

GatewayReply TestGateway::takeRule(const RecordedRequest& request) {
    for (auto rule = m_rules.begin(); rule != m_rules.end(); ++rule) {
        // Command rules match on cmd; page rules match only requests with no command at that path;
        // rules with neither match any request.
        const bool matches = rule->command           ? request.command() == *rule->command
                             : !rule->path.isEmpty() ? request.command() == 0 && request.path() == rule->path
                                                     : true;
        if (!matches)
            continue;
        const GatewayReply reply = rule->reply;
        // Always rules stay, and counted rules go when their count reaches 0. The function returns
        // right after erasing, so the invalidated iterator is never used.
        if (rule->remaining != Always && --rule->remaining == 0)
            m_rules.erase(rule);
        return reply;
    }
    // With no matching rule, the protocol gives its own answer.
    return GatewayReply::protocol();
}

QByteArray TestGateway::protocolAnswer(const RecordedRequest& request) {
    const int command = request.command();
    // While a timed refusal lasts, openings get the starting error instead of a key.
    if (command == 100 && m_clock() < m_refusingOpeningsUntil)
        return replyDocument({}, {{QStringLiteral("ERROR"), kServiceStarting}});
    if (command == 100)
        return replyDocument({{QStringLiteral("SESSIONKEY"), QString::number(openSession())}});
    if (const std::optional<QByteArray> session = request.queryValue("sess")) {
        // A named session that is unknown, expired or on another node is answered "Invalid
        // session" and marked so that taken() leaves the request out.
        if (!answersInSession(session->toInt())) {
            // Answered as it arrives: the request is the latest recorded.
            m_namedInvalid.insert(m_requests.size() - 1);
            return replyDocument({}, {{QStringLiteral("ERROR"), QStringLiteral("Invalid session")}});
        }
        // Closing (101) ends the session and answers an empty document.
        if (command == 101) {
            m_sessions.remove(session->toInt());
            return replyDocument({});
        }
    }
    // Uploads are asked before polls and the remaining commands.
    if (std::optional<QByteArray> upload = m_uploads.answer(request))
        return *upload;
    if (command == 102) {
        QList<ReplyElement> elements;
        // Each poll takes the oldest batch; with no batch left, it gets an empty document.
        for (const PollRequest& queued :
             m_pollBatches.isEmpty() ? QList<PollRequest>() : m_pollBatches.takeFirst())
            elements.append({QStringLiteral("REQUEST"), queued.target, queued.type, queued.key});
        return replyDocument(elements);
    }
    // The wizard's form of the channel request; the console's ("mode=t") asks only for the title.
    if (command == 118 && !request.queryValue("mode"))
        return invitationReply(request);
    const QByteArray path = request.path();
    // These two pages answer an empty document; everything else gets OK 1.
    if (command == 0 && (path.endsWith("/txgetuploadstatus.asp") || path.endsWith("/svccheckversion.asp")))
        return replyDocument({});
    return replyDocument({{QStringLiteral("OK"), QStringLiteral("1")}});
}

RecordedRequest TestGateway::recordedForm(const RecordedRequest& request) const {
    // Block bodies of command 111 are dropped unless uploads keep them, and raw loses the same
    // tail, because the body ends raw.
    if (m_uploads.keepBlockBodies() || request.command() != 111)
        return request;
    RecordedRequest trimmed = request;
    trimmed.raw.chop(trimmed.body.size());
    trimmed.body.clear();
    return trimmed;
}

QStringList requestMarks(const QList<RecordedRequest>& requests) {
    // Lists only these commands, each as its number followed by its rk and ec values when present,
    // for example "115 rk=3 ec=0".
    static const QSet<int> kMarks = {107, 108, 109, 112, 115, 116, 117, 121, 122};
    QStringList lines;
    for (const RecordedRequest& request : requests) {
        const int command = request.command();
        if (!kMarks.contains(command))
            continue;
        QString line = QString::number(command);
        if (const std::optional<QByteArray> key = request.queryValue("rk"))
            line += QStringLiteral(" rk=") + QString::fromLatin1(*key);
        if (const std::optional<QByteArray> code = request.queryValue("ec"))
            line += QStringLiteral(" ec=") + QString::fromLatin1(*code);
        lines << line;
    }
    return lines;
}

QList<int> sessionsNamed(const QList<RecordedRequest>& requests) {
    QList<int> sessions;
    for (const RecordedRequest& request : requests) {
        const std::optional<QByteArray> session = request.queryValue("sess");
        // -1 marks a request that names no session.
        sessions << (session ? session->toInt() : -1);
    }
    return sessions;
}

QString postedDocument(const RecordedRequest& request) {
    // Takes the first content= pair of the form body, with '+' read as a blank and percent escapes
    // decoded.
    for (const QByteArray& pair : request.body.split('&')) {
        if (!pair.startsWith("content="))
            continue;
        QByteArray value = pair.mid(8);
        value.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
    }
    return {};
}

QByteArray logEntry(const RecordedRequest& request) {
    // The length line lets readLog find where a raw request, which itself holds line breaks, ends;
    // a newline follows each entry.
    return "REQUEST " + QByteArray::number(request.raw.size()) + '\n' + request.raw + '\n';
}

QList<RecordedRequest> readLog(const QByteArray& log) {
    QList<RecordedRequest> requests;
    qsizetype at = 0;
    while (at < log.size()) {
        const qsizetype lineEnd = log.indexOf('\n', at);
        // Stops at the first entry that does not start with REQUEST or is cut short, and returns
        // the requests before it. Example: "REQUEST 5\nabcde\n" reads the 5 bytes after the first
        // newline and resumes past the trailing one.
        if (lineEnd < 0 || !log.mid(at, lineEnd - at).startsWith("REQUEST "))
            break;
        const qsizetype size = log.mid(at + 8, lineEnd - at - 8).toLongLong();
        if (lineEnd + 1 + size + 1 > log.size())
            break;
        requests.append(RecordedRequest::parse(log.mid(lineEnd + 1, size)));
        at = lineEnd + 1 + size + 1;
    }
    return requests;
}

// The tray program's service pages.

void scriptLateSession(TestGateway& gateway, int delayMs) {
    // The session page gets the protocol answer only after the delay.
    gateway.onPage(trayPages::MakeSession, GatewayReply::protocol().after(delayMs));
}

void scriptSessionFailures(TestGateway& gateway, int failures) {
    // The session page closes without an answer for the first failures requests.
    gateway.onPage(trayPages::MakeSession, GatewayReply::closeConnection(), failures);
}

void scriptLoginAnswer(TestGateway& gateway, int value, int times) {
    gateway.onPage(trayPages::CheckLogin,
                   GatewayReply::document({{QStringLiteral("LOGIN"), QString::number(value)}}), times);
}

void scriptLoginError(TestGateway& gateway, int value, int times) {
    gateway.onPage(trayPages::CheckLogin, GatewayReply::errors({QString::number(value)}), times);
}

void scriptAccountAnswer(TestGateway& gateway, const QList<ReplyElement>& elements) {
    gateway.onPage(trayPages::CreateAccount, GatewayReply::document(elements), TestGateway::Always);
}

void scriptAccountError(TestGateway& gateway, const QString& value) {
    gateway.onPage(trayPages::CreateAccount, GatewayReply::errors({value}), TestGateway::Always);
}

void scriptVersionOffer(TestGateway& gateway, const QString& version, const QString& kind,
                        const QString& redirect) {
    gateway.onPage(trayPages::CheckVersion,
                   GatewayReply::document({{QStringLiteral("UPGVERSION"), version},
                                           {QStringLiteral("UPGTYPE"), kind},
                                           {QStringLiteral("UPGREDIRECT"), redirect}}),
                   TestGateway::Always);
}

void scriptApprovalPending(TestGateway& gateway, int times) {
    // Openings get session key 0 instead of a new key, for the given count of requests.
    gateway.on(100, GatewayReply::document({{QStringLiteral("SESSIONKEY"), QStringLiteral("0")}}), times);
}

QHash<QByteArray, QString> formValues(const QByteArray& encoded) {
    QHash<QByteArray, QString> values;
    // Pairs without '=' are skipped, and a later pair with the same name replaces the earlier one.
    for (const QByteArray& pair : encoded.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        if (equals < 0)
            continue;
        QByteArray value = pair.mid(equals + 1);
        value.replace('+', ' ');
        values.insert(pair.left(equals), QString::fromUtf8(QByteArray::fromPercentEncoding(value)));
    }
    return values;
}

} // namespace brv::test
