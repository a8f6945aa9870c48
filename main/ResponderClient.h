#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusPendingCallWatcher;

namespace brv {

// The tray program's side of the request responder, a server on the session bus ("brv_tx_respond.command").
// Nothing here blocks for long: StartR, which returns only once the responder's session is open (up to the
// service's 120 s), and every read of its state are asynchronous calls; a read that has not been answered in
// time keeps the last values. Member names are matched without regard to case, as the server's members are.
class ResponderClient : public QObject {
    Q_OBJECT
public:
    static inline const QString BusName = QStringLiteral("brv_tx_respond.command");
    static constexpr int StartTimeoutMs = 150'000;
    static constexpr int ReadTimeoutMs = 400;

    explicit ResponderClient(QObject* parent = nullptr);

    // Starts the responder program from the program folder unless its name has an owner, waits for the name
    // and reads the server's process id. False when the name has no owner in time.
    bool create(int timeoutMs);
    bool isRunning() const;

    // Asks the responder to (re)start; startFinished tells how it went. A call while one runs is skipped.
    void StartR();
    bool isStarting() const { return m_start != nullptr; }
    // Tells the responder to end at its next poll; returns at once.
    void Quit();
    // Reads Status, ConnStatus, Percent and CurrentFile in one call; refreshed follows the answer. A call
    // while one is pending is skipped.
    void refresh();

    qint64 pid() const { return m_pid; }
    int Status() const { return m_status; }
    int ConnStatus() const { return m_connStatus; }
    int Percent() const { return m_percent; }
    int CurrentFile() const { return m_currentFile; }

Q_SIGNALS:
    void startFinished(bool ok, const QString& error);
    void refreshed();

private:
    QDBusPendingCallWatcher* call(const QString& interface, const QString& member, const QVariantList& args,
                                  int timeoutMs);
    void take(const QVariantMap& properties);

    QDBusPendingCallWatcher* m_start = nullptr;
    QDBusPendingCallWatcher* m_read = nullptr;
    qint64 m_pid = 0;
    int m_status = 0;
    int m_connStatus = 0;
    int m_percent = 0;
    int m_currentFile = 0;
};

} // namespace brv
