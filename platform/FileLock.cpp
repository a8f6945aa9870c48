/*
 * Takes an exclusive flock on a lock file, which is opened read-only on first use and kept open
 * until destruction, when closing it releases the lock. lock() retries a non-blocking flock,
 * sleeping between tries, until the deadline passes, and leaves the reason for any failure in
 * m_error.
 */
#include "FileLock.h"

#include "LockFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brv {

namespace {

QString systemError(const char* what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(QLatin1String(what), path, QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

FileLock::FileLock(const QString& path, QFileDevice::Permissions permissions)
    : m_path(path), m_permissions(permissions) {}

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

bool FileLock::openFile() {
    // Locking needs no write access, so a lock file that another user made and kept to itself still serves.
    m_fd = OpenLockFile(m_path, O_RDONLY, m_permissions, m_error);
    return m_fd >= 0;
}

bool FileLock::lock(std::chrono::milliseconds timeout) {
    if (m_locked)
        return true;
    if (m_fd < 0 && !openFile())
        return false;
    const QDeadlineTimer deadline(timeout);
    qint64 pause = 1;
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_locked = true;
            return true;
        }
        // EINTR counts as busy and is retried; any other error ends the wait at once.
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = systemError("Cannot lock", m_path);
            return false;
        }
        // This is checked only after a failed try, so a zero timeout still makes one attempt.
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("%1 stayed locked by another program.").arg(m_path);
            return false;
        }
        // Sleeps run 1, 2, 4, 8, 16, 32, then 50 ms each, cut to the time left but never below 1
        // ms.
        QThread::msleep(qBound<qint64>(1, pause, deadline.remainingTime()));
        pause = std::min<qint64>(pause * 2, 50);
    }
}

} // namespace brv
