/*
 * Runs the tray program's start in a fixed order, then its event loop. Start claims the single
 * instance, loads settings, opens the shared database, and runs InitialStartup: identity, database
 * upgrade, service session, update check, sign-in and approval. Only after that does it end
 * leftover processes and build the status window around a system tray icon. A lost connection
 * reported by the service pages shows the warning window. Windows that need a person are skipped
 * with a line on standard error when BRV_UNATTENDED is set.
 */
#include "TrayMain.h"

#include "AccountEntries.h"
#include "ApprovalWait.h"
#include "EndRequest.h"
#include "FrmApproval.h"
#include "FrmMain.h"
#include "FrmMessages.h"
#include "FrmSignOn.h"
#include "FrmWarning.h"
#include "NewMediaAlerts.h"
#include "ProgramControl.h"
#include "Prompter.h"
#include "SystemTray.h"
#include "TrayInstance.h"
#include "WidgetPrompter.h"
#include "WindowSystemTuning.h"
#include "cWorkFolder.h"
#include "store/Database.h"

#include <QApplication>
#include <cstdio>
#include <stdexcept>

namespace brv {

namespace {

// Nobody can answer a window of a program run unattended: its modal windows must not wait for ever.
bool runsUnattended() {
    // Only whether the variable is set counts; its value is not read.
    return qEnvironmentVariableIsSet("BRV_UNATTENDED");
}

} // namespace

TrayMain::TrayMain() : m_pages(m_context) {
    // The handler reaches this object; m_pages is a member, so it cannot outlive it.
    m_pages.setNoConnectionHandler([this] { showWarning(); });
}

TrayMain::~TrayMain() {
    // Reset here so the status window goes while every other member still exists; left to member
    // order it would outlive m_instance.
    m_statusWindow.reset();
}

bool TrayMain::Start() {
    m_context.UpdateAvailable = false;
    m_instance = std::make_unique<TrayInstance>(WindowTitle);
    if (!m_instance->owned()) {
        Prompter::current().message(
            QStringLiteral("Only one copy of the Brisvane Transmitter can run at a time."), Prompter::OkOnly,
            Prompter::Information, QStringLiteral("TRANSMITTER ALREADY RUNNING"));
        // Starting the program again is how a person looks for a status window that is out of reach.
        m_instance->showRunning();
        // False makes RunTray return 0 without entering the event loop.
        return false;
    }
    // The running copy answers a later start with this: it brings the status window back, or
    // reports false while the start's dialogs run and no window exists yet.
    m_instance->setShowWindow([this] {
        if (!m_statusWindow)
            return false;
        m_statusWindow->bringBack();
        return true;
    });
    // The title of boxes that name none. Not the display name, which the window system would add to every
    // window's caption.
    QCoreApplication::setApplicationName(WindowTitle);
    m_context.Settings = TraySettings::Load();
    QString error;
    // A failed open can come back as a null connection with error filled in or as a thrown
    // runtime_error; both reach the print below.
    try {
        m_context.Conn = OpenDatabase(cWorkFolder().PublicPath(), error);
    } catch (const std::runtime_error& failure) {
        error = QString::fromUtf8(failure.what());
    }
    if (!m_context.Conn) {
        std::fprintf(stderr, "BRV_Main: %s\n", qPrintable(error));
        return false;
    }
    m_messages = std::make_unique<cTxMessageList>(*m_context.Conn);
    if (!InitialStartup())
        return false;
    KillRegisteredProcesses(*m_context.Conn);
    // Only now, so the console is not among the leftovers just ended.
    if (m_firstRun)
        StartConsoleProgram();
    m_statusWindow = std::make_unique<FrmMain>(*this, std::make_unique<SystemTray>());
    // Without a notification area the window is the only way back to the program.
    if (!m_context.Settings.Minimized || !m_statusWindow->trayIcon().Visible())
        m_statusWindow->show();
    return m_statusWindow->Startup();
}

bool TrayMain::InitialStartup() {
    m_context.Identity = LoadClientIdentity();
    // An empty client GUID ends the start with no message here.
    if (m_context.Identity.ClientGUID.isEmpty())
        return false;
    if (!UpgradeDatabase(*m_context.Conn)) {
        std::fprintf(stderr, "BRV_Main: %s\n", qPrintable(m_context.Conn->lastError()));
        return false;
    }
    if (!m_pages.ConnectToServer())
        return false;
    // Only a Required update ends the start; any other result goes on.
    if (m_pages.CheckForUpdates(false) == ServicePages::UpdateCheck::Required)
        return false;
    const std::optional<StoredAccount> account = ReadStoredAccount(m_context);
    // With no stored account the start goes on without sign-in or approval.
    if (!account)
        return true;
    if (!SignIn())
        return false;
    return WaitForApproval();
}

bool TrayMain::SignIn() {
    const std::optional<StoredAccount> account = ReadStoredAccount(m_context);
    // An install row means a fresh install: the welcome page opens and sign-on must succeed;
    // success marks the first run, which later starts the console program.
    if (account->installRow) {
        // Set before the window so that closing it without an answer, or skipping it in an
        // unattended run, counts as cancelled.
        m_context.DialogCancelled = true;
        m_pages.OpenWelcomePage();
        showSignOn();
        if (m_context.DialogCancelled)
            return false;
        m_firstRun = true;
        return true;
    }
    m_context.AccountEmail = account->email;
    m_context.AccountPassword = account->password;
    // Only a result of 1 counts as signed in; anything else sends the person to sign-on.
    if (m_pages.VerifyLogin(account->email, account->password) == 1)
        return true;
    m_context.DialogCancelled = true;
    showSignOn();
    return !m_context.DialogCancelled;
}

bool TrayMain::WaitForApproval() {
    const auto probe = [this] {
        return m_pages.CheckApproval(m_context.AccountEmail, m_context.AccountPassword,
                                     m_context.Identity.ClientMachineName, m_context.Identity.ClientGUID);
    };
    // One probe first: a positive answer means already approved and no window is shown.
    if (probe() > 0)
        return true;
    m_context.DialogCancelled = false;
    FrmApproval window(m_context);
    ApprovalWait wait(probe);
    QObject::connect(&window, &FrmApproval::cancelled, &wait, &ApprovalWait::cancel);
    window.show();
    // The approval window stays up while the wait runs; it closes whichever way the wait ends.
    const bool approved = wait.exec();
    window.close();
    return approved;
}

void TrayMain::showSignOn() {
    if (runsUnattended()) {
        std::fprintf(stderr,
                     "BRV_Main: the account must sign in, which nobody can do in an unattended run.\n");
        return;
    }
    // The window reports its outcome through the shared context, not through exec's return value.
    FrmSignOn(m_context, m_pages).exec();
}

void TrayMain::showWarning() {
    if (runsUnattended()) {
        std::fprintf(stderr, "BRV_Main: No Internet Connection Found\n");
        return;
    }
    FrmWarning(m_context).exec();
}

void TrayMain::ShowUnreadMessages() {
    if (UnreadMessageCount() < 1)
        return;
    ShowMessageCenter(*m_messages, *m_context.Conn);
}

QString TrayMain::UploadFileName(int uploadKey) const {
    // The upload row gives the file key; the file's name comes from that.
    QSqlQuery upload = m_context.Conn->query(
        QStringLiteral("select [key], [filekey] from uploads where [key]=?"), {uploadKey});
    if (!upload.next())
        return {};
    return FileNameOf(*m_context.Conn, upload.value(1).toInt());
}

int TrayMain::UnreadMessageCount() const {
    // Before Start creates the list the count is 0.
    return m_messages ? m_messages->CountInDB() : 0;
}

int RunTray(int argc, char** argv) {
    // The tuning object exists across the QApplication's construction and is released just after
    // it.
    WindowSystemTuning tuning;
    QApplication app(argc, argv);
    tuning.release();
    WidgetPrompter::install();
    TrayMain tray;
    if (!tray.Start())
        return 0;
    // The session ending or a kill ends the system in order, without the question.
    EndRequest end;
    QObject::connect(&end, &EndRequest::requested, &app, [&tray] {
        // With a status window its own shutdown ends the program; before one exists the loop quits
        // at once.
        if (tray.statusWindow())
            tray.statusWindow()->Shutdown();
        else
            QCoreApplication::quit();
    });
    // Read messages that were not kept go when the program ends.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&tray] {
        // Clean runs only when a database was opened, through a fresh list on the same connection.
        if (tray.context().Conn)
            cTxMessageList(*tray.context().Conn).Clean();
    });
    return QApplication::exec();
}

} // namespace brv
