/*
 * Drives the channel wizard against a scripted gateway reply and the fixture's database, checking
 * how reply fields fill the channel state, the subscriber lists and the media list. SetUp gives
 * each test one folder with two files, and load() scripts the reply before building the wizard in
 * given-folder mode, so the reply is consumed while the wizard is constructed. Later tests call
 * Finish to write the channel and media rows, then use ChannelSend to post the content index or to
 * undo a cancelled run, and read columns back with value().
 */
#include "ChannelData.h"

#include "ChannelSend.h"
#include "ChanwizFixture.h"
#include "store/WizardHolds.h"

#include <QDir>
#include <QFile>
#include <QImage>

namespace brv::test {
namespace {

class ChannelDataTest : public ChanwizFixture {
protected:
    void SetUp() override {
        ChanwizFixture::SetUp();
        folder = addFolder("summer trip");
        beach = addFile(folder, "beach.jpg");
        notes = addFile(folder, "notes.txt");
    }
    // replyChannel must come before makeWizard, because the wizard reads the reply while it is
    // being built.
    std::unique_ptr<ChannelWizard> load(const QList<ReplyElement>& reply) {
        replyChannel(reply);
        return makeWizard(ChannelWizardMode::ModeGivenFolder, folder);
    }
    // Yields "<missing>" when the file cannot be opened, so an absent template fails the
    // comparison visibly.
    QString readMisc(const QString& name) const {
        QFile file(QDir(miscPath()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                              : QStringLiteral("<missing>");
    }

    qint32 folder = 0;
    qint32 beach = 0;
    qint32 notes = 0;
};

TEST_F(ChannelDataTest, TheChannelReplyFillsTheWizard) {
    // PATH is bracketed and lowercased yet still matches this folder. MEDIAx-N fields address a
    // file by key, and MEDIAx-\N a web item, whose row key becomes -N.
    auto wizard = load({{"PATH", QStringLiteral("[%1]").arg(folderPath(folder).toLower())},
                        {"TITLE", "Summer"},
                        {"DESCRIPTION", "one<br/>two<BR>three"},
                        {"INVITEE", "ann@a.test"},
                        {"TURBO", "no"},
                        {QStringLiteral("MEDIAS-%1").arg(notes), "0"},
                        {QStringLiteral("MEDIAS-%1").arg(beach), "10"},
                        {QStringLiteral("MEDIAT-%1").arg(notes), " Notes "},
                        {"MEDIAT-\\5", "Web five"},
                        {"MEDIAD-\\5", "Five described"},
                        {"MEDIAS-\\5", "2"},
                        {"MEDIAK-\\7", "y"},
                        {"ADDRESSBOOK", "bob@a.test"},
                        {"INVITETEMPLATE", "<body>||TEMPLATE:INVITE_FOOTER.TEM||</body>"},
                        {"INVITEFOOTERTEMPLATE", "footer"},
                        {"INVITEBODYTEMPLATE", "Hi<br>there"},
                        {"SUBJECT", "||BROADCASTERNAME|| invites you to ||CHANNELTITLE||"},
                        {"BROADCASTER", "Ann"},
                        {"CHANNELTOKENTYPE", "-1"}});
    const ChannelState& state = wizard->state();
    // With no Channels row the folder's name is the title.
    EXPECT_EQ(state.Title, "Summer Trip");
    // Both <br/> and <BR> turn into CRLF.
    EXPECT_EQ(state.Description, "one\r\ntwo\r\nthree");
    EXPECT_FALSE(state.Turbo);
    // The invitee is kept with a trailing "|" separator.
    EXPECT_EQ(wizard->subscribers().InvitationListString(), "ann@a.test|");
    EXPECT_EQ(wizard->subscribers().AddressBook(), QStringList{"bob@a.test"});
    // The broadcaster name is substituted at load time, while the channel-title placeholder is
    // left for later.
    EXPECT_EQ(state.SubjectTemplate, "Ann invites you to ||CHANNELTITLE||");
    EXPECT_EQ(state.BodyTemplate, "Hi<br>there");
    // A token type of "-1" maps to the media-item token.
    EXPECT_EQ(state.Values.TokenType, TokenType::TokenMediaItem);
    const MediaListModel& media = wizard->media();
    // Rows are ordered by their MEDIAS values: notes 0, web 5 at 2, beach 10. The entry for 7
    // carries only MEDIAK and adds no row.
    ASSERT_EQ(media.rowCount(), 3);
    // The reply's title " Notes " is stored trimmed.
    EXPECT_EQ(media.row(0).Title, "Notes");
    EXPECT_EQ(media.row(0).Tag, "1");
    EXPECT_EQ(media.row(1).Key, -5);
    EXPECT_EQ(media.row(1).Description, "Five described");
    EXPECT_EQ(media.row(2).Key, beach);
    // beach is the representative item, so its full file path becomes the token path.
    EXPECT_TRUE(media.row(2).Rep);
    EXPECT_EQ(state.Values.TokenPath, folderPath(folder) + "/beach.jpg");
    // The invitation and footer templates from the reply are written into the misc directory under
    // these names.
    EXPECT_EQ(readMisc("INVITATION.TEM"), "<body>||TEMPLATE:INVITE_FOOTER.TEM||</body>");
    EXPECT_EQ(readMisc("INVITE_FOOTER.TEM"), "footer");
    // Loading sends request 118 exactly once.
    ASSERT_EQ(gateway.requestsFor(118).size(), 1);
}

TEST_F(ChannelDataTest, AReplyForAnotherFolderFillsOnlyTheSharedValues) {
    // The stored channel row and the reply's foreign PATH mean that title, description, invitees
    // and media marks come from the database, while the address book and token values still come
    // from the reply.
    context->Conn->exec("insert into channels ([folderkey], [title], [description]) values (?, 'Stored', "
                        "'a<br>b')",
                        {folder});
    auto wizard = load({{"PATH", "/other"},
                        {"TITLE", "Other"},
                        {"INVITEE", "x@a.test"},
                        {QStringLiteral("MEDIAK-%1").arg(notes), "Y"},
                        {"ADDRESSBOOK", "bob@a.test"},
                        {"CHANNELTOKENPATH", "http://pics.test/a.png"},
                        {"CHANNELTOKENTYPE", "2"}});
    EXPECT_EQ(wizard->state().Title, "Stored");
    EXPECT_EQ(wizard->state().Description, "a\r\nb");
    EXPECT_TRUE(wizard->subscribers().Invitations().isEmpty());
    EXPECT_EQ(wizard->subscribers().AddressBook(), QStringList{"bob@a.test"});
    // The reply's MEDIAK mark on notes is ignored; the representative flag stays on the first row.
    EXPECT_TRUE(wizard->media().row(0).Rep); // the default image, not the reply's mark
    EXPECT_EQ(wizard->state().Values.TokenPath, "http://pics.test/a.png");
    EXPECT_EQ(wizard->state().Values.TokenType, TokenType::TokenImageURL);
}

TEST_F(ChannelDataTest, AnUnreachableServiceStillFillsFromTheDatabase) {
    // Every request 118 fails, yet the wizard is still built, with the stored title and one media
    // row for each of the folder's two files.
    gateway.on(118, GatewayReply::httpError(), TestGateway::Always);
    context->Conn->exec("insert into channels ([folderkey], [title]) values (?, 'Stored')", {folder});
    auto wizard = makeWizard(ChannelWizardMode::ModeGivenFolder, folder);
    EXPECT_EQ(wizard->state().Title, "Stored");
    EXPECT_EQ(wizard->media().rowCount(), 2);
}

TEST_F(ChannelDataTest, AServiceImagePathIsTakenOnlyWhenItIsAnImage) {
    // A .jpg name holding non-image bytes keeps the token type but yields an empty path.
    const QString secret = env.path("secret.jpg");
    TestEnvironment::writeFile(secret, "not a picture");
    auto wizard = load({{"CHANNELTOKENPATH", secret}, {"CHANNELTOKENTYPE", "1"}});
    EXPECT_EQ(wizard->state().Values.TokenType, TokenType::TokenImageFile);
    EXPECT_TRUE(wizard->state().Values.TokenPath.isEmpty());

    // A picture is taken only under a name of its own format.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString misnamed = env.path("picture.dat");
    // Valid PNG data saved under a .dat name is also refused.
    ASSERT_TRUE(image.save(misnamed, "PNG"));
    EXPECT_TRUE(load({{"CHANNELTOKENPATH", misnamed}, {"CHANNELTOKENTYPE", "1"}})
                    ->state()
                    .Values.TokenPath.isEmpty());
    const QString picture = env.path("picture.png");
    ASSERT_TRUE(image.save(picture, "PNG"));
    auto second = load({{"CHANNELTOKENPATH", picture}, {"CHANNELTOKENTYPE", "1"}});
    EXPECT_EQ(second->state().Values.TokenPath, picture);
}

TEST_F(ChannelDataTest, FinishWritesTheChannelAndTheMediaInOrder) {
    // beach gets a reply title, notes has no reply entry and so counts as new, and web 9 carries a
    // link.
    auto wizard = load({{QStringLiteral("MEDIAT-%1").arg(beach), "Beach"},
                        {"MEDIAT-\\9", "Web nine"},
                        {"MEDIAL-\\9", "http://v.test/9"}});
    MediaListModel& media = wizard->media();
    // beach (known), notes (new), web 9: move the web item first.
    ASSERT_TRUE(media.MoveItem(2, -1));
    ASSERT_TRUE(media.MoveItem(1, -1));
    wizard->state().Title = "Trip";
    wizard->state().Description = "line1\r\nline2";
    wizard->state().Subject = "Subject";
    wizard->state().Body = "Hi <you>\r\nthere";
    QString typed = "cy@a.test";
    // InviteTyped takes the text by reference and must accept the address.
    ASSERT_TRUE(wizard->subscribers().InviteTyped(typed));
    ASSERT_TRUE(wizard->Finish());
    EXPECT_FALSE(wizard->Cancelled());
    DbConnection& db = *context->Conn;
    QSqlQuery channel = db.query("select [title], [description], [invitationlist], [invitationsubject], "
                                 "[invitationmessage], [changed], [turbo] from channels where [folderkey]=?",
                                 {folder});
    ASSERT_TRUE(channel.next());
    EXPECT_EQ(channel.value(0).toString(), "Trip");
    EXPECT_EQ(channel.value(1).toString(), "line1\r\nline2");
    // A typed invitee is saved with an "S" after its separator.
    EXPECT_EQ(channel.value(2).toString(), "cy@a.test|S");
    EXPECT_EQ(channel.value(3).toString(), "Subject");
    // The saved message turns CRLF into <br/> and leaves angle brackets as typed.
    EXPECT_EQ(channel.value(4).toString(), "Hi <you><br/>there");
    EXPECT_NE(channel.value(5).toInt(), 0);
    EXPECT_NE(channel.value(6).toInt(), 0);
    // Sequences follow list positions: web 9 at 0, beach at 1, notes at 2.
    EXPECT_EQ(value("select [sequence] from files where [key]=?", {beach}).toInt(), 1);
    EXPECT_EQ(value("select [sequence] from files where [key]=?", {notes}).toInt(), 2);
    EXPECT_NE(value("select [new] from files where [key]=?", {notes}).toInt(), 0);
    EXPECT_NE(value("select [changed] from files where [key]=?", {beach}).toInt(), 0);
    ASSERT_EQ(wizard->state().Values.WebItems.size(), 1);
    EXPECT_EQ(wizard->state().Values.WebItems.first().Key, 9);
    EXPECT_EQ(wizard->state().Values.WebItems.first().Sequence, 0);
    EXPECT_EQ(wizard->state().Values.WebItems.first().Link, "http://v.test/9");
}

TEST_F(ChannelDataTest, AKnownItemWithOnlyBlanksChangedIsNotMarkedChanged) {
    // The stored title differs from the reply's "Beach" only by surrounding blanks, and the stored
    // sequence matches the reply's 0.
    context->Conn->exec("update files set [title]=' Beach ', [sequence]=0, [tokenmedia]=1 where [key]=?",
                        {beach});
    context->Conn->exec("update files set [sequence]=1 where [key]=?", {notes});
    auto wizard = load(
        {{QStringLiteral("MEDIAT-%1").arg(beach), "Beach"}, {QStringLiteral("MEDIAS-%1").arg(beach), "0"}});
    ASSERT_TRUE(wizard->Finish());
    // A difference in blanks alone must leave the changed flag at 0.
    EXPECT_EQ(value("select [changed] from files where [key]=?", {beach}).toInt(), 0);
}

TEST_F(ChannelDataTest, FinishSendsTheContentIndexTheServiceReceives) {
    auto wizard = load({{"MEDIAT-\\9", "Web nine"}});
    wizard->state().Title = "Trip";
    ASSERT_TRUE(wizard->Finish());
    ChannelSend send(*context, *connect, 75);
    send.setDeadline(std::chrono::seconds(10));
    // Sending posts one request 112 whose document holds the title, the web item and the file
    // name. Afterwards the file's wizard mark and the channel's changed flag are cleared, and its
    // invitation list is emptied.
    EXPECT_TRUE(send.SendChannelInfo(folder, folderPath(folder), wizard->state().Values));
    const QList<RecordedRequest> updates = gateway.requestsFor(112);
    ASSERT_EQ(updates.size(), 1);
    const QString document = postedDocument(updates.first());
    EXPECT_TRUE(document.contains("TITLE=\"Trip\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("WEBITEM")) << document.toStdString();
    EXPECT_TRUE(document.contains("beach.jpg")) << document.toStdString();
    EXPECT_EQ(value("select [wizardchange] from files where [key]=?", {beach}).toInt(), 0);
    EXPECT_EQ(value("select [changed] from channels where [folderkey]=?", {folder}).toInt(), 0);
    EXPECT_EQ(value("select [invitationlist] from channels where [folderkey]=?", {folder}).toString(), "");
    // The detector is told to watch the folder.
    EXPECT_FALSE(QDir(context->SemaphorePath).entryList(QDir::Files).isEmpty());
}

TEST_F(ChannelDataTest, CancelUndoesTheNewFolderPreparation) {
    // A freshly added folder with one file and a channel row is held for the wizard. Undoing the
    // cancelled run must remove the folder, channel and file rows.
    const qint32 fresh = addFolder("fresh", true);
    addFile(fresh, "x.txt");
    context->Conn->exec("insert into channels ([folderkey]) values (?)", {fresh});
    QString error;
    ASSERT_NE(WizardHolds(*context->Conn).HoldFolder(fresh, true, error), 0) << error.toStdString();
    ChannelSend send(*context, *connect, 75);
    ASSERT_TRUE(send.UndoCancelledRun(fresh));
    EXPECT_FALSE(value("select [key] from folders where [key]=?", {fresh}).isValid());
    EXPECT_FALSE(value("select [key] from channels where [folderkey]=?", {fresh}).isValid());
    EXPECT_FALSE(value("select [key] from files where [folderkey]=?", {fresh}).isValid());
}

// An existing folder keeps its pending changes, but its rows never stay the wizard's: the detector sends
// them.
TEST_F(ChannelDataTest, CancelOfAnExistingFolderOnlyClearsTheMarks) {
    // Both files carry changed and wizard marks; undo must clear only the wizard marks, leaving
    // the changed sum at 2 and the folder row in place.
    context->Conn->exec("update files set [changed]=1, [wizardchange]=1 where [folderkey]=?", {folder});
    ChannelSend send(*context, *connect, 75);
    ASSERT_TRUE(send.UndoCancelledRun(folder));
    EXPECT_EQ(value("select sum([wizardchange]) from files where [folderkey]=?", {folder}).toInt(), 0);
    EXPECT_EQ(value("select sum([changed]) from files where [folderkey]=?", {folder}).toInt(), 2);
    EXPECT_TRUE(value("select [key] from folders where [key]=?", {folder}).isValid());
}

} // namespace
} // namespace brv::test
