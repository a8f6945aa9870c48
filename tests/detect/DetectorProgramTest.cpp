#include "BusService.h"
#include "DetectorFixture.h"

#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace brv;

namespace {

const QString kBusName = QStringLiteral("brv_tx_detect.command");

// Starts the program as a session would without any window system: no display and no platform plugin named.
bool startWithoutDisplay() {
    const char* const names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    QList<QByteArray> saved;
    for (const char* name : names) {
        saved << qgetenv(name);
        qunsetenv(name);
    }
    const bool started =
        BusService::ensureStarted(kBusName, QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Detect"), {}, 10000);
    for (int i = 0; i < saved.size(); ++i) {
        if (!saved[i].isNull())
            qputenv(names[i], saved[i]);
    }
    return started;
}

// The real detector program, started on the session bus as the tray program starts it, with no display,
// against the test gateway.
class DetectorProgram : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        test::prepareInstallation(env, gateway, db, media);
        qputenv("BRV_UNATTENDED", "1");
    }

    void TearDown() override {
        if (detector) {
            detector->asyncCall("Quit");
            EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 10000));
        }
        qunsetenv("BRV_UNATTENDED");
    }

    // Starts the program when it does not run, and has it start detecting.
    void startDetector() {
        ASSERT_TRUE(startWithoutDisplay());
        detector = std::make_unique<QDBusInterface>(kBusName, BusService::objectPath(), kBusName);
        detector->setTimeout(150000);
        // The start opens a session with the gateway of this process, so the call must not block it.
        QDBusPendingCallWatcher start(detector->asyncCall("StartD"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return start.isFinished(); }, 20000));
        ASSERT_FALSE(start.isError()) << start.error().message().toStdString();
        detector->setProperty("CommStatus", 1);
    }

    test::TestEnvironment env;
    test::TestGateway gateway;
    std::unique_ptr<DbConnection> db;
    const QString media = env.path("media");
    std::unique_ptr<QDBusInterface> detector;
};

} // namespace

// A new file reaches the service as CREATE and is offered to the tray program's reads; then the program is
// killed after it recorded a change and before it sent it, and the next start sends that change with no other
// change made.
TEST_F(DetectorProgram, NewFileReachesTheServiceAlsoAcrossAKill) {
    startDetector();
    EXPECT_GT(detector->property("PID").toInt(), 1);

    test::TestEnvironment::writeFile(media + "/arrived.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway.requestsFor(112).isEmpty(); }, 15000));
    QString document = test::documentOf(gateway.requestsFor(112).first());
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"arrived.mp3\"")) << document.toStdString();

    QDBusPendingCallWatcher items(detector->asyncCall("NewItems"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return items.isFinished(); }, 5000));
    const QDBusPendingReply<QList<int>> keys = items;
    ASSERT_EQ(keys.value().size(), 1);

    // The tray program's one read a tick: the lists come along only when they changed since the revision
    // the caller holds.
    const auto state = [&](uint seen) {
        QDBusPendingCallWatcher call(detector->asyncCall("State", seen));
        EXPECT_TRUE(QTest::qWaitFor([&] { return call.isFinished(); }, 5000));
        return QDBusPendingReply<int, uint, QList<int>, QList<int>>(call);
    };
    const auto first = state(0);
    EXPECT_EQ(first.argumentAt<0>(), 0) << "no exclusion alert";
    EXPECT_EQ(first.argumentAt<2>(), keys.value());
    const uint revision = first.argumentAt<1>();
    const auto same = state(revision);
    EXPECT_EQ(same.argumentAt<1>(), revision);
    EXPECT_TRUE(same.argumentAt<2>().isEmpty());
    detector->call("RemoveNewItem", keys.value().first());
    const auto removed = state(revision);
    EXPECT_NE(removed.argumentAt<1>(), revision);
    EXPECT_TRUE(removed.argumentAt<2>().isEmpty());
    EXPECT_EQ(state(0).argumentAt<2>(), QList<int>());

    test::TestEnvironment::writeFile(media + "/survivor.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return db->scalar("select [New] from files where [Filename]='survivor.mp3'").toInt() == 1; },
        10000));
    const int pid = detector->property("PID").toInt();
    ASSERT_GT(pid, 1);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 10000));
    ASSERT_EQ(gateway.requestsFor(112).size(), 1);

    startDetector();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gateway.requestsFor(112).size() > 1; }, 20000));
    document = test::documentOf(gateway.requestsFor(112).last());
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"survivor.mp3\"")) << document.toStdString();
}

// A service that takes the change index and never answers holds back only the sending: a file made meanwhile
// has its row at once, and a quit ends the program at once, with every change still pending for the next run.
TEST_F(DetectorProgram, StalledSendKeepsRecordingAndQuits) {
    gateway.on(112, test::GatewayReply::noReply(), test::TestGateway::Always);
    startDetector();
    const auto pending = [&](const char* name) {
        return db->scalar("select [New] from files where [Filename]=?", {QString::fromLatin1(name)})
                   .toInt() == 1;
    };

    test::TestEnvironment::writeFile(media + "/before.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway.requestsFor(112).isEmpty(); }, 15000));
    test::TestEnvironment::writeFile(media + "/during.mp3", "12345");
    EXPECT_TRUE(QTest::qWaitFor([&] { return pending("during.mp3"); }, 1000));

    detector->asyncCall("Quit");
    EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 15000));
    detector.reset();
    EXPECT_EQ(gateway.requestsFor(112).size(), 1);
    EXPECT_TRUE(pending("before.mp3"));
    EXPECT_TRUE(pending("during.mp3"));
}
