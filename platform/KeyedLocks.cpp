#include "KeyedLocks.h"

#include "LockFiles.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brv {

namespace {

// The lock of a key: one byte at the key's offset. The locks belong to the open file, not to the process.
struct flock placeOf(qint64 key, short type) {
    struct flock place {};
    place.l_type = type;
    place.l_whence = SEEK_SET;
    place.l_start = off_t(key);
    place.l_len = 1;
    return place;
}

} // namespace

KeyedLocks::KeyedLocks(const QString& path, QFileDevice::Permissions permissions)
    : m_path(path), m_permissions(permissions) {}

KeyedLocks::~KeyedLocks() {
    if (m_fd >= 0)
        ::close(m_fd); // releases every lock
}

bool KeyedLocks::openFile() {
    if (m_fd >= 0)
        return true;
    // A write lock needs a file open for writing; nothing is ever written to it. A file this program may only
    // read (another account's) still takes read locks.
    m_fd = OpenLockFile(m_path, O_RDWR, m_permissions, m_error);
    if (m_fd < 0) {
        m_fd = OpenLockFile(m_path, O_RDONLY, m_permissions, m_error);
        m_readOnly = m_fd >= 0;
    }
    return m_fd >= 0;
}

bool KeyedLocks::otherLockOn(qint64 key) {
    struct flock place = placeOf(key, F_WRLCK);
    return ::fcntl(m_fd, F_OFD_GETLK, &place) == 0 && place.l_type != F_UNLCK;
}

KeyedLocks::Result KeyedLocks::tryLock(qint64 key) {
    if (holds(key))
        return Result::Taken;
    if (key < 0) {
        m_error = QStringLiteral("Entry %1 has no place in %2.").arg(key).arg(m_path);
        return Result::Unusable;
    }
    if (!openFile())
        return Result::Unusable;
    struct flock place = placeOf(key, m_readOnly ? F_RDLCK : F_WRLCK);
    int result = 0;
    do {
        result = ::fcntl(m_fd, F_OFD_SETLK, &place);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EAGAIN && errno != EACCES) {
        m_error = QStringLiteral("Cannot lock %1: %2").arg(m_path, QString::fromLocal8Bit(strerror(errno)));
        return Result::Unusable;
    }
    // A read lock keeps off the holders of write locks, not another reader: a reader that finds another lock
    // beside its own lets go again. Of two readers that lock the key at once both may let go, never both keep
    // it, as each looks only once its own lock is in place.
    const bool heldElsewhere = result != 0 || (m_readOnly && otherLockOn(key));
    if (heldElsewhere) {
        if (result == 0) {
            place.l_type = F_UNLCK;
            ::fcntl(m_fd, F_OFD_SETLK, &place);
        }
        m_error = QStringLiteral("Entry %1 is held by another program.").arg(key);
        return Result::HeldElsewhere;
    }
    m_held.insert(key);
    return Result::Taken;
}

void KeyedLocks::unlock(qint64 key) {
    if (!m_held.erase(key))
        return;
    struct flock place = placeOf(key, F_UNLCK);
    ::fcntl(m_fd, F_OFD_SETLK, &place);
}

bool KeyedLocks::lockedElsewhere(qint64 key) {
    return key >= 0 && openFile() && otherLockOn(key);
}

} // namespace brv
