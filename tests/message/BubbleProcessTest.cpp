/*
 * Tests how the tray's message objects drive the bubble's process: a cMessage built on a
 * BubbleProcess shows the bubble, and an answer, a time-out or Quit takes it down. Status reports
 * each answer as the style times ten plus the button, and BubbleOn reads -1 while a bubble is up
 * and 0 otherwise. Several objects can share one process and all see its one status. The process
 * asks for a sound through its soundWanted signal, once per new bubble, by a setting function
 * passed in or read from the user's BubbleSound registry value.
 */
#include "BubbleProcess.h"

#include "Registry.h"
#include "TestEnvironment.h"
#include "cMessage.h"
#include "cWorkFolder.h"
#include "store/BRV_Tx_PID.h"
#include "store/Database.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;

namespace {

// Sound setting for processes that must stay quiet, so no test sees a sound it did not ask for.
bool silent() {
    return false;
}

// One row of the answer table: the bubble's style, the button pressed and the Status expected for
// it.
struct AnswerCase {
    qint32 style;
    BubbleButton button;
    qint32 status;
};

// Waits for the sounds asked for so far, then a moment more for one too many: a busy machine can hold the
// sound up, but never brings it early.
::testing::AssertionResult playedExactly(const QSignalSpy& played, int count) {
    // Counting up to the wanted number first lets a slow machine take up to ten seconds without
    // failing.
    if (!QTest::qWaitFor([&] { return played.count() >= count; }, 10000))
        return ::testing::AssertionFailure() << played.count() << " sounds, not " << count;
    // The extra 60 ms catch one sound too many; with a count of 0 this is the only wait.
    QTest::qWait(60);
    if (played.count() == count)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << played.count() << " sounds, not " << count;
}

} // namespace

TEST(BubbleProcess, NothingAnsweredBeforeTheFirstShow) {
    BubbleProcess process(silent);
    cMessage message(process, nullptr);
    // Before any Show nothing has been answered, and PID gives this test process's own id.
    EXPECT_EQ(message.Status(), 0);
    EXPECT_EQ(message.BubbleOn(), 0);
    EXPECT_EQ(message.PID(), int(QCoreApplication::applicationPid()));
}

TEST(BubbleProcess, AnAnswerIsTheStyleTimesTenPlusTheButton) {
    // Style 3 with Skip-all gives 3 × 10 + 6 = 36; the style-0 rows show each button's own value:
    // OK 1, Skip 2, Snooze 3, Skip-all 6.
    const AnswerCase cases[] = {
        {0, BUBBLE_OK, 1},  {0, BUBBLE_SKIP, 2},    {0, BUBBLE_SNOOZE, 3}, {0, BUBBLE_SKIP_ALL, 6},
        {1, BUBBLE_OK, 11}, {1, BUBBLE_SNOOZE, 13}, {3, BUBBLE_OK, 31},    {3, BUBBLE_SKIP_ALL, 36},
    };
    for (const AnswerCase& c : cases) {
        BubbleProcess process(silent);
        cMessage message(process, nullptr);
        message.setStyle(c.style);
        message.Show();
        // Stops here if Show left no bubble up, since an answer would then test nothing.
        ASSERT_EQ(message.BubbleOn(), -1);
        process.answer(c.button);
        EXPECT_EQ(message.Status(), c.status) << c.style << " " << c.button;
        EXPECT_EQ(message.BubbleOn(), 0);
    }
}

TEST(BubbleProcess, TimesOutWithCodeFour) {
    for (const qint32 style : {0, 1}) {
        BubbleProcess process(silent);
        cMessage message(process, nullptr);
        message.setStyle(style);
        message.setTimeoutMS(50);
        QSignalSpy closed(&process, &BubbleProcess::closed);
        message.Show();
        EXPECT_EQ(process.timeoutMs(), 50);
        ASSERT_TRUE(closed.wait(5000));
        // With 50 ms the bubble closes by itself, and style 1 gives 10 plus BUBBLE_TIMEOUT.
        EXPECT_EQ(message.Status(), style * 10 + BUBBLE_TIMEOUT);
        EXPECT_EQ(message.BubbleOn(), 0);
    }
}

TEST(BubbleProcess, NoTimeOutBelowOneMillisecond) {
    for (const int timeout : {0, -5}) {
        BubbleProcess process(silent);
        cMessage message(process, nullptr);
        message.setTimeoutMS(timeout);
        message.Show();
        // Zero and negative time-outs are stored as 0 and never close the bubble: 50 ms later it
        // is still up and unanswered.
        EXPECT_EQ(process.timeoutMs(), 0);
        QTest::qWait(50);
        EXPECT_EQ(message.BubbleOn(), -1);
        EXPECT_EQ(message.Status(), 0);
    }
}

