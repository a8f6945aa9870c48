#pragma once

#include "BRV_Tx_ID_Common.h"
#include "OperationQueue.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace brv {

class DbConnection;
class ProgramContext;
class StoredMarks;
class cConnect;
class cRequestList;
class cUploaderList;

// The request responder: keeps its own service session, polls the service for its requests on the poll
// tick, runs each request as it arrives, supervises the transmitters of running uploads and publishes their
// progress. After a minute of empty polls without uploads it starts the transmitter's probe for the next
// upload.
//
// Starts, polls and quits run one at a time (an OperationQueue): what arrives while one waits for the service
// runs after it, and a start asked for while another is pending joins that one.
class Responder : public QObject {
    Q_OBJECT
public:
    using StartDone = std::function<void(bool started, const QString& error)>;

    static constexpr int DefaultIdleLimit = 60'000;

    explicit Responder(QObject* parent = nullptr);
    ~Responder() override;

    // (Re)starts: client identity, account, a new session, the poll tick, the process registry. Runs when
    // nothing else runs; a start asked for while one is pending is answered with that one's outcome.
    void requestStart(StartDone done);
    // The next poll tick stops the responder: it ends the uploads, closes the session and emits stopped().
    void Quit();

    // The values the tray program reads, as the last poll left them.
    qint32 Status() const { return m_status; }
    qint32 ConnStatus() const { return m_connStatus; }
    qint32 Percent() const { return m_percent; }
    qint32 CurrentFile() const { return m_currentFile; }
    // How many of the service's messages this responder has stored: the tray program counts the unread ones
    // again only when this moves.
    qint32 MessagesStored() const { return m_messagesStored; }
    void MessageStored() { ++m_messagesStored; }
    qint64 PID() const;

    // One poll: the tick's work, also called by tests.
    void Check();
    bool isBusy() const { return m_operations.isBusy(); }
    // Milliseconds of empty polls before the probe for the next upload starts (60000).
    void setIdleLimit(int milliseconds) { m_idleLimit = milliseconds; }

    // What the requests and the upload manager work with; valid after the first successful start.
    DbConnection& db();
    cConnect& session() { return *m_conn; }
    ProgramContext& context() { return *m_context; }
    cUploaderList& uploaders() { return *m_uploads; }
    const ClientIdentity& identity() const { return m_identity; }
    const QString& pollUrl() const { return m_pollUrl; }
    int thumbSize() const { return m_thumbSize; }
    // Request 12: the upload display reads 0 until the next poll recomputes it.
    void ResetUploadDisplay();

Q_SIGNALS:
    void stopped();

private:
    bool StartResponder(QString* error);
    bool OpenProgramState(QString* error);
    void LoadResponderSettings();
    void tick();
    void poll();
    void runRequests();
    void countIdlePoll();
    void DoTACheck();
    void StopResponder();

    std::unique_ptr<ProgramContext> m_context;
    // The marks that wait for a session, which the session wrapper sends.
    std::unique_ptr<StoredMarks> m_marks;
    std::unique_ptr<cConnect> m_conn;
    std::unique_ptr<cUploaderList> m_uploads;
    std::unique_ptr<cRequestList> m_requests;
    ClientIdentity m_identity;
    QString m_pollUrl;
    int m_thumbSize = 75;

    qint32 m_status = 0;
    qint32 m_connStatus = 0;
    qint32 m_percent = 0;
    qint32 m_currentFile = 0;
    qint32 m_messagesStored = 0;
    int m_idleTime = 0;
    int m_idleLimit = DefaultIdleLimit;
    // The openings the waiting marks took since the last poll the service answered.
    int m_markOpenings = 0;
    bool m_quit = false;

    OperationQueue m_operations;
    bool m_startPending = false;
    std::vector<StartDone> m_startWaiters;
    QTimer m_tmrCheck;
};

} // namespace brv
