/*
 * Tests GatewayExchange against a local TestGateway, which records each request it receives and
 * answers as the test scripts it through on(). Each fixture test starts the gateway listening and
 * opens a session, builds addresses with command(), then calls get, postForm or postBinary. It
 * checks both the returned Result (outcome, status, body) and the raw request the gateway
 * recorded: request line, headers and body bytes. The cases cover how the address is encoded on
 * the wire, which outcome each kind of failure gives, the reply size and time limits, connection
 * reuse for binary blocks, and an exchange started from a timer while another one waits.
 */
#include "GatewayExchange.h"

#include "GatewayProtocol.h"
#include "PortHold.h"
#include "TestGateway.h"

#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <sys/resource.h>

using namespace brv;
using namespace std::chrono_literals;
using test::GatewayReply;
using test::RecordedRequest;
using test::TestGateway;
using Outcome = GatewayExchange::Outcome;

namespace {

// The only headers that may reach the service: those the exchange sets and those every HTTP client sends.
const QList<QByteArray> kAllowedHeaders = {
    "Host",       "Connection",     "Accept-Encoding", "Accept-Language",
    "User-Agent", "Content-Length", "Content-Type"};

// gtest builds a new fixture for each TEST_F, so every test gets its own gateway, session and
// GatewayExchange, and no connection carries over from one test to the next.
class GatewayExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no case runs against a gateway that is
        // not listening. The session can only be opened once the gateway listens.
        ASSERT_TRUE(gateway.listen());
        session = gateway.openSession();
    }

    // Puts the command number and this test's session into the gateway address and appends more
    // verbatim. For example, command(109, "&rk=5") gives url()?cmd=109&sess=<session>&rk=5, so
    // more must begin with & to stay a separate parameter.
    QString command(int number, const QString& more = {}) const {
        return gateway.url() + QStringLiteral("?cmd=%1&sess=%2").arg(number).arg(session) + more;
    }

    // Reads the newest recorded request. Tests that use it first assert the request count, because
    // last() needs a non-empty list.
    const RecordedRequest& last() const { return gateway.requests().last(); }

    // Compares each sent header with the allowed names, ignoring case, and fails once per unknown
    // header with its name in the message. A header missing from the request is never a failure
    // here.
    static void expectOnlyKnownHeaders(const RecordedRequest& request) {
        for (const auto& header : request.headers) {
            const bool known =
                std::any_of(kAllowedHeaders.begin(), kAllowedHeaders.end(), [&](const QByteArray& name) {
                    return name.compare(header.first, Qt::CaseInsensitive) == 0;
                });
            EXPECT_TRUE(known) << header.first.constData();
        }
    }

    TestGateway gateway;
    GatewayExchange exchange;
    // Set in SetUp from openSession(); command() puts it into every address the fixture builds.
    int session = 0;
};

// Adds user and system processor time for this process, in seconds.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Whole seconds and microseconds are summed separately, so the microseconds may exceed one
    // second. For example, 1 s 600000 µs of user time plus 0 s 500000 µs of system time gives 1 +
    // 1100000/1e6 = 2.1.
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

// No reply is scripted for 109, so the gateway's default answer comes back: the OK=1 document,
// byte for byte. The query goes out exactly as given, with no body and neither body header.
TEST_F(GatewayExchangeTest, GetSendsNoBodyAndNoType) {
    const GatewayExchange::Result result = exchange.get(command(109, QStringLiteral("&rk=5&tmrnow=7")));
    EXPECT_EQ(result.outcome, Outcome::Answered);
    EXPECT_EQ(result.body.toUtf8(), test::replyDocument({{QStringLiteral("OK"), QStringLiteral("1")}}));
    ASSERT_EQ(gateway.requests().size(), 1);
    EXPECT_EQ(last().requestLine, QByteArray("GET /brv/gateway.asp?cmd=109&sess=") +
                                      QByteArray::number(session) + "&rk=5&tmrnow=7 HTTP/1.1");
    EXPECT_FALSE(last().hasHeader("Content-Type"));
    EXPECT_FALSE(last().hasHeader("Content-Length"));
    EXPECT_TRUE(last().body.isEmpty());
    expectOnlyKnownHeaders(last());
}

