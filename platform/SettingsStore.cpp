/*
 * Maps the two settings roots to file paths and key names, and hands reads and writes to
 * SettingsFile.
 */
#include "SettingsStore.h"

#include <QDir>

namespace brv {

QString SettingsStore::machineFilePath() {
    const QString overridden = qEnvironmentVariable("BRV_MACHINE_SETTINGS");
    // An empty BRV_MACHINE_SETTINGS counts as unset.
    return overridden.isEmpty() ? QStringLiteral("/etc/brisvane/transmitter.reg") : overridden;
}

QString SettingsStore::userFolder() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME empty or unset, the user file is ~/.config/brisvane/transmitter.reg.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/brisvane");
}

QString SettingsStore::userFilePath() {
    return userFolder() + QStringLiteral("/transmitter.reg");
}

QString SettingsStore::filePath(SettingsRoot root) {
    return root == SettingsRoot::Machine ? machineFilePath() : userFilePath();
}

QString SettingsStore::fullKeyName(SettingsRoot root, const QString& subKey) {
    const QString rootName = root == SettingsRoot::Machine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                                           : QStringLiteral("HKEY_CURRENT_USER");
    // An empty subKey gives the bare root name, HKEY_LOCAL_MACHINE for Machine.
    return subKey.isEmpty() ? rootName : rootName + QLatin1Char('\\') + subKey;
}

SettingsFile SettingsStore::read(SettingsRoot root) {
    return SettingsFile::load(filePath(root));
}

bool SettingsStore::write(SettingsRoot root, const SettingsFile& file) {
    // Machine gives false without touching any file.
    return root == SettingsRoot::User && file.save(userFilePath());
}

} // namespace brv
