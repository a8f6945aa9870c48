/*
 * Tests BuildContentIndex, which turns one folder's rows in the fixture database plus the channel
 * wizard values into an XML document, and the commit that settles database flags afterwards. Tests
 * pick elements out of the Xml with the IndexFixture helpers and compare tags or single
 * attributes. Building alone must leave the database as it was; only fx.Commit(built) applies a
 * result, so a test may build repeatedly and commits only where it stands for delivery.
 */
#include "IndexFixture.h"
#include "index/BRV_ContentIndex.h"

#include <QBuffer>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QImage>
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

class ContentIndexTest : public ::testing::Test {
protected:
    // Any build error fails the calling test, yet the result is still returned so later checks
    // run; debug goes into the settings and makes the build save its document.
    IndexBuild build(qint32 folder, WizardIndexMode mode = WizardIndexMode::Channel, bool debug = false) {
        IndexBuild result = BuildContentIndex(fx.Settings(debug), channel, folder, mode);
        EXPECT_FALSE(result.failed()) << result.Error.toStdString();
        return result;
    }

    test::IndexFixture fx;
    // Default wizard values; tests set TokenPath, TokenType or WebItems on it before building.
    ChannelWizardValues channel;
};

} // namespace

// The folder is stripped only as a whole, case-sensitive leading segment: /MEDIA2/X keeps its
// prefix because no slash follows, /media/live is untouched, and a trailing slash on the folder is
// ignored.
TEST(RelativeToFolderTest, StripsOnlyTheWholeLeadingFolder) {
    const struct {
        const char* folder;
        const char* path;
        const char* relative;
    } cases[] = {
        {"/MEDIA", "/MEDIA", ""},
        {"/MEDIA", "/MEDIA/LIVE", "/LIVE"},
        {"/MEDIA/", "/MEDIA/LIVE/2006", "/LIVE/2006"},
        {"/MEDIA", "/MEDIA2/X", "/MEDIA2/X"},
        {"/MEDIA", "/OTHER", "/OTHER"},
        {"/MEDIA", "/X/MEDIA/Y", "/X/MEDIA/Y"},
        {"/MEDIA", "/media/live", "/media/live"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RelativeToFolder(c.folder, c.path), c.relative) << c.folder << " " << c.path;
}

TEST_F(ContentIndexTest, EnvelopeHeaderAndTheFolderOfAChannel) {
    const qint32 folder = fx.AddFolder("show");
    fx.AddChannel(folder, {{"Title", "My <Show>"},
                           {"Description", "one\r\ntwo\nthree"},
                           {"InvitationList", "a@x.com;b@x.com"},
                           {"InvitationSubject", "Hi & welcome"},
                           {"InvitationMessage", "line1\r\nline2"},
                           {"Turbo", 1}});
    channel.TokenPath = "  http://x.com/y.jpg ";
    channel.TokenType = TokenType::TokenImageURL;
    // The date is read on both sides of the build, so a build that crosses midnight still matches
    // one of them.
    const QString before = QDate::currentDate().toString("MMddyyyy");
    const QString xml = build(folder).Xml;
    const QString after = QDate::currentDate().toString("MMddyyyy");

    const QString head = "<?xml version=\"1.0\"?>\r\n<BRVXML TITLE=\"BrisvaneXML\" "
                         "xmlns:dt=\"urn:schemas-microsoft-com:datatypes\"><HEADER USER=\"\" ACCOUNT=\"\" "
                         "DATE=\"%1\" PURPOSE=\"CONTENTINDEX\" SOURCE=\"BRVWIZARD\"/><TRANSMITTER "
                         "VERSION=\"7.0\"/><FOLDER ";
    EXPECT_TRUE(xml.startsWith(QString(head).arg(before)) || xml.startsWith(QString(head).arg(after)))
        << xml.toStdString();
    // Traced from the inputs: & becomes &amp;, < and > become entities, CRLF becomes an escaped
    // <br/>, and a lone LF becomes &#10;. Turbo 1 gives True, and TOKENPATH is trimmed while the
    // TOKEN element keeps the spaces.
    EXPECT_EQ(
        StartTag(Elements(xml, "FOLDER").value(0)),
        "<FOLDER ACTION=\"NONE\" KEY=\"" + Key(folder) + "\" PATH=\"" + fx.FolderPath("show") +
            "\" USERNAME=\"alice\" USERKEY=\"1\" INVITELIST=\"a@x.com;b@x.com\" INVITESUBJECT=\"Hi &amp; "
            "welcome\" INVITEMESSAGE=\"line1&lt;br/&gt;line2\" TITLE=\"My &lt;Show&gt;\" "
            "DESCRIPTION=\"one&lt;br/&gt;two&#10;three\" TURBO=\"True\" TOKENPATH=\"http://x.com/y.jpg\" "
            "TOKENTYPE=\"2\">");
    EXPECT_TRUE(xml.endsWith("<TOKEN TYPE=\"2\" PATH=\"  http://x.com/y.jpg \"/></FOLDER></BRVXML>\r\n"))
        << xml.toStdString();
}

TEST_F(ContentIndexTest, FolderActionFollowsModeAndFlags) {
    // Deleted wins over New, New alone gives CREATE, New 0 with a changed channel gives MODIFY, a
    // null Changed gives NONE, and FileDetails mode gives NONE even for a new, deleted folder.
    const struct {
        const char* name;
        WizardIndexMode mode;
        QVariantMap folder;
        QVariant channelChanged; // invalid: no Channels row
        const char* action;
    } cases[] = {
        {"plain", WizardIndexMode::Channel, {}, {}, "NONE"},
        {"gone", WizardIndexMode::Channel, {{"New", 1}, {"Deleted", 1}}, 1, "DELETE"},
        {"fresh", WizardIndexMode::Channel, {{"New", 1}}, 1, "CREATE"},
        {"edited", WizardIndexMode::Channel, {{"New", 0}}, 1, "MODIFY"},
        {"nullchanged", WizardIndexMode::Channel, {}, QVariant(QMetaType::fromType<int>()), "NONE"},
        {"details", WizardIndexMode::FileDetails, {{"New", 1}, {"Deleted", 1}}, 1, "NONE"},
    };
    for (const auto& c : cases) {
        const qint32 folder = fx.AddFolder(c.name, c.folder);
        if (c.channelChanged.isValid())
            fx.AddChannel(folder, {{"Changed", c.channelChanged}, {"Turbo", 0}});
        const IndexBuild built = build(folder, c.mode);
        const QString tag = StartTag(Elements(built.Xml, "FOLDER").value(0));
        EXPECT_EQ(Attribute(tag, "ACTION"), c.action) << c.name;
        // TURBO is written only when a Channels row exists, here False because Turbo is 0.
        EXPECT_EQ(Attribute(tag, "TURBO"), c.channelChanged.isValid() ? "False" : QString()) << c.name;
        // Committing clears the folder's New flag in both modes.
        fx.Commit(built);
        EXPECT_FALSE(IsFlagSet(fx.Value("Folders", "New", folder))) << c.name;
    }
    // A folder without a channel: every channel text empty, no TURBO, an empty TOKEN.
    const QString xml = build(1).Xml;
    // Key 1 is the plain folder, added first and never given a channel.
    EXPECT_EQ(StartTag(Elements(xml, "FOLDER").value(0)),
              "<FOLDER ACTION=\"NONE\" KEY=\"1\" PATH=\"" + fx.FolderPath("plain") +
                  "\" USERNAME=\"alice\" USERKEY=\"1\" INVITELIST=\"\" INVITESUBJECT=\"\" INVITEMESSAGE=\"\" "
                  "TITLE=\"\" DESCRIPTION=\"\" TOKENPATH=\"\" TOKENTYPE=\"0\">");
    EXPECT_EQ(Elements(xml, "TOKEN"), QStringList{"<TOKEN TYPE=\"0\" PATH=\"\"/>"});
}

// Deleted comes first, so both.mp3 is DELETE; New beats Changed and Changed beats Renamed.
// gone.mp3 has only New yet is expected as DELETE; it differs from new.mp3 by the null QByteArray
// passed to AddFile.
TEST_F(ContentIndexTest, FileActionTakesDeletedFirst) {
    const qint32 folder = fx.AddFolder("show");
    fx.AddFile(folder, "gone.mp3", {{"New", 1}}, QByteArray());
    fx.AddFile(folder, "both.mp3", {{"New", 1}, {"Deleted", 1}});
    fx.AddFile(folder, "new.mp3", {{"New", 1}, {"Changed", 1}});
    fx.AddFile(folder, "changed.mp3", {{"Changed", 1}, {"Renamed", 1}});
    fx.AddFile(folder, "renamed.mp3", {{"Renamed", 1}});
    fx.AddFile(folder, "same.mp3", {{"New", 0}});
    const QString xml = build(folder).Xml;
    const QMap<QString, QString> expected = {{"gone.mp3", "DELETE"},    {"both.mp3", "DELETE"},
                                             {"new.mp3", "CREATE"},     {"changed.mp3", "MODIFY"},
                                             {"renamed.mp3", "RENAME"}, {"same.mp3", "NONE"}};
    // Every row, NONE ones included, becomes a FILE element.
    ASSERT_EQ(Elements(xml, "FILE").size(), expected.size());
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(Attribute(FileNamed(xml, it.key()), "ACTION"), it.value()) << it.key().toStdString();
}

// The changed files come before the unflagged a.mp3 and z.mp3. Unflagged files carry only ACTION,
// NAME, PATH, EXTKEY, TOKEN, SEQUENCE and ICONTYPE; changed ones get every attribute, with empty
// text for missing values and VERSION 1 when none is stored.
TEST_F(ContentIndexTest, FileElementsInQueryOrderWithTheirDefaults) {
    const qint32 folder = fx.AddFolder("show");
    const qint32 a = fx.AddFile(folder, "a.mp3", {{"ModDateTime", "2025-01-01T00:00:00Z"}, {"Sequence", 1}});
    const qint32 b = fx.AddFile(folder, "Live/b.mp3",
                                {{"Changed", 1},
                                 {"Title", "B side"},
                                 {"Description", "x\r\ny\nz"},
                                 {"Cargo", "http://c.com/?a=1&b=2"},
                                 {"ModDateTime", "2026-03-04T05:06:07Z"},
                                 {"Size", 1234},
                                 {"Version", 3},
                                 {"Sequence", 5},
                                 {"TokenMedia", 1}});
    const qint32 readme = fx.AddFile(folder, "Live/Deep/README", {{"Changed", 1}, {"Sequence", 1}});
    const qint32 last = fx.AddFile(folder, "z.mp3", {{"TokenMedia", 0}});

    const QStringList files = Elements(build(folder).Xml, "FILE");
    const QString k = "\" EXTKEY=\"";
    // PATH is the upper-cased subfolder, empty at top level; TokenMedia 1 gives TOKEN YES, Cargo
    // becomes LINK, and the stored 2026-03-04T05:06:07Z is expected as 03/04/2026 15:06:07.
    EXPECT_EQ(files,
              (QStringList{
                  "<FILE ACTION=\"MODIFY\" NAME=\"b.mp3\" PATH=\"/LIVE" + k + Key(b) +
                      "\" TOKEN=\"YES\" SEQUENCE=\"5\" CAPTION=\"x&lt;br/&gt;y&#10;z\" "
                      "LINK=\"http://c.com/?a=1&amp;b=2\" TITLE=\"B side\" DATE=\"03/04/2026 15:06:07\" "
                      "EXTENSION=\"MP3\" SIZE=\"1234\" VERSION=\"3\" ICONTYPE=\"0\"/>",
                  "<FILE ACTION=\"MODIFY\" NAME=\"README\" PATH=\"/LIVE/DEEP" + k + Key(readme) +
                      "\" TOKEN=\"NO\" SEQUENCE=\"1\" CAPTION=\"\" TITLE=\"\" DATE=\"\" EXTENSION=\"\" "
                      "SIZE=\"\" VERSION=\"1\" ICONTYPE=\"0\"/>",
                  "<FILE ACTION=\"NONE\" NAME=\"a.mp3\" PATH=\"" + k + Key(a) +
                      "\" TOKEN=\"NO\" SEQUENCE=\"1\" ICONTYPE=\"0\"/>",
                  "<FILE ACTION=\"NONE\" NAME=\"z.mp3\" PATH=\"" + k + Key(last) +
                      "\" TOKEN=\"NO\" SEQUENCE=\"0\" ICONTYPE=\"0\"/>",
              }));
}

// New and renamed pictures carry a base64 thumbnail with ICONTYPE 3, a changed one carries
// neither, and unreadable pictures and other files get ICONTYPE 2 plus a shared ICON element per
// upper-cased extension.
TEST_F(ContentIndexTest, ThumbnailsAndTypeIconsBecomeContentAndIconElements) {
    const qint32 folder = fx.AddFolder("show");
    fx.AddFile(folder, "pic.jpg", {{"New", 1}}, Picture(150, 100, "JPG"));
    fx.AddFile(folder, "moved.jpg", {{"Renamed", 1}}, Picture(100, 150, "JPG"));
    fx.AddFile(folder, "edited.jpg", {{"Changed", 1}}, Picture(100, 100, "JPG"));
    fx.AddFile(folder, "broken.jpg", {{"New", 1}}, "not a picture");
    fx.AddFile(folder, "notes.txt", {{"New", 1}});
    fx.AddFile(folder, "Sub/more.txt", {{"New", 1}});
    fx.AddFile(folder, "song.mp3", {{"Renamed", 1}});
    fx.AddFile(folder, "table.my_data", {{"Changed", 1}, {"Renamed", 1}});
    const QString xml = build(folder).Xml;

    for (const char* name : {"pic.jpg", "moved.jpg"}) {
        const QString file = FileNamed(xml, name);
        EXPECT_TRUE(StartTag(file).endsWith("dt:dt=\"bin.base64\" ICONTYPE=\"3\">")) << name;
        const QImage thumbnail = QImage::fromData(Content(file), "JPG");
        // Both 150x100 and 100x150 sources come out 75x75, so the thumbnail is square whatever the
        // source's shape.
        EXPECT_EQ(thumbnail.size(), QSize(75, 75)) << name;
    }
    EXPECT_EQ(Attribute(FileNamed(xml, "moved.jpg"), "CAPTION"), QString());
    EXPECT_TRUE(FileNamed(xml, "edited.jpg").endsWith("ICONTYPE=\"0\"/>"));
    // A picture that cannot be read is shown by its type, as a file that is no picture.
    for (const char* name : {"broken.jpg", "notes.txt", "more.txt", "song.mp3", "table.my_data"})
        EXPECT_TRUE(FileNamed(xml, name).endsWith("ICONTYPE=\"2\"/>")) << name;

    // Four icons, ordered by type name, with one TXT icon serving both text files.
    const QStringList icons = Elements(xml, "ICON");
    ASSERT_EQ(icons.size(), 4);
    EXPECT_TRUE(icons[0].startsWith("<ICON TYPE=\"JPG\" INTERNAL=\"2\" dt:dt=\"bin.base64\">"));
    EXPECT_TRUE(icons[1].startsWith("<ICON TYPE=\"MP3\" INTERNAL=\"2\" dt:dt=\"bin.base64\">"));
    EXPECT_TRUE(icons[2].startsWith("<ICON TYPE=\"MY_DATA\" INTERNAL=\"2\" dt:dt=\"bin.base64\">"));
    EXPECT_TRUE(icons[3].startsWith("<ICON TYPE=\"TXT\" INTERNAL=\"2\" dt:dt=\"bin.base64\">"));
    EXPECT_EQ(QImage::fromData(Content(icons[3]), "PNG").size(), QSize(32, 32));
    // Order in the document: files, then icons, then the token.
    EXPECT_GT(xml.indexOf("<ICON "), xml.lastIndexOf("<FILE "));
    EXPECT_GT(xml.indexOf("<TOKEN "), xml.lastIndexOf("<ICON "));
    EXPECT_TRUE(fx.IconPathEntries().isEmpty()) << fx.IconPathEntries().join(' ').toStdString();
}

// Forty pictures are checked against MakeThumbnail run one at a time on the same path, so a
// parallel build that paired a result with the wrong file would show.
TEST_F(ContentIndexTest, ThumbnailsMadeOnEveryCoreAreThoseMadeOneByOneInTheirPlaces) {
    const qint32 folder = fx.AddFolder("show");
    QMap<QString, bool> wanted; // by file name: whether the file is sent with its picture
    for (int i = 0; i < 40; ++i) {
        // Every picture differs in size and colour, so one in another's place shows.
        QImage image(200 + 37 * i, 500 - 7 * i, QImage::Format_RGB32);
        // Hue i*9 runs 0 to 351, and sizes run from 200x500 at i = 0 to 1643x227 at i = 39.
        image.fill(QColor::fromHsv(i * 9, 200, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, i % 3 == 0 ? "PNG" : "JPG");
        const QString name = QStringLiteral("p%1.%2").arg(i).arg(i % 3 == 0 ? "png" : "jpg");
        // Every fifth picture (i = 4, 9, ...) is only Changed and so expected without content; the
        // rest are Renamed.
        const char* flag = i % 5 == 4 ? "Changed" : "Renamed";
        // Sequence i*7 % 13 scatters the order: 0 for i = 0 and 13, 7 for i = 1, 1 for i = 2.
        fx.AddFile(folder, name, {{"Sequence", i * 7 % 13}, {flag, 1}}, bytes);
        wanted[name] = i % 5 != 4;
    }
    fx.AddFile(folder, "notes.txt", {{"New", 1}});
    fx.AddFile(folder, "empty.jpg", {{"New", 1}}, "");
    fx.AddFile(folder, "broken.jpg", {{"New", 1}}, "not a picture");
    fx.AddFile(folder, "gone.jpg", {{"New", 1}}, QByteArray());
    for (const char* name : {"notes.txt", "empty.jpg", "broken.jpg", "gone.jpg"})
        wanted[name] = true;

    const QString xml = build(folder).Xml;
    const QStringList files = Elements(xml, "FILE");
    ASSERT_EQ(files.size(), wanted.size());
    const QString scratch = fx.env.path("scratch");
    ASSERT_TRUE(QDir().mkpath(scratch));
    for (const QString& file : files) {
        const QString name = Attribute(file, "NAME");
        PictureKind kind = PictureKind::None;
        // MakeThumbnail also fills kind, whose number ICONTYPE must show; unwanted files expect no
        // content and PictureKind::None.
        const QByteArray expected = wanted.value(name)
                                        ? MakeThumbnail(scratch, fx.FolderPath("show") + "/" + name, 75, kind)
                                        : QByteArray();
        EXPECT_EQ(Attribute(file, "ICONTYPE"), QString::number(qint32(kind))) << name.toStdString();
        EXPECT_EQ(Content(file), expected) << name.toStdString();
    }
    EXPECT_EQ(Elements(xml, "ICON").size(), 2);
    // However the work is spread over the cores, the document is the same.
    EXPECT_EQ(build(folder).Xml, xml);
    EXPECT_TRUE(fx.IconPathEntries().isEmpty()) << fx.IconPathEntries().join(' ').toStdString();
}

TEST_F(ContentIndexTest, WebItemsFollowTheFilesInTheirOrder) {
    const qint32 folder = fx.AddFolder("show");
    fx.AddFile(folder, "a.txt", {{"New", 1}});
    // Fields in order: key, title, description, link, sequence, type, and the token flag that
    // gives TOKEN YES or NO.
    channel.WebItems = {{7, "Site", "a\r\nb", "http://w.com", 2, 1, false}, {8, "", "", "", 0, 0, true}};
    const QString xml = build(folder).Xml;
    EXPECT_EQ(
        Elements(xml, "WEBITEM"),
        (QStringList{"<WEBITEM KEY=\"7\" TITLE=\"Site\" DESCRIPTION=\"a&lt;br/&gt;b\" LINK=\"http://w.com\" "
                     "SEQUENCE=\"2\" TYPE=\"1\" TOKEN=\"NO\"/>",
                     "<WEBITEM KEY=\"8\" TITLE=\"\" DESCRIPTION=\"\" LINK=\"\" SEQUENCE=\"0\" TYPE=\"0\" "
                     "TOKEN=\"YES\"/>"}));
    // Web items sit between the last file and the first icon.
    EXPECT_GT(xml.indexOf("<WEBITEM "), xml.lastIndexOf("<FILE "));
    EXPECT_GT(xml.indexOf("<ICON "), xml.lastIndexOf("<WEBITEM "));
}

TEST_F(ContentIndexTest, RepresentativeImageIsSentScaledAndOnlyTheSystemCopyIsRemoved) {
    const qint32 folder = fx.AddFolder("show");
    const QString wide = fx.env.path("user/wide.png");
    const QString narrow = fx.env.path("user/narrow.png");
    // The user's own image may even carry the name of the system's scaled copies.
    const QString lookalike = fx.work.MiscPath() + "/token_compress_mine.png";
    test::TestEnvironment::writeFile(wide, Picture(600, 300, "PNG"));
    test::TestEnvironment::writeFile(narrow, Picture(250, 400, "PNG"));
    test::TestEnvironment::writeFile(lookalike, Picture(100, 100, "PNG"));
    // Traced: 600x300 is sent as 250x125 with its shape kept, 250x400 and 100x100 go out as their
    // own bytes, and a missing file or another token type sends no content.
    const struct {
        TokenType type;
        QString path;
        QSize sent; // empty: no content
    } cases[] = {
        {TokenType::TokenImageFile, wide, {250, 125}},
        {TokenType::TokenImageFile, narrow, {250, 400}},
        {TokenType::TokenImageFile, lookalike, {100, 100}},
        {TokenType::TokenImageFile, fx.env.path("user/missing.png"), {}},
        {TokenType::TokenImageURL, wide, {}},
        {TokenType::TokenMediaItem, narrow, {}},
    };
    for (const auto& c : cases) {
        channel.TokenType = c.type;
        channel.TokenPath = c.path;
        const QString token = Elements(build(folder).Xml, "TOKEN").value(0);
        const QString tag = "<TOKEN TYPE=\"" + Key(qint32(c.type)) + "\" PATH=\"" + c.path + "\"";
        if (c.sent.isEmpty()) {
            EXPECT_EQ(token, tag + "/>");
            continue;
        }
        EXPECT_EQ(StartTag(token), tag + " dt:dt=\"bin.base64\">");
        EXPECT_EQ(QImage::fromData(Content(token), "PNG").size(), c.sent) << c.path.toStdString();
        // Only the scaled image differs from the file on disk; the others must match byte for
        // byte.
        if (c.path != wide) {
            QFile original(c.path);
            ASSERT_TRUE(original.open(QIODevice::ReadOnly));
            EXPECT_EQ(Content(token), original.readAll());
        }
    }
    // Every user image survives, even the lookalike inside MiscPath, and no token_compress_ copy
    // of wide.png is left behind.
    EXPECT_TRUE(QFile::exists(wide));
    EXPECT_TRUE(QFile::exists(narrow));
    EXPECT_TRUE(QFile::exists(lookalike));
    EXPECT_FALSE(QFile::exists(fx.work.MiscPath() + "/token_compress_wide.png"));
}

TEST_F(ContentIndexTest, DebugBuildKeepsTheDocument) {
    const qint32 folder = fx.AddFolder("show");
    fx.AddFile(folder, "a.mp3", {{"New", 1}});
    const QString debugFile = fx.work.MiscPath() + "/debug.xml";
    // A normal build writes no debug.xml; the debug build then writes exactly the returned XML
    // there.
    build(folder);
    EXPECT_FALSE(QFile::exists(debugFile));
    const QString xml = build(folder, WizardIndexMode::Channel, true).Xml;
    QFile saved(debugFile);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), xml);
}

