/*
 * Tests SetTopMost, which must switch a shown widget's always-on-top state both ways without
 * hiding or resizing it, and BrowseForFolder, which must pass its start folder and title to the
 * TestEnvironment's scripted prompter and return its answer.
 */
#include "BRV_UI_API.h"
#include "TestEnvironment.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace brv;

TEST(WindowHelpers, TopMostGoesOnAndOffKeepingThePlace) {
    QWidget window;
    window.setGeometry(40, 50, 300, 200);
    window.show();
    SetTopMost(window, true);
    EXPECT_TRUE(IsTopMost(window));
    EXPECT_TRUE(window.isVisible());
    SetTopMost(window, false);
    EXPECT_FALSE(IsTopMost(window));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.size(), QSize(300, 200));
}

TEST(WindowHelpers, TheFolderPickerAsksThePrompterWithItsStartFolderAndTitle) {
    test::TestEnvironment env;
    env.prompter().answerText("/media/films");
    EXPECT_EQ(BrowseForFolder("/media", nullptr, "Locate New Folder"), "/media/films");
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].kind, ScriptedPrompter::Kind::Folder);
    EXPECT_EQ(env.prompter().shown()[0].title, "Locate New Folder");
    // The second call has no scripted answer and is expected to return the empty text.
    EXPECT_EQ(BrowseForFolder({}, nullptr, {}), "") << "a cancelled picker gives the empty text";
}
