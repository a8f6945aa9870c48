#include "AccountEntries.h"
#include "BusService.h"
#include "TestEnvironment.h"
#include "TestGateway.h"
#include "TrayContext.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

const QStringList kServers = {QStringLiteral("brv_tx_detect.command"),
                              QStringLiteral("brv_tx_respond.command"),
                              QStringLiteral("brv_tx_message.cmessage")};

// A process that has ended (a zombie not yet collected counts as ended).
bool hasEnded(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

QString indexDocument(const RecordedRequest& request) {
    QByteArray body = request.body;
    return body.startsWith("content=") ? QUrl::fromPercentEncoding(body.mid(8).replace('+', ' ')) : QString();
}

} // namespace

// The real programs on the private bus against the test gateway: the tray program starts the detector, the
// responder and the bubble; a file dropped into a netcast folder reaches the service, and its upload request
// brings it byte for byte; ending the tray program ends every process of the system.
TEST(SystemRunTest, TheTrayStartsTheServersAFileReachesTheServiceAndTheEndLeavesNothingBehind) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    TestEnvironment env;
    TestGateway gateway;
    ASSERT_TRUE(gateway.listen());
    env.writeMachineSettings(QStringLiteral("\"ID\"=\"{11111111-2222-3333-4444-555555555555}\"\n"
                                            "\"URL\"=\"%1\"\n"
                                            "\"PollURL\"=\"%2\"\n"
                                            "\"UploadURL\"=\"%3\"\n"
                                            "\"PollInterval\"=dword:000003e8\n"
                                            "\"InstallPassword\"=\"install-secret\"\n")
                                 .arg(gateway.url(), gateway.url(QStringLiteral("/brv/poll.asp")),
                                      gateway.url(QStringLiteral("/brv/upload.asp")))
                                 .toUtf8());
    TrayContext context;
    QString error;
    context.Conn = OpenDatabase(cWorkFolder().PublicPath(), error);
    ASSERT_TRUE(context.Conn) << error.toStdString();
    ASSERT_TRUE(SaveUser(context, QStringLiteral("ann@example.test"), QStringLiteral("stored&pw"), {}, {}));
    const QString media = env.path(QStringLiteral("media"));
    // More than two blocks of 256000 bytes.
    QByteArray content;
    for (int i = 0; i < 600000; ++i)
        content.append(char(i * 7 % 251));
    QDir().mkpath(media);
    ASSERT_TRUE(context.Conn->exec(
        QStringLiteral("insert into folders ([Folder], [UserKey], [Type]) values (?, 1, 0)"), {media}));

    QProcess tray;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("BRV_UNATTENDED"), QStringLiteral("1"));
    tray.setProcessEnvironment(environment);
    tray.setProcessChannelMode(QProcess::ForwardedChannels);
    tray.start(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Main"), {});
    ASSERT_TRUE(tray.waitForStarted());
    const auto allRunning = [] {
        return std::all_of(kServers.cbegin(), kServers.cend(),
                           [](const QString& name) { return BusService::hasOwner(name); });
    };
    const bool started = QTest::qWaitFor(allRunning, 60000);
    QList<qint64> pids;
    for (const QString& name : kServers)
        pids << BusService::ownerPid(name);

    bool indexed = false;
    if (started) {
        // The detector watches once its start is through; a file written before may be found by its first
        // compare.
        QTest::qWait(1000);
        TestEnvironment::writeFile(media + QStringLiteral("/arrived.mp3"), content);
        indexed = QTest::qWaitFor(
            [&] {
                const QList<RecordedRequest> sent = gateway.requestsFor(112);
                return std::any_of(sent.cbegin(), sent.cend(), [](const RecordedRequest& request) {
                    return indexDocument(request).contains(QStringLiteral("NAME=\"arrived.mp3\""));
                });
            },
            30000);
    }

    bool uploaded = false;
    if (indexed) {
        // The service asks for the file: the responder hands it to a transmitter, which sends it in blocks.
        const int fileKey =
            context.Conn->scalar(QStringLiteral("select [key] from files where [Filename]='arrived.mp3'"))
                .toInt();
        gateway.addPollBatch({{55, 13, QStringLiteral("%1&&900|640").arg(fileKey)}});
        uploaded = QTest::qWaitFor([&] { return gateway.uploads().fileContent(fileKey) == content; }, 60000);
    }

    ::kill(pid_t(tray.processId()), SIGTERM);
    // The gateway of this process must go on answering while the tray program closes its session.
    const bool ended = QTest::qWaitFor([&] { return tray.state() == QProcess::NotRunning; }, 40000);
    if (!ended)
        tray.kill();
    const bool serversGone = QTest::qWaitFor(
        [&] {
            return std::none_of(kServers.cbegin(), kServers.cend(),
                                [](const QString& name) { return BusService::hasOwner(name); }) &&
                   std::all_of(pids.cbegin(), pids.cend(), hasEnded);
        },
        10000);
    for (const qint64 pid : pids) {
        if (pid > 1 && !hasEnded(pid))
            ::kill(pid_t(pid), SIGKILL);
    }
    ASSERT_TRUE(started) << "the tray program started its three servers";
    EXPECT_TRUE(indexed) << "the new file reached the service";
    EXPECT_TRUE(uploaded) << "the service's upload request brought the file byte for byte";
    EXPECT_TRUE(ended);
    EXPECT_EQ(tray.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(serversGone) << "no process of the system is left";
    EXPECT_EQ(context.Conn->scalar(QStringLiteral("select count(*) from runningpids")).toInt(), 0);
}
