#pragma once

#include <QtGlobal>

namespace brv {

class WizardProgram;

// Removes a channel: the detector is told to stop watching the folder, the folder's Folders, Channels and
// Files rows go (in that order, together), the service is told (its failure is only logged) and the folder
// loses its netcast icon. A key without a Folders row or with an empty path changes nothing. The session
// must be open.
void RemoveChannel(WizardProgram& program, qint32 folderKey);

} // namespace brv
