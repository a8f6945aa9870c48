/*
 * Drives the tray program's status window, its menus, close prompt, stored minimized state and the
 * about and details windows, all inside this test process. The fixture starts a TrayMain in SetUp
 * and hands each test the status window it opened. Tests read widgets by object name and check
 * what reached the fixture's prompter, gateway and opened-URL list. Prompter answers must be
 * queued before the action that raises a prompt, because the prompt is answered while that action
 * runs.
 */
#include "FrmMain.h"
#include "FrmSplash.h"
#include "Registry.h"
#include "SupervisionTick.h"
#include "TrayIcon.h"
#include "TrayMain.h"
#include "TrayProgramFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// Flattens a menu into its captions, with "-" for each separator, so a whole menu compares in one
// EXPECT_EQ. A submenu appears as the text of its own action, as "&Help" does in the popup menu.
QStringList captions(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// The tray program started in this process with a stored, approved account; its program folder holds no
// server, so the status window starts none and shows what the stand-ins would make of it.
class TrayWindowTest : public TrayProgramTest {
protected:
    TrayWindowTest() : TrayProgramTest(true) {}

    void SetUp() override {
        TrayProgramTest::SetUp();
        // When the base fixture reports it is not ready, Start is never called and window stays
        // null.
        if (!ready())
            return;
        // An ASSERT failing here ends SetUp, and gtest then skips the test body, so no test
        // dereferences a null window.
        ASSERT_TRUE(tray.Start());
        window = tray.statusWindow();
        ASSERT_TRUE(window);
    }

    TrayMain tray;
    FrmMain* window = nullptr;
};

} // namespace

TEST_F(TrayWindowTest, TheStatusWindowRunsItsTickAndOffersBothMenus) {
    EXPECT_TRUE(window->isVisible()) << "no notification area here: the window stays on screen";
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Brisvane Transmitter"));
    ASSERT_TRUE(window->tick()->isRunning());
    const int ticks = window->tick()->ticks();
    // Waiting for the count to pass ticks + 1 means at least two more ticks, which shows the timer
    // keeps firing rather than firing once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->tick()->ticks() > ticks + 1; }, 5000));
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("lblStatus"))->text(),
              QStringLiteral("Transmitter Not Connected. "))
        << "no responder answers";

    // This caption appears both in the popup menu's help submenu and in the right-click menu, so
    // it is kept once and used in both expectations.
    const QString domain = QStringLiteral("&Go to 127.0.0.1");
    EXPECT_EQ(captions(*window->popupMenu()),
              (QStringList{"&My Channels Console...", "-", "&Channel Wizard...", "-", "Message Center", "-",
                           "&Help", "-", "E&xit Transmitter"}));
    const QMenu* help = window->popupMenu()->findChild<QMenu*>(QStringLiteral("mPopupHelp"));
    ASSERT_TRUE(help);
    EXPECT_EQ(captions(*help),
              (QStringList{domain, "&Help Online...", "-", "Check for Updates...", "-", "&About..."}));
    EXPECT_EQ(captions(*window->rightMenu()),
              (QStringList{"&My Channels Console...", "-", "&Channel Wizard...", "-", "Message Center", "-",
                           domain, "&Help Online...", "-", "E&xit Transmitter"}));
    window->rightMenu()->findChild<QAction*>(QStringLiteral("mRightHelp"))->trigger();
    // Triggering the help entry records the URL it opens, and that URL must be the gateway's help
    // redirect page.
    EXPECT_EQ(opened.value(0), gateway.url(QStringLiteral("/redir/helpredir.asp")));
}

TEST_F(TrayWindowTest, ClosingAsksFirstAndNoLeavesEverythingRunning) {
    // With No queued, the close button must show the Exit prompt and change nothing: no shutDown
    // signal, and the tick keeps running.
    env.prompter().answerMessage(Prompter::No);
    QSignalSpy ended(window, &FrmMain::shutDown);
    window->findChild<QAbstractButton*>(QStringLiteral("cmdClose"))->click();
    ASSERT_FALSE(env.prompter().shown().empty());
    EXPECT_EQ(env.prompter().shown().back().text,
              QStringLiteral("Are you sure you wish to shut down the Brisvane Transmitter?"));
    EXPECT_EQ(env.prompter().shown().back().title, QStringLiteral("Exit"));
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(window->tick()->isRunning());

    // Yes through the File Exit entry must emit shutDown exactly once, stop the tick and hide the
    // window.
    env.prompter().answerMessage(Prompter::Yes);
    window->popupMenu()->findChild<QAction*>(QStringLiteral("mPopupFileExit"))->trigger();
    EXPECT_EQ(ended.size(), 1);
    EXPECT_FALSE(window->tick()->isRunning());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(TrayWindowTest, MinimizingIsStored) {
    window->showMinimized();
    // The window state changes through the event loop, so the stored "Minimized" value is polled
    // for up to 3 s, first for "YES" and then for "NO" after showNormal.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return ReadSetting(RegRoot::CurrentUser, QStringLiteral("Minimized")).toString() == "YES"; },
        3000));
    window->showNormal();
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return ReadSetting(RegRoot::CurrentUser, QStringLiteral("Minimized")).toString() == "NO"; },
        3000));
}

TEST_F(TrayWindowTest, TheAboutBoxClosesOnAKeyAndItsDetailsListEveryProgramFile) {
    auto* about = new frmSplash(tray.context());
    // With WA_DeleteOnClose the box deletes itself on close, and the QPointer below turns null at
    // that moment, which is what the wait checks after any key press.
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->show();
    EXPECT_EQ(about->windowTitle(), QStringLiteral("About the Brisvane Transmitter"));
    EXPECT_EQ(about->findChild<QLabel*>(QStringLiteral("lblVersion"))->text(), QStringLiteral("Version 1.0"));
    QPointer<frmSplash> watch(about);
    QTest::keyClick(about, Qt::Key_A);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 2000));

    // Clearing the prompter first means the loop below checks only prompts raised while the
    // details window builds its list; the loop passes when there are none.
    env.prompter().clear();
    FrmTxDetails details(QStringLiteral(BRV_TEST_PROGRAM_DIR), QStringLiteral("ABC"));
    const auto* list = details.findChild<QTreeWidget*>(QStringLiteral("ctList1"));
    // The details window lists 11 program files, and the first row must be BRV_Main with the
    // build's version string.
    ASSERT_EQ(list->topLevelItemCount(), 11);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("BRV_Main"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral(BRV_VERSION));
    EXPECT_EQ(details.findChild<QLabel*>(QStringLiteral("Label1"))->text(),
              QStringLiteral("Transmitter ID: ABC"));
    for (const auto& shown : env.prompter().shown())
        EXPECT_EQ(shown.text, QStringLiteral("No version information available"));
}
