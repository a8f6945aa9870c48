#include "BubbleLayout.h"

#include <gtest/gtest.h>

using namespace brv;

namespace {

struct ScreenCase {
    QRect available;
    QPoint expected;
};

QStringList visibleControls(const BubbleLayout& layout, qint32 style) {
    QStringList visible;
    for (const BubbleControl& c : layout.controls(style)) {
        if (c.visible)
            visible << c.name;
    }
    return visible;
}

} // namespace

// 340 × 135 pixels, 4 pixels from the right edge and 37 above the bottom of the available area.
TEST(BubbleLayout, SitsJustAboveTheBottomRightCornerOfTheAvailableArea) {
    const QSize size = BubbleLayout().windowSize();
    EXPECT_EQ(size, QSize(340, 135));
    const ScreenCase cases[] = {
        {QRect(0, 0, 1024, 768), QPoint(680, 596)},
        {QRect(0, 0, 1920, 1040), QPoint(1576, 868)},
        // A panel on the left and at the top shifts the area.
        {QRect(64, 32, 1856, 1048), QPoint(1576, 908)},
        // A second screen to the right of the first.
        {QRect(1920, 0, 1280, 1024), QPoint(2856, 852)},
    };
    for (const ScreenCase& c : cases)
        EXPECT_EQ(BubbleLayout::windowPosition(c.available, size), c.expected) << c.available.width();
    // A larger bubble keeps the same corner.
    EXPECT_EQ(BubbleLayout::windowPosition(QRect(0, 0, 1024, 768), QSize(400, 150)), QPoint(620, 581));
}

TEST(BubbleLayout, NewMediaStyleShowsEveryButtonAtItsDesignPlace) {
    const BubbleLayout layout;
    for (const qint32 style : {0, 2, 7}) {
        EXPECT_EQ(visibleControls(layout, style).size(), 8);
        EXPECT_EQ(layout.control(style, "cmdOK").place, QRect(52, 108, 41, 21));
        EXPECT_EQ(layout.control(style, "CmdSnooze").place, QRect(220, 108, 69, 21));
        EXPECT_EQ(layout.control(style, "cmdClose").place, QRect(308, 4, 16, 16));
    }
}

// At twips 1665 and 2400: the two buttons centred with a 120-twip gap.
TEST(BubbleLayout, FolderStyleKeepsModifyAndRemindCentred) {
    const BubbleLayout layout;
    EXPECT_EQ(visibleControls(layout, BUBBLE_STYLE_FOLDER),
              QStringList({"LblTitle", "LblMessage", "Picture1", "cmdOK", "CmdSnooze"}));
    const QRect ok = layout.control(BUBBLE_STYLE_FOLDER, "cmdOK").place;
    const QRect snooze = layout.control(BUBBLE_STYLE_FOLDER, "CmdSnooze").place;
    EXPECT_EQ(ok.left(), 111);
    EXPECT_EQ(snooze.left(), 160);
    EXPECT_NEAR((ok.left() + snooze.right() + 1) / 2.0, layout.windowSize().width() / 2, 1.0);
}

// A caption wider than its button's design room widens the button; the buttons after it move along, the
// window and its labels grow by what the row grew, and the close box keeps its corner.
TEST(BubbleLayout, ButtonsMakeRoomForTheirCaptions) {
    BubbleFit fit;
    fit.buttons = {{"cmdOK", QSize(80, 21)}, {"cmdSkip", QSize(30, 28)}, {"CmdSnooze", QSize(90, 21)}};
    const BubbleLayout layout(fit);
    EXPECT_EQ(layout.control(0, "cmdOK").place, QRect(52, 108, 80, 28));
    EXPECT_EQ(layout.control(0, "cmdSkip").place, QRect(139, 108, 41, 28));
    EXPECT_EQ(layout.control(0, "CmdSkipAll").place, QRect(187, 108, 65, 28));
    EXPECT_EQ(layout.control(0, "CmdSnooze").place, QRect(259, 108, 90, 28));
    // The row grew by 60 pixels, the buttons by 7.
    EXPECT_EQ(layout.windowSize(), QSize(400, 142));
    EXPECT_EQ(layout.control(0, "LblMessage").place.width(), 289 + 60);
    EXPECT_EQ(layout.control(0, "LblTitle").place.width(), 257 + 60);
    EXPECT_EQ(layout.control(0, "cmdClose").place.left(), 308 + 60);
    const QRect ok = layout.control(BUBBLE_STYLE_FOLDER, "cmdOK").place;
    const QRect snooze = layout.control(BUBBLE_STYLE_FOLDER, "CmdSnooze").place;
    EXPECT_EQ(snooze.left() - ok.right() - 1, 8);
    EXPECT_NEAR((ok.left() + snooze.right() + 1) / 2.0, 200, 1.0);
}

// Labels as tall as their texts need at their widths push what lies below them down.
TEST(BubbleLayout, LabelsMakeRoomForTheirTexts) {
    BubbleFit fit;
    QList<QPair<QString, int>> asked;
    fit.textHeight = [&asked](const QString& label, int width) {
        asked.append({label, width});
        return label == "LblTitle" ? 30 : label == "LblMessage" ? 100 : 0;
    };
    const BubbleLayout layout(fit);
    EXPECT_EQ(asked, (QList<QPair<QString, int>>{{"LblTitle", 257}, {"LblMessage", 289}}));
    EXPECT_EQ(layout.control(0, "LblTitle").place, QRect(40, 4, 257, 30));
    EXPECT_EQ(layout.control(0, "LblMessage").place, QRect(40, 20 + 13, 289, 100));
    EXPECT_EQ(layout.control(0, "Picture1").place.top(), 48 + 13);
    EXPECT_EQ(layout.control(0, "cmdOK").place.top(), 108 + 13 + 15);
    EXPECT_EQ(layout.windowSize(), QSize(340, 135 + 28));

    // Texts that fit leave the design alone.
    fit.textHeight = [](const QString&, int) { return 10; };
    EXPECT_EQ(BubbleLayout(fit).windowSize(), QSize(340, 135));
}
