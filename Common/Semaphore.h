#pragma once

#include <QString>

namespace brv {

// The commands a program sends the folder-change detector through semaphore files.
inline const QString kSemAddFolder = QStringLiteral("ADDFOLDER");
inline const QString kSemRemoveFolder = QStringLiteral("REMFOLDER");
inline const QString kSemIgnoreFolder = QStringLiteral("IGNFOLDER");
inline const QString kSemChangeFolder = QStringLiteral("CHGFOLDER");
inline const QString kSemMoveFolder = QStringLiteral("MOVFOLDER");
inline const QString kSemRefreshExclusions = QStringLiteral("REFRESHEX");

// Writes "~~" + command + "#" + argument + ".BRV" into the semaphore folder (creating the folder when it is
// missing), holding the argument as its only text; command and argument are trimmed and an earlier file of
// the same name is replaced. The argument is a key: anything but a whole number is refused before a name is
// made. False when refused or not written. It does not wait; writers pause themselves.
bool WriteSemaphore(const QString& semaphorePath, const QString& command, const QString& argument);

} // namespace brv
