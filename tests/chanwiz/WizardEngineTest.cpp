/*
 * Exercises the wizard engine through six panels named Panel1 to Panel6 with captions Tag 1 to Tag
 * 6. Each engine test starts the wizard, moves with Next, Previous or GotoPanel, and checks the
 * current panel, caption, button flags, stack index and the panel numbers recorded by the
 * after-move handlers. The before-move handlers are swapped in mid-test to cancel a move or change
 * its target.
 */
#include "cWizardEngine.h"

#include <gtest/gtest.h>

namespace brv {
namespace {

// Builds the same six-panel engine for each test, with panels numbered 1 to 6 in the order they
// are added.
struct EngineFixture : ::testing::Test {
    void SetUp() override {
        for (int i = 1; i <= 6; ++i)
            engine.AddPanel({QStringLiteral("Panel%1").arg(i), QStringLiteral("Tag %1").arg(i)}, i * 10);
        // Records each panel number reported after a move, so the tests can check which moves
        // happened and in what order.
        engine.AfterNext = [this](qint32 n, const QString&) { afterNext << n; };
        engine.AfterPrevious = [this](qint32 n, const QString&) { afterPrevious << n; };
    }
    cWizardEngine engine;
    QList<qint32> afterNext;
    QList<qint32> afterPrevious;
};

TEST(WizardPanelListTest, FindsTheFirstPositionOfAKey) {
    cWizardPanelList list;
    list.Panels = {5, 7, 5};
    // Positions are 1-based and duplicates resolve to the first match, so key 5 gives 1 rather
    // than 3.
    EXPECT_EQ(list.GetPanelIndex(5), 1);
    EXPECT_EQ(list.GetPanelIndex(7), 2);
    EXPECT_EQ(list.GetPanelIndex(9), -1);
    EXPECT_EQ(list.GetPanelKey(2), 7);
    // Positions 0 and 4 fall outside the three-entry list, so both return -1.
    EXPECT_EQ(list.GetPanelKey(0), -1);
    EXPECT_EQ(list.GetPanelKey(4), -1);
}

TEST_F(EngineFixture, StartShowsTheStartPanelWithDefaultButtons) {
    engine.StartWizard();
    EXPECT_EQ(engine.CurrentPanelNbr(), 1);
    EXPECT_EQ(engine.Caption(), "Tag 1");
    EXPECT_EQ(engine.buttons(), (cWizardEngine::Buttons{true, false, false, true}));
    EXPECT_EQ(afterNext, QList<qint32>{1});
    EXPECT_EQ(engine.PanelStackIndex(), 0);
}

TEST_F(EngineFixture, SettingsAtStart) {
    engine.FirstNextDisabled = true;
    engine.FinishEnabledOnAllPanels = true;
    engine.StartWizard();
    // The first flag is cleared and the third is set, even though panel 1 is not the last panel.
    EXPECT_EQ(engine.buttons(), (cWizardEngine::Buttons{false, false, true, true}));
}

TEST_F(EngineFixture, ACancelledMoveChangesNothing) {
    engine.StartWizard();
    engine.Next();
    // Set after the first Next, so only the later moves are cancelled and the state left by that
    // move must stay as it was.
    engine.BeforeNext = [](qint32, const QString&, bool& cancel, qint32&) { cancel = true; };
    engine.BeforePrevious = [](qint32, const QString&, bool& cancel, qint32&) { cancel = true; };
    const auto buttons = engine.buttons();
    engine.Next();
    engine.Previous();
    EXPECT_EQ(engine.CurrentPanelNbr(), 2);
    EXPECT_EQ(engine.PanelStackIndex(), 1);
    EXPECT_EQ(engine.buttons(), buttons);
    EXPECT_EQ(afterNext, (QList<qint32>{1, 2}));
    EXPECT_TRUE(afterPrevious.isEmpty());
}

TEST_F(EngineFixture, ABeforeHandlerAimsTheMoveElsewhere) {
    engine.StartWizard();
    engine.GotoPanel(4);
    engine.BeforeNext = [](qint32 current, const QString& name, bool&, qint32& target) {
        EXPECT_EQ(current, 4);
        EXPECT_EQ(name, "Panel4");
        // The handler redirects a move from panel 4 to panel 6, skipping panel 5.
        target = 6;
    };
    engine.Next();
    EXPECT_EQ(engine.CurrentPanelNbr(), 6);
    EXPECT_EQ(afterNext.last(), 6);
    EXPECT_EQ(engine.Caption(), "Tag 6");
}

TEST_F(EngineFixture, TheStackIsNeverPopped) {
    engine.StartWizard();
    engine.Next();
    engine.Next();
    engine.Previous();
    engine.Previous();
    // Two forward moves push to index 2, and the two Previous moves leave the index there.
    EXPECT_EQ(engine.PanelStackIndex(), 2);
    EXPECT_EQ(engine.CurrentPanelNbr(), 1);
    EXPECT_FALSE(engine.buttons().Previous);
    EXPECT_EQ(afterPrevious, (QList<qint32>{2, 1}));
}

TEST_F(EngineFixture, TheLastPanelEnablesFinishAndPreviousTakesItBack) {
    engine.StartWizard();
    engine.GotoPanel(6);
    EXPECT_EQ(engine.buttons(), (cWizardEngine::Buttons{false, true, true, true}));
    engine.Previous();
    EXPECT_EQ(engine.buttons(), (cWizardEngine::Buttons{true, true, false, true}));
}

TEST_F(EngineFixture, GotoAnEarlierPanelIsAForwardMove) {
    engine.StartWizard();
    engine.GotoPanel(6);
    engine.GotoPanel(2);
    EXPECT_EQ(engine.CurrentPanelNbr(), 2);
    // Going from panel 6 back to panel 2 pushes a third stack entry and reports through AfterNext.
    EXPECT_EQ(engine.PanelStackIndex(), 2);
    EXPECT_FALSE(engine.buttons().Next);
    EXPECT_TRUE(engine.buttons().Previous);
    EXPECT_EQ(afterNext, (QList<qint32>{1, 6, 2}));
}

TEST_F(EngineFixture, ATargetOutsideThePanelsIsNotMovedTo) {
    engine.StartWizard();
    engine.BeforeNext = [](qint32, const QString&, bool&, qint32& target) { target = 0; };
    engine.Next();
    // Both target 0 and panel 9 lie outside 1 to 6, so the wizard stays on panel 1 at index 0.
    engine.GotoPanel(9);
    EXPECT_EQ(engine.CurrentPanelNbr(), 1);
    EXPECT_EQ(engine.PanelStackIndex(), 0);
}

} // namespace
} // namespace brv
