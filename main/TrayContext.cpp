/*
 * Reads the tray settings once from the machine and user registry roots. A whole-number setting
 * that is missing or not numeric falls back to its default, so an empty WindowLeft gives -999.
 */
#include "TrayContext.h"

#include "GatewayProtocol.h"
#include "Registry.h"

namespace brv {

namespace {

int wholeNumberSetting(RegRoot root, const QString& name, int fallback) {
    const QString text = ReadSetting(root, name, QString()).toString().trimmed();
    bool ok = false;
    // The text is trimmed first, so " 12 " reads as 12, while "12a" fails toInt and yields the
    // fallback.
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

TraySettings TraySettings::Load() {
    TraySettings settings;
    settings.GatewayUrl =
        ReadSetting(RegRoot::LocalMachine, QStringLiteral("URL"), QString()).toString().trimmed();
    settings.WebBase = ServiceHost(settings.GatewayUrl);
    settings.OriginCode = wholeNumberSetting(RegRoot::LocalMachine, QStringLiteral("OriginCode"), 1);
    settings.WindowLeft = wholeNumberSetting(RegRoot::CurrentUser, QStringLiteral("WindowLeft"), -999);
    settings.WindowTop = wholeNumberSetting(RegRoot::CurrentUser, QStringLiteral("WindowTop"), -999);
    settings.Minimized = TextFlag(ReadSetting(RegRoot::CurrentUser, QStringLiteral("Minimized"), QString()));
    return settings;
}

} // namespace brv
