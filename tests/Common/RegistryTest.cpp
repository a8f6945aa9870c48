/*
 * Tests reading and writing settings through a registry-style interface whose per-user values land
 * in a text file in registry export format. The fixture writes machine values of several stored
 * types. The cases check which types are read and what is left in place when a value is not. They
 * also check how flags and numbers are judged, that per-user writes create the user file while
 * machine writes are refused, and how the client identity comes from the machine ID value.
 */
#include "Registry.h"

#include "BRV_Tx_ID_Common.h"
#include "SettingsStore.h"
#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace brv;

namespace {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One value of each stored type, among them an empty text and types the reader does not
        // take, plus a second key holding the compression setting.
        env.writeMachineSettings("\"Empty\"=\"\"\n"
                                 "\"Bare\"=hex(1):\n"
                                 "\"Expand\"=hex(2):41,00\n"
                                 "\"Binary\"=hex:01\n"
                                 "\"URL\"=dword:0000000a\n"
                                 "\"Text\"=\" http://gw.test/brv/gw.asp \"\n"
                                 "\"Yes\"=\"Yes \"\n"
                                 "\"One\"=\"1\"\n"
                                 "\"Two\"=\"2\"\n"
                                 "\"Zero\"=dword:00000000\n"
                                 "\"Five\"=dword:00000005\n"
                                 "\"Negative\"=dword:ffffffff\n"
                                 "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter\\Compression]\n"
                                 "\"Enable\"=\"1\"\n");
    }

    // The fallback goes in as the value and comes back unchanged where nothing is read; lastResult
    // keeps whether the value was found.
    QVariant read(const char* name, const QVariant& fallback = QStringLiteral("default")) {
        QVariant v = fallback;
        lastResult = QueryValue(RegRoot::LocalMachine, kSettingsKey, QString::fromLatin1(name), v);
        return v;
    }

    test::TestEnvironment env;
    bool lastResult = false;
};

} // namespace

