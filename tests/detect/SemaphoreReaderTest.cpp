/*
 * Drives SemaphoreReader with semaphore file names and checks what it then asks of its host, the
 * folder check and the database. One host object records each call as a line of text, so a test
 * compares the whole sequence in order, and it answers WatchFolder from a map that each test
 * fills. Each fixture opens a fresh database holding one folder row, which the tests use as key 1,
 * and loads the folder check from it. It then builds the reader with short wait limits so that
 * tests which wait for a database change end quickly. A command that is handled is expected to
 * delete its semaphore file.
 */
#include "SemaphoreReader.h"

#include "TestEnvironment.h"
#include "cFolderChanges.h"
#include "cFolderCheck.h"
#include "index/cExclusionMgr.h"
#include "store/Database.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;
using namespace std::chrono_literals;

namespace {

// Serves as both hosts, so the reader and the folder check it is given log into one call list
// whose order is the order of their calls.
struct FakeHost : SemaphoreHost, FolderCheckHost {
    // Answers an empty path for any key not put in watchable, which is how the add-folder test
    // tells the watchable key 1 from key 9.
    QString WatchFolder(qint32 key, bool single) override {
        calls << QStringLiteral("watch %1 %2").arg(key).arg(single);
        return watchable.value(key);
    }
    void RestartWatches() override { calls << "restart"; }
    void TriggerFolder(qint32 key) override { calls << QStringLiteral("trigger %1").arg(key); }
    void WriteTriggerFile(const QString& folder) override { calls << "trigger " + folder; }
    void SendFolderIndex(qint32 key) override { calls << QStringLiteral("send %1").arg(key); }
    void RestartSendTimer() override { calls << "send timer"; }
    int TrySession() override { return 1; }

    QMap<qint32, QString> watchable;
    QStringList calls;
};

class SemaphoreReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        QString error;
        db = OpenDatabase(env.path("db"), error);
        ASSERT_TRUE(db);
        // The semaphore directory must exist before send writes files into it.
        QDir().mkpath(semaphores);
        ASSERT_TRUE(db->exec("insert into folders ([Folder]) values (?)", {env.path("media")}));
        // Loading before the reader is built gives the check an entry for the inserted folder,
        // which the remove and ignore tests expect to find.
        check.Load(*db, semaphores);
        reader = std::make_unique<SemaphoreReader>(host, *db, semaphores, exclusions, check);
        // With 300 ms limits, the first remove in its test gives up waiting while the row is still
        // there, and the timers set for 100 ms in later tests fire within the wait.
        reader->setWaitLimits(300ms, 300ms);
    }

    // Writes the semaphore file and hands its name to the reader, as the folder comparison does.
    void send(const QString& name) {
        test::TestEnvironment::writeFile(semaphores + "/" + name, "x");
        reader->ProcessSemaphore(name);
    }

    test::TestEnvironment env;
    const QString semaphores = env.path("sem");
    std::unique_ptr<DbConnection> db;
    FakeHost host;
    cFolderChanges changes;
    cFolderCheck check{host, changes};
    cExclusionMgr exclusions;
    std::unique_ptr<SemaphoreReader> reader;
};

} // namespace

// The key is read without regard to case, blanks around it are allowed, and reading stops at a
// further # or at a dot after the digits. An empty or non-numeric argument gives no key, and so
// does a name without #.
TEST(SemaphoreNames, Arguments) {
    const struct {
        const char* name;
        std::optional<qint32> key;
    } cases[] = {
        {"~~ADDFOLDER#12.BRV", 12}, {"~~addfolder# 12 .brv", 12}, {"~~REMFOLDER#3#4.BRV", 3},
        {"~~ADDFOLDER#.BRV", {}},   {"~~ADDFOLDER#x1.BRV", {}},   {"~~TRIGGER.BRV", {}},
        {"~~ADDFOLDER#1.5.BRV", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SemaphoreReader::ParseArgument(c.name), c.key);
    }
}

TEST_F(SemaphoreReaderTest, AddFolderWatchesChecksAndTriggers) {
    // Only key 1 has a path to watch, so adding it also writes the trigger file for that path,
    // while the add of key 9 stops after the watch call.
    host.watchable[1] = env.path("media");
    // Removing key 1 first lets the test see that the add puts the entry back into the folder
    // check.
    check.Remove(1);
    send("~~addfolder#1.brv");
    EXPECT_EQ(host.calls, QStringList({"watch 1 1", "trigger " + env.path("media")}));
    ASSERT_TRUE(check.entry(1));
    // The command's file is deleted once it is handled, lower-case name included.
    EXPECT_FALSE(QFile::exists(semaphores + "/~~addfolder#1.brv"));

    host.calls.clear();
    send("~~ADDFOLDER#9.BRV");
    EXPECT_EQ(host.calls, QStringList({"watch 9 1"}));
    EXPECT_FALSE(check.entry(9));
}

