#include "BusService.h"
#include "ChildProcess.h"
#include "ProcessControl.h"
#include "RespondFixture.h"

#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

using namespace brv;
using namespace brv::test;

namespace {

const QString kBusName = QStringLiteral("brv_tx_respond.command");

// Starts the program from the folder as a session would without any window system.
bool startWithoutDisplay(const QString& program) {
    const char* const names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    QList<QByteArray> saved;
    for (const char* name : names) {
        saved << qgetenv(name);
        qunsetenv(name);
    }
    const bool started = BusService::ensureStarted(kBusName, program, {}, 10000);
    for (int i = 0; i < saved.size(); ++i) {
        if (!saved[i].isNull())
            qputenv(names[i], saved[i]);
    }
    return started;
}

// The program copied beside the fakes, its settings naming the gateway; no program of the bus name runs.
void PrepareProgram(IndexFixture& index, TestGateway& gateway, FakePrograms& fakes, int pollIntervalMs) {
    ASSERT_FALSE(BusService::hasOwner(kBusName));
    ASSERT_TRUE(gateway.listen());
    WriteResponderSettings(index.env, gateway, pollIntervalMs);
    fakes.addProgram(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Respond"));
    qputenv("BRV_UNATTENDED", "1");
}

int intProperty(QDBusInterface& responder, const char* name) {
    return responder.property(name).toInt();
}

// Opens the file, appends a byte and closes it again every 100 microseconds, until it is ended (at most two
// minutes).
BRV_TEST_CHILD(hammering_writer) {
    QFile file(args.value(0));
    const QDeadlineTimer deadline(std::chrono::minutes(2));
    while (!deadline.hasExpired()) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            return 1;
        file.write("x");
        file.close();
        QThread::usleep(100);
    }
    return 0;
}

} // namespace

// The real responder on the session bus against the test gateway: the requests of one poll each give the
// marks and effects of their type; Quit ends the uploads, closes the session and ends the process, whose id
// leaves the process registry.
TEST(RespondProgram, RequestsOfAPollThenQuit) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    IndexFixture index;
    TestGateway gateway;
    FakePrograms fakes;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(index, gateway, fakes, 200));
    qputenv("BRV_FAKE_UPLOAD", "progress wait");

    const qint32 removed = index.AddFolder("removed");
    const qint32 shown = index.AddFolder("shown in wizard");
    const qint32 media = index.AddFile(shown, "clip.mp4");
    const QString zip = index.work.MiscPath() + "/tmp3.zip";
    TestEnvironment::writeFile(zip, "zip");
    gateway.addPollBatch({{1, 5, {}},
                          {2, 8, QString::number(removed)},
                          {3, 12, "3"},
                          {4, 13, QString::number(media) + "&&77|"},
                          {5, 19, "8||1||||http://x.test||See||Hi||Text"},
                          {6, 20, QString::number(shown)},
                          {7, 7, {}}});

    ASSERT_TRUE(startWithoutDisplay(fakes.folder() + "/BRV_Tx_Respond"));
    QDBusInterface responder(kBusName, BusService::objectPath(), kBusName);
    responder.setTimeout(150000);
    EXPECT_EQ(intProperty(responder, "ConnStatus"), 0);
    const int pid = intProperty(responder, "pid");
    EXPECT_GT(pid, 1);
    // Two starts at once: the second joins the first, and both are answered. The session's opening takes a
    // while, so the second arrives while the first waits for it.
    gateway.on(100, GatewayReply::protocol().after(300));
    QDBusPendingCallWatcher first(responder.asyncCall("StartR"));
    QDBusPendingCallWatcher second(responder.asyncCall("StartR"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.isFinished() && second.isFinished(); }, 20000));
    ASSERT_FALSE(first.isError()) << first.error().message().toStdString();
    ASSERT_FALSE(second.isError());
    EXPECT_EQ(gateway.requestsFor(100).size(), 1);
    EXPECT_EQ(intProperty(responder, "ConnStatus"), 1);
    EXPECT_EQ(index.db->scalar("select count(*) from runningpids where pid=?", {pid}).toInt(), 1);

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return requestMarks(gateway.requests()).contains("121 rk=7"); }, 20000));
    QStringList marks = requestMarks(gateway.requests());
    marks.removeAll("122 rk=4");
    EXPECT_EQ(marks, QStringList({"109 rk=1", "109 rk=2", "109 rk=3", "109 rk=4", "109 rk=5", "109 rk=6",
                                  "109 rk=7", "108 rk=1", "108 rk=2", "108 rk=3", "121 rk=4", "108 rk=5",
                                  "108 rk=6", "107 rk=7 ec=26", "121 rk=7"}));
    EXPECT_FALSE(index.Exists("Folders", removed));
    EXPECT_FALSE(QFile::exists(zip));
    EXPECT_EQ(index.db->scalar("select [subject] from messages where id=8").toString(), "Hi");
    ASSERT_TRUE(fakes.waitForStarts(2));
    EXPECT_TRUE(fakes.starts().contains(QStringList({"BRV_Tx_Wizard", index.FolderPath("shown in wizard")})));
    const qint32 upload = index.db->scalar("select [key] from uploads where filekey=?", {media}).toInt();
    EXPECT_TRUE(fakes.starts().contains(QStringList({"BRV_Tx_Upload", "/UP " + QString::number(upload)})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return intProperty(responder, "Percent") == 42; }, 10000));
    EXPECT_EQ(intProperty(responder, "Status"), 1);
    EXPECT_EQ(intProperty(responder, "CurrentFile"), upload);
    // The tray program's one read a tick: Status, ConnStatus, Percent, CurrentFile and the messages stored.
    const QDBusMessage state = responder.call("State");
    EXPECT_EQ(state.arguments(), QVariantList({1, 1, 42, upload, 1}));

    responder.asyncCall("Quit");
    EXPECT_TRUE(QTest::qWaitFor([] { return !BusService::hasOwner(kBusName); }, 20000));
    EXPECT_TRUE(requestMarks(gateway.requests()).contains("122 rk=4"));
    EXPECT_EQ(gateway.requestsFor(101).size(), 1);
    EXPECT_TRUE(gateway.openSessions().isEmpty());
    EXPECT_EQ(index.db->scalar("select count(*) from runningpids").toInt(), 0);
    qunsetenv("BRV_UNATTENDED");
}

