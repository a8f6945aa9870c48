#include "ServerClient.h"

#include "BusService.h"
#include "Standard_Functions.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QTimer>

namespace brv {

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kListRead = QStringLiteral("list:");

QList<int> toKeys(const QVariant& answer) {
    QList<int> keys;
    if (answer.canConvert<QDBusArgument>()) {
        const auto argument = answer.value<QDBusArgument>();
        argument >> keys;
        return keys;
    }
    for (const QVariant& key : answer.toList())
        keys << key.toInt();
    return keys;
}

} // namespace

ServerClient::ServerClient(const QString& busName, const QString& programPath, QObject* parent)
    : QObject(parent), m_busName(busName), m_programPath(programPath),
      m_watcher(new QDBusServiceWatcher(busName, QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForOwnerChange, this)),
      m_launchDeadline(new QTimer(this)) {
    m_launchDeadline->setSingleShot(true);
    connect(m_launchDeadline, &QTimer::timeout, this, [this] {
        if (m_state == State::Starting)
            setState(State::Absent);
    });
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                newOwner.isEmpty() ? nameGone() : nameAppeared();
            });
    if (BusService::hasOwner(busName))
        nameAppeared();
}

void ServerClient::setState(State state) {
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void ServerClient::nameAppeared() {
    m_launchDeadline->stop();
    m_pid = BusService::ownerPid(m_busName);
    invalidate();
    setState(State::Ready);
}

void ServerClient::nameGone() {
    m_pid = 0;
    setState(State::Absent);
}

void ServerClient::ensureRunning() {
    if (m_state != State::Absent)
        return;
    if (BusService::hasOwner(m_busName)) {
        nameAppeared();
        return;
    }
    if (!FileExists(m_programPath) || !QProcess::startDetached(m_programPath, {}))
        return;
    setState(State::Starting);
    m_launchDeadline->start(LaunchTimeoutMs);
}

QVariant ServerClient::value(const QString& name) const {
    return m_values.value(name.toLower());
}

void ServerClient::refresh() {
    if (m_state != State::Ready)
        return;
    readProperties();
    for (const QString& member : m_listMembers)
        readList(member);
}

void ServerClient::readProperties() {
    if (m_reads.contains(kProperties))
        return;
    QDBusMessage message = QDBusMessage::createMethodCall(m_busName, BusService::objectPath(), kProperties,
                                                          QStringLiteral("GetAll"));
    message.setArguments({m_busName});
    auto* read =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, CallTimeoutMs), this);
    m_reads.insert(kProperties, read);
    connect(read, &QDBusPendingCallWatcher::finished, this, [this, generation = m_generation](auto* watcher) {
        m_reads.remove(kProperties);
        watcher->deleteLater();
        const QDBusPendingReply<QVariantMap> reply = *watcher;
        if (!reply.isError() && generation == m_generation) {
            const QVariantMap properties = reply.value();
            for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                m_values.insert(it.key().toLower(), it.value());
            m_freshGeneration = generation;
        }
        Q_EMIT refreshed();
    });
}

void ServerClient::readList(const QString& member) {
    const QString slot = kListRead + member.toLower();
    if (m_reads.contains(slot))
        return;
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_busName, BusService::objectPath(), m_busName, member);
    auto* read =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, CallTimeoutMs), this);
    m_reads.insert(slot, read);
    connect(read, &QDBusPendingCallWatcher::finished, this,
            [this, slot, member, generation = m_generation](QDBusPendingCallWatcher* watcher) {
                m_reads.remove(slot);
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                    generation == m_generation)
                    m_lists.insert(member.toLower(), toKeys(reply.arguments().first()));
            });
}

void ServerClient::setValue(const QString& name, const QVariant& value) {
    m_values.insert(name.toLower(), value);
    invoke(kProperties + QStringLiteral(".Set"), {m_busName, name, QVariant::fromValue(QDBusVariant(value))},
           CallTimeoutMs);
}

void ServerClient::invoke(const QString& member, const QVariantList& args, int timeoutMs, Done done,
                          bool changesState) {
    if (changesState)
        invalidate();
    // "interface.member" calls a member of another interface; a plain name one of the server's own.
    const qsizetype dot = member.lastIndexOf(QLatin1Char('.'));
    const QString interface = dot < 0 ? m_busName : member.left(dot);
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_busName, BusService::objectPath(), interface, member.mid(dot + 1));
    message.setArguments(args);
    auto* call =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, timeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [done](QDBusPendingCallWatcher* watcher) {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (done)
            done(reply.type() == QDBusMessage::ReplyMessage, reply);
    });
}

void ServerClient::dropFromList(const QString& member, int key) {
    auto it = m_lists.find(member.toLower());
    if (it != m_lists.end())
        it->removeOne(key);
}

} // namespace brv
