/*
 * Tests cTxComm against a TestGateway, a local HTTP server that records each request and answers
 * it as the test has set up. The fixture points the gateway and poll URLs at that server and fixes
 * the timer clock and the time zone. Each test then calls the client's session, poll, mark and
 * send methods and checks the request lines the server saw, the Response and Errors the client
 * kept, and its Status and SessionKey. Delays, closed connections, refused ports, scripts and
 * oversized replies check how each failure is reported and that no command naming a session goes
 * out without one.
 */
#include "cTxComm.h"

#include "GatewayProtocol.h"
#include "PortHold.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "TimeZoneSource.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace brv;
using namespace std::chrono_literals;
using test::GatewayReply;
using test::PollRequest;
using test::RecordedRequest;
using test::refusedUrl;
using test::TestGateway;

namespace {

// Half an hour off the whole hours and no daylight time, as in India.
class HalfHourZone : public TimeZoneSource {
public:
    // 330 minutes east rounds to 6 hours, so the opening request carries tzo=-360.
    QTimeZone zone() const override {
        return QTimeZone("Test/HalfHour", 5 * 3600 + 1800, QStringLiteral("Test Standard Time"),
                         QStringLiteral("TST"));
    }
    QDateTime currentUtc() const override { return QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC); }
};

// A zone that names itself with a "+", as Etc/GMT-5 does.
class PlusZone : public TimeZoneSource {
public:
    QTimeZone zone() const override {
        // Five whole hours east gives tzo=-300, and the zone name must reach the service with its
        // plus sign intact.
        return QTimeZone("Test/Plus", 5 * 3600, QStringLiteral("GMT+05:00"), QStringLiteral("GMT+5"));
    }
    QDateTime currentUtc() const override { return QDateTime(QDate(2026, 1, 15), QTime(12, 0), Qt::UTC); }
};

QList<QByteArray> requestLines(const QList<RecordedRequest>& requests) {
    QList<QByteArray> lines;
    for (const RecordedRequest& request : requests)
        lines << request.requestLine;
    return lines;
}

// Collects the keys of every delivery mark (command 109) in the order sent; a mark without rk
// counts as -1, so it still shows in the comparison.
QList<int> markedKeys(const TestGateway& gateway) {
    QList<int> keys;
    for (const RecordedRequest& request : gateway.requestsFor(109))
        keys << request.queryValue("rk").value_or("-1").toInt();
    return keys;
}

QList<qint32> codes(const QList<cCommError>& errors) {
    QList<qint32> result;
    for (const cCommError& error : errors)
        result << error.code;
    return result;
}

// Runs the action once, as soon as a request for the command has reached the gateway and while the caller
// still waits for its answer.
void whileWaitingFor(TestGateway& gateway, int command, std::function<void()> action) {
    // The action is shared so the connected lambda can empty it. std::exchange leaves an empty
    // function behind, so later requests for the same command do nothing. singleShot(0) runs the
    // action from the event loop after the request handler returns, not inside it.
    auto pending = std::make_shared<std::function<void()>>(std::move(action));
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway,
                     [&gateway, command, pending](const RecordedRequest& request) {
                         if (request.command() != command || !*pending)
                             return;
                         QTimer::singleShot(0, &gateway, std::exchange(*pending, {}));
                     });
}

class cTxCommTest : public ::testing::Test {
protected:
    // An ASSERT inside SetUp ends the test if the server cannot bind.
    void SetUp() override {
        ASSERT_TRUE(gateway.listen());
        comm.GatewayURL = gateway.url();
        comm.PollURL = gateway.url(QStringLiteral("/brv/poll.asp"));
        // The client keeps only a pointer to zone, which is declared before comm and so is
        // destroyed after it.
        comm.setTimeZoneSource(&zone);
    }

    void openSession() { comm.SessionKey = gateway.openSession(); }
    // Every command that names the session fails unsent in the one the client holds now.
    void sendsNothingInTheSessionHeld();

    test::TestEnvironment env;
    // 10:00:00.200 is 36000 seconds after midnight, the tmrnow that every command carries; the
    // milliseconds do not show.
    TimerClockOverride clock{[] { return QTime(10, 0, 0, 200); }};
    HalfHourZone zone;
    TestGateway gateway;
    // Declared last, so it is the first member destroyed.
    cTxComm comm;
};

} // namespace

