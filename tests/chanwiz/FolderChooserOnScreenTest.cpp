// The folder chooser as a person meets it: inside the channel wizard window, run modally as the wizard
// program runs it, on a real X server with a window manager.
#include "FolderChooserFixture.h"
#include "FolderFileList.h"
#include "KeyboardInput.h"
#include "OnScreen.h"
#include "PlacesTree.h"
#include "SelectFolderPanel.h"
#include "WidgetPrompter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace brv::test {
namespace {

// Acts once on the next window of that kind to come up modally while the caller waits in a modal loop of its
// own. The kind matters: between one box closing and the next opening, the wizard is the modal window on top.
template <class Window> void whenShown(std::function<void(Window&)> action) {
    // The timer has no parent; it deletes itself with deleteLater once it stops.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // After 20 seconds the timer gives up and the action never runs, which the caller's own checks
    // then report.
    const QDeadlineTimer deadline(20000);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, action = std::move(action)] {
        // Polls every 20 ms. A modal window of another kind, such as the wizard, casts to null, so
        // the timer keeps waiting.
        auto* shown = qobject_cast<Window*>(QApplication::activeModalWidget());
        if ((shown && shown->isVisible()) || deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            if (shown)
                action(*shown);
        }
    });
    timer->start();
}

class FolderChooserOnScreen : public FolderChooserFixture {
protected:
    void SetUp() override {
        // On-screen tests need a real display, and the ASSERT stops the test before anything is
        // set up.
        ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
        FolderChooserFixture::SetUp();
        WidgetPrompter::install();
    }
    // Runs the steps inside the window's own modal loop, then cancels the wizard. A box left open by a step
    // that went wrong is closed after a minute, so the test fails rather than waits for ever.
    void runModally(const std::function<void()>& steps) {
        // Not shown here, because exec below shows the window and runs its modal loop.
        openWindow(false);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            // activeModalWidget is read again after each close, so every box stacked above the
            // wizard is closed and counted as a failure.
            for (QWidget* modal = QApplication::activeModalWidget(); modal && modal != frm.get();
                 modal = QApplication::activeModalWidget()) {
                ADD_FAILURE() << "left open: " << modal->windowTitle().toStdString();
                modal->close();
            }
            // Rejecting the wizard ends exec, so the test finishes instead of hanging.
            frm->reject();
        });
        watchdog.start(60000);
        // A zero-time single shot runs only once exec's loop has started, so the steps run inside
        // the wizard's own modal loop.
        QTimer::singleShot(0, frm.get(), [&] {
            steps();
            // Cancel ends exec with Rejected, which the expectation below checks.
            QTest::mouseClick(frm->findChild<QPushButton*>(QStringLiteral("CmdCancel")), Qt::LeftButton);
        });
        EXPECT_EQ(frm->exec(), QDialog::Rejected);
    }
    void clickHeader(int section) {
        QHeaderView* header = list->header();
        // Clicks 4 pixels inside the section's left edge, at half the header's height.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 4, header->height() / 2));
    }
};

TEST_F(FolderChooserOnScreen, TheChooserPaintsWholeAndBrowsesWithTheMouseAndTheKeyboard) {
    // Sizes of 100 and 9 bytes, against the 4-byte "data" files from set-up, give the size sort
    // something to order.
    for (const auto& [name, size] : {std::pair{"big.mp4", 100}, {"small.txt", 9}})
        TestEnvironment::writeFile(media() + QLatin1Char('/') + QLatin1String(name), QByteArray(size, 'x'));
    runModally([&] {
        EXPECT_TRUE(paints(*frm));
        EXPECT_EQ(cutOffTexts(*frm), QStringList());

        clickNode(documents());
        EXPECT_EQ(path(), documents());
        EXPECT_EQ(rowNames(), QStringList({"Holiday", "notes.txt"}));

        typePath(media());
        EXPECT_EQ(path(), media());
        EXPECT_EQ(rowNames(),
                  QStringList({".config", "Trips", "beach.jpg", "big.mp4", "route.txt", "small.txt"}));
        // The first click sorts by size descending and the second flips it to ascending. Folders
        // sort below every file, the two 4-byte files stay in name order, then come the 9-byte and
        // 100-byte files.
        clickHeader(FolderFileList::Size);
        clickHeader(FolderFileList::Size);
        EXPECT_EQ(rowNames(),
                  QStringList({".config", "Trips", "beach.jpg", "route.txt", "small.txt", "big.mp4"}));

        // Up from media opens the disk; the file written afterwards shows only once Refresh lists
        // again.
        clickButton("CmdUpFolder");
        EXPECT_EQ(path(), drive("disk"));
        TestEnvironment::writeFile(drive("disk") + QStringLiteral("/later.txt"), "x");
        clickButton("CmdRefresh");
        EXPECT_EQ(rowNames(), QStringList({"media", "later.txt"}));

        typePath(media());
        bool asked = false;
        // The message-box watcher is armed only once the input dialog is up and before OK is
        // pressed. It therefore catches the box that OK brings up, not the wizard that is on top
        // in between.
        whenShown<QInputDialog>([&](QInputDialog& input) {
            input.setTextValue(QStringLiteral("Trips"));
            whenShown<QMessageBox>([&](QMessageBox& box) {
                asked = true;
                EXPECT_TRUE(paints(box));
                EXPECT_EQ(box.windowTitle(), QStringLiteral("FOLDER ALREADY EXISTS"));
                EXPECT_EQ(cutOffTexts(box), QStringList());
                // No declines entering another name, so no folder is made.
                pressBoxButton(box, QStringLiteral("No"));
            });
            pressBoxButton(input, QStringLiteral("OK"));
        });
        // The click opens the modal input dialog; the armed timers fire inside its loop, so the
        // click returns only after both boxes are answered.
        clickButton("CmdNewFolder");
        EXPECT_TRUE(asked);
        EXPECT_EQ(path(), media());
        EXPECT_TRUE(frm->isVisible()) << "the boxes leave the wizard open";
    });
}

