/*
 * Tests cFolderFix::GetFixXML against a database built by test::IndexFixture. Each test adds
 * folders, channels and files, runs Fix with a folder key and reads the XML back through the
 * Elements, Attribute, FileNamed and FileNames helpers. Fix gives every call a fresh cFolderFix
 * aimed at the fixture's database, so no state carries over between builds. The last test then
 * hands the build to the fixture's Commit and checks which rows were purged or had their flags
 * cleared.
 */
#include "IndexFixture.h"
#include "cFolderFix.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace brv;
using test::Attribute;
using test::Content;
using test::Elements;
using test::FileNamed;
using test::FileNames;
using test::Key;
using test::Picture;

namespace {

class FolderFixTest : public ::testing::Test {
public:
    // EXPECT_FALSE is non-fatal, so a failed build is still returned and the caller's own checks
    // run on whatever Xml it holds; Error is printed to show why it failed.
    IndexBuild Fix(qint32 key, bool debug = false) {
        cFolderFix fix;
        fix.ConnString = fx.db->path();
        fix.DebugMode = debug;
        fix.IconSize = 40;
        IndexBuild build = fix.GetFixXML(key);
        EXPECT_FALSE(build.failed()) << build.Error.toStdString();
        return build;
    }

    // gtest constructs a new FolderFixTest for each TEST_F, so each test starts from its own
    // fixture database.
    test::IndexFixture fx;
};

// One folder: every file described completely, names in descending order, FIX for what is on the disk and
// DELETE for what is gone, every attribute whatever the flags.
TEST_F(FolderFixTest, EveryFileDescribedCompletely) {
    const qint32 folder = fx.AddFolder("show");
    fx.AddChannel(folder, {{"Title", "Show"}, {"Turbo", 1}, {"InvitationMessage", "a\r\nb"}});
    fx.AddFile(folder, "a.mp3", {{"Title", "A"}, {"Description", "x\r\ny"}, {"Size", 5}});
    // Passing an empty QByteArray as content is what produces DELETE here: b.mp3 stands for a file
    // gone from the disk, and its key is kept to check EXTKEY.
    const qint32 gone = fx.AddFile(folder, "b.mp3", {{"New", 1}}, QByteArray());
    const QString xml = Fix(folder).Xml;

    EXPECT_EQ(Attribute(Elements(xml, "HEADER").value(0), "SOURCE"), "BRVMAINTENANCE");
    const QString folderTag = Elements(xml, "FOLDER").value(0);
    EXPECT_EQ(Attribute(folderTag, "ACTION"), "FIX");
    EXPECT_EQ(Attribute(folderTag, "TURBO"), "True");
    EXPECT_EQ(Attribute(folderTag, "INVITEMESSAGE"), "a<br/>b");
    EXPECT_TRUE(Attribute(folderTag, "TOKENPATH").isNull());
    // Descending by name puts b.mp3 before a.mp3, even though it was added second.
    EXPECT_EQ(FileNames(xml), QStringList({"b.mp3", "a.mp3"}));

    const QString a = FileNamed(xml, "a.mp3");
    EXPECT_EQ(Attribute(a, "ACTION"), "FIX");
    EXPECT_EQ(Attribute(a, "CAPTION"), "x<br/>y");
    EXPECT_EQ(Attribute(a, "TITLE"), "A");
    EXPECT_EQ(Attribute(a, "EXTENSION"), "MP3");
    EXPECT_EQ(Attribute(a, "SIZE"), "5");
    EXPECT_EQ(Attribute(a, "TOKEN"), "NO");
    EXPECT_TRUE(Attribute(a, "SEQUENCE").isNull());
    EXPECT_TRUE(Attribute(a, "VERSION").isNull());
    EXPECT_EQ(Attribute(a, "ICONTYPE"), "2");
    // The whole document holds one ICON, for a.mp3; the deleted b.mp3 gets ICONTYPE 0.
    EXPECT_EQ(Elements(xml, "ICON").size(), 1);

    const QString b = FileNamed(xml, "b.mp3");
    EXPECT_EQ(Attribute(b, "ACTION"), "DELETE");
    EXPECT_EQ(Attribute(b, "EXTKEY"), Key(gone));
    EXPECT_EQ(Attribute(b, "ICONTYPE"), "0");
}

TEST_F(FolderFixTest, UnchangedImageGetsItsThumbnail) {
    const qint32 folder = fx.AddFolder("pics");
    fx.AddFile(folder, "p.jpg", {}, Picture(80, 60, "JPG"));
    const QString p = FileNamed(Fix(folder).Xml, "p.jpg");
    EXPECT_EQ(Attribute(p, "ICONTYPE"), "3");
    EXPECT_FALSE(Content(p).isEmpty());
}

// Key 0: every folder, the icons under the last one; a key without a row: HEADER and TRANSMITTER only.
TEST_F(FolderFixTest, AllFoldersOrNone) {
    // Three folders with one .txt file each, so key 0 must yield exactly three FOLDER elements.
    for (const char* name : {"one", "two", "three"})
        fx.AddFile(fx.AddFolder(name), QString(name) + ".txt");
    const QString all = Fix(0).Xml;
    const QStringList folders = Elements(all, "FOLDER");
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(Elements(folders[2], "ICON").size(), 1);
    EXPECT_EQ(Elements(folders[0], "ICON").size(), 0);

    const QString none = Fix(4242).Xml;
    EXPECT_EQ(Elements(none, "FOLDER").size(), 0);
    EXPECT_EQ(Elements(none, "TRANSMITTER").size(), 1);
}

// Nothing changes until the document is delivered; then only the rows it described are settled: flags
// cleared, rows flagged deleted purged. Rows of other folders keep theirs.
TEST_F(FolderFixTest, DeliveredDocumentSettlesOnlyWhatItDescribed) {
    const qint32 folder = fx.AddFolder("fixed", {{"New", 1}, {"Deleted", 1}});
    fx.AddChannel(folder, {{"Changed", 1}});
    const qint32 flagged = fx.AddFile(folder, "kept.mp3", {{"Deleted", 1}});
    const qint32 missing = fx.AddFile(folder, "missing.mp3", {{"New", 1}, {"Renamed", 1}}, QByteArray());
    const qint32 other = fx.AddFolder("other");
    const qint32 otherFile = fx.AddFile(other, "x.mp3", {{"Deleted", 1}});

    // Debug mode is what writes debug.xml into the work folder's misc path.
    const IndexBuild build = Fix(folder, true);
    // The folder row was flagged Deleted, so it goes out as DELETE, while kept.mp3, also flagged
    // Deleted, still exists and goes out as FIX.
    EXPECT_EQ(Attribute(Elements(build.Xml, "FOLDER").value(0), "ACTION"), "DELETE");
    EXPECT_EQ(Attribute(FileNamed(build.Xml, "kept.mp3"), "ACTION"), "FIX");
    EXPECT_TRUE(QFile::exists(fx.work.MiscPath() + "/debug.xml"));
    EXPECT_TRUE(fx.Exists("Files", flagged));
    EXPECT_TRUE(fx.FlagsOf(missing).New);

    // Commit is the delivery step. Only after it are the flagged file row and the folder row gone,
    // and missing.mp3's New and Renamed flags back to their defaults.
    fx.Commit(build);
    EXPECT_FALSE(fx.Exists("Files", flagged));
    EXPECT_FALSE(fx.Exists("Folders", folder));
    EXPECT_EQ(fx.FlagsOf(missing), FileFlags{});
    EXPECT_TRUE(fx.Exists("Files", otherFile));
    EXPECT_TRUE(fx.FlagsOf(otherFile).Deleted);
}

} // namespace
