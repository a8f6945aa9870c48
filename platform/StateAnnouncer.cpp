/*
 * Compares a state member's values on every event-loop wake and sleep, and sends StateChanged at
 * most once per read.
 */
#include "StateAnnouncer.h"

#include "BusService.h"

#include <QAbstractEventDispatcher>
#include <QDBusMessage>

namespace brv {

StateAnnouncer::StateAnnouncer(const QString& interface, Values values, const QDBusConnection& connection,
                               QObject* parent)
    : QObject(parent), m_interface(interface), m_values(std::move(values)), m_connection(connection) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    // A thread without an event dispatcher gets no look calls, so nothing is ever announced.
    if (!dispatcher)
        return;
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &StateAnnouncer::look);
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, &StateAnnouncer::look);
}

void StateAnnouncer::read() {
    m_answered = m_values();
    m_quiet = false;
}

void StateAnnouncer::look() {
    // For example, after read answers [1] and the state turns to [2], the next wake sends the
    // signal; a later turn to [3] stays unannounced until read runs again.
    if (m_quiet || m_values() == m_answered)
        return;
    m_quiet = true;
    m_connection.send(QDBusMessage::createSignal(BusService::objectPath(), m_interface, signalName()));
}

} // namespace brv