// The tray shows its next alert through the bubble already on screen: the new texts, style, time-out and
// answer base replace the old ones.
TEST(BubbleProcess, ShowOnAShownBubbleReusesIt) {
    BubbleProcess process(silent);
    cMessage media(process, nullptr);
    cMessage folder(process, nullptr);
    media.setBubbleTitle("New media");
    media.setTimeoutMS(30000);
    folder.setBubbleTitle("Folder changed");
    folder.setMessageText("Moved");
    folder.setStyle(1);
    folder.setTimeoutMS(20000);
    QSignalSpy opened(&process, &BubbleProcess::opened);
    QSignalSpy changed(&process, &BubbleProcess::changed);
    media.Show();
    // The second Show must clear this leftover status: it changes the shown bubble in place,
    // firing one opened and one changed signal.
    process.setStatus(99);
    folder.Show();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(process.status(), 0);
    EXPECT_EQ(process.statusBase(), 10);
    EXPECT_EQ(process.content().title, "Folder changed");
    EXPECT_EQ(process.content().style, 1);
    EXPECT_EQ(process.timeoutMs(), 20000);
    // Each object keeps its own values.
    EXPECT_EQ(media.BubbleTitle(), "New media");
    EXPECT_EQ(media.style(), 0);
    process.answer(BUBBLE_SNOOZE);
    // The media object reads the shared process's status, so it sees the folder bubble's Snooze as
    // 10 + 3.
    EXPECT_EQ(media.Status(), 13);
}

TEST(BubbleProcess, QuitClosesWithoutAnAnswer) {
    BubbleProcess process(silent);
    cMessage message(process, nullptr);
    QSignalSpy closed(&process, &BubbleProcess::closed);
    // Quit with no bubble up closes nothing; on a shown bubble it closes once with Status 0, and
    // the wait past 40 ms shows the time-out no longer answers.
    message.Quit();
    EXPECT_EQ(closed.count(), 0);
    message.setTimeoutMS(40);
    message.Show();
    message.Quit();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(message.Status(), 0);
    EXPECT_EQ(message.BubbleOn(), 0);
    QTest::qWait(80);
    EXPECT_EQ(message.Status(), 0);
}

TEST(BubbleProcess, PlaysTheSoundOncePerBubbleWhenSwitchedOn) {
    for (const bool sound : {true, false}) {
        BubbleProcess process([sound] { return sound; });
        cMessage message(process, nullptr);
        QSignalSpy played(&process, &BubbleProcess::soundWanted);
        message.Show();
        // This Show reuses the bubble already up, so it adds no sound.
        message.Show();
        EXPECT_TRUE(playedExactly(played, sound ? 1 : 0));
    }
}

// The setting is read for each new bubble: the user need not restart the transmitter for it to take effect.
TEST(BubbleProcess, TheSoundSettingCountsFromTheNextBubble) {
    test::TestEnvironment env;
    BubbleProcess process;
    cMessage message(process, nullptr);
    QSignalSpy played(&process, &BubbleProcess::soundWanted);
    // Each value with the total sounds expected after it: "Yes" and "1" add one, "no" and an empty
    // value add none.
    const std::pair<const char*, int> steps[] = {{"no", 0}, {"Yes", 1}, {"", 1}, {"1", 2}};
    for (const auto& [value, playedSoFar] : steps) {
        ASSERT_TRUE(SetKeyValue(RegRoot::CurrentUser, kSettingsKey, "BubbleSound", value, REG_SZ));
        message.Show();
        EXPECT_TRUE(playedExactly(played, playedSoFar)) << value;
        // Closing the bubble makes the next Show open a new one, which reads the setting again.
        process.answer(BUBBLE_SKIP);
    }
}

TEST(BubbleProcess, ObjectsListTheProcessWhileTheyLive) {
    test::TestEnvironment env;
    QString error;
    auto db = OpenDatabase(cWorkFolder().PublicPath(), error);
    ASSERT_TRUE(db) << error.toStdString();
    BubbleProcess process(silent);
    // Counts this process's rows in runningpids: the object adds one when built and removes it
    // when destroyed at the end of the inner scope.
    const auto listed = [&] {
        return db
            ->scalar("select count(*) from runningpids where pid=?", {QCoreApplication::applicationPid()})
            .toInt();
    };
    {
        cMessage message(process, db.get());
        EXPECT_EQ(listed(), 1);
    }
    EXPECT_EQ(listed(), 0);
}

TEST(BubbleProcess, SoundSettingIsOnForYesOrOne) {
    // Case and surrounding spaces are ignored, so " YES " is on; "2" is off, as only yes and 1
    // count.
    const std::pair<const char*, bool> cases[] = {{" YES ", true}, {"1", true}, {"yes", true},
                                                  {"no", false},   {"", false}, {"2", false}};
    for (const auto& [value, on] : cases) {
        test::TestEnvironment env;
        ASSERT_TRUE(SetKeyValue(RegRoot::CurrentUser, kSettingsKey, "BubbleSound", value, REG_SZ));
        EXPECT_EQ(BubbleProcess::SoundSetting(), on) << value;
    }
    test::TestEnvironment env;
    // With no value stored at all, the setting is off.
    EXPECT_FALSE(BubbleProcess::SoundSetting());
}
