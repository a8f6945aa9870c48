/*
 * Tests the folder-listing document. GetFolderListXml turns a place into XML and gives it a
 * PlaceState; the place can be the drive list, a folder, or something that is no folder.
 * ReadFolderList parses that XML back into a FolderList of entries. Each test lists its input and
 * then reads the listing back, so the writer and the reader are checked together. Drives come from
 * a source installed on MountedVolumes, which the first test sets and then clears again.
 */
#include "FolderListDocument.h"

#include "MountedVolumes.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace brv::test {
namespace {

// Collects entry names in reading order, so a whole listing's order can be compared in one
// assertion.
QStringList names(const FolderList& list) {
    QStringList shown;
    for (const FolderListEntry& entry : list.Entries)
        shown << entry.Name;
    return shown;
}

TEST(FolderListDocumentTest, MyComputerListsTheDrivesWithWhatCanBeReadOfThem) {
    // The installed source replaces the machine's mounts with three volumes: a fixed one with an
    // empty label, a labelled removable one, and a network drive that is not ready.
    MountedVolumes::setSource([] {
        return QList<MountedVolume>{
            {QStringLiteral("/"), QString(), DriveType::Fixed, true},
            {QStringLiteral("/media/ann/CAMERA"), QStringLiteral("CAMERA"), DriveType::Removable, true},
            {QStringLiteral("/mnt/share"), QStringLiteral("gone"), DriveType::Network, false}};
    });
    // The spaces and the odd case show that the drive list is found regardless of case and
    // surrounding spaces, while the PARENT element keeps the name exactly as given.
    const FolderListXml listing = GetFolderListXml(QStringLiteral(" my COMPUTER "));
    // Cleared right after listing, so no later test sees these drives.
    MountedVolumes::setSource({});
    EXPECT_EQ(listing.State, PlaceState::Listed);
    EXPECT_TRUE(listing.Xml.contains(
        R"(<PARENT name=" my COMPUTER "><drive name="/" volume="" type="2" valid="TRUE"/>)"))
        << listing.Xml.toStdString();
    // The root drive's empty label still appears as volume="", but the not-ready drive has no
    // volume attribute at all.
    EXPECT_TRUE(listing.Xml.contains(R"(<drive name="/mnt/share" type="3" valid="FALSE"/>)"))
        << "a drive that is not ready has no label";

    const FolderList read = ReadFolderList(listing.Xml);
    ASSERT_EQ(read.Entries.size(), 3);
    // An empty label reads back as an empty string, which differs from the std::nullopt read for a
    // drive with no volume attribute.
    EXPECT_EQ(read.Entries[0].Volume, QString());
    EXPECT_EQ(read.Entries[1].Volume, QStringLiteral("CAMERA"));
    // A drive's path is its own name, not joined to the parent's name.
    EXPECT_EQ(read.Entries[1].Path, QStringLiteral("/media/ann/CAMERA"));
    EXPECT_EQ(read.Entries[2].Volume, std::nullopt);
    EXPECT_EQ(read.Entries[2].Valid, QStringLiteral("FALSE"));
}

TEST(FolderListDocumentTest, AFolderListsItsSubFoldersThenItsFilesEachByName) {
    TestEnvironment env;
    const QString folder = env.path(QStringLiteral("place"));
    // Mixed case and a dot-named folder check the ordering and show that hidden folders still
    // appear.
    for (const char* sub : {"b", "A", ".cache"})
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    // The names include a dot-file, an upper-case extension, a pipe, a control character and a
    // newline; bad\x01name is the one missing from the expected names.
    for (const char* file : {"z.txt", ".secret", "Song.MP3", "a|b.txt", "bad\x01name", "line\nbreak"})
        TestEnvironment::writeFile(folder + QLatin1Char('/') + QString::fromUtf8(file), "12345");
    // A link to a path that does not exist gives an entry whose target cannot be read.
    QFile::link(folder + QStringLiteral("/nowhere"), folder + QStringLiteral("/dangling"));

    const FolderListXml listing = GetFolderListXml(folder);
    EXPECT_EQ(listing.State, PlaceState::Listed);
    const FolderList read = ReadFolderList(listing.Xml);
    EXPECT_EQ(read.Name, folder);
    // A name XML cannot carry leaves its element without one, and the reader passes over it.
    EXPECT_EQ(names(read), QStringList({".cache", "A", "b", ".secret", "a|b.txt", "dangling", "line\nbreak",
                                        "Song.MP3", "z.txt"}));
    // Nine of the ten made entries remain: folders first, then files, each group ordered by name
    // without regard to case (A before b, Song.MP3 before z.txt).
    ASSERT_EQ(read.Entries.size(), 9);
    // Index 8 is z.txt, the last file by name.
    const FolderListEntry& text = read.Entries[8];
    EXPECT_EQ(text.Type, FolderListEntry::Kind::File);
    EXPECT_EQ(text.Path, folder + QStringLiteral("/z.txt"));
    // Size is the byte count as text: the five bytes written give "5".
    EXPECT_EQ(text.Size, QStringLiteral("5"));
    EXPECT_EQ(text.FileType, QStringLiteral("plain text document"));
    EXPECT_EQ(text.Date, QFileInfo(text.Path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    EXPECT_FALSE(text.Hidden);
    // Index 3 is .secret, the first file, and it is flagged hidden.
    EXPECT_TRUE(read.Entries[3].Hidden);
    EXPECT_EQ(read.Entries[0].Type, FolderListEntry::Kind::Folder) << "hidden folders are listed";
    const FolderListEntry& dangling = read.Entries[5];
    // The dangling link gets no size, date or file type, since its target cannot be read.
    EXPECT_TRUE(dangling.Size.isEmpty() && dangling.Date.isEmpty() && dangling.FileType.isEmpty());
}

TEST(FolderListDocumentTest, APlaceThatIsNoFolderListsNothing) {
    TestEnvironment env;
    TestEnvironment::writeFile(env.path(QStringLiteral("file.txt")), "x");
    // A missing path, a plain file, a bare relative name and an empty string are all treated as no
    // folder.
    for (const QString& path : {env.path(QStringLiteral("missing")), env.path(QStringLiteral("file.txt")),
                                QStringLiteral("local"), QString()}) {
        SCOPED_TRACE(path.toStdString());
        const FolderListXml listing = GetFolderListXml(path);
        EXPECT_EQ(listing.State, PlaceState::Missing);
        const FolderList read = ReadFolderList(listing.Xml);
        // Even with nothing listed, the document keeps the place name, so the reader gets it back
        // unchanged, the empty string included.
        EXPECT_EQ(read.Name, path);
        EXPECT_TRUE(read.Entries.isEmpty());
    }
}

TEST(FolderListDocumentTest, TheReaderTakesNamesInAnyCaseAndNothingFromABrokenDocument) {
    const struct {
        const char* xml;
        QStringList paths;
    } cases[] = {
        {R"(<root><Parent name="/a"><FOLDER name="x"/><File name="y.txt" attributes="2"/><folder/></Parent></root>)",
         {"/a/x", "/a/y.txt"}},
        {R"(<ROOT><PARENT name="/a/ "><folder name="x"/></PARENT></ROOT>)", {"/a/x"}},
        {R"(<ROOT><PARENT name=" /b "><folder name="x"/><other name="o"/></PARENT></ROOT>)", {"/b/x"}},
        {R"(<ROOT><PARENT name="My Computer"><drive name="/mnt"/></PARENT></ROOT>)", {"/mnt"}},
        {R"(<ROOT><PARENT name="/a"><folder name="x"/></PARENT>)", {}},
        {R"(<LIST><PARENT name="/a"><folder name="x"/></PARENT></LIST>)", {}},
    };
    // Element names are accepted in any case. A folder with no name and an unknown element are
    // dropped. Spaces around the parent name are trimmed before joining, and "/a/ " gives /a/x
    // with one slash. Drives keep their own name as path. An unclosed root, or a root not named
    // ROOT, gives no entries.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        QStringList paths;
        for (const FolderListEntry& entry : ReadFolderList(QString::fromUtf8(c.xml)).Entries)
            paths << entry.Path;
        EXPECT_EQ(paths, c.paths);
    }
}

} // namespace
} // namespace brv::test
