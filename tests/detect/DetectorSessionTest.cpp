#include "DetectorFixture.h"

#include <QDir>
#include <algorithm>
#include <optional>

using namespace brv;
using namespace std::chrono_literals;

namespace {

// The detector holds one service session at a time: every session it opens is closed again, by the time it
// stops at the latest.
class DetectorSessionTest : public test::DetectorFixture {
protected:
    void quit(Detector& detector) {
        bool stopped = false;
        QObject::connect(&detector, &Detector::stopped, [&] { stopped = true; });
        detector.Quit();
        ASSERT_TRUE(until([&] { return stopped; }));
    }

    qsizetype opened() const { return gateway.requestsFor(100).size(); }
    // Started on the stepped clock, with the program's own pauses after a failed send, and at rest.
    void startStepped(Detector& detector) {
        detector.setRestClock(steppedClock());
        start(detector);
        detector.setRetryDelays(1000, 60000);
        ASSERT_TRUE(until([&] { return detector.atRest(); }));
    }
    qsizetype closed() const { return gateway.requestsFor(101).size(); }
};

} // namespace

TEST_F(DetectorSessionTest, SessionsOpenedEqualSessionsClosedOverAMissingFolderMinute) {
    const QString second = addFolder("second");
    Detector detector;
    detector.setRestClock(steppedClock());
    start(detector);
    // Past the pause after the start's opening, which no request has used yet.
    now += std::chrono::minutes(1);
    QDir(media).removeRecursively();
    QDir(second).removeRecursively();
    // A minute of check rounds, stepped rather than waited for.
    for (int round = 0; round < 600; ++round)
        detector.checkTick();
    EXPECT_EQ(detector.FolderChanges(), QList<qint32>({1, 2}));
    // The start's session, and the one question that found the service there to report both folders.
    EXPECT_EQ(opened(), 2);
    quit(detector);
    EXPECT_EQ(opened(), closed());
}

// A tray program that sees an outage starts the detector again and again; a send that fails is tried again
// later. Neither leaves a session open behind it.
TEST_F(DetectorSessionTest, RestartsAndRetriedSendsLeaveNoSessionOpen) {
    Detector detector;
    start(detector);
    start(detector);
    EXPECT_EQ(closed(), 1);
    // Two whole sends fail; the third gets through.
    gateway.on(test::kIndexUpdate, test::GatewayReply::errors({"refused"}), 250);
    test::TestEnvironment::writeFile(media + "/tried.mp3", "x");
    ASSERT_TRUE(until([&] { return fileColumn("tried.mp3", "New").toInt() == 1; }));
    ASSERT_TRUE(until([&] { return fileColumn("tried.mp3", "New").toInt() == 0; }, 20000));
    EXPECT_EQ(gateway.requestsFor(test::kIndexUpdate).size(), 251);
    EXPECT_EQ(opened(), 2);
    quit(detector);
    EXPECT_EQ(opened(), closed());
}

namespace {

// The detector's three ways to a new session: a restart by the tray program, a resume after a pause, and the
// folder check asking whether the service can be reached.
enum class SessionPath { Restart, Resume, FolderCheck };

const char* nameOf(SessionPath path) {
    switch (path) {
    case SessionPath::Restart:
        return "Restart";
    case SessionPath::Resume:
        return "Resume";
    case SessionPath::FolderCheck:
        break;
    }
    return "FolderCheck";
}

void PrintTo(SessionPath path, std::ostream* out) {
    *out << nameOf(path);
}

class DetectorSessionPath : public DetectorSessionTest, public ::testing::WithParamInterface<SessionPath> {};

} // namespace

