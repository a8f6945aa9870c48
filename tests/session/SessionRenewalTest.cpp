#include "OpeningsPerMinute.h"
#include "cConnectFixture.h"

#include <functional>

using namespace brv;
using namespace std::chrono_literals;
using namespace brv::test;
using Style = cConnect::Style;

namespace {

// A request of the wrapper that names its session, and the command it goes out as.
struct SessionSend {
    const char* what;
    int command;
    std::function<bool(cConnect&)> send; // whether it got through, where the wrapper tells
};

// A request mark of request 5; it got through when the gateway client recorded no error.
SessionSend mark(const char* what, int command, bool (cConnect::*send)(qint32)) {
    return {what, command, [send](cConnect& c) {
                (c.*send)(5);
                return c.Comm.Errors.isEmpty();
            }};
}

const std::vector<SessionSend>& sessionSends() {
    static const std::vector<SessionSend> sends = {
        {"index update", 112, [](cConnect& c) { return c.SendIndexUpdate(QStringLiteral("<x/>")); }},
        {"folder deletion", 120, [](cConnect& c) { return c.DeleteFolder(4); }},
        {"one index try", 112,
         [](cConnect& c) { return c.TryIndexUpdate(QStringLiteral("<x/>")) == SendOutcome::Delivered; }},
        {"one deletion try", 120, [](cConnect& c) { return c.TryDeleteFolder(4) == SendOutcome::Delivered; }},
        mark("acknowledgement", 108, &cConnect::AckRequest),
        mark("delivery mark", 109, &cConnect::MarkRequestDelivered),
        mark("progress mark", 121, &cConnect::MarkRequestInProgress),
        mark("dead mark", 122, &cConnect::MarkRequestDead),
        {"refusal", 107,
         [](cConnect& c) {
             const qsizetype before = c.Errors.size();
             c.SendRequestError(5, RequestErrorCode::ReqErrNotFound);
             return c.Errors.size() == before;
         }},
        {"poll", 102, [](cConnect& c) { return c.Check() && c.Comm.Response.Errors.isEmpty(); }},
        {"channel query", 118,
         [](cConnect& c) {
             c.GetChannelInfo(0, 4);
             return c.Response.Errors.isEmpty();
         }},
        {"file query", 119,
         [](cConnect& c) {
             c.GetFileInfo(0, 4, 9);
             return c.Response.Errors.isEmpty();
         }},
    };
    return sends;
}

struct NamedStyle {
    const char* name;
    Style style;
};

const NamedStyle kStyles[] = {{"wizard", Style::Wizard()},
                              {"console", Style::Console()},
                              {"detector", Style::Detector()},
                              {"responder", Style::Responder()},
                              {"transmitter", Style::Transmitter()}};

} // namespace

// The service forgets its sessions and refuses the opening that would replace the one it forgot: the wrapper
// is left without a session, whatever its style, so the next request, once the pause after the refusal is
// over, asks for one first and no request names session 0.
TEST_F(cConnectTest, RefusedOpeningLeavesNoSessionSoTheNextRequestAsksForOne) {
    for (const NamedStyle& s : kStyles) {
        for (const SessionSend& c : sessionSends()) {
            SCOPED_TRACE(std::string(s.name) + " " + c.what);
            TestGateway server;
            ASSERT_TRUE(server.listen());
            const auto connect = wrapper(s.style, server);
            connect->InitSession();
            ASSERT_NE(connect->SessionKey, 0);
            // Long enough for a try or two of a wrapper that tries until its time is up.
            connect->setSessionRetry(1100ms, 50ms);
            server.forgetSessions();
            server.on(100, GatewayReply::errors({QStringLiteral("Service starting")}), TestGateway::Always);
            now += 1min;
            connect->InitSession();
            EXPECT_EQ(connect->SessionKey, 0);
            EXPECT_EQ(connect->Status, SessionError);
            const qsizetype refused = server.requests().size();
            server.forgetRules();
            now += 1min;

            EXPECT_TRUE(c.send(*connect));
            const QList<RecordedRequest> requests = server.requests().mid(refused);
            QList<int> commands;
            for (const RecordedRequest& request : requests)
                commands << request.command();
            EXPECT_EQ(commands, QList<int>({100, c.command}));
            EXPECT_FALSE(sessionsNamed(server.requests()).contains(0));
            EXPECT_EQ(sessionsNamed(requests).last(), connect->SessionKey);
            EXPECT_TRUE(server.isSessionOpen(connect->SessionKey));
        }
    }
}

