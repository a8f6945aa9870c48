// Which window has the keyboard after a window claims it as it comes up, on the X server with a window
// manager.
#include "KeyboardClaim.h"

#include "DesktopPanel.h"
#include "OnScreen.h"

#include <QTest>
#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

class KeyboardClaimOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        owner.resize(400, 300);
        owner.show();
        owner.activateWindow();
        ASSERT_TRUE(hasKeyboard(owner));
        // The window manager may give the owner the keyboard as it maps it, and carry out the request above
        // only later: that would be a choice of window made after the claim.
        ASSERT_TRUE(waitForWindowManager());
        tool.setObjectName(QStringLiteral("Tool"));
        tool.resize(200, 100);
        tool.winId();
    }

    QWidget owner;
    // A small window of its own that belongs to the owner, as the progress window of a step does.
    QWidget tool{&owner, Qt::Tool};
};

} // namespace

TEST_F(KeyboardClaimOnScreen, TheWindowTakesTheKeyboardFromItsOwnerAsItComesUp) {
    const KeyboardClaim claim(*tool.windowHandle());
    tool.show();
    EXPECT_TRUE(hasKeyboard(tool));
}

// The user goes back to the owner while the program is too busy to see its new window come up: the window
// manager has made the owner active again before the program claims the keyboard for the new window.
TEST_F(KeyboardClaimOnScreen, AUserWhoWentBackToTheOwnerBeforeTheProgramSawTheWindowKeepsTheKeyboardThere) {
    DesktopPanel panel;
    const MapWatch watch(QStringLiteral("Tool"), [&] {
        panel.activateFromTaskBar(owner.winId());
        EXPECT_TRUE(waitForWindowManager());
    });
    const KeyboardClaim claim(*tool.windowHandle());
    tool.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.exposed(); }, kScreenAnswerMs));
    // Whatever the program asked for as its window came up, the window manager has done by now.
    ASSERT_TRUE(waitForWindowManager());
    EXPECT_TRUE(hasKeyboard(owner, 0));
    EXPECT_TRUE(tool.isVisible());
}

TEST(KeyboardClaim, AWindowShownWhileNoneOfTheProgramsHasTheKeyboardIsActivatedByTheWindowManager) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    QWidget window;
    window.resize(200, 100);
    window.winId();
    const KeyboardClaim claim(*window.windowHandle());
    window.show();
    EXPECT_TRUE(hasKeyboard(window));
}
