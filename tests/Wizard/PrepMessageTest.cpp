/*
 * Tests the window that prepares a folder before the wizard: how its status line shortens paths,
 * how long it stays up, and how a failure or a Cancel ends it. Each window test builds a
 * WizardFixture, creates FrmPrepMessage over the fixture's database and exclusions, runs exec(),
 * and then checks FolderKey(), the prompt titles the fixture recorded and the row counts. A
 * positive key means the folder was prepared, PrepAborted means the run was stopped, and the
 * late-cancel test expects 0 once the work is undone.
 */
#include "FrmPrepMessage.h"
#include "WizardFixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

// A path under the folder is shown relative to it, even when its case differs. A line longer than
// 80 characters keeps only its last 80: inside the folder that limit applies to the relative part,
// and outside it applies to the whole line.
TEST(PrepMessage, StatusLineShowsPathsInsideTheFolderRelativeToIt) {
    struct Case {
        QString folder, status, shown;
    };
    // At 100 characters the name passes the 80-character limit in both long cases.
    const QString longName = QString(100, 'x');
    const Case cases[] = {
        {"/media/show", "Indexing: /media/show/Live/a.mp3", "Indexing: Live/a.mp3"},
        {"/media/show", "Indexing: /MEDIA/SHOW/a.mp3", "Indexing: a.mp3"},
        {"/media/show", "Inspecting folder(s)... Please wait.", "Inspecting folder(s)... Please wait."},
        {"/media/show", "Indexing: /media/show/" + longName, "Indexing: " + longName.right(80)},
        {"/other", "Indexing: /media/" + longName, ("Indexing: /media/" + longName).right(80)},
    };
    // Streaming the raw status names the failing case in the output.
    for (const Case& c : cases)
        EXPECT_EQ(FrmPrepMessage::StatusLine(c.folder, c.status), c.shown) << c.status.toStdString();
}

TEST(PrepMessage, QuickPreparationStaysUpForTheMinimumTime) {
    WizardFixture fx;
    const QString folder = fx.Folder("quick");
    WizardFixture::Write(folder + "/a.mp3");
    // The clock starts before the window is built, so the elapsed time covers the window's whole
    // life.
    QElapsedTimer shown;
    shown.start();
    FrmPrepMessage window(fx.db(), fx.program().Exclusions(), folder);
    // A one-file folder prepares well within 400 ms, so an elapsed time of at least 400 ms shows
    // that the window waited out the minimum.
    window.setMinimumShowTime(400);
    EXPECT_EQ(window.findChild<QLabel*>("Label2")->text(), folder);
    window.exec();
    EXPECT_GE(shown.elapsed(), 400);
    EXPECT_GT(window.FolderKey(), 0);
    EXPECT_TRUE(window.FolderIsNew());
}

TEST(PrepMessage, FailedPreparationClosesAtOnce) {
    WizardFixture fx;
    FrmPrepMessage window(fx.db(), fx.program().Exclusions(), fx.env.path("missing"));
    // A 120 s minimum with a 60 s ceiling proves that a failed preparation does not wait out the
    // minimum show time.
    window.setMinimumShowTime(120'000);
    QElapsedTimer shown;
    shown.start();
    window.exec();
    EXPECT_LT(shown.elapsed(), 60'000);
    EXPECT_EQ(window.FolderKey(), PrepAborted);
    // The missing folder raises exactly one prompt.
    EXPECT_EQ(fx.Titles(), QStringList{"File Not Found"});
}

TEST(PrepMessage, CancelDuringTheScanAbortsAndLeavesNoRows) {
    WizardFixture fx;
    const QString folder = fx.Folder("cancel");
    // Thirty files keep the scan running long enough for the click to land in the middle of it.
    for (int i = 0; i < 30; ++i)
        WizardFixture::Write(folder + QStringLiteral("/%1.mp3").arg(i));
    // Answers Yes to the "Cancel?" confirmation.
    fx.prompter().answerMessage(Prompter::Yes);
    FrmPrepMessage window(fx.db(), fx.program().Exclusions(), folder);
    auto* cancel = window.findChild<QPushButton*>("ctButton1");
    QSemaphore clicked;
    int indexed = 0;
    // The scan stops at its third file until the window has handled the click.
    window.preparation().setStatusObserver([&](const QString& status) {
        // The first status is the "Inspecting" line, so only the Indexing lines are counted.
        if (!status.startsWith("Indexing: ") || ++indexed != 3)
            return;
        // The click is queued to the button's event loop, and the observer then waits up to 10 s
        // for it, so the scan goes no further until the click has been handled.
        QMetaObject::invokeMethod(
            cancel,
            [&] {
                cancel->click();
                clicked.release();
            },
            Qt::QueuedConnection);
        clicked.tryAcquire(1, 10'000);
    });
    window.exec();
    EXPECT_EQ(window.FolderKey(), PrepAborted);
    EXPECT_EQ(fx.Titles(), QStringList{"Cancel?"});
    // An abort in the middle of the scan leaves no folder or file rows behind.
    EXPECT_EQ(fx.Count("select count(*) from folders"), 0);
    EXPECT_EQ(fx.Count("select count(*) from files"), 0);
}

TEST(PrepMessage, CancelAfterTheWorkUndoesItToo) {
    WizardFixture fx;
    const QString folder = fx.Folder("late");
    WizardFixture::Write(folder + "/a.mp3");
    fx.prompter().answerMessage(Prompter::Yes);
    FrmPrepMessage window(fx.db(), fx.program().Exclusions(), folder);
    // The 60 s minimum holds the window open after the work, so the Cancel arrives only once the
    // work is done.
    window.setMinimumShowTime(60'000);
    QTimer poll;
    // Polls every 20 ms and clicks Cancel once, at the first positive key, then stops polling.
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (window.FolderKey() > 0) {
            poll.stop();
            window.findChild<QPushButton*>("ctButton1")->click();
        }
    });
    poll.start(20);
    window.exec();
    // A key of 0 with empty tables shows that the finished work was rolled back.
    EXPECT_EQ(window.FolderKey(), 0);
    EXPECT_EQ(fx.Count("select count(*) from folders"), 0);
    EXPECT_EQ(fx.Count("select count(*) from files"), 0);
}
