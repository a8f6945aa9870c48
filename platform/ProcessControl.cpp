#include "ProcessControl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace brv {

qint64 ProcessControl::StartProgram(const QString& program, const QStringList& arguments) {
    if (!QFileInfo(program).isFile())
        return 0;
    qint64 pid = 0;
    if (!QProcess::startDetached(program, arguments, QString(), &pid))
        return 0;
    return pid;
}

bool ProcessControl::IsRunningWith(const QString& program, const QStringList& arguments) {
    const QString wanted = QFileInfo(program).canonicalFilePath();
    if (wanted.isEmpty())
        return false;
    const QStringList ids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& id : ids) {
        bool numeric = false;
        const qint64 pid = id.toLongLong(&numeric);
        if (!numeric || QFileInfo(QStringLiteral("/proc/%1/exe").arg(id)).symLinkTarget() != wanted)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(id));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        QStringList given;
        for (const QByteArray& argument : cmdline.readAll().split('\0'))
            given << QString::fromLocal8Bit(argument);
        // The list ends with a terminator, which leaves an empty piece; the first is the program's name.
        given.removeLast();
        if (given.mid(1) == arguments && IsProcessRunning(pid))
            return true;
    }
    return false;
}

bool ProcessControl::IsProcessRunning(qint64 pid) {
    if (pid <= 0)
        return false;
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // An ended process that nobody has reaped yet still answers; its state says it is a zombie.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype nameEnd = text.lastIndexOf(')');
    return nameEnd < 0 || text.mid(nameEnd + 2, 1) != "Z";
}

bool ProcessControl::KillProcess(qint64 pid) {
    if (pid <= 1)
        return false;
    return ::kill(pid_t(pid), SIGKILL) == 0;
}

bool IsFileFreeOfWriters(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool free = true;
    // A writer that opens the file while the lease is held breaks it, and the kernel tells the holder by a
    // signal: SIGIO unless the descriptor names another, and SIGIO ends a process. SIGURG is dropped unless a
    // program asks for it, and no program of the system does.
    if (::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        // A lease that a writer has begun to break reads as none.
        free = ::fcntl(fd, F_GETLEASE) == F_RDLCK;
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    } else {
        free = errno != EAGAIN && errno != EBUSY;
    }
    ::close(fd);
    return free;
}

} // namespace brv
