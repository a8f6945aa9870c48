#include "KeyedLocks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace brv;

namespace {

constexpr QFileDevice::Permissions kGroupShared =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup;
using Result = KeyedLocks::Result;

class KeyedLocksTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString path = dir.filePath("x.lock");
};

} // namespace

// The lock file is removed, or another file takes its place, while a holder holds a key in it: the holder's
// next lock finds the file at the path is another, takes its keys there again, and a holder that opens the
// path from then on sees them. A key another holder took in the new file first is that holder's.
TEST_F(KeyedLocksTest, AHolderTakesItsKeysToTheFileAtThePath) {
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"removed", [this] { ASSERT_TRUE(QFile::remove(path)); }},
        {"replaced",
         [this] {
             ASSERT_TRUE(QFile(dir.filePath("other")).open(QIODevice::WriteOnly));
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::rename(dir.filePath("other"), path));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeyedLocks holder(path, kGroupShared);
        ASSERT_EQ(holder.tryLock(1), Result::Taken);
        ASSERT_EQ(holder.tryLock(2), Result::Taken);
        ASSERT_NO_FATAL_FAILURE(c.change());

        // Another holder opens the path before the holder looks again, and takes one of its keys there.
        KeyedLocks early(path, kGroupShared);
        ASSERT_EQ(early.tryLock(2), Result::Taken);
        EXPECT_EQ(holder.tryLock(3), Result::Taken);
        EXPECT_TRUE(holder.holds(1));
        EXPECT_FALSE(holder.holds(2)) << "held by two";

        KeyedLocks late(path, kGroupShared);
        EXPECT_EQ(late.tryLock(1), Result::HeldElsewhere);
        EXPECT_EQ(late.tryLock(3), Result::HeldElsewhere);
        EXPECT_TRUE(late.lockedElsewhere(2));
        holder.unlock(1);
        EXPECT_EQ(late.tryLock(1), Result::Taken);
    }
}

// A folder takes the lock file's place: nobody can lock there any more, and the holder keeps what it holds.
TEST_F(KeyedLocksTest, AFolderAtThePathLeavesTheHolderItsKeys) {
    KeyedLocks holder(path, kGroupShared);
    ASSERT_EQ(holder.tryLock(1), Result::Taken);
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    EXPECT_EQ(holder.tryLock(2), Result::Unusable);
    EXPECT_TRUE(holder.errorString().contains("Is a directory")) << holder.errorString().toStdString();
    EXPECT_TRUE(holder.holds(1));
    EXPECT_EQ(KeyedLocks(path, kGroupShared).tryLock(1), Result::Unusable);
}

// Locks in a file that is there for another use: it is never created, and its holders keep off each other.
TEST_F(KeyedLocksTest, ASharedFileIsLockedAsItIsAndNeverCreated) {
    const QString shared = dir.filePath("data");
    KeyedLocks missing(shared, kGroupShared, KeyedLocks::Place::SharedFile);
    EXPECT_EQ(missing.tryLock(1), Result::Unusable);
    EXPECT_FALSE(QFile::exists(shared));

    ASSERT_TRUE(QFile(shared).open(QIODevice::WriteOnly));
    KeyedLocks first(shared, kGroupShared, KeyedLocks::Place::SharedFile);
    KeyedLocks second(shared, kGroupShared, KeyedLocks::Place::SharedFile);
    EXPECT_EQ(first.tryLock(1), Result::Taken);
    EXPECT_EQ(second.tryLock(1), Result::HeldElsewhere);
    EXPECT_EQ(second.tryLock(qint64(1) << 62), Result::Unusable) << "a key beyond every place";
    first.unlock(1);
    EXPECT_EQ(second.tryLock(1), Result::Taken);
    EXPECT_EQ(QFileInfo(shared).size(), 0) << "nothing written";
}
