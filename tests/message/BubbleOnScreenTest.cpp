// The bubble as the tray program meets it: shown by its server's process on the X server with a window
// manager.
#include "BubbleProcess.h"
#include "FrmMessage.h"
#include "OnScreen.h"
#include "OpenWatch.h"
#include "cMessage.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

bool silent() {
    return false;
}

// The tray's alerts, word for word.
const QString kNewMediaText = QStringLiteral(
    "Some files have been added to a folder that the Brisvane Transmitter is Netcasting. Help Subscribers "
    "choose interesting items by editing their titles and descriptions. If you skip them, you can modify "
    "them "
    "later at www.brisvane.com");
const QString kFolderText = QStringLiteral(
    "A folder that the Brisvane Transmitter is Netcasting can not be found.  Please select 'Modify' to "
    "resolve the problem or 'Remind in 5' to be reminded in 5 minutes.");

QStringList visibleButtons(const QWidget& window) {
    QStringList names;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(&window))
            names << button->objectName();
    }
    return names;
}

class BubbleOnScreen : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh"; }
    void show(const QString& title, const QString& text, qint32 style) {
        message.setBubbleTitle(title);
        message.setMessageText(text);
        message.setStyle(style);
        message.Show();
    }

    BubbleProcess process{silent};
    FrmMessage window{process};
    cMessage message{process, nullptr};
};

} // namespace

TEST_F(BubbleOnScreen, BothStylesShowEveryTextWholeInTheScreensCorner) {
    const struct {
        qint32 style;
        const char* title;
        QString text;
        QStringList buttons;
    } cases[] = {
        {BUBBLE_STYLE_NEW_MEDIA,
         "New Media!",
         kNewMediaText,
         {"cmdClose", "cmdOK", "cmdSkip", "CmdSkipAll", "CmdSnooze"}},
        {BUBBLE_STYLE_FOLDER, "Folder Changes Detected!", kFolderText, {"cmdOK", "CmdSnooze"}},
    };
    for (const auto& c : cases) {
        show(c.title, c.text, c.style);
        EXPECT_TRUE(paints(window)) << c.title;
        EXPECT_EQ(cutOffTexts(window), QStringList()) << c.title;
        EXPECT_EQ(visibleButtons(window), c.buttons) << c.title;
        const QRect area = window.screen()->availableGeometry();
        // The window manager places the window after it is shown and answers in its own time; the checks
        // below say what is wrong should the place never come. The bubble has no frame: its geometry is its
        // place on the screen, where Qt's frame margins, read while the manager is still making its frame,
        // can be left wrong.
        [[maybe_unused]] const bool placed = QTest::qWaitFor(
            [&] { return area.contains(window.geometry()) && area.right() - window.geometry().right() < 10; },
            15000);
        EXPECT_TRUE(area.contains(window.geometry())) << c.title;
        EXPECT_LT(area.right() - window.geometry().right(), 10) << c.title;
        process.answer(BUBBLE_SKIP);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }));
    }
}

// The bubble comes up over the window the user types in and leaves the keyboard there; an alert shown
// through the bubble on screen changes it in place, never hiding it.
TEST_F(BubbleOnScreen, KeepsTheUsersFocusAndChangesInPlace) {
    QLineEdit editor;
    editor.resize(300, 40);
    editor.show();
    editor.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    show("New Media!", kNewMediaText, BUBBLE_STYLE_NEW_MEDIA);
    ASSERT_TRUE(paints(window));
    HideCounter hides(window);
    const Qt::WindowFlags flags = window.windowHandle()->flags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    QTest::qWait(200);
    EXPECT_EQ(QApplication::activeWindow(), &editor);
    EXPECT_TRUE(editor.hasFocus());

    show("Folder Changes Detected!", kFolderText, BUBBLE_STYLE_FOLDER);
    EXPECT_TRUE(paints(window));
    EXPECT_EQ(hides.count(), 0);
    EXPECT_EQ(window.windowHandle()->flags(), flags);
    EXPECT_EQ(visibleButtons(window), QStringList({"cmdOK", "CmdSnooze"}));
    EXPECT_EQ(cutOffTexts(window), QStringList());
    EXPECT_EQ(QApplication::activeWindow(), &editor);

    QTest::mouseClick(window.button("CmdSnooze"), Qt::LeftButton);
    EXPECT_EQ(message.Status(), 13);
    EXPECT_FALSE(window.isVisible());
}

// The tray puts message subjects, file and channel names into the bubble.
TEST_F(BubbleOnScreen, ItsTextsShowAsTheyStandAndOpenNoLocalFileTheyName) {
    const QTemporaryDir dir;
    const LocalBaits baits(dir.filePath(QStringLiteral("baits")));
    QString pictures;
    for (const QString& name : baits.names())
        pictures += QStringLiteral("<img src=\"%1\">").arg(name);
    const QString title = QStringLiteral("New Media! ") + pictures;
    const QString text = QStringLiteral("Added: ") + pictures;
    const OpenWatch watch(baits.paths());
    show(title, text, BUBBLE_STYLE_NEW_MEDIA);
    EXPECT_TRUE(paints(window));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("LblTitle"))->text(), title);
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("LblMessage"))->text(), text);
    EXPECT_TRUE(watch.tried().isEmpty())
        << "opened: " << qPrintable(watch.tried().join(QStringLiteral(", ")));
    QTest::mouseClick(window.button(QStringLiteral("cmdSkip")), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
}
