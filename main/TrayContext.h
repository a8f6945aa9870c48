#pragma once

#include "BRV_Tx_ID_Common.h"
#include "store/DbConnection.h"

#include <QString>
#include <memory>

namespace brv {

// The tray program's settings, read once at its start.
struct TraySettings {
    // The gateway address, trimmed: the approval probe goes there.
    QString GatewayUrl;
    // The scheme and host of the gateway address: every service page and browser link is built on it.
    QString WebBase;
    int OriginCode = 1;
    int WindowLeft = -999;
    int WindowTop = -999;
    // The status window starts hidden.
    bool Minimized = false;

    static constexpr int AlertRepeatMs = 300000;
    static constexpr int NewMediaTimeoutMs = 30000;

    static TraySettings Load();
};

// What the tray program's start-up and its windows share for the whole run.
struct TrayContext {
    TraySettings Settings;
    ClientIdentity Identity;
    std::unique_ptr<DbConnection> Conn;
    // The signed-in account. The password stays in memory and in the credential store only.
    QString AccountEmail;
    QString AccountPassword;
    // Set by the sign-in, account and approval windows when the user cancels or closes them.
    bool DialogCancelled = false;
    // The version check offered an optional update.
    bool UpdateAvailable = false;
};

} // namespace brv
