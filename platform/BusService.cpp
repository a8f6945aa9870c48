/*
 * Wraps the session bus for the server programs. Names can be claimed with or without an object,
 * an object can be published at the root path and called by other programs, and a program can be
 * started and then waited on until it owns its name. Each function opens the session bus anew, and
 * when the bus cannot be reached it returns false or 0, or does nothing. publish registers the
 * object before it claims the name and takes the object back if the claim fails, so an object is
 * not left exported without its name.
 */
#include "BusService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace brv {

namespace {

// The bus's own interface, which answers questions about name owners; null when there is no
// session bus connection.
QDBusConnectionInterface* busInterface() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() ? bus.interface() : nullptr;
}

} // namespace

// Bus name elements may hold only ASCII letters, digits, "_" and "-", so a non-ASCII letter such
// as "é" also becomes "_"; "Brisvane Transmitter 2" gives "brv.window.Brisvane_Transmitter_2".
QString BusService::windowName(const QString& title) {
    QString name = title;
    for (QChar& c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 128))
            c = QLatin1Char('_');
    }
    return QStringLiteral("brv.window.") + name;
}

bool BusService::isWindowShown(const QString& title) {
    return hasOwner(windowName(title));
}

bool BusService::claim(const QString& busName) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.registerService(busName);
}

void BusService::release(const QString& busName) {
    QDBusConnection::sessionBus().unregisterService(busName);
}

bool BusService::publish(const QString& busName, QObject* object, QString* error) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const auto fail = [&](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (!bus.isConnected())
        return fail(QStringLiteral("The session bus cannot be reached: %1").arg(bus.lastError().message()));
    if (!bus.registerObject(objectPath(), object,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties))
        return fail(QStringLiteral("The object cannot be published on the session bus."));
    // The name is claimed after the object is registered, so a caller that sees the name owned
    // finds the object already there.
    if (!bus.registerService(busName)) {
        bus.unregisterObject(objectPath());
        return fail(QStringLiteral("The name %1 is taken by another process.").arg(busName));
    }
    return true;
}

void BusService::unpublish(const QString& busName) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(busName);
    bus.unregisterObject(objectPath());
}

void BusService::tell(const QString& busName, const QString& member) {
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath(), busName, member);
    // With autostart off, the bus drops a call to a name nobody owns instead of launching the
    // service; the message is sent without waiting for a reply.
    call.setAutoStartService(false);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.send(call);
}

bool BusService::hasOwner(const QString& busName) {
    QDBusConnectionInterface* bus = busInterface();
    // value() waits for the bus's answer; with no interface the name counts as unowned.
    return bus && bus->isServiceRegistered(busName).value();
}

bool BusService::askOwner(const QString& busName, const QString& interface, const QString& member,
                          int timeoutMs) {
    const QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath(), interface, member);
    // Blocks without running this program's events for up to timeoutMs; an error reply, a timeout
    // or a first argument that is not true all give false.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

qint64 BusService::ownerPid(const QString& busName) {
    QDBusConnectionInterface* bus = busInterface();
    if (!bus || !bus->isServiceRegistered(busName).value())
        return 0;
    // The name is checked first, so an unowned name gives 0 instead of the value of an error
    // reply.
    return bus->servicePid(busName).value();
}

bool BusService::ensureStarted(const QString& busName, const QString& programPath,
                               const QStringList& arguments, int timeoutMs) {
    if (hasOwner(busName))
        return true;
    if (!busInterface())
        return false;
    // The watcher and the timer are set up before the program starts, so a registration right
    // after the start is not missed; the loop ends on whichever comes first.
    QEventLoop loop;
    QDBusServiceWatcher watcher(busName, QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForRegistration);
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!QProcess::startDetached(programPath, arguments))
        return false;
    // The name may have been taken between the first look and the watcher's start.
    if (!hasOwner(busName))
        loop.exec();
    // The result rests on this last look, not on whether the watcher or the timer ended the loop.
    return hasOwner(busName);
}

} // namespace brv
