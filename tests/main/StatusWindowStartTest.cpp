// The status window's own start: its session page, then the servers in order, without ever holding the
// window.
#include "FakeServers.h"
#include "FrmMain.h"
#include "SupervisionTick.h"
#include "TestGateway.h"
#include "TrayIcon.h"
#include "TrayMain.h"
#include "TrayProgramFixture.h"
#include "WindowDriver.h"

#include <QEvent>
#include <QLabel>
#include <QMap>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

// The paint events of a window and of each widget in it, by object name.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& window) {
        window.installEventFilter(this);
        for (QWidget* child : window.findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    QMap<QString, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++counts[watched->objectName()];
        return false;
    }
};

// A stored, approved account and stand-ins for the three servers on the bus; the program folder holds no
// server program, so only the stand-ins answer.
class StatusWindowStartTest : public TrayProgramTest {
protected:
    StatusWindowStartTest() : TrayProgramTest(true) {
        detector.calls = &calls;
        responder.calls = &calls;
    }

    int sessionPages() const {
        int count = 0;
        for (const RecordedRequest& request : gateway.requests())
            count += request.path() == trayPages::MakeSession ? 1 : 0;
        return count;
    }
    static QString statusOf(const FrmMain& window) {
        return window.findChild<QLabel*>(QStringLiteral("lblStatus"))->text();
    }

    QStringList calls;
    FakeResponder responder;
    FakeDetector detector;
    FakeBubble bubble;
};

} // namespace

TEST_F(StatusWindowStartTest, ItConnectsAgainThenStartsTheDetectorBeforeTheResponderWithoutHoldingTheWindow) {
    FakePublication r(kResponder, &responder), d(kDetector, &detector), b(kBubble, &bubble);
    ASSERT_TRUE(r.ok() && d.ok() && b.ok());
    detector.holdStart = true;
    // The start-up's session opens at once, the status window's own one late.
    gateway.onPage(trayPages::MakeSession, GatewayReply::protocol(), 1);
    gateway.onPage(trayPages::MakeSession, GatewayReply::protocol().after(1000), 1);
    TrayMain tray;
    QString shownWhileConnecting;
    QTimer::singleShot(500, [&] {
        if (tray.statusWindow())
            shownWhileConnecting = statusOf(*tray.statusWindow());
    });
    ASSERT_TRUE(tray.Start()) << "it returns while the detector still starts";
    FrmMain& window = *tray.statusWindow();
    EXPECT_EQ(shownWhileConnecting, QStringLiteral("Establishing Connection with Server... "));
    EXPECT_EQ(sessionPages(), 2);
    EXPECT_EQ(statusOf(window), QStringLiteral("Starting transmitter components... "));

    ASSERT_TRUE(QTest::qWaitFor([&] { return detector.starts == 1; }, 10000));
    bool eventsRan = false;
    QTimer::singleShot(200, [&] { eventsRan = true; });
    QTest::qWait(1000);
    EXPECT_TRUE(eventsRan);
    EXPECT_EQ(responder.starts, 0) << "StartR goes out only once StartD has answered";
    EXPECT_FALSE(window.tick()->isRunning());

    detector.releaseStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.tick()->isRunning(); }, 10000));
    EXPECT_EQ(calls.join(',').toStdString(), "StartD,StartD answered,StartR");
    EXPECT_EQ(bubble.quits, 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return statusOf(window) == QStringLiteral("Transmitter Running. "); }, 10000));
}

TEST_F(StatusWindowStartTest, AStatusWindowThatCannotConnectEndsTheProgramWithoutTheQuestionOrTheServers) {
    FakePublication r(kResponder, &responder), d(kDetector, &detector), b(kBubble, &bubble);
    gateway.onPage(trayPages::MakeSession, GatewayReply::protocol(), 1);
    gateway.onPage(trayPages::MakeSession, GatewayReply::closeConnection(), TestGateway::Always);
    bool warned = false;
    whenShown(
        "FrmWarning",
        [&](QWidget& w) {
            warned = true;
            click(w, "CmdOK");
        },
        30000);
    TrayMain tray;
    tray.pages().setConnectTime(std::chrono::milliseconds(1500), std::chrono::milliseconds(100));
    EXPECT_FALSE(tray.Start());
    EXPECT_TRUE(warned) << "the no-connection window";
    ASSERT_TRUE(tray.statusWindow());
    EXPECT_FALSE(tray.statusWindow()->isVisible());
    EXPECT_FALSE(tray.statusWindow()->trayIcon().Visible());
    EXPECT_TRUE(env.prompter().shown().empty()) << "no shutdown question";
    QTest::qWait(300);
    EXPECT_EQ(calls.join(',').toStdString(), "") << "no server was started";
    for (const RecordedRequest& request : gateway.requests())
        EXPECT_NE(request.path(), trayPages::KillSession) << "no shutdown sequence";
}

// Connected and idle, the status window is drawn again only where the light blinks: the status line, the
// link, the antenna, the progress and the buttons stay as they were drawn.
TEST_F(StatusWindowStartTest, AtRestOnlyTheBlinkingLightIsDrawnAgain) {
    FakePublication r(kResponder, &responder), d(kDetector, &detector), b(kBubble, &bubble);
    ASSERT_TRUE(r.ok() && d.ok() && b.ok());
    TrayMain tray;
    ASSERT_TRUE(tray.Start());
    FrmMain& window = *tray.statusWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return statusOf(window) == QStringLiteral("Transmitter Running. "); }, 10000));
    // Past the start-up's quiet period of 11 ticks, the start's last changes shown.
    const int running = window.tick()->ticks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.tick()->ticks() >= running + 14; }, 20000));
    const PaintCounter paints(window);
    const int from = window.tick()->ticks();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.tick()->ticks() >= from + 6; }, 10000));
    EXPECT_GE(paints.counts.value(QStringLiteral("ledActivity")), 3) << "the light blinks";
    QStringList drawn = paints.counts.keys();
    // The window's own background lies under the light.
    drawn.removeAll(QStringLiteral("ledActivity"));
    drawn.removeAll(QStringLiteral("FrmMain"));
    EXPECT_EQ(drawn.join(',').toStdString(), "") << paints.counts.value(drawn.value(0)) << " times";
}
