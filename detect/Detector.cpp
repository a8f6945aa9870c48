#include "Detector.h"

#include "BRV_Tx_ID_Common.h"
#include "ChangeRecorder.h"
#include "FileChangeNotification.h"
#include "FolderSnapshot.h"
#include "KeptRefusals.h"
#include "Registry.h"
#include "ScopedFlag.h"
#include "Standard_Functions.h"
#include "cConnect.h"
#include "cFolderChanges.h"
#include "cNewItems.h"
#include "index/cExclusionMgr.h"
#include "pictures/ThumbnailStore.h"
#include "store/BRV_Tx_PID.h"
#include "store/Database.h"
#include "store/DbConnection.h"
#include "store/ProgramContext.h"
#include "store/WizardHolds.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

namespace brv {

namespace {

constexpr int kDefaultPollInterval = 1000;
constexpr int kDefaultThumbSize = 75;
// Events come in bursts (a copy writes a file in many pieces): the comparison waits for the burst to pass.
constexpr int kEventSettleMs = 5;
// Changes that waited through an outage reach the service within about a minute of its keeping sessions
// again, also when it first refuses a few openings: the detector's pauses between openings grow to 8-16 s,
// still only a few openings a minute.
constexpr std::chrono::milliseconds kLongestOpeningPause{16'000};
constexpr std::chrono::seconds kSessionFreeWait{30};
// A stopping detector closes its session even with a service that no longer answers, but does not wait long.
constexpr std::chrono::seconds kStopCloseTime{5};
constexpr int kSessionOpen = 1;
constexpr std::chrono::milliseconds kStopDatabaseWait{500};

} // namespace

Detector::Detector(bool registrationOnly, QObject* parent)
    : QObject(parent), m_registrationOnly(registrationOnly) {
    m_openingPace.setLongestPause(kLongestOpeningPause);
    m_tmrCheck.setInterval(CheckIntervalMs);
    m_tmrSendData.setSingleShot(true);
    m_tmrEvents.setSingleShot(true);
    m_tmrEvents.setInterval(kEventSettleMs);
    connect(&m_tmrCheck, &QTimer::timeout, this, &Detector::checkTick);
    connect(&m_tmrSendData, &QTimer::timeout, this, &Detector::sendTick);
    connect(&m_tmrEvents, &QTimer::timeout, this, &Detector::eventTick);
}

void Detector::setRetryDelays(int firstMilliseconds, int limitMilliseconds) {
    m_schedule.setRetryDelays(std::chrono::milliseconds(firstMilliseconds),
                              std::chrono::milliseconds(limitMilliseconds));
}

Detector::~Detector() = default;

DbConnection& Detector::db() {
    return *m_context->Conn;
}

qint64 Detector::PID() const {
    return QCoreApplication::applicationPid();
}

bool Detector::StartD(QString* error) {
    if (m_registrationOnly) {
        QCoreApplication::exit(0);
        return true;
    }
    const OperationQueue::Scope busy(m_operations);
    try {
        if (!InitDetector(error))
            return false;
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromLocal8Bit(e.what());
        return false;
    }
    // What wizards that have ended held is the detector's again before it looks at the folders; a folder
    // whose preparation they left unfinished is gone by then. Rows that no hold covers were left before
    // holds were kept: once a run is enough, as a start comes again at every tick of the tray program while
    // the service cannot be reached.
    WizardHolds holds(db());
    holds.SettleEnded();
    if (!m_unheldRowsFreed)
        m_unheldRowsFreed = holds.FreeUnheldRows();
    replaceMonitor();
    const ClientIdentity identity = LoadClientIdentity();
    m_conn->ClientGUID = identity.ClientGUID;
    m_conn->ClientMachineName = identity.ClientMachineName;
    m_conn->GetLoginInfo(db());
    m_conn->InitSession();
    m_folderCheck->Load(db(), m_context->SemaphorePath);
    RegisterWatches();
    m_tmrCheck.start(CheckIntervalMs);
    TriggerAllFolders();
    // Changes recorded before a crash or an outage go out without waiting for another one.
    RestartSendTimer();
    RegisterPID(db(), PID());
    return true;
}

bool Detector::InitDetector(QString* error) {
    // Nothing of an earlier start may outlive the objects it refers to: a start that fails half-way leaves
    // the detector idle until the next one.
    releaseObjects();
    QString reason;
    m_context = ProgramContext::Start(ProgramContext::DebugReading::Boolean, reason);
    if (!m_context) {
        if (error)
            *error = QStringLiteral("The shared database cannot be opened: %1").arg(reason);
        return false;
    }
    m_conn = std::make_unique<cConnect>(cConnect::Style::Detector());
    m_conn->setOpeningPace(m_openingPace);
    // A database that no upgrade has reached yet still gets the outbox and the wizards' holds its change
    // indexes look at, and the table of the files' identities its comparisons pair files by.
    if (!EnsureTable(db(), DbTable::Outbox) || !EnsureTable(db(), DbTable::WizardHolds) ||
        !EnsureTable(db(), DbTable::FileIdentities)) {
        if (error)
            *error = QStringLiteral("The shared database cannot be used: %1").arg(db().lastError());
        return false;
    }
    LoadDetectorSettings();
    m_thumbnails = std::make_unique<ThumbnailStore>(m_context->WorkFolder.IconPath(), m_thumbSize);
    connect(m_thumbnails.get(), &ThumbnailStore::made, this, &Detector::picturesMade);
    m_refusals = std::make_unique<KeptRefusals>(db());
    if (m_restClock)
        m_refusals->setClock(m_restClock);
    m_exclusions = std::make_unique<cExclusionMgr>();
    m_exclusions->Load(db());
    m_newItems = std::make_unique<cNewItems>();
    m_folderChanges = std::make_unique<cFolderChanges>();
    m_folderCheck = std::make_unique<cFolderCheck>(*this, *m_folderChanges);
    m_recorder = std::make_unique<ChangeRecorder>(
        db(), m_context->SemaphorePath, *m_exclusions, *m_newItems, m_exAlerts,
        [this](const QString& name) { m_semaphores->ProcessSemaphore(name); });
    m_recorder->setCarried([this](qint64 key) { return m_carried.contains(key); });
    m_semaphores = std::make_unique<SemaphoreReader>(*this, db(), m_context->SemaphorePath, *m_exclusions,
                                                     *m_folderCheck);
    return true;
}

void Detector::LoadDetectorSettings() {
    m_conn->DebugMode = m_context->DebugMode;
    m_conn->GatewayURL =
        ReadSetting(RegRoot::LocalMachine, QStringLiteral("URL"), QString()).toString().trimmed();
    m_conn->Interval =
        NumberSetting(RegRoot::LocalMachine, QStringLiteral("PollInterval"), kDefaultPollInterval);
    m_thumbSize = NumberSetting(RegRoot::LocalMachine, QStringLiteral("ThumbSize"), kDefaultThumbSize);
}

void Detector::Quit() {
    // Whatever waits for the service now gives up, so the quit is not held up by a service that stalls; what
    // it was sending stays pending for the next run.
    if (m_conn)
        m_conn->Cancel();
    // A quit that arrives while a start waits for the service takes effect after it, or the start would
    // register the process again once its entry is gone.
    whenIdle([this] {
        // A database another program holds does not hold up the stop: what waits on it is found again.
        if (m_context) {
            db().setBusyTimeout(kStopDatabaseWait);
            UnregisterPID(db(), PID());
        }
        m_quit = true;
        // A detector that never started, or whose start failed, still stops at the next tick.
        m_tmrCheck.start(CheckIntervalMs);
    });
}

void Detector::setCommStatus(int status) {
    const bool paused = status != kSessionOpen;
    if (paused != m_paused && m_tmrCheck.isActive())
        m_tmrCheck.start(CheckIntervalMs);
    m_paused = paused;
}

bool Detector::atRest() const {
    return !m_quit && m_unrecorded.empty() && m_folderCheck && m_folderCheck->AllPresent();
}

QList<qint32> Detector::NewItems() const {
    return m_newItems ? m_newItems->Items() : QList<qint32>();
}

void Detector::RemoveNewItem(qint32 key) {
    if (m_newItems)
        m_newItems->Remove(key);
}

QList<qint32> Detector::FolderChanges() const {
    return m_folderChanges ? m_folderChanges->Items() : QList<qint32>();
}

void Detector::RemoveFolderChange(qint32 key) {
    if (m_folderChanges)
        m_folderChanges->Remove(key);
}

void Detector::checkTick() {
    // A wait inside a tick lets timers run; the tick that is running already does the work.
    if (isBusy()) {
        recordBesideSend();
        return;
    }
    const OperationQueue::Scope busy(m_operations);
    m_tmrCheck.stop();
    m_retired.clear();
    if (m_quit) {
        StopDetector();
        return;
    }
    if (!m_paused && m_folderCheck) {
        if (m_previousPaused) {
            m_conn->InitSession();
            // The rebuilt watches compare every folder once.
            RestartWatches();
            RestartSendTimer();
        }
        if (!m_unrecorded.empty())
            recordPending();
        lookAtHolds();
        m_folderCheck->Check();
        if (m_monitor)
            m_monitor->sWaitLoop1();
    }
    releaseHeldSend();
    m_previousPaused = m_paused;
    m_tmrCheck.start(atRest() ? RestIntervalMs : CheckIntervalMs);
}

void Detector::eventTick() {
    if (isBusy()) {
        if (!recordBesideSend())
            m_tmrEvents.start();
        return;
    }
    // While paused or stopping the check tick decides; a resume compares every folder anyway.
    if (m_paused || m_quit || !m_monitor)
        return;
    const OperationQueue::Scope busy(m_operations);
    m_monitor->sWaitLoop1();
}

int Detector::NoticesStored() const {
    return m_refusals ? m_refusals->noticesStored() : 0;
}

void Detector::setRestClock(std::function<std::chrono::milliseconds()> clock) {
    m_restClock = std::move(clock);
    m_openingPace.setClock(m_restClock);
    m_schedule.setClock(m_restClock);
    if (m_refusals)
        m_refusals->setClock(m_restClock);
}

void Detector::StopDetector() {
    m_tmrCheck.stop();
    m_tmrSendData.stop();
    if (m_monitor)
        m_monitor->EndWatch();
    if (m_conn) {
        const QDeadlineTimer deadline(kSessionFreeWait);
        while (m_conn->InUse && !deadline.hasExpired()) {
            QEventLoop loop;
            QTimer::singleShot(CheckIntervalMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        m_conn->Comm.setTimeLimit(kStopCloseTime);
    }
    releaseObjects();
    Q_EMIT stopped();
}

void Detector::releaseObjects() {
    m_tmrCheck.stop();
    m_tmrSendData.stop();
    m_tmrEvents.stop();
    // The session goes with its wrapper: a start that replaces the wrapper opens one of its own.
    if (m_conn)
        m_conn->CloseSession();
    // What was not recorded is found again: the next start compares every folder with its rows.
    m_unrecorded.clear();
    if (m_monitor) {
        m_monitor->EndWatch();
        m_monitor->disconnect(this);
        m_retired.push_back(std::move(m_monitor));
    }
    m_semaphores.reset();
    m_recorder.reset();
    // Helpers still at work are ended at once; their pictures are asked for again by the next start.
    m_thumbnails.reset();
    m_changesAwaitPictures = false;
    m_foldersAwaitingPictures.clear();
    m_refusals.reset();
    m_folderCheck.reset();
    m_folderChanges.reset();
    m_newItems.reset();
    m_exclusions.reset();
    m_conn.reset();
    m_context.reset();
}

void Detector::replaceMonitor() {
    if (m_monitor) {
        m_monitor->EndWatch();
        m_monitor->disconnect(this);
        m_retired.push_back(std::move(m_monitor));
    }
    m_monitor = std::make_unique<FileChangeNotification>();
    connect(m_monitor.get(), &FileChangeNotification::ChangeOccurred, this, &Detector::onChangeOccurred);
    connect(&m_monitor->watcher(), &DirectoryWatcher::signalled, this, [this] {
        if (!m_tmrEvents.isActive())
            m_tmrEvents.start();
        if (m_tmrCheck.isActive() && m_tmrCheck.interval() > CheckIntervalMs)
            m_tmrCheck.start(CheckIntervalMs);
    });
}

void Detector::onChangeOccurred() {
    // Recording may rebuild the watches and so replace the watcher whose changes these are.
    for (cChangedFile& change : m_monitor->Changes()) {
        if (change.NotText)
            reportNotText(change);
        else
            m_unrecorded.push_back(std::move(change));
    }
    m_monitor->Changes().clear();
    recordPending();
}

void Detector::reportNotText(const cChangedFile& change) {
    // Every comparison from the rows meets the file again: the log hears of it once while the program runs.
    if (m_reportedNotText.contains(change.CompleteName))
        return;
    m_reportedNotText.insert(change.CompleteName);
    m_conn->AddError(EILSEQ, QStringLiteral("Not netcast: the name is not UTF-8 text, so no document can "
                                            "carry it: %1")
                                 .arg(change.CompleteName));
}

bool Detector::recordBesideSend() {
    if (!m_sending || m_recordingBesideSend)
        return false;
    const ScopedFlag beside(m_recordingBesideSend);
    // Only the recording goes on: the missing-folder check and the recovery after an outage may open a
    // session, which the wrapper cannot while it sends, and wait for the next tick after the send.
    if (!m_paused && m_monitor) {
        recordPending();
        m_monitor->sWaitLoop1();
    }
    return true;
}

void Detector::recordPending() {
    if (!m_recorder || m_unrecorded.empty())
        return;
    // While a send is out, semaphore commands and the records after them wait for its end: a command may
    // send, open a session or rebuild the watches.
    const auto end =
        m_sending
            ? std::find_if(m_unrecorded.begin(), m_unrecorded.end(),
                           [this](const cChangedFile& change) { return m_recorder->isSemaphore(change); })
            : m_unrecorded.end();
    std::vector<cChangedFile> changes(std::make_move_iterator(m_unrecorded.begin()),
                                      std::make_move_iterator(end));
    std::vector<cChangedFile> held(std::make_move_iterator(end), std::make_move_iterator(m_unrecorded.end()));
    m_unrecorded.clear();
    // A semaphore command may let events run; records found meanwhile queue behind these.
    const size_t done = m_recorder->RecordChanges(changes);
    changes.erase(changes.begin(), changes.begin() + qsizetype(done));
    for (std::vector<cChangedFile>* rest : {&held, &m_unrecorded}) {
        for (cChangedFile& later : *rest)
            changes.push_back(std::move(later));
    }
    m_unrecorded = std::move(changes);
    if (done > 0)
        RestartSendTimer();
}

void Detector::RegisterWatches() {
    QDir().mkpath(m_context->SemaphorePath);
    // The semaphore folder's baseline is what lies there now: older files are not taken as commands.
    m_monitor->AddWatchFolder(m_context->SemaphorePath, FileChangeNotification::SemaphoreFlags, 0,
                              FolderSnapshot(FolderSnapshot::Kind::FromDisk));
    QSqlQuery rows = db().query(QStringLiteral("select [key] from folders order by [key]"));
    std::vector<qint32> keys;
    while (rows.next())
        keys.push_back(rows.value(0).toInt());
    rows.finish();
    for (const qint32 key : keys)
        WatchFolder(key, false);
    m_monitor->StartWatch();
}

QString Detector::WatchFolder(qint32 key, bool single) {
    const QString folder =
        db().scalar(QStringLiteral("select [folder] from folders where [key]=?"), {key}).toString().trimmed();
    if (folder.isEmpty() || !FolderExists(folder))
        return {};
    FolderSnapshot snapshot = BuildFolderSnapshot(db(), key);
    if (single) {
        if (!m_monitor->AddSingleWatchFolder(folder, FileChangeNotification::NetcastFlags, key,
                                             std::move(snapshot)))
            return {};
    } else {
        m_monitor->AddWatchFolder(folder, FileChangeNotification::NetcastFlags, key, std::move(snapshot));
    }
    return folder;
}

void Detector::RestartWatches() {
    m_tmrCheck.stop();
    replaceMonitor();
    RegisterWatches();
    // The new watches start from the recorded rows: what changed since, and the notices the old watcher
    // had not yet taken, are found by comparing every folder once.
    TriggerAllFolders();
    m_tmrCheck.start(CheckIntervalMs);
}

void Detector::TriggerAllFolders() {
    QSqlQuery rows = db().query(QStringLiteral("select [folder] from folders order by [key]"));
    QStringList folders;
    while (rows.next())
        folders << rows.value(0).toString();
    rows.finish();
    for (const QString& folder : folders)
        WriteTriggerFile(folder);
}

void Detector::TriggerFolder(qint32 key) {
    WriteTriggerFile(
        db().scalar(QStringLiteral("select [folder] from folders where [key]=?"), {key}).toString());
}

void Detector::WriteTriggerFile(const QString& folder) {
    // The folder is compared as a whole at once. No file is written to make that happen: a link planted in
    // the folder under the trigger's name would have its target overwritten.
    const QString path = folder.trimmed();
    if (!path.isEmpty() && m_monitor)
        m_monitor->Trigger(path);
}

int Detector::TrySession() {
    m_conn->InitSession();
    return m_conn->Status;
}

} // namespace brv
