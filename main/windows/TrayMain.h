#pragma once

#include "ServicePages.h"
#include "TrayContext.h"
#include "cTxMessageList.h"

#include <QString>
#include <memory>

namespace brv {

class FrmMain;
class TrayInstance;

// The tray program's start: one instance only, settings, the shared database, the service session, the
// version check, sign-in or sign-up, the approval, the clean-up of leftover processes and the status window.
// Every step that fails ends the start; nothing has been started then that would need stopping.
class TrayMain {
public:
    static inline const QString WindowTitle = QStringLiteral("Brisvane Transmitter");

    TrayMain();
    ~TrayMain();
    TrayMain(const TrayMain&) = delete;
    TrayMain& operator=(const TrayMain&) = delete;

    // True when the program goes on with its status window; false when it is to end now.
    bool Start();

    // Opens the message center when a message is unread.
    void ShowUnreadMessages();
    int UnreadMessageCount() const;
    // The name of the file an Uploads row sends; empty when the row or its Files row is missing.
    QString UploadFileName(int uploadKey) const;
    cTxMessageList& messages() { return *m_messages; }

    TrayContext& context() { return m_context; }
    ServicePages& pages() { return m_pages; }
    FrmMain* statusWindow() const { return m_statusWindow.get(); }
    bool isFirstRun() const { return m_firstRun; }

private:
    bool InitialStartup();
    bool SignIn();
    bool WaitForApproval();
    void showSignOn();
    void showWarning();

    TrayContext m_context;
    ServicePages m_pages;
    std::unique_ptr<cTxMessageList> m_messages;
    std::unique_ptr<FrmMain> m_statusWindow;
    std::unique_ptr<TrayInstance> m_instance;
    bool m_firstRun = false;
};

// The whole program: the application, the start and the event loop. The exit code.
int RunTray(int argc, char** argv);

} // namespace brv
