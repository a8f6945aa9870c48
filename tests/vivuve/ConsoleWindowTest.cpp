/*
 * Drives the FrmNetcastWiz window over a Console built by the fixture. It checks the empty-list
 * hint, the channel list filled from the database with titles from the gateway, the toolbar
 * actions that start the wizard or open web pages, and the temporary stay-on-top flag. SetUp adds
 * an account, makes the console and shows a window built on it; TearDown destroys them in the
 * reverse order. The last two tests need a D-Bus session bus. They check that a second console
 * process reports itself and exits, and that a missing tray makes the console ask the user.
 */
#include "BusService.h"
#include "ConsoleFixture.h"
#include "ConsoleStart.h"
#include "FrmNetcastWiz.h"

#include <QAction>
#include <QDBusConnection>
#include <QMenu>
#include <QProcess>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;
using test::GatewayReply;

namespace {

// A view takes a double-click only on the item that the first click pressed.
void doubleClick(QWidget* viewport, const QPoint& at) {
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
}

class ConsoleWindowTest : public test::ConsoleFixture {
protected:
    void SetUp() override {
        ConsoleFixture::SetUp();
        ASSERT_TRUE(addAccount());
        console = makeConsole();
        window = std::make_unique<FrmNetcastWiz>(*console);
        window->show();
    }
    void TearDown() override {
        // The window was constructed on *console, so it goes before the console does.
        window.reset();
        console.reset();
        ConsoleFixture::TearDown();
    }
    // The stacked widget holds both the channel table ctList1 and the hint table ctList2; this
    // returns whichever is current.
    QWidget* shownList() const { return window->findChild<QStackedWidget*>()->currentWidget(); }
    QTableView* channels() const { return window->findChild<QTableView*>("ctList1"); }
    void select(int row) { channels()->selectRow(row); }
    // Gives the indexes, as text, of the channel buttons whose toolbar action is enabled; empty
    // when no channel can be acted on.
    QStringList enabledChannelButtons() const {
        QStringList names;
        for (const int index : ConsoleCommands::ChannelButtons()) {
            if (window->toolbarAction(index)->isEnabled())
                names << QString::number(index);
        }
        return names;
    }

    std::unique_ptr<Console> console;
    std::unique_ptr<FrmNetcastWiz> window;
};

} // namespace

TEST_F(ConsoleWindowTest, WithoutChannelsTheHintShowsAndStartsTheWizard) {
    // With no folder added, filling the list shows the hint rather than the table.
    console->FillFolderList();
    EXPECT_EQ(window->windowTitle(), "Brisvane My Channels Console");
    auto* hint = window->findChild<QTableWidget*>("ctList2");
    EXPECT_EQ(shownList(), hint);
    EXPECT_TRUE(enabledChannelButtons().isEmpty());
    // Action 1 stays enabled while every channel button is disabled.
    EXPECT_TRUE(window->toolbarAction(1)->isEnabled());
    EXPECT_EQ(hint->item(0, 0)->text(),
              "To begin Netcasting a Channel, click the 'New' button above and follow the instructions.");
    const QRect cell = hint->visualItemRect(hint->item(0, 0));
    doubleClick(hint->viewport(), cell.center());
    // The wizard is a separate program, so the test waits until its start has been recorded.
    ASSERT_TRUE(waitForWizardStarts(1));
    // Double-clicking the hint starts the wizard with the single argument /B.
    EXPECT_EQ(wizardStarts(), QList<QStringList>({{"/B"}}));
}

// The list comes from the database; the titles the service holds replace the stored ones.
TEST_F(ConsoleWindowTest, StartFillsTheListAndTakesTitlesFromTheService) {
    const qint32 trips = addFolder("/srv/trips", QStringLiteral("Trips"));
    const qint32 music = addFolder("/srv/music", QStringLiteral("Music"));
    // Replies to command 118 are used in order, and the list holds Music before Trips, so the
    // first reply goes to Music and the second to Trips.
    gateway.on(118, GatewayReply::document({{"TITLE", "Music Live"}}));
    gateway.on(118, GatewayReply::document({{"TITLE", "Trips Abroad"}}));
    ASSERT_TRUE(console->Start());
    EXPECT_EQ(shownList(), channels());
    EXPECT_EQ(enabledChannelButtons().size(), 6);
    EXPECT_EQ(console->model().keys(), QList<qint32>({music, trips}));
    // Start writes the title from the service back into the channels table.
    EXPECT_EQ(context->Conn->scalar("select [title] from channels where [folderkey]=?", {music}).toString(),
              "Music Live");
    // Refilling reads the stored titles back, so row 1, Trips, now shows the service title and, in
    // column 1, its folder path.
    console->FillFolderList();
    EXPECT_EQ(console->model().data(console->model().index(1, 0)).toString(), "Trips Abroad");
    EXPECT_EQ(console->model().data(console->model().index(1, 1)).toString(), "/srv/trips");

    // A channel page carries the console's session.
    select(1);
    // Action 7 on the selected row opens txredir.asp for that folder key with the console's
    // current session key.
    window->toolbarAction(7)->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toString(),
              QStringLiteral("http://127.0.0.1:%1/brv/txredir.asp?t=sub&sess=%2&f=%3")
                  .arg(gateway.port())
                  .arg(console->session().SessionKey())
                  .arg(trips));
    const qint32 session = console->session().SessionKey();
    // Shutdown closes the session at the gateway.
    console->Shutdown();
    EXPECT_FALSE(gateway.isSessionOpen(session));
}

