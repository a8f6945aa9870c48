#include "RespondFixture.h"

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
};

TEST_F(ResponderSessionTest, SessionsOpenedEqualSessionsClosedOverThreeStarts) {
    for (int start = 0; start < 3; ++start) {
        ASSERT_TRUE(StartAndWait(*responder));
        ASSERT_EQ(responder->ConnStatus(), 1);
        EXPECT_EQ(gateway.openSessions().size(), 1) << "after start " << start + 1;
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
    const qsizetype before = gateway.requests().size();
    c.forget(gateway);
    QList<QStringList> polls;
    for (qsizetype i = 0; i < c.polls.size(); ++i)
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
    // next poll, never polling in the dead one again.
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

INSTANTIATE_TEST_SUITE_P(Cases, ResponderRenewalTest, ::testing::ValuesIn(kRenewalCases),
                         [](const ::testing::TestParamInfo<RenewalCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