// The service forgets its sessions and refuses the next three openings, and the detector meets it on one of
// its ways to a new session: that opening is refused, and the detector is left without a session. Its next
// change waits for a new session and goes in it; no request names session 0, and the forgotten session is
// named only by its close.
TEST_P(DetectorSessionPath, ChangeWaitsForANewSessionAfterARefusedOpening) {
    const QString gone = addFolder("gone");
    Detector detector;
    detector.setRestClock(steppedClock());
    start(detector);
    ASSERT_EQ(gateway.openSessions().size(), 1);
    const int dead = gateway.openSessions().first();
    const qsizetype before = gateway.requests().size();
    gateway.forgetSessions();
    gateway.on(100, test::GatewayReply::errors({"Service starting"}), 3);
    // Past the pause after the start's opening, which no request has used yet.
    now += std::chrono::minutes(1);

    switch (GetParam()) {
    case SessionPath::Restart:
        start(detector);
        break;
    case SessionPath::Resume:
        detector.setCommStatus(0);
        detector.checkTick();
        detector.setCommStatus(1);
        detector.checkTick();
        break;
    case SessionPath::FolderCheck:
        QDir(gone).removeRecursively();
        detector.checkTick();
        break;
    }
    ASSERT_EQ(gateway.requestsFor(100).size(), 2) << "the start's session and the refused one";

    test::TestEnvironment::writeFile(media + "/after.mp3", "x");
    const auto delivered = [&] {
        const QList<test::RecordedRequest> sent = gateway.requestsFor(test::kIndexUpdate);
        return !sent.isEmpty() && test::documentOf(sent.last()).contains("NAME=\"after.mp3\"") &&
               gateway.isSessionOpen(test::sessionsNamed({sent.last()}).first());
    };
    // A second passes at each look: the new session is asked for at growing pauses after the refusals.
    ASSERT_TRUE(untilStepping(delivered, 15000));
    const QList<test::RecordedRequest> after = gateway.requests().mid(before);
    QByteArray sent;
    for (const test::RecordedRequest& request : after)
        sent += request.target + '\n';
    const QList<int> sessions = test::sessionsNamed(after);
    EXPECT_FALSE(sessions.contains(0)) << sent.constData();
    EXPECT_EQ(sessions.count(dead), 1) << sent.constData();
    // The folder check may still ask once more after a send found the new session first.
    if (GetParam() != SessionPath::FolderCheck) {
        EXPECT_EQ(gateway.requestsFor(100).size(), 5) << sent.constData();
    }
    quit(detector);
    EXPECT_TRUE(gateway.openSessions().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(, DetectorSessionPath,
                         ::testing::Values(SessionPath::Restart, SessionPath::Resume,
                                           SessionPath::FolderCheck),
                         [](const ::testing::TestParamInfo<SessionPath>& info) {
                             return nameOf(info.param);
                         });

// The service forgot the detector's session and refuses three openings while a change waits, on a stepped
// clock. The change waits for the pace of openings alone: each opening goes at the first check tick once the
// pause the last one drew is over; a wake of the send before then (a later change) opens nothing and adds no
// pause of its own; the fourth opening carries the change.
TEST_F(DetectorSessionTest, ASendHeldBackByThePaceGoesOnceThePauseIsOverAndAddsNoPauseOfItsOwn) {
    Detector detector;
    ASSERT_NO_FATAL_FAILURE(startStepped(detector));
    now += std::chrono::minutes(1);
    gateway.forgetSessions();
    gateway.on(100, test::GatewayReply::errors({"Service starting"}), 3);
    QByteArray song = "a song";
    test::TestEnvironment::writeFile(media + "/held.mp3", song);
    ASSERT_TRUE(until([&] { return opened() == 2; })) << "the send found its session forgotten";

    for (int opening = 3; opening <= 5; ++opening) {
        SCOPED_TRACE(opening);
        const std::chrono::milliseconds pause = detector.openingPace().wait();
        ASSERT_GT(pause, std::chrono::milliseconds::zero());
        now += pause - std::chrono::milliseconds(1);
        detector.checkTick();
        song += " and more";
        test::TestEnvironment::writeFile(media + "/held.mp3", song);
        ASSERT_TRUE(until([&] { return fileColumn("held.mp3", "Size").toInt() == song.size(); }));
        QTest::qWait(500);
        EXPECT_EQ(opened(), opening - 1);
        EXPECT_EQ(detector.openingPace().wait(), std::chrono::milliseconds(1))
            << "the early wake added nothing";

        now += std::chrono::milliseconds(1);
        detector.checkTick();
        ASSERT_TRUE(until([&] { return opened() == opening; }));
    }
    ASSERT_TRUE(until([&] { return fileColumn("held.mp3", "New").toInt() == 0; }));
    const test::RecordedRequest& last = gateway.requestsFor(test::kIndexUpdate).last();
    EXPECT_TRUE(test::documentOf(last).contains(QStringLiteral("SIZE=\"%1\"").arg(song.size())));
    EXPECT_TRUE(gateway.isSessionOpen(test::sessionsNamed({last}).first()));
    EXPECT_EQ(opened(), 5);
}

// A service restarts every 7 s for a minute, each restart forgetting every session and every third also
// refusing the next two openings, while three new files come after each restart; a second at a time on a
// stepped clock, the detector's check tick at each. Every file reaches the service once, all of them within a
// minute of the last restart, and the detector asks for a few sessions a minute.
TEST_F(DetectorSessionTest, FilesMadeWhileTheServiceRestartsEverySevenSecondsArriveOnceWithinAMinute) {
    Detector detector;
    ASSERT_NO_FATAL_FAILURE(startStepped(detector));
    gateway.setClock(steppedClock());
    now += std::chrono::minutes(1);
    constexpr int kRestarts = 9;
    const std::chrono::milliseconds period = std::chrono::seconds(7);
    const std::chrono::milliseconds firstRestart = now + period;
    const std::chrono::milliseconds lastRestart = firstRestart + (kRestarts - 1) * period;
    gateway.restartEvery(period, kRestarts, 3, 2);
    const qsizetype openedBefore = opened();

    QStringList names;
    const auto takenOnce = [&] {
        const QList<test::RecordedRequest> taken = gateway.takenFor(test::kIndexUpdate);
        return std::all_of(names.cbegin(), names.cend(), [&](const QString& name) {
            return std::count_if(taken.cbegin(), taken.cend(), [&](const test::RecordedRequest& request) {
                       return test::documentOf(request).contains("<FILE ACTION=\"CREATE\" NAME=\"" + name +
                                                                 "\"");
                   }) == 1;
        });
    };
    std::optional<std::chrono::milliseconds> arrived;
    while (!arrived && now < lastRestart + std::chrono::minutes(2)) {
        now += std::chrono::seconds(1);
        if (now >= firstRestart && now <= lastRestart && (now - firstRestart) % period == 0ms) {
            for (int i = 0; i < 3; ++i) {
                names << QStringLiteral("f%1.mp3").arg(names.size());
                test::TestEnvironment::writeFile(media + "/" + names.last(), "x");
            }
        }
        detector.checkTick();
        QTest::qWait(25);
        if (now > lastRestart && takenOnce())
            arrived = now;
    }
    ASSERT_EQ(names.size(), 3 * kRestarts);
    ASSERT_TRUE(arrived) << "some file never arrived once";
    EXPECT_LE(*arrived - lastRestart, std::chrono::minutes(1));
    const auto minutes =
        std::chrono::duration_cast<std::chrono::minutes>(*arrived - firstRestart).count() + 1;
    EXPECT_LE(opened() - openedBefore, 8 * minutes) << "a few openings a minute";
}
