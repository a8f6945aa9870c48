/*
 * Tests SupervisionTick against fake responder, detector and bubble servers published on the
 * session bus, driving the tick through three ServerClient proxies and checking its display and
 * what the fakes recorded. Each test publishes the fixture's fakes with FakePublication, builds a
 * ServerClient per bus name and hands all three to the tick, then changes the fakes' fields and
 * ticks until the clients have read the change. Answers come back over the bus after the tick
 * returns, so the helpers wait 40 ms after each tick before checking anything. One test runs a
 * child process that holds the responder's name but never answers, to show that a hung server does
 * not stall the tick.
 */
#include "SupervisionTick.h"

#include "ChildProcess.h"
#include "FakeServers.h"
#include "ServerClient.h"

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// A responder that takes its name and then never answers: its event loop does not run.
BRV_TEST_CHILD(hung_responder) {
    // The fake is exported, but this process never enters an event loop, so calls to it queue up
    // unanswered while its name stays taken on the bus.
    FakeResponder responder;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is registered before the name is claimed, so a client that sees the name finds
    // the object; if either step fails the child ends with 1.
    if (!bus.registerObject(BusService::objectPath(), &responder,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) ||
        !bus.registerService(kResponder))
        return 1;
    // Blocks the only thread for a minute; the test that starts this child kills it when it is
    // done.
    QThread::sleep(60);
    return 0;
}

class SupervisionTickTest : public ::testing::Test {
protected:
    // Every test needs the session bus to publish the fakes, so without one they are skipped
    // rather than failed.
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    // Runs ticks by hand, each after the servers had a moment to answer the last, until the condition holds
    // or a busy machine's bus has had ample time.
    static bool tickUntil(SupervisionTick& tick, const std::function<bool()>& condition) {
        // The deadline is created once, in the loop's init, and the condition is checked only
        // after the 40 ms wait, so answers to the tick just run can be seen; after 20 s without
        // success it returns false.
        for (const QDeadlineTimer patience(kPatienceMs); !patience.hasExpired();) {
            tick.tick();
            QTest::qWait(40);
            if (condition())
                return true;
        }
        return false;
    }

    // A fixed number of ticks with no condition, used to let pending answers settle or to show
    // that nothing changes over that many ticks.
    static void ticks(SupervisionTick& tick, int n) {
        for (int i = 0; i < n; ++i) {
            tick.tick();
            QTest::qWait(40);
        }
    }

    static constexpr int kPatienceMs = 20'000;

    // The fakes are fixture members so that each test can publish them and set their fields, such
    // as connStatus or holdStart, while the tick runs.
    FakeResponder responder;
    FakeDetector detector;
    FakeBubble bubble;
};

} // namespace

TEST_F(SupervisionTickTest, AnOutageRestartsBothServersUntilTheResponderIsConnectedAgain) {
    FakePublication r(kResponder, &responder), d(kDetector, &detector), b(kBubble, &bubble);
    ASSERT_TRUE(r.ok() && d.ok() && b.ok());
    ServerClient rc(kResponder, {}), dc(kDetector, {}), bc(kBubble, {});
    SupervisionTick tick(rc, dc, bc, nullptr, {});
    // connStatus 1 makes the responder report itself connected, which the tick needs before it
    // shows "Transmitter Running.".
    responder.connStatus = 1;
    ASSERT_TRUE(
        tickUntil(tick, [&] { return tick.display().Status == QStringLiteral("Transmitter Running."); }));
    EXPECT_EQ(responder.starts, 1) << "a new server is started once";
    EXPECT_EQ(detector.starts, 1);
    EXPECT_EQ(detector.commStatus, 1);
    EXPECT_EQ(tick.display().Tooltip, QStringLiteral("Brisvane Transmitter"));

    // Dropping the connection starts the outage; waiting for at least four responder starts shows
    // the restarts repeat from tick to tick rather than happening once.
    responder.connStatus = 0;
    ASSERT_TRUE(tickUntil(tick, [&] { return responder.starts >= 4; }));
    EXPECT_EQ(tick.display().Status, QStringLiteral("Transmitter Not Connected."));
    EXPECT_EQ(tick.display().Led, TickDisplay::LightError);
    EXPECT_EQ(tick.display().TrayIcon, TickDisplay::IconError);
    EXPECT_EQ(tick.display().Tooltip, QStringLiteral("Connection Problem..."));
    EXPECT_EQ(detector.commStatus, 0) << "detection pauses";
    EXPECT_GE(detector.starts, 3);

    responder.connStatus = 1;
    ASSERT_TRUE(
        tickUntil(tick, [&] { return tick.display().Status == QStringLiteral("Transmitter Running."); }));
    // The start count once reconnected, so that restarts during the four ticks below would show as
    // a difference.
    const int starts = responder.starts;
    QList<TickDisplay::Light> lights;
    for (int i = 0; i < 4; ++i) {
        tick.tick();
        QTest::qWait(40);
        lights << tick.display().Led;
    }
    EXPECT_EQ(responder.starts, starts) << "no restart while connected";
    EXPECT_EQ(detector.commStatus, 1);
    // With lights[0] != lights[1] and lights[0] == lights[2], the light alternates each tick, a
    // period of two ticks.
    EXPECT_NE(lights[0], lights[1]) << "the light blinks";
    EXPECT_EQ(lights[0], lights[2]);
    EXPECT_NE(lights[0], TickDisplay::LightError);
}

