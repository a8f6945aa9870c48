/*
 * Checks how TraySettings::Load reads the Minimized flag, its defaults and the installed gateway
 * address, each case in a fresh TestEnvironment.
 */
#include "Registry.h"
#include "TestEnvironment.h"
#include "TrayContext.h"

#include <gtest/gtest.h>

using namespace brv;

TEST(TraySettings, MinimizedIsOnForYesOrOneOnly) {
    struct Case {
        const char* value;
        bool minimized;
    };
    // Letter case and surrounding spaces don't matter, so " 1 " counts as on; the empty value is
    // off, like NO.
    const Case cases[] = {{"YES", true}, {"yes", true}, {" 1 ", true},
                          {"NO", false}, {"0", false},  {"", false}};
    for (const Case& c : cases) {
        test::TestEnvironment env;
        ASSERT_TRUE(SetKeyValue(RegRoot::CurrentUser, kSettingsKey, "Minimized", QString(c.value), REG_SZ));
        EXPECT_EQ(TraySettings::Load().Minimized, c.minimized) << c.value;
    }
    // A fresh environment without the value: missing means off.
    test::TestEnvironment env;
    EXPECT_FALSE(TraySettings::Load().Minimized) << "missing";
}

TEST(TraySettings, DefaultsAndAnHttpsGatewayKeepsHttps) {
    test::TestEnvironment env;
    TraySettings defaults = TraySettings::Load();
    EXPECT_EQ(defaults.OriginCode, 1);
    EXPECT_EQ(defaults.WindowLeft, -999);
    EXPECT_EQ(defaults.WindowTop, -999);
    // The URL has spaces around it; the loaded address is trimmed, and WebBase keeps only scheme
    // and host, so https stays.
    env.writeMachineSettings(
        "\"URL\"=\" https://svc.example.test/brv/gateway.asp \"\n\"OriginCode\"=\"7\"\n");
    ASSERT_TRUE(SetKeyValue(RegRoot::CurrentUser, kSettingsKey, "WindowLeft", 120, REG_DWORD));
    const TraySettings settings = TraySettings::Load();
    EXPECT_EQ(settings.GatewayUrl, "https://svc.example.test/brv/gateway.asp");
    EXPECT_EQ(settings.WebBase, "https://svc.example.test");
    EXPECT_EQ(settings.OriginCode, 7);
    EXPECT_EQ(settings.WindowLeft, 120);
}
