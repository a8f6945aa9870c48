/*
 * Tests FrmWizard, the multi-panel window over a ChannelWizard, by clicking its buttons and
 * reading which page of the Frame1 stack is shown. It also tests RunChannelWizard, which builds
 * and shows that window as the wizard program does. The fixture routes URL and file opening to
 * handlers that record into opened. The panels run in order: an optional welcome and folder
 * choice, then describe channel, media list, media item, invite subscribers and personalize
 * invitation. Invitation tests serve templates, style sheets and pictures through the gateway and
 * wait with qWaitFor for the view to render.
 */
#include "FrmWizard.h"

#include "ChanwizFixture.h"
#include "IndexFixture.h"
#include "ItemPreview.h"
#include "RunChannelWizard.h"
#include "ServicePageView.h"
#include "UrlOpener.h"
#include "pages/WebDocument.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace brv::test {
namespace {

class FrmWizardTest : public ChanwizFixture {
protected:
    void SetUp() override {
        ChanwizFixture::SetUp();
        folder = addFolder("trip");
        // Returning true reports the open as done; recording the URL lets tests check what would
        // have been opened.
        UrlOpener::setHandler([this](const QUrl& url) {
            opened << url.toString();
            return true;
        });
        ItemPreview::setFileOpener([this](const QString& path) {
            opened << path;
            return true;
        });
    }
    // Restores the default openers, so no handler capturing this fixture outlives it.
    void TearDown() override {
        UrlOpener::setHandler({});
        ItemPreview::setFileOpener({});
    }
    // The folder path goes into the state before Start, which gets the folder key in given-folder
    // mode and 0 otherwise; welcome picks settings that show the welcome panel first.
    std::unique_ptr<FrmWizard> window(ChannelWizardMode mode, bool welcome = false) {
        auto frm = std::make_unique<FrmWizard>(settings(welcome));
        if (mode == ChannelWizardMode::ModeGivenFolder)
            frm->wizard().state().FolderPath = folderPath(folder);
        frm->Start(mode == ChannelWizardMode::ModeGivenFolder ? folder : 0, mode);
        frm->show();
        return frm;
    }
    template <typename T> static T* child(QWidget& frm, const QString& name) {
        T* found = frm.findChild<T*>(name);
        // A missing widget is reported by its object name rather than ending the test here.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    static void click(QWidget& frm, const QString& name) {
        QTest::mouseClick(child<QPushButton>(frm, name), Qt::LeftButton);
    }
    static QString shownPanel(QWidget& frm) {
        // The object name of the current page of the Frame1 stack.
        return child<QStackedWidget>(frm, "Frame1")->currentWidget()->objectName();
    }

