/*
 * Keeps this side's copy of one component server's state. A service watcher turns owner changes of
 * the bus name into nameAppeared and nameGone, which move the Absent/Starting/Ready state.
 * ensureRunning launches the program detached, and the state drops back to Absent if the name does
 * not appear before the launch deadline. refresh sends one call of the configured state member,
 * and takeState copies the answer's values into lower-cased hashes, adding the lists when the
 * server's revision differs. A generation counter, raised by invalidate on each state-changing
 * call, tags every read so answers to reads sent before a change are discarded.
 */
#include "ServerClient.h"

#include "BusService.h"
#include "Standard_Functions.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QProcess>
#include <QTimer>

namespace brv {

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// The list arrives either still as a D-Bus argument holding an int array or already as a variant
// list; both end as ints, and items that are not numbers become 0.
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
    // Only a launch still waiting falls back; nameAppeared stops the timer and sets Ready.
    connect(m_launchDeadline, &QTimer::timeout, this, [this] {
        if (m_state == State::Starting)
            setState(State::Absent);
    });
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // An empty new owner means the name was released, for example because the server
                // ended.
                newOwner.isEmpty() ? nameGone() : nameAppeared();
            });
    // The watcher reports only changes, so a server already running when this object is made is
    // taken up here.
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
    // A new process counts its revisions afresh.
    m_listsRevision = 0;
    // Answers to reads sent to an earlier owner must not land in the new state.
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
    // A missing file or a failed start leaves the state Absent, so the next ensureRunning tries
    // again.
    if (!FileExists(m_programPath) || !QProcess::startDetached(m_programPath, {}))
        return;
    setState(State::Starting);
    m_launchDeadline->start(LaunchTimeoutMs);
}

QVariant ServerClient::value(const QString& name) const {
    return m_values.value(name.toLower());
}

void ServerClient::setStateRead(const QString& member, const QStringList& values, const QStringList& lists) {
    m_stateMember = member;
    m_valueNames = values;
    m_listNames = lists;
}

void ServerClient::setChangeSignal(const QString& signal) {
    m_changeSubscribed = QDBusConnection::sessionBus().connect(m_busName, BusService::objectPath(), m_busName,
                                                               signal, this, SLOT(changeAnnounced()));
}

void ServerClient::refresh() {
    if (m_state != State::Ready || m_reading || m_stateMember.isEmpty())
        return;
    // The call is skipped only when all three hold: a fresh read, a subscribed change signal, and
    // no announcement since. Without the subscription every refresh reads.
    if (isFresh() && m_changeSubscribed && !m_changeAnnounced)
        return;
    // A change announced from here on may have come after the answer to this read was made.
    m_changeAnnounced = false;
    QDBusMessage message =
        QDBusMessage::createMethodCall(m_busName, BusService::objectPath(), m_busName, m_stateMember);
    // Captured so takeState compares with the revision actually sent, even if dropFromList resets
    // m_listsRevision meanwhile.
    const quint32 revisionSent = m_listsRevision;
    if (!m_listNames.isEmpty())
        message.setArguments({revisionSent});
    m_reading = true;
    auto* read =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message, CallTimeoutMs), this);
    connect(read, &QDBusPendingCallWatcher::finished, this,
            [this, revisionSent, generation = m_generation](QDBusPendingCallWatcher* watcher) {
                m_reading = false;
                watcher->deleteLater();
                const QDBusMessage reply = watcher->reply();
                if (reply.type() == QDBusMessage::ReplyMessage && generation == m_generation)
                    takeState(reply.arguments(), revisionSent);
                Q_EMIT refreshed();
            });
}

void ServerClient::takeState(const QList<QVariant>& answer, quint32 revisionSent) {
    const qsizetype values = m_valueNames.size();
    // Layout: the values, then, with lists, one revision and one item per list. For example, 3
    // values and 2 lists need at least 6 arguments; a shorter answer is ignored whole.
    if (answer.size() < values + (m_listNames.isEmpty() ? 0 : 1 + m_listNames.size()))
        return;
    for (qsizetype i = 0; i < values; ++i)
        m_values.insert(m_valueNames[i].toLower(), answer[i]);
    if (!m_listNames.isEmpty()) {
        const quint32 revision = answer[values].toUInt();
        // An equal revision means the server sent empty lists because this side is current. For
        // example, sent 7 and answered 7 keeps the lists; answered 8 replaces them and holds 8.
        if (revision != revisionSent) {
            for (qsizetype i = 0; i < m_listNames.size(); ++i)
                m_lists.insert(m_listNames[i].toLower(), toKeys(answer[values + 1 + i]));
            m_listsRevision = revision;
        }
    }
    // takeState runs only when the generations matched, so this marks the current generation
    // fresh.
    m_freshGeneration = m_generation;
}

void ServerClient::setValue(const QString& name, const QVariant& value) {
    m_values.insert(name.toLower(), value);
    // invoke's default changesState invalidates, so a read already under way cannot put the older
    // value back.
    invoke(kProperties + QStringLiteral(".Set"), {m_busName, name, QVariant::fromValue(QDBusVariant(value))},
           CallTimeoutMs);
}

void ServerClient::invoke(const QString& member, const QVariantList& args, int timeoutMs, Done done,
                          bool changesState) {
    if (changesState)
        invalidate();
    // "interface.member" calls a member of another interface; a plain name one of the server's own.
    const qsizetype dot = member.lastIndexOf(QLatin1Char('.'));
    // For example "org.freedesktop.DBus.Properties.Set" gives that interface and member "Set". For
    // "Quit", dot is -1, so mid(0) keeps the whole name and the interface is the bus name.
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
    // The key is looked up lower-cased, as takeState stored it. removeOne takes out only the first
    // match.
    auto it = m_lists.find(member.toLower());
    if (it != m_lists.end())
        it->removeOne(key);
    // Should the removal not reach the server, its unchanged revision must not keep the key hidden here.
    m_listsRevision = 0;
}

} // namespace brv
