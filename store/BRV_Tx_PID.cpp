/*
 * Keeps the runningpids table of process ids through DbConnection, and uses /proc to decide
 * whether an id runs an executable from the program folder. Registering counts existing rows
 * first, so this code adds at most one row per id.
 */
#include "BRV_Tx_PID.h"

#include "DbConnection.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFileInfo>

namespace brv {

bool RegisterPID(DbConnection& conn, qint64 pid) {
    const QVariant count =
        conn.scalar(QStringLiteral("select count([key]) as keycount from runningpids where pid=?"), {pid});
    // An invalid count means the query failed, so no insert is tried.
    if (!count.isValid())
        return false;
    if (count.toLongLong() != 0)
        return true;
    return conn.exec(QStringLiteral("insert into runningpids (pid) values (?)"), {pid});
}

bool UnregisterPID(DbConnection& conn, qint64 pid) {
    if (pid == 0)
        return true;
    return conn.exec(QStringLiteral("delete from runningpids where pid=?"), {pid});
}

bool IsOwnProgramProcess(qint64 pid) {
    if (pid <= 1)
        return false;
    const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    if (exe.isEmpty())
        return false;
    const QString programFolder = QFileInfo(ProgramFolder::path()).canonicalFilePath();
    // Only the executable's own directory is compared with the canonical program folder, so an
    // executable in a subfolder does not match.
    return !programFolder.isEmpty() && QFileInfo(exe).absolutePath() == programFolder;
}

} // namespace brv