TEST_F(GatewayExchangeTest, FormPostSendsTheBodyAsUtf8) {
    // ContentBody form-encodes the document, while the appended é stays raw. The wire body
    // therefore shows both: the escaped content= part and é as two UTF-8 bytes.
    const QString params = ContentBody(QStringLiteral("<a/>")) + QStringLiteral("&raw=é");
    const GatewayExchange::Result result =
        exchange.postForm(command(112, QStringLiteral("&tmrnow=7")), params);
    EXPECT_EQ(result.outcome, Outcome::Answered);
    ASSERT_EQ(gateway.requests().size(), 1);
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().target,
              QByteArray("/brv/gateway.asp?cmd=112&sess=") + QByteArray::number(session) + "&tmrnow=7");
    EXPECT_EQ(last().header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(last().body, "content=%3Ca%2F%3E&raw=\xC3\xA9");
    // Content-Length must count bytes, not characters: é is one character in params but two bytes
    // in the body.
    EXPECT_EQ(last().header("Content-Length"), QByteArray::number(last().body.size()));
    expectOnlyKnownHeaders(last());
}

TEST_F(GatewayExchangeTest, BinaryPostSendsEveryByte) {
    // A 300 KiB block filled with i*7 mod 256. Because 7 and 256 share no factor, every byte value
    // from 0 to 255 appears, including zero. For example, i = 37 gives 259 mod 256 = 3.
    QByteArray block(300 * 1024, '\0');
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char(i * 7 % 256);
    // Writes the header-ending blank line at offset 1000. The gateway must read the body by its
    // length, not treat those bytes as the end of headers.
    block.replace(1000, 4, "\r\n\r\n");
    const GatewayExchange::Result result = exchange.postBinary(command(111, QStringLiteral("&rk=3")), block);
    EXPECT_EQ(result.outcome, Outcome::Answered);
    ASSERT_EQ(gateway.requests().size(), 1);
    EXPECT_EQ(last().method, "POST");
    EXPECT_EQ(last().header("Content-Length"), QByteArray::number(block.size()));
    EXPECT_EQ(last().header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(last().body, block);
    expectOnlyKnownHeaders(last());
}

// Blocks go one after another on the connection the server keeps; where it ends that connection between two
// blocks, the next block goes whole on a new one.
TEST_F(GatewayExchangeTest, BinaryPostsKeepTheirConnectionWhileTheServerDoes) {
    // Each case scripts the reply to the second block and lists the connection number of every
    // request that reached the server.
    const struct {
        const char* what;
        std::optional<GatewayReply> secondBlock;
        QList<int> connections; // of each request that arrived, as numbers from 1
    } cases[] = {
        {"kept throughout", std::nullopt, {1, 1, 1}},
        {"closed unanswered when the second block came", GatewayReply::closeConnection(), {1, 1, 2, 2}},
        {"closed after answering the first block",
         GatewayReply::protocol().withHeader("Connection", "close"),
         {1, 1, 2}},
    };
    // Trace of the expected connections: kept gives three blocks on connection 1. In the second
    // case, block 2 is closed unanswered, is sent again on connection 2, and block 3 follows it
    // there, giving {1,1,2,2}. In the third case, the second reply carries Connection: close, so
    // block 3 opens connection 2, giving {1,1,2}.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has its own server and exchange, so connection numbers start again at 1 in
        // every case.
        TestGateway server;
        ASSERT_TRUE(server.listen());
        const QString url = server.url() + QStringLiteral("?cmd=111&sess=%1").arg(server.openSession());
        GatewayExchange blocks;
        // Going by the expected connections, the first 111 request gets the plain reply and the
        // one after it gets secondBlock.
        if (c.secondBlock) {
            server.on(111, GatewayReply::protocol(), 1);
            server.on(111, *c.secondBlock, 1);
        }
        QList<QByteArray> sent;
        for (int block = 0; block < 3; ++block) {
            // Each block has its own length (200 KiB plus its index) and its own filler letter, so
            // a recorded body can only match the block it came from.
            sent << QByteArray(200 * 1024 + block, char('a' + block));
            EXPECT_EQ(blocks.postBinary(url, sent.last()).outcome, Outcome::Answered) << block;
        }
        QList<int> connections;
        for (const RecordedRequest& request : server.requests())
            connections << request.connection;
        EXPECT_EQ(connections, c.connections);
        const QList<RecordedRequest> received = server.requests();
        EXPECT_EQ(received.first().body, sent.first());
        // A resent block is recorded twice, so the second-to-last request is always block 2: index
        // 1 of {1,1,1}, index 2 of {1,1,2,2} (the resend), and index 1 of {1,1,2}.
        EXPECT_EQ(received[received.size() - 2].body, sent[1]);
        EXPECT_EQ(received.last().body, sent.last());
        for (const RecordedRequest& request : received)
            EXPECT_FALSE(request.hasHeader("Connection")) << "a kept connection asks for nothing";
    }
}

