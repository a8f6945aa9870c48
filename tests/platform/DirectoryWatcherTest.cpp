#include "DirectoryWatcher.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;

namespace {

constexpr quint32 kNetcast = 27;
constexpr quint32 kSemaphore = 31;

class DirectoryWatcherTest : public ::testing::Test {
protected:
    QString folder(const QString& name) {
        const QString path = env.path(name);
        QDir().mkpath(path);
        return path;
    }

    // Waits until a tree is signalled and takes it; -1 when nothing came.
    int nextSignalled(int timeoutMs = 2000) {
        int id = -1;
        return QTest::qWaitFor([&] { return (id = watcher.takeSignalled()) >= 0; }, timeoutMs) ? id : -1;
    }

    // Lets pending events arrive, then forgets them.
    void settle() {
        QTest::qWait(50);
        while (watcher.takeSignalled() >= 0) {
        }
    }

    test::TestEnvironment env;
    DirectoryWatcher watcher;
};

} // namespace

TEST_F(DirectoryWatcherTest, ChangesAnywhereInTheTreeSignalIt) {
    const QString root = folder("media");
    folder("media/a/b");
    const int id = watcher.addTree(root, kNetcast);
    ASSERT_GE(id, 0);
    EXPECT_FALSE(watcher.isPolled(id));

    test::TestEnvironment::writeFile(root + "/a/b/deep.mp3", "x");
    EXPECT_EQ(nextSignalled(), id);
    settle();

    // A folder made after the watch started is watched too.
    folder("media/new/inner");
    EXPECT_EQ(nextSignalled(), id);
    settle();
    test::TestEnvironment::writeFile(root + "/new/inner/song.mp3", "x");
    EXPECT_EQ(nextSignalled(), id);
    settle();

    // A renamed sub-folder keeps being watched under its new name.
    ASSERT_TRUE(QDir(root).rename("new", "renamed"));
    EXPECT_EQ(nextSignalled(), id);
    settle();
    folder("media/renamed/inner/later");
    test::TestEnvironment::writeFile(root + "/renamed/inner/later/x.mp3", "x");
    EXPECT_EQ(nextSignalled(), id);
    settle();

    QFile::remove(root + "/a/b/deep.mp3");
    EXPECT_EQ(nextSignalled(), id);
}

TEST_F(DirectoryWatcherTest, AttributesCountOnlyWhereTheFilterAsks) {
    const QString media = folder("media");
    const QString semaphores = folder("sem");
    test::TestEnvironment::writeFile(media + "/f", "x");
    test::TestEnvironment::writeFile(semaphores + "/f", "x");
    const int sem = watcher.addTree(semaphores, kSemaphore);
    const int net = watcher.addTree(media, kNetcast);
    settle();

    QFile::setPermissions(media + "/f", QFile::ReadOwner);
    QTest::qWait(200);
    EXPECT_EQ(watcher.takeSignalled(), -1);
    QFile::setPermissions(semaphores + "/f", QFile::ReadOwner);
    EXPECT_EQ(nextSignalled(), sem);

    // Both signalled at once: the tree added first is taken first.
    test::TestEnvironment::writeFile(media + "/g", "x");
    test::TestEnvironment::writeFile(semaphores + "/g", "x");
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isSignalled(net) && watcher.isSignalled(sem); }, 2000));
    EXPECT_EQ(watcher.takeSignalled(), sem);
    EXPECT_EQ(watcher.takeSignalled(), net);
}

TEST_F(DirectoryWatcherTest, PolledTreesAreSignalledEveryInterval) {
    const QString media = folder("media");
    watcher.setPollInterval(50);
    const int id = watcher.addTree(media, kNetcast, DirectoryWatcher::Mode::Poll);
    EXPECT_TRUE(watcher.isPolled(id));
    EXPECT_EQ(nextSignalled(), id);
    EXPECT_EQ(nextSignalled(), id);
}

TEST_F(DirectoryWatcherTest, MissingFolderAndRemovedTree) {
    QString error;
    EXPECT_EQ(watcher.addTree(env.path("none"), kNetcast, DirectoryWatcher::Mode::Auto, &error), -1);
    EXPECT_EQ(error, "The system cannot find the specified folder.");

    const QString media = folder("media");
    const int id = watcher.addTree(media, kNetcast);
    watcher.removeTree(id);
    test::TestEnvironment::writeFile(media + "/f", "x");
    QTest::qWait(200);
    EXPECT_EQ(watcher.takeSignalled(), -1);
}
