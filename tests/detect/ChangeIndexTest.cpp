/*
 * Tests BuildChangeIndex, which turns pending Folders and Files rows into a content index XML
 * document and a commit step. Each test seeds the fixture's database and media files, builds, and
 * reads the document through the test helpers (Elements, FileNamed, Attribute, StartTag, Content).
 * Most tests then apply the build through fx.Commit to see which flags are cleared and which rows
 * go. A build is not committed unless the test does so. That is how a failed send is modelled: the
 * next build describes the same rows again.
 */
#include "ChangeIndex.h"

#include "IndexFixture.h"
#include "pictures/ThumbnailStore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;
using test::Attribute;
using test::Content;
using test::Elements;
using test::FileNamed;
using test::FileNames;
using test::Key;
using test::Picture;
using test::StartTag;

namespace {

// gtest makes a new fixture object, and with it a new IndexFixture, for each test.
class ChangeIndexTest : public ::testing::Test {
protected:
    // Defaults to a pending-changes build with folder 0, as the tests use when no single folder is
    // meant. EXPECT_FALSE lets the test go on after a failed build, printing its Error, and the
    // build is returned either way.
    IndexBuild build(ChangeIndexMode mode = ChangeIndexMode::PendingChanges, qint32 folder = 0,
                     bool debug = false) {
        IndexBuild result = BuildChangeIndex(fx.Settings(debug), mode, folder);
        EXPECT_FALSE(result.failed()) << result.Error.toStdString();
        return result;
    }

    test::IndexFixture fx;
};

} // namespace

// b.mp3 is flagged Changed but also WizardChange, and the empty result shows such rows are not
// sent by a pending build.
TEST_F(ChangeIndexTest, NothingPendingSendsNothingAndLeavesTheIconFolderAlone) {
    const qint32 folder = fx.AddFolder("show");
    fx.AddFile(folder, "a.mp3");
    fx.AddFile(folder, "b.mp3", {{"Changed", 1}, {"WizardChange", 1}});
    // A stale file in the icon folder shows that a build with nothing to send leaves that folder
    // untouched.
    test::TestEnvironment::writeFile(fx.work.IconPath() + "/stamp_2_OLD.png", "left over");

    const IndexBuild built = build();
    EXPECT_TRUE(built.Xml.isEmpty());
    EXPECT_TRUE(built.Commit.isEmpty());
    EXPECT_EQ(fx.IconPathEntries(), QStringList{"stamp_2_OLD.png"});
    // A whole-folder build of a folder without files has nothing to send either.
    EXPECT_TRUE(build(ChangeIndexMode::OneFolder, fx.AddFolder("empty")).Xml.isEmpty());
}

