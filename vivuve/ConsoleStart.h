#pragma once

#include <QString>

namespace brv {

inline const QString kConsoleTitle = QStringLiteral("Brisvane My Channels Console");
inline const QString kTrayTitle = QStringLiteral("Brisvane Transmitter");

// The checks before the console's window opens: one console at a time, and the tray program running.
class ConsoleStart {
public:
    // Takes the console's name; when another console holds it, says so and answers false.
    static bool ClaimConsole();
    static void ReleaseConsole();
    // True when the tray program runs, or was started on the user's word and its window came within
    // waitMs. Without a database the tray is started for its first run and the console ends (false).
    static bool EnsureTrayRunning(const QString& publicPath, int waitMs = 120'000);
    static QString TrayProgram();
};

} // namespace brv
