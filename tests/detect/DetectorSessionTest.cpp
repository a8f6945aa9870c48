#include "DetectorFixture.h"

#include <QDir>

using namespace brv;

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