TEST_F(FolderChooserOnScreen,
       AfterAMistypedPathTheLastFolderIsShownAgainNextRefusesThePathAndBrowsingGoesOn) {
    runModally([&] {
        ASSERT_TRUE(hasKeyboard(*frm));
        auto* box = frm->findChild<QLineEdit*>(QStringLiteral("TxtPath"));
        ASSERT_TRUE(clickToFocus(*box));
        typeText(*box, media());
        pressKey(*box, Qt::Key_Return);
        waitListed();
        // Only four rows: the unreadable "locked" folder is made by the other test's set-up, not
        // here.
        ASSERT_EQ(rowNames(), QStringList({".config", "Trips", "beach.jpg", "route.txt"}));

        QStringList titles;
        whenModalShown([&](QWidget& warning) {
            titles << warning.windowTitle();
            EXPECT_TRUE(paints(warning));
            pressKey(warning, Qt::Key_Return);
        });
        // Ctrl+A selects the old path, so the typed text replaces it.
        pressKey(*box, Qt::Key_A, Qt::ControlModifier);
        // "Tirps" is a misspelling of an existing folder, so the path does not exist.
        typeText(*box, media() + QStringLiteral("/Tirps"));
        pressKey(*box, Qt::Key_Return);
        waitListed();
        EXPECT_EQ(titles, QStringList{"INVALID FOLDER"});
        EXPECT_EQ(path(), media() + QStringLiteral("/Tirps")) << "the box keeps what was typed";
        // The list and the tree's current node stay on media, the last place listed.
        EXPECT_EQ(rowNames(), QStringList({".config", "Trips", "beach.jpg", "route.txt"}));
        EXPECT_EQ(tree->currentItem(), tree->Node(media()));

        whenModalShown([&](QWidget& warning) {
            titles << warning.windowTitle();
            pressKey(warning, Qt::Key_Return);
        });
        QTest::mouseClick(frm->findChild<QPushButton*>(QStringLiteral("CmdNext")), Qt::LeftButton);
        EXPECT_EQ(titles, (QStringList{"INVALID FOLDER", "FOLDER DOES NOT EXIST"}));
        EXPECT_TRUE(prepared.isEmpty()) << "Next never takes the folder shown in place of the one typed";
        EXPECT_EQ(frm->wizard().CurrentKey(), PanelKey::SelectFolder);

        doubleClickRow(QStringLiteral("Trips"));
        EXPECT_EQ(path(), media() + QStringLiteral("/Trips"));
        clickButton("CmdUpFolder");
        EXPECT_EQ(path(), media());
        // Browsing on after the refusals raised no further box.
        EXPECT_EQ(titles.size(), 2);
    });
}

TEST_F(FolderChooserOnScreen, TabReachesTheBoxThePanesAndTheButtonsAndEnterOnTheListedFolderMovesOn) {
    preparedKey = addFolder(QStringLiteral("prepared"));
    runModally([&] {
        ASSERT_TRUE(hasKeyboard(*frm));
        auto* box = frm->findChild<QLineEdit*>(QStringLiteral("TxtPath"));
        EXPECT_TRUE(box->hasFocus()) << "the chooser starts in its box";
        ASSERT_TRUE(clickToFocus(*box));
        typeText(*box, media());
        pressKey(*box, Qt::Key_Return);
        waitListed();
        ASSERT_EQ(rowNames(), QStringList({".config", "Trips", "beach.jpg", "route.txt"}));
        EXPECT_TRUE(prepared.isEmpty()) << "Enter on a place not listed yet opens it";

        QStringList reached;
        // Records the object name of the widget holding focus after each of five Tab presses.
        for (int i = 0; i < 5; ++i) {
            pressKey(*box, Qt::Key_Tab);
            reached << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        EXPECT_EQ(reached,
                  QStringList({"CmdUpFolder", "CmdNewFolder", "CmdRefresh", "TreeView1", "ListView1"}));
        // At most 12 more presses, stopping as soon as the box has focus again.
        for (int i = 0; i < 12 && !box->hasFocus(); ++i)
            pressKey(*box, Qt::Key_Tab);
        EXPECT_TRUE(box->hasFocus()) << "Tab comes round to the box again";

        // The box now holds the folder already listed, so Return acts like Next and moves to the
        // channel description panel.
        pressKey(*box, Qt::Key_Return);
        EXPECT_EQ(prepared, QStringList{media()}) << "Enter on the folder listed goes on as Next does";
        EXPECT_EQ(frm->wizard().CurrentKey(), PanelKey::DescribeChannel);
        auto* title = frm->findChild<QLineEdit*>(QStringLiteral("TxtChanTitle"));
        EXPECT_TRUE(title->hasFocus());
    });
}

} // namespace
} // namespace brv::test
