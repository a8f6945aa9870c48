#include "BusService.h"
#include "ChildProcess.h"
#include "PeakMemory.h"
#include "ProcessControl.h"
#include "RespondFixture.h"
#include "store/Database.h"

#include <QDBusInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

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

// Starts the program from the fakes' folder, then its session: the call is not waited for blocking, since
// this process's gateway answers the session the start opens.
void StartSession(const FakePrograms& fakes, TestGateway& gateway, std::unique_ptr<QDBusInterface>& responder,
                  qint64& pid) {
    ASSERT_TRUE(startWithoutDisplay(fakes.folder() + "/BRV_Tx_Respond"));
    responder = std::make_unique<QDBusInterface>(kBusName, BusService::objectPath(), kBusName);
    responder->setTimeout(150000);
    pid = intProperty(*responder, "pid");
    ASSERT_GT(pid, 1);
    QDBusPendingCallWatcher started(responder->asyncCall("StartR"));
    ASSERT_TRUE(gateway.waitUntil([&] { return started.isFinished(); }, 20000));
    ASSERT_FALSE(started.isError()) << started.error().message().toStdString();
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

// Asks for State again and again until the condition holds or the time is up; false as soon as an answer
// takes longer than the tray program's tick can wait.
bool answersStateUntil(QDBusInterface& responder, TestGateway& gateway,
                       const std::function<bool()>& condition, int timeoutMs) {
    constexpr int kAnswerWithinMs = 2000;
    constexpr int kPauseMs = 100;
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition() && !deadline.hasExpired()) {
        QDBusPendingCallWatcher state(responder.asyncCall(QStringLiteral("State")));
        if (!gateway.waitUntil([&] { return state.isFinished(); }, kAnswerWithinMs) || state.isError())
            return false;
        gateway.waitUntil(condition, kPauseMs);
    }
    return condition();
}

// Ends the program, by Quit or, when it cannot answer that, by its id.
void endProgram(QDBusInterface& responder, TestGateway& gateway, qint64 pid) {
    responder.asyncCall(QStringLiteral("Quit"));
    if (!gateway.waitUntil([] { return !BusService::hasOwner(kBusName); }, 20000))
        ProcessControl::KillProcess(pid);
}

// A hostile service's poll replies, then a request that shows the responder got past them.
struct HostileReplyCase {
    const char* name;
    std::function<void(TestGateway&)> script;
};

