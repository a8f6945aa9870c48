#pragma once

#include "cConnect.h"
#include "index/BRV_ContentIndex.h"
#include "index/cExclusionMgr.h"
#include "store/ProgramContext.h"

#include <QString>
#include <chrono>
#include <memory>

namespace brv {

// The program-wide state of one wizard run, shared by its mode and the windows it shows: the settings, the
// database connection, the process registration, the exclusion rules and the service session. Made at the
// start (after the single-instance and tray checks) and ended in order when the mode returns.
class WizardProgram {
public:
    // How long the waits of a run last; tests shorten them.
    struct Timing {
        std::chrono::milliseconds Login{60'000};
        std::chrono::milliseconds LoginPause{1'000};
        std::chrono::milliseconds Session = cConnect::DefaultSessionTime;
        std::chrono::milliseconds SessionPause = cConnect::DefaultSessionPause;
        // The detector's semaphore pause.
        std::chrono::milliseconds SemaphorePause{250};
        // Sending a file's details again after the new-media wizard stored them.
        std::chrono::milliseconds FileIndexSend{120'000};
        // Sending a channel's deletion.
        std::chrono::milliseconds DeletionSend = cConnect::DefaultSendTime;
        // The wait for the detector to take up a new file.
        std::chrono::milliseconds NewFileWait{120'000};
        std::chrono::milliseconds NewFilePoll{250};
    };

    // Reads the settings, opens the shared database, registers the process and loads the exclusion rules.
    // Null, with the reason in error, when the database cannot be opened.
    static std::unique_ptr<WizardProgram> Start(QString& error);
    // The orderly end: the session closed when open, the process unregistered, the database closed.
    ~WizardProgram();
    WizardProgram(const WizardProgram&) = delete;
    WizardProgram& operator=(const WizardProgram&) = delete;

    static inline const QString ConnectingMessage = QStringLiteral("Connecting to Brisvane... Please wait.");

    // Opens the service session under the wait window: 0 when it is open, 1 otherwise (the user has been
    // told why).
    qint32 ConnectWizardSession();
    // The session of the running mode; null before ConnectWizardSession.
    cConnect* Connect() { return m_connect.get(); }

    // Builds the folder's content index and delivers it through the outbox until the service takes it or the
    // time is up; the rows it describes are settled only once it got through. False when it did not: the
    // detector then delivers it once the service answers.
    bool SendContentIndex(qint32 folderKey, WizardIndexMode mode, std::chrono::milliseconds limit);
    // How this program's content indexes are built.
    IndexBuildSettings IndexSettings();
    // Writes a semaphore file for the detector and gives it its pause, letting events run.
    bool TellDetector(const QString& command, qint32 key, bool pause = true);
    // Lets the program's events run for that long.
    static void LetEventsRun(std::chrono::milliseconds time);

    DbConnection& db() { return *m_context->Conn; }
    ProgramContext& context() { return *m_context; }
    cExclusionMgr& Exclusions() { return m_exclusions; }
    Timing& timing() { return m_timing; }

    QString GatewayURL;
    qint32 ThumbSize = 75;
    bool ShowWelcome = true;
    // What the channel wizard window leaves for the channel's content index.
    ChannelWizardValues Channel;

private:
    WizardProgram() = default;
    void LoadWizardSettings();

    std::unique_ptr<ProgramContext> m_context;
    cExclusionMgr m_exclusions;
    std::unique_ptr<cConnect> m_connect;
    Timing m_timing;
};

} // namespace brv