// quiet.txt has no flags, so it is left out of the pending build, while folder one still goes with
// a.txt and b.txt sorted by name.
TEST_F(ChangeIndexTest, FoldersInKeyOrderWithTheirFilesByNameAndTheIconsInTheLast) {
    const qint32 one = fx.AddFolder("one");
    // The CRLF in Description becomes an escaped br tag and the one in InvitationMessage becomes
    // character entities, as the expected start tag shows. Turbo 0 is written as TURBO="False".
    fx.AddChannel(one, {{"Title", "T"},
                        {"Description", "d1\r\nd2"},
                        {"InvitationList", "a@x.com"},
                        {"InvitationMessage", "m1\r\nm2"},
                        {"Turbo", 0}});
    const qint32 two = fx.AddFolder("two");
    // Folder two has no channel row, so its USERNAME and USERKEY come from the UserKey of its file
    // row, bob. It also gets empty invitation and title attributes and no TURBO.
    const qint32 bob = fx.Insert("Users", {{"username", "bob"}});
    fx.AddFile(two, "c.doc", {{"New", 1}, {"UserKey", bob}});
    fx.AddFile(one, "b.txt", {{"New", 1}});
    fx.AddFile(one, "a.txt", {{"Changed", 1}});
    fx.AddFile(one, "quiet.txt");

    const QString xml = build().Xml;
    EXPECT_TRUE(
        xml.startsWith("<?xml version=\"1.0\"?>\r\n<BRVXML TITLE=\"BrisvaneXML\" "
                       "xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><HEADER USER=\"\" ACCOUNT=\"\" "
                       "DATE=\""));
    // The header's fixed attributes follow the DATE, whose value changes with each run, so they
    // are searched for rather than compared.
    EXPECT_NE(xml.indexOf("PURPOSE=\"CONTENTINDEX\" SOURCE=\"BRVDETECTOR\"/><TRANSMITTER VERSION=\"7.0\"/>"),
              -1);
    EXPECT_TRUE(xml.endsWith("</FOLDER></BRVXML>\r\n"));
    const QStringList folders = Elements(xml, "FOLDER");
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(StartTag(folders[0]), "<FOLDER ACTION=\"NONE\" KEY=\"" + Key(one) + "\" PATH=\"" +
                                        fx.FolderPath("one") +
                                        "\" USERNAME=\"alice\" USERKEY=\"1\" INVITELIST=\"a@x.com\" "
                                        "INVITESUBJECT=\"\" INVITEMESSAGE=\"m1&#13;&#10;m2\" TITLE=\"T\" "
                                        "DESCRIPTION=\"d1&lt;br/&gt;d2\" TURBO=\"False\">");
    // The user is the file row's.
    EXPECT_EQ(StartTag(folders[1]), "<FOLDER ACTION=\"NONE\" KEY=\"" + Key(two) + "\" PATH=\"" +
                                        fx.FolderPath("two") + "\" USERNAME=\"bob\" USERKEY=\"" + Key(bob) +
                                        "\" INVITELIST=\"\" INVITESUBJECT=\"\" INVITEMESSAGE=\"\" TITLE=\"\" "
                                        "DESCRIPTION=\"\">");
    EXPECT_EQ(FileNames(folders[0]), (QStringList{"a.txt", "b.txt"}));
    EXPECT_EQ(FileNames(folders[1]), QStringList{"c.doc"});
    // Icons appear only in the last folder, one per extension present (DOC, TXT), ordered by type.
    EXPECT_TRUE(Elements(folders[0], "ICON").isEmpty());
    const QStringList icons = Elements(folders[1], "ICON");
    ASSERT_EQ(icons.size(), 2);
    EXPECT_TRUE(icons[0].startsWith("<ICON TYPE=\"DOC\" INTERNAL=\"2\" dt:dt=\"bin.base64\">"));
    EXPECT_TRUE(icons[1].startsWith("<ICON TYPE=\"TXT\" INTERNAL=\"2\" dt:dt=\"bin.base64\">"));
    // After a build with content, no files remain in the icon folder.
    EXPECT_TRUE(fx.IconPathEntries().isEmpty());
}

// Rows with FolderKey 99 have no folder row, so they are not sent.
TEST_F(ChangeIndexTest, RowsOfAVanishedFolderAreLeftOutAndKeepTheirFlags) {
    const qint32 folder = fx.AddFolder("show");
    const qint32 kept = fx.AddFile(folder, "a.txt", {{"New", 1}});
    const qint32 orphan = fx.Insert("Files", {{"FolderKey", 99}, {"Filename", "o.txt"}, {"New", 1}});
    const qint32 orphanDeleted =
        fx.Insert("Files", {{"FolderKey", 99}, {"Filename", "p.txt"}, {"Deleted", 1}});

    const IndexBuild built = build();
    const QStringList folders = Elements(built.Xml, "FOLDER");
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(FileNames(folders[0]), QStringList{"a.txt"});
    // One ICON for the single TXT file sent.
    EXPECT_EQ(Elements(folders[0], "ICON").size(), 1);
    fx.Commit(built);
    // After commit only the sent row is cleared. The orphan stays New and the orphan flagged
    // Deleted is not removed.
    EXPECT_EQ(fx.FlagsOf(kept), FileFlags{});
    EXPECT_TRUE(fx.FlagsOf(orphan).New);
    EXPECT_TRUE(fx.Exists("Files", orphanDeleted));
}

// Each case is checked on its own. New wins over Changed and Deleted, Changed wins over Deleted,
// and Deleted wins over Renamed.
TEST_F(ChangeIndexTest, FileActionTakesNewAndChangedBeforeDeleted) {
    const qint32 folder = fx.AddFolder("show");
    const struct {
        const char* name;
        QVariantMap flags;
        bool onDisk;
        const char* action;
    } cases[] = {
        {"new-deleted.mp3", {{"New", 1}, {"Deleted", 1}}, true, "CREATE"},
        {"new-changed.mp3", {{"New", 1}, {"Changed", 1}}, true, "CREATE"},
        {"changed-deleted.mp3", {{"Changed", 1}, {"Deleted", 1}}, true, "MODIFY"},
        {"deleted.mp3", {{"Deleted", 1}}, true, "DELETE"},
        {"renamed-deleted.mp3", {{"Renamed", 1}, {"Deleted", 1}}, true, "DELETE"},
        {"renamed.mp3", {{"Renamed", 1}}, true, "RENAME"},
        {"vanished.mp3", {{"New", 1}, {"Changed", 1}}, false, "DELETE"},
    };
    // vanished.mp3 gets no content. Its expected DELETE shows that a row whose file is missing is
    // sent as deleted despite its New and Changed flags.
    for (const auto& c : cases)
        fx.AddFile(folder, c.name, c.flags, c.onDisk ? QByteArray("media") : QByteArray());
    const QString xml = build().Xml;
    for (const auto& c : cases)
        EXPECT_EQ(Attribute(FileNamed(xml, c.name), "ACTION"), c.action) << c.name;
}