const std::vector<HostileReplyCase>& hostileReplies() {
    static const std::vector<HostileReplyCase> table = {
        // About 120 KB declaring an entity that expands to 80 million characters.
        {"EntityLaden", [](TestGateway& gateway) { gateway.on(102, GatewayReply::entityLaden(20'000)); }},
        {"Junk", [](TestGateway& gateway) { gateway.on(102, GatewayReply::junk(15 * 1024 * 1024), 20); }},
        // About 7 MB whose value nests a million elements.
        {"Nested", [](TestGateway& gateway) { gateway.on(102, GatewayReply::nested(1'000'000)); }},
        {"KeylessElements",
         [](TestGateway& gateway) {
             QList<ReplyElement> elements;
             for (int i = 0; i < 20'000; ++i)
                 elements.append({QStringLiteral("REQUEST"), QStringLiteral("x"), 5});
             gateway.on(102, GatewayReply::document(elements));
         }},
    };
    return table;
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

    std::unique_ptr<QDBusInterface> responder;
    qint64 pid = 0;
    ASSERT_NO_FATAL_FAILURE(StartSession(fakes, gateway, responder, pid));
    const QString last = QString("121 rk=%1").arg(kRequests);
    EXPECT_TRUE(gateway.waitUntil(
        [&] { return !BusService::hasOwner(kBusName) || requestMarks(gateway.requests()).contains(last); },
        120000));
    writer->kill();
    writer->waitForFinished();

    EXPECT_TRUE(ProcessControl::IsProcessRunning(pid));
    EXPECT_EQ(requestMarks(gateway.requests()).filter(QRegularExpression("^121 ")).size(), kRequests);
    responder->asyncCall("Quit");
    EXPECT_TRUE(gateway.waitUntil([] { return !BusService::hasOwner(kBusName); }, 20000));
    EXPECT_EQ(index.db->scalar("select count(*) from runningpids").toInt(), 0);
    qunsetenv("BRV_UNATTENDED");
}

// A service that takes a poll and never answers does not hold a quit up: the program ends within seconds.
TEST(RespondProgram, QuitEndsItDuringAStalledPoll) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    IndexFixture index;
    TestGateway gateway;
    FakePrograms fakes;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(index, gateway, fakes, 50));
    std::unique_ptr<QDBusInterface> responder;
    qint64 pid = 0;
    ASSERT_NO_FATAL_FAILURE(StartSession(fakes, gateway, responder, pid));
    gateway.on(102, GatewayReply::noReply(), TestGateway::Always);
    gateway.on(101, GatewayReply::noReply(), TestGateway::Always);
    const qsizetype polls = gateway.requestsFor(102).size();
    ASSERT_TRUE(gateway.waitUntil([&] { return gateway.requestsFor(102).size() > polls; }, 10000));

    responder->asyncCall("Quit");
    EXPECT_TRUE(gateway.waitUntil([] { return !BusService::hasOwner(kBusName); }, 15000));
    EXPECT_TRUE(gateway.waitUntil([&] { return !ProcessControl::IsProcessRunning(pid); }, 2000));
    if (ProcessControl::IsProcessRunning(pid))
        ProcessControl::KillProcess(pid);
    qunsetenv("BRV_UNATTENDED");
}

// The real responder polling every 100 ms, started with its session; ended however a test ends.
class RunningResponder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QDBusConnection::sessionBus().isConnected())
            GTEST_SKIP() << "no session bus";
        ASSERT_NO_FATAL_FAILURE(PrepareProgram(index, gateway, fakes, 100));
        ASSERT_NO_FATAL_FAILURE(StartSession(fakes, gateway, responder, pid));
    }
    void TearDown() override {
        if (responder && BusService::hasOwner(kBusName))
            endProgram(*responder, gateway, pid);
        qunsetenv("BRV_UNATTENDED");
    }

    IndexFixture index;
    TestGateway gateway;
    FakePrograms fakes;
    std::unique_ptr<QDBusInterface> responder;
    qint64 pid = 0;
};

// The service forgets its sessions, as after a restart, while the real responder polls every 100 ms: one
// poll goes in the dead session, the next opens a new one at once, and the service's request is carried out
// in it; the polls go on in the new session, and the quit closes it.
TEST_F(RunningResponder, PollsGoOnInANewSessionOnceTheServiceForgotItsOwn) {
    ASSERT_EQ(gateway.openSessions().size(), 1);
    const int dead = gateway.openSessions().first();
    const qsizetype before = gateway.requests().size();
    gateway.forgetSessions();
    gateway.addPollBatch({{5, 5, {}}});

    ASSERT_TRUE(
        gateway.waitUntil([&] { return requestMarks(gateway.requests()).contains("108 rk=5"); }, 10000));
    const qsizetype polls = gateway.requestsFor(102).size();
    EXPECT_TRUE(gateway.waitUntil([&] { return gateway.requestsFor(102).size() >= polls + 5; }, 10000));
    EXPECT_EQ(intProperty(*responder, "ConnStatus"), 1);
    ASSERT_EQ(gateway.openSessions().size(), 1);
    const int renewed = gateway.openSessions().first();
    const QList<int> sessions = sessionsNamed(gateway.requests().mid(before));
    EXPECT_EQ(sessions.count(dead), 1);
    EXPECT_FALSE(sessions.contains(0));
    EXPECT_EQ(gateway.requestsFor(100).size(), 2);
    EXPECT_EQ(sessionsNamed(gateway.requestsFor(108)), QList<int>({renewed}));

    endProgram(*responder, gateway, pid);
    EXPECT_EQ(sessionsNamed(gateway.requestsFor(101)), QList<int>({renewed}));
    EXPECT_TRUE(gateway.openSessions().isEmpty());
}

