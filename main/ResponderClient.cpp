/*
 * Talks to the responder server on the session bus without blocking. create launches or finds it
 * and records its process id, StartR and Quit send method calls, and refresh fetches every
 * property in one Properties.GetAll call. Each request is a pending-call watcher owned by this
 * object. m_start and m_read hold the one outstanding start and read, so a second request is
 * skipped until the finished handler clears the pointer. Answers are copied into the cached
 * numbers, which keep their previous values when a read fails.
 */
#include "ResponderClient.h"

#include "BusService.h"
#include "ProgramControl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace brv {

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The value of a member whose name matches without regard to case; an invalid value when there is none.
QVariant member(const QVariantMap& properties, const QString& name) {
    // QVariantMap lookups are case-sensitive, so a linear scan is used instead; for example
    // "status" finds a key "Status".
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

// An absent member leaves target untouched, so an answer that lacks a property keeps the number
// read before.
void takeNumber(const QVariantMap& properties, const QString& name, int& target) {
    const QVariant value = member(properties, name);
    if (value.isValid())
        target = value.toInt();
}

} // namespace

ResponderClient::ResponderClient(QObject* parent) : QObject(parent) {}

bool ResponderClient::create(int timeoutMs) {
    if (!BusService::ensureStarted(BusName, ProgramPath(QStringLiteral("BRV_Tx_Respond")), {}, timeoutMs))
        return false;
    m_pid = BusService::ownerPid(BusName);
    // Only starts the first read; its values arrive later, with refreshed.
    refresh();
    return true;
}

bool ResponderClient::isRunning() const {
    return BusService::hasOwner(BusName);
}

QDBusPendingCallWatcher* ResponderClient::call(const QString& interface, const QString& name,
                                               const QVariantList& args, int timeoutMs) {
    QDBusMessage message = QDBusMessage::createMethodCall(BusName, BusService::objectPath(), interface, name);
    message.setArguments(args);
    return new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, timeoutMs), this);
}

void ResponderClient::StartR() {
    if (m_start)
        return;
    m_start = call(BusName, QStringLiteral("StartR"), {}, StartTimeoutMs);
    connect(m_start, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        // The pointer is cleared before emitting, so a slot on startFinished can call StartR
        // again. deleteLater is used because the watcher is still inside its own signal.
        m_start = nullptr;
        watcher->deleteLater();
        const bool ok = !watcher->isError();
        Q_EMIT startFinished(ok, ok ? QString() : watcher->error().message());
        // The start attempt, whether it worked or not, can change Status, so a read follows.
        refresh();
    });
}

void ResponderClient::Quit() {
    // Nobody waits on Quit's answer; the watcher is only scheduled for deletion.
    call(BusName, QStringLiteral("Quit"), {}, ReadTimeoutMs)->deleteLater();
}

void ResponderClient::refresh() {
    if (m_read)
        return;
    // GetAll takes an interface name, and the server's interface shares the bus name.
    m_read = call(kPropertiesInterface, QStringLiteral("GetAll"), {BusName}, ReadTimeoutMs);
    connect(m_read, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* watcher) {
        m_read = nullptr;
        watcher->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *watcher;
        if (!reply.isError())
            take(reply.value());
        Q_EMIT refreshed();
    });
}

void ResponderClient::take(const QVariantMap& properties) {
    takeNumber(properties, QStringLiteral("Status"), m_status);
    takeNumber(properties, QStringLiteral("ConnStatus"), m_connStatus);
    takeNumber(properties, QStringLiteral("Percent"), m_percent);
    takeNumber(properties, QStringLiteral("CurrentFile"), m_currentFile);
    const QVariant pid = member(properties, QStringLiteral("pid"));
    // A missing or non-positive pid keeps the one taken from the bus name's owner in create.
    if (pid.isValid() && pid.toLongLong() > 0)
        m_pid = pid.toLongLong();
}

} // namespace brv
