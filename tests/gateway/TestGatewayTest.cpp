/*
 * Exercises the scripted TestGateway service. It covers sessions opening and closing, and script
 * lines that make the service forget, expire, balance or refuse sessions. It also covers queued
 * poll batches, scripted replies, byte-exact recording of requests, and the standalone gateway
 * program with its request log. Each test talks to the service over HTTP through a
 * GatewayExchange, using the protocol's URL helpers, and reads the answer with elementsOf. That
 * function flattens the children of root into Element values that compare as a whole. Tests that
 * depend on time install a stepped clock with setClock, so expiry, refusal and restart schedules
 * are checked to the millisecond without sleeping.
 */
#include "TestGateway.h"

#include "GatewayExchange.h"
#include "GatewayProtocol.h"
#include "InvitationTemplates.h"
#include "PortHold.h"
#include "TestEnvironment.h"
#include "TestGatewayProcess.h"

#include <QProcess>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace brv;
using namespace std::chrono_literals;
using test::GatewayReply;
using test::PollRequest;
using test::RecordedRequest;
using test::TestGateway;
using Outcome = GatewayExchange::Outcome;

namespace {

// One child of "root" as the client reads it.
struct Element {
    // Every field defaults to empty so a test writes only the leading ones, as ok and error do;
    // the defaulted == compares all five, so an unexpected type or key fails a match.
    Element(const QString& tag = {}, const QString& name = {}, const QString& value = {},
            const QString& type = {}, const QString& key = {})
        : tag(tag), name(name), value(value), type(type), key(key) {}

    QString tag;
    QString name;
    QString value;
    QString type;
    QString key;
    bool operator==(const Element&) const = default;
};

// Lets gtest print an Element when an expectation on lists of them fails.
std::ostream& operator<<(std::ostream& out, const Element& e) {
    return out << e.tag.toStdString() << " name=" << e.name.toStdString() << " type=" << e.type.toStdString()
               << " key=" << e.key.toStdString() << " value=" << e.value.toStdString();
}

// Returns the children of the top-level root in document order, each with its tag, its name, type
// and key attributes and its text. A top-level element not named root makes the result empty, and
// so does an empty or non-XML body.
QList<Element> elementsOf(const QString& document) {
    QList<Element> elements;
    QXmlStreamReader xml(document);
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("root"))
            return {};
        while (xml.readNextStartElement()) {
            const QXmlStreamAttributes attributes = xml.attributes();
            Element element{xml.name().toString(),
                            attributes.value(QLatin1String("name")).toString(),
                            {},
                            attributes.value(QLatin1String("type")).toString(),
                            attributes.value(QLatin1String("key")).toString()};
            // Read after the attributes are taken, because readElementText moves the reader to the
            // end of the element.
            element.value = xml.readElementText();
            elements.append(element);
        }
    }
    return elements;
}

// Only the user name is set; every other field of the opening keeps its default.
SessionOpening account(const QString& userName) {
    SessionOpening opening;
    opening.userName = userName;
    return opening;
}

// The answer the service gives to a request it takes: an ITEM named OK with value 1 and no type or
// key.
Element ok() {
    return {QStringLiteral("ITEM"), QStringLiteral("OK"), QStringLiteral("1")};
}

// The service's refusal: an ERROR element whose name is also ERROR and whose text is the reason.
Element error(const QString& text) {
    return {QStringLiteral("ERROR"), QStringLiteral("ERROR"), text};
}

class TestGatewayTest : public ::testing::Test {
protected:
    // Each test gets its own listening gateway; listening must succeed before any URL is built
    // from it.
    void SetUp() override { ASSERT_TRUE(gateway.listen()); }

    // Any outcome other than Answered fails the expectation, but the body is still parsed and
    // returned.
    QList<Element> send(const QString& url) {
        const GatewayExchange::Result result = exchange.get(url);
        EXPECT_EQ(result.outcome, Outcome::Answered);
        return elementsOf(result.body);
    }

    // Returns the value of the first element as the session key, which is 0 when the reply is
    // empty or when the value is error text such as a refusal.
    int openSession() {
        const QList<Element> reply =
            send(InitSessionUrl(gateway.url(), account(QStringLiteral("a@b.test")), 5));
        return reply.value(0).value.toInt();
    }

    // Polling goes to a page of its own, while the other commands are built on the default
    // gateway.url().
    QString poll(int session) const {
        return CheckUrl(gateway.url(QStringLiteral("/brv/poll.asp")), session, 5);
    }

    TestGateway gateway;
    // Each exchange waits at most five seconds.
    GatewayExchange exchange{5s};
};

} // namespace

