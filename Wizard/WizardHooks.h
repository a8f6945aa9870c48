#pragma once

#include <QString>

namespace brv {

class WizardProgram;

// The channel wizard window comes with its own part of the program: the channel modes call it through this
// hook, which that part installs. Without one the modes tell the user and end.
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

} // namespace brv