// The real responder answers a few hundred upload requests for a file that another process keeps appending
// to, and is still running afterwards: its check of the file for writers never ends it.
TEST(RespondProgram, AliveAfterUploadRequestsForAFileBeingWritten) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    IndexFixture index;
    TestGateway gateway;
    FakePrograms fakes;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(index, gateway, fakes, 50));
    const qint32 media = index.AddFile(index.AddFolder("live"), "growing.mp4");
    const auto writer = startChild("hammering_writer", {index.Value("Files", "Path", media).toString()});
    ASSERT_TRUE(writer->waitForStarted(10000));

    constexpr int kRequests = 300;
    constexpr int kPerPoll = 10;
    for (int first = 1; first <= kRequests; first += kPerPoll) {
        QList<PollRequest> batch;
        for (int key = first; key < first + kPerPoll; ++key)
            batch.append({key, 13, QString("%1&&%2|").arg(media).arg(key)});
        gateway.addPollBatch(batch);
    }

    ASSERT_TRUE(startWithoutDisplay(fakes.folder() + "/BRV_Tx_Respond"));
    QDBusInterface responder(kBusName, BusService::objectPath(), kBusName);
    responder.setTimeout(150000);
    const int pid = intProperty(responder, "pid");
    ASSERT_GT(pid, 1);
    // The call is not waited for blocking: this process's gateway answers the session the start opens.
    QDBusPendingCallWatcher started(responder.asyncCall("StartR"));
    ASSERT_TRUE(gateway.waitUntil([&] { return started.isFinished(); }, 20000));
    ASSERT_FALSE(started.isError()) << started.error().message().toStdString();
    const QString last = QString("121 rk=%1").arg(kRequests);
    EXPECT_TRUE(gateway.waitUntil(
        [&] { return !BusService::hasOwner(kBusName) || requestMarks(gateway.requests()).contains(last); },
        120000));
    writer->kill();
    writer->waitForFinished();

    EXPECT_TRUE(ProcessControl::IsProcessRunning(pid));
    EXPECT_EQ(requestMarks(gateway.requests()).filter(QRegularExpression("^121 ")).size(), kRequests);
    responder.asyncCall("Quit");
    EXPECT_TRUE(gateway.waitUntil([] { return !BusService::hasOwner(kBusName); }, 20000));
    EXPECT_EQ(index.db->scalar("select count(*) from runningpids").toInt(), 0);
    qunsetenv("BRV_UNATTENDED");
}

// "/REG" ends the program at once: no bus name taken, nothing opened.
TEST(RespondProgram, RegistrationSwitchEndsAtOnce) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    TestEnvironment env;
    QProcess program;
    program.start(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Respond"), {QStringLiteral("/REG")});
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_FALSE(BusService::hasOwner(kBusName));
    EXPECT_FALSE(QFile::exists(env.path("common/Brisvane/Data/brv.mdb")));
}
