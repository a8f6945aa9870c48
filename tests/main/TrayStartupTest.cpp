/*
 * Drives the tray program's start against the test gateway, in this process through TrayMain and
 * as a separate process through the built BRV_Main. Windows are answered by handlers registered
 * with whenShown before Start, which shows them. Each test checks the gateway's recorded requests
 * in order, Users row 1, the addresses opened in place of the browser and whether the status
 * window is open.
 */
#include "AccountEntries.h"
#include "BusService.h"
#include "CredentialStore.h"
#include "FrmMain.h"
#include "ProgramControl.h"
#include "TestGateway.h"
#include "TrayMain.h"
#include "TrayProgramFixture.h"
#include "WindowDriver.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QFile>
#include <QProcess>

using namespace brv;
using namespace brv::test;

namespace {

// The built program, started as a second copy and copied into the program folder for the
// out-of-process run.
const QString kProgram = QStringLiteral(BRV_TEST_PROGRAM_DIR "/BRV_Main");

// Names each request by its path, or as cmd=N when it carries a command, so a sequence of calls
// compares as one list; a command 100 request becomes cmd=100.
QList<QByteArray> pathsOf(const QList<RecordedRequest>& requests) {
    QList<QByteArray> paths;
    for (const RecordedRequest& request : requests)
        paths << (request.command() ? "cmd=" + QByteArray::number(request.command()) : request.path());
    return paths;
}

using TrayStartupTest = TrayProgramTest;

} // namespace

TEST_F(TrayStartupTest, AFirstRunCreatesTheDatabaseSignsUpAndASecondProgramEndsAtOnce) {
    // The environment starts without a database, so Start must take the first-run path and create
    // it.
    const QString database = cWorkFolder().PublicPath() + "/brv.mdb";
    ASSERT_FALSE(QFile::exists(database));
    whenShown("FrmSignOn", [](QWidget& w) { click(w, "CmdCreateAccount"); });
    whenShown(
        "FrmNewAccount",
        [](QWidget& w) {
            type(w, "TxtFirstName", "Ann");
            type(w, "TxtLastname", "Lee");
            type(w, "txtEmail", "ann@example.test");
            type(w, "TxtEmail2", "ann@example.test");
            type(w, "txtPassword", "first+run&go");
            type(w, "TxtPassword2", "first+run&go");
            type(w, "ctDOB", "03071980");
            click(w, "CmdOK");
        },
        30000);

    // A program file that exits at once gives the console something to start; LastStartedPid then
    // shows it was started.
    ASSERT_TRUE(QFile::copy("/bin/true", env.path("program/BRV_Tx_Vivuve")));
    TrayMain tray;
    ASSERT_TRUE(tray.Start());
    EXPECT_TRUE(QFile::exists(database));
    EXPECT_TRUE(tray.isFirstRun());
    EXPECT_GT(LastStartedPid(), 0) << "the console started after the first sign-up";
    EXPECT_EQ(tray.context().Conn->scalar("select username from users where [key]=1").toString(),
              "ann@example.test");
    EXPECT_EQ(CredentialStore::readPassword("ann@example.test").value_or(""), "first+run&go");
    // Session, version check, account creation, one command 100, then a second session opened by
    // the status window.
    EXPECT_EQ(pathsOf(gateway.requests()),
              (QList<QByteArray>{"/brv/svcmakesession.asp", "/brv/svccheckversion.asp",
                                 "/brv/svccreateaccount.asp", "cmd=100", "/brv/svcmakesession.asp"}))
        << "the status window opens a session of its own again";
    // The welcome page is the first address opened in place of the browser.
    EXPECT_EQ(opened.value(0), gateway.url("/redir/welcomeredir.asp"));
    ASSERT_TRUE(tray.statusWindow());
    EXPECT_TRUE(tray.statusWindow()->isVisible());
    EXPECT_EQ(tray.statusWindow()->windowTitle(), "Brisvane Transmitter");
    EXPECT_TRUE(IsFormWindowOpen("Brisvane Transmitter"));

    // The second copy runs with BRV_UNATTENDED set, and its message is read from its standard
    // error.
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BRV_UNATTENDED", "1");
    second.setProcessEnvironment(environment);
    second.start(kProgram, {});
    // The second program asks this one to show its status window: this one answers while it waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(second.exitCode(), 0);
    const QString said = QString::fromUtf8(second.readAllStandardError());
    EXPECT_TRUE(
        said.contains("TRANSMITTER ALREADY RUNNING: Only one copy of the Brisvane Transmitter can run at "
                      "a time."))
        << said.toStdString();
    EXPECT_EQ(gateway.requests().size(), 5) << "the second program asked the service nothing";
}

