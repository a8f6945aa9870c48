// A second start of the wizard while a running one waits on the service, on a real X server with a window
// manager: the real program is started again as the tray program or the console starts it.
#include "ChannelSend.h"
#include "FrmMessage.h"
#include "OnScreen.h"
#include "WizardFixture.h"
#include "WizardInstance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

using namespace std::chrono_literals;

const QColor kCover(200, 0, 0);

// The share of the window's area on screen that shows the colour.
double shareOf(const QWidget& window, const QColor& colour) {
    const QImage image = screenImageOf(window);
    if (image.isNull())
        return 0;
    qint64 matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            matching += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
    }
    return double(matching) / (qint64(image.width()) * image.height());
}

// The wizard program started again with "/B", as the console's "Channel Wizard" starts it.
ProgramRun startAgain() {
    return RunUnattended(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Wizard"), {QStringLiteral("/B")});
}

} // namespace

TEST(WizardInstanceOnScreen, ASecondStartRaisesTheWaitWindowOfASendThatWaits) {
    ASSERT_TRUE(onXServer()) << "run through tests/support/with-xserver.sh";
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    WizardFixture fx;
    InstallWaitMessage();
    const WizardInstance instance(QStringLiteral("Brisvane Channel Wizard"));
    ASSERT_FALSE(instance.taken());
    const QString folder = fx.Folder("trip");
    WizardFixture::Write(folder + "/a.mp3");
    const qint32 key = fx.AddFolderRow(folder);
    fx.AddFileRow(key, folder + "/a.mp3", {{"New", 1}, {"WizardChange", 1}});
    ASSERT_EQ(fx.program().ConnectWizardSession(), 0);
    // The service takes its time over the channel.
    fx.gateway.on(112, GatewayReply::protocol().after(8000));

    // Another program's window comes over the wait window, as the console's does when the user goes back to
    // it.
    QWidget cover;
    cover.setAutoFillBackground(true);
    QPalette palette = cover.palette();
    palette.setColor(QPalette::Window, kCover);
    cover.setPalette(palette);
    bool checked = false;
    QTimer::singleShot(300, qApp, [&] {
        FrmMessage* wait = CurrentWaitMessage();
        ASSERT_TRUE(wait && wait->isVisible());
        ASSERT_TRUE(paints(*wait));
        cover.setGeometry(wait->geometry().adjusted(-40, -40, 40, 40));
        cover.show();
        cover.raise();
        cover.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return shareOf(*wait, kCover) > 0.9; }, kScreenAnswerMs))
            << "the wait window was never covered";

        const ProgramRun second = startAgain();
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_FALSE(second.output.contains("WIZARD ALREADY RUNNING")) << second.output.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return shareOf(*wait, kCover) < 0.1; }, kScreenAnswerMs))
            << "the wait window stays under the other window";
        EXPECT_TRUE(paints(*wait));
        checked = true;
    });
    ChannelSend send(fx.program().context(), *fx.program().Connect(), 75);
    EXPECT_TRUE(send.SendChannelInfo(key, folder, {}));
    EXPECT_TRUE(checked);

    // With the send done there is no window to raise: a second start is told that a wizard runs.
    const ProgramRun late = startAgain();
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_TRUE(late.output.contains("WIZARD ALREADY RUNNING: Only one Brisvane Wizard can run at a time."))
        << late.output.toStdString();
}
