#include "BubbleLayout.h"

#include <gtest/gtest.h>

using namespace brv;

namespace {

struct ScreenCase {
    QRect available;
    QPoint expected;
};

} // namespace

// 340 × 135 pixels, 4 pixels from the right edge and 37 above the bottom of the available area.
TEST(BubbleLayout, SitsJustAboveTheBottomRightCornerOfTheAvailableArea) {
    EXPECT_EQ(BubbleLayout::windowSize(), QSize(340, 135));
    const ScreenCase cases[] = {
        {QRect(0, 0, 1024, 768), QPoint(680, 596)},
        {QRect(0, 0, 1920, 1040), QPoint(1576, 868)},
        // A panel on the left and at the top shifts the area.
        {QRect(64, 32, 1856, 1048), QPoint(1576, 908)},
        // A second screen to the right of the first.
        {QRect(1920, 0, 1280, 1024), QPoint(2856, 852)},
    };
    for (const ScreenCase& c : cases)
        EXPECT_EQ(BubbleLayout::windowPosition(c.available), c.expected) << c.available.width();
}

TEST(BubbleLayout, NewMediaStyleShowsEveryButtonAtItsDesignPlace) {
    for (const qint32 style : {0, 2, 7}) {
        const QList<BubbleControl> controls = BubbleLayout::controls(style);
        ASSERT_EQ(controls.size(), 8);
        for (const BubbleControl& c : controls)
            EXPECT_TRUE(c.visible) << c.name.toStdString();
        EXPECT_EQ(BubbleLayout::control(style, "cmdOK").place, QRect(52, 108, 41, 21));
        EXPECT_EQ(BubbleLayout::control(style, "CmdSnooze").place, QRect(220, 108, 69, 21));
        EXPECT_EQ(BubbleLayout::control(style, "cmdClose").place, QRect(308, 4, 16, 16));
    }
}

// At twips 1665 and 2400: the two buttons centred with a 120-twip gap.
TEST(BubbleLayout, FolderStyleKeepsModifyAndRemindCentred) {
    const QList<BubbleControl> controls = BubbleLayout::controls(BUBBLE_STYLE_FOLDER);
    QStringList visible;
    for (const BubbleControl& c : controls) {
        if (c.visible)
            visible << c.name;
    }
    EXPECT_EQ(visible, QStringList({"LblTitle", "LblMessage", "Picture1", "cmdOK", "CmdSnooze"}));
    const QRect ok = BubbleLayout::control(BUBBLE_STYLE_FOLDER, "cmdOK").place;
    const QRect snooze = BubbleLayout::control(BUBBLE_STYLE_FOLDER, "CmdSnooze").place;
    EXPECT_EQ(ok.left(), 111);
    EXPECT_EQ(snooze.left(), 160);
    const int middle = BubbleLayout::windowSize().width() / 2;
    EXPECT_NEAR((ok.left() + snooze.left() + snooze.width()) / 2.0, middle, 1.0);
}
