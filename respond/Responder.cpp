#include "Responder.h"

#include "KeylessElements.h"
#include "ProcessControl.h"
#include "ProgramFolder.h"
#include "Registry.h"
#include "ScopedFlag.h"
#include "StoredMarks.h"
#include "cConnect.h"
#include "cRequestList.h"
#include "cUploaderList.h"
#include "store/BRV_Tx_PID.h"
#include "store/DbConnection.h"
#include "store/ProgramContext.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

namespace brv {

namespace {

constexpr int kDefaultPollInterval = 1000;
constexpr int kDefaultThumbSize = 75;
constexpr std::chrono::seconds kSessionFreeWait{30};
constexpr int kSessionFreePauseMs = 100;
// A stopping responder closes its session even with a service that no longer answers, but does not wait long.
constexpr std::chrono::seconds kStopCloseTime{5};
// Where each session serves a request or two, the waiting marks take this many openings in a row at most,
// then the poll has its turn: a poll goes at least every third opening, whatever waits.
constexpr int kMarkOpeningsBeforePoll = 2;

QString textSetting(const QString& name) {
    return ReadSetting(RegRoot::LocalMachine, name, QString()).toString().trimmed();
}

} // namespace

Responder::Responder(QObject* parent) : QObject(parent) {
    connect(&m_tmrCheck, &QTimer::timeout, this, &Responder::tick);
}

Responder::~Responder() = default;

qint64 Responder::PID() const {
    return QCoreApplication::applicationPid();
}

DbConnection& Responder::db() {
    return *m_context->Conn;
}

void Responder::requestStart(StartDone done) {
    m_startWaiters.push_back(std::move(done));
    if (m_startPending)
        return;
    m_startPending = true;
    m_operations.run([this] {
        QString error;
        const bool started = StartResponder(&error);
        // Starts asked for while this one ran are answered by it.
        m_startPending = false;
        for (const StartDone& waiter : std::exchange(m_startWaiters, {}))
            waiter(started, error);
    });
}

bool Responder::StartResponder(QString* error) {
    if (!OpenProgramState(error))
        return false;
    LoadResponderSettings();
    m_identity = LoadClientIdentity();
    m_conn->ClientGUID = m_identity.ClientGUID;
    m_conn->ClientMachineName = m_identity.ClientMachineName;
    m_conn->GetLoginInfo(db());
    m_conn->InitSession();
    m_connStatus = m_conn->Status;
    m_tmrCheck.start(m_conn->Interval);
    RegisterPID(db(), PID());
    return true;
}

// The database, the session wrapper and the lists are made once and kept by later starts.
bool Responder::OpenProgramState(QString* error) {
    if (m_context)
        return true;
    QString reason;
    m_context = ProgramContext::Start(ProgramContext::DebugReading::Boolean, reason);
    if (!m_context) {
        if (error)
            *error = QStringLiteral("The shared database cannot be opened: %1").arg(reason);
        return false;
    }
    m_marks = std::make_unique<StoredMarks>(db());
    m_conn = std::make_unique<cConnect>(cConnect::Style::Responder());
    m_conn->setMarkQueue(*m_marks);
    m_uploads = std::make_unique<cUploaderList>(db(), *m_conn);
    m_requests = std::make_unique<cRequestList>(*m_uploads);
    // What transmitters left untold while no responder listed them waits with the marks an earlier
    // responder left, for the first session.
    m_uploads->TellLeftFailures();
    return true;
}

void Responder::LoadResponderSettings() {
    m_conn->GatewayURL = textSetting(QStringLiteral("URL"));
    m_pollUrl = textSetting(QStringLiteral("PollURL"));
    m_conn->Comm.PollURL = m_pollUrl;
    m_uploads->setUploadUrl(textSetting(QStringLiteral("UploadURL")));
    m_conn->Interval =
        NumberSetting(RegRoot::LocalMachine, QStringLiteral("PollInterval"), kDefaultPollInterval);
    m_conn->DebugMode = m_context->DebugMode;
    m_thumbSize = NumberSetting(RegRoot::LocalMachine, QStringLiteral("ThumbSize"), kDefaultThumbSize);
}

void Responder::Quit() {
    // Whatever waits for the service now gives up, so a service that stalls does not hold the quit up.
    if (m_conn)
        m_conn->Cancel();
    m_operations.run([this] {
        m_quit = true;
        // A responder that never started still stops at the next tick.
        if (!m_tmrCheck.isActive())
            m_tmrCheck.start(0);
    });
}

void Responder::tick() {
    // A wait inside a poll lets the timer run; the poll that is running does the work.
    if (isBusy())
        return;
    Check();
}

void Responder::Check() {
    const OperationQueue::Scope busy(m_operations);
    m_tmrCheck.stop();
    if (m_quit) {
        StopResponder();
        return;
    }
    if (!m_conn)
        return;
    poll();
    m_tmrCheck.start(m_conn->Interval);
}

void Responder::poll() {
    {
        const ScopedFlag inUse(m_conn->InUse);
        if (m_uploads->Sending()) {
            m_status = 1;
            m_percent = m_uploads->PriorityPercent();
            m_currentFile = m_uploads->UploadingFileKey;
        } else {
            m_status = m_percent = m_currentFile = 0;
        }
        // The marks no session took yet go first, in their order, before the poll brings new ones, when it is
        // their turn at the openings.
        if (m_conn->WaitingMarks() > 0 && m_markOpenings < kMarkOpeningsBeforePoll) {
            const quint64 openings = m_conn->Openings();
            m_conn->SendWaitingMarks();
            if (m_conn->Openings() != openings)
                ++m_markOpenings;
        }
        cTxComm& comm = m_conn->Comm;
        // A refused poll brought no reply of its own: the last one's requests have run already.
        if (m_conn->Check()) {
            if (!comm.Response.Errors.isEmpty()) {
                m_conn->Status = SessionError;
            } else {
                m_conn->Status = SessionOpen;
                m_markOpenings = 0;
                if (comm.Response.Elements.isEmpty())
                    countIdlePoll();
                else
                    runRequests();
            }
            // Let go once used: a large reply would otherwise still be held while the next one comes in.
            comm.Response = cResponse();
        }
    }
    m_connStatus = m_conn->Status;
}

void Responder::runRequests() {
    // The marks sent while the requests run replace the client's last reply.
    const QList<cReponseElement> elements = m_conn->Comm.Response.Elements;
    KeylessElements keyless;
    for (const cReponseElement& element : elements) {
        if (element.IsError)
            continue;
        // Without a key there is nothing to answer the service with; it is never run as request 0. A type
        // outside the table, 0 included, is the dispatch's to refuse.
        if (element.Key <= 0) {
            keyless.add(element);
            continue;
        }
        if (cRequest* request =
                m_requests->Add(element.Key, element.rType, QDateTime::currentDateTime(), element.Value))
            request->Run(*this);
    }
    // One record a poll: a reply of thousands of such elements must not hold the bus while each is written.
    if (keyless.count() > 0)
        m_conn->AddError(CommErrReply, keyless.description());
}

void Responder::countIdlePoll() {
    if (m_uploads->Sending()) {
        m_idleTime = 0;
        return;
    }
    m_idleTime += m_conn->Interval;
    if (m_idleTime >= m_idleLimit) {
        DoTACheck();
        m_idleTime = 0;
    }
}

// The probe is neither registered nor supervised: it ends by itself.
void Responder::DoTACheck() {
    ProcessControl::StartProgram(ProgramFolder::path() + QLatin1Char('/') + kTransmitterProgram,
                                 {QStringLiteral("/CHECK")});
}

void Responder::ResetUploadDisplay() {
    m_percent = 0;
    m_status = 0;
}

void Responder::StopResponder() {
    m_tmrCheck.stop();
    if (m_uploads)
        m_uploads->Shutdown();
    // Only a session that was opened is closed: the service has nothing to close otherwise.
    if (m_conn && m_conn->SessionKey != 0) {
        if (m_conn->Status == SessionOpen) {
            const QDeadlineTimer deadline(kSessionFreeWait);
            while (m_conn->InUse && !deadline.hasExpired()) {
                QEventLoop loop;
                QTimer::singleShot(kSessionFreePauseMs, &loop, &QEventLoop::quit);
                loop.exec();
            }
        }
        m_conn->Comm.setTimeLimit(kStopCloseTime);
        // What still waits (the uploads' dead marks among it) goes in the session held; what it does not take
        // is kept for the next responder.
        m_conn->SendWaitingMarks();
        m_conn->CloseSession();
        m_connStatus = m_conn->Status;
    }
    if (m_context)
        UnregisterPID(db(), PID());
    m_requests.reset();
    m_uploads.reset();
    m_conn.reset();
    m_marks.reset();
    m_context.reset();
    Q_EMIT stopped();
}

} // namespace brv
