/*
 * Drives RunNewMediaWizard against the fixture's database and fake gateway, mostly with a scripted
 * view and once with the real modal window clicked by a timer. SetUp makes a channel folder with
 * three files, written to disk and given rows. Each test queues answers, runs the wizard and then
 * checks several things: the pages shown and what they were filled with, the titles and
 * descriptions stored, exclusions and semaphores, the requests the gateway recorded and the index
 * documents sent. Other tests cover the failure paths: a deleted file, a file still flagged new, a
 * failing service and a missing session.
 */
#include "NewMediaWizard.h"

#include "FrmFileWizard.h"
#include "KeyedLocks.h"
#include "WizardFixture.h"
#include "store/Database.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

using Choice = FileWizardAnswer::Choice;

// Answers each file as scripted and keeps the pages it was shown.
class ScriptedView : public FileWizardView {
public:
    FileWizardAnswer Ask(const FileWizardPage& page) override {
        Pages.push_back(page);
        // Once the script runs out, a default-built answer is returned, so the wizard is not left
        // waiting on the view.
        if (Answers.empty())
            return {};
        FileWizardAnswer answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::deque<FileWizardAnswer> Answers;
    std::vector<FileWizardPage> Pages;
};

// Defaults give empty texts and no exclusion, so answer(Choice::Skip) carries nothing to store.
FileWizardAnswer answer(Choice choice, const QString& title = {}, const QString& description = {},
                        bool exclude = false) {
    FileWizardAnswer a;
    a.Chosen = choice;
    a.Title = title;
    a.Description = description;
    a.Exclude = exclude;
    return a;
}

class NewMedia : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fx.Folder("channel");
        folderKey = fx.AddFolderRow(folder);
        fx.Insert("channels", {{"FolderKey", folderKey}, {"Title", "Chan"}, {"Changed", 0}});
        for (const char* name : {"one.mp3", "two.mp3", "three.mp3"}) {
            WizardFixture::Write(folder + "/" + name);
            // Each row gets Size 5 and the path of a file actually written, so the files exist on
            // disk when the wizard looks.
            keys << fx.AddFileRow(folderKey, folder + "/" + name, {{"Size", 5}});
        }
    }

    WizardFixture fx;
    QString folder;
    qint32 folderKey = 0;
    QList<qint32> keys;
    ScriptedView view;
};

} // namespace

TEST_F(NewMedia, StoresEachFileAndSendsTheChannelAgain) {
    fx.gateway.on(119, GatewayReply::document({{"TITLE", " My Channel "},
                                               {"DESCRIPTION", "d"},
                                               {"MEDIATITLE", "Old title"},
                                               {"MEDIADESC", "Old words"}}));
    // One answer per file: the middle file is skipped, so its Title column must stay null and it
    // gets no index document.
    view.Answers = {answer(Choice::Next, "First", "About one"), answer(Choice::Skip),
                    answer(Choice::Next, "Third", "About three")};
    RunNewMediaWizard(fx.program(), keys, view);

    ASSERT_EQ(view.Pages.size(), 3u);
    // The gateway's " My Channel " reaches the page trimmed.
    EXPECT_EQ(view.Pages[0].ChannelTitle, "My Channel");
    EXPECT_EQ(view.Pages[0].Title, "Old title");
    EXPECT_EQ(view.Pages[0].Description, "Old words");
    EXPECT_EQ(view.Pages[0].FileName, "one.mp3");
    // Without an answer of the service the title is the name without its extension.
    EXPECT_EQ(view.Pages[1].Title, "two");
    // Position counts from zero: the third page shows 2.
    EXPECT_EQ(view.Pages[2].Position, 2);

    const auto infos = fx.gateway.requestsFor(119);
    // Command 119 is requested once per page, the skipped file included, with k set to the folder
    // key and f set to the file key.
    ASSERT_EQ(infos.size(), 3);
    EXPECT_EQ(infos[0].queryValue("k"), QByteArray::number(folderKey));
    EXPECT_EQ(infos[0].queryValue("f"), QByteArray::number(keys[0]));

    EXPECT_EQ(fx.Value("files", "Title", keys[0]).toString(), "First");
    EXPECT_EQ(fx.Value("files", "Description", keys[0]).toString(), "About one");
    EXPECT_TRUE(fx.Value("files", "Title", keys[1]).isNull());
    EXPECT_EQ(fx.Value("files", "Title", keys[2]).toString(), "Third");
    // Delivered: the flags the wizard set are settled again.
    EXPECT_EQ(fx.Count("select count(*) from files where wizardchange<>0 or changed<>0"), 0);

    const QStringList documents = fx.IndexDocuments();
    // Two documents, for the two files answered with Next; the first carries a FOLDER element with
    // ACTION "NONE" next to the file's new title.
    ASSERT_EQ(documents.size(), 2);
    EXPECT_TRUE(documents[0].contains("<FOLDER ACTION=\"NONE\"")) << documents[0].toStdString();
    EXPECT_TRUE(documents[0].contains("TITLE=\"First\"")) << documents[0].toStdString();
    EXPECT_TRUE(documents[1].contains("TITLE=\"Third\""));
    EXPECT_TRUE(fx.Semaphores().isEmpty());
}

