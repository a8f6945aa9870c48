/*
 * Checks that FileLister::listTree reports each file once, with the files of a folder before its
 * sub-folders, and skips names beginning with "." along with their contents. A link to a folder is
 * not followed, a dangling link is not reported, and a link to a file is reported with the file's
 * size and time but its own inode. stat fills a ListedFile for one file and fails for folders and
 * missing paths.
 */
#include "FileLister.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

using namespace brv;

TEST(FileLister, ListsFilesFirstThenSubFoldersAndSkipsDotNames) {
    test::TestEnvironment env;
    const QString root = env.path("media");
    // Every file holds five bytes, so the size check in the callback holds for each entry listed.
    for (const char* file : {"b.mp3", "a \"q\" ?*.jpg", "sub/z.txt", "sub/deeper/y.txt", "aaa/x.txt",
                             ".hidden/h.txt", ".dot", "sub/.also"})
        test::TestEnvironment::writeFile(root + "/" + file, "12345");
    // Following this link would walk sub again without end; the expected list has no entries under
    // /loop.
    QFile::link(root + "/sub", root + "/loop");
    QFile::link(root + "/b.mp3", root + "/c-link.mp3");
    QFile::link(root + "/missing", root + "/dangling");

    QStringList seen;
    QMap<QString, quint64> inodes;
    ASSERT_TRUE(FileLister::listTree(root, [&](ListedFile&& f) {
        EXPECT_EQ(f.size, 5);
        EXPECT_GT(f.modified, 0);
        seen << f.folder.mid(root.size()) + f.name;
        inodes.insert(f.name, f.inode);
    }));
    EXPECT_NE(inodes.value("c-link.mp3"), inodes.value("b.mp3")) << "a link is known by itself";
    EXPECT_EQ(seen, QStringList({"/a \"q\" ?*.jpg", "/b.mp3", "/c-link.mp3", "/aaa/x.txt", "/sub/z.txt",
                                 "/sub/deeper/y.txt"}));
    // A missing root makes listTree return false.
    EXPECT_FALSE(FileLister::listTree(env.path("none"), [](ListedFile&&) {}));

    ListedFile one;
    ASSERT_TRUE(FileLister::stat(root + "/b.mp3", one));
    EXPECT_EQ(one.folder, root + "/");
    EXPECT_EQ(one.name, "b.mp3");
    EXPECT_FALSE(one.readOnly);
    // A link to a file has that file's facts, but is known by itself: its own identity, never the file's.
    ListedFile viaLink;
    ASSERT_TRUE(FileLister::stat(root + "/c-link.mp3", viaLink));
    EXPECT_NE(one.inode, 0u);
    EXPECT_NE(viaLink.inode, 0u);
    EXPECT_NE(viaLink.inode, one.inode);
    EXPECT_EQ(viaLink.size, one.size);
    EXPECT_EQ(viaLink.modified, one.modified);
    EXPECT_FALSE(FileLister::stat(root + "/sub", one));
    EXPECT_FALSE(FileLister::stat(root + "/none", one));
}
