#include "RespondFixture.h"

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

} // namespace
