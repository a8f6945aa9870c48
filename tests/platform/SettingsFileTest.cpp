/*
 * Checks that SettingsFile turns registry-export text into keys holding typed byte values, and
 * that serialize writes text which parse reads back to the same types and bytes. It also checks
 * that SettingsStore writes only the user root's file. Key paths and value names are matched
 * without regard to case, as the lowercase and mixed-case lookups show.
 */
#include "SettingsFile.h"

#include "SettingsStore.h"
#include "TestEnvironment.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace brv;

namespace {

const QString kKey = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter");

} // namespace

TEST(SettingsFile, ParsesEveryValueForm) {
    // The input holds each value form: quoted strings with escaped quotes and backslashes, a
    // dword, hex(2), a hex list carried onto the next line by a trailing backslash, an empty
    // hex(1), and an empty string. It also holds a line that fits no form, which is skipped
    // without stopping the parse.
    const SettingsFile f = SettingsFile::parse("Windows Registry Editor Version 5.00\r\n"
                                               "\r\n"
                                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brisvane\\Transmitter]\r\n"
                                               "\"URL\"=\"http://example.test/gw.asp\"\r\n"
                                               "\"Quoted\"=\"say \\\"hi\\\" C:\\\\x\"\r\n"
                                               "\"PollInterval\"=dword:000003e8\r\n"
                                               "\"Expand\"=hex(2):25,00,41,00,00,00\r\n"
                                               "\"Long\"=hex:01,02,\\\r\n"
                                               "  03\r\n"
                                               "\"Bare\"=hex(1):\r\n"
                                               "garbage line\r\n"
                                               "\"Empty\"=\"\"\r\n");
    ASSERT_TRUE(f.hasKey(kKey.toLower()));
    // String values keep a terminating zero byte, so the 26-character URL comes back as 27 bytes.
    EXPECT_EQ(f.value(kKey, "url")->data, QByteArray("http://example.test/gw.asp\0", 27));
    EXPECT_EQ(f.value(kKey, "Quoted")->data, QByteArray("say \"hi\" C:\\x\0", 14));
    EXPECT_EQ(f.value(kKey, "PollInterval")->type, SettingsType::Dword);
    // dword:000003e8 is 1000, which is stored as four little-endian bytes e8 03 00 00.
    EXPECT_EQ(f.value(kKey, "PollInterval")->data, QByteArray("\xe8\x03\0\0", 4));
    EXPECT_EQ(f.value(kKey, "Expand")->type, SettingsType::ExpandSz);
    // The continued hex line joins into three bytes, and hex data gets no terminating zero.
    EXPECT_EQ(f.value(kKey, "Long")->data, QByteArray("\x01\x02\x03"));
    // hex(1) with nothing after the colon still gives an Sz value, but it has no bytes at all. The
    // quoted empty string below holds one zero byte.
    EXPECT_EQ(f.value(kKey, "Bare")->type, SettingsType::Sz);
    EXPECT_TRUE(f.value(kKey, "Bare")->data.isEmpty());
    EXPECT_EQ(f.value(kKey, "Empty")->data, QByteArray(1, '\0'));
    // A name that is not there gives an empty result, which tests false.
    EXPECT_FALSE(f.value(kKey, "Missing"));
}

TEST(SettingsFile, SerializeRoundTripsTypes) {
    SettingsFile f;
    // The text holds quotes, a backslash and a non-ASCII letter, and each must survive the
    // escaping done by serialize.
    f.setValue(kKey, "Text", SettingsValue::text("a \"b\" \\c é"));
    f.setValue(kKey, "Number", SettingsValue::dword(0xFFFFFFFF));
    f.setValue(kKey, "Multi", SettingsValue{SettingsType::MultiSz, QByteArray("a\0b\0\0", 5)});
    // A newline cannot stay inside one quoted line, so serialize must pick a form that parse reads
    // back as the same bytes.
    f.setValue(kKey, "Lines", SettingsValue::text("one\ntwo"));
    // A key with no values must still appear in the serialized output.
    f.createKey(kKey + "\\Compression");
    const SettingsFile back = SettingsFile::parse(f.serialize());
    for (const char* name : {"Text", "Number", "Multi", "Lines"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(back.value(kKey, name)->type, f.value(kKey, name)->type);
        EXPECT_EQ(back.value(kKey, name)->data, f.value(kKey, name)->data);
    }
    EXPECT_TRUE(back.hasKey(kKey + "\\Compression"));
}

TEST(SettingsStore, OnlyTheUserFileIsWritten) {
    test::TestEnvironment env;
    SettingsFile f;
    f.setValue("HKEY_CURRENT_USER\\SOFTWARE\\Brisvane\\Transmitter", "Minimized", SettingsValue::text("YES"));
    // Writing the machine root is refused and leaves no file behind. Only the user root reaches
    // disk, under the test environment's config folder.
    EXPECT_FALSE(SettingsStore::write(SettingsRoot::Machine, f));
    EXPECT_FALSE(QFile::exists(SettingsStore::machineFilePath()));
    ASSERT_TRUE(SettingsStore::write(SettingsRoot::User, f));
    EXPECT_EQ(SettingsStore::userFilePath(), env.path("config/brisvane/transmitter.reg"));
    EXPECT_TRUE(SettingsStore::read(SettingsRoot::User)
                    .value("hkey_current_user\\software\\brisvane\\transmitter", "MINIMIZED"));
}
