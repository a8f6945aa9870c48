/*
 * Sends notifications to the freedesktop notification service and turns a click on the latest one
 * into the clicked signal. Each show passes the id of the notification before it, so the service
 * replaces that one. The new id arrives asynchronously and is stored in m_shown only when the
 * reply comes. The constructor subscribes to the service's ActionInvoked signal and the destructor
 * unsubscribes, so clicks reach only a living object.
 */
#include "DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QVariantMap>

namespace brv {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kDefaultAction = QStringLiteral("default");
// A panel that never answers must not hold the program's start.
constexpr int kWatcherAnswerMs = 1000;

} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent) {
    // ActionInvoked carries the ids of every program's notifications; actionInvoked keeps only
    // this object's latest one.
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                          SLOT(actionInvoked(uint, QString)));
}

DesktopNotifications::~DesktopNotifications() {
    QDBusConnection::sessionBus().disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"),
                                             this, SLOT(actionInvoked(uint, QString)));
}

bool DesktopNotifications::StatusNotifierHostRegistered() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()->isServiceRegistered(kWatcher))
        return false;
    // The watcher's property is read through the standard Properties interface, whose Get takes
    // the interface name and then the property name.
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, kWatcherAnswerMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Get answers with a value wrapped in a D-Bus variant, so it is unwrapped twice; anything that
    // is not true reads as false.
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

void DesktopNotifications::show(const QString& title, const QString& text, const QString& iconName,
                                int timeoutMs) {
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Notify takes the app name, the id to replace (0 at first, which asks for a new one), icon,
    // summary, body, actions as key and label pairs ("default" labelled "OK"), hints and the
    // timeout in ms.
    notify << QCoreApplication::applicationName() << m_shown << iconName << title << text
           << QStringList{kDefaultAction, QStringLiteral("OK")} << QVariantMap() << timeoutMs;
    // An asynchronous call, so show never blocks; the watcher is parented to this object and
    // deletes itself once the reply is handled.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<uint> reply = *call;
        if (reply.isValid())
            m_shown = reply.value();
        call->deleteLater();
    });
}

void DesktopNotifications::actionInvoked(uint id, const QString& action) {
    // m_shown starts at 0, so clicks that come before the first reply arrives are ignored.
    if (id != 0 && id == m_shown && action == kDefaultAction)
        Q_EMIT clicked();
}

} // namespace brv
