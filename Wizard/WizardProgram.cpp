/*
 * Builds and ends the state of one wizard run. Start opens the program context, reads the
 * settings, registers the process id, lets go of holds left by wizards that ended abruptly and
 * loads the exclusion rules, in that order. The destructor closes an open session, then releases
 * this run's holds and unregisters. ConnectWizardSession must run before SendContentIndex, which
 * needs its session. LetEventsRun is the pause every wait uses, so events keep being handled
 * meanwhile.
 */
#include "WizardProgram.h"

#include "BRV_Tx_ID_Common.h"
#include "OutboxSender.h"
#include "Prompter.h"
#include "Registry.h"
#include "Semaphore.h"
#include "WizardHooks.h"
#include "store/BRV_Tx_PID.h"
#include "store/Database.h"
#include "store/WizardHolds.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace brv {

namespace {

using namespace std::chrono_literals;

// The thumbnail size used when the setting is missing, zero or negative.
constexpr qint32 kDefaultThumbSize = 75;

} // namespace

std::unique_ptr<WizardProgram> WizardProgram::Start(QString& error) {
    // Plain new rather than make_unique, because the constructor is private.
    std::unique_ptr<WizardProgram> program(new WizardProgram());
    program->m_context = ProgramContext::Start(ProgramContext::DebugReading::TextFlag, error);
    // The unique_ptr frees the half-built program, and its destructor skips the database steps
    // because m_context is null.
    if (!program->m_context)
        return nullptr;
    program->LoadWizardSettings();
    RegisterPID(program->db(), program->m_context->PID);
    // What a wizard that ended abruptly held is let go before this one looks at any folder.
    if (EnsureTable(program->db(), DbTable::WizardHolds))
        WizardHolds(program->db()).SettleEnded();
    program->m_exclusions.Load(program->db());
    return program;
}

WizardProgram::~WizardProgram() {
    // m_connect is null when ConnectWizardSession never ran, so there is nothing to close then.
    if (m_connect && m_connect->Status == SessionOpen)
        m_connect->CloseSession();
    m_connect.reset();
    // A program whose context has no connection skips releasing holds and unregistering.
    if (m_context && m_context->Conn) {
        WizardHolds(db()).ReleaseAll();
        UnregisterPID(db(), m_context->PID);
    }
}

void WizardProgram::LoadWizardSettings() {
    // Read from the machine settings and trimmed; it is empty when the setting is absent.
    GatewayURL = ReadSetting(RegRoot::LocalMachine, QStringLiteral("URL"), QString()).toString().trimmed();
    ThumbSize = ReadSetting(RegRoot::LocalMachine, QStringLiteral("ThumbSize"), 0).toInt();
    if (ThumbSize <= 0)
        ThumbSize = kDefaultThumbSize;
    // True unless the user's HideWizWelcome setting reads as a set flag.
    ShowWelcome = !TextFlag(ReadSetting(RegRoot::CurrentUser, QStringLiteral("HideWizWelcome"), QString()));
}

qint32 WizardProgram::ConnectWizardSession() {
    // Each call replaces any earlier session object.
    m_connect = std::make_unique<cConnect>(cConnect::Style::Wizard());
    m_connect->setSessionRetry(m_timing.Session, m_timing.SessionPause);
    const ClientIdentity identity = LoadClientIdentity();
    m_connect->ClientGUID = identity.ClientGUID;
    m_connect->ClientMachineName = identity.ClientMachineName;
    m_connect->GatewayURL = GatewayURL;
    m_connect->DebugMode = m_context->DebugMode;

    // The tries may take minutes while the service cannot be reached: the user sees why nothing happens.
    ScopedWaitMessage wait(ConnectingMessage);
    // Timing.Login bounds all the tries, 60 s by default.
    const QDeadlineTimer deadline(m_timing.Login);
    qint32 login = 0;
    for (;;) {
        m_connect->GetLoginInfo(db());
        login = m_connect->CheckLogin();
        // The loop ends on a login result of 1 or when the deadline has passed. Since each check
        // runs before the test, one last try is always made. With the defaults (60 s limit, 1 s
        // pause) that is about 60 tries; the final pause is cut to the time that is left.
        if (login == 1 || deadline.hasExpired())
            break;
        // A refused connection fails at once: the pause keeps the retries from busying a processor.
        LetEventsRun(std::min(m_timing.LoginPause, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       deadline.remainingTimeAsDuration())));
    }
    if (login == 1) {
        m_connect->InitSession();
        // A successful login with a zero session key still returns 1, and no box is shown here.
        return m_connect->SessionKey != 0 ? 0 : 1;
    }
    // The wait window is closed first, so the box stands alone.
    wait.Close();
    Prompter::current().message(QStringLiteral("The Brisvane Wizard can not connect the Internet.\r\n"
                                               "Please check your connection and try again."),
                                Prompter::OkOnly, Prompter::Exclamation, QStringLiteral("No Connection"));
    return 1;
}

bool WizardProgram::SendContentIndex(qint32 folderKey, WizardIndexMode mode,
                                     std::chrono::milliseconds limit) {
    // Without a session, nothing is built or sent.
    if (!m_connect)
        return false;
    OutboxSender sender(*m_connect, db(), limit);
    // The index is built from this program's settings and the values the channel window left in
    // Channel.
    return sender.SendDocument(folderKey, BuildContentIndex(IndexSettings(), Channel, folderKey, mode));
}

IndexBuildSettings WizardProgram::IndexSettings() {
    return {db(), m_context->WorkFolder.IconPath(), m_context->WorkFolder.MiscPath(), m_context->DebugMode,
            ThumbSize};
}

bool WizardProgram::TellDetector(const QString& command, qint32 key, bool pause) {
    // The key is written as decimal text.
    const bool written = WriteSemaphore(m_context->SemaphorePath, command, QString::number(key));
    // The pause runs whether or not the write succeeded.
    if (pause)
        LetEventsRun(m_timing.SemaphorePause);
    return written;
}

void WizardProgram::LetEventsRun(std::chrono::milliseconds time) {
    // A zero or negative time returns at once, without entering a loop.
    if (time <= 0ms)
        return;
    QEventLoop loop;
    // The timer is tied to the loop and quits it; until then the nested loop handles the program's
    // other events, such as incoming bus calls.
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace brv