TEST_F(TestGatewayTest, SessionsOpenAndClose) {
    const int first = openSession();
    const int second = openSession();
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    // openSessions lists the keys in the order they were opened.
    EXPECT_EQ(gateway.openSessions(), (QList<int>{first, second}));
    EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, first, 5)), QList<Element>{ok()});
    // Closing answers an empty root, and only the closed session is dropped.
    EXPECT_TRUE(send(CloseSessionUrl(gateway.url(), first, 5)).isEmpty());
    EXPECT_FALSE(gateway.isSessionOpen(first));
    EXPECT_TRUE(gateway.isSessionOpen(second));
    const QList<Element> invalid{error(QStringLiteral("Invalid session"))};
    // A closed session gets the Invalid session error alike on poll, on a second close and on the
    // upload status page.
    EXPECT_EQ(send(poll(first)), invalid);
    EXPECT_EQ(send(CloseSessionUrl(gateway.url(), first, 5)), invalid);
    EXPECT_EQ(send(UploadStatusUrl(gateway.url(QString()), 4711, first, 5)), invalid);
    // url(QString()) is the base for pages outside the gateway page; upload status for a live
    // session answers empty.
    EXPECT_TRUE(send(UploadStatusUrl(gateway.url(QString()), 4711, second, 5)).isEmpty());
}

TEST_F(TestGatewayTest, ARestartForgetsEverySessionButOpensNewOnes) {
    const int first = openSession();
    const int second = openSession();
    // The line drops every open session at once, as a restart would.
    ASSERT_TRUE(gateway.applyScript(QStringLiteral("forget sessions")));
    EXPECT_TRUE(gateway.openSessions().isEmpty());
    const QList<Element> invalid{error(QStringLiteral("Invalid session"))};
    EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, first, 5)), invalid);
    EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, second, 5)), invalid);
    // Sessions opened after the forgetting are kept and answered.
    const int renewed = openSession();
    EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, renewed, 5)), QList<Element>{ok()});
    QString reason;
    // An unknown script line is refused with a reason.
    EXPECT_FALSE(gateway.applyScript(QStringLiteral("forget everything"), &reason));
    EXPECT_FALSE(reason.isEmpty());
}

// A service whose nodes share no sessions: every opening answers a fresh key, every request in it is
// answered "Invalid session", until the service mends; the sessions opened after that are kept.
TEST_F(TestGatewayTest, AServiceThatForgetsEverySessionOpensFreshOnesUntilItMends) {
    // Each session is dropped as soon as it is opened, so openSessions stays empty though each
    // opening returns a positive key.
    ASSERT_TRUE(gateway.applyScript(QStringLiteral("forget sessions always")));
    const QList<Element> invalid{error(QStringLiteral("Invalid session"))};
    QList<int> opened;
    for (int asked = 0; asked < 3; ++asked) {
        opened << openSession();
        EXPECT_GT(opened.last(), 0);
        EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, opened.last(), 5)), invalid);
        EXPECT_EQ(send(poll(opened.last())), invalid);
    }
    // The three openings gave three different keys.
    EXPECT_EQ(QSet<int>(opened.begin(), opened.end()).size(), 3);
    EXPECT_TRUE(gateway.openSessions().isEmpty());

    ASSERT_TRUE(gateway.applyScript(QStringLiteral("keep sessions")));
    // Mending keeps only the sessions opened after it; a key from before stays invalid.
    EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, opened.last(), 5)), invalid);
    const int kept = openSession();
    EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, kept, 5)), QList<Element>{ok()});
    EXPECT_EQ(gateway.openSessions(), QList<int>{kept});
    QString reason;
    EXPECT_FALSE(gateway.applyScript(QStringLiteral("keep rules"), &reason));
    EXPECT_FALSE(reason.isEmpty());
}

