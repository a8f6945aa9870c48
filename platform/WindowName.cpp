/*
 * Turns a window title into a session-bus name, and uses the bus to test, take and give up
 * ownership of that name.
 */
#include "WindowName.h"

#include "BusService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

namespace brv {

QString WindowName::busName(const QString& title) {
    QString name = QStringLiteral("brv.window.");
    for (const QChar c : title) {
        const bool plain = c.isLetterOrNumber() && c.unicode() < 128;
        // For example, "Brisvane Transmitter" gives brv.window.Brisvane_Transmitter; non-ASCII
        // letters become "_" too.
        name += plain ? c : QLatin1Char('_');
    }
    return name;
}

bool WindowName::exists(const QString& title) {
    return BusService::hasOwner(busName(title));
}

WindowName::Claim WindowName::claim(const QString& title) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Claim::NoBus;
    const auto reply =
        bus.interface()->registerService(busName(title), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered ? Claim::Claimed
                                                                                           : Claim::Taken;
}

void WindowName::release(const QString& title) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.unregisterService(busName(title));
}

} // namespace brv
