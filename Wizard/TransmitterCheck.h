#pragma once

#include <QString>
#include <chrono>

namespace brv {

inline const QString kTransmitterTitle = QStringLiteral("Brisvane Transmitter");

// Makes sure the tray program runs before a mode starts: when its window is missing the user is asked to
// start it. Without a database the tray program is started to make one (and the sign-up) and the wizard
// ends; otherwise the wizard waits, letting events run, until the window is there (at most waitLimit) and
// then settleTime more. True when the mode may start.
bool EnsureTransmitterRunning(const QString& databasePath, std::chrono::milliseconds waitLimit,
                              std::chrono::milliseconds settleTime = std::chrono::milliseconds(1000));

} // namespace brv
