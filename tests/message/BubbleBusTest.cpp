/*
 * Tests the message bubble over the D-Bus session bus: a cMessage published in this process, or
 * the real bubble program, is driven through the properties and methods the tray uses. The fixture
 * publishes the cMessage under a fixed bus name. A BubbleClient then sets text, title, timeout and
 * style, calls Show, clicks the FrmMessage's buttons and reads Status and BubbleOn back. BubbleOn
 * reads -1 while the bubble shows and 0 once it is gone. Status holds the answer from a button or
 * a timeout until the tray sets it back to 0.
 */
#include "BubbleProcess.h"
#include "BusService.h"
#include "FrmMessage.h"
#include "TestEnvironment.h"
#include "cMessage.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;

namespace {

const QString kBusName = QStringLiteral("brv_tx_message.cmessage");

// Passed to BubbleProcess; it always returns false.
bool silent() {
    return false;
}

// The tray's side of the bubble: a connection of its own, so every call really crosses the bus, and calls
// that never block, so a server in this same process can answer them.
class BubbleClient {
public:
    // A privately named connection, so calls leave through the bus instead of being
    // short-circuited inside the session connection the server uses. The destructor disconnects it
    // by that same name.
    BubbleClient()
        : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("bubble-client"))) {
    }
    ~BubbleClient() { QDBusConnection::disconnectFromBus(QStringLiteral("bubble-client")); }

    QVariant get(const QString& name) {
        QDBusPendingReply<QDBusVariant> reply = send(kProperties, "Get", {kBusName, name});
        // A failed Get yields an empty QVariant, which toInt reads as 0.
        return reply.isError() ? QVariant() : reply.value().variant();
    }
    bool set(const QString& name, const QVariant& value) {
        // Properties.Set takes its value as a D-Bus variant, so the value is wrapped in
        // QDBusVariant.
        return !send(kProperties, "Set", {kBusName, name, QVariant::fromValue(QDBusVariant(value))})
                    .isError();
    }
    bool call(const QString& method) { return !send(kBusName, method, {}).isError(); }
    // The tray's one read a tick: Status, style and BubbleOn.
    QList<int> state() {
        // Read from the reply message's arguments, which come in the order Status, style,
        // BubbleOn.
        const QDBusMessage reply = send(kBusName, "State", {}).reply();
        QList<int> values;
        for (const QVariant& value : reply.arguments())
            values << value.toInt();
        return values;
    }

private:
    static inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

    QDBusPendingCall send(const QString& interface, const QString& method, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(kBusName, BusService::objectPath(), interface, method);
        message.setArguments(arguments);
        // The call is asynchronous, and qWaitFor spins the event loop while waiting, so the server
        // in this same thread can dispatch it. The wait of 12 s outlasts the call's own 10 s
        // timeout, so the call ends with a reply or an error before the wait gives up.
        QDBusPendingCall call = m_bus.asyncCall(message, 10000);
        QDBusPendingCallWatcher watcher(call);
        (void)QTest::qWaitFor([&] { return watcher.isFinished(); }, 12000);
        return call;
    }

    QDBusConnection m_bus;
};

class BubbleBusTest : public ::testing::Test {
protected:
    // Without a session bus the tests are skipped. Otherwise the cMessage is published under the
    // bubble's bus name, and TearDown unpublishes it so the next test can publish again.
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_TRUE(BusService::publish(kBusName, &message));
    }
    void TearDown() override { BusService::unpublish(kBusName); }

    void showAlert(int style, int timeoutMs = 30000) {
        // Every property is set before Show, and Status is reset to 0 so any answer read later
        // comes from this bubble.
        ASSERT_TRUE(client.set("MessageText", "3 new files in Holidays"));
        ASSERT_TRUE(client.set("BubbleTitle", "New Media"));
        ASSERT_TRUE(client.set("TimeoutMS", timeoutMs));
        ASSERT_TRUE(client.set("style", style));
        ASSERT_TRUE(client.set("Status", 0));
        ASSERT_TRUE(client.call("Show"));
    }

    // Members are built in declaration order, so process exists before the window and message that
    // take it, and is destroyed after them.
    BubbleProcess process{silent};
    FrmMessage window{process};
    cMessage message{process, nullptr};
    BubbleClient client;
};

struct ClickCase {
    int style;
    const char* button;
    int status;
};

} // namespace

