/*
 * Exposes the responder's state and controls on the session bus, with each read-only value
 * forwarded from Responder. The announcer is built with a callback that gathers the five tray
 * values in the order State returns them.
 */
#include "Command.h"

#include "Responder.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace brv {

Command::Command(Responder& responder, QObject* parent)
    : QObject(parent), m_responder(responder), m_announcer(QStringLiteral("brv_tx_respond.command"), [this] {
          return QVariantList{Status(), ConnStatus(), Percent(), CurrentFile(), Messages()};
      }) {}

int Command::pid() const {
    return int(m_responder.PID());
}

int Command::Status() const {
    return m_responder.Status();
}

int Command::ConnStatus() const {
    return m_responder.ConnStatus();
}

int Command::Percent() const {
    return m_responder.Percent();
}

int Command::CurrentFile() const {
    return m_responder.CurrentFile();
}

int Command::Messages() const {
    return m_responder.MessagesStored();
}

// The announcer is read first, then the same five values it publishes are gathered.
int Command::State(int& connStatus, int& percent, int& currentFile, int& messages) {
    m_announcer.read();
    connStatus = ConnStatus();
    percent = Percent();
    currentFile = CurrentFile();
    messages = Messages();
    return Status();
}

void Command::StartR() {
    if (!calledFromDBus()) {
        m_responder.requestStart([](bool, const QString&) {});
        return;
    }
    // The start waits for the service; the bus stays free meanwhile and the caller gets its answer then.
    setDelayedReply(true);
    m_responder.requestStart([call = message()](bool started, const QString& error) {
        QDBusConnection::sessionBus().send(started ? call.createReply()
                                                   : call.createErrorReply(QDBusError::Failed, error));
    });
}

void Command::Quit() {
    m_responder.Quit();
}

} // namespace brv
