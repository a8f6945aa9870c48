#pragma once

#include "WizardCommandLine.h"

#include <QStringList>

namespace brv {

class WizardProgram;

// The whole run of the wizard program on its arguments (those after the program path): the command line,
// one instance per mode, the tray program's check, the start, one mode and the orderly end. The exit code:
// 0 after a mode or a quiet end, 1 when the start failed or another wizard of the mode runs, 2 for a
// refused command line.
int WizardMain(const QStringList& arguments);

// Runs the request's mode on a started program.
void RunWizardMode(WizardProgram& program, const WizardRequest& request);
// The "/DEL" mode: the removal under the wait window, once the session is open.
void RunRemoveChannel(WizardProgram& program, qint32 folderKey);

} // namespace brv
