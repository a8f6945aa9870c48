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

} // namespace brv
