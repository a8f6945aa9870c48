/*
 * Tests cFolderCheck against a fake host that counts session attempts, watch restarts and
 * trigger-file writes. The fixture records two folders in a fresh database and loads them behind a
 * semaphore folder, so keys 0, 1 and 2 exist. Each test removes or recreates directories, calls
 * Check in rounds, and reads the reported keys from cFolderChanges as a semicolon-separated list.
 */
#include "TestEnvironment.h"
#include "cFolderChanges.h"
#include "cFolderCheck.h"
#include "store/Database.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace brv;

namespace {

// TrySession returns sessionStatus; in these tests 1 lets missing folders be reported and 3 holds
// reports back.
struct FakeHost : FolderCheckHost {
    int TrySession() override {
        ++sessionTries;
        return sessionStatus;
    }
    void RestartWatches() override { ++restarts; }
    void WriteTriggerFile(const QString& folder) override { triggers << folder; }

    int sessionStatus = 1;
    int sessionTries = 0;
    int restarts = 0;
    QStringList triggers;
};

class FolderCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        db = OpenDatabase(env.path("db"), error);
        ASSERT_TRUE(db);
        for (const char* name : {"one", "two"}) {
            QDir().mkpath(env.path(name));
            ASSERT_TRUE(db->exec("insert into folders ([Folder]) values (?)", {env.path(name)}));
        }
        // Load runs after both rows are inserted, so the database folders take keys 1 and 2 behind
        // the semaphore folder at 0.
        check.Load(*db, env.path("sem"));
    }

    test::TestEnvironment env;
    std::unique_ptr<DbConnection> db;
    FakeHost host;
    cFolderChanges changes;
    // Declared after host and changes because it keeps them by reference, and members are built in
    // declaration order.
    cFolderCheck check{host, changes};
};

} // namespace

TEST_F(FolderCheckTest, LoadsTheSemaphoreFolderFirst) {
    ASSERT_EQ(check.Folders().size(), 3u);
    EXPECT_EQ(check.Folders()[0].Key, 0);
    EXPECT_EQ(check.Folders()[0].path, env.path("sem"));
    EXPECT_TRUE(QDir(env.path("sem")).exists());
    EXPECT_EQ(check.Folders()[2].Key, 2);
    EXPECT_TRUE(check.Folders()[2].Valid);

    // A key already loaded keeps its first path, and an unknown key is ignored on removal.
    check.Add(2, "/elsewhere");
    EXPECT_EQ(check.entry(2)->path, env.path("two"));
    check.Remove(99);
    EXPECT_EQ(check.Folders().size(), 3u);
    check.Remove(1);
    EXPECT_EQ(check.entry(1), nullptr);
}

TEST_F(FolderCheckTest, MissingFolderIsReportedOnceWhileTheServiceAnswers) {
    check.Check();
    EXPECT_EQ(host.sessionTries, 0);
    EXPECT_EQ(changes.GetList(), "");

    QDir(env.path("two")).removeRecursively();
    host.sessionStatus = 3;
    check.Check();
    EXPECT_EQ(host.sessionTries, 1);
    EXPECT_EQ(changes.GetList(), "");

    host.sessionStatus = 1;
    check.Check();
    // A second round while the folder is still missing must not list its key twice.
    check.Check();
    EXPECT_EQ(changes.GetList(), "2");
    EXPECT_FALSE(check.entry(2)->Valid);

    // The tray program took the key; the folder is still gone and is not offered again.
    changes.Remove(2);
    check.Check();
    EXPECT_EQ(changes.GetList(), "");

    QDir().mkpath(env.path("two"));
    // The key offered again after the folder returns is cleared by Check, which writes one trigger
    // file and restarts watches once.
    changes.Add(2);
    check.Check();
    EXPECT_EQ(changes.GetList(), "");
    EXPECT_EQ(host.triggers, QStringList{env.path("two")});
    EXPECT_EQ(host.restarts, 1);
    EXPECT_TRUE(check.entry(2)->Valid);
    EXPECT_FALSE(check.entry(2)->PendingChange);
}

// The service is asked at most once a round, and only while a missing folder is still to be reported.
TEST_F(FolderCheckTest, ServiceIsAskedOnceARoundForFoldersStillToReport) {
    QDir(env.path("one")).removeRecursively();
    QDir(env.path("two")).removeRecursively();
    host.sessionStatus = 3;
    check.Check();
    check.Check();
    EXPECT_EQ(host.sessionTries, 2);
    EXPECT_EQ(changes.GetList(), "");

    host.sessionStatus = 1;
    check.Check();
    EXPECT_EQ(host.sessionTries, 3);
    EXPECT_EQ(changes.GetList(), "1;2");
    for (int round = 0; round < 10; ++round)
        check.Check();
    EXPECT_EQ(host.sessionTries, 3);
}

TEST_F(FolderCheckTest, MissingSemaphoreFolderIsReportedAsKeyZero) {
    QDir(env.path("sem")).removeRecursively();
    check.Check();
    EXPECT_EQ(changes.GetList(), "0");
}
