/*
 * Tests marking and unmarking folders through each folder's ini file. Marking points the shell
 * class section's icon keys at an icon in the program folder and keeps the user's other keys.
 * Unmarking takes back only those keys, and tree walks skip folders whose names start with a dot.
 * Each test gets a fresh environment, whose program folder is set in SetUp and cleared in
 * TearDown.
 */
#include "BRV_UI_Common.h"
#include "ProgramFolder.h"
#include "Standard_Functions.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace brv;

namespace {

class FolderMarking : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramFolder::setPath(env.path("program"));
        // The root must exist before a test writes its ini there; the "gone" folder in the last
        // test is never made.
        QDir().mkpath(root());
    }
    void TearDown() override { ProgramFolder::setPath({}); }

    QString root() const { return env.path("channel"); }
    static QString ini(const QString& folder) { return folder + "/desktop.ini"; }
    // The reads below expect "<not found>" for a key or file that is absent.
    static QString iconFile(const QString& folder) {
        return ReadIniValue(ini(folder), ".ShellClassInfo", "IconFile");
    }

    test::TestEnvironment env;
};

} // namespace

TEST_F(FolderMarking, MarkingKeepsTheUsersSettingsAndReplacesOnlyTheIconKeys) {
    test::TestEnvironment::writeFile(ini(root()),
                                     "[.ShellClassInfo]\r\nIconFile=old.ico\r\nInfoTip=My films\r\n"
                                     "[ViewState]\r\nMode=4\r\n");
    MarkFolder(root());
    EXPECT_EQ(iconFile(root()), env.path("program") + "/~~zeviv.ico");
    EXPECT_EQ(ReadIniValue(ini(root()), ".ShellClassInfo", "IconIndex"), "0");
    EXPECT_EQ(ReadIniValue(ini(root()), ".ShellClassInfo", "InfoTip"), "My films");
    EXPECT_EQ(ReadIniValue(ini(root()), "ViewState", "Mode"), "4");
}

TEST_F(FolderMarking, UnmarkingRemovesOnlyWhatMarkingWrote) {
    test::TestEnvironment::writeFile(ini(root()), "[.ShellClassInfo]\r\nInfoTip=My films\r\n");
    MarkFolder(root());
    UnmarkFolder(root());
    EXPECT_EQ(iconFile(root()), "<not found>");
    EXPECT_EQ(ReadIniValue(ini(root()), ".ShellClassInfo", "InfoTip"), "My films");

    const QString fresh = env.path("fresh");
    QDir().mkpath(fresh);
    MarkFolder(fresh);
    ASSERT_TRUE(QFile::exists(ini(fresh)));
    UnmarkFolder(fresh);
    EXPECT_FALSE(QFile::exists(ini(fresh))) << "a file holding only the marking goes with it";
}

TEST_F(FolderMarking, TreesSkipHiddenFoldersAndEverythingBelowThem) {
    for (const char* sub : {"/a/b", "/.hidden/inner", "/c"})
        QDir().mkpath(root() + sub);
    ASSERT_TRUE(MarkFolderTree(root()));
    for (const char* marked : {"", "/a", "/a/b", "/c"})
        EXPECT_NE(iconFile(root() + marked), "<not found>") << marked;
    for (const char* skipped : {"/.hidden", "/.hidden/inner"})
        EXPECT_FALSE(QFile::exists(ini(root() + skipped))) << skipped;

    // A hidden folder's ini written by hand shows that unmarking a tree does not reach below a dot
    // folder either.
    test::TestEnvironment::writeFile(ini(root() + "/.hidden"), "[.ShellClassInfo]\r\nIconFile=x\r\n");
    ASSERT_TRUE(UnmarkFolderTree(root()));
    for (const char* unmarked : {"", "/a", "/a/b", "/c"})
        EXPECT_FALSE(QFile::exists(ini(root() + unmarked))) << unmarked;
    EXPECT_TRUE(QFile::exists(ini(root() + "/.hidden")));
}

TEST_F(FolderMarking, MissingFoldersAndReadOnlyFolders) {
    // A missing tree counts as already unmarked but cannot be marked.
    EXPECT_TRUE(UnmarkFolderTree(env.path("gone")));
    EXPECT_FALSE(MarkFolderTree(env.path("gone")));
    MarkFolder(env.path("gone")); // skipped silently
    EXPECT_FALSE(QFile::exists(ini(env.path("gone"))));

    QFile::setPermissions(root(), QFile::ReadOwner | QFile::ExeOwner);
    MarkFolder(root());
    // Write access is given back before the check, so the environment can remove the folder
    // afterwards.
    QFile::setPermissions(root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Root ignores the folder's permissions, so the file may be written when the test runs as
    // root.
    if (getuid() != 0) {
        EXPECT_FALSE(QFile::exists(ini(root()))) << "a folder that cannot be written is skipped";
    }
}
