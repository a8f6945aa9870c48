#include "BusService.h"
#include "Database.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "cWorkFolder.h"

#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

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

} // namespace

// The real detector program, started on the session bus as the tray program starts it, with no display,
// against the test gateway.
TEST(DetectorProgram, NewFileReachesTheServiceAsCreate) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    test::TestEnvironment env;
    test::TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    env.writeInstalledSettings(gateway.url());
    QString error;
    auto db = OpenDatabase(cWorkFolder().PublicPath(), error);
    ASSERT_TRUE(db) << error.toStdString();
    const QString media = env.path("media");
    QDir().mkpath(media);
    ASSERT_TRUE(db->exec("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)", {media}));

    qputenv("BRV_UNATTENDED", "1");
    ASSERT_TRUE(startWithoutDisplay());
    QDBusInterface detector(kBusName, BusService::objectPath(), kBusName);
    detector.setTimeout(150000);
    // The start opens a session with the gateway of this process, so the call must not block it.
    QDBusPendingCallWatcher start(detector.asyncCall("StartD"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return start.isFinished(); }, 20000));
    ASSERT_FALSE(start.isError()) << start.error().message().toStdString();
    detector.setProperty("CommStatus", 1);
    EXPECT_GT(detector.property("PID").toInt(), 1);

    test::TestEnvironment::writeFile(media + "/arrived.mp3", "12345");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gateway.requestsFor(112).isEmpty(); }, 15000));
    QByteArray body = gateway.requestsFor(112).first().body.mid(8).replace('+', ' ');
    const QString document = QUrl::fromPercentEncoding(body);
    EXPECT_TRUE(document.contains("<FILE ACTION=\"CREATE\" NAME=\"arrived.mp3\"")) << document.toStdString();

    QDBusPendingCallWatcher items(detector.asyncCall("NewItems"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return items.isFinished(); }, 5000));
    const QDBusPendingReply<QList<int>> keys = items;
    EXPECT_EQ(keys.value().size(), 1);

    detector.asyncCall("Quit");
    EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 10000));
    qunsetenv("BRV_UNATTENDED");
}