TEST_F(SupervisionTickTest, AtRestATickAsksNoServerAndAChangeIsReadOnceAndShownAtTheNextTick) {
    FakePublication r(kResponder, &responder), d(kDetector, &detector), b(kBubble, &bubble);
    ServerClient rc(kResponder, {}), dc(kDetector, {}), bc(kBubble, {});
    SupervisionTick tick(rc, dc, bc, nullptr, {});
    responder.connStatus = 1;
    ASSERT_TRUE(
        tickUntil(tick, [&] { return tick.display().Status == QStringLiteral("Transmitter Running."); }));
    // The answers to the starts are read once more.
    ASSERT_TRUE(tickUntil(tick, [&] { return rc.isFresh() && dc.isFresh() && bc.isFresh(); }));
    // Three more ticks let any reads still in flight finish before the read counts are taken as
    // the baseline.
    ticks(tick, 3);
    const int responderReads = responder.stateReads;
    const int detectorReads = detector.stateReads;
    const int bubbleReads = bubble.stateReads;
    constexpr int kTicks = 10;
    ticks(tick, kTicks);
    EXPECT_EQ(responder.stateReads - responderReads, 0) << "nothing announced, so nothing to ask";
    EXPECT_EQ(detector.stateReads - detectorReads, 0);
    EXPECT_EQ(bubble.stateReads - bubbleReads, 0) << "no bubble shown, so nothing to ask";
    EXPECT_EQ(detector.takes, 0) << "no alert to take";

    // A change is read at the end of the next tick, once however often it changes meanwhile, and shown by
    // the tick after.
    detector.newItems << 12;
    // Both items are added before any tick reads them, so the single read checked below must carry
    // both, 12 and 13.
    detector.newItems << 13;
    ASSERT_TRUE(tickUntil(tick, [&] { return dc.list(QStringLiteral("NewItems")) == QList<int>({12, 13}); }));
    EXPECT_EQ(detector.stateReads - detectorReads, 1);
    EXPECT_EQ(responder.stateReads - responderReads, 0);
    detector.newItems.clear();
    EXPECT_TRUE(tickUntil(tick, [&] { return dc.list(QStringLiteral("NewItems")).isEmpty(); }));

    // A bubble shown is asked about again until its answer is taken.
    bc.invoke(QStringLiteral("Show"), {}, ServerClient::CallTimeoutMs);
    ASSERT_TRUE(tickUntil(tick, [&] { return bubble.stateReads > bubbleReads; }));
    // Once the bubble has an answer, the tick takes it and the bubble's status drops to 0.
    bubble.answer(2);
    ASSERT_TRUE(tickUntil(tick, [&] { return bubble.status == 0; })) << "the answer taken";
    const int quietReads = bubble.stateReads;
    ticks(tick, 3);
    // At most one read is allowed, since one may already have been sent when the answer was taken.
    EXPECT_LE(bubble.stateReads - quietReads, 1) << "quiet again once the answer is taken";

    responder.status = 1;
    responder.currentFile = 3;
    responder.percent = 12;
    ASSERT_TRUE(tickUntil(tick, [&] { return rc.number(QStringLiteral("Percent")) == 12; }));
    // The percent was read during the previous tick; this single tick is only what turns that
    // value into the display text.
    tick.tick();
    EXPECT_EQ(tick.display().ProgressText, QStringLiteral("12% done."))
        << "read at the end of the tick before";
}

