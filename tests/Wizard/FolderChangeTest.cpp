/*
 * Tests the review of missing folders: the exact rewrite of a path prefix, moving a folder's rows
 * to a new path, the review window's rules for choosing a folder and an action, the details dialog
 * that checks a new location, and whole runs of RunFolderChange. WizardFixture supplies the
 * database, the test gateway, the prompter and the list of semaphores, and each window acts
 * through a FolderChangeReview. A click that opens a modal dialog blocks until that dialog closes,
 * so the full runs poll QApplication::activeModalWidget from a QTimer and answer whichever window
 * is on top.
 */
#include "FolderChangeReview.h"
#include "FrmFolderChange.h"
#include "FrmFolderDetails.h"
#include "WizardFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

// The prefix is replaced only where it is the whole path or is followed by a separator, and only
// at the start, with case counting: "/media/ab", "/MEDIA/A" and "/other/media/a" are left as they
// are.
TEST(FolderChange, FolderPrefixIsReplacedExactly) {
    const struct {
        const char *path, *shown;
    } cases[] = {
        {"/media/a/x.mp3", "/pics/x.mp3"},
        {"/media/a/sub/y.mp3", "/pics/sub/y.mp3"},
        {"/media/a", "/pics"},
        {"/media/ab/z.mp3", "/media/ab/z.mp3"},
        {"/MEDIA/A/x.mp3", "/MEDIA/A/x.mp3"},
        {"/other/media/a/x", "/other/media/a/x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceFolderPrefix(c.path, "/media/a", "/pics"), c.shown) << c.path;
}

TEST(FolderChange, RepathMovesOnlyThatFoldersFilesThenTellsTheDetector) {
    WizardFixture fx;
    const qint32 moved = fx.AddFolderRow("/media/a");
    const qint32 neighbour = fx.AddFolderRow("/media/ab");
    const qint32 x = fx.AddFileRow(moved, "/media/a/x.mp3");
    const qint32 y = fx.AddFileRow(moved, "/media/a/Sub/y.mp3");
    const qint32 z = fx.AddFileRow(neighbour, "/media/ab/z.mp3");
    FolderChangeReview review(fx.program());
    // The trailing slash of the new folder is not stored, and files in sub-folders keep their
    // relative part, e.g. /media/a/Sub/y.mp3 becomes /Pics/New/Sub/y.mp3.
    review.RepathFolder(moved, "/Pics/New/");
    EXPECT_EQ(fx.Value("folders", "Folder", moved).toString(), "/Pics/New");
    EXPECT_EQ(fx.Value("folders", "AddToScan", moved).toInt(), 1);
    EXPECT_EQ(fx.Value("files", "Path", x).toString(), "/Pics/New/x.mp3");
    EXPECT_EQ(fx.Value("files", "Path", y).toString(), "/Pics/New/Sub/y.mp3");
    EXPECT_EQ(fx.Value("files", "Path", z).toString(), "/media/ab/z.mp3");
    // The neighbour, whose path only begins with the same characters, is neither rewritten nor
    // marked for scanning.
    EXPECT_EQ(fx.Value("folders", "AddToScan", neighbour).toInt(), 0);
    // Exactly one semaphore is left, named with the moved folder's key.
    EXPECT_EQ(fx.Semaphores(), QStringList{QStringLiteral("~~CHGFOLDER#%1.BRV").arg(moved)});
}

TEST(FolderChange, WindowWithOneFolderPreselectsItAndFinishRunsTheAction) {
    WizardFixture fx;
    FolderChangeReview review(fx.program());
    // The braces hold one MissingFolder: key 4, its path, the NotFound decision and an empty last
    // field.
    FrmFolderChange window(review, {{4, "/media/gone", MissingFolder::Decision::NotFound, {}}},
                           "http://h.test");
    // With one folder there is nothing to step to, so Next is hidden and Finish acts on the row
    // that is already selected.
    EXPECT_TRUE(window.findChild<QPushButton*>("CmdNext")->isHidden());
    int asked = 0;
    // The runner replaces the details dialog: it gets the chosen action and folder and returns
    // what the dialog would have; here it reports the folder ignored.
    window.setDetailsRunner([&](FolderAction action, const QString& folder) {
        ++asked;
        EXPECT_EQ(action, ActionIgnore);
        EXPECT_EQ(folder, "/media/gone");
        return FrmFolderChange::Details{true, FrmFolderDetails::Outcome::Ignored, {}};
    });
    window.show();
    // Option1_3 is the choice that reaches the runner as ActionIgnore, as the runner's check
    // confirms.
    window.findChild<QRadioButton*>("Option1_3")->setChecked(true);
    window.findChild<QPushButton*>("CmdFinish")->click();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(window.isFinished());
    // The outcome shows both in the folder's status text and in the list's second column.
    EXPECT_EQ(window.folders()[0].StatusText(), "IGNORED");
    EXPECT_EQ(window.findChild<QTableWidget*>("ctList1")->item(0, 1)->text(), "IGNORED");
}

TEST(FolderChange, NextNeedsAFolderAndAnAction) {
    WizardFixture fx;
    FolderChangeReview review(fx.program());
    FrmFolderChange window(
        review,
        {{1, "/a", MissingFolder::Decision::NotFound, {}}, {2, "/b", MissingFolder::Decision::NotFound, {}}},
        "http://h.test");
    int asked = 0;
    window.setDetailsRunner([&](FolderAction, const QString&) {
        ++asked;
        return FrmFolderChange::Details{};
    });
    window.show();
    EXPECT_FALSE(window.findChild<QPushButton*>("CmdNext")->isHidden());
    // Finish with no row selected, then Next with a row but no action, each raise their own prompt
    // in that order, and neither calls the runner.
    window.findChild<QPushButton*>("CmdFinish")->click();
    window.findChild<QTableWidget*>("ctList1")->selectRow(1);
    window.findChild<QPushButton*>("CmdNext")->click();
    EXPECT_EQ(fx.Titles(), (QStringList{"No Folder Selected", "No Action Selected"}));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(window.isFinished());
    EXPECT_TRUE(window.isVisible());

    // A cancelled details dialog records nothing, and Finish asks again instead of closing.
    window.findChild<QRadioButton*>("Option1_0")->setChecked(true);
    // With row 1 and Option1_0, Next calls the runner, whose default Details counts as cancelled;
    // Finish then calls it again for that row instead of closing, so asked reaches 2.
    window.findChild<QPushButton*>("CmdNext")->click();
    window.findChild<QPushButton*>("CmdFinish")->click();
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(window.isFinished());
    EXPECT_EQ(window.folders()[1].StatusText(), "NOT FOUND");
}

TEST(FolderChange, DetailsDialogChecksTheNewPlace) {
    WizardFixture fx;
    const QString netcast = fx.Folder("netcast");
    fx.AddFolderRow(netcast);
    const QString fresh = fx.Folder("fresh");
    FolderChangeReview review(fx.program());

    // A move dialog refuses a target that does not exist and one that is already in the folders
    // table, each with its own prompt, and stays open.
    FrmFolderDetails move(review, ActionMove, "/media/old");
    EXPECT_EQ(move.windowTitle(), "Move Folder");
    move.show();
    QLineEdit* target = move.findChild<QLineEdit*>("TxtNewFolder");
    target->setText(fx.env.path("missing"));
    move.findChild<QPushButton*>("CmdFinish")->click();
    target->setText(netcast);
    move.findChild<QPushButton*>("CmdFinish")->click();
    EXPECT_TRUE(move.isVisible());
    EXPECT_EQ(fx.Titles(), (QStringList{"Folder Not Found", "Folder Already Netcast"}));
    // Browse fills the target with the queued text answer, and Finish then accepts with the
    // Changed outcome.
    fx.prompter().answerText(fresh);
    move.findChild<QPushButton*>("CmdBrowse")->click();
    EXPECT_EQ(target->text(), fresh);
    move.findChild<QPushButton*>("CmdFinish")->click();
    EXPECT_TRUE(move.isAccepted());
    EXPECT_EQ(move.outcome(), FrmFolderDetails::Outcome::Changed);
    EXPECT_EQ(move.NewFolder(), fresh);

    FrmFolderDetails remove(review, ActionRemove, "/media/old");
    // A removal asks for confirmation first; answering No closes the dialog without accepting it.
    fx.prompter().answerMessage(Prompter::No);
    remove.show();
    remove.findChild<QPushButton*>("CmdFinish")->click();
    EXPECT_FALSE(remove.isAccepted());
    EXPECT_FALSE(remove.isVisible());
}

// The whole review against the test gateway, its windows answered by clicks and the prompter.
TEST(FolderChange, ReviewDrivenEndToEnd) {
    WizardFixture fx;
    // Three folders: one to move, one to remove that has a file and a channel row, and one the
    // driver never chooses; 999 is a key the test adds no row for.
    const qint32 moved = fx.AddFolderRow("/media/old");
    const qint32 removed = fx.AddFolderRow("/media/dead");
    const qint32 untouched = fx.AddFolderRow("/media/later");
    fx.AddFileRow(moved, "/media/old/a.mp3");
    fx.AddFileRow(removed, "/media/dead/b.mp3");
    fx.Insert("channels", {{"FolderKey", removed}});
    const QString place = fx.Folder("new-place");
    // The text answer is used by the Browse click, and the Yes by the confirmation prompt whose
    // title is checked at the end.
    fx.prompter().answerText(place);
    fx.prompter().answerMessage(Prompter::Yes);

    // step orders the driver: 0 selects row 0 with Option1_0 and clicks Next, 1 browses in the
    // details dialog that opens, 2 selects row 1 with Option1_2 and clicks Finish; step moves on
    // before each queued click, so a later tick cannot repeat the action.
    int step = 0;
    // A click that opens a dialog returns only when the dialog closes: the driver queues its clicks, so it
    // is free to answer the dialog.
    const auto click = [](QWidget* window, const char* name) {
        QMetaObject::invokeMethod(window->findChild<QPushButton*>(name), &QPushButton::click,
                                  Qt::QueuedConnection);
    };
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Ticks that fall between dialogs, or while one is not yet visible, do nothing.
        if (!modal || !modal->isVisible())
            return;
        if (auto* review = qobject_cast<FrmFolderChange*>(modal)) {
            auto* list = review->findChild<QTableWidget*>("ctList1");
            if (step == 0) {
                list->selectRow(0);
                review->findChild<QRadioButton*>("Option1_0")->setChecked(true);
                ++step;
                click(review, "CmdNext");
            } else if (step == 2) {
                list->selectRow(1);
                review->findChild<QRadioButton*>("Option1_2")->setChecked(true);
                ++step;
                click(review, "CmdFinish");
            }
        } else if (auto* details = qobject_cast<FrmFolderDetails*>(modal)) {
            if (step == 1) {
                details->findChild<QPushButton*>("CmdBrowse")->click();
                ++step;
            }
            // Every details dialog gets Finish, including the removal's, whose confirmation takes
            // the queued Yes.
            click(details, "CmdFinish");
        }
    });
    // The driver ticks every 20 ms, while RunFolderChange blocks in its modal windows until the
    // driver finishes them.
    driver.start(20);
    RunFolderChange(fx.program(), {moved, removed, untouched, 999});

    EXPECT_EQ(fx.Value("folders", "Folder", moved).toString(), place);
    EXPECT_EQ(fx.db().scalar("select path from files where folderkey=?", {moved}).toString(),
              place + "/a.mp3");
    // The removed folder loses its row, its files and its channel, while the moved folder keeps
    // its row with the new path.
    EXPECT_EQ(fx.Count("select count(*) from folders where [key]=?", {removed}), 0);
    EXPECT_EQ(fx.Count("select count(*) from files where folderkey=?", {removed}), 0);
    EXPECT_EQ(fx.Count("select count(*) from channels"), 0);
    EXPECT_EQ(fx.Value("folders", "Folder", untouched).toString(), "/media/later");
    EXPECT_EQ(fx.Semaphores(), (QStringList{QStringLiteral("~~CHGFOLDER#%1.BRV").arg(moved),
                                            QStringLiteral("~~REMFOLDER#%1.BRV").arg(removed)}));
    // The gateway recorded exactly one request under 120, carrying the removed folder's key as its
    // k value.
    const auto deletes = fx.gateway.requestsFor(120);
    ASSERT_EQ(deletes.size(), 1);
    EXPECT_EQ(deletes[0].queryValue("k"), QByteArray::number(removed));
    EXPECT_TRUE(fx.Titles().contains("STOP NETCASTING FOLDER?"));
    EXPECT_TRUE(fx.marker.Unmarked.isEmpty());
}

TEST(FolderChange, CancelDiscardsEveryDecision) {
    WizardFixture fx;
    const qint32 key = fx.AddFolderRow("/media/gone");
    QTimer driver;
    // On each tick while the review window is on top, it is given a runner that reports a removal,
    // records that with Next, and is then cancelled.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (auto* review = qobject_cast<FrmFolderChange*>(QApplication::activeModalWidget())) {
            review->setDetailsRunner([](FolderAction, const QString&) {
                return FrmFolderChange::Details{true, FrmFolderDetails::Outcome::Removed, {}};
            });
            review->findChild<QRadioButton*>("Option1_2")->setChecked(true);
            review->findChild<QPushButton*>("CmdNext")->click();
            review->findChild<QPushButton*>("CmdCancel")->click();
        }
    });
    driver.start(20);
    // Cancel leaves the recorded removal out of the database, the semaphores and the gateway.
    RunFolderChange(fx.program(), {key});
    EXPECT_EQ(fx.Count("select count(*) from folders"), 1);
    EXPECT_TRUE(fx.Semaphores().isEmpty());
    EXPECT_TRUE(fx.gateway.requestsFor(120).isEmpty());
}