// Unlike a GET, an empty binary post still declares Content-Length 0.
TEST_F(GatewayExchangeTest, EmptyBinaryPostSendsAZeroLength) {
    EXPECT_EQ(exchange.postBinary(command(111), {}).outcome, Outcome::Answered);
    ASSERT_EQ(gateway.requests().size(), 1);
    EXPECT_EQ(last().header("Content-Length"), "0");
    EXPECT_TRUE(last().body.isEmpty());
}

// Each query is appended to a command address. The target the gateway recorded and the result of
// wireUrl must both equal the expected bytes, so wireUrl reports exactly what goes on the wire.
// From the rows: blanks become %20, existing escapes stay, a stray % becomes %25, escapes of
// unreserved characters are decoded, and hex digits become upper case.
TEST_F(GatewayExchangeTest, AddressGoesOutAsBuilt) {
    const struct {
        const char* what;
        QString query;
        const char* wire;
    } cases[] = {
        {"session close key", QStringLiteral("&tmrnow = 86400"), "&tmrnow%20=%2086400"},
        {"form-encoded values", QStringLiteral("&u=a+b%40c%2B%25%26%3D%3C"), "&u=a+b%40c%2B%25%26%3D%3C"},
        {"non-ASCII text", QStringLiteral("&mn=Büro PC&tzn=Mitteleuropäische Zeit"),
         "&mn=B%C3%BCro%20PC&tzn=Mitteleurop%C3%A4ische%20Zeit"},
        {"delimiters that stay", QStringLiteral("&x=a/b?c:d@e!$'()*,;[]"), "&x=a/b?c:d@e!$'()*,;[]"},
        {"characters a request line cannot carry", QStringLiteral("&x=\"<>\\^`{|}#"),
         "&x=%22%3C%3E%5C%5E%60%7B%7C%7D%23"},
        {"a stray percent leaves the other escapes alone", QStringLiteral("&x=50%&y=%zz&z=%2B"),
         "&x=50%25&y=%25zz&z=%2B"},
        {"escapes of unreserved characters mean those characters",
         QStringLiteral("&v=2%2e4%2E17%2D%5F%7E%41"), "&v=2.4.17-_~A"},
        {"escape digits in upper case", QStringLiteral("&x=%3c%2b"), "&x=%3C%2B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString url = command(109) + c.query;
        const QByteArray wire =
            QByteArray("/brv/gateway.asp?cmd=109&sess=") + QByteArray::number(session) + c.wire;
        EXPECT_EQ(exchange.get(url).outcome, Outcome::Answered);
        EXPECT_EQ(last().target, wire);
        // With an empty path, gateway.url gives the prefix that the recorded target completes into
        // the full address.
        EXPECT_EQ(GatewayExchange::wireUrl(url), gateway.url(QString()).toUtf8() + wire);
    }
}

// Every address is rejected before any request goes out. The list holds an empty string, a
// non-address, ftp and file schemes, an address with no host, port 99999, and a port nothing
// answers on.
TEST_F(GatewayExchangeTest, AddressesThatCannotBeSent) {
    const QString refused = test::refusedUrl() + QStringLiteral("?cmd=109");
    const QString port = QString::number(gateway.port());
    const QString cases[] = {
        QString(),
        QStringLiteral("not an address"),
        QStringLiteral("ftp://127.0.0.1:") + port + QStringLiteral("/x"),
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("http:///brv/gateway.asp"),
        QStringLiteral("http://127.0.0.1:99999/x"),
        refused,
    };
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        const GatewayExchange::Result result = exchange.get(url);
        EXPECT_EQ(result.outcome, Outcome::NotSent);
        EXPECT_TRUE(result.body.isEmpty());
        EXPECT_EQ(exchange.postForm(url, QStringLiteral("content=x")).outcome, Outcome::NotSent);
        EXPECT_EQ(exchange.postBinary(url, "x").outcome, Outcome::NotSent);
    }
    // Seven addresses times three calls: none of the 21 requests reached the gateway, including
    // the ftp one that names its port.
    EXPECT_TRUE(gateway.requests().isEmpty());
}

