/*
 * Exposes the detector on the session bus. Most properties and slots forward to Detector, while
 * Status and CommStatus are also kept here for reading back. StartD may answer through a delayed
 * reply. State keeps a revision so the tray program fetches the lists only after they change.
 */
#include "Command.h"

#include "Detector.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace brv {

// The announcer's callback gathers the alerts, notices and both lists, the same values State hands
// out.
Command::Command(Detector& detector, QObject* parent)
    : QObject(parent), m_detector(detector), m_announcer(QStringLiteral("brv_tx_detect.command"), [this] {
          return QVariantList{m_detector.ExAlerts(), m_detector.NoticesStored(),
                              QVariant::fromValue(m_detector.NewItems()),
                              QVariant::fromValue(m_detector.FolderChanges())};
      }) {}

int Command::PID() const {
    return int(m_detector.PID());
}

int Command::ExAlerts() const {
    return m_detector.ExAlerts();
}

void Command::setExAlerts(int value) {
    m_detector.setExAlerts(value);
}

// Kept here for the property's read and passed on, so the detector pauses or resumes with it.
void Command::setCommStatus(int value) {
    m_commStatus = value;
    m_detector.setCommStatus(value);
}

void Command::StartD() {
    // The start runs first; a reply, success or an error with its reason, goes only to a real bus
    // call.
    const auto start = [this](const QDBusMessage& call) {
        QString error;
        const bool started = m_detector.StartD(&error);
        // A local call passes a default message, whose type is InvalidMessage, so nothing is sent.
        if (call.type() == QDBusMessage::InvalidMessage)
            return;
        QDBusConnection::sessionBus().send(started ? call.createReply()
                                                   : call.createErrorReply(QDBusError::Failed, error));
    };
    if (!calledFromDBus()) {
        start(QDBusMessage());
        return;
    }
    // A start that arrives while a tick or another start waits for the service runs once that one is done, so
    // nothing acts on objects the start replaces; the caller gets its answer then.
    setDelayedReply(true);
    // The call is captured now, as the bus context gives it only while this slot runs.
    m_detector.whenIdle([start, call = message()] { start(call); });
}

void Command::Quit() {
    m_detector.Quit();
}

int Command::State(uint listsSeen, int& notices, uint& listsRevision, QList<int>& newItems,
                   QList<int>& folderChanges) {
    m_announcer.read();
    notices = m_detector.NoticesStored();
    const QList<int> items = m_detector.NewItems();
    const QList<int> folders = m_detector.FolderChanges();
    // Any change from the last seen lists moves the revision on; after 4294967295 it wraps to 0
    // and becomes 1.
    if (items != m_newItemsSeen || folders != m_folderChangesSeen) {
        m_newItemsSeen = items;
        m_folderChangesSeen = folders;
        ++m_listsRevision;
        if (m_listsRevision == 0)
            m_listsRevision = 1;
    }
    listsRevision = m_listsRevision;
    // A caller holding revision 3 while it is still 3 gets its list arguments back untouched.
    if (listsSeen != m_listsRevision) {
        newItems = items;
        folderChanges = folders;
    }
    return m_detector.ExAlerts();
}

int Command::TakeExAlerts() {
    const int alerts = m_detector.ExAlerts();
    m_detector.setExAlerts(0);
    return alerts;
}

QList<int> Command::NewItems() const {
    return m_detector.NewItems();
}

void Command::RemoveNewItem(int key) {
    m_detector.RemoveNewItem(key);
}

QList<int> Command::FolderChanges() const {
    return m_detector.FolderChanges();
}

void Command::RemoveFolderChange(int key) {
    m_detector.RemoveFolderChange(key);
}

void Command::OutboxChanged() {
    m_detector.OutboxChanged();
}

void Command::RowsReturned() {
    m_detector.RowsReturned();
}

} // namespace brv