TEST_F(ConsoleWindowTest, ToolbarDrivesTheWizardOnTheSelectedChannel) {
    const qint32 key = addFolder("/srv/trips", QStringLiteral("Trips"));
    console->FillFolderList();
    // Modify (action 2) with no selection only shows a message and starts no wizard.
    window->toolbarAction(2)->trigger();
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].text, "You must select a Channel to modify.");
    select(0);
    window->toolbarAction(2)->trigger();
    // The Yes answer is queued before action 3 asks for confirmation. The delete then starts the
    // wizard with /DEL and the folder key.
    env.prompter().answerMessage(Prompter::Yes);
    window->toolbarAction(3)->trigger();
    // Double-clicking a channel row starts the wizard on its folder path, as action 2 did.
    doubleClick(channels()->viewport(), channels()->visualRect(console->model().index(0, 1)).center());
    ASSERT_TRUE(waitForWizardStarts(3));
    EXPECT_EQ(wizardStarts(),
              QList<QStringList>({{"/srv/trips"}, {"/DEL", QString::number(key)}, {"/srv/trips"}}));
}

TEST_F(ConsoleWindowTest, WebPagesHangBelowTheWebButton) {
    // Action 10 carries a drop-down menu of the four web pages.
    QAction* web = window->toolbarAction(10);
    ASSERT_TRUE(web->menu());
    QStringList entries;
    for (QAction* action : web->menu()->actions())
        entries << action->text();
    EXPECT_EQ(entries,
              QStringList({"Start...", "My Channels...", "My Subscriptions...", "View as subscriber"}));
    EXPECT_EQ(window->toolbarAction(5)->text(), "Change\nFolder");
    // Action 11 opens the start page directly.
    window->toolbarAction(11)->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().path(), "/brv/start.asp");
    // Action 18 hides the window.
    window->toolbarAction(18)->trigger();
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ConsoleWindowTest, InFrontOnlyAtItsStart) {
    // The stay-on-top flag is set at once, then cleared later while the window stays visible; the
    // test allows up to 5 seconds for that.
    window->showInFront(50);
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }, 5000));
    EXPECT_TRUE(window->isVisible());
}

TEST(ConsoleStart, ASecondConsoleSaysSoAndEnds) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    test::TestEnvironment env;
    // This process claims the console first, so the program started next finds it taken.
    ASSERT_TRUE(ConsoleStart::ClaimConsole());
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child is run unattended, and its notice is read from its standard error.
    environment.insert("BRV_UNATTENDED", "1");
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Vivuve"), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().contains(
        "CONSOLE ALREADY OPEN: The 'My Channels Console' is already open."));
    // The first console keeps its name.
    EXPECT_TRUE(BusService::isWindowShown(kConsoleTitle));
    // Releasing the claim leaves the console name free for later tests.
    ConsoleStart::ReleaseConsole();
    EXPECT_TRUE(env.prompter().shown().empty());
}

TEST(ConsoleStart, WithoutTheTrayTheConsoleAsksAndEndsOnNo) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    test::TestEnvironment env;
    // The queued No answers the TRANSMITTER NOT RUNNING question, so EnsureTrayRunning returns
    // false.
    env.prompter().answerMessage(Prompter::No);
    EXPECT_FALSE(ConsoleStart::EnsureTrayRunning(env.path("common")));
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].title, "TRANSMITTER NOT RUNNING");
    EXPECT_EQ(env.prompter().shown()[0].buttons, Prompter::YesNo);
    // Once the tray window's bus name is claimed, the tray counts as running and the check passes
    // without asking again.
    ASSERT_TRUE(BusService::claim(BusService::windowName(kTrayTitle)));
    EXPECT_TRUE(ConsoleStart::EnsureTrayRunning(env.path("common")));
    EXPECT_EQ(env.prompter().shown().size(), 1u);
    BusService::release(BusService::windowName(kTrayTitle));
}
