/*
 * Tests ConsoleCommands, which maps toolbar button numbers to actions. A button can start the fake
 * wizard with an argument list, open a service page through the recording URL handler, ask the
 * user through the scripted prompter, or call the move or close callback. commands() builds one
 * with a web base, a session key getter, and callbacks that record into moved and closed. Wizard
 * starts are read from the fixture's log and can land after Run returns, so tests wait for them
 * with waitForWizardStarts or a fixed pause.
 */
#include "ConsoleCommands.h"

#include "ConsoleFixture.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;

namespace {

class ConsoleCommandsTest : public test::ConsoleFixture {
protected:
    ConsoleCommands commands(const QString& webBase = QStringLiteral("http://svc.example.test")) {
        // The session key is read through the lambda at each use, so the addresses below carry the
        // current sessionKey, 1001.
        return ConsoleCommands(webBase, [this] { return sessionKey; },
                               {[this](const ChannelSelection& s) { moved << s.key; }, [this] { ++closed; }});
    }

    // Key 42 and a folder path containing a space: button 2 passes the path as one argument, and
    // button 3 passes the key.
    const ChannelSelection channel{42, QStringLiteral("/srv/media/Trips 2026")};
    qint32 sessionKey = 1001;
    QList<qint32> moved;
    int closed = 0;
};

} // namespace

TEST_F(ConsoleCommandsTest, WizardStartsWithTheSwitchesAsArgumentLists) {
    env.prompter().answerMessage(Prompter::Yes);
    ConsoleCommands console = commands();
    console.Run(1, std::nullopt);
    // Button 1 needs no selection and starts "/BR"; button 2 starts with the folder; button 3
    // first asks "Stop Netcasting?" with Yes and No, then starts "/DEL" with the key.
    ASSERT_TRUE(waitForWizardStarts(1));
    console.Run(2, channel);
    ASSERT_TRUE(waitForWizardStarts(2));
    console.Run(3, channel);
    ASSERT_TRUE(waitForWizardStarts(3));
    EXPECT_EQ(wizardStarts(), QList<QStringList>({{"/BR"}, {"/srv/media/Trips 2026"}, {"/DEL", "42"}}));
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].title, "Stop Netcasting?");
    EXPECT_EQ(env.prompter().shown()[0].buttons, Prompter::YesNo);
}

TEST_F(ConsoleCommandsTest, RemoveAnsweredNoStartsNothing) {
    env.prompter().answerMessage(Prompter::No);
    commands().Run(3, channel);
    // The pause gives a stray wizard start time to reach the log before the check.
    QTest::qWait(200);
    EXPECT_TRUE(wizardStarts().isEmpty());
}

TEST_F(ConsoleCommandsTest, MissingWizardStartsNothingSilently) {
    // With the fake wizard gone, StartChannelWiz reports false and Run(1) shows no box either.
    QFile::remove(programFolder + "/BRV_Tx_Wizard");
    EXPECT_FALSE(ConsoleCommands::StartChannelWiz({"/BR"}));
    commands().Run(1, std::nullopt);
    EXPECT_TRUE(env.prompter().shown().empty());
}

TEST_F(ConsoleCommandsTest, PagesOpenOnTheServiceBase) {
    const struct {
        int button;
        const char* address;
    } cases[] = {
        {11, "https://svc.example.test/brv/start.asp"},
        {12, "https://svc.example.test/brv/mychannels.asp"},
        {13, "https://svc.example.test/brv/mysubscriptions.asp"},
        {7, "https://svc.example.test/brv/txredir.asp?t=sub&sess=1001&f=42"},
        {8, "https://svc.example.test/brv/txredir.asp?t=rat&sess=1001&f=42"},
        {14, "https://svc.example.test/brv/txredir.asp?t=chn&sess=1001&f=42"},
        {16, "https://svc.example.test/brv/helpsys/pophelp.asp?context=Tx_VivuveMain"},
    };
    // An https service keeps https for every page.
    ConsoleCommands console = commands("https://svc.example.test");
    // For example, button 7 with session 1001 and channel key 42 yields
    // txredir.asp?t=sub&sess=1001&f=42; buttons 11 to 13 and 16 need no session or key.
    for (const auto& c : cases) {
        // Cleared for each case, so every button must open exactly one address.
        opened.clear();
        console.Run(c.button, channel);
        ASSERT_EQ(opened.size(), 1) << c.button;
        EXPECT_EQ(opened.first().toString(), c.address);
    }
    EXPECT_TRUE(wizardStarts().isEmpty());
}

TEST_F(ConsoleCommandsTest, ChannelButtonsNeedASelection) {
    // Each channel button run without a selection shows one exclamation box titled "No Channel
    // Selected", with text that names the button's task.
    const std::pair<int, const char*> cases[] = {
        {2, "You must select a Channel to modify."},
        {3, "You must select a Channel to remove."},
        {5, "You must select a Channel to change its folder."},
        {7, "You must select a Channel to continue."},
        {8, "You must select a Channel to continue."},
        {14, "You must select a Channel to continue."},
    };
    ConsoleCommands console = commands();
    for (const auto& [button, text] : cases) {
        env.prompter().clear();
        console.Run(button, std::nullopt);
        ASSERT_EQ(env.prompter().shown().size(), 1u) << button;
        EXPECT_EQ(env.prompter().shown()[0].text, text);
        EXPECT_EQ(env.prompter().shown()[0].title, "No Channel Selected");
        EXPECT_EQ(env.prompter().shown()[0].icon, Prompter::Exclamation);
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(moved.isEmpty());
    // The pause gives a wrongly started wizard time to show up in the log.
    QTest::qWait(100);
    EXPECT_TRUE(wizardStarts().isEmpty());
}

TEST_F(ConsoleCommandsTest, MoveCloseAndTheInertButtons) {
    ConsoleCommands console = commands();
    // Buttons 4, 6, 9, 10, 15, 17, 19 and 0 do nothing even with a selection: no page, no box.
    for (const int inert : {4, 6, 9, 10, 15, 17, 19, 0})
        console.Run(inert, channel);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(env.prompter().shown().empty());
    console.Run(5, channel);
    // Button 5 hands the selected key to the move callback; button 18 needs no selection and calls
    // close once.
    console.Run(18, std::nullopt);
    EXPECT_EQ(moved, QList<qint32>({42}));
    EXPECT_EQ(closed, 1);
}

TEST(ConsoleToolbar, CaptionsShowAsDesigned) {
    // A caption can span two lines, as "Change\nFolder" does.
    EXPECT_EQ(ConsoleCommands::Entry(5)->displayCaption(), "Change\nFolder");
    EXPECT_EQ(ConsoleCommands::Entry(13)->displayCaption(), "My Subscriptions...");
    EXPECT_EQ(ConsoleCommands::Entry(14)->displayCaption(), "View as subscriber");
    EXPECT_TRUE(ConsoleCommands::Entry(4)->isSeparator());
    // The toolbar has 18 entries, separators included; ChannelButtons lists the buttons that need
    // a selection, in this order.
    EXPECT_EQ(ConsoleCommands::Toolbar().size(), 18);
    EXPECT_EQ(ConsoleCommands::ChannelButtons(), QList<int>({14, 8, 7, 2, 3, 5}));
}
