/*
 * Drives the channel wizard that the fixture's makeWizard builds through Next, Previous, ViewAll,
 * SkipAll, Cancel and Finish, then checks the current panel, the step lists, the welcome text, the
 * messages that reached the prompter and the database rows left behind. Each test starts from a
 * fresh fixture that holds one folder named "trip". Before a Next from SelectFolder, a test sets
 * preparedKey and preparedNew to choose what folder preparation yields. The value -2 keeps the
 * wizard on SelectFolder, and a folder key moves it on. The gateway's recorded requests show
 * whether the channel was loaded, and the prompter's queued answers settle the questions asked on
 * leaving a panel.
 */
#include "ChanwizFixture.h"
#include "Registry.h"
#include "ScriptedPrompter.h"
#include "store/DbConnection.h"

#include <QDir>

namespace brv::test {
namespace {

class RoutingTest : public ChanwizFixture {
protected:
    void SetUp() override {
        ChanwizFixture::SetUp();
        folder = addFolder("trip");
    }
    // keys keeps insertion order, so keys.at(2) is c.txt, the file
    // FinishRenumbersTheListBeforeSaving expects at sequence 2.
    void addThreeFiles() {
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            keys << addFile(folder, QString::fromLatin1(name));
    }
    // Welcome is off by default, so a given-folder wizard opens straight on DescribeChannel rather
    // than on Welcome.
    std::unique_ptr<ChannelWizard> given(bool welcome = false) {
        return makeWizard(ChannelWizardMode::ModeGivenFolder, folder, welcome);
    }
    static PanelKey at(ChannelWizard& wizard) { return wizard.CurrentKey(); }

    qint32 folder = 0;
    QList<qint32> keys;
};

TEST_F(RoutingTest, AGivenFolderWithoutWelcomeStartsOnDescribeChannel) {
    auto wizard = given();
    EXPECT_EQ(wizard->Steps(), (QStringList{"1. Describe Channel", "2. Describe Media",
                                            "3. Invite Subscribers", "4. Personalize Invitation"}));
    EXPECT_EQ(wizard->engine().CurrentPanelNbr(), 1);
    EXPECT_EQ(at(*wizard), PanelKey::DescribeChannel);
    EXPECT_FALSE(wizard->engine().buttons().Previous);
    EXPECT_EQ(wizard->state().Title, "Trip"); // loaded before the window shows
    EXPECT_EQ(gateway.requestsFor(118).size(), 1);
    EXPECT_EQ(wizard->HelpTopic(), "Tx_ChanWiz_2");
}

// HighlightedStep counts from zero, so 1 after a single Next is "2. Select Folder" in the six-step
// list.
TEST_F(RoutingTest, SelectFolderWithWelcomeLoadsNothingUntilTheFolderIsChosen) {
    auto wizard = makeWizard(ChannelWizardMode::ModeSelectFolder, 0, true);
    EXPECT_EQ(wizard->Steps(),
              (QStringList{"1. Welcome", "2. Select Folder", "3. Describe Channel", "4. Describe Media",
                           "5. Invite Subscribers", "6. Personalize Invitation"}));
    EXPECT_TRUE(wizard->WelcomeText().contains("\r\n\r\n6. Personalize Invitation"));
    EXPECT_TRUE(gateway.requestsFor(118).isEmpty());
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::SelectFolder);
    EXPECT_EQ(wizard->HighlightedStep(), 1);
}

// The step wording in the welcome text differs from Steps(): "Select the folder" here against
// "Select Folder" there.
TEST_F(RoutingTest, TheWelcomeTextNumbersTheStepsOfItsMode) {
    const struct {
        ChannelWizardMode mode;
        QStringList steps;
    } cases[] = {
        {ChannelWizardMode::ModeSelectFolder,
         {"1. Welcome", "2. Select the folder", "3. Describe the Channel", "4. Describe the media",
          "5. Invite Subscribers", "6. Personalize Invitation"}},
        {ChannelWizardMode::ModeGivenFolder,
         {"1. Welcome", "2. Describe the Channel", "3. Describe the media", "4. Invite Subscribers",
          "5. Personalize Invitation"}},
    };
    for (const auto& c : cases) {
        // A select-folder wizard starts with folder 0, because no folder is known until the user
        // picks one.
        auto wizard = makeWizard(c.mode, c.mode == ChannelWizardMode::ModeGivenFolder ? folder : 0, true);
        const QString text = wizard->WelcomeText();
        EXPECT_TRUE(text.endsWith("\r\n\r\n"));
        QStringList steps;
        // The text is paragraphs separated by blank lines. mid(1) drops the opening paragraph,
        // SkipEmptyParts drops the empty piece after the trailing separator checked above, and
        // each remaining paragraph names its step before " - ".
        for (const QString& paragraph : text.split("\r\n\r\n", Qt::SkipEmptyParts).mid(1))
            steps << paragraph.section(" - ", 0, 0);
        EXPECT_EQ(steps, c.steps) << steps.join(" | ").toStdString();
        EXPECT_TRUE(text.contains("add 'invitations@brisvane.com' to their approved senders list.)"));
    }
}

// Checks run in order: no path, then a path that does not exist, then preparation declined, then
// success. Each failure keeps the wizard on SelectFolder.
TEST_F(RoutingTest, SelectFolderChecksThenPreparesAndLoads) {
    auto wizard = makeWizard(ChannelWizardMode::ModeSelectFolder, 0);
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::SelectFolder);
    EXPECT_EQ(messages(), QStringList{"You must select a folder to Netcast."});
    EXPECT_EQ(env.prompter().shown().back().title, "NO FOLDER SELECTED");
    wizard->FolderPath = env.path("nowhere");
    wizard->Next();
    EXPECT_EQ(messages().last(), "The folder you have specified does not exist.");
    wizard->FolderPath = folderPath(folder);
    // Declining adds no message of its own: the count stays at the two from the path checks.
    preparedKey = -2; // declined
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::SelectFolder);
    EXPECT_EQ(messages().size(), 2);
    preparedKey = folder;
    // This file is added after the wizard exists but before the Next that leaves SelectFolder.
    // rowCount 1 shows the media list is read at that Next.
    addFile(folder, "x.jpg");
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::DescribeChannel);
    EXPECT_EQ(wizard->state().FolderKey, folder);
    EXPECT_EQ(wizard->media().rowCount(), 1);
    EXPECT_EQ(gateway.requestsFor(118).size(), 1);
}