TEST_F(ContentIndexTest, UnknownFolderGivesHeaderAndTransmitterOnly) {
    fx.AddFolder("show");
    // A key with no folder row still gives the envelope with header and transmitter, and nothing
    // to commit.
    const IndexBuild built = build(99);
    EXPECT_TRUE(built.Xml.endsWith("<TRANSMITTER VERSION=\"7.0\"/></BRVXML>\r\n")) << built.Xml.toStdString();
    EXPECT_TRUE(built.Commit.isEmpty());
}

TEST_F(ContentIndexTest, FlagsAreSettledOnlyAfterDeliveryAndOnlyForUnchangedDescribedRows) {
    const qint32 folder = fx.AddFolder("show", {{"New", 1}});
    fx.AddChannel(folder, {{"Changed", 1}});
    const qint32 added = fx.AddFile(folder, "added.mp3", {{"New", 1}, {"Version", 1}});
    const qint32 edited = fx.AddFile(folder, "edited.mp3", {{"Changed", 1}, {"WizardChange", 1}});
    const qint32 removed = fx.AddFile(folder, "removed.mp3", {{"Deleted", 1}}, QByteArray());
    const qint32 revived = fx.AddFile(folder, "revived.mp3", {{"Deleted", 1}});
    const qint32 renamed = fx.AddFile(folder, "renamed.mp3", {{"Renamed", 1}});
    const qint32 again = fx.AddFile(folder, "again.mp3", {{"Changed", 1}, {"Version", 2}});
    const qint32 other = fx.AddFolder("other", {{"New", 1}, {"Deleted", 1}});
    const qint32 otherNew = fx.AddFile(other, "o.mp3", {{"New", 1}, {"WizardChange", 1}});
    const qint32 otherDeleted = fx.AddFile(other, "p.mp3", {{"Deleted", 1}});

    const IndexBuild built = build(folder);
    // Not delivered: nothing is consumed, and the next build describes the same.
    EXPECT_EQ(build(folder).Xml, built.Xml);
    EXPECT_TRUE(fx.FlagsOf(added).New);
    EXPECT_TRUE(fx.FlagsOf(edited).WizardChange);
    EXPECT_TRUE(fx.Exists("Files", removed));
    EXPECT_TRUE(IsFlagSet(fx.Value("Folders", "New", folder)));
    EXPECT_TRUE(IsFlagSet(fx.Value("Channels", "Changed", 1)));

    // Recorded while the document was on the wire.
    fx.db->exec("update files set [deleted]=0, [new]=1, [version]=1 where [key]=?", {revived});
    fx.db->exec("update files set [version]=3 where [key]=?", {again});
    fx.db->exec("update files set [path]=? where [key]=?",
                {fx.FolderPath("show") + "/renamed-twice.mp3", renamed});
    fx.Commit(built);

    // Rows still as described lose their flags, and the Deleted row is removed.
    EXPECT_EQ(fx.FlagsOf(added), FileFlags{});
    EXPECT_EQ(fx.FlagsOf(edited), FileFlags{});
    EXPECT_FALSE(fx.Exists("Files", removed));
    // revived was un-deleted and flagged New, again moved from version 2 to 3, and renamed got a
    // new path, so each keeps its flag.
    EXPECT_TRUE(fx.Exists("Files", revived));
    EXPECT_TRUE(fx.FlagsOf(revived).New);
    EXPECT_TRUE(fx.FlagsOf(again).Changed);
    EXPECT_TRUE(fx.FlagsOf(renamed).Renamed);
    EXPECT_FALSE(IsFlagSet(fx.Value("Folders", "New", folder)));
    EXPECT_FALSE(IsFlagSet(fx.Value("Channels", "Changed", 1)));
    // Another folder's rows are not reached.
    EXPECT_EQ(fx.FlagsOf(otherNew), (FileFlags{true, false, false, false, true}));
    EXPECT_TRUE(fx.Exists("Files", otherDeleted));
    EXPECT_TRUE(fx.Exists("Folders", other));

    // A folder flagged Deleted goes once its document was delivered.
    fx.Commit(build(other));
    EXPECT_FALSE(fx.Exists("Folders", other));
    EXPECT_FALSE(fx.Exists("Files", otherDeleted));
    // Only this second commit clears o.mp3's flags.
    EXPECT_EQ(fx.FlagsOf(otherNew), FileFlags{});
}
