/*
 * Checks how the responder reads its machine settings. Each case writes an ID, the test gateway's
 * URL and its own lines, starts a responder against that gateway and waits up to 20 seconds for
 * the start callback. It then compares the session interval, thumb size and debug mode with the
 * case's expected values.
 */
#include "IndexFixture.h"
#include "Responder.h"
#include "TestGateway.h"
#include "cConnect.h"
#include "store/ProgramContext.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

struct SettingsCase {
    const char* name;
    // Settings lines added after the ID and URL lines; empty means none.
    QByteArray lines;
    int interval;
    int thumbSize;
    bool debug;
};

// Makes gtest print the case's name in test output rather than its raw fields.
void PrintTo(const SettingsCase& c, std::ostream* out) {
    *out << c.name;
}

class ResponderSettingsTest : public ::testing::TestWithParam<SettingsCase> {};

// Missing or zero numbers take their defaults; Debug is on for a number other than 0, also written as text.
TEST_P(ResponderSettingsTest, DefaultsAndDebugReading) {
    const SettingsCase& c = GetParam();
    IndexFixture index;
    TestGateway gateway;
    // The gateway must be listening before its URL is written into the settings.
    ASSERT_TRUE(gateway.listen());
    index.env.writeMachineSettings("\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n\"URL\"=\"" +
                                   gateway.url().toUtf8() + "\"\n" + c.lines);
    Responder responder;
    EXPECT_EQ(responder.ConnStatus(), 0);
    EXPECT_EQ(responder.Status() + responder.Percent() + responder.CurrentFile(), 0);
    bool done = false;
    // The start's result and message are ignored; qWaitFor runs the event loop until this flag is
    // set.
    responder.requestStart([&](bool, const QString&) { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 20000));
    EXPECT_EQ(responder.session().Interval, c.interval);
    EXPECT_EQ(responder.thumbSize(), c.thumbSize);
    EXPECT_EQ(responder.context().DebugMode, c.debug);
}

// In "Given", dword 7d0 is 2000 and 60 is 96. "DebugYes" shows that text which is not a number
// reads as off.
INSTANTIATE_TEST_SUITE_P(
    Table, ResponderSettingsTest,
    ::testing::Values(SettingsCase{"Missing", "", 1000, 75, false},
                      SettingsCase{"Zero", "\"PollInterval\"=dword:00000000\n\"ThumbSize\"=dword:00000000\n",
                                   1000, 75, false},
                      SettingsCase{"Given", "\"PollInterval\"=dword:000007d0\n\"ThumbSize\"=dword:00000060\n",
                                   2000, 96, false},
                      SettingsCase{"DebugText1", "\"Debug\"=\"1\"\n", 1000, 75, true},
                      SettingsCase{"DebugYes", "\"Debug\"=\"yes\"\n", 1000, 75, false},
                      SettingsCase{"DebugNumber", "\"Debug\"=dword:00000001\n", 1000, 75, true}),
    [](const ::testing::TestParamInfo<SettingsCase>& info) { return std::string(info.param.name); });

} // namespace
