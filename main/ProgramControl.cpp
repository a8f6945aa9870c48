/*
 * Starts, waits for and ends the system's programs, finding them in the program folder. The
 * process id of the last start without waiting is kept for LastStartedPid. KillRegisteredProcesses
 * ends the processes listed in the database and then empties that list.
 */
#include "ProgramControl.h"

#include "BusService.h"
#include "ProgramFolder.h"
#include "Standard_Functions.h"
#include "store/BRV_Tx_PID.h"
#include "store/DbConnection.h"

#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <csignal>

namespace brv {

namespace {

// Set only by RunProgram without waiting; 0 after a failed start.
qint64 g_lastStartedPid = 0;

} // namespace

bool IsFormWindowOpen(const QString& title) {
    return BusService::isWindowShown(title);
}

// Returns 1 when the signal was sent and 0 otherwise, so callers can add the results up.
int KillProcess(qint64 pid) {
    // A listed id may have been reused by an unrelated process since it was written.
    if (!IsOwnProgramProcess(pid))
        return 0;
    return ::kill(pid_t(pid), SIGKILL) == 0 ? 1 : 0;
}

// A missing program does nothing and leaves the last started id unchanged.
void RunProgram(const QString& programPath, const QStringList& arguments, bool wait) {
    if (!FileExists(programPath))
        return;
    if (!wait) {
        g_lastStartedPid = StartProgram(programPath, arguments);
        return;
    }
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Only a failed start ends the wait early; other errors still wait for finished.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(programPath, arguments);
    // A start that failed at once leaves the process not running, and the loop is skipped rather
    // than waited on forever.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
}

qint64 StartProgram(const QString& programPath, const QStringList& arguments) {
    qint64 pid = 0;
    // 0 means the file is missing or the start failed.
    if (!FileExists(programPath) || !QProcess::startDetached(programPath, arguments, {}, &pid))
        return 0;
    return pid;
}

qint64 LastStartedPid() {
    return g_lastStartedPid;
}

QString ProgramPath(const QString& programName) {
    return QDir(ProgramFolder::path()).filePath(programName);
}

void StartWizardProgram() {
    RunProgram(ProgramPath(QStringLiteral("BRV_Tx_Wizard")), {QStringLiteral("/B")}, false);
}

void StartConsoleProgram() {
    RunProgram(ProgramPath(QStringLiteral("BRV_Tx_Vivuve")), {}, false);
}

int KillRegisteredProcesses(DbConnection& conn) {
    QList<qint64> pids;
    QSqlQuery rows = conn.query(QStringLiteral("select pid from runningpids"));
    while (rows.next())
        pids << rows.value(0).toLongLong();
    int ended = 0;
    for (const qint64 pid : pids)
        ended += KillProcess(pid);
    // The list is emptied even for ids that were not ended.
    conn.exec(QStringLiteral("delete from runningpids"));
    return ended;
}

} // namespace brv
