/*
 * Checks that StateAnnouncer sends nothing before its first read, then signals once when sampled
 * state differs from what the last read returned. It stays quiet after that until the next read.
 * The fixture registers the service name on a named private connection and subscribes a Listener
 * through the session bus. It then counts arrivals after a pause. Every test is skipped when there
 * is no session bus.
 */
#include "StateAnnouncer.h"

#include "BusService.h"

#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;

namespace {

const QString kInterface = QStringLiteral("brv_test.announcer");
const QString kConnection = QStringLiteral("announcer-server");

class Listener : public QObject {
    Q_OBJECT
public:
    int heard = 0;
public Q_SLOTS:
    void changed() { ++heard; }
};

class StateAnnouncerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        // The announcer sends through this named connection, so its signal comes from the name the
        // listener subscribed to. TearDown closes the connection by the same name.
        QDBusConnection server = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
        ASSERT_TRUE(server.registerService(kInterface));
        ASSERT_TRUE(QDBusConnection::sessionBus().connect(kInterface, BusService::objectPath(), kInterface,
                                                          StateAnnouncer::signalName(), &listener,
                                                          SLOT(changed())));
    }
    void TearDown() override { QDBusConnection::disconnectFromBus(kConnection); }

    // What the listener hears once the signals sent so far have crossed the bus.
    int heardAfterAWhile() {
        QTest::qWait(100);
        return listener.heard;
    }

    Listener listener;
    int value = 1;
    QList<int> keys{4, 5};
};

} // namespace

TEST_F(StateAnnouncerTest, AChangeIsAnnouncedOnceUntilTheNextRead) {
    StateAnnouncer announcer(
        kInterface,
        [this] {
            // The callback reads value and keys each time it is sampled, so the test changes the
            // announced state just by assigning them.
            return QVariantList{value, QVariant::fromValue(keys)};
        },
        QDBusConnection(kConnection));
    value = 2;
    EXPECT_EQ(heardAfterAWhile(), 0) << "nobody has read yet";

    announcer.read();
    EXPECT_EQ(heardAfterAWhile(), 0) << "nothing changed since the read";

    value = 3;
    EXPECT_EQ(heardAfterAWhile(), 1);
    keys << 6;
    value = 4;
    EXPECT_EQ(heardAfterAWhile(), 1) << "said once until the next read";

    announcer.read();
    keys << 7;
    EXPECT_EQ(heardAfterAWhile(), 2) << "a list that grew";

    announcer.read();
    // The value goes to 9 and back to 4 before any wait, so the state sampled afterwards equals
    // the last read and nothing is announced.
    value = 9;
    value = 4;
    EXPECT_EQ(heardAfterAWhile(), 2) << "a change undone before the program waited again";
}

#include "StateAnnouncerTest.moc"
