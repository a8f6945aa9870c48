/*
 * Tests the functions that start programs from the program folder, end processes and detect open
 * form windows. The fixture points the program folder at a test folder holding an owner-only copy
 * of sleep, named sleeper, so programs run from it count as the system's own. startSleeper runs
 * sleeper without waiting and records each pid, and TearDown kills every recorded pid and then
 * clears the folder path. isRunning reads /proc so that an ended child still waiting to be reaped
 * counts as stopped. The window test needs a session bus and is skipped when there is none.
 */
#include "ProgramControl.h"

#include "BusService.h"
#include "ProgramFolder.h"
#include "TestEnvironment.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>

using namespace brv;

namespace {

// Returns false when the /proc entry cannot be opened, which is the case once the process is gone.
bool isRunning(qint64 pid) {
    // A killed child stays a zombie until reaped; its state letter is then "Z".
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself contain ')', so the last one is used; the state
    // letter sits two characters later. For "123 (sleep) S ...", close is 10 and mid(12, 1) is
    // "S".
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// A program folder holding a copy of "sleep", so the processes it runs count as the system's own.
class ProgramControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(folder());
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), folder() + "/sleeper"));
        // Only the owner may read and run the copy.
        QFile::setPermissions(folder() + "/sleeper", QFile::ReadOwner | QFile::ExeOwner);
        ProgramFolder::setPath(folder());
    }
    // Every recorded pid is signalled, including ones that have already ended, and the folder path
    // is then reset so later tests do not inherit it.
    void TearDown() override {
        for (const qint64 pid : started)
            ::kill(pid_t(pid), SIGKILL);
        ProgramFolder::setPath({});
    }
    QString folder() const { return env.path("program"); }

    // The false argument returns at once; the pid is read back through LastStartedPid and kept for
    // TearDown.
    qint64 startSleeper() {
        RunProgram(folder() + "/sleeper", {"30"}, false);
        started << LastStartedPid();
        return LastStartedPid();
    }

    test::TestEnvironment env;
    QList<qint64> started;
};

} // namespace

TEST_F(ProgramControlTest, AMissingProgramIsNotStartedAndKeepsTheLastId) {
    const qint64 pid = startSleeper();
    // A pid above 1 shows a real child was started, so an unchanged value below is meaningful.
    ASSERT_GT(pid, 1);
    RunProgram(folder() + "/BRV_Tx_Missing", {}, false);
    EXPECT_EQ(LastStartedPid(), pid);
    // Neither the console nor the wizard program exists in the test folder, so neither call may
    // replace the recorded pid.
    StartConsoleProgram();
    StartWizardProgram();
    EXPECT_EQ(LastStartedPid(), pid) << "neither program lies in the folder";
}

TEST_F(ProgramControlTest, ArgumentsArriveAsGivenWithoutAShell) {
    QFile::copy(QStringLiteral("/bin/cp"), folder() + "/copier");
    // The space, the semicolon and the command substitution would make a shell create "pwned" in
    // the current folder; run directly, the whole string is a single file name.
    const QString odd = env.path("a b;$(touch pwned)");
    test::TestEnvironment::writeFile(env.path("source"), "x");
    RunProgram(folder() + "/copier", {env.path("source"), odd}, true);
    EXPECT_TRUE(QFile::exists(odd));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

TEST_F(ProgramControlTest, WaitingLetsTheProgramsEventsRun) {
    bool ticked = false;
    // The timer fires after 50 ms while RunProgram waits about 0.5 s, so ticked becomes true only
    // if the wait keeps the event loop running.
    QTimer::singleShot(50, [&] { ticked = true; });
    RunProgram(folder() + "/sleeper", {"0.5"}, true);
    EXPECT_TRUE(ticked);
}

TEST_F(ProgramControlTest, OnlyOurOwnProgramsAreEnded) {
    const qint64 ours = startSleeper();
    // This sleep runs from /bin, outside the program folder, so KillProcess must leave it alone
    // and return 0, as it must for pid 1.
    QProcess foreign;
    foreign.start(QStringLiteral("/bin/sleep"), {"30"});
    ASSERT_TRUE(foreign.waitForStarted());
    EXPECT_EQ(KillProcess(foreign.processId()), 0);
    EXPECT_TRUE(isRunning(foreign.processId()));
    EXPECT_EQ(KillProcess(1), 0);
    EXPECT_EQ(KillProcess(ours), 1);
    // Ending the process takes time, so the test waits up to 5 s; a zombie already counts as
    // stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isRunning(ours); }, 5000));
    foreign.kill();
    foreign.waitForFinished();
}

TEST_F(ProgramControlTest, RegisteredProcessesAreEndedAndTheTableEmptied) {
    QString error;
    auto db = OpenDatabase(cWorkFolder().PublicPath(), error);
    ASSERT_TRUE(db) << error.toStdString();
    const qint64 ours = startSleeper();
    QProcess foreign;
    foreign.start(QStringLiteral("/bin/sleep"), {"30"});
    ASSERT_TRUE(foreign.waitForStarted());
    // The three pids are ours, a foreign process and a pid that should not exist. Only ours is
    // ended, so the count is 1, yet every row is removed from the table.
    for (const qint64 pid : {ours, foreign.processId(), qint64(999999)})
        ASSERT_TRUE(db->exec("insert into runningpids (pid) values (?)", {pid}));
    EXPECT_EQ(KillRegisteredProcesses(*db), 1);
    EXPECT_EQ(db->scalar("select count(*) from runningpids").toInt(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !isRunning(ours); }, 5000));
    EXPECT_TRUE(isRunning(foreign.processId())) << "another program's process keeps running";
    foreign.kill();
    foreign.waitForFinished();
}

TEST(FormWindows, AWindowIsOpenWhileItsProgramOwnsTheTitlesName) {
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    // The test process's pid in the title keeps parallel runs from claiming the same bus name.
    const QString title =
        QStringLiteral("Brisvane Program Control Test %1").arg(QCoreApplication::applicationPid());
    EXPECT_FALSE(IsFormWindowOpen(title));
    // Claiming the name derived from the title is what makes the window count as open; a title
    // with a suffix maps to a different name, and releasing the name closes it again.
    ASSERT_TRUE(BusService::claim(BusService::windowName(title)));
    EXPECT_TRUE(IsFormWindowOpen(title));
    EXPECT_FALSE(IsFormWindowOpen(title + " 2"));
    BusService::release(BusService::windowName(title));
    EXPECT_FALSE(IsFormWindowOpen(title));
}