TEST_F(ChangeIndexTest, FileElementsAndTheirPictures) {
    const qint32 folder = fx.AddFolder("show");
    // The sub-folder in the name becomes PATH="/LIVE", upper-cased with a leading slash. A deleted
    // file carries only ICONTYPE="0" after TOKEN, with no caption, title, date or size.
    const qint32 gone =
        fx.AddFile(folder, "Live/gone.mp3", {{"Deleted", 1}, {"Title", "Gone"}}, QByteArray());
    // In the expected CAPTION only the CRLF becomes an escaped br tag, while the lone LF is kept
    // as an entity. DATE is month/day/year, and the stored 05:06:07Z comes out as 15:06:07.
    // TokenMedia 1 gives TOKEN="YES", and VERSION is 1 while Sequence 4 appears nowhere.
    const qint32 fresh = fx.AddFile(folder, "fresh.mp3",
                                    {{"New", 1},
                                     {"Title", "Fresh"},
                                     {"Description", "a\r\nb\nc"},
                                     {"ModDateTime", "2026-03-04T05:06:07Z"},
                                     {"Size", 5},
                                     {"Sequence", 4},
                                     {"TokenMedia", 1}});
    // Cargo is written as LINK. With no date or size set, DATE and SIZE are present but empty.
    const qint32 linked =
        fx.AddFile(folder, "site.url", {{"Changed", 1}, {"Cargo", "http://s.com"}, {"Version", 7}});
    // A renamed picture carries its thumbnail as base64 content and ICONTYPE="3".
    const qint32 moved =
        fx.AddFile(folder, "Pics/moved.jpg", {{"Renamed", 1}, {"Title", "M"}}, Picture(100, 100, "JPG"));
    fx.AddFile(folder, "edited.jpg", {{"Changed", 1}}, Picture(300, 150, "JPG"));
    fx.AddFile(folder, "dropped.jpg", {{"Deleted", 1}}, Picture(100, 100, "JPG"));

    const QString xml = build().Xml;
    EXPECT_EQ(FileNamed(xml, "gone.mp3"),
              "<FILE ACTION=\"DELETE\" NAME=\"gone.mp3\" EXTENSION=\"MP3\" EXTKEY=\"" + Key(gone) +
                  "\" PATH=\"/LIVE\" TOKEN=\"NO\" ICONTYPE=\"0\"/>");
    EXPECT_EQ(FileNamed(xml, "fresh.mp3"),
              "<FILE ACTION=\"CREATE\" NAME=\"fresh.mp3\" EXTENSION=\"MP3\" EXTKEY=\"" + Key(fresh) +
                  "\" PATH=\"\" TOKEN=\"YES\" CAPTION=\"a&lt;br/&gt;b&#10;c\" TITLE=\"Fresh\" "
                  "DATE=\"03/04/2026 15:06:07\" SIZE=\"5\" VERSION=\"1\" ICONTYPE=\"2\"/>");
    EXPECT_EQ(
        FileNamed(xml, "site.url"),
        "<FILE ACTION=\"MODIFY\" NAME=\"site.url\" EXTENSION=\"URL\" EXTKEY=\"" + Key(linked) +
            "\" PATH=\"\" TOKEN=\"NO\" CAPTION=\"\" LINK=\"http://s.com\" TITLE=\"\" DATE=\"\" SIZE=\"\" "
            "VERSION=\"7\" ICONTYPE=\"2\"/>");
    const QString movedFile = FileNamed(xml, "moved.jpg");
    EXPECT_EQ(StartTag(movedFile), "<FILE ACTION=\"RENAME\" NAME=\"moved.jpg\" EXTENSION=\"JPG\" EXTKEY=\"" +
                                       Key(moved) +
                                       "\" PATH=\"/PICS\" TOKEN=\"NO\" dt:dt=\"bin.base64\" ICONTYPE=\"3\">");
    // Both the 100x100 and the 300x150 pictures come out as 75x75 thumbnails, the size given to
    // the store in other tests.
    EXPECT_EQ(QImage::fromData(Content(movedFile), "JPG").size(), QSize(75, 75));
    EXPECT_EQ(QImage::fromData(Content(FileNamed(xml, "edited.jpg")), "JPG").size(), QSize(75, 75));
    // A deleted picture gets no thumbnail and ICONTYPE="0".
    EXPECT_TRUE(FileNamed(xml, "dropped.jpg").endsWith("TOKEN=\"NO\" ICONTYPE=\"0\"/>"));
}

