/*
 * Stands in for the tray's StatusNotifierWatcher on the session bus. It takes the watcher's name
 * and path, records each registering item as "service/path", and lets tests read an item's
 * properties, activate it, and list or click its dbusmenu entries. Each call to an item goes
 * through callItem, which runs a local event loop until the reply arrives, because the item may
 * live in this process and call the watcher back meanwhile. The constructor records whether
 * publishing succeeded, and the destructor gives up the name and the object.
 */
#include "StatusNotifierWatcher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QVariantMap>

namespace brv::test {

namespace {

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
// The object path assumed when an item registers with a bus name alone.
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

// A call to the item, answered while this process's events run: the item may call the watcher meanwhile.
QDBusMessage callItem(const QDBusMessage& call) {
    // The call times out after 5 s, and the reply is read from the pending call once it finishes.
    QDBusPendingCallWatcher pending(QDBusConnection::sessionBus().asyncCall(call, 5000));
    QEventLoop loop;
    QObject::connect(&pending, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    // A call that is already finished would never emit finished again, so the loop is entered only
    // while the call is pending.
    if (!pending.isFinished())
        loop.exec();
    return pending.reply();
}

// Id is what the Event call sends back, and Label is stored with its mnemonic underscores removed,
// so "_Open" becomes "Open".
struct MenuEntry {
    int Id;
    QString Label;
};

// One entry of a dbusmenu layout, (ia{sv}av), and the entries below it.
void readLayout(const QDBusArgument& layout, QList<MenuEntry>& entries) {
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    entries << MenuEntry{id, properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('_'))};
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        readLayout(child.variant().value<QDBusArgument>(), entries);
    }
    layout.endArray();
    layout.endStructure();
}

// Splits at the first slash, so "org.example.Tray/StatusNotifierItem" gives "org.example.Tray" and
// "/StatusNotifierItem".
std::pair<QString, QString> serviceAndPath(const QString& item) {
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    return {item.left(slash), item.mid(slash)};
}

// Asks the item for its Menu path and fetches the layout from that path on the item's service.
// Without a menu path, or on a failed or short reply, the result is empty.
QList<MenuEntry> menuOf(const StatusNotifierWatcher& watcher, const QString& item) {
    const QString menu =
        qvariant_cast<QDBusObjectPath>(watcher.itemProperty(item, QStringLiteral("Menu"))).path();
    if (menu.isEmpty())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(serviceAndPath(item).first, menu, kMenuInterface,
                                                       QStringLiteral("GetLayout"));
    // Parent 0 is the root, depth -1 asks for every level, and an empty property list asks for all
    // properties.
    call << 0 << -1 << QStringList();
    const QDBusMessage reply = callItem(call);
    // The reply carries the revision first and the layout second, so at least two arguments are
    // required.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return {};
    QList<MenuEntry> entries;
    readLayout(reply.arguments().at(1).value<QDBusArgument>(), entries);
    return entries;
}

} // namespace

// m_published is false when there is no bus or when either registration fails; the object is
// exported before the name is taken.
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

// message is the incoming call, which gives the sender's bus name. ":1.42" registering "/Item" is
// stored as ":1.42/Item", and "org.example.Tray" as "org.example.Tray/StatusNotifierItem";
// registering again adds a second entry.
void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& serviceOrPath,
                                                       const QDBusMessage& message) {
    // An item names either its own bus name (its object at the usual path) or its object on the caller's
    // connection.
    m_items << (serviceOrPath.startsWith(QLatin1Char('/')) ? message.service() + serviceOrPath
                                                           : serviceOrPath + kItemPath);
}

// Hosts are accepted and not recorded.
void StatusNotifierWatcher::RegisterStatusNotifierHost(const QString&) {}

// True only when a method reply comes back; an error reply or a timeout gives false.
bool StatusNotifierWatcher::activate(const QString& item, int x, int y) const {
    const auto [service, path] = serviceAndPath(item);
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    call << x << y;
    return callItem(call).type() == QDBusMessage::ReplyMessage;
}

} // namespace brv::test

namespace brv::test {

// Properties.Get wraps the value in a variant, so it is unwrapped once. A failed call or a reply
// without arguments gives an invalid QVariant.
QVariant StatusNotifierWatcher::itemProperty(const QString& item, const QString& name) const {
    const auto [service, path] = serviceAndPath(item);
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = callItem(get);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant();
}

// Entries without a label, such as the layout's root, are left out.
QStringList StatusNotifierWatcher::menuLabels(const QString& item) const {
    QStringList labels;
    for (const MenuEntry& entry : menuOf(*this, item))
        if (!entry.Label.isEmpty())
            labels << entry.Label;
    return labels;
}

// Sends Event with the first entry whose label matches, using "clicked", empty data and timestamp
// 0. It returns false when no label matches or the call fails.
bool StatusNotifierWatcher::clickMenu(const QString& item, const QString& label) const {
    const QString menu = qvariant_cast<QDBusObjectPath>(itemProperty(item, QStringLiteral("Menu"))).path();
    for (const MenuEntry& entry : menuOf(*this, item)) {
        if (entry.Label != label)
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(serviceAndPath(item).first, menu, kMenuInterface,
                                                           QStringLiteral("Event"));
        call << entry.Id << QStringLiteral("clicked") << QVariant::fromValue(QDBusVariant(QString()))
             << uint(0);
        return callItem(call).type() == QDBusMessage::ReplyMessage;
    }
    return false;
}

} // namespace brv::test