    qint32 folder = 0;
    QStringList opened;
};

TEST_F(FrmWizardTest, TheGivenFolderModeWalksThePanelsWithTheButtons) {
    addFile(folder, "a.txt");
    auto frm = window(ChannelWizardMode::ModeGivenFolder);
    // Given-folder mode opens on describing the channel, with Back disabled because no panel comes
    // before it.
    EXPECT_EQ(shownPanel(*frm), "PanelDescribeChannel");
    EXPECT_EQ(child<QLabel>(*frm, "Label7")->text(), "Describe Channel");
    EXPECT_EQ(child<QLabel>(*frm, "CmdIndicator3")->text(), "4. Personalize Invitation");
    EXPECT_FALSE(child<QPushButton>(*frm, "CmdBack")->isEnabled());
    // The proposed title is the folder name "trip" with a capital first letter.
    EXPECT_EQ(child<QLineEdit>(*frm, "TxtChanTitle")->text(), "Trip");
    child<QLineEdit>(*frm, "TxtChanTitle")->setText("Typed");
    click(*frm, "CmdNext");
    // Next stores the typed title in the state before moving on.
    EXPECT_EQ(frm->wizard().state().Title, "Typed");
    EXPECT_EQ(shownPanel(*frm), "PanelMediaList");
    EXPECT_TRUE(child<QPushButton>(*frm, "CmdSkipAll")->isEnabled());
    click(*frm, "CmdNext");
    EXPECT_EQ(shownPanel(*frm), "PanelMediaItem");
    // The counter counts the single file added.
    EXPECT_EQ(child<QLabel>(*frm, "LblCounter")->text(), "Item 1 of 1");
    EXPECT_TRUE(child<QPushButton>(*frm, "CmdOpenItem2")->isVisible());
    click(*frm, "CmdOpenItem2");
    EXPECT_EQ(opened, QStringList{folderPath(folder) + "/a.txt"});
    child<QLineEdit>(*frm, "TxtItemTitle")->setText("Edited");
    // Skip All jumps past the remaining items to the invitation and still keeps the edit made to
    // the item on screen.
    click(*frm, "CmdSkipAll");
    EXPECT_EQ(shownPanel(*frm), "PanelInviteSubscribers");
    EXPECT_EQ(frm->wizard().media().row(0).Title, "Edited");
    click(*frm, "CmdNext");
    EXPECT_EQ(shownPanel(*frm), "PanelPersonalizeInvitation");
    // On the last panel Finish takes the place of Next, and Back brings Next back.
    EXPECT_FALSE(child<QPushButton>(*frm, "CmdNext")->isVisible());
    EXPECT_TRUE(child<QPushButton>(*frm, "CmdFinish")->isVisible());
    click(*frm, "CmdBack");
    EXPECT_EQ(shownPanel(*frm), "PanelInviteSubscribers");
    EXPECT_TRUE(child<QPushButton>(*frm, "CmdNext")->isVisible());
}

TEST_F(FrmWizardTest, AMissingTitleKeepsThePanelWithItsMessage) {
    auto frm = window(ChannelWizardMode::ModeGivenFolder);
    child<QLineEdit>(*frm, "TxtChanTitle")->clear();
    click(*frm, "CmdNext");
    EXPECT_EQ(shownPanel(*frm), "PanelDescribeChannel");
    // With an empty title Next refuses to move and shows exactly one message.
    EXPECT_EQ(messages(), QStringList{"You must enter a title for this channel."});
}

TEST_F(FrmWizardTest, TheFolderChooserPassesThePath) {
    auto frm = window(ChannelWizardMode::ModeSelectFolder, true);
    EXPECT_EQ(shownPanel(*frm), "PanelWelcome");
    EXPECT_TRUE(
        child<QPlainTextEdit>(*frm, "TxtWelcomeMsg")->toPlainText().startsWith("Welcome to the Brisvane"));
    click(*frm, "CmdNext");
    EXPECT_EQ(shownPanel(*frm), "PanelSelectFolder");
    child<QLineEdit>(*frm, "TxtPath")->setText(folderPath(folder));
    // preparedKey is what the fixture's prepare callback returns, so the typed path maps to the
    // trip folder; prepared records each path handed over.
    preparedKey = folder;
    click(*frm, "CmdNext");
    EXPECT_EQ(prepared, QStringList{folderPath(folder)});
    EXPECT_EQ(shownPanel(*frm), "PanelDescribeChannel");
}

TEST_F(FrmWizardTest, AWebItemIsReadOnlyWithANotice) {
    // With this reply the item panel shows a web item titled "Web twelve", which cannot be edited.
    replyChannel({{"MEDIAT-\\12", "Web twelve"}});
    auto frm = window(ChannelWizardMode::ModeGivenFolder);
    click(*frm, "CmdNext");
    click(*frm, "CmdNext");
    auto* title = child<QLineEdit>(*frm, "TxtItemTitle");
    EXPECT_TRUE(title->isReadOnly());
    EXPECT_FALSE(child<QLabel>(*frm, "LEAD2")->isVisible());
    // A typed key is refused with the read-only notice, and the title stays as it was.
    QTest::keyClick(title, Qt::Key_A);
    EXPECT_EQ(messages(), QStringList{ChannelWizard::ReadOnlyNotice});
    EXPECT_EQ(title->text(), "Web twelve");
    // Moving on through the read-only description is no attempt to edit it.
    auto* description = child<QPlainTextEdit>(*frm, "TxtItemDescription");
    for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab})
        QTest::keyClick(description, key);
    // Tab and Backtab only move focus and add no second notice.
    EXPECT_EQ(messages().size(), 1);
    click(*frm, "CmdOpenItem2");
    // A web item opens through the URL handler at its page on the service, not through the file
    // opener.
    EXPECT_EQ(opened, QStringList{"http://127.0.0.1/brv/media.asp?m=12"});
}

