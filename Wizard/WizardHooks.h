#pragma once

#include <QString>

namespace brv {

class WizardProgram;

// The channel modes run the channel wizard window through this hook; tests install their own. Without one
// the modes run the program's own window (ChannelLauncher).
class ChannelWizardLauncher {
public:
    virtual ~ChannelWizardLauncher() = default;
    // "/B": the user chooses the folder on the window's first panels.
    virtual void RunNewChannelWizard(WizardProgram& program) = 0;
    // A path from the command line, as received (quotes kept).
    virtual void RunFolderChannelWizard(WizardProgram& program, const QString& path) = 0;

    // Not owned; nullptr when none is installed.
    static ChannelWizardLauncher* current();
    static void setCurrent(ChannelWizardLauncher* launcher);
};

// The netcast folder icon ("desktop.ini") on a folder and its visible sub-folders. The wizard marks through
// this hook, so tests can watch what it marks; the default writes the shared folder helpers' marking.
class FolderMarker {
public:
    virtual ~FolderMarker() = default;
    virtual void MarkFolderTree(const QString& path) = 0;
    // A missing folder is left alone.
    virtual void UnmarkFolderTree(const QString& path) = 0;

    // The installed marker, else the default one.
    static FolderMarker& current();
    // Not owned; nullptr restores the default.
    static void setCurrent(FolderMarker* marker);
};

// The small wait window ("... Please wait.") the wizard shows while it waits on the service with no window of
// its own up. The program installs its window; without one nothing is shown.
class WaitMessage {
public:
    virtual ~WaitMessage() = default;
    // Shows the text without waiting.
    virtual void Show(const QString& text) = 0;
    virtual void Close() = 0;
    virtual bool Shown() const = 0;

    // Not owned; nullptr when none is installed.
    static WaitMessage* current();
    static void setCurrent(WaitMessage* wait);
};

// The wait window with the text for as long as it lives, unless one is up already: that one is left as it is.
class ScopedWaitMessage {
public:
    explicit ScopedWaitMessage(const QString& text);
    ~ScopedWaitMessage() { Close(); }
    ScopedWaitMessage(const ScopedWaitMessage&) = delete;
    ScopedWaitMessage& operator=(const ScopedWaitMessage&) = delete;
    // Closes it early, before a box that should stand alone.
    void Close();

private:
    WaitMessage* m_shown = nullptr;
};

} // namespace brv