// The unread messages are counted at the first tick, then only when the responder has stored one or the
// program changed one itself: at rest a tick reads nothing of the database.
TEST_F(SupervisionTickTest, UnreadMessagesAreCountedOnlyWhenTheyMayHaveChanged) {
    FakePublication r(kResponder, &responder), d(kDetector, &detector), b(kBubble, &bubble);
    ServerClient rc(kResponder, {}), dc(kDetector, {}), bc(kBubble, {});
    int counts = 0;
    int unread = 0;
    quint64 writes = 0;
    SupervisionTick::Hooks hooks;
    // Counts each call, so the test can tell how often the tick asked for the unread count.
    hooks.unreadCount = [&] {
        ++counts;
        return unread;
    };
    // A write counter the program would raise on changing a message itself; the tick sees a new
    // value as a reason to count again.
    hooks.messageWrites = [&] { return writes; };
    SupervisionTick tick(rc, dc, bc, nullptr, hooks);
    responder.connStatus = 1;
    ASSERT_TRUE(
        tickUntil(tick, [&] { return tick.display().Status == QStringLiteral("Transmitter Running."); }));
    ticks(tick, 6);
    const int settled = counts;
    // The revision before any message arrives; a new message must raise it.
    const quint64 revision = tick.display().MessagesRevision;
    ticks(tick, 20);
    EXPECT_EQ(counts, settled) << "counted at rest";
    EXPECT_FALSE(tick.display().MessagesWaiting);

    // The responder stores a message: counted once, and the display says so.
    unread = 1;
    responder.messages = 1;
    ASSERT_TRUE(tickUntil(tick, [&] { return rc.number(QStringLiteral("Messages")) == 1; }));
    tick.tick();
    EXPECT_EQ(counts, settled + 1);
    EXPECT_TRUE(tick.display().MessagesWaiting);
    EXPECT_GT(tick.display().MessagesRevision, revision);

    // The user reads it in this program.
    unread = 0;
    // Raising the write counter alone, with no bus change, is enough for the very next tick to
    // count again.
    ++writes;
    tick.tick();
    EXPECT_EQ(counts, settled + 2);
    EXPECT_FALSE(tick.display().MessagesWaiting);
    ticks(tick, 10);
    EXPECT_EQ(counts, settled + 2);

    // The detector leaves a notice of a channel the service refused.
    unread = 1;
    // A detector notice is the third trigger for counting, besides the responder's messages and
    // local writes.
    detector.notices = 1;
    ASSERT_TRUE(tickUntil(tick, [&] { return dc.number(QStringLiteral("Notices")) == 1; }));
    tick.tick();
    EXPECT_EQ(counts, settled + 3);
    EXPECT_TRUE(tick.display().MessagesWaiting);
}

TEST_F(SupervisionTickTest, ARestartSendsStartROnlyOnceStartDHasAnswered) {
    FakePublication r(kResponder, &responder), d(kDetector, &detector), b(kBubble, &bubble);
    ServerClient rc(kResponder, {}), dc(kDetector, {}), bc(kBubble, {});
    SupervisionTick tick(rc, dc, bc, nullptr, {});
    QStringList calls;
    detector.calls = &calls;
    responder.calls = &calls;
    responder.connStatus = 1;
    ASSERT_TRUE(tickUntil(tick, [&] { return responder.starts == 1; }));
    calls.clear();

    // Held, StartD does not answer, so the restart round cannot go on to StartR.
    detector.holdStart = true;
    responder.connStatus = 0;
    ASSERT_TRUE(tickUntil(tick, [&] { return detector.starts == 2; }));
    // Ten ticks while StartD is held must add nothing to the calls, neither StartR nor another
    // StartD.
    ticks(tick, 10);
    EXPECT_EQ(calls.join(' ').toStdString(), "StartD")
        << "no StartR, and no new round, while StartD has not answered";
    detector.releaseStart();
    ASSERT_TRUE(tickUntil(tick, [&] { return responder.starts == 2; }));
    // Only the first three calls are compared, since further ticks may add calls after StartR.
    EXPECT_EQ(calls.mid(0, 3).join(',').toStdString(), "StartD,StartD answered,StartR");
}