TEST_F(FrmWizardTest, TheInvitationIsRenderedWithTheEditedBody) {
    // The outer template pulls in INVITE_BODY.TEM through a TEMPLATE marker; the reply supplies
    // that body and the subject, whose ||...|| markers become the channel title and the
    // broadcaster name.
    TestEnvironment::writeFile(
        miscPath() + "/INVITATION.TEM",
        "<html><body><h1>||CHANNELTITLE||</h1>||TEMPLATE:INVITE_BODY.TEM||</body></html>");
    replyChannel({{"INVITEBODYTEMPLATE", "Dear friend,<br>join ||CHANNELTITLE|| by ||BROADCASTERNAME||"},
                  {"BROADCASTER", "Ann & Co"},
                  {"SUBJECT", "See ||CHANNELTITLE||"}});
    auto frm = window(ChannelWizardMode::ModeGivenFolder);
    click(*frm, "CmdNext");
    click(*frm, "CmdNext");
    click(*frm, "CmdNext");
    EXPECT_EQ(child<QLineEdit>(*frm, "TxtSubject")->text(), "See Trip");
    // The body is edited as it will read: the channel's values stand in it, not the service's markers.
    auto* body = child<QPlainTextEdit>(*frm, "TxtInviteBody");
    // The <br> becomes a line break for editing, and the ampersand stays plain text.
    EXPECT_EQ(body->toPlainText(), "Dear friend,\njoin Trip by Ann & Co");
    body->setPlainText("Hello <there>");
    // The page is shown with the body once typing pauses and the page helper has tried it.
    auto* view = child<QTextBrowser>(*frm, "brInvite");
    // Angle brackets typed in the body appear as text in the rendered page, not as markup.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->toPlainText().contains("Hello <there>"); }))
        << view->toPlainText().toStdString();
    EXPECT_TRUE(view->toPlainText().contains("Trip")) << view->toPlainText().toStdString();
}

TEST_F(FrmWizardTest, TheInvitationTakesTheServicesStyleSheetAndWebPicturesOnceTheyArrive) {
    TestEnvironment::writeFile(
        miscPath() + "/INVITATION.TEM",
        "<html><body><h1>||CHANNELTITLE||</h1><img src=\"||TOKENURL||\"></body></html>");
    // Both replies are delayed, so the view is rendered first without them and again once they
    // arrive.
    gateway.onPage("/css/invitation.css",
                   GatewayReply::answer(200, "h1 { color: #ff0000; }", "text/css").after(300));
    gateway.onPage("/token.png", GatewayReply::answer(200, Picture(30, 20, "PNG"), "image/png").after(300));
    ChannelWizardSettings values = settings();
    // SiteBase aims the style sheet fetch at the gateway.
    values.SiteBase = gateway.url("");
    FrmWizard frm(values);
    frm.wizard().state().FolderPath = folderPath(folder);
    frm.Start(folder, ChannelWizardMode::ModeGivenFolder);
    // The token is set after Start, so ||TOKENURL|| in the template names the gateway picture.
    frm.wizard().state().Values.TokenType = TokenType::TokenImageURL;
    frm.wizard().state().Values.TokenPath = gateway.url("/token.png");
    frm.show();
    click(frm, "CmdNext");
    click(frm, "CmdNext");
    click(frm, "CmdNext");
    ASSERT_EQ(shownPanel(frm), "PanelPersonalizeInvitation");
    auto* view = child<QTextBrowser>(frm, "brInvite");
    // The window is not held up: the invitation shows once the page helper has tried it, and once more with
    // the style sheet when that has come. The picture's place has the template's width and the picture's own
    // shape, read from its header; the picture, smaller than its place, is kept at its own size and painted
    // to fill the place. Until it arrives it is an invisible placeholder, never a null one.
    const QUrl picture(gateway.url("/token.png"));
    // The document may hold the resource as a QPixmap or a QImage; either way its size is read.
    const auto pictureSize = [&] {
        const QVariant shown = view->document()->resource(QTextDocument::ImageResource, picture);
        return shown.typeId() == QMetaType::QPixmap ? shown.value<QPixmap>().size()
                                                    : shown.value<QImage>().size();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return view->toPlainText().contains("Trip") && !view->document()->defaultStyleSheet().isEmpty() &&
               pictureSize() == QSize(30, 20);
    }));
    // The 30 by 20 picture placed at a width of 75 gets a height of 75 × 20 / 30 = 50.
    EXPECT_TRUE(view->toHtml().contains("width=\"75\" height=\"50\"")) << view->toHtml().toStdString();
    EXPECT_EQ(view->document()->defaultStyleSheet(), "h1 { color: #ff0000; }\n");
    // Collects the paths of the recorded requests with command 0, showing what was fetched and in
    // which order.
    QList<QByteArray> fetched;
    for (const RecordedRequest& request : gateway.requests())
        if (request.command() == 0)
            fetched << request.path();
    // The style sheet and the picture are each fetched once, the style sheet first.
    EXPECT_EQ(fetched, (QList<QByteArray>{"/css/invitation.css", "/token.png"}));
}