// A folder that preparation reported as new is deleted, with its file rows, when the user goes
// back to SelectFolder.
TEST_F(RoutingTest, BackToSelectFolderUndoesANewFolder) {
    const qint32 fresh = addFolder("fresh", true);
    addFile(fresh, "x.txt");
    auto wizard = makeWizard(ChannelWizardMode::ModeSelectFolder, 0);
    wizard->FolderPath = folderPath(fresh);
    preparedKey = fresh;
    preparedNew = true;
    wizard->Next();
    ASSERT_EQ(at(*wizard), PanelKey::DescribeChannel);
    wizard->Previous();
    EXPECT_EQ(at(*wizard), PanelKey::SelectFolder);
    EXPECT_FALSE(value("select [key] from folders where [key]=?", {fresh}).isValid());
    EXPECT_FALSE(value("select [key] from files where [folderkey]=?", {fresh}).isValid());
}

// The folder's files return to the detector with the change that waits for the service.
TEST_F(RoutingTest, BackToSelectFolderClearsTheMarksOfAnExistingFolder) {
    // For a folder that already existed, going back clears only wizardchange: changed stays 1 and
    // the folder row stays.
    addFile(folder, "x.txt");
    context->Conn->exec("update files set [changed]=1, [wizardchange]=1 where [folderkey]=?", {folder});
    auto wizard = makeWizard(ChannelWizardMode::ModeSelectFolder, 0);
    wizard->FolderPath = folderPath(folder);
    preparedKey = folder;
    wizard->Next();
    wizard->Previous();
    EXPECT_EQ(value("select [wizardchange] from files where [folderkey]=?", {folder}).toInt(), 0);
    EXPECT_EQ(value("select [changed] from files where [folderkey]=?", {folder}).toInt(), 1);
    EXPECT_TRUE(value("select [key] from folders where [key]=?", {folder}).isValid());
}

// A title of spaces only counts as empty.
TEST_F(RoutingTest, AnEmptyTitleKeepsTheWizardOnDescribeChannel) {
    auto wizard = given();
    wizard->state().Title = "   ";
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::DescribeChannel);
    EXPECT_EQ(messages(), QStringList{"You must enter a title for this channel."});
    EXPECT_EQ(env.prompter().shown().back().title, "MISSING TITLE");
}

// With no files, Next from MediaList goes straight to InviteSubscribers, and Previous returns to
// the list rather than to an item panel.
TEST_F(RoutingTest, AChannelWithoutMediaSkipsTheItemPanel) {
    auto wizard = given();
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::MediaList);
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::InviteSubscribers);
    EXPECT_TRUE(wizard->FinishShown() == false);
    wizard->Previous();
    EXPECT_EQ(at(*wizard), PanelKey::MediaList);
}

