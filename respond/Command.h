#pragma once

#include "StateAnnouncer.h"

#include <QDBusContext>
#include <QObject>

namespace brv {

class Responder;

// The responder's control object on the session bus ("brv_tx_respond.command"), driven by the tray program.
// The read-only values answer at once from what the last poll left.
class Command : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "brv_tx_respond.command")
    Q_PROPERTY(int pid READ pid)
    Q_PROPERTY(int Status READ Status)
    Q_PROPERTY(int ConnStatus READ ConnStatus)
    Q_PROPERTY(int Percent READ Percent)
    Q_PROPERTY(int CurrentFile READ CurrentFile)
    Q_PROPERTY(int Messages READ Messages)

public:
    explicit Command(Responder& responder, QObject* parent = nullptr);

    int pid() const;
    int Status() const;
    int ConnStatus() const;
    int Percent() const;
    int CurrentFile() const;
    // How many messages this process has stored so far.
    int Messages() const;

public Q_SLOTS:
    // Status, ConnStatus, Percent, CurrentFile and Messages in one call, for the tray program's tick.
    // StateChanged says when what it returns has changed.
    int State(int& connStatus, int& percent, int& currentFile, int& messages);
    // Returns when the responder has (re)started, session included; an error reply says why it could not.
    void StartR();
    void Quit();

private:
    Responder& m_responder;
    StateAnnouncer m_announcer;
};

} // namespace brv