// A template nested deeper than any page the service writes would hold the window up for minutes, or crash
// it, in the layout: the view shows a notice in its place and the wizard goes on answering.
TEST_F(FrmWizardTest, AnInvitationTooDeepToLayOutGivesWayToANotice) {
    const auto repeated = [](const QString& part, int times) { return part.repeated(times); };
    const QList<std::pair<const char*, QString>> templates{
        {"2,000 tables",
         repeated("<table><tr><td>", 2000) + "||CHANNELTITLE||" + repeated("</td></tr></table>", 2000)},
        {"10,000 divisions", repeated("<div>", 10000) + "||CHANNELTITLE||" + repeated("</div>", 10000)},
    };
    for (const auto& [what, page] : templates) {
        SCOPED_TRACE(what);
        // Each deep page is served as the channel's invitation template, with a short body.
        replyChannel({{"INVITETEMPLATE", page}, {"INVITEBODYTEMPLATE", "Dear friend"}});
        auto frm = window(ChannelWizardMode::ModeGivenFolder);
        click(*frm, "CmdNext");
        click(*frm, "CmdNext");
        click(*frm, "CmdNext");
        ASSERT_EQ(shownPanel(*frm), "PanelPersonalizeInvitation");
        auto* view = child<QTextBrowser>(*frm, "brInvite");
        QTextDocument notice;
        // The notice is parsed as the view parses it, so the two plain texts can be compared.
        notice.setHtml(WebDocument::UnshownPageNotice);
        // The page's helper may take long to judge it on a busy machine.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->toPlainText() == notice.toPlainText(); }, 120000));
        // Every edit of the body renders the page again, and again the notice stands in its place.
        auto* shown = frm->findChild<ServicePageView*>("brInvite");
        QSignalSpy again(shown, &ServicePageView::pageShown);
        child<QPlainTextEdit>(*frm, "TxtInviteBody")->setPlainText("Hello");
        // pageShown fires again after the edit, once the render is finished.
        EXPECT_TRUE(again.wait(120000));
        EXPECT_EQ(view->toPlainText(), notice.toPlainText());
        // Back still works, so the window still answers after the notice.
        click(*frm, "CmdBack");
        EXPECT_EQ(shownPanel(*frm), "PanelInviteSubscribers");
    }
}

TEST_F(FrmWizardTest, FinishAcceptsAndCancelRejects) {
    auto frm = window(ChannelWizardMode::ModeGivenFolder);
    click(*frm, "CmdNext");
    click(*frm, "CmdNext");
    click(*frm, "CmdNext");
    click(*frm, "CmdFinish");
    // Finish on the last panel accepts the dialog and stores a channel row for the folder.
    EXPECT_EQ(frm->result(), QDialog::Accepted);
    EXPECT_TRUE(value("select [key] from channels where [folderkey]=?", {folder}).isValid());
    auto second = window(ChannelWizardMode::ModeGivenFolder);
    click(*second, "CmdCancel");
    EXPECT_EQ(second->result(), QDialog::Rejected);
    // Cancel rejects the dialog and marks the wizard cancelled.
    EXPECT_TRUE(second->wizard().Cancelled());
}

