#pragma once

#include "WizardHooks.h"

namespace brv {

// Runs the channel wizard window for the channel modes, on the program's session and with the program's
// folder preparation under its progress window.
class ChannelLauncher : public ChannelWizardLauncher {
public:
    void RunNewChannelWizard(WizardProgram& program) override;
    void RunFolderChannelWizard(WizardProgram& program, const QString& path) override;
};

} // namespace brv
