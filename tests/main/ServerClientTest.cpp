#include "ServerClient.h"

#include "FakeServers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// A responder whose StartR answers only after a while, as the real one does once its session is open.
class SlowResponder : public FakeResponder {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_respond.command")
public:
    QDBusConnection* bus = nullptr;
public Q_SLOTS:
    void StartR(const QDBusMessage& call) {
        ++starts;
        call.setDelayedReply(true);
        const QDBusMessage reply = call.createReply();
        QTimer::singleShot(300, this, [this, reply] {
            connStatus = 1;
            bus->send(reply);
        });
    }
};

class ServerClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }
};

} // namespace

TEST_F(ServerClientTest, AStartRunsWithoutBlockingAndTheStateIsReadAfterwards) {
    SlowResponder responder;
    responder.connStatus = 0;
    FakePublication published(kResponder, &responder);
    QDBusConnection bus(QStringLiteral("fake-") + kResponder);
    responder.bus = &bus;
    ServerClient client(kResponder, {});
    ASSERT_TRUE(client.isReady());
    EXPECT_EQ(client.pid(), QCoreApplication::applicationPid()) << "the name's owner";
    bool done = false;
    client.invoke(QStringLiteral("StartR"), {}, 5000, [&](bool ok, const QDBusMessage&) { done = ok; });
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(ticked) << "events ran while StartR was on its way";
    QSignalSpy refreshed(&client, &ServerClient::refreshed);
    client.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshed.isEmpty(); }, 5000));
    EXPECT_EQ(client.number(QStringLiteral("connstatus")), 1) << "names match without regard to case";
    EXPECT_TRUE(client.isFresh());
}

TEST_F(ServerClientTest, AServerThatIsGoneKeepsTheLastValuesAndAStaleReadNeverUndoesAWrite) {
    FakeBubble bubble;
    bubble.status = 3;
    FakePublication published(kBubble, &bubble);
    ServerClient client(kBubble, {});
    QSignalSpy refreshed(&client, &ServerClient::refreshed);
    client.refresh();
    // Written while the read is on its way: the read's old value is dropped.
    client.setValue(QStringLiteral("Status"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshed.isEmpty(); }, 5000));
    EXPECT_EQ(client.number(QStringLiteral("Status")), 0);
    EXPECT_FALSE(client.isFresh());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bubble.status == 0; }, 5000));

    bubble.timeoutMs = 777;
    refreshed.clear();
    client.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshed.isEmpty(); }, 5000));
    EXPECT_EQ(client.number(QStringLiteral("TimeoutMS")), 777);
    published.withdraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ServerClient::State::Absent; }, 5000));
    client.refresh();
    EXPECT_EQ(client.number(QStringLiteral("TimeoutMS")), 777);
}

#include "ServerClientTest.moc"
