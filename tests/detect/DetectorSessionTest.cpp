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
    start(detector);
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
