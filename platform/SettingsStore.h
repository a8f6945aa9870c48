#pragma once

#include "SettingsFile.h"

#include <QString>

namespace brv {

enum class SettingsRoot { Machine, User };

// Where the two settings files live. The machine-wide file is written by the installation and only read;
// the per-user file is written by the programs, always as a whole and atomically.
class SettingsStore {
public:
    // BRV_MACHINE_SETTINGS, else /etc/brisvane/transmitter.reg.
    static QString machineFilePath();
    // $XDG_CONFIG_HOME/brisvane (else ~/.config/brisvane): the per-user settings folder.
    static QString userFolder();
    static QString userFilePath();
    static QString filePath(SettingsRoot root);
    // The name a key is stored under in its file, "HKEY_CURRENT_USER\SOFTWARE\..." for instance.
    static QString fullKeyName(SettingsRoot root, const QString& subKey);

    static SettingsFile read(SettingsRoot root);
    // Only the per-user file can be written.
    static bool write(SettingsRoot root, const SettingsFile& file);
};

} // namespace brv
