// The wizard and the real detector program against one service, as they run side by side.
#include "BusService.h"
#include "ChannelSend.h"
#include "WizardFixture.h"

#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

using namespace std::chrono_literals;

const QString kDetector = QStringLiteral("brv_tx_detect.command");

// The detector as the tray program runs it: started on the session bus, started (StartD), and told of the
// connection state.
class RunningDetector {
public:
    bool start() {
        if (!BusService::ensureStarted(kDetector, QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Detect"), {},
                                       10000))
            return false;
        m_detector = std::make_unique<QDBusInterface>(kDetector, BusService::objectPath(), kDetector);
        m_detector->setTimeout(150000);
        // The start opens a session with the gateway of this process, so the call must not block it.
        QDBusPendingCallWatcher started(m_detector->asyncCall("StartD"));
        return QTest::qWaitFor([&] { return started.isFinished(); }, 20000) && !started.isError() &&
               setCommStatus(1);
    }
    bool setCommStatus(int status) { return m_detector->setProperty("CommStatus", status); }
    ~RunningDetector() {
        if (!m_detector)
            return;
        m_detector->asyncCall("Quit");
        EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kDetector); }, 10000));
    }

private:
    std::unique_ptr<QDBusInterface> m_detector;
};

} // namespace

// The service stops before Finish and stays away past the send's deadline: the user is told, and once a new
// service answers on the same address the detector sends the channel with its invitations still to go.
TEST(WizardAndDetector, AChannelTheServiceMissedReachesItThroughTheDetector) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    qputenv("BRV_UNATTENDED", "1");
    WizardFixture fx;
    const QString folder = fx.Folder("trip");
    WizardFixture::Write(folder + "/fresh.mp3");
    const qint32 key = fx.AddFolderRow(folder);
    const qint32 file = fx.AddFileRow(key, folder + "/fresh.mp3", {{"New", 1}, {"WizardChange", 1}});
    fx.Insert("channels", {{"FolderKey", key}, {"Title", "Trip"}, {"InvitationList", "a@x.test|S"}});
    ASSERT_EQ(fx.program().ConnectWizardSession(), 0);
    RunningDetector detector;
    ASSERT_TRUE(detector.start());

    // The tray program sees the service go and pauses the detector.
    fx.gateway.goAway();
    ASSERT_TRUE(detector.setCommStatus(0));
    ChannelSend send(fx.program().context(), *fx.program().Connect(), 75);
    send.setDeadline(3s);
    std::chrono::milliseconds now{0};
    send.setClock([&] { return now; }, [&](std::chrono::milliseconds pause) { now += pause; });
    EXPECT_FALSE(send.SendChannelInfo(key, folder, {}));
    const auto& shown = fx.prompter().shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "CHANNEL NOT SENT YET");
    EXPECT_TRUE(fx.gateway.requestsFor(112).isEmpty());
    EXPECT_EQ(fx.Value("files", "New", file).toInt(), 1);

    // A new service on the same address, which knows none of the old sessions.
    fx.gateway.forgetSessions();
    ASSERT_TRUE(fx.gateway.comeBack());
    ASSERT_TRUE(detector.setCommStatus(1));
    ASSERT_TRUE(fx.gateway.waitUntil([&] { return !fx.gateway.requestsFor(112).isEmpty(); }, 30000));
    const QString document = postedDocument(fx.gateway.requestsFor(112).first());
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"fresh.mp3\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("TITLE=\"Trip\"")) << document.toStdString();
    EXPECT_TRUE(document.contains("INVITELIST=\"a@x.test|S\"")) << document.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fx.Value("files", "New", file).toInt() == 0; }, 10000));
    qunsetenv("BRV_UNATTENDED");
}