TEST_F(NewMedia, PreviousStoresAndGoesBackAndSkipAllEnds) {
    // Previous on the second page stores "B" for keys[1] and shows keys[0] again as the third
    // page, where SkipAll ends the run; the two stored files give two documents.
    view.Answers = {answer(Choice::Next, "A"), answer(Choice::Previous, "B"), answer(Choice::SkipAll)};
    RunNewMediaWizard(fx.program(), keys, view);
    ASSERT_EQ(view.Pages.size(), 3u);
    EXPECT_EQ(view.Pages[2].FileKey, keys[0]);
    EXPECT_EQ(fx.Value("files", "Title", keys[1]).toString(), "B");
    EXPECT_EQ(fx.IndexDocuments().size(), 2);
}

TEST_F(NewMedia, ExcludedFileIsNotStoredButReportedToTheDetector) {
    // Exclude overrides Next: the title is not stored, the uppercased name is excluded, one
    // semaphore is left and nothing is sent.
    view.Answers = {answer(Choice::Next, "Ignored title", {}, true)};
    RunNewMediaWizard(fx.program(), {keys[0]}, view);
    EXPECT_TRUE(fx.Value("files", "Title", keys[0]).isNull());
    EXPECT_EQ(fx.Count("select count(*) from exclusions where name='ONE.MP3'"), 1);
    EXPECT_EQ(fx.Semaphores(), QStringList{QStringLiteral("~~REFRESHEX#%1.BRV").arg(keys[0])});
    EXPECT_TRUE(fx.IndexDocuments().isEmpty());
}

TEST_F(NewMedia, DeletedFileEndsTheRun) {
    // With keys[1]'s row gone, the run stops after the first page, and the second queued answer is
    // never used; a message titled "File No Longer Exists" is shown instead.
    fx.db().exec("delete from files where [key]=?", {keys[1]});
    view.Answers = {answer(Choice::Next, "A"), answer(Choice::Next, "B")};
    RunNewMediaWizard(fx.program(), keys, view);
    EXPECT_EQ(view.Pages.size(), 1u);
    EXPECT_EQ(fx.Titles(), QStringList{"File No Longer Exists"});
}

TEST_F(NewMedia, WaitsForTheDetectorToTakeUpANewFile) {
    // The page must wait until New is cleared; the clearing runs from a single-shot timer 150 ms
    // later, so the wizard has to keep the event loop turning while it waits.
    fx.db().exec("update files set [new]=1 where [key]=?", {keys[0]});
    // The detector's report clears the flag a little later.
    QTimer::singleShot(150, [&] { fx.db().exec("update files set [new]=0 where [key]=?", {keys[0]}); });
    view.Answers = {answer(Choice::Skip)};
    RunNewMediaWizard(fx.program(), {keys[0]}, view);
    ASSERT_EQ(view.Pages.size(), 1u);
    EXPECT_EQ(fx.Value("files", "New", keys[0]).toInt(), 0);
}

