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

TEST_F(ResponderSessionTest, NoCloseAtQuitWithoutASession) {
    gateway.on(100, GatewayReply::errors({"Unknown account"}), TestGateway::Always);
    ASSERT_TRUE(StartAndWait(*responder));
    ASSERT_EQ(responder->ConnStatus(), 3);
    Stop();
    EXPECT_EQ(gateway.requestsFor(100).size(), 1);
    EXPECT_TRUE(gateway.requestsFor(101).isEmpty());
}

} // namespace