TEST_F(TrayStartupTest, TheRealProgramSignsInWithTheStoredAccountAndEndsLeftovers) {
    TrayContext context;
    QString error;
    context.Conn = OpenDatabase(cWorkFolder().PublicPath(), error);
    ASSERT_TRUE(context.Conn) << error.toStdString();
    ASSERT_TRUE(SaveUser(context, "ann@example.test", "stored&pw", "", ""));
    // A leftover pid row; the started program must clear runningpids, which the wait below checks.
    ASSERT_TRUE(context.Conn->exec("insert into runningpids (pid) values (999999)"));
    scriptApprovalPending(gateway, 2);

    QProcess tray;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("BRV_UNATTENDED", "1");
    tray.setProcessEnvironment(environment);
    tray.setProcessChannelMode(QProcess::ForwardedChannels);
    // Run from a folder without the servers' program files, so the status window starts none of them.
    const QString program = env.path("program/BRV_Main");
    // The copy runs from the fixture's program folder, which holds no server program files.
    ASSERT_TRUE(QFile::copy(kProgram, program));
    tray.start(program, {});
    ASSERT_TRUE(tray.waitForStarted());
    // Waits for the status window, an empty runningpids table and at least seven requests; the
    // requests are copied before terminate, so the check below sees them as they were while the
    // program ran.
    const bool running = QTest::qWaitFor(
        [&] {
            return IsFormWindowOpen("Brisvane Transmitter") &&
                   context.Conn->scalar("select count(*) from runningpids").toInt() == 0 &&
                   gateway.requests().size() >= 7;
        },
        60000);
    const QList<RecordedRequest> requests = gateway.requests();
    tray.terminate();
    tray.waitForFinished(10000);
    ASSERT_TRUE(running);
    EXPECT_EQ(pathsOf(requests), (QList<QByteArray>{"/brv/svcmakesession.asp", "/brv/svccheckversion.asp",
                                                    "/brv/svcchecklogin.asp", "cmd=100", "cmd=100", "cmd=100",
                                                    "/brv/svcmakesession.asp"}));
    // The third request is the login check; its field p carries the stored password with the &
    // intact.
    EXPECT_EQ(formValues(requests.value(2).body).value("p"), "stored&pw");
    // After terminate, the status window goes away with the process.
    EXPECT_TRUE(QTest::qWaitFor([] { return !IsFormWindowOpen("Brisvane Transmitter"); }, 10000));
}

TEST_F(TrayStartupTest, ACancelledFirstRunEndsAndTheNextStartIsAFirstRunAgain) {
    // Cancelling at the sign-in leaves Users row 1 holding BRV_INSTALL, so the second start is
    // again a first run and opens the welcome page again.
    for (int start = 0; start < 2; ++start) {
        whenShown("FrmSignOn", [](QWidget& w) { click(w, "CmdCancel"); });
        TrayMain tray;
        EXPECT_FALSE(tray.Start());
        EXPECT_EQ(tray.context().Conn->scalar("select username from users where [key]=1").toString(),
                  "BRV_INSTALL");
    }
    EXPECT_EQ(opened.size(), 2) << "the welcome page at each first run";
    EXPECT_FALSE(IsFormWindowOpen("Brisvane Transmitter"));
}

TEST_F(TrayStartupTest, ARefusedStoredLoginLeadsToTheSignInWindowWhereAnotherAccountReplacesIt) {
    storeAccount("ann@example.test", "old");
    // The gateway's scripted answer refuses the stored login, so Start shows the sign-in window.
    scriptLoginAnswer(gateway, 2, 1);
    whenShown("FrmSignOn", [](QWidget& w) {
        type(w, "txtUsername", "bob@example.test");
        type(w, "txtPassword", "new");
        click(w, "CmdOK");
    });
    TrayMain tray;
    ASSERT_TRUE(tray.Start());
    EXPECT_FALSE(tray.isFirstRun());
    // The new account takes row 1 in place of the stored one and becomes the context's account.
    EXPECT_EQ(tray.context().Conn->scalar("select username from users where [key]=1").toString(),
              "bob@example.test");
    EXPECT_EQ(tray.context().AccountEmail, "bob@example.test");
    EXPECT_TRUE(opened.isEmpty()) << "no welcome page after the first run";
}

TEST_F(TrayStartupTest, ARequiredUpdateOrAMissingServiceEndsTheStart) {
    // Offers a version above the running one; answering No to the required update ends the start.
    scriptVersionOffer(gateway, "999.0.0", "3", "http://updates.test/setup");
    env.prompter().answerMessage(Prompter::No);
    {
        TrayMain tray;
        EXPECT_FALSE(tray.Start());
        EXPECT_EQ(env.prompter().shown().back().title, "REQUIRED UPDATE AVAILABLE");
    }
    EXPECT_EQ(pathsOf(gateway.requests()).last(), "/brv/svccheckversion.asp") << "no sign-in after it";

    // A gateway address with no service behind it, so the start can't connect and shows the
    // warning window.
    env.writeInstalledSettings("http://127.0.0.1:1/brv/gateway.asp");
    bool warned = false;
    whenShown("FrmWarning", [&](QWidget& w) {
        warned = true;
        click(w, "CmdOK");
    });
    TrayMain tray;
    // Shorter connect times keep the failing start from waiting long.
    tray.pages().setConnectTime(std::chrono::milliseconds(1500), std::chrono::milliseconds(100));
    EXPECT_FALSE(tray.Start());
    EXPECT_TRUE(warned);
}
