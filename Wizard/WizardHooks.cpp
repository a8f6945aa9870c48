/*
 * Keeps the process-wide hooks as plain pointers in file statics, set and read through each
 * class's static current and setCurrent. None of them is owned, so whoever installs one must clear
 * it before the object dies. Only FolderMarker falls back to a built-in object; the launcher and
 * the wait window read as null when none is installed.
 */
#include "WizardHooks.h"

#include "BRV_UI_Common.h"

namespace brv {

namespace {

class DesktopIniMarker : public FolderMarker {
public:
    // The brv:: qualification calls the free helper of the same name rather than recursing into
    // this member.
    void MarkFolderTree(const QString& path) override { brv::MarkFolderTree(path); }
    void UnmarkFolderTree(const QString& path) override { brv::UnmarkFolderTree(path); }
};

ChannelWizardLauncher* g_launcher = nullptr;
FolderMarker* g_marker = nullptr;
WaitMessage* g_wait = nullptr;

} // namespace

ChannelWizardLauncher* ChannelWizardLauncher::current() {
    return g_launcher;
}

void ChannelWizardLauncher::setCurrent(ChannelWizardLauncher* launcher) {
    g_launcher = launcher;
}

FolderMarker& FolderMarker::current() {
    // Built on first use and kept for the rest of the run.
    static DesktopIniMarker desktopIni;
    return g_marker ? *g_marker : desktopIni;
}

void FolderMarker::setCurrent(FolderMarker* marker) {
    g_marker = marker;
}

WaitMessage* WaitMessage::current() {
    return g_wait;
}

void WaitMessage::setCurrent(WaitMessage* wait) {
    g_wait = wait;
}

ScopedWaitMessage::ScopedWaitMessage(const QString& text) {
    WaitMessage* wait = WaitMessage::current();
    // When another wait window is already shown, m_shown stays null, so this scope's Close and
    // destructor leave that window up.
    if (!wait || wait->Shown())
        return;
    wait->Show(text);
    m_shown = wait;
}

void ScopedWaitMessage::Close() {
    if (m_shown)
        m_shown->Close();
    // Clearing the pointer makes a second Close, such as the destructor's after an early Close, do
    // nothing.
    m_shown = nullptr;
}

} // namespace brv
