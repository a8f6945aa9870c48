#pragma once

#include "BusService.h"
#include "StateAnnouncer.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace brv::test {

inline const QString kResponder = QStringLiteral("brv_tx_respond.command");
inline const QString kDetector = QStringLiteral("brv_tx_detect.command");
inline const QString kBubble = QStringLiteral("brv_tx_message.cmessage");

// Stand-ins for the tray program's three servers. Each one is published on a bus connection of its own, so
// calls to it travel through the bus as they do between two processes. Each announces the changes of what its
// state member returns, as the real ones do, whatever the test changes.

// A stand-in's announcer is made anew at each read, on the connection its publication holds then: a test may
// publish it again on a new one.
inline void readAnnounced(std::unique_ptr<StateAnnouncer>& announcer, const QString& busName,
                          StateAnnouncer::Values values) {
    announcer = std::make_unique<StateAnnouncer>(busName, std::move(values),
                                                 QDBusConnection(QStringLiteral("fake-") + busName));
    announcer->read();
}

class FakeResponder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_respond.command")
    Q_PROPERTY(int pid READ pid)
    Q_PROPERTY(int Status MEMBER status)
    Q_PROPERTY(int ConnStatus MEMBER connStatus)
    Q_PROPERTY(int Percent MEMBER percent)
    Q_PROPERTY(int CurrentFile MEMBER currentFile)
public:
    int pid() const { return 4242; }
    int status = 0;
    int connStatus = 1;
    int percent = 0;
    int currentFile = 0;
    int messages = 0;
    int starts = 0;
    int quits = 0;
    int stateReads = 0;
    // Where the starts are noted in the order they arrive, with the servers' others.
    QStringList* calls = nullptr;
public Q_SLOTS:
    int State(int& connStatusOut, int& percentOut, int& currentFileOut, int& messagesOut) {
        ++stateReads;
        readAnnounced(m_announcer, kResponder, [this] {
            return QVariantList{status, connStatus, percent, currentFile, messages};
        });
        connStatusOut = connStatus;
        percentOut = percent;
        currentFileOut = currentFile;
        messagesOut = messages;
        return status;
    }
    void StartR() {
        ++starts;
        if (calls)
            *calls << QStringLiteral("StartR");
    }
    void Quit() { ++quits; }

private:
    std::unique_ptr<StateAnnouncer> m_announcer;
};

class FakeDetector : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_detect.command")
    Q_PROPERTY(int PID READ PID)
    Q_PROPERTY(int CommStatus MEMBER commStatus)
public:
    int PID() const { return 4343; }
    int commStatus = -1;
    int exAlerts = 0;
    int notices = 0;
    int starts = 0;
    int quits = 0;
    int stateReads = 0;
    int takes = 0;
    QList<int> newItems;
    QList<int> folderChanges;
    QStringList* calls = nullptr;
    // StartD is answered only by releaseStart: the detector takes its time to start.
    bool holdStart = false;

    void releaseStart() {
        m_heldConnection.send(m_heldStart.createReply());
        note(QStringLiteral("StartD answered"));
    }
public Q_SLOTS:
    void StartD() {
        ++starts;
        note(QStringLiteral("StartD"));
        if (!holdStart) {
            note(QStringLiteral("StartD answered"));
            return;
        }
        setDelayedReply(true);
        m_heldStart = message();
        m_heldConnection = connection();
    }
    void Quit() { ++quits; }
    // Every answer is a new revision: the lists always come along.
    int State(uint, int& noticesOut, uint& listsRevision, QList<int>& newItemsOut,
              QList<int>& folderChangesOut) {
        ++stateReads;
        readAnnounced(m_announcer, kDetector, [this] {
            return QVariantList{exAlerts, notices, QVariant::fromValue(newItems),
                                QVariant::fromValue(folderChanges)};
        });
        noticesOut = notices;
        listsRevision = ++m_revision;
        newItemsOut = newItems;
        folderChangesOut = folderChanges;
        return exAlerts;
    }
    int TakeExAlerts() {
        ++takes;
        const int taken = exAlerts;
        exAlerts = 0;
        return taken;
    }
    QList<int> NewItems() const { return newItems; }
    void RemoveNewItem(int key) { newItems.removeOne(key); }
    QList<int> FolderChanges() const { return folderChanges; }
    void RemoveFolderChange(int key) { folderChanges.removeOne(key); }

private:
    void note(const QString& call) {
        if (calls)
            *calls << call;
    }
    QDBusMessage m_heldStart;
    QDBusConnection m_heldConnection{QString()};
    uint m_revision = 0;
    std::unique_ptr<StateAnnouncer> m_announcer;
};

class FakeBubble : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_message.cmessage")
    Q_PROPERTY(QString MessageText MEMBER messageText)
    Q_PROPERTY(QString BubbleTitle MEMBER bubbleTitle)
    Q_PROPERTY(int TimeoutMS MEMBER timeoutMs)
    Q_PROPERTY(int Status MEMBER status)
    Q_PROPERTY(int style MEMBER style)
    Q_PROPERTY(int BubbleOn MEMBER bubbleOn)
public:
    QString messageText;
    QString bubbleTitle;
    int timeoutMs = 0;
    int status = 0;
    int style = 0;
    int bubbleOn = 0;
    int shows = 0;
    int quits = 0;
    int stateReads = 0;
    // The user's answer to the bubble on screen.
    void answer(int button) {
        bubbleOn = 0;
        status = style * 10 + button;
    }
public Q_SLOTS:
    int State(int& styleOut, int& bubbleOnOut) {
        ++stateReads;
        readAnnounced(m_announcer, kBubble, [this] { return QVariantList{status, style, bubbleOn}; });
        styleOut = style;
        bubbleOnOut = bubbleOn;
        return status;
    }
    void Show() {
        ++shows;
        bubbleOn = -1;
        status = 0;
    }
    void Quit() { ++quits; }

private:
    std::unique_ptr<StateAnnouncer> m_announcer;
};

// Publishes an object under a bus name on a connection of its own for as long as it lives.
class FakePublication {
public:
    FakePublication(const QString& busName, QObject* object)
        : m_name(busName), m_connection(QStringLiteral("fake-") + busName) {
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connection);
        m_ok = bus.registerObject(BusService::objectPath(), object,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
               bus.registerService(busName);
    }
    ~FakePublication() { withdraw(); }
    FakePublication(const FakePublication&) = delete;
    FakePublication& operator=(const FakePublication&) = delete;

    bool ok() const { return m_ok; }
    // The server's process ends: its name goes.
    void withdraw() {
        if (!m_ok)
            return;
        m_ok = false;
        QDBusConnection bus(m_connection);
        bus.unregisterService(m_name);
        bus.unregisterObject(BusService::objectPath());
        QDBusConnection::disconnectFromBus(m_connection);
    }

private:
    QString m_name;
    QString m_connection;
    bool m_ok = false;
};

} // namespace brv::test
