/*
 * Checks that ProgramContext::Start fails with an error until a database exists, then opens a
 * connection and reads the machine settings: the debug flag according to the chosen reading, and
 * the site host and base taken from the URL.
 */
#include "store/ProgramContext.h"

#include "TestEnvironment.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace brv;

TEST(ProgramContext, ReadsTheProgramWideValues) {
    test::TestEnvironment env;
    env.writeMachineSettings("\"Debug\"=\"yes\"\n\"URL\"=\" http://gw.test:81/brv/gw.asp \"\n");
    QString error;
    EXPECT_FALSE(ProgramContext::Start(ProgramContext::DebugReading::TextFlag, error));
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(OpenDatabase(cWorkFolder().PublicPath(), error)) << error.toStdString();
    const auto text = ProgramContext::Start(ProgramContext::DebugReading::TextFlag, error);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->DebugMode);
    EXPECT_TRUE(text->Conn->isOpen());
    EXPECT_EQ(text->SemaphorePath, text->WorkFolder.SemaphorePath());
    EXPECT_EQ(text->SiteHost, "gw.test:81");
    EXPECT_EQ(text->SiteBase, "http://gw.test:81");
    EXPECT_EQ(text->PID, QCoreApplication::applicationPid());

    env.writeMachineSettings("\"URL\"=\"https://gw.test/brv/gw.asp\"\n");
    // With no Debug value in the rewritten settings, the Boolean reading leaves DebugMode false.
    const auto boolean = ProgramContext::Start(ProgramContext::DebugReading::Boolean, error);
    ASSERT_TRUE(boolean);
    EXPECT_FALSE(boolean->DebugMode);
    EXPECT_EQ(boolean->SiteHost, "gw.test");
    EXPECT_EQ(boolean->SiteBase, "https://gw.test");
}
