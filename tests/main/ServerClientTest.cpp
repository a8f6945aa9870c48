/*
 * Tests ServerClient, the general bus client, against fake servers published under their service
 * names through FakeServers.h. SlowResponder holds back its StartR answer for 300 ms. ListsServer
 * imitates a detector whose State call hands back lists only when the caller's revision differs
 * from its own. The tests cover a non-blocking invoke, one State call reading every value with
 * names matched regardless of case, a write made during a read overriding that read's stale value,
 * values surviving the server's departure, and list transfer that restarts after a local removal
 * or a new server process.
 */
#include "ServerClient.h"

#include "FakeServers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using namespace brv;
using namespace brv::test;

namespace {

// A responder whose StartR answers only after a while, as the real one does once its session is open.
class SlowResponder : public FakeResponder {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_respond.command")
public:
    // Must point at the publishing connection before StartR is called, because the delayed reply
    // is sent through it.
    QDBusConnection* bus = nullptr;
public Q_SLOTS:
    // Qt D-Bus hands the incoming call to a trailing QDBusMessage parameter, so the reply can be
    // built here and sent 300 ms later, after connStatus has become 1.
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

// A detector whose lists change only when the test says so, and which notes the revision each read holds.
class ListsServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_detect.command")
public:
    // The current list revision; a client that has seen no lists sends 0, which never matches.
    uint revision = 1;
    QList<int> newItems;
    // Records the listsSeen value of each State call, in order, so tests can check what the client
    // claimed to hold.
    QList<uint> seen;
public Q_SLOTS:
    // The reference parameters become D-Bus out arguments. The fourth list is never filled, and 5
    // is the number read as ExAlerts. When listsSeen equals revision, newItemsOut is not assigned,
    // which the client reads as no change.
    int State(uint listsSeen, uint& listsRevision, QList<int>& newItemsOut, QList<int>&) {
        seen << listsSeen;
        listsRevision = revision;
        if (listsSeen != revision)
            newItemsOut = newItems;
        return 5;
    }
    // removeOne drops only the first matching key.
    void RemoveNewItem(int key) { newItems.removeOne(key); }
};

class ServerClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
    }

    // The spy is created before refresh so a quick signal is not missed; the result is false when
    // no refreshed arrives within 5 s.
    static bool readOnce(ServerClient& client) {
        QSignalSpy done(&client, &ServerClient::refreshed);
        client.refresh();
        return QTest::qWaitFor([&] { return !done.isEmpty(); }, 5000);
    }
};

} // namespace

TEST_F(ServerClientTest, AStartRunsWithoutBlockingAndTheStateIsReadAfterwards) {
    SlowResponder responder;
    responder.connStatus = 0;
    FakePublication published(kResponder, &responder);
    // The responder's reply goes out on this named connection, the one the call arrives on.
    QDBusConnection bus(QStringLiteral("fake-") + kResponder);
    responder.bus = &bus;
    ServerClient client(kResponder, {});
    // All four values are read with one State call, as the single-read check at the end of the
    // test relies on.
    client.setStateRead(QStringLiteral("State"), {QStringLiteral("Status"), QStringLiteral("ConnStatus"),
                                                  QStringLiteral("Percent"), QStringLiteral("CurrentFile")});
    ASSERT_TRUE(client.isReady());
    // Before any read, pid() is the owner of the name, which is this process.
    EXPECT_EQ(client.pid(), QCoreApplication::applicationPid()) << "the name's owner";
    bool done = false;
    // done becomes true only when the call succeeds, so a failed StartR would make the wait time
    // out.
    client.invoke(QStringLiteral("StartR"), {}, 5000, [&](bool ok, const QDBusMessage&) { done = ok; });
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
    EXPECT_TRUE(ticked) << "events ran while StartR was on its way";
    ASSERT_TRUE(readOnce(client));
    // The name was registered as "ConnStatus"; looking up "connstatus" still finds it.
    EXPECT_EQ(client.number(QStringLiteral("connstatus")), 1) << "names match without regard to case";
    EXPECT_TRUE(client.isFresh());
    EXPECT_EQ(responder.stateReads, 1) << "every value in one call";
}