// A wrapper whose session was closed, or never opened, holds none: its requests send nothing, neither in
// session 0 nor in a session opened unasked.
TEST_F(cConnectTest, WithoutASessionAskedForNoRequestGoesOut) {
    for (const SessionSend& c : sessionSends()) {
        SCOPED_TRACE(c.what);
        TestGateway server;
        ASSERT_TRUE(server.listen());
        const auto never = wrapper(Style::Responder(), server);
        c.send(*never);
        const auto closed = wrapper(Style::Detector(), server);
        closed->InitSession();
        server.on(101, GatewayReply::errors({QStringLiteral("gone")}));
        closed->CloseSession();
        c.send(*closed);
        QList<int> commands;
        for (const RecordedRequest& request : server.requests())
            commands << request.command();
        EXPECT_EQ(commands, QList<int>({100, 101}));
    }
}

// The service forgets the sessions it kept: the first answer that names the session invalid opens a new one
// at once, and the same request goes again in it, stamp and all; nothing is recorded of a request that got
// through.
TEST_F(cConnectTest, ForgottenSessionIsRenewedAndTheSameRequestGoesInTheNewOne) {
    for (const Style& style : {Style::Wizard(), Style::Detector(), Style::Responder()}) {
        for (const SessionSend& c : sessionSends()) {
            SCOPED_TRACE(std::string(c.what) + (style.Source == LogSourceWizard ? " wizard" : " other"));
            TestGateway server;
            ASSERT_TRUE(server.listen());
            const auto connect = wrapper(style, server);
            connect->InitSession();
            const int dead = connect->SessionKey;
            ASSERT_NE(dead, 0);
            now += OpeningPace::KeptAfter;
            ASSERT_TRUE(c.send(*connect));
            server.forgetSessions();
            connect->Errors.clear();
            const qsizetype before = server.requests().size();

            EXPECT_TRUE(c.send(*connect));
            const QList<RecordedRequest> requests = server.requests().mid(before);
            ASSERT_EQ(requests.size(), 3);
            EXPECT_EQ(requests[0].command(), c.command);
            EXPECT_EQ(requests[1].command(), 100);
            EXPECT_EQ(requests[2].command(), c.command);
            const int renewed = connect->SessionKey;
            EXPECT_EQ(sessionsNamed(requests), QList<int>({dead, -1, renewed}));
            EXPECT_TRUE(server.isSessionOpen(renewed));
            EXPECT_EQ(connect->Comm.SessionKey, renewed);
            EXPECT_EQ(connect->Status, SessionOpen);
            EXPECT_EQ(requests[2].queryValue("tmrnow"), requests[0].queryValue("tmrnow"));
            EXPECT_EQ(requests[2].body, requests[0].body);
            EXPECT_TRUE(connect->Errors.isEmpty());
        }
    }
}