TEST_F(cTxCommTest, EveryCommandGoesOutAsTheServiceReadsIt) {
    comm.UserName = QStringLiteral(" a@b.test ");
    comm.Password = QStringLiteral("p&w+%= ");
    comm.ClientGUID = QStringLiteral("{0A1B-2C}");
    comm.ClientMachineName = QStringLiteral("desk");
    comm.Interval = 500;
    comm.InitSession();
    ASSERT_EQ(comm.SessionKey, 1001);
    comm.AckRequest(5);
    comm.MarkRequestDelivered(6);
    comm.MarkRequestInProgress(7);
    comm.MarkRequestDead(8);
    comm.Check();
    comm.CloseSession();
    // Command numbers in order: 100 opens, 108 acknowledges, 109, 121 and 122 mark delivered, in
    // progress and dead, 102 polls on the poll URL, and 101 closes. The close line is expected
    // with tmrnow written with encoded spaces around its equals sign.
    EXPECT_EQ(requestLines(gateway.requests()),
              QList<QByteArray>({
                  "GET /brv/gateway.asp?cmd=100&u=a%40b.test&p=p%26w%2B%25%3D&c=%7B0A1B-2C%7D&mn=desk&int=500"
                  "&tzn=Test%20Standard%20Time&tzo=-360&tmrnow=36000 HTTP/1.1",
                  "GET /brv/gateway.asp?cmd=108&rk=5&sess=1001&tmrnow=36000 HTTP/1.1",
                  "GET /brv/gateway.asp?cmd=109&rk=6&sess=1001&tmrnow=36000 HTTP/1.1",
                  "GET /brv/gateway.asp?cmd=121&rk=7&sess=1001&tmrnow=36000 HTTP/1.1",
                  "GET /brv/gateway.asp?cmd=122&rk=8&sess=1001&tmrnow=36000 HTTP/1.1",
                  "GET /brv/poll.asp?cmd=102&sess=1001&tmrnow=36000 HTTP/1.1",
                  "GET /brv/gateway.asp?cmd=101&sess=1001&tmrnow%20=%2036000 HTTP/1.1",
              }));
    EXPECT_TRUE(comm.Errors.isEmpty());
    EXPECT_EQ(comm.Status, SessionOpen);
    // Closing leaves the key and Status as they were on the client, while the server no longer
    // holds the session.
    EXPECT_EQ(comm.SessionKey, 1001);
    EXPECT_FALSE(gateway.isSessionOpen(1001));
}

TEST_F(cTxCommTest, ZoneNameReachesTheServiceAsItIs) {
    const PlusZone plus;
    comm.setTimeZoneSource(&plus);
    comm.InitSession();
    ASSERT_EQ(gateway.requests().size(), 1);
    const QHash<QByteArray, QString> values = test::formValues(gateway.requests()[0].query());
    EXPECT_EQ(values.value("tzn"), "GMT+05:00");
    EXPECT_EQ(values.value("tzo"), "-300");
}