// The first Next goes to MediaList and the second to item 1. The item title is trimmed when saved
// ("  First  " becomes "First"). CurrentItem counts from zero, so 2 is the third item.
TEST_F(RoutingTest, EveryItemInTurnThenBackToTheList) {
    addThreeFiles();
    auto wizard = given();
    wizard->Next();
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::MediaItem);
    EXPECT_EQ(wizard->Item().Counter, "Item 1 of 3");
    EXPECT_EQ(wizard->HighlightedStep(), 1);
    wizard->Item().Title = "  First  ";
    wizard->Next();
    EXPECT_EQ(wizard->Item().Counter, "Item 2 of 3");
    EXPECT_EQ(wizard->media().row(0).Title, "First");
    wizard->Next();
    EXPECT_EQ(wizard->CurrentItem(), 2);
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::MediaList);
    EXPECT_TRUE(wizard->AllItemsVisited());
    EXPECT_FALSE(wizard->SkipAllEnabled());
    // Going back from the list re-enters at the last item. Previous from item 1 leaves to the list
    // and resets AllItemsVisited.
    wizard->Previous();
    EXPECT_EQ(at(*wizard), PanelKey::MediaItem);
    EXPECT_EQ(wizard->Item().Counter, "Item 3 of 3");
    wizard->Previous();
    wizard->Previous();
    EXPECT_EQ(wizard->Item().Counter, "Item 1 of 3");
    wizard->Previous();
    EXPECT_EQ(at(*wizard), PanelKey::MediaList);
    EXPECT_FALSE(wizard->AllItemsVisited());
}

// The five Nexts reach the list, items 1 to 3 and the list again. Only the sixth goes on to
// InviteSubscribers.
TEST_F(RoutingTest, AfterAllItemsNextGoesToInviteSubscribersAndShowsFinish) {
    addThreeFiles();
    auto wizard = given();
    wizard->Next();
    wizard->Next();
    wizard->Next();
    wizard->Next();
    wizard->Next();
    ASSERT_TRUE(wizard->AllItemsVisited());
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::InviteSubscribers);
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::PersonalizeInvitation);
    EXPECT_TRUE(wizard->FinishShown());
    EXPECT_TRUE(wizard->engine().buttons().Finish);
    EXPECT_FALSE(wizard->engine().buttons().Next);
    wizard->Previous();
    EXPECT_FALSE(wizard->FinishShown());
}

// ViewAll stores the edited item before returning to the list. SkipAll jumps to InviteSubscribers
// from both the item panel and the list.
TEST_F(RoutingTest, SkipAllAndViewAllLeaveTheItemPanelSavingTheItem) {
    addThreeFiles();
    auto wizard = given();
    wizard->Next();
    wizard->Next();
    EXPECT_TRUE(wizard->SkipAllEnabled());
    EXPECT_TRUE(wizard->ViewAllEnabled());
    wizard->Item().Title = "Kept";
    wizard->ViewAll();
    EXPECT_EQ(at(*wizard), PanelKey::MediaList);
    EXPECT_EQ(wizard->media().row(0).Title, "Kept");
    EXPECT_FALSE(wizard->ViewAllEnabled());
    // Next from the list enters the item panel again, and SkipAll leaves it from there.
    wizard->Next();
    wizard->SkipAll();
    EXPECT_EQ(at(*wizard), PanelKey::InviteSubscribers);
    EXPECT_FALSE(wizard->SkipAllEnabled());
    wizard->Previous();
    EXPECT_EQ(at(*wizard), PanelKey::MediaList);
    wizard->SkipAll();
    EXPECT_EQ(at(*wizard), PanelKey::InviteSubscribers);
}

// The stored title differs from the file name only in case, and the extension is still dropped,
// both on the item panel and in the list.
TEST_F(RoutingTest, AnItemTitledLikeItsFileShowsWithoutTheExtension) {
    addFile(folder, "holiday.jpg", QStringLiteral("Holiday.JPG"));
    auto wizard = given();
    wizard->Next();
    wizard->Next();
    EXPECT_EQ(wizard->Item().Title, "Holiday");
    wizard->ViewAll();
    EXPECT_EQ(wizard->media().row(0).Title, "Holiday");
}

TEST_F(RoutingTest, LeavingInviteSubscribersOffersTheTypedAndSelectedAddresses) {
    replyChannel({{"ADDRESSBOOK", "bob@a.test"}});
    auto wizard = given();
    wizard->Next();
    wizard->Next();
    wizard->TypedAddresses = "cy@a.test";
    wizard->AddressBookSelection = {0};
    env.prompter().answerMessage(Prompter::Yes);
    env.prompter().answerMessage(Prompter::No);
    wizard->Next();
    EXPECT_EQ(at(*wizard), PanelKey::PersonalizeInvitation);
    EXPECT_EQ(wizard->subscribers().InvitationListString(), "cy@a.test|S");
    EXPECT_EQ(messages().size(), 2);
}