// The service forgets the session it kept and opens no new one for a while, whatever it answers the openings:
// a send then goes no more in the dead session nor in none. It is not answered: no try of its burst asks for
// a session again, and what the opening answered is no refusal of what it carried. Later sends ask for a
// session only at the growing pauses after the refused openings, and go in the new one once it is open.
TEST_F(cConnectTest, SendWithoutASessionIsUnansweredAndAsksForOneAtGrowingPauses) {
    const struct {
        const char* what;
        GatewayReply reply;
    } failures[] = {{"error element", GatewayReply::errors({QStringLiteral("Service starting")})},
                    {"HTTP 503", GatewayReply::httpError(503)}};
    for (const Style& style : {Style::Wizard(), Style::Detector()}) {
        for (const auto& failure : failures) {
            SCOPED_TRACE(std::string(failure.what) +
                         (style.Source == LogSourceWizard ? " wizard" : " detector"));
            TestGateway server;
            ASSERT_TRUE(server.listen());
            const auto connect = wrapper(style, server);
            connect->InitSession();
            const int dead = connect->SessionKey;
            now += OpeningPace::KeptAfter;
            ASSERT_EQ(connect->TryIndexUpdate(QStringLiteral("<x/>")), SendOutcome::Delivered);
            server.forgetSessions();
            server.on(100, failure.reply, TestGateway::Always);
            pauses.clear();

            EXPECT_FALSE(connect->SendIndexUpdate(QStringLiteral("<x/>")));
            EXPECT_EQ(connect->LastSendOutcome(), SendOutcome::NoAnswer);
            EXPECT_TRUE(pauses.isEmpty()) << "the burst ended with the refused opening";
            // Sends that come before the pause is over, one try or a burst, ask nothing.
            EXPECT_EQ(connect->TryIndexUpdate(QStringLiteral("<x/>")), SendOutcome::NoAnswer);
            EXPECT_EQ(connect->TryDeleteFolder(4), SendOutcome::NoAnswer);
            EXPECT_FALSE(connect->DeleteFolder(4));
            now += 900ms;
            EXPECT_EQ(connect->TryIndexUpdate(QStringLiteral("<x/>")), SendOutcome::NoAnswer);
            now += 1100ms;
            EXPECT_EQ(connect->TryIndexUpdate(QStringLiteral("<x/>")), SendOutcome::NoAnswer);
            EXPECT_EQ(connect->TryIndexUpdate(QStringLiteral("<x/>")), SendOutcome::NoAnswer);
            server.forgetRules();
            now += 4s;
            EXPECT_EQ(connect->TryIndexUpdate(QStringLiteral("<x/>")), SendOutcome::Delivered);

            QList<int> commands;
            const QList<RecordedRequest> requests = server.requests().mid(2);
            for (const RecordedRequest& request : requests)
                commands << request.command();
            EXPECT_EQ(commands, QList<int>({112, 100, 100, 100, 112}));
            EXPECT_EQ(sessionsNamed(requests).count(dead), 1);
            EXPECT_FALSE(sessionsNamed(requests).contains(0));
            EXPECT_EQ(sessionsNamed(requests).last(), connect->SessionKey);
        }
    }
}

// A refusal that does not name the session leaves it alone: the tries go on in it.
TEST_F(cConnectTest, OtherRefusalsKeepTheSession) {
    const auto connect = wrapper(Style::Detector());
    connect->InitSession();
    const int key = connect->SessionKey;
    gateway.on(112, GatewayReply::errors({QStringLiteral("Unknown folder")}), 2);
    EXPECT_TRUE(connect->SendIndexUpdate(QStringLiteral("<x/>")));
    EXPECT_EQ(gateway.requestsFor(100).size(), 1);
    EXPECT_EQ(sessionsNamed(gateway.requestsFor(112)), QList<int>({key, key, key}));
}

// A service that keeps no session (each one it opens is unknown the moment after): no request goes twice in a
// session it named invalid, whatever the request; each asks for one new session only.
TEST_F(cConnectTest, NoRequestGoesInASessionTheServiceNamedInvalid) {
    for (const SessionSend& c : sessionSends()) {
        SCOPED_TRACE(c.what);
        TestGateway server;
        ASSERT_TRUE(server.listen());
        const auto connect = wrapper(Style::Detector(), server);
        connect->InitSession();
        ASSERT_NE(connect->SessionKey, 0);
        server.forgetEverySession();

        for (int request = 0; request < 3; ++request)
            EXPECT_FALSE(c.send(*connect));
        QList<int> named = sessionsNamed(server.requests().mid(1));
        named.removeAll(-1);
        ASSERT_FALSE(named.isEmpty());
        for (const int session : named)
            EXPECT_EQ(named.count(session), 1) << "session " << session << " of " << named.size();
        EXPECT_FALSE(named.contains(0));
    }
}

