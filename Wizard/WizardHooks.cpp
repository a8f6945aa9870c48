#include "WizardHooks.h"

#include "BRV_UI_Common.h"

namespace brv {

namespace {

class DesktopIniMarker : public FolderMarker {
public:
    void MarkFolderTree(const QString& path) override { brv::MarkFolderTree(path); }
    void UnmarkFolderTree(const QString& path) override { brv::UnmarkFolderTree(path); }
};

ChannelWizardLauncher* g_launcher = nullptr;
FolderMarker* g_marker = nullptr;

} // namespace

ChannelWizardLauncher* ChannelWizardLauncher::current() {
    return g_launcher;
}

void ChannelWizardLauncher::setCurrent(ChannelWizardLauncher* launcher) {
    g_launcher = launcher;
}

FolderMarker& FolderMarker::current() {
    static DesktopIniMarker desktopIni;
    return g_marker ? *g_marker : desktopIni;
}

void FolderMarker::setCurrent(FolderMarker* marker) {
    g_marker = marker;
}

} // namespace brv