// Any 2xx status is Answered, whatever the body: empty, malformed, or absent with 204. The body is
// the reply decoded from UTF-8, and the status is passed through unchanged.
TEST_F(GatewayExchangeTest, AnyBodyWithASuccessStatusIsAnAnswer) {
    const QByteArray document = test::replyDocument({{QStringLiteral("TITLE"), QStringLiteral("Été € ✓")}});
    const struct {
        GatewayReply reply;
        QByteArray body;
    } cases[] = {
        {GatewayReply::emptyBody(), ""},
        {GatewayReply::malformed(), GatewayReply::malformed().body},
        {GatewayReply::answer(200, document), document},
        {GatewayReply::answer(201, "<root/>"), "<root/>"},
        {GatewayReply::answer(204, {}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.status);
        gateway.on(109, c.reply);
        const GatewayExchange::Result result = exchange.get(command(109));
        EXPECT_EQ(result.outcome, Outcome::Answered);
        EXPECT_EQ(result.status, c.reply.status);
        EXPECT_EQ(result.body, QString::fromUtf8(c.body));
    }
}

// A service that fails a request says so by its status, whatever the body: an empty reply document in the
// body of a 500 is no delivered index, block or mark.
TEST_F(GatewayExchangeTest, AnyOtherStatusIsAFailedExchange) {
    // Each non-success status is scripted for all three commands, so get, postForm and postBinary
    // each give Refused. The status is kept and the body is dropped, even when the body is a
    // well-formed reply document.
    const GatewayReply cases[] = {
        GatewayReply::answer(500, "<root></root>"),
        GatewayReply::answer(503, test::replyDocument({{QStringLiteral("OK"), QStringLiteral("1")}})),
        GatewayReply::httpError(500),
        GatewayReply::answer(404, "<html>gone</html>", "text/html"),
        GatewayReply::answer(302, "<root></root>").withHeader("Location", "/elsewhere.asp"),
    };
    for (const GatewayReply& reply : cases) {
        SCOPED_TRACE(reply.status);
        gateway.on(112, reply);
        gateway.on(111, reply);
        gateway.on(109, reply);
        const GatewayExchange::Result results[] = {
            exchange.postForm(command(112), QStringLiteral("content=x")),
            exchange.postBinary(command(111), "block"),
            exchange.get(command(109)),
        };
        for (const GatewayExchange::Result& result : results) {
            EXPECT_EQ(result.outcome, Outcome::Refused);
            EXPECT_EQ(result.status, reply.status);
            EXPECT_TRUE(result.body.isEmpty());
        }
    }
    // The connection is fit for the next exchange.
    EXPECT_EQ(exchange.get(command(108)).outcome, Outcome::Answered);
}

// A reply is read in pieces up to the limit and no further: the rest of a longer one never leaves the
// service.
TEST_F(GatewayExchangeTest, AnswerLongerThanTheLimitIsGivenUpUnread) {
    // The reply is four times the limit, so reading it to the end would stream far more than the
    // bounds checked below.
    constexpr qint64 limit = GatewayExchange::MaxReplySize;
    const qint64 huge = 4 * limit;
    // What the connection's buffers on both sides may hold when the reader stops, far below the answer.
    constexpr qint64 inFlight = 16 * 1024 * 1024;

    // With the flag false, which the variable name calls unannounced, the exchange only learns the
    // size by reading. The gateway may therefore have streamed up to the limit plus what the
    // buffers hold.
    gateway.on(109, GatewayReply::large(huge, false));
    const GatewayExchange::Result unannounced = exchange.get(command(109));
    EXPECT_EQ(unannounced.outcome, Outcome::TooLarge);
    EXPECT_TRUE(unannounced.body.isEmpty());
    EXPECT_LT(gateway.streamedBytes(), limit + inFlight);

    gateway.on(112, GatewayReply::large(huge, true));
    EXPECT_EQ(exchange.postForm(command(112), QStringLiteral("content=x")).outcome, Outcome::TooLarge);
    // With the flag true, the bound is inFlight alone: the exchange must give up before taking in
    // body bytes beyond what the buffers already hold.
    EXPECT_LT(gateway.streamedBytes(), inFlight);

    // An upload block's answer goes by the same limit on its own connection.
    gateway.on(111, GatewayReply::large(huge, false));
    const GatewayExchange::Result block = exchange.postBinary(command(111), "block");
    EXPECT_EQ(block.outcome, Outcome::TooLarge);
    EXPECT_TRUE(block.body.isEmpty());
    EXPECT_LT(gateway.streamedBytes(), limit + inFlight);
    gateway.on(111, GatewayReply::large(huge, true));
    EXPECT_EQ(exchange.postBinary(command(111), "block").outcome, Outcome::TooLarge);
    EXPECT_LT(gateway.streamedBytes(), inFlight);

    // One byte over the limit is already TooLarge, and exactly the limit is Answered below, so a
    // reply may reach the limit but not exceed it.
    gateway.on(109, GatewayReply::large(limit + 1, false));
    EXPECT_EQ(exchange.get(command(109)).outcome, Outcome::TooLarge);

    // An answer of the limit's length is taken whole.
    gateway.on(109, GatewayReply::large(limit, false));
    const GatewayExchange::Result whole = exchange.get(command(109));
    EXPECT_EQ(whole.outcome, Outcome::Answered);
    EXPECT_EQ(whole.body.size(), limit);
    EXPECT_TRUE(whole.body.endsWith(QStringLiteral("</ITEM></root>")));
}

TEST_F(GatewayExchangeTest, NoAnswerWithinTheLimitTimesOut) {
    // 300 ms is far below the 5000 ms delay of the 112 reply. All three kinds of call time out
    // even though each request was delivered, as the count of 3 shows.
    exchange.setTimeLimit(300ms);
    gateway.on(109, GatewayReply::noReply());
    gateway.on(112, GatewayReply::protocol().after(5000));
    gateway.on(111, GatewayReply::noReply());
    EXPECT_EQ(exchange.get(command(109)).outcome, Outcome::TimedOut);
    const GatewayExchange::Result late = exchange.postForm(command(112), QStringLiteral("content=x"));
    EXPECT_EQ(late.outcome, Outcome::TimedOut);
    EXPECT_TRUE(late.body.isEmpty());
    EXPECT_EQ(exchange.postBinary(command(111), "block").outcome, Outcome::TimedOut);
    EXPECT_EQ(gateway.requests().size(), 3);
    // The abandoned requests leave nothing behind that disturbs the next one, however slow the machine.
    exchange.setTimeLimit(GatewayExchange::DefaultTimeLimit);
    // Runs at the default limit, so a late answer from an abandoned request would have to be
    // mistaken for this one to break it.
    EXPECT_EQ(exchange.get(command(108)).outcome, Outcome::Answered);
}

TEST_F(GatewayExchangeTest, WaitingUsesNoProcessor) {
    // The wait takes 500 ms, and the exchange may use less than half of that in processor time, so
    // it must block rather than poll in a loop.
    exchange.setTimeLimit(500ms);
    gateway.on(109, GatewayReply::noReply());
    const double before = cpuSeconds();
    EXPECT_EQ(exchange.get(command(109)).outcome, Outcome::TimedOut);
    EXPECT_LT(cpuSeconds() - before, 0.25);
}

TEST_F(GatewayExchangeTest, ConnectionClosedWithoutAnswer) {
    // Always makes every attempt close unanswered, so a retried request fails too and the outcome
    // is WaitFailed with an empty body.
    gateway.on(112, GatewayReply::closeConnection(), TestGateway::Always);
    gateway.on(109, GatewayReply::closeConnection(), TestGateway::Always);
    const GatewayExchange::Result posted = exchange.postForm(command(112), QStringLiteral("content=x"));
    EXPECT_EQ(posted.outcome, Outcome::WaitFailed);
    EXPECT_TRUE(posted.body.isEmpty());
    EXPECT_EQ(exchange.get(command(109)).outcome, Outcome::WaitFailed);
    // The network layer may send a request once more when its connection closes unanswered.
    EXPECT_GE(gateway.requestsFor(112).size(), 1);
    EXPECT_GE(gateway.requestsFor(109).size(), 1);
}

TEST_F(GatewayExchangeTest, TimerDuringAWaitMakesItsOwnExchange) {
    // The 108 reply is held back 300 ms, which leaves time for the inner exchange to run during
    // the outer wait.
    gateway.on(108, GatewayReply::answer(200, "<root><ITEM name=\"OUTER\"/></root>").after(300));
    gateway.on(109, GatewayReply::answer(200, "<root><ITEM name=\"INNER\"/></root>"));
    // Starts as NotSent, so if the inner call never ran, the outcome check fails as well as
    // innerDone.
    GatewayExchange::Result inner{Outcome::NotSent, {}};
    bool innerDone = false;
    // Fires while the outer exchange waits: its request has reached the gateway, its answer has not come
    // back.
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&](const RecordedRequest& request) {
        if (request.command() == 108)
            QTimer::singleShot(0, &gateway, [&] {
                inner = exchange.get(command(109));
                innerDone = true;
            });
    });
    const GatewayExchange::Result outer = exchange.get(command(108));
    EXPECT_TRUE(innerDone);
    EXPECT_EQ(inner.outcome, Outcome::Answered);
    EXPECT_EQ(inner.body, QStringLiteral("<root><ITEM name=\"INNER\"/></root>"));
    EXPECT_EQ(outer.outcome, Outcome::Answered);
    EXPECT_EQ(outer.body, QStringLiteral("<root><ITEM name=\"OUTER\"/></root>"));
    ASSERT_EQ(gateway.requests().size(), 2);
    EXPECT_EQ(gateway.requests()[0].command(), 108);
    EXPECT_EQ(gateway.requests()[1].command(), 109);
}