TEST_F(SemaphoreReaderTest, NamesThatAreNoCommands) {
    // A name without a # argument is no command: the reader leaves its file in place and calls
    // nothing.
    test::TestEnvironment::writeFile(semaphores + "/~~TRIGGER.BRV", "x");
    reader->ProcessSemaphore("~~TRIGGER.BRV");
    EXPECT_TRUE(QFile::exists(semaphores + "/~~TRIGGER.BRV"));
    send("~~NOTACOMMD#1.BRV");
    send("~~ADDFOLDER#key.BRV");
    EXPECT_TRUE(host.calls.isEmpty());
    // An unknown command and a key that does not read as a number still have their files deleted,
    // with no host call.
    EXPECT_FALSE(QFile::exists(semaphores + "/~~NOTACOMMD#1.BRV"));
    EXPECT_FALSE(QFile::exists(semaphores + "/~~ADDFOLDER#key.BRV"));
}

TEST_F(SemaphoreReaderTest, RemoveFolderWaitsForTheRowToGo) {
    // The row is still in the database, so the reader waits out its limit, calls nothing and keeps
    // the entry.
    send("~~REMFOLDER#1.BRV");
    EXPECT_TRUE(host.calls.isEmpty());
    EXPECT_TRUE(check.entry(1));

    // The row goes during the second wait, so the reader restarts the watches and drops key 1 from
    // the check.
    QTimer::singleShot(100, [&] { db->exec("delete from folders where [key]=1"); });
    send("~~REMFOLDER#1.BRV");
    EXPECT_EQ(host.calls, QStringList{"restart"});
    EXPECT_FALSE(check.entry(1));
}

TEST_F(SemaphoreReaderTest, MovedFolderIsResynced) {
    const QString moved = env.path("moved");
    // Files on disk in the new place: one already indexed, one new, and one whose name starts with
    // ~, which the resync must skip.
    for (const char* name : {"a.jpg", "new.mp3", "~skip.mp3"})
        test::TestEnvironment::writeFile(moved + "/" + name, "12345");
    ASSERT_TRUE(db->exec("update folders set [Folder]=? where [key]=1", {moved}));
    // Rows for a file that is still on disk and for one that is gone; the resync should mark the
    // gone one deleted.
    for (const char* name : {"a.jpg", "missing.mp3"})
        ASSERT_TRUE(db->exec("insert into files ([FolderKey], [Filename], [Path], [Deleted], [TokenMedia], "
                             "[Sequence]) values (1, ?, ?, 0, 0, 0)",
                             {QString(name), moved + "/" + name}));
    // AddToScan is set only while the reader is already handling the command, so the reader has to
    // wait for it; after the resync it must be 0.
    QTimer::singleShot(100, [&] { db->exec("update folders set [AddToScan]=1"); });
    send("~~MOVFOLDER#1.BRV");

    // The resync restarts the watches, triggers the folder and sends its index, in that order.
    EXPECT_EQ(host.calls, QStringList({"restart", "trigger 1", "send 1"}));
    EXPECT_EQ(db->scalar("select [AddToScan] from folders").toInt(), 0);
    // The check's path for the folder becomes the new place with a trailing slash.
    EXPECT_EQ(check.entry(1)->path, moved + "/");
    EXPECT_EQ(db->scalar("select [Deleted] from files where [Filename]='missing.mp3'").toInt(), 1);
    // The new file is flagged New and gets a title taken from its name without the extension.
    EXPECT_EQ(db->scalar("select [New] from files where [Filename]='new.mp3'").toInt(), 1);
    EXPECT_EQ(db->scalar("select [Title] from files where [Filename]='new.mp3'").toString(), "new");
    EXPECT_EQ(db->scalar("select count(*) from files where [Filename]='~skip.mp3'").toInt(), 0);
    // The row returned for TokenMedia=1 is a.jpg, the file that was already indexed and is still
    // on disk.
    EXPECT_EQ(db->scalar("select [Filename] from files where [TokenMedia]=1").toString(), "a.jpg");
}

TEST_F(SemaphoreReaderTest, IgnoredFolderRebuildsTheWatches) {
    // Ignoring a folder only rebuilds the watches; the check keeps its entry.
    send("~~IGNFOLDER#1.BRV");
    EXPECT_EQ(host.calls, QStringList{"restart"});
    EXPECT_TRUE(check.entry(1));
}

TEST_F(SemaphoreReaderTest, MoveWithoutItsMarkIsDropped) {
    // Nothing has set AddToScan on the folder row, so this command makes no host call.
    send("~~CHGFOLDER#1.BRV");
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(SemaphoreReaderTest, RefreshExclusion) {
    // Key 77 is a file flagged New and not deleted.
    ASSERT_TRUE(db->exec("insert into files ([key], [FolderKey], [Filename], [Path], [New]) values (77, 1, "
                         "'clip.mov', '/x/clip.mov', 1)"));
    send("~~REFRESHEX#77.BRV");
    // Deleted + 10 * New packs both flags into one number: 1 means that after the refresh Deleted
    // is 1 and New is 0.
    EXPECT_EQ(db->scalar("select [Deleted] + 10 * [New] from files where [key]=77").toInt(), 1);
    EXPECT_EQ(host.calls, QStringList{"send timer"});
    ASSERT_FALSE(exclusions.Exclusions.isEmpty());
    // The file's name is appended to the exclusions in upper case.
    EXPECT_EQ(exclusions.Exclusions.last().Name, "CLIP.MOV");

    host.calls.clear();
    // A key with no row in files makes no host call.
    send("~~REFRESHEX#78.BRV");
    EXPECT_TRUE(host.calls.isEmpty());
}
