/*
 * Checks cWorkFolder. It resolves its private paths under the environment's local folder and its
 * public path under the common folder. It creates the icon, misc and semaphore folders but not the
 * public one. A second instance reuses the existing folders and keeps their files. Construction
 * throws std::runtime_error when a folder cannot be made.
 */
#include "TestEnvironment.h"
#include "cWorkFolder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace brv;

TEST(WorkFolder, CreatesThePrivateFoldersOnce) {
    test::TestEnvironment env;
    const cWorkFolder first;
    EXPECT_EQ(first.PrivatePath(), env.path("local/Brisvane"));
    EXPECT_EQ(first.IconPath(), env.path("local/Brisvane/work/icons"));
    EXPECT_EQ(first.MiscPath(), env.path("local/Brisvane/work/misc"));
    EXPECT_EQ(first.SemaphorePath(), env.path("local/Brisvane/~system"));
    EXPECT_EQ(first.PublicPath(), env.path("common/Brisvane/Data"));
    for (const QString& p : {first.IconPath(), first.MiscPath(), first.SemaphorePath()})
        EXPECT_TRUE(QFileInfo(p).isDir()) << p.toStdString();
    // The public data folder is only named, not created.
    EXPECT_FALSE(QFileInfo::exists(first.PublicPath()));

    // An unchanged birth time and a surviving file show the second instance did not recreate the
    // folder.
    const QDateTime stamp = QFileInfo(first.IconPath()).birthTime();
    test::TestEnvironment::writeFile(first.IconPath() + "/keep.png", "x");
    const cWorkFolder second;
    EXPECT_EQ(second.IconPath(), first.IconPath());
    EXPECT_EQ(second.SemaphorePath(), first.SemaphorePath());
    EXPECT_EQ(QFileInfo(second.IconPath()).birthTime(), stamp);
    EXPECT_TRUE(QFileInfo::exists(first.IconPath() + "/keep.png"));
}

TEST(WorkFolder, FolderThatCannotBeCreatedThrows) {
    test::TestEnvironment env;
    // A file at the private path stops its subfolders from being created.
    test::TestEnvironment::writeFile(env.path("local/Brisvane"), "a file in the way");
    EXPECT_THROW(cWorkFolder{}, std::runtime_error);
}
