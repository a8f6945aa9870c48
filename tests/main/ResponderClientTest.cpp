/*
 * Tests ResponderClient against a FakeResponder exported on a second, named session-bus
 * connection, so every call crosses the bus as it would between processes. SetUp exports the
 * fake's slots and properties at BusService::objectPath and takes ResponderClient::BusName on that
 * connection; without a session bus the test is skipped. TearDown gives up the name, then the
 * object, then the connection. The tests check that StartR does not block, that a second StartR is
 * not sent while the first is pending, that values are read in by refresh, and that a server that
 * has gone keeps its last values while StartR fails.
 */
#include "ResponderClient.h"

#include "BusService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;

namespace {

// Shared by SetUp, TearDown and the delayed StartR reply, which must travel on the same connection
// as the call.
const QString kFakeConnection = QStringLiteral("fake-responder");

// A stand-in for the request responder on its own bus connection, so calls to it travel through the bus as
// they do between two processes. StartR answers only after a while, as the real one does once its session
// is open.
class FakeResponder : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_respond.command")
    Q_PROPERTY(int Status READ Status)
    Q_PROPERTY(int ConnStatus READ ConnStatus)
    Q_PROPERTY(int Percent READ Percent)
    Q_PROPERTY(int CurrentFile READ CurrentFile)
    Q_PROPERTY(int pid READ pid)

public:
    // While uploading is true the reads give Status 1, Percent 42 and CurrentFile 7; otherwise all
    // are 0.
    int Status() const { return uploading ? 1 : 0; }
    int ConnStatus() const { return connStatus; }
    int Percent() const { return uploading ? 42 : 0; }
    int CurrentFile() const { return uploading ? 7 : 0; }
    // The fixed 4242 lets a test tell a pid read from the server apart from the pid of the name's
    // owner.
    int pid() const { return 4242; }

    bool uploading = false;
    int connStatus = 0;
    // starts and quits count calls received, and startDelayMs sets how long StartR holds back its
    // answer.
    int starts = 0;
    int quits = 0;
    int startDelayMs = 300;

public Q_SLOTS:
    // setDelayedReply stops Qt from answering when the slot returns. The reply is built now
    // because message() is valid only during the call. When the timer fires, connStatus becomes 1
    // before the reply is sent, so a read made after StartR finishes sees 1.
    void StartR() {
        ++starts;
        setDelayedReply(true);
        const QDBusMessage reply = message().createReply();
        QTimer::singleShot(startDelayMs, this, [this, reply] {
            connStatus = 1;
            QDBusConnection(kFakeConnection).send(reply);
        });
    }
    void Quit() { ++quits; }
};

class ResponderClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kFakeConnection);
        ASSERT_TRUE(
            bus.registerObject(BusService::objectPath(), &fake,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
        ASSERT_TRUE(bus.registerService(ResponderClient::BusName));
    }
    void TearDown() override {
        QDBusConnection bus(kFakeConnection);
        bus.unregisterService(ResponderClient::BusName);
        bus.unregisterObject(BusService::objectPath());
        QDBusConnection::disconnectFromBus(kFakeConnection);
    }

    // Exported by address in SetUp; as a member it outlives TearDown, which withdraws it.
    FakeResponder fake;
};

} // namespace

TEST_F(ResponderClientTest, StartRRunsWithoutBlockingAndTheStateIsReadAfterwards) {
    ResponderClient client;
    ASSERT_TRUE(client.create(5000));
    // Before any read, pid() gives the owner of the bus name, which is this test process because
    // the fake runs in it.
    EXPECT_EQ(client.pid(), QCoreApplication::applicationPid()) << "the name's owner, before any read";
    QSignalSpy finished(&client, &ResponderClient::startFinished);
    QSignalSpy refreshed(&client, &ResponderClient::refreshed);
    client.StartR();
    EXPECT_TRUE(client.isStarting());
    // While the first call is pending this one sends nothing, so fake.starts stays 1.
    client.StartR(); // skipped while the first runs
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 5000));
    EXPECT_TRUE(ticked) << "events ran while StartR was on its way";
    EXPECT_TRUE(finished.first().at(0).toBool());
    EXPECT_EQ(fake.starts, 1);
    // ConnStatus turns to 1 only after the client reads the state once StartR has finished; from
    // then on pid() reports the fake's 4242.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.ConnStatus() == 1; }, 5000));
    EXPECT_EQ(client.pid(), 4242);

    fake.uploading = true;
    refreshed.clear();
    client.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshed.isEmpty(); }, 5000));
    EXPECT_EQ(client.Status(), 1);
    EXPECT_EQ(client.Percent(), 42);
    EXPECT_EQ(client.CurrentFile(), 7);

    client.Quit();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.quits == 1; }, 5000));
}

TEST_F(ResponderClientTest, AServerThatIsGoneKeepsTheLastValues) {
    ResponderClient client;
    ASSERT_TRUE(client.create(5000));
    fake.connStatus = 1;
    fake.uploading = true;
    QSignalSpy refreshed(&client, &ResponderClient::refreshed);
    client.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.Percent() == 42; }, 5000));
    // Withdrawing the name makes the server absent. The next refresh still emits refreshed but
    // leaves ConnStatus 1 and Percent 42, and StartR then finishes with false.
    QDBusConnection(kFakeConnection).unregisterService(ResponderClient::BusName);
    EXPECT_FALSE(client.isRunning());
    refreshed.clear();
    client.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshed.isEmpty(); }, 5000));
    EXPECT_EQ(client.ConnStatus(), 1);
    EXPECT_EQ(client.Percent(), 42);
    QSignalSpy finished(&client, &ResponderClient::startFinished);
    client.StartR();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 5000));
    EXPECT_FALSE(finished.first().at(0).toBool());
}

#include "ResponderClientTest.moc"