// ||CHANNELTITLE|| in the reply's subject is replaced by the title "Trip". An edit survives a trip
// to PersonalizeInvitation and back, but leaving for MediaList and returning rebuilds the subject.
TEST_F(RoutingTest, TheSubjectIsRebuiltOnEachArrivalAtInviteSubscribers) {
    replyChannel({{"SUBJECT", "Join ||CHANNELTITLE||"}});
    auto wizard = given();
    wizard->Next();
    wizard->Next();
    EXPECT_EQ(wizard->state().Subject, "Join Trip");
    wizard->state().Subject = "Edited";
    wizard->Next();
    wizard->Previous();
    EXPECT_EQ(wizard->state().Subject, "Edited");
    wizard->Previous();
    wizard->Next();
    EXPECT_EQ(wizard->state().Subject, "Join Trip");
}

// Cancel emits closeRequested, deletes preview.html from the misc folder and writes no channels
// row.
TEST_F(RoutingTest, CancelReportsCancelledAndRemovesThePreview) {
    TestEnvironment::writeFile(QDir(miscPath()).filePath("preview.html"), "x");
    auto wizard = given();
    bool closed = false;
    QObject::connect(wizard.get(), &ChannelWizard::closeRequested, [&] { closed = true; });
    wizard->Cancel();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(wizard->Cancelled());
    EXPECT_FALSE(QFile::exists(QDir(miscPath()).filePath("preview.html")));
    EXPECT_FALSE(value("select [key] from channels where [folderkey]=?", {folder}).isValid());
}

// Finish straight from DescribeChannel still gives sequences 0 to n-1 in list order and writes
// them to the files table.
TEST_F(RoutingTest, FinishRenumbersTheListBeforeSaving) {
    addThreeFiles();
    auto wizard = given();
    ASSERT_TRUE(wizard->Finish());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(wizard->media().row(i).Sequence, QString::number(i));
    EXPECT_EQ(value("select [sequence] from files where [key]=?", {keys.at(2)}).toInt(), 2);
}

// While its box shows, another program writes to the database.
class WriterWhileShown : public ScriptedPrompter {
public:
    // Opens a second connection to the same database file. Before the box is answered it tries an
    // insert, and m_wrote records whether that insert went through while the box was up.
    explicit WriterWhileShown(const QString& database) : m_other(database) {}
    using ScriptedPrompter::message;
    Answer message(const QString& text, Buttons buttons, Icon icon, const QString& title) override {
        m_wrote = m_other.exec("insert into exclusions ([name]) values (?)", {QStringLiteral("BESIDE.TXT")});
        return ScriptedPrompter::message(text, buttons, icon, title);
    }
    bool wrote() const { return m_wrote; }

private:
    DbConnection m_other;
    bool m_wrote = false;
};

// The database refuses the channel: the box that says so holds nothing of the database while the user reads
// it, and what was written before the refusal is undone.
TEST_F(RoutingTest, TheBoxOfAChannelThatCouldNotBeSavedKeepsNoOtherProgramWaiting) {
    addThreeFiles();
    auto wizard = given();
    // The trigger aborts any update of [sequence] on files, so the renumbering inside Finish
    // fails.
    ASSERT_TRUE(context->Conn->exec(
        "create trigger refuse_items before update of [sequence] on files begin select raise(abort, "
        "'refused'); end"));
    // The writing prompter is installed only around Finish and restored before the checks, so no
    // other test's prompts reach it.
    WriterWhileShown prompter(context->Conn->path());
    Prompter::setCurrent(&prompter);
    const bool finished = wizard->Finish();
    Prompter::setCurrent(&env.prompter());
    EXPECT_FALSE(finished);
    ASSERT_EQ(prompter.shownTexts().size(), 1);
    EXPECT_TRUE(prompter.shownTexts().first().contains("could not be saved"))
        << prompter.shownTexts().first().toStdString();
    EXPECT_TRUE(prompter.wrote()) << "the box kept another program from writing";
    // No channels row remains, so writes made before the refusal were rolled back.
    EXPECT_FALSE(value("select [key] from channels where [folderkey]=?", {folder}).isValid());
}

// Each SetDontShow call writes HideWizWelcome to the current user's settings at once, as "1" or
// "0", without waiting for Finish.
TEST_F(RoutingTest, TheDoNotShowBoxIsWrittenAtOnce) {
    auto wizard = given(true);
    wizard->SetDontShow(true);
    EXPECT_EQ(ReadSetting(RegRoot::CurrentUser, "HideWizWelcome").toString(), "1");
    wizard->SetDontShow(false);
    EXPECT_EQ(ReadSetting(RegRoot::CurrentUser, "HideWizWelcome").toString(), "0");
}

} // namespace
} // namespace brv::test