// Services that keep each session a short while: for one request, for every other request (a balancer of two
// nodes, only the one that opened the session knows it), or for five seconds on the gateway's clock. Each
// answers a session's requests as the script line says, and "keep sessions" mends it.
TEST_F(TestGatewayTest, SessionsLastAsTheServiceKeepsThem) {
    // Time starts at zero and moves only when the test adds to now.
    std::chrono::milliseconds now{0};
    gateway.setClock([&] { return now; });
    const QList<Element> invalid{error(QStringLiteral("Invalid session"))};
    const QList<Element> taken{ok()};
    // Each entry lists one expected answer per ack request, with step added to now after each one.
    // For the 5000 ms service, the requests come at 0, 2, 4 and 6 s, so only the fourth, past the
    // five seconds, is invalid.
    const struct {
        const char* line;
        std::chrono::milliseconds step; // between two requests
        QList<QList<Element>> answers;
    } services[] = {
        {"sessions last 1 requests", 0s, {taken, invalid, invalid}},
        {"sessions last 2 requests", 0s, {taken, taken, invalid}},
        {"balancer 2", 0s, {taken, invalid, taken, invalid}},
        {"sessions last 5000 ms", 2s, {taken, taken, taken, invalid}},
    };
    for (const auto& service : services) {
        SCOPED_TRACE(service.line);
        ASSERT_TRUE(gateway.applyScript(QString::fromLatin1(service.line)));
        // The ack requests count under command 108, and only the answered ones may add to what the
        // service took.
        const qsizetype takenBefore = gateway.takenFor(108).size();
        const int session = openSession();
        QList<QList<Element>> answers;
        for (qsizetype i = 0; i < service.answers.size(); ++i, now += service.step)
            answers << send(AckRequestUrl(gateway.url(), 3, session, 5));
        EXPECT_EQ(answers, service.answers);
        EXPECT_EQ(gateway.takenFor(108).size() - takenBefore, service.answers.count(taken));

        ASSERT_TRUE(gateway.applyScript(QStringLiteral("keep sessions")));
        const int kept = openSession();
        // An hour later the session opened after mending still answers four times, so no limit of
        // the service before it carries over.
        now += 1h;
        for (int request = 0; request < 4; ++request)
            EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, kept, 5)), taken);
        EXPECT_TRUE(send(CloseSessionUrl(gateway.url(), kept, 5)).isEmpty());
        // Drops the kept session state so the next service starts from none.
        gateway.forgetSessions();
    }
    QString reason;
    // Zero counts, an unknown unit, a missing or zero node count and trailing words are all
    // refused.
    for (const char* line : {"sessions last 0 requests", "sessions last 3 days", "balancer 0", "balancer",
                             "balancer 2 at once"}) {
        EXPECT_FALSE(gateway.applyScript(QString::fromLatin1(line), &reason)) << line;
        EXPECT_FALSE(reason.isEmpty());
    }
}

// A balancer without affinity: each request of a session, the first too, goes to a node drawn at random, so
// its answers follow no turn; the draws are the same at every run, and only the answered requests are taken.
TEST_F(TestGatewayTest, ABalancerAtRandomAnswersOnlyTheRequestsThatReachTheSessionsNode) {
    // Runs the same scenario on a given service and returns, for each of 40 acks, whether it was
    // taken; the number taken must match takenFor(108) on that service.
    const auto answers = [](TestGateway& service, GatewayExchange& exchange) {
        EXPECT_TRUE(service.applyScript(QStringLiteral("balancer 2 at random")));
        const int session =
            elementsOf(
                exchange.get(InitSessionUrl(service.url(), account(QStringLiteral("a@b.test")), 5)).body)
                .value(0)
                .value.toInt();
        QList<bool> taken;
        for (int request = 0; request < 40; ++request)
            taken << (elementsOf(exchange.get(AckRequestUrl(service.url(), 3, session, 5)).body) ==
                      QList<Element>{ok()});
        EXPECT_EQ(service.takenFor(108).size(), taken.count(true));
        return taken;
    };
    const QList<bool> taken = answers(gateway, exchange);
    // At least 10 of each shows that requests reached both the session's node and the other one.
    EXPECT_GE(taken.count(true), 10);
    EXPECT_GE(taken.count(false), 10);
    // A strict turn would never give two equal answers in a row, so one repeat rules it out.
    bool twoAlike = false;
    for (qsizetype i = 1; i < taken.size(); ++i)
        twoAlike = twoAlike || taken[i] == taken[i - 1];
    EXPECT_TRUE(twoAlike) << "the answers alternate as a balancer in turn would";

    // A second, new service must draw the same sequence of answers, so the draws repeat from one
    // service to the next.
    TestGateway again;
    ASSERT_TRUE(again.listen());
    GatewayExchange otherExchange{5s};
    EXPECT_EQ(answers(again, otherExchange), taken);
}

// A restart after which the service takes no new session: every opening is answered with an error element,
// the old sessions are unknown, until the service mends.
TEST_F(TestGatewayTest, ARestartRefusingOpeningsAnswersEachWithAnErrorUntilTheServiceMends) {
    // Opened before the restart, so the test can check that old sessions are lost.
    const int first = openSession();
    const QString opening = InitSessionUrl(gateway.url(), account(QStringLiteral("a@b.test")), 5);
    const struct {
        const char* line;
        const char* answer;
    } restarts[] = {{"restart refusing", "Service starting"}, {"restart refusing Busy now", "Busy now"}};
    for (const auto& restart : restarts) {
        SCOPED_TRACE(restart.line);
        ASSERT_TRUE(gateway.applyScript(QString::fromLatin1(restart.line)));
        const QList<Element> refused{error(QString::fromLatin1(restart.answer))};
        for (int asked = 0; asked < 3; ++asked)
            EXPECT_EQ(send(opening), refused);
        EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, first, 5)), QList<Element>{error("Invalid session")});
        EXPECT_TRUE(gateway.openSessions().isEmpty());
        // Forget rules ends the refusing, so the next case and the final opening start from a
        // working service.
        ASSERT_TRUE(gateway.applyScript(QStringLiteral("forget rules")));
    }
    // Keys keep growing across restarts, so a session opened afterwards has a larger key than the
    // first.
    EXPECT_GT(openSession(), first);
    QString reason;
    EXPECT_FALSE(gateway.applyScript(QStringLiteral("restart now"), &reason));
    EXPECT_FALSE(reason.isEmpty());
}

