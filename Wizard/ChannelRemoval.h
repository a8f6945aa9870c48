#pragma once

#include <QString>
#include <QtGlobal>

namespace brv {

class WizardProgram;

inline const QString kRemovalNotSentTitle = QStringLiteral("CHANNEL REMOVAL NOT SENT YET");
inline const QString kRemovalNotSentMessage = QStringLiteral(
    "The removal of your Channel could not be sent to Brisvane yet.\r\n"
    "It is kept on this computer and will be sent by itself as soon as Brisvane can be reached.");

// Removes a channel: the detector is told to stop watching the folder, the folder's Folders, Channels and
// Files rows go (in that order, together) and the service is told; the folder loses its netcast icon. A key
// without a Folders row or with an empty path changes nothing. True when the service took the removal or
// nothing was removed; otherwise the removal waits for the detector to deliver it.
bool RemoveChannel(WizardProgram& program, qint32 folderKey);
// The folder's rows go, and in the same step its deletion is kept for the service (dropping the folder's
// documents that still wait); then the deletion is delivered. True when the service took it.
bool DeleteChannel(WizardProgram& program, qint32 folderKey);
// Tells the user that a removal will reach the service later.
void ShowRemovalNotSent();

} // namespace brv
