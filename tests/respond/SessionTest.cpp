#include "OpeningsPerMinute.h"
#include "RespondFixture.h"
#include "cConnect.h"

#include <functional>

using namespace brv;
using namespace brv::test;

namespace {

// The responder holds one service session at a time: every session it opened is closed again, and none that
// it never opened.
class ResponderSessionTest : public RespondFixture {
public:
    void SetUp() override { Prepare(); }

    // Quit, then the tick that stops the responder.
    void Stop() {
        responder->Quit();
        responder->Check();
    }

    // Three minutes of polls a second apart, each followed by a start, as the tray program starts the
    // responder at each of its ticks while the service cannot be reached; each poll's marks go to polled.
    // The openings in each minute.
    QList<qsizetype> PollAndStartEachSecond(std::chrono::milliseconds& now,
                                            const std::function<void(const QStringList&)>& polled) {
        return OpeningsInThreeMinutes(gateway, [&] {
            polled(Poll());
            EXPECT_TRUE(StartAndWait(*responder));
            now += std::chrono::seconds(1);
        });
    }
};

// Each start after a poll got through in a session that had lasted opens a new session; a start before that,
// and before the pause after an opening is over, keeps the one held.
TEST_F(ResponderSessionTest, SessionsOpenedEqualSessionsClosedOverThreeStarts) {
    std::chrono::milliseconds now{0};
    for (int start = 0; start < 3; ++start) {
        ASSERT_TRUE(StartAndWait(*responder));
        responder->session().openingPace().setClock([&] { return now; });
        ASSERT_EQ(responder->ConnStatus(), 1);
        EXPECT_EQ(gateway.openSessions().size(), 1) << "after start " << start + 1;
        ASSERT_TRUE(StartAndWait(*responder));
        EXPECT_EQ(gateway.requestsFor(100).size(), start + 1);
        EXPECT_TRUE(Poll().isEmpty());
        now += cConnect::DefaultSessionTime;
        EXPECT_TRUE(Poll().isEmpty());
    }
    Stop();
    EXPECT_EQ(gateway.requestsFor(100).size(), 3);
    EXPECT_EQ(gateway.requestsFor(101).size(), 3);
    EXPECT_TRUE(gateway.openSessions().isEmpty());
}

TEST_F(ResponderSessionTest, NoCloseAtQuitWithoutASession) {
    gateway.on(100, GatewayReply::errors({"Unknown account"}), TestGateway::Always);
    ASSERT_TRUE(StartAndWait(*responder));
    ASSERT_EQ(responder->ConnStatus(), 3);
    Stop();
    EXPECT_EQ(gateway.requestsFor(100).size(), 1);
    EXPECT_TRUE(gateway.requestsFor(101).isEmpty());
}

// The service forgets its sessions, as after a restart. The first answer that names the responder's session
// invalid opens a new one at once, and what was refused goes again in it; no more than a couple of requests
// go in the dead session. Each case: how the service forgets, then each poll's marks.
struct RenewalCase {
    const char* name;
    std::function<void(TestGateway&)> forget;
    QList<QStringList> polls;
    int inDeadSession;
    int openings;
};

void PrintTo(const RenewalCase& c, std::ostream* out) {
    *out << c.name;
}

class ResponderRenewalTest : public RespondFixture, public ::testing::WithParamInterface<RenewalCase> {};

TEST_P(ResponderRenewalTest, ForgottenSessionIsRenewedAtTheFirstAnswerNamingIt) {
    const RenewalCase& c = GetParam();
    ASSERT_EQ(gateway.openSessions().size(), 1);
    const int dead = gateway.openSessions().first();
    std::chrono::milliseconds now{0};
    responder->session().openingPace().setClock([&] { return now; });
    // A poll got through once the session had lasted: the service kept it, until it forgets it.
    now += std::chrono::minutes(1);
    ASSERT_TRUE(Poll().isEmpty());
    const qsizetype before = gateway.requests().size();
    c.forget(gateway);
    QList<QStringList> polls;
    // The polls a while apart: a refused opening is asked again only after a pause.
    for (qsizetype i = 0; i < c.polls.size(); ++i, now += std::chrono::minutes(1))
        polls << Poll();
    EXPECT_EQ(polls, c.polls);
    EXPECT_EQ(responder->ConnStatus(), 1);

    const QList<RecordedRequest> after = gateway.requests().mid(before);
    const QList<int> sessions = sessionsNamed(after);
    EXPECT_EQ(sessions.count(dead), c.inDeadSession);
    EXPECT_EQ(gateway.requestsFor(100).size(), 1 + c.openings);
    ASSERT_EQ(gateway.openSessions().size(), 1);
    const int renewed = gateway.openSessions().first();
    // Once the new session is open, every request goes in it.
    const qsizetype opened = sessions.lastIndexOf(-1);
    ASSERT_GE(opened, 0);
    EXPECT_EQ(after[opened].command(), 100);
    for (qsizetype i = opened + 1; i < after.size(); ++i)
        EXPECT_EQ(sessions[i], renewed) << after[i].requestLine.toStdString();
}

const RenewalCase kRenewalCases[] = {
    {"Poll",
     [](TestGateway& gateway) {
         gateway.forgetSessions();
         gateway.addPollBatch({{5, 5, {}}});
     },
     {{"109 rk=5", "108 rk=5"}},
     1,
     1},
    // The service answered the poll, then forgot: the marks, a refusal and the client data go again.
    {"MarksOfAnsweredPoll",
     [](TestGateway& gateway) {
         gateway.on(102, GatewayReply::document(
                             {{"REQUEST", "", 5, 6}, {"REQUEST", "", 9, 7}, {"REQUEST", "", 7, 8}}));
         gateway.forgetSessions();
     },
     {{"109 rk=6", "109 rk=6", "109 rk=7", "109 rk=8", "108 rk=6", "115 rk=7", "121 rk=7", "107 rk=8 ec=26",
       "121 rk=8"}},
     2,
     1},
    // No new session opens at first: the responder shows no connection and asks for a session before its
    // next poll after the pause, never polling in the dead one again.
    {"RenewedAtTheNextPoll",
     [](TestGateway& gateway) {
         gateway.forgetSessions();
         gateway.on(100, GatewayReply::errors({"Service starting"}));
         gateway.addPollBatch({{9, 5, {}}});
     },
     {{}, {"109 rk=9", "108 rk=9"}},
     1,
     2},
};

// How the service fails to give a session, and how it mends.
struct FailedOpenings {
    const char* name;
    std::function<void(TestGateway&)> fail;
    std::function<void(TestGateway&)> mend;
};

void PrintTo(const FailedOpenings& c, std::ostream* out) {
    *out << c.name;
}

const FailedOpenings kFailedOpenings[] = {
    // Every opening is answered with an error ("Service starting").
    {"Refused", [](TestGateway& gateway) { gateway.restartRefusingOpenings(); },
     [](TestGateway& gateway) { gateway.forgetRules(); }},
    // Every opening answers a fresh key, and every request in it is answered "Invalid session": a service
    // whose nodes share no sessions.
    {"ForgottenAtOnce", [](TestGateway& gateway) { gateway.forgetEverySession(); },
     [](TestGateway& gateway) { gateway.keepSessions(); }},
};

class ResponderFailedOpeningsTest : public ResponderSessionTest,
                                    public ::testing::WithParamInterface<FailedOpenings> {};

// The service restarts and then gives no session it keeps for three minutes, a request waiting. The
// responder polls every second and the tray program starts it again at each of its ticks, as it does while
// the service cannot be reached: the openings still come at growing pauses, a few a minute, where a failing
// content index hears a burst of up to 100 tries a send, and never one a poll nor one a start. Once the
// service mends, the request runs once, in the session it keeps.
TEST_P(ResponderFailedOpeningsTest, OpeningsAreAskedForAtGrowingPausesNotAtEachPollOrStart) {
    ASSERT_TRUE(StartAndWait(*responder));
    std::chrono::milliseconds now{0};
    responder->session().openingPace().setClock([&] { return now; });
    const int dead = gateway.openSessions().first();
    GetParam().fail(gateway);
    gateway.addPollBatch({{9, 5, {}}});
    const auto openings = [&] { return gateway.requestsFor(100).size(); };
    const qsizetype failingFrom = openings();
    QStringList marks;
    ExpectAFewOpeningsAMinute(PollAndStartEachSecond(now, [&](const QStringList& polled) {
        marks << polled;
        EXPECT_NE(responder->ConnStatus(), 1);
    }));
    EXPECT_GE(openings() - failingFrom, 5) << "the responder goes on asking";
    EXPECT_TRUE(marks.isEmpty()) << marks.join(' ').toStdString();
    EXPECT_EQ(sessionsNamed(gateway.requestsFor(102)).count(dead), 1);

    GetParam().mend(gateway);
    now += std::chrono::minutes(1);
    EXPECT_EQ(Poll(), QStringList({"109 rk=9", "108 rk=9"}));
    EXPECT_EQ(responder->ConnStatus(), 1);
    EXPECT_TRUE(Poll().isEmpty());
    ASSERT_EQ(gateway.openSessions().size(), 1);
    EXPECT_EQ(sessionsNamed(gateway.requestsFor(108)), QList<int>({gateway.openSessions().first()}));
    QList<int> named = sessionsNamed(gateway.requests());
    named.removeAll(-1);
    for (const int session : named)
        EXPECT_GT(session, 0);
}

INSTANTIATE_TEST_SUITE_P(, ResponderFailedOpeningsTest, ::testing::ValuesIn(kFailedOpenings),
                         [](const ::testing::TestParamInfo<FailedOpenings>& info) {
                             return std::string(info.param.name);
                         });

const FailedOpenings kShortSessions[] = {
    {"OneRequest", [](TestGateway& gateway) { gateway.forgetSessionsAfterRequests(1); },
     [](TestGateway& gateway) { gateway.keepSessions(); }},
    // The session is known on the node that opened it alone: every other request is "Invalid session".
    {"TwoNodeBalancer", [](TestGateway& gateway) { gateway.balanceOver(2); },
     [](TestGateway& gateway) { gateway.keepSessions(); }},
    {"FiveSeconds", [](TestGateway& gateway) { gateway.forgetSessionsAfter(std::chrono::seconds(5)); },
     [](TestGateway& gateway) { gateway.keepSessions(); }},
};

class ResponderShortSessionsTest : public ResponderSessionTest,
                                   public ::testing::WithParamInterface<FailedOpenings> {};

// The service restarts and then, for three minutes, keeps each session it opens for one request, for every
// other request, or for five seconds. The responder polls every second and the tray program starts it again
// at each of its ticks: a session that did not last counts as a failed opening, however many polls got
// through in it, so the openings come at growing pauses, a few a minute, and never one a poll. Once the
// service mends, a request queued runs once, and a session that lasted ends the pauses: a restart of the
// service after a minute of polls is met at once, and the request queued then runs once too.
TEST_P(ResponderShortSessionsTest, SessionsThatDoNotLastAreAskedForAtGrowingPauses) {
    ASSERT_TRUE(StartAndWait(*responder));
    std::chrono::milliseconds now{0};
    responder->session().openingPace().setClock([&] { return now; });
    gateway.setClock([&] { return now; });
    GetParam().fail(gateway);
    gateway.forgetSessions();
    const auto openings = [&] { return gateway.requestsFor(100).size(); };
    const QList<qsizetype> perMinute = PollAndStartEachSecond(now, [](const QStringList&) {});
    ExpectAFewOpeningsAMinute(perMinute);
    EXPECT_GE(perMinute[2], 1) << "the responder goes on asking";

    GetParam().mend(gateway);
    now += std::chrono::minutes(1);
    RunRequest(9, 5);
    EXPECT_EQ(responder->ConnStatus(), 1);
    const qsizetype mended = openings();
    for (int second = 0; second < 60; ++second, now += std::chrono::seconds(1))
        EXPECT_TRUE(Poll().isEmpty());
    EXPECT_EQ(openings(), mended);

    gateway.forgetSessions();
    const qsizetype restarted = gateway.requests().size();
    EXPECT_EQ(RunRequest(10, 5), QStringList({"109 rk=10", "108 rk=10"}));
    QList<int> commands;
    for (const RecordedRequest& request : gateway.requests().mid(restarted))
        commands << request.command();
    EXPECT_EQ(commands, QList<int>({102, 100, 102, 109, 108}));
    EXPECT_EQ(requestMarks(gateway.taken()), QStringList({"109 rk=9", "108 rk=9", "109 rk=10", "108 rk=10"}));
    QList<int> named = sessionsNamed(gateway.requests());
    named.removeAll(-1);
    for (const int session : named)
        EXPECT_GT(session, 0);
}

INSTANTIATE_TEST_SUITE_P(, ResponderShortSessionsTest, ::testing::ValuesIn(kShortSessions),
                         [](const ::testing::TestParamInfo<FailedOpenings>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Cases, ResponderRenewalTest, ::testing::ValuesIn(kRenewalCases),
                         [](const ::testing::TestParamInfo<RenewalCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