TEST_F(RegistryTest, QueryValueByStoredType) {
    // Bare is reported found yet leaves the fallback as it was. Expand and Binary are stored but
    // read as not found. Text keeps its spaces, and dword ffffffff reads as -1.
    const struct {
        const char* name;
        bool found;
        QVariant value;
    } cases[] = {
        {"Empty", true, QStringLiteral("")},
        {"Bare", true, QStringLiteral("default")},
        {"Expand", false, QStringLiteral("default")},
        {"Binary", false, QStringLiteral("default")},
        {"Missing", false, QStringLiteral("default")},
        {"URL", true, 10},
        {"Negative", true, -1},
        {"Text", true, QStringLiteral(" http://gw.test/brv/gw.asp ")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant v = read(c.name);
        EXPECT_EQ(lastResult, c.found);
        EXPECT_EQ(v, c.value);
    }
    // A dword comes back as a number, so it turns into text only through QVariant.
    EXPECT_EQ(read("URL").toString().trimmed(), "10");
    // Text settings stay text even when they hold a number; the fallback is used only for the
    // missing per-user value.
    EXPECT_EQ(ReadSetting(RegRoot::LocalMachine, "Enable", 0, kCompressionKey),
              QVariant(QStringLiteral("1")));
    EXPECT_EQ(ReadSetting(RegRoot::CurrentUser, "Minimized", 7), QVariant(7));
}

TEST_F(RegistryTest, QueryValueExStatuses) {
    RegKey key;
    ASSERT_EQ(OpenKey(RegRoot::LocalMachine, kSettingsKey, KEY_QUERY_VALUE, key), RegSuccess);
    QVariant v = 42;
    // Both failures leave v at 42, though they report different statuses.
    EXPECT_EQ(QueryValueEx(key, "Missing", v), RegNotFound);
    EXPECT_EQ(QueryValueEx(key, "Expand", v), RegUnsupportedType);
    EXPECT_EQ(v, QVariant(42));
    EXPECT_EQ(OpenKey(RegRoot::LocalMachine, "SOFTWARE\\Other", KEY_QUERY_VALUE, key), RegNotFound);
}

TEST_F(RegistryTest, FlagReadings) {
    // Dword 5 is true only for BooleanFlag, as is text "2". Text "Yes " is true only for TextFlag.
    // Text "1" is true for both.
    const struct {
        const char* name;
        bool textFlag;
        bool boolean;
    } cases[] = {
        {"Yes", true, false},  {"One", true, true},       {"Two", false, true},    {"Zero", false, false},
        {"Five", false, true}, {"Missing", false, false}, {"Empty", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QVariant v = ReadSetting(RegRoot::LocalMachine, QString::fromLatin1(c.name));
        EXPECT_EQ(TextFlag(v), c.textFlag);
        EXPECT_EQ(BooleanFlag(v), c.boolean);
    }
}

TEST_F(RegistryTest, NumberSettingsFallBackWhenMissingZeroOrNotANumber) {
    // Zero counts as missing, so only non-zero numbers, whether text or dword, replace the
    // fallback 9; -1 passes.
    const struct {
        const char* name;
        int value;
    } cases[] = {
        {"Five", 5}, {"Two", 2}, {"Negative", -1}, {"Zero", 9}, {"Missing", 9}, {"Empty", 9}, {"Yes", 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberSetting(RegRoot::LocalMachine, QString::fromLatin1(c.name), 9), c.value) << c.name;
}

TEST_F(RegistryTest, SetKeyValueCreatesThePerUserKey) {
    EXPECT_FALSE(QFile::exists(SettingsStore::userFilePath()));
    ASSERT_TRUE(SetKeyValue(RegRoot::CurrentUser, kSettingsKey, "Minimized", "YES", REG_SZ));
    ASSERT_TRUE(SetKeyValue(RegRoot::CurrentUser, kSettingsKey, "WindowLeft", 120, REG_DWORD));
    EXPECT_EQ(ReadSetting(RegRoot::CurrentUser, "Minimized"), QVariant(QStringLiteral("YES")));
    EXPECT_EQ(ReadSetting(RegRoot::CurrentUser, "WindowLeft"), QVariant(120));

    QFile f(SettingsStore::userFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("[HKEY_CURRENT_USER\\SOFTWARE\\Brisvane\\Transmitter]"));
    // 120 is written as the eight-digit hex dword 00000078.
    EXPECT_TRUE(text.contains("\"WindowLeft\"=dword:00000078"));
}

TEST_F(RegistryTest, WritesThatDoNothing) {
    // Machine settings cannot be written here: the call fails and URL still reads 10.
    EXPECT_FALSE(SetKeyValue(RegRoot::LocalMachine, kSettingsKey, "URL", "http://evil.test", REG_SZ));
    EXPECT_EQ(read("URL"), QVariant(10));

    // A type other than text or number writes nothing yet reports success.
    EXPECT_TRUE(SetKeyValue(RegRoot::CurrentUser, kSettingsKey, "Odd", "x", REG_BINARY));
    EXPECT_EQ(ReadSetting(RegRoot::CurrentUser, "Odd", "none"), QVariant(QStringLiteral("none")));
    RegKey key;
    ASSERT_EQ(OpenKey(RegRoot::CurrentUser, kSettingsKey, KEY_WRITE_ACCESS, key), RegSuccess);
    // The lower-level write also reports success for a type it does not write.
    EXPECT_EQ(SetValueEx(key, "Odd", 3, "x"), RegSuccess);
}

TEST(ClientIdentity, GuidOfTheId) {
    const struct {
        const char* id;
        const char* guid;
    } cases[] = {
        {"{6F9619FF-8B86-D011-b42d-00C04FC964FF}", "6F9619FF8B86D011b42d00C04FC964FF"},
        {"6F9619FF8B86D011B42D00C04FC964FF", "6F9619FF8B86D011B42D00C04FC964FF"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClientGuidOf(QString::fromLatin1(c.id)), QString::fromLatin1(c.guid));
}

TEST(ClientIdentity, LoadedFromTheMachineSettings) {
    test::TestEnvironment env;
    env.writeMachineSettings("\"ID\"=\"{ABCDEF01-2345-6789-ABCD-EF0123456789}\"\n");
    const ClientIdentity id = LoadClientIdentity();
    EXPECT_EQ(id.ClientGUID, "ABCDEF0123456789ABCDEF0123456789");
    // The name depends on the machine, so only that it is there and trimmed is checked.
    EXPECT_FALSE(id.ClientMachineName.isEmpty());
    EXPECT_EQ(id.ClientMachineName, id.ClientMachineName.trimmed());
    EXPECT_TRUE(env.prompter().shown().empty());
}

TEST(ClientIdentity, ExpandableIdReadsAsMissing) {
    test::TestEnvironment env;
    // An ID of expandable type is not read, so it counts as missing and the install message is
    // shown once.
    env.writeMachineSettings("\"ID\"=hex(2):7b,00,41,00,7d,00,00,00\n");
    const ClientIdentity id = LoadClientIdentity();
    EXPECT_EQ(id.ClientGUID, "");
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    const auto& box = env.prompter().shown().front();
    EXPECT_EQ(box.title, "Software Not Installed");
    EXPECT_EQ(
        box.text,
        "This transmitter is not properly installed. Please re-run setup to properly install this software.");
    EXPECT_EQ(box.icon, Prompter::Exclamation);
}