TEST_F(cTxCommTest, SendToBrvPostsOnlyAFormThatHasText) {
    const QString url = gateway.url() + QStringLiteral("?cmd=112");
    // Without text, or with a null QString, the call goes out as a GET without Content-Type; only
    // form text makes a POST.
    comm.SendToBRV(url);
    comm.SendToBRV(url, QString());
    comm.SendToBRV(url, QStringLiteral("content=x"));
    // The binary bytes, including a zero byte, are posted unchanged.
    const cResponse reply = comm.SendToBRVB(url, QByteArray("\0\1", 2));
    ASSERT_EQ(gateway.requests().size(), 4);
    for (int i : {0, 1}) {
        EXPECT_EQ(gateway.requests()[i].method, "GET");
        EXPECT_FALSE(gateway.requests()[i].hasHeader("Content-Type"));
    }
    EXPECT_EQ(gateway.requests()[2].method, "POST");
    EXPECT_EQ(gateway.requests()[2].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(gateway.requests()[2].body, "content=x");
    EXPECT_EQ(gateway.requests()[3].method, "POST");
    EXPECT_EQ(gateway.requests()[3].body, QByteArray("\0\1", 2));
    ASSERT_EQ(reply.Elements.size(), 1);
    EXPECT_EQ(reply.Elements[0].Name, "OK");
}

TEST_F(cTxCommTest, PollMarksEveryRequestDeliveredInReplyOrder) {
    openSession();
    // Each entry gives key, type and value; the empty braces are an empty value.
    gateway.addPollBatch({{31, 13, QStringLiteral("12;34|640")}, {29, 5, {}}, {33, 19, QStringLiteral("m")}});
    comm.Check();
    // One poll plus one delivery mark for each of the three elements.
    ASSERT_EQ(gateway.requests().size(), 4);
    EXPECT_EQ(gateway.requests()[0].command(), 102);
    EXPECT_EQ(markedKeys(gateway), QList<int>({31, 29, 33}));
    ASSERT_EQ(comm.Response.Elements.size(), 3);
    EXPECT_EQ(comm.Response.Elements[0].Key, 31);
    EXPECT_EQ(comm.Response.Elements[0].rType, 13);
    EXPECT_EQ(comm.Response.Elements[0].Value, "12;34|640");
    EXPECT_EQ(comm.Response.Elements[2].Key, 33);
    EXPECT_TRUE(comm.Errors.isEmpty());
    // InUse is cleared once the poll and its marks are done.
    EXPECT_FALSE(comm.InUse);
}

// An element without a request key is kept for the caller but reported to nobody as delivered.
TEST_F(cTxCommTest, PollMarksNoElementWithoutARequestKey) {
    openSession();
    // The NOTE element has no key, so only the REQUEST with key 8 is marked, yet both elements
    // stay in Response.
    gateway.on(102, GatewayReply::document({{"NOTE", "x", 5}, {"REQUEST", "y", 5, 8}}));
    comm.Check();
    EXPECT_EQ(markedKeys(gateway), QList<int>({8}));
    EXPECT_EQ(comm.Response.Elements.size(), 2);
}

TEST_F(cTxCommTest, PollReplyWithErrorsIsRecordedAndMarksNothing) {
    openSession();
    gateway.addPollBatch({{31, 13, QStringLiteral("1|0")}});
    const GatewayReply refused = GatewayReply::errors({QStringLiteral("poll refused")});
    // The error reply takes the place of the batch, so nothing is marked and only the poll itself
    // went out.
    gateway.on(102, refused);
    comm.Check();
    EXPECT_EQ(gateway.requests().size(), 1);
    ASSERT_EQ(comm.Errors.size(), 1);
    EXPECT_EQ(comm.Errors[0].code, CommErrReply);
    EXPECT_EQ(comm.Errors[0].Source, LogSourceComm);
    // The description is the whole reply body, and the reply's own error also stays in Response.
    EXPECT_EQ(comm.Errors[0].Description, QString::fromUtf8(refused.body));
    EXPECT_EQ(comm.Response.Errors.size(), 1);
}

TEST_F(cTxCommTest, GuardedCallsDoNothingWhileAnotherRuns) {
    openSession();
    gateway.addPollBatch({{41, 5, {}}});
    comm.Check();
    ASSERT_EQ(markedKeys(gateway), QList<int>({41}));

    // The opening answer is held back 300 ms so the action below runs while InitSession waits.
    gateway.on(100, GatewayReply::protocol().after(300));
    bool ran = false;
    whileWaitingFor(gateway, 100, [&] {
        EXPECT_TRUE(comm.InUse);
        gateway.addPollBatch({{42, 5, {}}});
        // Each guarded call returns false and sends nothing while InUse is set, so the batch added
        // here is never polled.
        EXPECT_FALSE(comm.Check());
        EXPECT_FALSE(comm.CloseSession());
        EXPECT_FALSE(comm.InitSession());
        ran = true;
    });
    EXPECT_TRUE(comm.InitSession());
    EXPECT_TRUE(ran);
    // Nothing went out during the wait, and the earlier poll was not carried out again.
    EXPECT_EQ(gateway.requests().size(), 3);
    EXPECT_EQ(markedKeys(gateway), QList<int>({41}));
    ASSERT_EQ(comm.Response.Elements.size(), 1);
    EXPECT_EQ(comm.Response.Elements[0].Key, 41);
    EXPECT_EQ(comm.Status, SessionOpen);
    EXPECT_NE(comm.SessionKey, 0);
    EXPECT_FALSE(comm.InUse);
}

TEST_F(cTxCommTest, RequestMadeDuringTheMarksLeavesThePollInResponse) {
    openSession();
    gateway.addPollBatch({{51, 5, {}}, {52, 5, {}}});
    // Each mark is held back 300 ms. During the first one the acknowledgement goes out, so
    // AckRequest is not held off by the running poll.
    gateway.on(109, GatewayReply::protocol().after(300));
    whileWaitingFor(gateway, 109, [&] { comm.AckRequest(77); });
    comm.Check();
    QList<QByteArray> sent;
    for (const RecordedRequest& request : gateway.requests())
        sent << QByteArray::number(request.command()) + ' ' + request.queryValue("rk").value_or("");
    // The acknowledgement lands between the two marks, and Response still holds the poll's two
    // elements afterwards.
    EXPECT_EQ(sent, QList<QByteArray>({"102 ", "109 51", "108 77", "109 52"}));
    ASSERT_EQ(comm.Response.Elements.size(), 2);
    EXPECT_EQ(comm.Response.Elements[1].Key, 52);
    EXPECT_TRUE(comm.Errors.isEmpty());
}

TEST_F(cTxCommTest, FailedExchangesComeBackAsFailedReplies) {
    openSession();
    // A 500 whose body reads as an empty reply document.
    const GatewayReply failedWithADocument = GatewayReply::answer(500, "<root></root>");
    const struct {
        const char* what;
        GatewayReply reply;
        bool binary;
        const char* text;
    } cases[] = {
        {"no answer", GatewayReply::noReply(), false, "Timeout waiting for site, SendToBRV"},
        {"late answer", GatewayReply::protocol().after(3000), false, "Timeout waiting for site, SendToBRV"},
        {"closed connection", GatewayReply::closeConnection(), false, "Error waiting for site, SendToBRV"},
        {"error status", failedWithADocument, false, "Error status 500 from site, SendToBRV"},
        {"oversized answer", GatewayReply::large(GatewayExchange::MaxReplySize + 1), false,
         "Oversized reply from site, SendToBRV"},
        {"no answer to a block", GatewayReply::noReply(), true, "Timeout waiting for site, SendToBRVB"},
        {"closed connection of a block", GatewayReply::closeConnection(), true,
         "Error waiting for site, SendToBRVB"},
        {"error status to a block", failedWithADocument, true, "Error status 500 from site, SendToBRVB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Short only where the time-out is the case: a busy machine may see another failure late.
        comm.setTimeLimit(QByteArray(c.text).startsWith("Timeout") ? 300ms : 30s);
        // Each case gets its own server on a fresh port.
        TestGateway server;
        ASSERT_TRUE(server.listen());
        server.on(112, c.reply, TestGateway::Always);
        server.on(111, c.reply, TestGateway::Always);
        // A change index as a form post, an upload block as bytes.
        const cResponse reply = c.binary ? comm.SendToBRVB(server.url() + QStringLiteral("?cmd=111"), "block")
                                         : comm.SendToBRV(server.url() + QStringLiteral("?cmd=112"),
                                                          QStringLiteral("content=%3Cx%2F%3E"));
        EXPECT_TRUE(reply.Elements.isEmpty());
        ASSERT_EQ(reply.Errors.size(), 1);
        EXPECT_EQ(reply.Errors[0].Name, "Site Error");
        EXPECT_EQ(reply.Errors[0].Value, c.text);
        // Each failure comes back with no elements and a single "Site Error" entry; its value and
        // the reply's xml are both the failure text.
        EXPECT_EQ(reply.xml, c.text);
    }
    // SendToBRV and SendToBRVB report failures only in their replies; nothing reaches Errors.
    EXPECT_TRUE(comm.Errors.isEmpty());

    comm.setTimeLimit(300ms);
    gateway.on(102, GatewayReply::noReply());
    gateway.addPollBatch({{61, 5, {}}});
    comm.Check();
    // The poll never got an answer, so key 61 is not marked.
    EXPECT_TRUE(markedKeys(gateway).isEmpty());
    ASSERT_EQ(codes(comm.Errors), QList<qint32>({CommErrReply}));
    EXPECT_EQ(comm.Errors[0].Description, "Timeout waiting for site, SendToBRV");
    // A request mark that the service fails is recorded as a failure, of the mark alone.
    gateway.on(109, failedWithADocument);
    comm.MarkRequestDelivered(62);
    // Errors still has one entry: the mark's failure has taken the place of the poll's.
    ASSERT_EQ(codes(comm.Errors), QList<qint32>({CommErrReply}));
    EXPECT_EQ(comm.Errors[0].Description, "Error status 500 from site, SendToBRV");
}

// A server that closes each kept connection shortly after answering, so the next request goes out on a
// connection that dies under it: every request is sent again on a new connection, and reaches the service
// once.
TEST_F(cTxCommTest, KeptConnectionsThatTheServerClosesLoseNoRequest) {
    ASSERT_TRUE(gateway.applyScript(QStringLiteral("close after 50")));
    openSession();
    QList<int> keys;
    // Twenty-four marks in a row, each sent after the script may have closed the connection the
    // previous one used.
    for (int key = 1; key <= 24; ++key) {
        comm.MarkRequestDelivered(key);
        keys << key;
    }
    EXPECT_EQ(markedKeys(gateway), keys);
    EXPECT_TRUE(comm.Errors.isEmpty());

    constexpr int kBlocks = 11;
    constexpr int kBlockSize = 64 * 1024;
    QByteArray file;
    // Appends numbers and spaces until the file is at least 11 × 65536 − 1000 = 719896 bytes, so
    // the eleventh block is shorter than the others.
    for (int i = 0; file.size() < kBlocks * kBlockSize - 1000; ++i)
        file += QByteArray::number(i) + ' ';
    for (int block = 1; block <= kBlocks; ++block) {
        SCOPED_TRACE(block);
        const QByteArray bytes = file.mid((block - 1) * kBlockSize, kBlockSize);
        // Every block names the file size, its own number and its own size; only the last says
        // LASTBLOCK="YES".
        const QString descriptor =
            QStringLiteral("<BRVXML><FILE FILESIZE=\"%1\" BLOCK=\"%2\" BLOCKSIZE=\"%3\" LASTBLOCK=\"%4\" "
                           "COMPRESSED=\"NO\"/></BRVXML>")
                .arg(file.size())
                .arg(block)
                .arg(bytes.size())
                .arg(block == kBlocks ? QStringLiteral("YES") : QStringLiteral("NO"));
        const cResponse reply = comm.SendToBRVB(
            UploadBlockUrl(gateway.url(), comm.SessionKey, 900, 7, 70, block, descriptor), bytes);
        EXPECT_TRUE(reply.Errors.isEmpty());
    }
    EXPECT_EQ(gateway.requestsFor(111).size(), kBlocks);
    // The blocks stored under 7 put the whole file back together, with no block lost or doubled.
    EXPECT_EQ(gateway.uploads().fileContent(7), file);
}

// Whatever a broken or hostile service answers to a poll, the poll fails as a reply the client could not
// read, never as a request that did not leave.
TEST_F(cTxCommTest, UnreadableAnswersAreFailedPolls) {
    const QString garbled = QStringLiteral("Garbled reply from site, SendToBRV");
    const struct {
        const char* line;
        QString text;
    } cases[] = {
        {"on 102 entities", QString::fromUtf8(GatewayReply::entityLaden().body)},
        {"on 102 garbage", garbled},
        {"on 102 status 199 <root/>", garbled},
    };
    // For the entity-laden body, the error keeps that body; garbage and a status of 199 both
    // report the fixed garbled text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_TRUE(gateway.applyScript(QString::fromLatin1(c.line)));
        gateway.addPollBatch({{71, 5, {}}});
        // A fresh client for each case, given only the poll URL and a session.
        cTxComm poller;
        poller.PollURL = comm.PollURL;
        poller.SessionKey = gateway.openSession();
        poller.Check();
        EXPECT_TRUE(poller.Response.Elements.isEmpty());
        ASSERT_EQ(poller.Response.Errors.size(), 1);
        EXPECT_EQ(poller.Response.Errors[0].Name, "Site Error");
        EXPECT_EQ(poller.Response.Errors[0].Value, c.text);
        EXPECT_EQ(codes(poller.Errors), QList<qint32>({CommErrReply}));
    }
    EXPECT_TRUE(markedKeys(gateway).isEmpty());
}

// A service that answers every poll with megabytes of junk: what the client keeps of the failures, in its
// errors and in the error log, stays small however long it goes on.
TEST_F(cTxCommTest, JunkRepliesLeaveShortRecords) {
    QString error;
    const std::unique_ptr<DbConnection> db = OpenDatabase(cWorkFolder().PublicPath(), error);
    ASSERT_TRUE(db) << error.toStdString();
    constexpr qsizetype kLimit = 64 * 1024;
    const GatewayReply junk = GatewayReply::junk(15 * 1024 * 1024);
    // The script sends a junk body of that size in answer to every poll.
    ASSERT_TRUE(gateway.applyScript(QStringLiteral("on 102 always junk %1").arg(junk.body.size())));
    openSession();
    constexpr int kPolls = 3;
    for (int poll = 0; poll < kPolls; ++poll)
        comm.Check();

    ASSERT_EQ(comm.Response.Errors.size(), 1);
    ASSERT_EQ(codes(comm.Errors), QList<qint32>({CommErrReply}));
    // After three polls there is one error, under 64 KiB; it starts with the first 4096 characters
    // of the junk and names the junk's full size.
    const QString& kept = comm.Errors[0].Description;
    EXPECT_LT(kept.size(), kLimit);
    EXPECT_TRUE(QString::fromUtf8(junk.body).startsWith(kept.left(4096)));
    EXPECT_TRUE(kept.contains(QString::number(junk.body.size())));
    QSqlQuery rows = db->query("SELECT length([description]), [count] FROM ErrorLog");
    int recorded = 0;
    while (rows.next()) {
        EXPECT_LT(rows.value(0).toLongLong(), kLimit);
        recorded += rows.value(1).toInt();
    }
    // The ErrorLog rows' counts add up to the three polls, and each row's description is also
    // under 64 KiB.
    EXPECT_EQ(recorded, kPolls);
}

TEST_F(cTxCommTest, RefusedConnectionIsErrorEightAndAFailure) {
    comm.GatewayURL = refusedUrl();
    comm.PollURL = comm.GatewayURL;
    comm.UserName = QStringLiteral("a@b.test");
    comm.Password = QStringLiteral("Secret-pw7");
    comm.SessionKey = 77;
    // Opening on a refused port clears the key 77 set before, sets SessionError and records one
    // send failure naming the host.
    comm.InitSession();
    EXPECT_EQ(comm.Status, SessionError);
    EXPECT_EQ(comm.SessionKey, 0);
    ASSERT_EQ(comm.Errors.size(), 1);
    EXPECT_EQ(comm.Errors[0].code, CommErrSend);
    EXPECT_EQ(comm.Errors[0].Source, LogSourceComm);
    EXPECT_EQ(comm.Errors[0].Description, "Error sending to 127.0.0.1");

    comm.SessionKey = 77;
    // Each failure is recorded once, as a send failure, by the call that met it, and the replies say they
    // failed.
    const std::function<void()> calls[] = {[&] { comm.Check(); }, [&] { comm.AckRequest(5); },
                                           [&] { comm.CloseSession(); }};
    for (const auto& call : calls) {
        call();
        // After each call, Errors holds a single send failure; failures from earlier calls do not
        // pile up.
        EXPECT_EQ(codes(comm.Errors), QList<qint32>({CommErrSend}));
    }
    ASSERT_EQ(comm.Response.Errors.size(), 1);
    EXPECT_EQ(comm.Response.Errors[0].Value, "Error sending to 127.0.0.1");
    EXPECT_EQ(comm.SendToBRV(comm.GatewayURL).Errors.size(), 1);
    EXPECT_EQ(comm.SendToBRVB(QStringLiteral("not an address"), "x").Errors.size(), 1);
    // An address with no host gives a description that ends right after "to ".
    EXPECT_EQ(comm.Errors.last().Description, "Error sending to ");
    // The test gateway received nothing, since every request went to the refused port.
    EXPECT_TRUE(gateway.requests().isEmpty());
}

TEST_F(cTxCommTest, SessionOpeningTakesTheKeyOrFails) {
    // Only a key of at least 1 opens a session, and " 4711 " is read despite its spaces. A key of
    // 0, a negative key, text, a missing item, an error reply and a 500 all give key 0 and
    // SessionError.
    const struct {
        const char* what;
        GatewayReply reply;
        qint32 key;
        qint32 status;
        bool recorded;
    } cases[] = {
        {"a key", GatewayReply::document({{QStringLiteral("SESSIONKEY"), QStringLiteral(" 4711 ")}}), 4711,
         SessionOpen, false},
        // 0 names no session: no command may go out in it.
        {"key 0", GatewayReply::document({{QStringLiteral("SESSIONKEY"), QStringLiteral("0")}}), 0,
         SessionError, true},
        // The service numbers its sessions from 1: a key below names none either.
        {"key -7", GatewayReply::document({{QStringLiteral("SESSIONKEY"), QStringLiteral("-7")}}), 0,
         SessionError, true},
        {"key -1", GatewayReply::document({{QStringLiteral("SESSIONKEY"), QStringLiteral(" -1")}}), 0,
         SessionError, true},
        {"errors", GatewayReply::errors({QStringLiteral("bad password")}), 0, SessionError, true},
        {"no value", GatewayReply::document({}), 0, SessionError, true},
        {"no number", GatewayReply::document({{QStringLiteral("SESSIONKEY"), QStringLiteral("x1")}}), 0,
         SessionError, true},
        {"an error status", GatewayReply::answer(500, "<root><ITEM name=\"SESSIONKEY\">7</ITEM></root>"), 0,
         SessionError, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A stale error and key 55 before each case show that a failed opening replaces Errors
        // with one CommErrInitSession entry and zeroes the key, while a successful opening clears
        // Errors.
        comm.Errors = {cCommError::Now(CommErrReply, LogSourceComm, QStringLiteral("earlier"))};
        comm.SessionKey = 55;
        gateway.on(100, c.reply);
        comm.InitSession();
        EXPECT_EQ(comm.SessionKey, c.key);
        EXPECT_EQ(comm.Status, c.status);
        EXPECT_FALSE(comm.InUse);
        if (c.recorded) {
            ASSERT_EQ(comm.Errors.size(), 1);
            EXPECT_EQ(comm.Errors[0].code, CommErrInitSession);
            // With status 200 the description is the whole body; with 500 it is the fixed status
            // text.
            EXPECT_EQ(comm.Errors[0].Description,
                      c.reply.status == 200 ? QString::fromUtf8(c.reply.body)
                                            : QStringLiteral("Error status 500 from site, SendToBRV"));
        } else {
            EXPECT_TRUE(comm.Errors.isEmpty());
        }
    }
}

// After a refused opening the client holds no session: no command that names the session goes out, the
// marks and the poll as little as the commands the wrappers build, and each fails as a request that could not
// be sent. A key below 0, whoever set it, is no session either.
TEST_F(cTxCommTest, NoCommandGoesOutWithoutASession) {
    gateway.on(100, GatewayReply::errors({QStringLiteral("Service starting")}));
    comm.InitSession();
    ASSERT_EQ(comm.SessionKey, 0);
    for (const qint32 key : {0, -7}) {
        comm.SessionKey = key;
        // Runs once with key 0 and once with key -7.
        sendsNothingInTheSessionHeld();
    }
    // Closing without a session returns true and sends nothing: the only request the server saw is
    // the refused opening.
    EXPECT_TRUE(comm.CloseSession());
    EXPECT_EQ(gateway.requests().size(), 1);
}

void cTxCommTest::sendsNothingInTheSessionHeld() {
    SCOPED_TRACE(comm.SessionKey);
    // The two upload page URLs are built from the host, not from the gateway URL.
    const QString host = ServiceHost(comm.GatewayURL);
    const struct {
        const char* what;
        std::function<cResponse()> send;
    } commands[] = {
        {"acknowledgement", [&] { return comm.AckRequest(5); }},
        {"delivery mark", [&] { return comm.MarkRequestDelivered(5); }},
        {"progress mark", [&] { return comm.MarkRequestInProgress(5); }},
        {"dead mark", [&] { return comm.MarkRequestDead(5); }},
        {"poll",
         [&] {
             comm.Check();
             return comm.Response;
         }},
        {"refusal",
         [&] {
             return comm.SendToBRV(
                 SendRequestErrorUrl(comm.GatewayURL, comm.SessionKey, 5, RequestErrorCode::ReqErrBusy, 1));
         }},
        {"index update",
         [&] {
             return comm.SendToBRV(SendIndexUpdateUrl(comm.GatewayURL, comm.SessionKey, 1),
                                   ContentBody(QStringLiteral("<x/>")));
         }},
        {"client data",
         [&] {
             return comm.SendToBRV(SendClientDataUrl(comm.GatewayURL, ClientData::Details, comm.SessionKey, 5,
                                                     QStringLiteral("UTC"), 0, 1),
                                   ContentBody(QStringLiteral("<x/>")));
         }},
        {"channel query",
         [&] {
             return comm.SendToBRV(GetChannelInfoUrl(comm.GatewayURL, ChannelInfoQuery::Full, comm.UserName,
                                                     comm.SessionKey, 4, 1));
         }},
        {"file query",
         [&] {
             return comm.SendToBRV(GetFileInfoUrl(comm.GatewayURL, comm.UserName, comm.SessionKey, 4, 9, 1));
         }},
        {"folder deletion",
         [&] { return comm.SendToBRV(DeleteFolderUrl(comm.GatewayURL, comm.SessionKey, 4, 1)); }},
        {"upload block",
         [&] {
             return comm.SendToBRVB(
                 UploadBlockUrl(comm.GatewayURL, comm.SessionKey, 5, 6, 7, 1, QStringLiteral("<b/>")),
                 "data");
         }},
        {"next upload page", [&] { return comm.SendToBRV(NextUploadUrl(host, comm.SessionKey, 1, 1)); }},
        {"upload status page", [&] { return comm.SendToBRV(UploadStatusUrl(host, 7, comm.SessionKey, 1)); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        const cResponse reply = c.send();
        // Each command fails without being sent, with one "No session with" error naming the host
        // and one CommErrSend in Errors.
        ASSERT_EQ(reply.Errors.size(), 1);
        EXPECT_EQ(reply.Errors[0].Value, "No session with 127.0.0.1");
        EXPECT_EQ(codes(comm.Errors), QList<qint32>({CommErrSend}));
        // LastStatus 0: no HTTP status was received.
        EXPECT_EQ(comm.LastStatus, 0);
    }
}

TEST_F(cTxCommTest, FailedCloseIsRecordedAndKeepsTheSession) {
    comm.InitSession();
    const qint32 key = comm.SessionKey;
    const GatewayReply refused = GatewayReply::errors({QStringLiteral("no such session")});
    gateway.on(101, refused);
    // A refused close records CommErrCloseSession with the whole body and leaves the key and
    // SessionOpen unchanged.
    comm.CloseSession();
    ASSERT_EQ(comm.Errors.size(), 1);
    EXPECT_EQ(comm.Errors[0].code, CommErrCloseSession);
    EXPECT_EQ(comm.Errors[0].Description, QString::fromUtf8(refused.body));
    EXPECT_EQ(comm.Response.Errors.size(), 1);
    EXPECT_EQ(comm.SessionKey, key);
    EXPECT_EQ(comm.Status, SessionOpen);
}

TEST_F(cTxCommTest, DebugModeShowsEachRecordedError) {
    openSession();
    comm.DebugMode = true;
    // The document has leading spaces and a trailing CRLF around it.
    const QByteArray reply = "  <root><ERROR name=\"x\">no</ERROR></root>\r\n";
    gateway.on(108, GatewayReply::answer(200, reply));
    comm.AckRequest(3);
    ASSERT_EQ(comm.Errors.size(), 1);
    EXPECT_EQ(comm.Errors[0].Description, QString::fromUtf8(reply));
    EXPECT_EQ(comm.Response.Errors.size(), 1);
    // The recorded description keeps the reply as received, while the shown text trims the body
    // and puts "Error Code: 9" and a blank line in front of it.
    EXPECT_EQ(
        env.prompter().shownTexts(),
        QStringList({QStringLiteral("Error Code: 9\r\n\r\n<root><ERROR name=\"x\">no</ERROR></root>")}));
}
