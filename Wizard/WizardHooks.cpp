#include "WizardHooks.h"

namespace brv {

namespace {

ChannelWizardLauncher* g_launcher = nullptr;
FolderMarker* g_marker = nullptr;

} // namespace

ChannelWizardLauncher* ChannelWizardLauncher::current() {
    return g_launcher;
}

void ChannelWizardLauncher::setCurrent(ChannelWizardLauncher* launcher) {
    g_launcher = launcher;
}

FolderMarker* FolderMarker::current() {
    return g_marker;
}

void FolderMarker::setCurrent(FolderMarker* marker) {
    g_marker = marker;
}

} // namespace brv
