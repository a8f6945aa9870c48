#pragma once

#include "StateAnnouncer.h"

#include <QObject>
#include <QString>

namespace brv {

class BubbleProcess;
class DbConnection;

// The bubble's object on the session bus ("brv_tx_message.cmessage"), driven by the tray program: it sets
// the texts, time-out and style, sets Status to 0 and calls Show, then reads BubbleOn and Status when the
// object announces that they changed.
// Texts, time-out and style belong to the object; Status, BubbleOn and the window belong to the process.
class cMessage : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_message.cmessage")
    Q_PROPERTY(QString MessageText READ MessageText WRITE setMessageText)
    Q_PROPERTY(QString BubbleTitle READ BubbleTitle WRITE setBubbleTitle)
    Q_PROPERTY(int TimeoutMS READ TimeoutMS WRITE setTimeoutMS)
    Q_PROPERTY(int PID READ PID WRITE setPID)
    Q_PROPERTY(int Status READ Status WRITE setStatus)
    Q_PROPERTY(int style READ style WRITE setStyle)
    // -1 (every bit set) while a bubble is on screen, else 0: the tray tests it with a bitwise Not.
    Q_PROPERTY(int BubbleOn READ BubbleOn)

public:
    // Registers the process in the process registry when a database is given (not owned; may be null).
    cMessage(BubbleProcess& process, DbConnection* db, QObject* parent = nullptr);
    ~cMessage() override;

    QString MessageText() const { return m_messageText; }
    void setMessageText(const QString& value) { m_messageText = value; }
    QString BubbleTitle() const { return m_bubbleTitle; }
    void setBubbleTitle(const QString& value) { m_bubbleTitle = value; }
    int TimeoutMS() const { return m_timeoutMs; }
    void setTimeoutMS(int value) { m_timeoutMs = value; }
    int PID() const { return m_pid; }
    void setPID(int value) { m_pid = value; }
    int Status() const;
    void setStatus(int value);
    int style() const { return m_style; }
    void setStyle(int value) { m_style = value; }
    int BubbleOn() const;

public Q_SLOTS:
    // Status, style and BubbleOn in one call, for the tray program's tick. StateChanged says when what it
    // returns has changed.
    int State(int& style, int& bubbleOn);
    // Closes a bubble on screen without an answer; the program ends after it.
    void Quit();
    void Show();

signals:
    void quitRequested();

private:
    BubbleProcess& m_process;
    DbConnection* m_db;
    QString m_messageText;
    QString m_bubbleTitle;
    int m_timeoutMs = 0;
    int m_pid = 0;
    int m_style = 0;
    StateAnnouncer m_announcer;
};

} // namespace brv