TEST_F(SupervisionTickTest, UploadProgressIsShownAndASwitchShowsThePreviousFileComplete) {
    FakePublication r(kResponder, &responder), d(kDetector, &detector), b(kBubble, &bubble);
    ServerClient rc(kResponder, {}), dc(kDetector, {}), bc(kBubble, {});
    SupervisionTick::Hooks hooks;
    // Key 7 maps to a long name with leading spaces in capitals; the expected status is trimmed,
    // title-cased and cut to 40 characters, which ends on "At".
    hooks.uploadFileName = [](int key) {
        return key == 7 ? QStringLiteral("  HOLIDAY PICTURES FROM THE LONG SUMMER AT THE SEA.JPG")
                        : QStringLiteral("SECOND.MP3");
    };
    SupervisionTick tick(rc, dc, bc, nullptr, hooks);
    responder.status = 1;
    responder.currentFile = 7;
    // 142 percent is shown as 100, both in Progress and in the text.
    responder.percent = 142;
    ASSERT_TRUE(tickUntil(tick, [&] { return tick.display().ProgressVisible; }));
    tick.tick();
    EXPECT_EQ(tick.display().Status, QStringLiteral("Holiday Pictures From The Long Summer At"))
        << "40 characters";
    EXPECT_EQ(tick.display().Progress, 100);
    EXPECT_EQ(tick.display().ActionText, QStringLiteral("Transmitting..."));
    EXPECT_EQ(tick.display().ProgressText, QStringLiteral("100% done."));
    responder.percent = 30;
    ASSERT_TRUE(tickUntil(tick, [&] { return rc.number(QStringLiteral("Percent")) == 30; }));
    const int antenna = tick.display().Antenna;
    const TickDisplay::Icon icon = tick.display().TrayIcon;
    tick.tick();
    EXPECT_EQ(tick.display().Progress, 30);
    EXPECT_EQ(tick.display().Tooltip,
              QStringLiteral("Transmitting Holiday Pictures From The Long Summer At 30% done."));
    // The antenna steps one frame per tick and wraps after 6, so frame 5 is followed by frame 0.
    EXPECT_EQ(tick.display().Antenna, (antenna + 1) % 6) << "one antenna frame per tick";
    EXPECT_NE(tick.display().TrayIcon, icon) << "the icon alternates while transmitting";

    // Switching from file 7 to 8: the first tick afterwards still shows file 7 at 100, the second
    // shows file 8 at 5.
    responder.currentFile = 8;
    responder.percent = 5;
    ASSERT_TRUE(tickUntil(tick, [&] {
        return rc.number(QStringLiteral("CurrentFile")) == 8 && rc.number(QStringLiteral("Percent")) == 5;
    }));
    tick.tick();
    EXPECT_EQ(tick.display().Status, QStringLiteral("Holiday Pictures From The Long Summer At"));
    EXPECT_EQ(tick.display().Progress, 100) << "the previous upload once as complete";
    tick.tick();
    EXPECT_EQ(tick.display().Status, QStringLiteral("Second.mp3"));
    EXPECT_EQ(tick.display().Progress, 5);

    // Status 0 ends the transmission: the progress is hidden, the action text cleared and the
    // antenna set back to frame 0.
    responder.status = 0;
    ASSERT_TRUE(tickUntil(tick, [&] { return rc.number(QStringLiteral("Status")) == 0; }));
    tick.tick();
    EXPECT_FALSE(tick.display().ProgressVisible);
    EXPECT_TRUE(tick.display().ActionText.isEmpty());
    EXPECT_EQ(tick.display().Antenna, 0);
}