// Openings refused for a moment: the next few, or every one for a while on the gateway's clock; the sessions
// the service holds stay known meanwhile.
TEST_F(TestGatewayTest, OpeningsAreRefusedAFewTimesOrForAWhile) {
    std::chrono::milliseconds now{0};
    gateway.setClock([&] { return now; });
    const int held = openSession();
    const QString opening = InitSessionUrl(gateway.url(), account(QStringLiteral("a@b.test")), 5);
    const QList<Element> refused{error(QStringLiteral("Service starting"))};
    // Exactly the next two openings are refused, and the third succeeds.
    ASSERT_TRUE(gateway.applyScript(QStringLiteral("refuse openings 2 times")));
    EXPECT_EQ(send(opening), refused);
    EXPECT_EQ(send(opening), refused);
    EXPECT_GT(openSession(), held);

    // The line is applied at 0 ms, so an opening at 19 s is refused and one at 20 s succeeds: the
    // refusal covers times below 20000 ms.
    ASSERT_TRUE(gateway.applyScript(QStringLiteral("refuse openings for 20000 ms")));
    now += 19s;
    EXPECT_EQ(send(opening), refused);
    // A session held from before still answers while openings are refused.
    EXPECT_EQ(send(AckRequestUrl(gateway.url(), 3, held, 5)), QList<Element>{ok()});
    now += 1s;
    EXPECT_GT(openSession(), held);
    QString reason;
    // A missing count or time, zero times, a unit other than ms and refusing anything but openings
    // are refused as script lines.
    for (const char* line : {"refuse openings", "refuse openings 0 times", "refuse openings for 5 s",
                             "refuse sessions 2 times"}) {
        EXPECT_FALSE(gateway.applyScript(QString::fromLatin1(line), &reason)) << line;
        EXPECT_FALSE(reason.isEmpty());
    }
}

// A service that restarts a number of times a while apart on its clock: each restart forgets every session,
// and every second one also refuses the next two openings, whenever they come; after the last it keeps them.
TEST_F(TestGatewayTest, RestartsEveryWhileForgetSessionsAndSomeRefuseTheNextOpenings) {
    std::chrono::milliseconds now{0};
    gateway.setClock([&] { return now; });
    const QString opening = InitSessionUrl(gateway.url(), account(QStringLiteral("a@b.test")), 5);
    const QList<Element> refused{error(QStringLiteral("Service starting"))};
    const QList<Element> invalid{error(QStringLiteral("Invalid session"))};
    const auto ask = [&](int session) { return send(AckRequestUrl(gateway.url(), 3, session, 5)); };
    // Applied at 0 ms: restarts fall at 7, 14 and 21 s, each forgets every session, and the second
    // one also refuses the next two openings, whenever they come.
    ASSERT_TRUE(gateway.applyScript(QStringLiteral("restart every 7000 ms times 3 refusing 2 every 2")));
    const int first = openSession();
    now += 6999ms;
    EXPECT_EQ(ask(first), QList<Element>{ok()});
    // At exactly 7000 ms the first restart has happened.
    now += 1ms;
    EXPECT_EQ(ask(first), invalid) << "the first restart";
    const int second = openSession();
    EXPECT_GT(second, first);
    now += 7s;
    // The second restart at 14 s refuses this opening, the first of its two.
    EXPECT_EQ(send(opening), refused) << "the second restart";
    now += 30s;
    // At 44 s the second refusal is still owed; the third restart at 21 s forgot the second
    // session but refuses nothing, being odd.
    EXPECT_EQ(send(opening), refused) << "however late the opening comes; the third restart is past too";
    const int third = openSession();
    EXPECT_EQ(ask(second), invalid);
    now += 1h;
    EXPECT_EQ(ask(third), QList<Element>{ok()}) << "no restart after the third";
    QString reason;
    // The first line lacks a times count, the second has a zero period, and the third gives
    // refusing without its every part; each is refused.
    for (const char* line : {"restart every 7000 ms", "restart every 0 ms times 3",
                             "restart every 7000 ms times 3 "
                             "refusing 2"}) {
        EXPECT_FALSE(gateway.applyScript(QString::fromLatin1(line), &reason)) << line;
        EXPECT_FALSE(reason.isEmpty());
    }
}