TEST_F(NewMedia, FailingServiceTellsTheUserAndKeepsTheTexts) {
    // Every command 112 request answers the error "Busy", so delivery fails, but the title typed
    // is stored regardless.
    fx.gateway.on(112, GatewayReply::errors({"Busy"}), TestGateway::Always);
    view.Answers = {answer(Choice::Next, "Kept")};
    RunNewMediaWizard(fx.program(), {keys[0]}, view);
    EXPECT_EQ(fx.Value("files", "Title", keys[0]).toString(), "Kept");
    EXPECT_TRUE(fx.Titles().contains("COMMUNICATIONS PROBLEM"));
    // The document waits for the detector, which delivers it as it is; the file is the wizard's no longer.
    EXPECT_EQ(fx.Count("select count(*) from outbox"), 1);
    // The test can take the outbox row's lock, which shows the wizard released it for the
    // detector.
    EXPECT_TRUE(KeyedLocks(OutboxLockPath(fx.db().path()), kDatabaseFilePermissions)
                    .tryLock(fx.db().scalar("select [key] from outbox").toLongLong()) ==
                KeyedLocks::Result::Taken)
        << "let go to the detector";
    // WizardChange is cleared while Changed stays set, so the file is left to the detector as a
    // changed file.
    EXPECT_EQ(fx.Value("files", "WizardChange", keys[0]).toInt(), 0);
    EXPECT_NE(fx.Value("files", "Changed", keys[0]).toInt(), 0);
}

TEST_F(NewMedia, WithoutASessionNothingIsShown) {
    // When the login check page always fails, the run ends before any page, with a "No Connection"
    // message.
    fx.gateway.onPage("/brv/svcchecklogin.asp", GatewayReply::errors({"No"}), TestGateway::Always);
    RunNewMediaWizard(fx.program(), keys, view);
    EXPECT_TRUE(view.Pages.empty());
    EXPECT_TRUE(fx.Titles().contains("No Connection"));
}

// The real window, answered by clicks as a user would.
TEST_F(NewMedia, WindowsDrivenEndToEnd) {
    fx.gateway.on(119, GatewayReply::document({{"TITLE", "Chan"}}), TestGateway::Always);
    // Counts the timer ticks that find the modal FrmFileWizard visible; the first fills the texts
    // and clicks Next, the second ticks ChkIgnore and clicks Finish, and any later tick changes
    // nothing.
    int shown = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* window = qobject_cast<FrmFileWizard*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible())
            return;
        ++shown;
        if (shown == 1) {
            // Curly quotes and trailing spaces are typed so the stored "\"One\"" proves the
            // window's text is cleaned and trimmed.
            window->findChild<QLineEdit*>("TxtItemTitle")->setText(u"\u201COne\u201D  "_qs);
            window->findChild<QPlainTextEdit*>("TxtItemDescription")->setPlainText("Words\u2026");
            window->findChild<QPushButton*>("CmdNext")->click();
        } else if (shown == 2) {
            window->findChild<QCheckBox*>("ChkIgnore")->setChecked(true);
            window->findChild<QPushButton*>("CmdFinish")->click();
        }
    });
    driver.start(20);
    FileWizardWindow view(fx.program().context().SiteBase);
    RunNewMediaWizard(fx.program(), {keys[0], keys[1]}, view);
    // Exactly two ticks saw the window visible, one for each file.
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(fx.Value("files", "Title", keys[0]).toString(), "\"One\"");
    EXPECT_EQ(fx.Value("files", "Description", keys[0]).toString(), "Words...");
    EXPECT_EQ(fx.Semaphores(), QStringList{QStringLiteral("~~REFRESHEX#%1.BRV").arg(keys[1])});
    ASSERT_EQ(fx.IndexDocuments().size(), 1);
    // The stored quotes appear in the document XML-escaped as &quot;.
    EXPECT_TRUE(fx.IndexDocuments()[0].contains("TITLE=\"&quot;One&quot;\""))
        << fx.IndexDocuments()[0].toStdString();
}
