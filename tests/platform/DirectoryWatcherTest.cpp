#include "DirectoryWatcher.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>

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

// Trees inside one another share the kernel's watches: each hears its own folders, with the union of their
// masks, and removing one leaves the other hearing.
TEST_F(DirectoryWatcherTest, NestedAndRepeatedTreesShareWatches) {
    const QString outer = folder("media");
    const QString inner = folder("media/inner");
    folder("media/inner/deep");
    const int outerId = watcher.addTree(outer + "/", kNetcast);
    const int innerId = watcher.addTree(inner, kSemaphore);
    const int againId = watcher.addTree(outer, kNetcast);
    EXPECT_EQ(watcher.watchCount(), 3);
    settle();

    // The inner tree asks for attribute changes; the outer ones do not.
    test::TestEnvironment::writeFile(inner + "/deep/f", "x");
    settle();
    QFile::setPermissions(inner + "/deep/f", QFile::ReadOwner);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isSignalled(innerId); }, 2000));
    QTest::qWait(50);
    EXPECT_FALSE(watcher.isSignalled(outerId));
    settle();

    watcher.removeTree(innerId);
    watcher.removeTree(againId);
    EXPECT_EQ(watcher.watchCount(), 3);
    test::TestEnvironment::writeFile(inner + "/deep/g", "x");
    ChangedFolders changed;
    ASSERT_TRUE(QTest::qWaitFor([&] { return watcher.isSignalled(outerId); }, 2000));
    EXPECT_EQ(watcher.takeSignalled(&changed), outerId);
    EXPECT_EQ(changed.folders, QSet<QString>{"inner/deep/"});
    EXPECT_EQ(watcher.takeSignalled(), -1);
    watcher.removeTree(outerId);
    EXPECT_EQ(watcher.watchCount(), 0);
}

// Each notice names the folders that changed; a folder moved within the tree is watched under its new path
// alone.
TEST_F(DirectoryWatcherTest, ChangedFoldersFollowRenamedSubFolders) {
    const QString root = folder("media");
    folder("media/a/b");
    // Folders whose names begin with "." are never listed, so never watched.
    folder("media/.cache/inner");
    const int id = watcher.addTree(root, kNetcast);
    EXPECT_EQ(watcher.watchCount(), 3);
    folder("media/a/.later");
    EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.isSignalled(id); }, 2000));
    EXPECT_EQ(watcher.watchCount(), 3);
    settle();
    const auto next = [&] {
        ChangedFolders changed;
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.isSignalled(id); }, 2000));
        QTest::qWait(50);
        watcher.takeSignalled(&changed);
        return changed;
    };

    ASSERT_TRUE(QDir(root).rename("a", "renamed"));
    ChangedFolders changed = next();
    EXPECT_EQ(changed.folders, QSet<QString>{""});
    EXPECT_EQ(changed.trees, QSet<QString>{"renamed/"});
    EXPECT_EQ(watcher.watchCount(), 3);

    folder("media/renamed/b/later");
    changed = next();
    EXPECT_EQ(changed.trees, QSet<QString>{"renamed/b/later/"});
    EXPECT_EQ(watcher.watchCount(), 4);
    test::TestEnvironment::writeFile(root + "/renamed/b/later/x.mp3", "x");
    changed = next();
    EXPECT_EQ(changed.folders, QSet<QString>{"renamed/b/later/"});
    EXPECT_FALSE(changed.whole);

    // Moved out of the tree: its watches go.
    ASSERT_TRUE(QDir().rename(root + "/renamed", env.path("outside")));
    next();
    EXPECT_EQ(watcher.watchCount(), 1);
    test::TestEnvironment::writeFile(env.path("outside/b/y.mp3"), "x");
    QTest::qWait(100);
    EXPECT_FALSE(watcher.isSignalled(id));
}

// Folder names are bytes to the kernel: one that is not text (not UTF-8) is watched like any other, found at
// the start, made later, or renamed, and the tree is never polled for it.
TEST_F(DirectoryWatcherTest, FoldersWhoseNamesAreNotTextAreWatched) {
    const QString root = folder("media");
    const QByteArray bytes = QFile::encodeName(root);
    ASSERT_EQ(::mkdir(bytes + "/Liv\xe9", 0755), 0);
    ASSERT_EQ(::mkdir(bytes + "/Liv\xe9/Deep\xff", 0755), 0);
    const int id = watcher.addTree(root, kNetcast);
    EXPECT_FALSE(watcher.isPolled(id));
    EXPECT_EQ(watcher.watchCount(), 3);
    settle();
    ASSERT_TRUE(test::TestEnvironment::writeBytesNamed(bytes + "/Liv\xe9/Deep\xff/a.mp3", {}));
    EXPECT_EQ(nextSignalled(), id);
    settle();

    ASSERT_EQ(::mkdir(bytes + "/Neu\xfc", 0755), 0);
    EXPECT_EQ(nextSignalled(), id);
    settle();
    EXPECT_FALSE(watcher.isPolled(id));
    EXPECT_EQ(watcher.watchCount(), 4);
    ASSERT_TRUE(test::TestEnvironment::writeBytesNamed(bytes + "/Neu\xfc/b.mp3", {}));
    EXPECT_EQ(nextSignalled(), id);
    settle();

    ASSERT_EQ(::rename(bytes + "/Liv\xe9", bytes + "/Live\xe8"), 0);
    EXPECT_EQ(nextSignalled(), id);
    settle();
    EXPECT_EQ(watcher.watchCount(), 4);
    ASSERT_TRUE(test::TestEnvironment::writeBytesNamed(bytes + "/Live\xe8/Deep\xff/c.mp3", {}));
    EXPECT_EQ(nextSignalled(), id);
    EXPECT_FALSE(watcher.isPolled(id));
}