TEST_F(TestGatewayTest, AServiceAwayRefusesConnectionsUntilItIsBackOnItsPort) {
    const int session = openSession();
    const QString url = gateway.url();
    // Away closes the service's port so connections fail; back listens again on the same port, and
    // the session opened before still answers.
    ASSERT_TRUE(gateway.applyScript(QStringLiteral("away")));
    EXPECT_NE(exchange.get(AckRequestUrl(url, 3, session, 5)).outcome, Outcome::Answered);
    ASSERT_TRUE(gateway.applyScript(QStringLiteral("back")));
    EXPECT_EQ(gateway.url(), url);
    EXPECT_EQ(send(AckRequestUrl(url, 3, session, 5)), QList<Element>{ok()});
}

TEST(PortHold, ARefusedAddressKeepsItsPortFromEveryOtherSocket) {
    // The port of refusedUrl is held so that no other socket can bind it, and connecting to it is
    // refused within the wait rather than left hanging.
    const QUrl refused(test::refusedUrl());
    ASSERT_GT(refused.port(), 0);
    QTcpSocket other;
    EXPECT_FALSE(
        other.bind(QHostAddress::LocalHost, quint16(refused.port()), QAbstractSocket::DontShareAddress));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, quint16(refused.port()));
    EXPECT_FALSE(client.waitForConnected(10000));
    EXPECT_EQ(client.error(), QAbstractSocket::ConnectionRefusedError);
}

TEST_F(TestGatewayTest, PollBatchesAreDeliveredOnceInOrder) {
    const int session = gateway.openSession();
    // Each entry is key, type and value; addToLastPollBatch appends to the second batch rather
    // than starting a third.
    gateway.addPollBatch({{11, 5, {}}, {12, 13, QStringLiteral("12;34|640")}});
    gateway.addPollBatch({{13, 19, QStringLiteral("M1||1||||http://x.test/||Go||Hi & bye||<b>text</b>")}});
    gateway.addToLastPollBatch({14, 16, {}});
    const QString tag = QStringLiteral("ITEM");
    const QString request = QStringLiteral("REQUEST");
    // Each poll returns one whole batch, in order, as ITEMs named REQUEST with the value as text
    // and the type and key as attributes.
    EXPECT_EQ(send(poll(session)),
              (QList<Element>{
                  {tag, request, {}, QStringLiteral("5"), QStringLiteral("11")},
                  {tag, request, QStringLiteral("12;34|640"), QStringLiteral("13"), QStringLiteral("12")}}));
    // A value holding & and markup comes back unchanged, so the reply escapes it.
    EXPECT_EQ(
        send(poll(session)),
        (QList<Element>{{tag, request, QStringLiteral("M1||1||||http://x.test/||Go||Hi & bye||<b>text</b>"),
                         QStringLiteral("19"), QStringLiteral("13")},
                        {tag, request, {}, QStringLiteral("16"), QStringLiteral("14")}}));
    // Once both batches are delivered, a poll answers empty.
    EXPECT_TRUE(send(poll(session)).isEmpty());
}

TEST_F(TestGatewayTest, ScriptedRepliesApplyTheirNumberOfTimes) {
    const int session = gateway.openSession();
    const QString ack = AckRequestUrl(gateway.url(), 1, session, 5);
    const QString delivered = MarkRequestDeliveredUrl(gateway.url(), 1, session, 5);
    // onNext replies go first, in the order queued, whatever the command. on(108, ..., 2) then
    // answers the next two acks with busy, and Always never runs out. The fifth ack gets the
    // default OK.
    gateway.on(108, GatewayReply::errors({QStringLiteral("busy")}), 2);
    gateway.on(109, GatewayReply::errors({QStringLiteral("always")}), TestGateway::Always);
    gateway.onNext(GatewayReply::errors({QStringLiteral("first")}));
    gateway.onNext(GatewayReply::errors({QStringLiteral("second")}));
    EXPECT_EQ(send(ack), QList<Element>{error(QStringLiteral("first"))});
    EXPECT_EQ(send(ack), QList<Element>{error(QStringLiteral("second"))});
    EXPECT_EQ(send(ack), QList<Element>{error(QStringLiteral("busy"))});
    EXPECT_EQ(send(ack), QList<Element>{error(QStringLiteral("busy"))});
    EXPECT_EQ(send(ack), QList<Element>{ok()});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(send(delivered), QList<Element>{error(QStringLiteral("always"))});
    // onPage scripts a page by its path for one answer, after which the page answers OK again.
    gateway.onPage("/brv/svcchecklogin.asp",
                   GatewayReply::document({{QStringLiteral("LOGIN"), QStringLiteral("-2")}}));
    EXPECT_EQ(send(CheckLoginUrl(gateway.url(QString()), QStringLiteral("1.5"))),
              (QList<Element>{{QStringLiteral("ITEM"), QStringLiteral("LOGIN"), QStringLiteral("-2")}}));
    EXPECT_EQ(send(CheckLoginUrl(gateway.url(QString()), QStringLiteral("1.5"))), QList<Element>{ok()});
}