namespace {

// A request a program sends again and again, in the style of that program's wrapper.
struct ProgramSend {
    const char* program;
    Style style;
    int command;
    std::function<bool(cConnect&)> send; // whether it got through
};

const std::vector<ProgramSend>& programSends() {
    static const std::vector<ProgramSend> sends = {
        {"wizard", Style::Wizard(), 112,
         [](cConnect& c) { return c.TryIndexUpdate(QStringLiteral("<x/>")) == SendOutcome::Delivered; }},
        {"console", Style::Console(), 118,
         [](cConnect& c) {
             c.GetChannelInfo(0, 4);
             return c.Response.Errors.isEmpty();
         }},
        {"detector", Style::Detector(), 112,
         [](cConnect& c) { return c.SendIndexUpdate(QStringLiteral("<x/>")); }},
        {"responder", Style::Responder(), 102,
         [](cConnect& c) { return c.Check() && c.Comm.Response.Errors.isEmpty(); }},
        {"transmitter", Style::Transmitter(), 122,
         [](cConnect& c) {
             c.MarkRequestDead(5);
             return c.Comm.Errors.isEmpty();
         }},
    };
    return sends;
}

// A service that opens sessions and keeps none for long, and how long a session lasts in it.
struct ShortSessions {
    const char* service;
    std::function<void(TestGateway&)> misbehave;
};

const ShortSessions kShortSessions[] = {
    // Its nodes share no sessions: each request in a session is answered "Invalid session".
    {"forgets each at once", [](TestGateway& server) { server.forgetEverySession(); }},
    {"keeps each for one request", [](TestGateway& server) { server.forgetSessionsAfterRequests(1); }},
    {"two-node balancer", [](TestGateway& server) { server.balanceOver(2); }},
    {"keeps each for 5 s", [](TestGateway& server) { server.forgetSessionsAfter(5s); }},
};

} // namespace

// A service whose sessions die at once, after one request, on every other request, or after five seconds. A
// session that did not last is a failed opening, however many requests got through in it: a program that
// sends a request each second for three minutes asks for a few sessions a minute, as it would of a service
// that refuses them, whatever its style. Once the service mends, the request gets through in a session it
// keeps, and a session that lasted ends the pauses: a later restart of the service is met at once.
TEST_F(cConnectTest, AServiceWhoseSessionsDoNotLastHearsAFewOpeningsAMinute) {
    for (const ShortSessions& service : kShortSessions) {
        for (const ProgramSend& c : programSends()) {
            SCOPED_TRACE(std::string(c.program) + " beside a service that " + service.service);
            TestGateway server;
            ASSERT_TRUE(server.listen());
            server.setClock([this] { return now; });
            const auto connect = wrapper(c.style, server);
            service.misbehave(server);
            connect->InitSession();
            ASSERT_GT(connect->SessionKey, 0);
            const auto openings = [&] { return server.requestsFor(100).size(); };

            ExpectAFewOpeningsAMinute(OpeningsInThreeMinutes(server, [&] {
                c.send(*connect);
                now += 1s;
            }));
            EXPECT_GE(openings(), 6) << "the program goes on asking";
            QList<int> named = sessionsNamed(server.requests());
            named.removeAll(-1);
            for (const int session : named)
                EXPECT_GT(session, 0);

            server.keepSessions();
            now += 1min;
            EXPECT_TRUE(c.send(*connect));
            EXPECT_TRUE(server.isSessionOpen(connect->SessionKey));
            EXPECT_EQ(server.requests().last().command(), c.command);
            const qsizetype mended = openings();
            for (int second = 0; second < 60; ++second, now += 1s)
                EXPECT_TRUE(c.send(*connect));
            EXPECT_EQ(openings(), mended) << "a session the service keeps is kept";

            server.forgetSessions();
            const qsizetype restarted = server.requests().size();
            EXPECT_TRUE(c.send(*connect));
            QList<int> commands;
            for (const RecordedRequest& request : server.requests().mid(restarted))
                commands << request.command();
            EXPECT_EQ(commands, QList<int>({c.command, 100, c.command}));
        }
    }
}

