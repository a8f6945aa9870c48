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
SessionSend mark(const char* what, int command, void (cConnect::*send)(qint32)) {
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
            // Long enough for a try or two of a wrapper that tries until its time is up.
            connect->setSessionRetry(1100ms, 50ms);
            connect->InitSession();
            ASSERT_NE(connect->SessionKey, 0);
            server.forgetSessions();
            server.on(100, GatewayReply::errors({QStringLiteral("Service starting")}), TestGateway::Always);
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

// The service forgets its sessions: the first answer that names the session invalid opens a new one at once,
// and the same request goes again in it, stamp and all; nothing is recorded of a request that got through.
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
            server.forgetSessions();
            connect->Errors.clear();

            EXPECT_TRUE(c.send(*connect));
            const QList<RecordedRequest> requests = server.requests().mid(1);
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

// The service forgets the session and opens no new one for a while, whatever it answers the openings: a send
// then goes no more in the dead session nor in none. It is not answered: no try of its burst asks for a
// session again, and what the opening answered is no refusal of what it carried. Later sends ask for a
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
            const QList<RecordedRequest> requests = server.requests().mid(1);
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