// A trial's channel wizard has an invitation to show: the wizard's channel request gets the templates, the
// subject and the broadcaster's name, and the invitation built from them shows no marker left unfilled.
TEST_F(TestGatewayTest, TheChannelReplyCarriesAnInvitation) {
    const int session = openSession();
    const QString channel = GetChannelInfoUrl(gateway.url(), ChannelInfoQuery::Full,
                                              QStringLiteral("dana.k@example.test"), session, 7, 5);
    QHash<QString, QString> reply;
    QStringList names;
    for (const Element& element : send(channel)) {
        EXPECT_EQ(element.tag, "ITEM");
        names << element.name;
        reply.insert(element.name, element.value);
    }
    // The full query answers these five items in this order.
    EXPECT_EQ(names, QStringList({"INVITETEMPLATE", "INVITEFOOTERTEMPLATE", "INVITEBODYTEMPLATE", "SUBJECT",
                                  "BROADCASTER"}));
    // The broadcaster is the part before the @ of the address given in the URL.
    EXPECT_EQ(reply["BROADCASTER"], "dana.k");
    EXPECT_EQ(reply["SUBJECT"], "||BROADCASTERNAME|| invites you to ||CHANNELTITLE||");

    // Kept as the wizard keeps them, then built as its preview builds the invitation.
    test::TestEnvironment env;
    // Written under the names the templates are loaded from in the misc directory.
    test::TestEnvironment::writeFile(env.path("misc/INVITATION.TEM"), reply["INVITETEMPLATE"].toUtf8());
    test::TestEnvironment::writeFile(env.path("misc/INVITE_FOOTER.TEM"),
                                     reply["INVITEFOOTERTEMPLATE"].toUtf8());
    InvitationTemplates templates(env.path("misc"));
    QString body = reply["INVITEBODYTEMPLATE"];
    // The body template marks its line breaks as <br>, which become newlines before the invitation
    // is built.
    body.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    const QString preview = templates.BuildInvitation(
        QStringLiteral("invitation.tem"),
        {QStringLiteral("Trips 2026"), QStringLiteral("Our summer"), reply["BROADCASTER"], {}, body},
        InviteMode::InvitePreview);
    EXPECT_TRUE(templates.errors().isEmpty()) << templates.errors().join(' ').toStdString();
    for (const char* part :
         {"<body>", "You are invited to the Channel Trips 2026", "Our summer", "my Channel Trips 2026",
          "<br />dana.k", "Subscription URL will appear here", "dana.k sent you this invitation"})
        EXPECT_TRUE(preview.contains(QLatin1String(part))) << part;
    // No || marker may remain, so every placeholder the templates hold was filled.
    EXPECT_FALSE(preview.contains(QLatin1String("||"))) << preview.toStdString();

    // The console asks for the title alone; a test that wants a channel without templates scripts it.
    EXPECT_EQ(send(GetChannelInfoUrl(gateway.url(), ChannelInfoQuery::TitleOnly, QStringLiteral("d@x"),
                                     session, 7, 5)),
              QList<Element>{ok()});
    // An empty scripted document for command 118, the channel request, replaces the templates in
    // the full reply.
    gateway.on(118, GatewayReply::document({}));
    EXPECT_TRUE(send(channel).isEmpty());
}