// An opening answered with a session key of 0 or below opened nothing: it is a failed opening, paced as one,
// and no request goes in that "session". Thirty polls a second apart ask for a few sessions, send no poll,
// and the first poll after the service mends goes in the session it opened.
TEST_F(cConnectTest, AnOpeningAnsweredWithNoKeyAboveZeroIsAFailedOne) {
    for (const char* key : {"0", "-7", "-1"}) {
        for (const Style& style : {Style::Responder(), Style::Detector()}) {
            SCOPED_TRACE(std::string(key) + (style.Source == LogSourceDetector ? " detector" : " responder"));
            TestGateway server;
            ASSERT_TRUE(server.listen());
            const auto connect = wrapper(style, server);
            server.on(100, GatewayReply::document({{QStringLiteral("SESSIONKEY"), QString::fromLatin1(key)}}),
                      TestGateway::Always);
            connect->InitSession();
            EXPECT_EQ(connect->SessionKey, 0);
            EXPECT_EQ(connect->Status, SessionError);
            EXPECT_EQ(codes(connect->Errors), QList<qint32>({CommErrSession}));

            for (int poll = 0; poll < 30; ++poll, now += 1s)
                EXPECT_FALSE(connect->Check());
            EXPECT_LE(server.requestsFor(100).size(), 6);
            EXPECT_GE(server.requestsFor(100).size(), 3);
            EXPECT_EQ(server.requests().size(), server.requestsFor(100).size());

            server.forgetRules();
            now += 1min;
            EXPECT_TRUE(connect->Check());
            EXPECT_GT(connect->SessionKey, 0);
            EXPECT_EQ(sessionsNamed(server.requestsFor(102)), QList<int>({connect->SessionKey}));
        }
    }
}

// Another account signed in before the pace allows a new session: the one held, opened for the account
// before, is closed and nothing goes in it; the new account's session opens at the pace.
TEST_F(cConnectTest, ARestartForAnotherAccountNeverKeepsTheSessionHeld) {
    const auto connect = wrapper(Style::Responder());
    connect->InitSession();
    const int first = connect->SessionKey;
    ASSERT_GT(first, 0);
    connect->UserName = QStringLiteral("bob@example.test");
    connect->InitSession();
    EXPECT_NE(connect->SessionKey, first);
    EXPECT_FALSE(gateway.isSessionOpen(first));
    now += 1min;
    ASSERT_TRUE(connect->Check());
    const QList<RecordedRequest> openings = gateway.requestsFor(100);
    ASSERT_EQ(openings.size(), 2);
    EXPECT_EQ(openings.last().queryValue("u"), "bob%40example.test");
    const QList<RecordedRequest> polls = gateway.requestsFor(102);
    ASSERT_FALSE(polls.isEmpty());
    EXPECT_FALSE(sessionsNamed(polls).contains(first));
}

// A program restarted before the pace allows a new session keeps the one it holds, with nothing sent; once
// the pace allows, a restart closes it and opens another. A request that got through at once does not yet
// show the session kept; one that got through once the session has lasted ends the pauses: the next restart
// opens a new one at once.
TEST_F(cConnectTest, ARestartBeforeThePaceAllowsKeepsTheSessionHeld) {
    for (const Style& style : {Style::Detector(), Style::Responder()}) {
        SCOPED_TRACE(style.Source);
        TestGateway server;
        ASSERT_TRUE(server.listen());
        const auto connect = wrapper(style, server);
        connect->InitSession();
        const int first = connect->SessionKey;
        ASSERT_GT(first, 0);
        connect->InitSession();
        EXPECT_EQ(connect->SessionKey, first);
        EXPECT_EQ(connect->Status, SessionOpen);
        EXPECT_EQ(server.requests().size(), 1);

        now += 1min;
        connect->InitSession();
        const int second = connect->SessionKey;
        EXPECT_GT(second, first);
        EXPECT_FALSE(server.isSessionOpen(first));
        ASSERT_TRUE(connect->Check());
        connect->InitSession();
        EXPECT_EQ(connect->SessionKey, second) << "used, but not yet kept";
        now += OpeningPace::KeptAfter;
        ASSERT_TRUE(connect->Check());
        connect->InitSession();
        EXPECT_GT(connect->SessionKey, second);
        QList<int> commands;
        for (const RecordedRequest& request : server.requests())
            commands << request.command();
        EXPECT_EQ(commands, QList<int>({100, 101, 100, 102, 102, 101, 100}));
    }
}