TEST_F(SupervisionTickTest, AHungServerDoesNotStallTheTickAndItsLastValuesStay) {
    FakePublication d(kDetector, &detector), b(kBubble, &bubble);
    auto child = startChild("hung_responder", {});
    ServerClient rc(kResponder, {}), dc(kDetector, {}), bc(kBubble, {});
    // The client must first see the hung child's name, or the tick would treat the responder as
    // absent rather than as not answering.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rc.isReady(); }, 10000));
    SupervisionTick tick(rc, dc, bc, nullptr, {});
    // Here the tick runs on its own timer; the single shot below firing shows the event loop kept
    // running between ticks.
    tick.start();
    bool eventsRan = false;
    QTimer::singleShot(100, [&] { eventsRan = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return tick.ticks() >= 6; }, 10000));
    EXPECT_TRUE(eventsRan);
    EXPECT_EQ(tick.display().Status, QStringLiteral("Transmitter Not Connected.")) << "nothing was ever read";
    EXPECT_GE(detector.starts, 1) << "the other servers are still served";
    tick.stop();
    child->kill();
    child->waitForFinished(5000);
}

TEST_F(SupervisionTickTest, AServerWhoseProcessIsGoneIsStartedFromItsProgramFile) {
    FakePublication r(kResponder, &responder), b(kBubble, &bubble);
    // The detector's program file is missing: it is looked for on every tick and nothing else suffers.
    ServerClient rc(kResponder, {}), dc(kDetector, QStringLiteral("/nonexistent/BRV_Tx_Detect")),
        bc(kBubble, {});
    SupervisionTick tick(rc, dc, bc, nullptr, {});
    ASSERT_TRUE(
        tickUntil(tick, [&] { return tick.display().Status == QStringLiteral("Transmitter Running."); }));
    // The detector's name is not on the bus and its program file cannot be found, so its client
    // stays Absent while the responder is served.
    EXPECT_EQ(dc.state(), ServerClient::State::Absent);

    // It comes up (as a started program would take its name): it gets its start.
    FakePublication d(kDetector, &detector);
    ASSERT_TRUE(tickUntil(tick, [&] { return detector.starts == 1 && detector.commStatus == 1; }));
    // Withdrawing the name ends this detector; the wait lets the client notice the name has gone
    // before it is published again.
    d.withdraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dc.isReady(); }, 5000));
    // A new publication under the same name stands for a new process, which must get its own
    // start, the second one.
    FakePublication again(kDetector, &detector);
    ASSERT_TRUE(tickUntil(tick, [&] { return detector.starts == 2; })) << "a new process is started again";
}

TEST_F(SupervisionTickTest, ExclusionAlertsAreTakenInOneCallAndShownAsABalloon) {
    FakePublication r(kResponder, &responder), d(kDetector, &detector), b(kBubble, &bubble);
    ServerClient rc(kResponder, {}), dc(kDetector, {}), bc(kBubble, {});
    SupervisionTick tick(rc, dc, bc, nullptr, {});
    QStringList balloons;
    // Each balloon is recorded as title|text|timeout; the icon argument is ignored.
    QObject::connect(
        &tick, &SupervisionTick::balloon, [&](const QString& text, const QString& title, int, int timeout) {
            balloons << title + QLatin1Char('|') + text + QLatin1Char('|') + QString::number(timeout);
        });
    // Two pending alerts; the tick takes both in one call and shows a single balloon.
    detector.exAlerts = 2;
    ASSERT_TRUE(tickUntil(tick, [&] { return !balloons.isEmpty(); }));
    EXPECT_EQ(balloons.first(),
              QStringLiteral("Brisvane Transmitter|At least one file exceeds Solvary's single "
                             "file size limit. It will not be Netcast.|10000"));
    EXPECT_EQ(detector.exAlerts, 0);
    ticks(tick, 5);
    // Five more ticks add no balloon, since the detector's alert count is already 0.
    EXPECT_EQ(balloons.size(), 1);
}
