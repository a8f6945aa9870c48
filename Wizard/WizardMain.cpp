/*
 * Drives one wizard process: it parses the command line, stops early on an empty or refused line,
 * claims the mode's instance and makes sure the tray program runs. It then installs the wait
 * window, starts WizardProgram and dispatches to the mode. The instance and the program are
 * locals, so the program ends before the instance gives up its name when WizardMain returns.
 */
#include "WizardMain.h"

#include "ChannelLauncher.h"
#include "ChannelRemoval.h"
#include "FrmFileWizard.h"
#include "FrmFolderChange.h"
#include "FrmMessage.h"
#include "Prompter.h"
#include "TransmitterCheck.h"
#include "WizardHooks.h"
#include "WizardInstance.h"
#include "WizardProgram.h"
#include "cWorkFolder.h"
#include "store/Database.h"

namespace brv {

namespace {

using namespace std::chrono_literals;

// The upper bound given to EnsureTransmitterRunning for the tray window to appear.
constexpr auto kTransmitterWait = 60s;

void runChannelMode(WizardProgram& program, const WizardRequest& request) {
    // Built once, and used only when no launcher hook is installed.
    static ChannelLauncher builtIn;
    ChannelWizardLauncher* installed = ChannelWizardLauncher::current();
    ChannelWizardLauncher& launcher = installed ? *installed : builtIn;
    // Only NewChannel and FolderChannel reach here, so any mode other than NewChannel is run as
    // the path mode.
    if (request.Mode == WizardMode::NewChannel)
        launcher.RunNewChannelWizard(program);
    else
        launcher.RunFolderChannelWizard(program, request.Path);
}

} // namespace

int WizardMain(const QStringList& arguments) {
    const WizardRequest request = ParseWizardCommandLine(arguments);
    if (request.Mode == WizardMode::None)
        return 0;
    if (request.Mode == WizardMode::Invalid) {
        Prompter::current().message(request.Error, Prompter::OkOnly, Prompter::Exclamation,
                                    QStringLiteral("BRISVANE WIZARD"));
        return 2;
    }
    const QString title = WizardTitle(request.Mode);
    // Constructed before any step that can return, so the claim is held for the whole run.
    const WizardInstance instance(title);
    if (instance.taken()) {
        // When the running wizard raised its window, the process exits quietly; the box is shown
        // only when that fails.
        if (instance.raiseRunning())
            return 1;
        Prompter::current().message(QStringLiteral("Only one Brisvane Wizard can run at a time."),
                                    Prompter::OkOnly, Prompter::Information,
                                    QStringLiteral("WIZARD ALREADY RUNNING"));
        return 1;
    }
    const cWorkFolder workFolder;
    // Covers the user declining, the tray program failing to start, and no database yet; each ends
    // with 0 and no further message here.
    if (!EnsureTransmitterRunning(DatabasePath(workFolder.PublicPath()), kTransmitterWait))
        return 0;
    // Installed before Start, so the ScopedWaitMessage inside ConnectWizardSession has a window to
    // show.
    InstallWaitMessage();
    QString error;
    std::unique_ptr<WizardProgram> program = WizardProgram::Start(error);
    if (!program) {
        Prompter::current().message(QStringLiteral("The Brisvane database cannot be opened: %1").arg(error),
                                    Prompter::OkOnly, Prompter::Critical, QStringLiteral("DATABASE ERROR"));
        return 1;
    }
    RunWizardMode(*program, request);
    return 0;
}

void RunWizardMode(WizardProgram& program, const WizardRequest& request) {
    switch (request.Mode) {
    case WizardMode::NewMedia: {
        FileWizardWindow window(program.context().SiteBase);
        RunNewMediaWizard(program, request.Keys, window);
        break;
    }
    case WizardMode::RemoveChannel:
        // value(0) gives 0 on an empty list; a parsed "/DEL" line always carries exactly one key.
        RunRemoveChannel(program, request.Keys.value(0));
        break;
    case WizardMode::NewChannel:
    case WizardMode::FolderChannel:
        runChannelMode(program, request);
        break;
    case WizardMode::FolderChange:
        // "/FC" with no keys does nothing.
        if (!request.Keys.isEmpty())
            RunFolderChange(program, request.Keys);
        break;
    case WizardMode::None:
    case WizardMode::Invalid:
        break;
    }
}

void RunRemoveChannel(WizardProgram& program, qint32 folderKey) {
    ShowWaitMessage(QStringLiteral("Removing channel. Please wait..."));
    // On a failed connection, ConnectWizardSession returns nonzero after showing its own box, so
    // told is true and RemoveChannel is skipped by short-circuit. Otherwise told is
    // RemoveChannel's result.
    const bool told = program.ConnectWizardSession() != 0 || RemoveChannel(program, folderKey);
    // Closed before the not-sent box, so that box stands alone.
    CloseMessageForms();
    if (!told)
        ShowRemovalNotSent();
}

} // namespace brv