TEST_F(TestGatewayTest, ScriptLines) {
    const struct {
        const char* line;
        bool valid;
    } lines[] = {
        {"", true},
        {"# a comment", true},
        {"poll 7 13 12;34|640", true},
        {"poll+ 8 19 M1||1|| ||http://x.test/||Go||Subject||Text with blanks", true},
        {"on 118 reply <root><ITEM name=\"TITLE\">Holiday</ITEM></root>", true},
        {"on 112 times 2 status 500", true},
        {"on 109 always error Not now", true},
        {"on /brv/svcchecklogin.asp delay 10 reply <root><ITEM name=\"L\">1</ITEM></root>", true},
        {"on next empty", true},
        {"on 120 noreply", true},
        {"on 121 always close", true},
        {"on 122 malformed", true},
        {"on 107 delay 5 protocol", true},
        {"poll x 13", false},
        {"poll 7", false},
        {"on 112 times 0 empty", false},
        {"on 112 delay soon empty", false},
        {"on 112 explode", false},
        {"on twelve empty", false},
        {"on 112 status", false},
        {"listen 0.0.0.0", false},
    };
    // A line is valid exactly when applyScript returns true and leaves the reason empty.
    for (const auto& l : lines) {
        SCOPED_TRACE(l.line);
        QString reason;
        EXPECT_EQ(gateway.applyScript(QString::fromUtf8(l.line), &reason), l.valid);
        EXPECT_EQ(reason.isEmpty(), l.valid);
    }

    const int session = gateway.openSession();
    // The first check gets the on next empty reply; the poll and poll+ lines built one batch of
    // two items, which the second check gets.
    EXPECT_TRUE(send(CheckUrl(gateway.url(), session, 5)).isEmpty()); // "on next empty"
    EXPECT_EQ(send(CheckUrl(gateway.url(), session, 5)).size(), 2);
    EXPECT_EQ(
        send(GetChannelInfoUrl(gateway.url(), ChannelInfoQuery::Full, QStringLiteral("u"), session, 1, 5)),
        (QList<Element>{{QStringLiteral("ITEM"), QStringLiteral("TITLE"), QStringLiteral("Holiday")}}));
    // The index update is scripted to answer status 500, which the exchange reports as Refused
    // with the status kept.
    const GatewayExchange::Result failed =
        exchange.postForm(SendIndexUpdateUrl(gateway.url(), session, 5), ContentBody(QStringLiteral("<x/>")));
    EXPECT_EQ(failed.outcome, Outcome::Refused);
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(send(MarkRequestDeliveredUrl(gateway.url(), 1, session, 5)),
              QList<Element>{error(QStringLiteral("Not now"))});
    // The malformed reply's body reaches the client as it is.
    EXPECT_EQ(exchange.get(MarkRequestDeadUrl(gateway.url(), 1, session, 5)).body,
              QString::fromUtf8(GatewayReply::malformed().body));
    EXPECT_EQ(exchange.get(MarkRequestInProgressUrl(gateway.url(), 1, session, 5)).outcome,
              Outcome::WaitFailed);
}

TEST_F(TestGatewayTest, RecordsRequestsByteForByteOnOneConnection) {
    const int session = gateway.openSession();
    // Built by hand with a doubled blank inside a header value and a body of 12 bytes ending in a
    // newline, which Content-Length covers exactly.
    const QByteArray first = "POST /brv/gateway.asp?cmd=112&sess=" + QByteArray::number(session) +
                             "&tmrnow=5 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Odd:  two  blanks\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 12\r\n\r\n"
                             "content=%3C\n";
    // The query name holds an encoded blank, and Connection: close asks the service to close after
    // answering.
    const QByteArray second = "GET /brv/gateway.asp?cmd=101&sess=" + QByteArray::number(session) +
                              "&tmrnow%20=%206 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, gateway.port());
    ASSERT_TRUE(client.waitForConnected(5000));
    // The first request arrives in two pieces, the second right behind it on the same connection.
    client.write(first.left(40));
    client.flush();
    QTest::qWait(100);
    // Nothing is recorded until a request is complete.
    EXPECT_TRUE(gateway.requests().isEmpty());
    client.write(first.mid(40) + second);
    ASSERT_TRUE(gateway.waitForRequests(2));
    EXPECT_EQ(gateway.requests()[0].raw, first);
    EXPECT_EQ(gateway.requests()[0].body, "content=%3C\n");
    // Header lookup ignores case and trims only the blanks around the value, keeping the doubled
    // blank inside.
    EXPECT_EQ(gateway.requests()[0].header("x-odd"), "two  blanks");
    EXPECT_EQ(gateway.requests()[1].raw, second);
    // Query names and values are kept encoded, so tmrnow%20 is a different name from tmrnow.
    EXPECT_EQ(gateway.requests()[1].queryValue("tmrnow%20"), "%206");
    EXPECT_FALSE(gateway.requests()[1].queryValue("tmrnow").has_value());
    EXPECT_EQ(gateway.requestsFor(101).size(), 1);

    QByteArray answers;
    // Reads until the service closes the connection, then drains what is left; each of the two
    // requests got its own 200 answer on this connection.
    while (client.state() == QAbstractSocket::ConnectedState && client.waitForReadyRead(5000))
        answers += client.readAll();
    answers += client.readAll();
    EXPECT_EQ(answers.count("HTTP/1.1 200 OK\r\n"), 2);
    // The second request closed the session.
    EXPECT_FALSE(gateway.isSessionOpen(session));
}

