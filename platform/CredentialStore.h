#pragma once

#include <QString>
#include <optional>

namespace brv {

// Keeps account passwords out of the database and the settings: in the user's keyring where a keyring
// service runs, else in a file of the per-user settings folder that only its owner can read (mode 0600).
class CredentialStore {
public:
    static bool writePassword(const QString& account, const QString& password);
    static std::optional<QString> readPassword(const QString& account);
    static bool removePassword(const QString& account);

    // Whether a keyring service owns its name on the session bus right now. An activatable but idle keyring
    // is not started: it would ask for an unlock password where nobody may be there to give it.
    static bool keyringAvailable();
    static QString fallbackFilePath();
};

} // namespace brv
