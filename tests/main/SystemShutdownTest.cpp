/*
 * Checks the shutdown sequence against servers published on the session bus, each reached through
 * a ServerClient handed to SystemShutdown with the shared database. Run is expected to ask every
 * server to quit, wait no longer than its quit wait, empty the running-pid registry, drop read
 * unkept messages and call the close-session callback. WaitUntilGone must end early once a name is
 * withdrawn. A server that never quits is expected to be ended only when the program folder is
 * this test binary's own folder.
 */
#include "SystemShutdown.h"

#include "ChildProcess.h"
#include "FakeServers.h"
#include "ProgramFolder.h"
#include "ServerClient.h"
#include "TrayFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using namespace brv;
using namespace brv::test;

namespace {

// A detector that lets its name go a little after it was asked to quit, as the real one does at its next
// tick.
class QuittingDetector : public FakeDetector {
public:
    // Must be set before quitLater runs, since the timer dereferences it 200 ms later.
    FakePublication* publication = nullptr;
    void quitLater() {
        QTimer::singleShot(200, [this] { publication->withdraw(); });
    }
};

class SystemShutdownTest : public TrayFixture {
protected:
    void SetUp() override {
        TrayFixture::SetUp();
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }
    void TearDown() override {
        // Clears the folder the third test sets, so later tests start without it.
        ProgramFolder::setPath({});
        TrayFixture::TearDown();
    }
};

} // namespace

TEST_F(SystemShutdownTest, EveryServerIsAskedToQuitAndTheRegistryIsEmptied) {
    FakeResponder responder;
    FakeBubble bubble;
    QuittingDetector detector;
    FakePublication r(kResponder, &responder), b(kBubble, &bubble), d(kDetector, &detector);
    detector.publication = &d;
    ServerClient rc(kResponder, {}), dc(kDetector, {}), bc(kBubble, {});
    // A registry row that Run must remove even though no such process is involved.
    ASSERT_TRUE(context.Conn->exec("insert into runningpids (pid) values (999999)"));
    ASSERT_TRUE(context.Conn->exec("insert into messages (subject, ack, save) values ('read', 1, 0)"));
    bool sessionClosed = false;
    SystemShutdown shutdown({&rc, &dc, &bc}, context.Conn.get());
    shutdown.setCloseSession([&] { sessionClosed = true; });
    shutdown.setQuitWait(500);
    // The fakes stay on the bus: the wait ends at its bound, and this process is never ended.
    shutdown.Run();
    EXPECT_EQ(responder.quits, 1);
    EXPECT_EQ(detector.quits, 1);
    EXPECT_EQ(bubble.quits, 1);
    EXPECT_TRUE(sessionClosed);
    EXPECT_EQ(context.Conn->scalar("select count(*) from runningpids").toInt(), 0);
    EXPECT_EQ(context.Conn->scalar("select count(*) from messages").toInt(), 0) << "read, unkept messages go";
}

TEST_F(SystemShutdownTest, AServerThatLetsItsNameGoEndsTheWaitEarly) {
    QuittingDetector detector;
    FakePublication d(kDetector, &detector);
    detector.publication = &d;
    ServerClient dc(kDetector, {});
    // Quit goes first and the name is withdrawn after it, so the early end comes from the
    // withdrawal and not from the 20000 ms bound.
    dc.invoke(QStringLiteral("Quit"), {}, ServerClient::CallTimeoutMs);
    detector.quitLater();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(WaitUntilGone({&dc}, 20000));
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(SystemShutdownTest, AServerThatDoesNotQuitIsEndedOnlyWhenItIsOneOfOurPrograms) {
    // With false the folder is the environment's, so the child is left alone and must still run
    // after 300 ms.
    for (const bool ours : {false, true}) {
        auto child = startChild("hung_responder", {});
        ServerClient rc(kResponder, {});
        ASSERT_TRUE(QTest::qWaitFor([&] { return rc.isReady(); }, 10000));
        ProgramFolder::setPath(ours ? QFileInfo(QCoreApplication::applicationFilePath()).absolutePath()
                                    : env.path("program"));
        SystemShutdown shutdown({&rc, nullptr, nullptr}, context.Conn.get());
        shutdown.setQuitWait(500);
        EXPECT_EQ(shutdown.Run(), ours ? 1 : 0);
        EXPECT_EQ(child->waitForFinished(ours ? 10000 : 300), ours) << ours;
        // Ends the child in both rounds and waits for its name to go, so the next round's child
        // can take it.
        child->kill();
        child->waitForFinished(5000);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rc.isReady(); }, 10000));
    }
}
