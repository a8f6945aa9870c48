#include "Detector.h"

#include "BRV_Tx_ID_Common.h"
#include "BRV_Tx_PID.h"
#include "ChangeIndex.h"
#include "ChangeRecorder.h"
#include "DbConnection.h"
#include "FileChangeNotification.h"
#include "FolderSnapshot.h"
#include "ProgramContext.h"
#include "Registry.h"
#include "Standard_Functions.h"
#include "cConnect.h"
#include "cExclusionMgr.h"
#include "cFolderChanges.h"
#include "cNewItems.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <exception>

namespace brv {

namespace {

constexpr int kCheckIntervalMs = 100;
constexpr int kSendDelayMs = 5000;
constexpr int kDefaultPollInterval = 1000;
constexpr int kDefaultThumbSize = 75;
constexpr int kTriggerLifeMs = 50;
constexpr std::chrono::seconds kSessionFreeWait{30};
constexpr int kSessionOpen = 1;

// A whole-number setting, or the fallback when it is missing, 0 or not a number.
int numberSetting(const QString& name, int fallback) {
    bool ok = false;
    const int value = ReadSetting(RegRoot::LocalMachine, name).toString().trimmed().toInt(&ok);
    return ok && value != 0 ? value : fallback;
}

} // namespace

Detector::Detector(bool registrationOnly, QObject* parent)
    : QObject(parent), m_registrationOnly(registrationOnly) {
    m_tmrCheck.setInterval(kCheckIntervalMs);
    m_tmrSendData.setInterval(kSendDelayMs);
    m_tmrSendData.setSingleShot(true);
    connect(&m_tmrCheck, &QTimer::timeout, this, &Detector::checkTick);
    connect(&m_tmrSendData, &QTimer::timeout, this, &Detector::sendTick);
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
    replaceMonitor();
    const ClientIdentity identity = LoadClientIdentity();
    m_conn->ClientGUID = identity.ClientGUID;
    m_conn->ClientMachineName = identity.ClientMachineName;
    m_conn->GetLoginInfo(db());
    m_conn->InitSession();
    m_folderCheck->Load(db(), m_context->SemaphorePath);
    RegisterWatches();
    m_tmrCheck.start();
    TriggerAllFolders();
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
    LoadDetectorSettings();
    m_exclusions = std::make_unique<cExclusionMgr>();
    m_exclusions->Load(db());
    m_newItems = std::make_unique<cNewItems>();
    m_folderChanges = std::make_unique<cFolderChanges>();
    m_folderCheck = std::make_unique<cFolderCheck>(*this, *m_folderChanges);
    m_recorder = std::make_unique<ChangeRecorder>(
        db(), m_context->SemaphorePath, *m_exclusions, *m_newItems, m_exAlerts,
        [this](const QString& name) { m_semaphores->ProcessSemaphore(name); });
    m_semaphores = std::make_unique<SemaphoreReader>(*this, db(), m_context->SemaphorePath, *m_exclusions,
                                                     *m_folderCheck);
    return true;
}

void Detector::LoadDetectorSettings() {
    m_conn->DebugMode = m_context->DebugMode;
    m_conn->GatewayURL =
        ReadSetting(RegRoot::LocalMachine, QStringLiteral("URL"), QString()).toString().trimmed();
    m_conn->Interval = numberSetting(QStringLiteral("PollInterval"), kDefaultPollInterval);
    m_thumbSize = numberSetting(QStringLiteral("ThumbSize"), kDefaultThumbSize);
}

void Detector::Quit() {
    // A quit that arrives while a start waits for the service takes effect after it, or the start would
    // register the process again once its entry is gone.
    whenIdle([this] {
        if (m_context)
            UnregisterPID(db(), PID());
        m_quit = true;
        // A detector that never started, or whose start failed, still stops at the next tick.
        if (!m_tmrCheck.isActive())
            m_tmrCheck.start();
    });
}

void Detector::setCommStatus(int status) {
    m_paused = status != kSessionOpen;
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
    if (isBusy())
        return;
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
            RestartWatches();
            TriggerAllFolders();
        }
        m_folderCheck->Check();
        if (m_monitor)
            m_monitor->sWaitLoop1();
    }
    m_previousPaused = m_paused;
    m_tmrCheck.start();
}

void Detector::sendTick() {
    if (isBusy()) {
        m_tmrSendData.start();
        return;
    }
    const OperationQueue::Scope busy(m_operations);
    SendContentIndex(ChangeIndexMode::PendingChanges, 0);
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
            QTimer::singleShot(kCheckIntervalMs, &loop, &QEventLoop::quit);
            loop.exec();
        }
        m_conn->CloseSession();
    }
    releaseObjects();
    Q_EMIT stopped();
}

void Detector::releaseObjects() {
    m_tmrCheck.stop();
    m_tmrSendData.stop();
    if (m_monitor) {
        m_monitor->EndWatch();
        m_monitor->disconnect(this);
        m_retired.push_back(std::move(m_monitor));
    }
    m_semaphores.reset();
    m_recorder.reset();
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
}

void Detector::onChangeOccurred() {
    // Recording may rebuild the watches and so replace the watcher whose changes these are.
    std::vector<cChangedFile> changes = std::move(m_monitor->Changes());
    m_monitor->Changes().clear();
    for (const cChangedFile& change : changes)
        m_recorder->RecordChange(change.Clone());
    RestartSendTimer();
}

void Detector::RegisterWatches() {
    QDir().mkpath(m_context->SemaphorePath);
    // The semaphore folder's baseline is what lies there now: older files are not taken as commands.
    m_monitor->AddWatchFolder(m_context->SemaphorePath, FileChangeNotification::SemaphoreFlags, 0,
                              FolderSnapshot{FolderSnapshot::Kind::FromDisk, {}});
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
    const FolderSnapshot snapshot = BuildFolderSnapshot(db(), key);
    if (single) {
        if (!m_monitor->AddSingleWatchFolder(folder, FileChangeNotification::NetcastFlags, key, snapshot))
            return {};
    } else {
        m_monitor->AddWatchFolder(folder, FileChangeNotification::NetcastFlags, key, snapshot);
    }
    return folder;
}

void Detector::RestartWatches() {
    m_tmrCheck.stop();
    replaceMonitor();
    RegisterWatches();
    m_tmrCheck.start();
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
    const QString path = folder.trimmed();
    if (path.isEmpty() || !FolderExists(path))
        return;
    QFile trigger(path + (path.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
                  QStringLiteral("~~TRIGGER.BRV"));
    if (!trigger.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    trigger.write("This is an BRV Trigger\n");
    trigger.close();
    Pause(kTriggerLifeMs);
    trigger.remove();
}

void Detector::SendContentIndex(ChangeIndexMode mode, qint32 key) {
    const IndexBuildSettings settings{db(), m_context->WorkFolder.IconPath(),
                                      m_context->WorkFolder.MiscPath(), m_context->DebugMode, m_thumbSize};
    const IndexBuild build = BuildChangeIndex(settings, mode, key);
    if (build.failed() || build.Xml.isEmpty())
        return;
    // Changes whose document did not reach the service stay pending for the next one.
    QString error;
    if (m_conn->SendIndexUpdate(build.Xml))
        CommitContentIndex(db(), build.Commit, error);
}

void Detector::SendFolderIndex(qint32 key) {
    SendContentIndex(ChangeIndexMode::OneFolder, key);
}

void Detector::RestartSendTimer() {
    m_tmrSendData.start();
}

int Detector::TrySession() {
    m_conn->InitSession();
    return m_conn->Status;
}

} // namespace brv
