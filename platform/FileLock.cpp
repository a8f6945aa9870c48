#include "FileLock.h"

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

mode_t modeOf(QFileDevice::Permissions p) {
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR}, {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ReadGroup, S_IRGRP}, {QFileDevice::WriteGroup, S_IWGRP},
        {QFileDevice::ReadOther, S_IROTH}, {QFileDevice::WriteOther, S_IWOTH},
    };
    for (const auto& [permission, bit] : bits) {
        if (p.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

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
    const mode_t mode = modeOf(m_permissions);
    // Locking needs no write access, so a lock file that another user made and kept to itself still serves.
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode);
    if (m_fd < 0) {
        m_error = systemError("Cannot open the lock file", m_path);
        return false;
    }
    // The umask narrows a new file's mode; only its owner can widen it again.
    struct stat st {};
    if (::fstat(m_fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) != mode)
        ::fchmod(m_fd, mode);
    return true;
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
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_error = systemError("Cannot lock", m_path);
            return false;
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("%1 stayed locked by another program.").arg(m_path);
            return false;
        }
        QThread::msleep(qBound<qint64>(1, pause, deadline.remainingTime()));
        pause = std::min<qint64>(pause * 2, 50);
    }
}

} // namespace brv
