#include "WindowName.h"

#include "BusService.h"

#include <QDBusConnection>

namespace brv {

QString WindowName::busName(const QString& title) {
    QString element;
    bool gap = false;
    for (const QChar c : title.trimmed().toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            if (gap && !element.isEmpty())
                element += QLatin1Char('_');
            element += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    // A name element must not be empty nor start with a digit.
    return QStringLiteral("brisvane.window.w_") + element;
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
