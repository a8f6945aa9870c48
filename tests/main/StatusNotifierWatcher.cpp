#include "StatusNotifierWatcher.h"

#include <QDBusConnection>

namespace brv::test {

namespace {

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

} // namespace

StatusNotifierWatcher::StatusNotifierWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    m_published = bus.isConnected() && bus.registerObject(kPath, this, QDBusConnection::ExportAllContents) &&
                  bus.registerService(kService);
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(kService);
    bus.unregisterObject(kPath);
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& serviceOrPath,
                                                       const QDBusMessage& message) {
    // An item names either its own bus name (its object at the usual path) or its object on the caller's
    // connection.
    m_items << (serviceOrPath.startsWith(QLatin1Char('/')) ? message.service() + serviceOrPath
                                                           : serviceOrPath + kItemPath);
}

void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {}

bool StatusNotifierWatcher::activate(const QString& item, int x, int y) const {
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    QDBusMessage call = QDBusMessage::createMethodCall(item.left(slash), item.mid(slash),
                                                       QStringLiteral("org.kde.StatusNotifierItem"),
                                                       QStringLiteral("Activate"));
    call << x << y;
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

} // namespace brv::test
