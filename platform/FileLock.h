#pragma once

#include <QFileDevice>
#include <QString>
#include <chrono>

namespace brv {

// An exclusive lock that processes take on a lock file, held from a successful lock() until the object dies.
// The kernel drops the lock when its holder ends in any way, so a crashed program never leaves it stale; the
// file itself stays, so no holder can unlink a file another process is waiting on.
class FileLock {
public:
    // The file is created with exactly these permissions, whatever the process's umask.
    FileLock(const QString& path, QFileDevice::Permissions permissions);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits up to the timeout for the lock, sleeping between tries, so that a holder that hangs cannot hang
    // the waiter too. A link in the lock file's place is refused.
    bool lock(std::chrono::milliseconds timeout);
    bool isLocked() const { return m_locked; }
    const QString& errorString() const { return m_error; }

private:
    bool openFile();

    QString m_path;
    QFileDevice::Permissions m_permissions;
    QString m_error;
    int m_fd = -1;
    bool m_locked = false;
};

} // namespace brv
