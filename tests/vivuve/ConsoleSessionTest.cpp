/*
 * Tests ConsoleSession against the fixture's test gateway. An accepted login opens a session, and
 * destroying the console closes it. A refused login is retried a bounded number of times before
 * the user sees one No Connection message. A session request that gets no key leaves nothing to
 * close.
 */
#include "ConsoleSession.h"

#include "ConsoleFixture.h"

#include <gtest/gtest.h>

using namespace brv;
using namespace std::chrono_literals;
using test::GatewayReply;

namespace {

class ConsoleSessionTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        ASSERT_TRUE(addAccount());
    }
    std::unique_ptr<ConsoleSession> session() {
        auto s = std::make_unique<ConsoleSession>(*context->Conn, gateway.url(), false);
        // With these short times, a refused login gives up after a handful of checks; the refusal
        // test bounds the count at 2 to 20.
        s->setLoginRetry(300ms, 50ms);
        s->setSessionRetry(1500ms, 50ms);
        return s;
    }
};

} // namespace

TEST_F(ConsoleSessionTest, AcceptedLoginOpensTheSessionAndTheEndClosesIt) {
    auto console = session();
    ASSERT_EQ(console->LoginAndOpenSession(), 0);
    EXPECT_NE(console->SessionKey(), 0);
    EXPECT_TRUE(gateway.isSessionOpen(console->SessionKey()));
    // Command 100 is the session opening: exactly one is sent for a successful login.
    EXPECT_EQ(gateway.requestsFor(100).size(), 1);
    EXPECT_EQ(console->connect()->UserName, "ann@example.test");
    const qint32 key = console->SessionKey();
    // Destroying the console closes its open session with one command 101.
    console.reset();
    EXPECT_FALSE(gateway.isSessionOpen(key));
    EXPECT_EQ(gateway.requestsFor(101).size(), 1);
    EXPECT_TRUE(env.prompter().shown().empty());
}

TEST_F(ConsoleSessionTest, RefusedLoginIsRetriedThenTheUserIsTold) {
    // Always makes every login check answer RESULT 0, so every retry is refused.
    gateway.onPage("/brv/svcchecklogin.asp", GatewayReply::document({{"RESULT", "0"}}),
                   test::TestGateway::Always);
    auto console = session();
    EXPECT_EQ(console->LoginAndOpenSession(), 1);
    EXPECT_EQ(console->SessionKey(), 0);
    const int checks = int(gateway.requests().size());
    EXPECT_GE(checks, 2);
    // Paused between tries: a few, not thousands.
    EXPECT_LE(checks, 20);
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].title, "No Connection");
    EXPECT_EQ(
        env.prompter().shown()[0].text,
        "The Brisvane Netcaster Control can not connect the Internet.\r\nPlease check your connection and "
        "try again.");
    console.reset();
    // A login that never succeeded opens no session, so neither an open (100) nor a close (101) is
    // sent, even on destruction.
    EXPECT_TRUE(gateway.requestsFor(100).isEmpty());
    EXPECT_TRUE(gateway.requestsFor(101).isEmpty());
}

TEST_F(ConsoleSessionTest, SessionWithoutAKeyEndsTheConsoleWithoutAClose) {
    // Every session request answers with an error, so no key is obtained and SessionKey stays 0.
    gateway.on(100, GatewayReply::errors({"busy"}), test::TestGateway::Always);
    auto console = session();
    EXPECT_EQ(console->LoginAndOpenSession(), 1);
    EXPECT_EQ(console->SessionKey(), 0);
    console.reset();
    EXPECT_TRUE(gateway.requestsFor(101).isEmpty());
}