TEST_F(ServerClientTest, AServerThatIsGoneKeepsTheLastValuesAndAStaleReadNeverUndoesAWrite) {
    FakeBubble bubble;
    bubble.status = 3;
    FakePublication published(kBubble, &bubble);
    ServerClient client(kBubble, {});
    client.setStateRead(QStringLiteral("State"),
                        {QStringLiteral("Status"), QStringLiteral("style"), QStringLiteral("BubbleOn")});
    QSignalSpy refreshed(&client, &ServerClient::refreshed);
    // The read is already under way when setValue runs, so the read's old Status 3 is dropped, 0
    // stays, and isFresh reports false.
    client.refresh();
    // Written while the read is on its way: the read's old value is dropped.
    client.setValue(QStringLiteral("Status"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !refreshed.isEmpty(); }, 5000));
    EXPECT_EQ(client.number(QStringLiteral("Status")), 0);
    EXPECT_FALSE(client.isFresh());
    // The write itself also reaches the server.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bubble.status == 0; }, 5000));

    bubble.style = 1;
    bubble.bubbleOn = -1;
    ASSERT_TRUE(readOnce(client));
    EXPECT_EQ(client.number(QStringLiteral("style")), 1);
    EXPECT_EQ(client.number(QStringLiteral("BubbleOn")), -1);
    EXPECT_TRUE(client.isFresh());
    // Once the name is withdrawn the client turns Absent, and a refresh keeps style 1 and BubbleOn
    // -1.
    published.withdraw();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state() == ServerClient::State::Absent; }, 5000));
    client.refresh();
    EXPECT_EQ(client.number(QStringLiteral("style")), 1);
    EXPECT_EQ(client.number(QStringLiteral("BubbleOn")), -1);
}

TEST_F(ServerClientTest, ListsComeOnlyWhenChangedAndAgainAfterARemovalOrANewProcess) {
    ListsServer server;
    server.newItems = {17, 18};
    auto published = std::make_unique<FakePublication>(kDetector, &server);
    ServerClient client(kDetector, {});
    client.setStateRead(QStringLiteral("State"), {QStringLiteral("ExAlerts")},
                        {QStringLiteral("NewItems"), QStringLiteral("FolderChanges")});
    // The first read sends 0, receives revision 1 and both items; the second sends 1, gets no
    // lists and keeps the old ones, hence seen is {0, 1}.
    ASSERT_TRUE(readOnce(client));
    EXPECT_EQ(client.list(QStringLiteral("NewItems")), QList<int>({17, 18}));
    EXPECT_EQ(client.number(QStringLiteral("ExAlerts")), 5);
    ASSERT_TRUE(readOnce(client));
    EXPECT_EQ(client.list(QStringLiteral("NewItems")), QList<int>({17, 18})) << "kept while unchanged";
    EXPECT_EQ(server.seen, QList<uint>({0, 1}));

    server.newItems << 19;
    // A new revision makes the server send the whole list again, now with 19 added.
    server.revision = 2;
    ASSERT_TRUE(readOnce(client));
    EXPECT_EQ(client.list(QStringLiteral("NewItems")), QList<int>({17, 18, 19}));

    // A removal that never reaches the server: the list is asked for whole again and the key comes back.
    client.dropFromList(QStringLiteral("NewItems"), 17);
    EXPECT_EQ(client.list(QStringLiteral("NewItems")), QList<int>({18, 19}));
    ASSERT_TRUE(readOnce(client));
    EXPECT_EQ(server.seen.last(), 0u);
    EXPECT_EQ(client.list(QStringLiteral("NewItems")), QList<int>({17, 18, 19}));

    // Another process counts from 1 again, with lists of its own.
    published.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.isReady(); }, 5000));
    server.newItems = {40};
    server.revision = 2;
    published = std::make_unique<FakePublication>(kDetector, &server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.isReady(); }, 5000));
    ASSERT_TRUE(readOnce(client));
    EXPECT_EQ(client.list(QStringLiteral("NewItems")), QList<int>({40}));
}

#include "ServerClientTest.moc"
