/*
 * Runs the wizard executable as a child process and checks its exit code and printed output, and,
 * through WizardFixture, the database rows, semaphore files and gateway requests it leaves behind.
 * Tests that need the session bus first probe it by claiming and releasing a throwaway window
 * name, and skip when that claim fails. A wizard or tray program that is already running is
 * simulated by claiming its window name on the bus from this process before the run and releasing
 * it afterwards.
 */
#include "BusService.h"
#include "WizardFixture.h"
#include "store/BRV_Tx_PID.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace brv;
using namespace brv::test;

namespace {

const QString kTransmitter = QStringLiteral("Brisvane Transmitter");

// Starts the wizard from the build-time program directory with no user interaction; the returned
// run carries the exit code and the captured output.
ProgramRun runWizard(const QStringList& arguments) {
    return RunUnattended(QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Tx_Wizard"), arguments);
}

// The claim fails when no session bus is reachable; the probe name is released straight away so it
// cannot block a later claim.
bool haveBus() {
    const QString probe = QStringLiteral("Brisvane Probe");
    const bool claimed = BusService::claim(BusService::windowName(probe));
    BusService::release(BusService::windowName(probe));
    return claimed;
}

// The tray program's window, as the wizard looks for it.
class TransmitterShown {
public:
    // Holds the tray window name for the object's lifetime; the destructor releases it whether or
    // not the claim succeeded, so tests check claimed() themselves.
    TransmitterShown() { m_claimed = BusService::claim(BusService::windowName(kTransmitter)); }
    ~TransmitterShown() { BusService::release(BusService::windowName(kTransmitter)); }
    bool claimed() const { return m_claimed; }

private:
    bool m_claimed = false;
};

} // namespace

TEST(WizardProgramRun, BlankCommandLineEndsWithoutAWord) {
    TestEnvironment env;
    // A command line of blanks alone must exit 0 and print nothing at all.
    const ProgramRun run = runWizard({"  "});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.isEmpty()) << run.output.toStdString();
}

TEST(WizardProgramRun, KeysThatAreNoNumbersAreRefused) {
    TestEnvironment env;
    // A key list with a non-numeric entry and a non-numeric deletion key must both exit with code
    // 2 and report that nothing changed.
    for (const QStringList& arguments : {QStringList{"/F", "12,abc"}, QStringList{"/DEL", "x"}}) {
        const ProgramRun run = runWizard(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.output.contains("Nothing was changed.")) << run.output.toStdString();
    }
}

TEST(WizardProgramRun, OneWizardPerMode) {
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    TestEnvironment env;
    const QString title = QStringLiteral("Brisvane New Media Wizard");
    // The wizard's window name stays held until the run returns, so the child sees another wizard
    // for its whole run.
    ASSERT_TRUE(BusService::claim(BusService::windowName(title)));
    const ProgramRun run = runWizard({"/F", "1"});
    BusService::release(BusService::windowName(title));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("WIZARD ALREADY RUNNING: Only one Brisvane Wizard can run at a time."))
        << run.output.toStdString();
}

TEST(WizardProgramRun, WithoutTheTransmitterNothingStarts) {
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    TestEnvironment env;
    // No tray window name is claimed here, so the wizard reports the transmitter missing and still
    // exits 0.
    const ProgramRun run = runWizard({"/DEL", "3"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.output.contains("TRANSMITTER NOT RUNNING")) << run.output.toStdString();
}

TEST(WizardProgramRun, RemovesAChannelEndToEnd) {
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    WizardFixture fx;
    const TransmitterShown tray;
    ASSERT_TRUE(tray.claimed());
    // One folder row with one file row; deleting by the folder key must remove both.
    const qint32 key = fx.AddFolderRow(fx.Folder("old"));
    fx.AddFileRow(key, fx.Folder("old") + "/a.mp3");

    const ProgramRun run = runWizard({"/DEL", QString::number(key)});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(fx.Count("select count(*) from folders"), 0);
    EXPECT_EQ(fx.Count("select count(*) from files"), 0);
    // Exactly one semaphore file, named from the removed key; key 7, for example, gives
    // ~~REMFOLDER#7.BRV.
    EXPECT_EQ(fx.Semaphores(), QStringList{QStringLiteral("~~REMFOLDER#%1.BRV").arg(key)});
    EXPECT_EQ(fx.gateway.requestsFor(100).size(), 1);
    EXPECT_EQ(fx.gateway.requestsFor(120).size(), 1);
    EXPECT_EQ(fx.gateway.requestsFor(101).size(), 1);
    // Every session the wizard opened with the gateway must have been closed.
    EXPECT_TRUE(fx.gateway.openSessions().isEmpty());
    // Registered while it ran, gone at its orderly end (the fixture's own program is this process).
    EXPECT_EQ(fx.Count("select count(*) from runningpids where pid<>?", {QCoreApplication::applicationPid()}),
              0);
}

TEST(WizardProgramRun, FolderChangeWithoutKeysShowsNothing) {
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    WizardFixture fx;
    const TransmitterShown tray;
    // A folder-change run with no keys must exit 0 without sending any request.
    const ProgramRun run = runWizard({"/FC"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(fx.gateway.requests().isEmpty());
}

TEST(WizardProgramRun, FolderModeOnAMissingFolderEndsBeforeTheChannelWizard) {
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    WizardFixture fx;
    const TransmitterShown tray;
    // A lone path argument selects folder mode; the path lies under a subfolder that is never
    // created.
    const ProgramRun run = runWizard({fx.Folder("x") + "/missing"});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    // The folder preparation ran and refused the path.
    EXPECT_TRUE(run.output.contains("does not exist")) << run.output.toStdString();
    EXPECT_EQ(fx.Count("select count(*) from folders"), 0);
    // The folder is prepared before the session opens, so nothing reached the service.
    EXPECT_TRUE(fx.gateway.requests().isEmpty());
}
