#include "WindowName.h"

#include "BusService.h"

#include <QDBusConnection>

namespace brv {

QString WindowName::busName(const QString& title) {
    QString name = title;
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = QLatin1Char('_');
    }
    return QStringLiteral("brv.window.") + name;
}

bool WindowName::isShown(const QString& title) {
    return BusService::hasOwner(busName(title));
}

bool WindowName::claim(const QString& title) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.registerService(busName(title));
}

void WindowName::release(const QString& title) {
    QDBusConnection::sessionBus().unregisterService(busName(title));
}

} // namespace brv
