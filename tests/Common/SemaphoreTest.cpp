/*
 * Tests WriteSemaphore, which puts a file named "~~COMMAND#argument.BRV" in the given folder and
 * writes the argument into it. Blanks around the command and the argument are trimmed from both
 * the name and the content. Writing the same semaphore twice leaves one file. A deleted folder is
 * made again, but only its last level. An argument that is not a plain non-negative number within
 * qint32 is refused, and no file is left behind.
 */
#include "Semaphore.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace brv;

namespace {

QString contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("<none>");
}

} // namespace

TEST(Semaphore, NamesAndContents) {
    test::TestEnvironment env;
    const QString folder = env.path("~system");
    struct Case {
        const char* command;
        const char* argument;
        const char* file;
        const char* content;
    };
    // The second case shows trimming of both parts, and 2147483647, the largest qint32, is still
    // accepted.
    const Case cases[] = {
        {"ADDFOLDER", "17", "~~ADDFOLDER#17.BRV", "17"},
        {" REMFOLDER ", " 5 ", "~~REMFOLDER#5.BRV", "5"},
        {"REFRESHEX", "\t2147483647", "~~REFRESHEX#2147483647.BRV", "2147483647"},
        {"MOVFOLDER", "0", "~~MOVFOLDER#0.BRV", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(WriteSemaphore(folder, c.command, c.argument));
        // Exactly one file must be present, so a stray or doubled file also fails.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{c.file});
        EXPECT_EQ(contentOf(folder + "/" + c.file), c.content);
        // Each file is removed so the next case's listing sees only its own file.
        ASSERT_TRUE(QFile::remove(folder + "/" + c.file));
    }
}

TEST(Semaphore, RewritingAndTheFolder) {
    test::TestEnvironment env;
    const QString folder = env.path("~system");
    ASSERT_TRUE(WriteSemaphore(folder, kSemChangeFolder, "3"));
    // The second write of the same semaphore must succeed and still leave a single file.
    ASSERT_TRUE(WriteSemaphore(folder, kSemChangeFolder, "3"));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"~~CHGFOLDER#3.BRV"});

    // A semaphore folder deleted meanwhile is made again; only its last level is created.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(WriteSemaphore(folder, kSemIgnoreFolder, "4"));
    EXPECT_EQ(contentOf(folder + "/~~IGNFOLDER#4.BRV"), "4");
    // Missing parent levels are not created, so the write fails.
    EXPECT_FALSE(WriteSemaphore(env.path("no/such/~system"), kSemAddFolder, "4"));
}

TEST(Semaphore, ArgumentsThatAreNoKeyAreRefused) {
    test::TestEnvironment env;
    const QString folder = env.path("~system");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Refused: empty, blank, words, fractions, signed numbers, path pieces, inner blanks, and
    // 12345678901, which is past qint32's 2147483647.
    for (const char* argument :
         {"", " ", "abc", "1.5", "-3", "+3", "../../x", "12/3", "1 2", "12345678901"}) {
        SCOPED_TRACE(argument);
        EXPECT_FALSE(WriteSemaphore(folder, kSemRemoveFolder, argument));
    }
    // Hidden entries are listed too, so no half-written file can pass unseen.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Nothing named like a semaphore may reach the environment's root either.
    EXPECT_EQ(QDir(env.root()).entryList({"~~*"}, QDir::AllEntries), QStringList());
}
