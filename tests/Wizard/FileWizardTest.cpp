/*
 * Checks the per-file wizard window: which buttons it shows for a file's place in a run of files,
 * that it refuses a blank title, that it asks before skipping an edited page, that its close box
 * ends the whole run, and how it previews pictures. Each test builds a page with page(),
 * constructs the window directly and finds its widgets by object name. Tests that prompt the user
 * first create a TestEnvironment, whose prompter records each message and replies with answers
 * queued before the click.
 */
#include "FrmFileWizard.h"
#include "TestEnvironment.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// Builds the page for file number position (counting from zero) of count; every other field is
// fixed, so only position, count and path differ between cases.
FileWizardPage page(int position, int count, const QString& path = {}) {
    FileWizardPage p;
    p.FileKey = 7;
    p.FileName = "song.mp3";
    p.Path = path;
    p.Title = "song";
    p.Position = position;
    p.Count = count;
    return p;
}

// Finds a button by object name; callers dereference the result at once, so every name they pass
// must exist in the window.
QPushButton* buttonOf(FrmFileWizard& window, const char* name) {
    return window.findChild<QPushButton*>(name);
}

// Which buttons a window shows, in their row's order.
QStringList visibleButtons(FrmFileWizard& window) {
    QStringList shown;
    // The order of this list fixes the order of the result, which the expected lists in the cases
    // must match.
    for (const char* name : {"CmdPrev", "CmdNext", "CmdCancel", "CmdCancelAll", "CmdFinish", "CmdHelp"}) {
        QPushButton* b = buttonOf(window, name);
        // isHidden is used because these windows are never shown, so isVisible would be false for
        // every button; a disabled button gets "(off)", e.g. Prev on page 0 of 3 gives
        // "CmdPrev(off)".
        if (!b->isHidden())
            shown << QString::fromLatin1(name) + (b->isEnabled() ? "" : "(off)");
    }
    return shown;
}

} // namespace

TEST(FileWizardWindow, ButtonsFollowThePlaceInTheRun) {
    struct Case {
        int position, count;
        QStringList shown;
    };
    // A one-file run shows Finish and no Prev, Next or Cancel All; a longer run shows Next until
    // its last page, where Finish takes its place, and shows Prev disabled on its first page.
    const Case cases[] = {
        {0, 1, {"CmdCancel", "CmdFinish", "CmdHelp"}},
        {0, 3, {"CmdPrev(off)", "CmdNext", "CmdCancel", "CmdCancelAll", "CmdHelp"}},
        {1, 3, {"CmdPrev", "CmdNext", "CmdCancel", "CmdCancelAll", "CmdHelp"}},
        {2, 3, {"CmdPrev", "CmdCancel", "CmdCancelAll", "CmdFinish", "CmdHelp"}},
    };
    for (const Case& c : cases) {
        FrmFileWizard window(page(c.position, c.count), "http://help.test");
        EXPECT_EQ(visibleButtons(window), c.shown) << c.position << " of " << c.count;
        EXPECT_EQ(window.windowTitle(), "Brisvane New Media Wizard");
    }
    FrmFileWizard single(page(0, 1), "http://help.test");
    // The & marks the button's keyboard mnemonic.
    EXPECT_EQ(buttonOf(single, "CmdCancel")->text(), "&Cancel");
}

TEST(FileWizardWindow, BlankTitleIsRefused) {
    TestEnvironment env;
    FrmFileWizard window(page(0, 2), "http://help.test");
    window.show();
    // A title of only spaces must count as blank, so the check trims before testing.
    window.findChild<QLineEdit*>("TxtItemTitle")->setText("   ");
    buttonOf(window, "CmdNext")->click();
    EXPECT_TRUE(window.isVisible());
    // Exactly one prompt is shown, and the window stays open with no accepted result.
    ASSERT_EQ(env.prompter().shown().size(), 1u);
    EXPECT_EQ(env.prompter().shown()[0].title, "MISSING TITLE");
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST(FileWizardWindow, SkipAfterTypingAsksFirst) {
    TestEnvironment env;
    FrmFileWizard window(page(0, 2), "http://help.test");
    window.show();
    QLineEdit* title = window.findChild<QLineEdit*>("TxtItemTitle");
    title->setFocus();
    QTest::keyClicks(title, "x");
    // The answer is queued before the click; No keeps the window open with the typed text, then
    // Yes closes it with Skip.
    env.prompter().answerMessage(Prompter::No);
    buttonOf(window, "CmdCancel")->click();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(title->text(), "songx");
    env.prompter().answerMessage(Prompter::Yes);
    buttonOf(window, "CmdCancel")->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.answer().Chosen, FileWizardAnswer::Choice::Skip);
    // Two prompts in all, one for each Cancel click, because the title was still edited the second
    // time.
    EXPECT_EQ(env.prompter().shown().size(), 2u);
}

TEST(FileWizardWindow, CloseBoxEndsTheRun) {
    FrmFileWizard window(page(1, 3), "http://help.test");
    window.show();
    // Closing a middle page with the close box answers SkipAll, not Skip.
    window.close();
    EXPECT_EQ(window.answer().Chosen, FileWizardAnswer::Choice::SkipAll);
}

TEST(FileWizardWindow, PreviewShowsPicturesAndOffersOtherFiles) {
    TestEnvironment env;
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::blue);
    // Whether Qt can write GIF depends on the image plugins it was built with, so the picture
    // falls back to PNG and smallPath picks whichever file was written.
    ASSERT_TRUE(small.save(env.path("small.gif")) || small.save(env.path("small.png")));
    QImage large(800, 600, QImage::Format_RGB32);
    large.fill(Qt::red);
    ASSERT_TRUE(large.save(env.path("large.png")));
    TestEnvironment::writeFile(env.path("clip.mp3"), "sound");
    TestEnvironment::writeFile(env.path("empty.png"), "");

    FrmFileWizard window(page(0, 1), "http://help.test");
    QLabel* preview = window.findChild<QLabel*>("LEAD1");
    QPushButton* open = buttonOf(window, "CmdOpenItem");
    const QString smallPath =
        QFile::exists(env.path("small.gif")) ? env.path("small.gif") : env.path("small.png");
    window.ShowThumb(smallPath);
    EXPECT_FALSE(preview->isHidden());
    // A picture smaller than the label is shown at its own size, 40 by 30.
    EXPECT_EQ(preview->pixmap().size(), QSize(40, 30));
    window.ShowThumb(env.path("large.png"));
    // An 800 by 600 picture is scaled down to fit inside the label.
    EXPECT_LE(preview->pixmap().width(), preview->width());
    EXPECT_LE(preview->pixmap().height(), preview->height());
    // A file that is not a picture hides the preview but keeps the open button; an empty file with
    // a picture extension hides both.
    window.ShowThumb(env.path("clip.mp3"));
    EXPECT_TRUE(preview->isHidden());
    EXPECT_FALSE(open->isHidden());
    window.ShowThumb(env.path("empty.png"));
    EXPECT_TRUE(preview->isHidden());
    EXPECT_TRUE(open->isHidden());
}
