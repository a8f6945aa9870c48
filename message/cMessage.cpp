/*
 * Exposes the bubble on the bus: the texts, time-out and style stay in this object, while Status
 * and BubbleOn are read from and written to the shared BubbleProcess, and Show hands the stored
 * values to it.
 */
#include "cMessage.h"

#include "BubbleProcess.h"
#include "store/BRV_Tx_PID.h"

#include <QCoreApplication>

namespace brv {

cMessage::cMessage(BubbleProcess& process, DbConnection* db, QObject* parent)
    : QObject(parent), m_process(process), m_db(db), m_pid(int(QCoreApplication::applicationPid())),
      m_announcer(QStringLiteral("brv_tx_message.cmessage"), [this] {
          // The announcer watches these three values, which are the same ones State returns.
          return QVariantList{Status(), m_style, BubbleOn()};
      }) {
    if (m_db)
        RegisterPID(*m_db, m_pid);
}

cMessage::~cMessage() {
    if (m_db)
        UnregisterPID(*m_db, m_pid);
}

int cMessage::Status() const {
    return m_process.status();
}

void cMessage::setStatus(int value) {
    m_process.setStatus(value);
}

int cMessage::BubbleOn() const {
    return m_process.bubbleOn() ? -1 : 0;
}

int cMessage::State(int& style, int& bubbleOn) {
    m_announcer.read();
    style = m_style;
    bubbleOn = BubbleOn();
    return Status();
}

void cMessage::Quit() {
    m_process.quit();
    // The bubble is closed first, so a window still on screen is hidden before the program is
    // asked to end.
    emit quitRequested();
}

void cMessage::Show() {
    m_process.show(m_bubbleTitle, m_messageText, m_timeoutMs, m_style);
}

} // namespace brv
