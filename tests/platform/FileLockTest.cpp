/*
 * Checks that FileLock admits one holder at a time within a timeout. The lock file stays after
 * release and gets the requested group permissions whatever the umask. A link at the lock path is
 * refused without creating its target.
 */
#include "FileLock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace brv;

namespace {

constexpr QFileDevice::Permissions kGroupShared =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;

} // namespace

TEST(FileLockTest, OneHolderAtATimeAndTheFileStaysForTheNext) {
    QTemporaryDir dir;
    const QString path = dir.filePath("x.lock");
    // A umask of 077 would strip the group bits, so the 0660 checked below shows that FileLock
    // sets the mode itself.
    const mode_t saved = ::umask(077);
    auto first = std::make_unique<FileLock>(path, kGroupShared);
    ASSERT_TRUE(first->lock(std::chrono::milliseconds(100))) << first->errorString().toStdString();
    ::umask(saved);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0660));

    FileLock second(path, kGroupShared);
    EXPECT_FALSE(second.lock(std::chrono::milliseconds(50)));
    EXPECT_FALSE(second.isLocked());
    // Destroying the first lock releases it, while the file stays for the second holder.
    first.reset();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(second.lock(std::chrono::milliseconds(50)));
}

TEST(FileLockTest, ALinkInTheLockFilesPlaceIsRefused) {
    QTemporaryDir dir;
    const QString target = dir.filePath("elsewhere");
    ASSERT_TRUE(QFile::link(target, dir.filePath("x.lock")));
    FileLock lock(dir.filePath("x.lock"), kGroupShared);
    EXPECT_FALSE(lock.lock(std::chrono::milliseconds(50)));
    EXPECT_FALSE(lock.errorString().isEmpty());
    // The missing target was not created, so the lock did not open the file through the link.
    EXPECT_FALSE(QFile::exists(target));
}