TEST_F(GatewayExchangeTest, NeitherCookiesNorRedirectsAreFollowed) {
    // The reply sets a cookie. Later requests must not return it, and the 302 must not be followed
    // to its Location.
    gateway.on(109, GatewayReply::document({}).withHeader("Set-Cookie", "ASPSESSIONID=abc; path=/"));
    gateway.on(108, GatewayReply::answer(302, "<html>moved</html>", "text/html")
                        .withHeader("Location", gateway.url(QStringLiteral("/elsewhere.asp")).toUtf8()));
    EXPECT_EQ(exchange.get(command(109)).outcome, Outcome::Answered);
    const GatewayExchange::Result moved = exchange.get(command(108));
    EXPECT_EQ(moved.outcome, Outcome::Refused);
    EXPECT_EQ(moved.status, 302);
    EXPECT_EQ(exchange.get(command(121)).outcome, Outcome::Answered);
    // Exactly three requests, all to the gateway path: a followed redirect would have added a
    // fourth, to the other address.
    ASSERT_EQ(gateway.requests().size(), 3);
    for (const RecordedRequest& request : gateway.requests()) {
        EXPECT_EQ(request.path(), "/brv/gateway.asp");
        EXPECT_FALSE(request.hasHeader("Cookie"));
    }
}