// With thumbnails made beside the events, a folder whose pictures are still being made is left out with its
// flags, whole, while the other folders go; once its pictures are made it goes with them.
TEST_F(ChangeIndexTest, FolderWhosePicturesAreStillMadeWaitsWithItsFlagsAndTheOthersGo) {
    const qint32 pictures = fx.AddFolder("pictures");
    const qint32 shot = fx.AddFile(pictures, "shot.jpg", {{"New", 1}}, Picture(300, 200, "JPG"));
    fx.AddFile(pictures, "notes.txt", {{"New", 1}});
    const qint32 other = fx.AddFolder("other");
    const qint32 song = fx.AddFile(other, "song.mp3", {{"New", 1}});
    // Both modes hold back the pictures folder. The one-folder build then sends nothing, while the
    // pending build still sends song.mp3 from the other folder.
    const struct {
        ChangeIndexMode Mode;
        qint32 Folder;
        QStringList Sent;
    } cases[] = {
        {ChangeIndexMode::OneFolder, pictures, {}},
        {ChangeIndexMode::PendingChanges, 0, {"song.mp3"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(int(test.Mode));
        // A new store per case, writing 75-pixel thumbnails to the icon folder. Its made signal is
        // counted to know when a picture is ready.
        ThumbnailStore store(fx.work.IconPath(), 75);
        int made = 0;
        QObject::connect(&store, &ThumbnailStore::made, [&] { ++made; });
        IndexBuildSettings settings = fx.Settings();
        settings.Thumbnails = &store;
        const IndexBuild waiting = BuildChangeIndex(settings, test.Mode, test.Folder);
        EXPECT_EQ(waiting.AwaitingPictures, QList<qint32>{pictures});
        EXPECT_EQ(FileNames(waiting.Xml), test.Sent);
        // Committing the waiting build leaves the held-back shot.jpg flagged New, so it is sent
        // later.
        fx.Commit(waiting);
        EXPECT_TRUE(fx.FlagsOf(shot).New);

        // qWaitFor runs the event loop while waiting, up to 10 seconds, so the store's work and
        // signal can be delivered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return made > 0; }, 10000));
        // The second build is not committed, which is why each case can start again from the same
        // flags on the pictures folder.
        const IndexBuild sent = BuildChangeIndex(settings, test.Mode, test.Folder);
        EXPECT_TRUE(sent.AwaitingPictures.isEmpty());
        EXPECT_EQ(FileNames(sent.Xml), (QStringList{"notes.txt", "shot.jpg"}));
        EXPECT_EQ(Attribute(FileNamed(sent.Xml, "shot.jpg"), "ICONTYPE"), "3");
    }
    // Cleared by committing the pending case's first build, which sent song.mp3.
    EXPECT_FALSE(fx.FlagsOf(song).New);
}

// A one-folder build sends every row, flagged or not, including one marked WizardChange that a
// pending build would skip.
TEST_F(ChangeIndexTest, WholeFolderSendsEveryRowAndSettlesWizardRowsToo) {
    const qint32 folder = fx.AddFolder("show", {{"New", 1}});
    const qint32 quiet = fx.AddFile(folder, "a.mp3");
    const qint32 edited = fx.AddFile(folder, "b.mp3", {{"Changed", 1}, {"WizardChange", 1}});
    const qint32 removed = fx.AddFile(folder, "c.mp3", {{"Deleted", 1}}, QByteArray());
    const qint32 other = fx.AddFolder("other");
    const qint32 elsewhere = fx.AddFile(other, "d.mp3", {{"New", 1}});

    const IndexBuild built = build(ChangeIndexMode::OneFolder, folder);
    EXPECT_EQ(FileNames(built.Xml), (QStringList{"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(Attribute(FileNamed(built.Xml, "a.mp3"), "ACTION"), "NONE");
    EXPECT_EQ(Attribute(FileNamed(built.Xml, "b.mp3"), "ACTION"), "MODIFY");
    fx.Commit(built);
    EXPECT_EQ(fx.FlagsOf(quiet), FileFlags{});
    // Of b.mp3's flags, only the last field of FileFlags is still set after commit.
    EXPECT_EQ(fx.FlagsOf(edited), (FileFlags{false, false, false, false, true}));
    EXPECT_FALSE(fx.Exists("Files", removed));
    EXPECT_FALSE(IsFlagSet(fx.Value("Folders", "New", folder)));
    EXPECT_TRUE(fx.FlagsOf(elsewhere).New);
}

TEST_F(ChangeIndexTest, UndeliveredChangesStayAndDeliveredOnesSettleUnlessChangedSince) {
    const qint32 one = fx.AddFolder("one", {{"New", 1}});
    const qint32 two = fx.AddFolder("two", {{"Deleted", 1}});
    const qint32 added = fx.AddFile(one, "added.mp3", {{"New", 1}, {"Version", 1}});
    const qint32 again = fx.AddFile(one, "again.mp3", {{"Changed", 1}, {"Version", 2}});
    const qint32 removed = fx.AddFile(one, "removed.mp3", {{"Deleted", 1}}, QByteArray());
    const qint32 revived = fx.AddFile(one, "revived.mp3", {{"Deleted", 1}}, QByteArray());
    // wizard.mp3 is left out of the pending document and, being unsent, survives the commit below.
    const qint32 wizard = fx.AddFile(one, "wizard.mp3", {{"Deleted", 1}, {"WizardChange", 1}}, QByteArray());
    const qint32 last = fx.AddFile(two, "last.mp3", {{"Deleted", 1}}, QByteArray());

    const IndexBuild built = build();
    // Folder one's files by name come first, then the deleted folder two's last.mp3.
    EXPECT_EQ(FileNames(built.Xml),
              (QStringList{"added.mp3", "again.mp3", "removed.mp3", "revived.mp3", "last.mp3"}));
    // The send failed: nothing is consumed, and the next build describes it all again.
    EXPECT_EQ(build().Xml, built.Xml);
    EXPECT_TRUE(fx.FlagsOf(added).New);
    for (const qint32 row : {removed, revived, wizard, last})
        EXPECT_TRUE(fx.Exists("Files", row));
    EXPECT_TRUE(IsFlagSet(fx.Value("Folders", "New", one)));
    EXPECT_TRUE(fx.Exists("Folders", two));

    // Recorded while the document was on the wire.
    fx.db->exec("update files set [version]=3 where [key]=?", {again});
    // revived.mp3 is no longer deleted when the commit runs, so its row is kept and stays New.
    fx.db->exec("update files set [deleted]=0, [new]=1, [version]=1 where [key]=?", {revived});
    const qint32 later = fx.AddFile(one, "later.mp3", {{"New", 1}});
    fx.Commit(built);

    EXPECT_EQ(fx.FlagsOf(added), FileFlags{});
    EXPECT_TRUE(fx.FlagsOf(again).Changed);
    EXPECT_FALSE(fx.Exists("Files", removed));
    EXPECT_TRUE(fx.FlagsOf(revived).New);
    EXPECT_TRUE(fx.Exists("Files", wizard));
    EXPECT_TRUE(fx.FlagsOf(later).New);
    // Folder two was flagged Deleted, and the commit removes it together with its last file row.
    EXPECT_FALSE(fx.Exists("Files", last));
    EXPECT_FALSE(fx.Exists("Folders", two));
    EXPECT_FALSE(IsFlagSet(fx.Value("Folders", "New", one)));
    // The next build holds exactly the rows changed or added since the sent document, sorted by
    // name.
    EXPECT_EQ(FileNames(build().Xml), (QStringList{"again.mp3", "later.mp3", "revived.mp3"}));
}

// With debug set, the built document is also written as debug.xml in the work folder's misc path,
// matching the returned Xml.
TEST_F(ChangeIndexTest, DebugBuildKeepsTheDocument) {
    const qint32 folder = fx.AddFolder("show");
    fx.AddFile(folder, "a.mp3", {{"New", 1}});
    const QString xml = build(ChangeIndexMode::PendingChanges, 0, true).Xml;
    QFile saved(fx.work.MiscPath() + "/debug.xml");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), xml);
}