// The service goes away as the real responder sends a request's delivery mark, so the mark and the refusal
// made after it wait; the responder is killed. The next one sends both once the service is back, each once.
TEST_F(RunningResponder, MarksThatWaitOutliveAKill) {
    bool away = false;
    QObject::connect(&gateway, &TestGateway::requestRecorded, &gateway, [&](const RecordedRequest& request) {
        if (away || request.command() != 109)
            return;
        away = true;
        // The connection drops only as the service goes: the mark, sent again, finds no service.
        gateway.onNext(GatewayReply::noReply());
        QTimer::singleShot(0, &gateway, [&] { gateway.goAway(); });
    });
    // A type the responder refuses as unsupported.
    gateway.addPollBatch({{5, 16, {}}});
    const auto waiting = [&](int command) {
        return index.db->scalar("select count(*) from waitingmarks where command=?", {command}).toInt();
    };
    ASSERT_TRUE(gateway.waitUntil([&] { return waiting(109) == 1 && waiting(107) == 1; }, 20000));
    ProcessControl::KillProcess(pid);
    ASSERT_TRUE(gateway.waitUntil([&] { return !BusService::hasOwner(kBusName); }, 20000));

    ASSERT_TRUE(gateway.comeBack());
    const qsizetype before = gateway.requests().size();
    ASSERT_NO_FATAL_FAILURE(StartSession(fakes, gateway, responder, pid));
    ASSERT_TRUE(gateway.waitUntil([&] { return waiting(109) + waiting(107) == 0; }, 20000));
    const qsizetype polls = gateway.requestsFor(102).size();
    EXPECT_TRUE(gateway.waitUntil([&] { return gateway.requestsFor(102).size() >= polls + 3; }, 20000));
    const QStringList marks = requestMarks(gateway.requests().mid(before));
    EXPECT_EQ(marks.count("109 rk=5"), 1) << marks.join(", ").toStdString();
    EXPECT_EQ(marks.count("107 rk=5 ec=26"), 1) << marks.join(", ").toStdString();
    EXPECT_LT(marks.indexOf("109 rk=5"), marks.indexOf("107 rk=5 ec=26"));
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

class RespondProgramHostile : public ::testing::TestWithParam<int> {};

// The responder's peak memory through a hostile reply. Under the address sanitizer the process also holds
// the sanitizer's shadow memory and its store of freed blocks.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kPeakBound = 200 * 1024 * 1024;
#else
constexpr qint64 kPeakBound = 100 * 1024 * 1024;
#endif

// The real responder against a service whose poll replies are built to exhaust it: it stays small, answers
// the bus within two seconds throughout, keeps the error log and the database small, and then runs the next
// request.
TEST_P(RespondProgramHostile, StaysSmallAndAnswering) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    const HostileReplyCase& c = hostileReplies()[size_t(GetParam())];
    IndexFixture index;
    TestGateway gateway;
    FakePrograms fakes;
    ASSERT_NO_FATAL_FAILURE(PrepareProgram(index, gateway, fakes, 50));
    c.script(gateway);
    gateway.addPollBatch({{1, 5, {}}});

    std::unique_ptr<QDBusInterface> responder;
    qint64 pid = 0;
    ASSERT_NO_FATAL_FAILURE(StartSession(fakes, gateway, responder, pid));

    EXPECT_TRUE(answersStateUntil(
        *responder, gateway, [&] { return requestMarks(gateway.requests()).contains("108 rk=1"); }, 240000));
    const qint64 peak = PeakMemory(pid);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, kPeakBound);
    endProgram(*responder, gateway, pid);

    EXPECT_LT(index.db->scalar("select max(length(description)) from errorlog").toLongLong(), 64 * 1024);
    const QString database = DatabasePath(index.work.PublicPath());
    EXPECT_LT(QFileInfo(database).size() + QFileInfo(database + "-wal").size(), 20 * 1024 * 1024);
    qunsetenv("BRV_UNATTENDED");
}

INSTANTIATE_TEST_SUITE_P(Table, RespondProgramHostile, ::testing::Range(0, int(hostileReplies().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(hostileReplies()[size_t(info.param)].name);
                         });