TEST(TestGatewayProgram, RunsAScriptAndLogsEveryRequest) {
    test::TestGatewayProcess program;
    ASSERT_TRUE(
        program.start({QStringLiteral("poll 7 5"),
                       QStringLiteral("on 118 reply <root><ITEM name=\"TITLE\">Holiday</ITEM></root>")}));
    GatewayExchange exchange(5s);
    const GatewayExchange::Result opened =
        exchange.get(InitSessionUrl(program.url(), account(QStringLiteral("a")), 5));
    // The poll line started with the program gives the first check an item whose key is 7.
    const int session = elementsOf(opened.body).value(0).value.toInt();
    EXPECT_GT(session, 0);
    EXPECT_EQ(elementsOf(exchange.get(CheckUrl(program.url(), session, 5)).body).value(0).key,
              QStringLiteral("7"));

    // A line sent to the running program takes effect at once; a refused line's reason starts with
    // error:.
    ASSERT_TRUE(program.script(QStringLiteral("poll 8 13 12|0")));
    QString reason;
    EXPECT_FALSE(program.script(QStringLiteral("on 112 explode"), &reason));
    EXPECT_TRUE(reason.startsWith(QLatin1String("error: ")));
    EXPECT_EQ(elementsOf(exchange.get(CheckUrl(program.url(), session, 5)).body).value(0).value,
              QStringLiteral("12|0"));
    const QString title = elementsOf(exchange
                                         .get(GetChannelInfoUrl(program.url(), ChannelInfoQuery::TitleOnly,
                                                                QStringLiteral("a"), session, 3, 5))
                                         .body)
                              .value(0)
                              .value;
    EXPECT_EQ(title, QStringLiteral("Holiday"));
    // A binary block holding a NUL and a blank line, so the log must keep bodies byte for byte.
    const QByteArray block("\0\1\2\r\n\r\n\3", 8);
    EXPECT_EQ(
        exchange.postBinary(UploadBlockUrl(program.url(), session, 8, 1, 2, 5, QStringLiteral("<x/>")), block)
            .outcome,
        Outcome::Answered);

    const QList<RecordedRequest> logged = program.requests();
    // Five requests: the opening, two checks, the channel request and the upload; the title-only
    // query is logged as mode t, and the xml argument stays encoded.
    ASSERT_EQ(logged.size(), 5);
    EXPECT_EQ(logged[0].command(), 100);
    EXPECT_EQ(logged[1].command(), 102);
    EXPECT_EQ(logged[3].queryValue("mode"), "t");
    EXPECT_EQ(logged[4].body, block);
    EXPECT_EQ(logged[4].queryValue("xml"), "%3Cx%2F%3E");
}

// A trial's user finds the keys of the files to ask for in what the service has heard: the content indexes.
TEST(TestGatewayProgram, ListsTheFilesTheContentIndexesNamed) {
    test::TestGatewayProcess program;
    ASSERT_TRUE(program.start());
    GatewayExchange exchange(5s);
    const int session =
        elementsOf(exchange.get(InitSessionUrl(program.url(), account(QStringLiteral("a")), 5)).body)
            .value(0)
            .value.toInt();
    const QString index = SendIndexUpdateUrl(program.url(), session, 5);
    exchange.postForm(index, ContentBody(QStringLiteral(
                                 "<BRVXML><FOLDER KEY=\"3\"><FILE ACTION=\"CREATE\" NAME=\"a b&amp;c.jpg\" "
                                 "EXTKEY=\"7\"/><FILE ACTION=\"CREATE\" NAME=\"c.png\" EXTKEY=\"12\"/>"
                                 "<WEBITEM KEY=\"-5\"/></FOLDER></BRVXML>")));
    // A close with a session key never opened sits between the two updates; indexedFiles must skip
    // it.
    exchange.get(CloseSessionUrl(program.url(), 4711, 5));
    exchange.postForm(index, ContentBody(QStringLiteral(
                                 "<BRVXML><FOLDER KEY=\"3\"><FILE ACTION=\"RENAME\" NAME=\"beach.jpg\" "
                                 "EXTKEY=\"7\"/></FOLDER></BRVXML>")));
    const QList<RecordedRequest> requests = program.requests();
    ASSERT_EQ(requests.size(), 4);
    // Key 7 is listed once, with its later RENAME and its new name; the WEBITEM names no file.
    EXPECT_EQ(test::indexedFiles(requests),
              (QList<test::IndexedFile>{{7, QStringLiteral("beach.jpg"), QStringLiteral("RENAME")},
                                        {12, QStringLiteral("c.png"), QStringLiteral("CREATE")}}));

    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("service-requests.log"));
    QByteArray entries;
    // Writes the recorded requests in the log format logEntry makes, so the lister reads them as
    // the program would.
    for (const RecordedRequest& request : requests)
        entries += test::logEntry(request);
    test::TestEnvironment::writeFile(log, entries);
    QProcess lister;
    // With --files, the program prints one tab-separated line per file: key, action and name.
    lister.start(QCoreApplication::applicationDirPath() + QStringLiteral("/brv_test_gateway"),
                 {QStringLiteral("--files"), log});
    ASSERT_TRUE(lister.waitForFinished(10000));
    EXPECT_EQ(lister.exitCode(), 0);
    EXPECT_EQ(lister.readAllStandardOutput(), "7\tRENAME\tbeach.jpg\n12\tCREATE\tc.png\n");
}
