#pragma once

#include "StateAnnouncer.h"

#include <QDBusContext>
#include <QList>
#include <QObject>

namespace brv {

class Detector;

// The detector's control object on the session bus ("brv_tx_detect.command"), driven by the tray program.
// The two lists are read and pruned through methods, since they cannot cross the process boundary as objects.
class Command : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_detect.command")
    Q_PROPERTY(int Status READ Status WRITE setStatus)
    Q_PROPERTY(int PID READ PID)
    Q_PROPERTY(int ExAlerts READ ExAlerts WRITE setExAlerts)
    Q_PROPERTY(int CommStatus READ CommStatus WRITE setCommStatus)

public:
    explicit Command(Detector& detector, QObject* parent = nullptr);

    int Status() const { return m_status; }
    void setStatus(int value) { m_status = value; }
    int PID() const;
    int ExAlerts() const;
    void setExAlerts(int value);
    int CommStatus() const { return m_commStatus; }
    void setCommStatus(int value);

public Q_SLOTS:
    // Returns when the detector is running again; an error reply says why it could not start.
    void StartD();
    void Quit();
    // ExAlerts, the notices left in the message center and both lists in one call, for the tray program's
    // tick. The lists come with their revision, and only when it is not the one the caller says it holds;
    // they are empty otherwise. StateChanged says when what it returns has changed.
    int State(uint listsSeen, int& notices, uint& listsRevision, QList<int>& newItems,
              QList<int>& folderChanges);
    // The alerts raised so far, cleared in the same call so none is lost between a read and a clear.
    int TakeExAlerts();
    QList<int> NewItems() const;
    void RemoveNewItem(int key);
    QList<int> FolderChanges() const;
    void RemoveFolderChange(int key);
    // A program has kept an entry in the outbox or let go of one: the detector looks at the outbox soon.
    void OutboxChanged();
    // A wizard ended without its channel and gave the folder's rows back: their changes go soon.
    void RowsReturned();

private:
    Detector& m_detector;
    int m_status = 0;
    int m_commStatus = 0;
    // The lists as a State call last saw them, and their revision; 0 is never one, so a caller that holds
    // nothing always gets them.
    QList<int> m_newItemsSeen;
    QList<int> m_folderChangesSeen;
    uint m_listsRevision = 1;
    StateAnnouncer m_announcer;
};

} // namespace brv