// The path mode as the wizard program runs it: the window is driven once it is up.
class RunChannelWizardTest : public FrmWizardTest {
protected:
    // Polls for the window every 20 ms; gives up after ten seconds.
    void whenShown(const std::function<void(FrmWizard&)>& drive) {
        // Parented to the application so it lives past this call; it removes itself once the
        // window is found or when the tries run out.
        auto* poll = new QTimer(qApp);
        // Shared, so every copy of the lambda counts on one counter.
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, [poll, drive, tries] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* frm = qobject_cast<FrmWizard*>(widget);
                if (frm && frm->isVisible()) {
                    poll->deleteLater();
                    poll->stop();
                    drive(*frm);
                    // A drive that left the window open must not hang the test.
                    if (frm->isVisible()) {
                        ADD_FAILURE() << "the window stayed open";
                        frm->reject();
                    }
                    return;
                }
            }
            // 500 tries at 20 ms each gives the ten seconds.
            if (++*tries > 500) {
                poll->stop();
                poll->deleteLater();
            }
        });
        poll->start(20);
    }
    ChannelWizardRun run() {
        // Preparation goes through the fixture's prepare, so preparedKey and preparedNew decide
        // the folder and whether it counts as new.
        ChannelWizardRun values{*context, *connect,
                                [this](const QString& path, bool& isNew) { return prepare(path, isNew); }};
        // Bounds the wait for sending to five seconds.
        values.SendDeadline = std::chrono::seconds(5);
        return values;
    }
};

TEST_F(RunChannelWizardTest, AFinishedChannelIsSent) {
    addFile(folder, "a.jpg");
    preparedKey = folder;
    whenShown([](FrmWizard& frm) {
        auto* next = frm.findChild<QPushButton*>("CmdNext");
        auto* finish = frm.findChild<QPushButton*>("CmdFinish");
        // Clicks Next up to ten times until Finish is enabled, without depending on the number of
        // panels.
        for (int i = 0; i < 10 && !finish->isEnabled(); ++i)
            next->click();
        finish->click();
    });
    const ChannelWizardOutcome outcome =
        RunChannelWizard(ChannelWizardMode::ModeGivenFolder, folderPath(folder), run());
    EXPECT_FALSE(outcome.Cancelled);
    EXPECT_TRUE(outcome.Sent);
    // Sending leaves exactly one request under that code at the gateway.
    EXPECT_EQ(gateway.requestsFor(112).size(), 1);
}

TEST_F(RunChannelWizardTest, ACancelledNewFolderLosesItsRows) {
    const qint32 fresh = addFolder("fresh", true);
    addFile(fresh, "x.txt");
    preparedKey = fresh;
    preparedNew = true;
    whenShown([](FrmWizard& frm) { frm.findChild<QPushButton*>("CmdCancel")->click(); });
    const ChannelWizardOutcome outcome =
        RunChannelWizard(ChannelWizardMode::ModeGivenFolder, folderPath(fresh), run());
    EXPECT_TRUE(outcome.Cancelled);
    // Cancelling a folder prepared as new removes its folder row and its file rows, and nothing is
    // sent.
    EXPECT_FALSE(value("select [key] from folders where [key]=?", {fresh}).isValid());
    EXPECT_FALSE(value("select [key] from files where [folderkey]=?", {fresh}).isValid());
    EXPECT_TRUE(gateway.requestsFor(112).isEmpty());
}

TEST_F(RunChannelWizardTest, ADeclinedPreparationShowsNoWindow) {
    // A key of -2 from prepare declines, so the outcome is cancelled, no window is shown and the
    // gateway records nothing under that code.
    preparedKey = -2;
    const ChannelWizardOutcome outcome = RunChannelWizard(ChannelWizardMode::ModeGivenFolder, "/x", run());
    EXPECT_TRUE(outcome.Cancelled);
    EXPECT_TRUE(gateway.requestsFor(118).isEmpty());
}

} // namespace
} // namespace brv::test
