#include "ShellLink.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

TEST(ShellLink, TargetsOfLinksAndDesktopEntries) {
    TestEnvironment env;
    const QString target = env.path("target");
    QDir().mkpath(target);
    // The second link points at the first, so target must follow the whole chain to the directory.
    ASSERT_TRUE(QFile::link(target, env.path("link")));
    ASSERT_TRUE(QFile::link(env.path("link"), env.path("link-to-link")));
    const struct {
        const char* name;
        QByteArray text;
        QString expected;
    } entries[] = {
        {"url.desktop", "[Desktop Entry]\nType=Link\nURL=file://" + target.toUtf8() + "\n", target},
        {"plain.desktop", "[Desktop Entry]\nURL=" + target.toUtf8() + "/\nType=Link\n", target},
        {"web.desktop", "[Desktop Entry]\nType=Link\nURL=http://example.test/\n", ""},
        {"app.desktop", "[Desktop Entry]\nType=Application\nURL=file://" + target.toUtf8() + "\n", ""},
        {"other-group.desktop", "[Other]\nType=Link\nURL=" + target.toUtf8() + "\n", ""},
        {"notes.txt", "URL=" + target.toUtf8() + "\n", ""},
    };
    for (const auto& entry : entries) {
        TestEnvironment::writeFile(env.path(entry.name), entry.text);
        EXPECT_EQ(ShellLink::target(env.path(entry.name)), entry.expected) << entry.name;
    }
    EXPECT_EQ(ShellLink::target(env.path("link")), target);
    EXPECT_EQ(ShellLink::target(env.path("link-to-link")), target);
    EXPECT_EQ(ShellLink::target(target), "");
    EXPECT_EQ(ShellLink::target(env.path("missing")), "");
}