TEST_F(BubbleBusTest, EachButtonOfEachStyleAnswersItsStatus) {
    // The expected status is the style times ten plus the button's answer: snooze is 3 under style
    // 0 and 13 under style 1, and skip-all under style 2 gives 26.
    const ClickCase cases[] = {
        {0, "cmdOK", 1},      {0, "cmdSkip", 2}, {0, "cmdClose", 2},   {0, "CmdSnooze", 3},
        {0, "CmdSkipAll", 6}, {1, "cmdOK", 11},  {1, "CmdSnooze", 13}, {2, "CmdSkipAll", 26},
    };
    EXPECT_EQ(client.get("Status").toInt(), 0);
    EXPECT_EQ(client.get("BubbleOn").toInt(), 0);
    for (const ClickCase& c : cases) {
        showAlert(c.style);
        ASSERT_TRUE(window.isVisible());
        EXPECT_EQ(client.get("BubbleOn").toInt(), -1);
        EXPECT_EQ(client.get("Status").toInt(), 0);
        // While shown, State must report status 0, the style just set, and -1; after the click,
        // the button's status and 0.
        EXPECT_EQ(client.state(), QList<int>({0, c.style, -1}));
        QAbstractButton* button = window.button(c.button);
        ASSERT_TRUE(button && button->isVisible()) << c.button;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(client.get("Status").toInt(), c.status) << c.style << " " << c.button;
        EXPECT_EQ(client.get("BubbleOn").toInt(), 0);
        EXPECT_EQ(client.state(), QList<int>({c.status, c.style, 0}));
        EXPECT_FALSE(window.isVisible());
        // The tray clears an answer once it has read it.
        ASSERT_TRUE(client.set("Status", 0));
    }
}

TEST_F(BubbleBusTest, FolderStyleOffersOnlyModifyAndRemind) {
    showAlert(1);
    QStringList visible;
    for (const char* name : {"cmdOK", "cmdSkip", "CmdSkipAll", "CmdSnooze", "cmdClose"}) {
        if (window.button(name)->isVisible())
            visible << name;
    }
    // Style 1 shows only OK and snooze, relabelled "Modify" and "Remind in 5".
    EXPECT_EQ(visible, QStringList({"cmdOK", "CmdSnooze"}));
    EXPECT_EQ(window.button("cmdOK")->text(), "Modify");
    EXPECT_EQ(window.button("CmdSnooze")->text(), "Remind in 5");
    // A new-media alert through the same bubble brings every button back.
    showAlert(0);
    EXPECT_TRUE(window.button("cmdSkip")->isVisible());
    EXPECT_TRUE(window.button("cmdClose")->isVisible());
    // Under style 0 the hidden buttons return and OK is placed back at x 52.
    EXPECT_EQ(window.button("cmdOK")->x(), 52);
}

TEST_F(BubbleBusTest, TimeOutAnswersFourOverTheBus) {
    // Long enough that a loaded machine still reads the bubble as on before it times out.
    showAlert(1, 1500);
    EXPECT_EQ(client.get("BubbleOn").toInt(), -1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 10000));
    // A timeout under style 1 gives 14, the same ten-per-style offset on a timeout answer of 4.
    EXPECT_EQ(client.get("Status").toInt(), 14);
    EXPECT_EQ(client.get("BubbleOn").toInt(), 0);
}

TEST_F(BubbleBusTest, WindowStaysOnTopWithoutTakingTheFocus) {
    showAlert(0);
    EXPECT_EQ(window.windowTitle(), "brv message popup");
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window.windowType(), Qt::Tool);
    EXPECT_TRUE(window.testAttribute(Qt::WA_ShowWithoutActivating));
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>())
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus) << button->objectName().toStdString();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // The bubble sits where BubbleLayout places a window of its size within the primary screen's
    // available area.
    EXPECT_EQ(window.pos(), BubbleLayout::windowPosition(area, window.size()));
    // At least the drawn size; more where the font needs it.
    EXPECT_GE(window.width(), 340);
    EXPECT_GE(window.height(), 135);
    EXPECT_EQ(window.findChild<QWidget*>("LblTitle")->property("text").toString(), "New Media");
    EXPECT_EQ(window.findChild<QWidget*>("LblMessage")->property("text").toString(),
              "3 new files in Holidays");
}

// The real program, started as the tray starts it.
TEST(BubbleProgram, AnswersATimeOutAndEndsOnQuit) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // No owner may hold the name beforehand, so the test starts and talks to a fresh program
    // rather than one left running.
    ASSERT_FALSE(BusService::hasOwner(kBusName));
    test::TestEnvironment env;
    // Set before the program is started, so the started process can see it in its environment.
    qputenv("BRV_UNATTENDED", "1");
    ASSERT_TRUE(BusService::ensureStarted(kBusName, QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Message"),
                                          {}, 10000));
    BubbleClient client;
    EXPECT_GT(client.get("PID").toInt(), 1);
    EXPECT_EQ(client.get("BubbleOn").toInt(), 0);
    ASSERT_TRUE(client.set("BubbleTitle", "Folder Change"));
    ASSERT_TRUE(client.set("TimeoutMS", 300));
    ASSERT_TRUE(client.set("style", 0));
    ASSERT_TRUE(client.call("Show"));
    EXPECT_EQ(client.get("BubbleOn").toInt(), -1);
    // A 300 ms timeout under style 0 gives status 4, and BubbleOn returns to 0.
    EXPECT_TRUE(QTest::qWaitFor([&] { return client.get("Status").toInt() == 4; }, 5000));
    EXPECT_EQ(client.get("BubbleOn").toInt(), 0);
    ASSERT_TRUE(client.call("Quit"));
    // Quit ends the program, which shows as the bus name losing its owner within 10 s.
    EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 10000));
    qunsetenv("BRV_UNATTENDED");
}
