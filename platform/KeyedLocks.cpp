#include "KeyedLocks.h"

#include "LockFiles.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace brv {

namespace {

// In a shared file the places start here: far beyond any byte a program locks for its own use (SQLite's
// locks lie at one gigabyte), with room for every key a database gives.
constexpr qint64 kSharedFirstPlace = qint64(1) << 62;
static_assert(sizeof(off_t) == sizeof(qint64), "places beyond 4 GiB");

// A file replaced again at every look is given up after this many opens.
constexpr int kOpens = 8;

// The lock of a place: one byte, or every place from there on with no length. The locks belong to the open
// file, not to the process.
struct flock placeAt(qint64 start, short type, qint64 length = 1) {
    struct flock place {};
    place.l_type = type;
    place.l_whence = SEEK_SET;
    place.l_start = off_t(start);
    place.l_len = off_t(length);
    return place;
}

QString reasonOf(int error) {
    return QString::fromLocal8Bit(strerror(error));
}

} // namespace

KeyedLocks::KeyedLocks(const QString& path, QFileDevice::Permissions permissions, Place place)
    : m_path(path), m_permissions(permissions), m_place(place) {}

KeyedLocks::~KeyedLocks() {
    letGo(m_fd); // releases every lock
}

int KeyedLocks::openFile(bool& readOnly) {
    // A write lock needs a file open for writing; nothing is ever written to it. A file this program may only
    // read (another account's) still takes read locks.
    for (const int access : {O_RDWR, O_RDONLY}) {
        readOnly = access == O_RDONLY;
        if (m_place == Place::LockFile) {
            const int fd = OpenLockFile(m_path, access, m_permissions, m_error);
            if (fd >= 0)
                return fd;
            continue;
        }
        // Reached as its other users reach it, through a link too.
        const int fd = ::open(QFile::encodeName(m_path).constData(), access | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        m_error = QStringLiteral("Cannot open %1: %2").arg(m_path, reasonOf(errno));
    }
    return -1;
}

bool KeyedLocks::ensureOpen() {
    if (m_fd < 0)
        m_fd = openFile(m_readOnly);
    return m_fd >= 0;
}

bool KeyedLocks::isFileAtPath() const {
    struct stat open {};
    struct stat atPath {};
    const QByteArray path = QFile::encodeName(m_path);
    // A lock file is never reached through a link, so a link at its place is no lock file.
    const int found =
        m_place == Place::LockFile ? ::lstat(path.constData(), &atPath) : ::stat(path.constData(), &atPath);
    return ::fstat(m_fd, &open) == 0 && found == 0 && open.st_dev == atPath.st_dev &&
           open.st_ino == atPath.st_ino;
}

bool KeyedLocks::reopen() {
    bool readOnly = false;
    const int fd = openFile(readOnly);
    if (fd < 0)
        return false;
    letGo(m_fd);
    m_fd = fd;
    m_readOnly = readOnly;
    for (auto key = m_held.begin(); key != m_held.end();)
        key = lockPlace(*key) == Result::Taken ? std::next(key) : m_held.erase(key);
    return true;
}

void KeyedLocks::letGo(int fd) {
    if (fd < 0)
        return;
    if (m_place == Place::LockFile) {
        ::close(fd);
        return;
    }
    // Kept open for the process's other locks on the file; this object's places end here.
    struct flock places = placeAt(kSharedFirstPlace, F_UNLCK, 0);
    ::fcntl(fd, F_OFD_SETLK, &places);
}

bool KeyedLocks::hasPlace(qint64 key) const {
    return key >= 0 && (m_place == Place::LockFile || key < kSharedFirstPlace);
}

qint64 KeyedLocks::startOf(qint64 key) const {
    return m_place == Place::SharedFile ? kSharedFirstPlace + key : key;
}

KeyedLocks::Result KeyedLocks::lockPlace(qint64 key) {
    struct flock place = placeAt(startOf(key), m_readOnly ? F_RDLCK : F_WRLCK);
    int result = 0;
    do {
        result = ::fcntl(m_fd, F_OFD_SETLK, &place);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EAGAIN && errno != EACCES) {
        m_error = QStringLiteral("Cannot lock %1: %2").arg(m_path, reasonOf(errno));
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
    return Result::Taken;
}

KeyedLocks::Result KeyedLocks::tryLock(qint64 key) {
    if (holds(key))
        return Result::Taken;
    if (!hasPlace(key)) {
        m_error = QStringLiteral("Entry %1 has no place in %2.").arg(key).arg(m_path);
        return Result::Unusable;
    }
    if (!ensureOpen())
        return Result::Unusable;
    for (int opens = 0; opens < kOpens; ++opens) {
        const Result result = lockPlace(key);
        if (result != Result::Taken)
            return result;
        // Looked at once the lock is in place: a file removed or replaced before that is seen here.
        if (isFileAtPath()) {
            m_held.insert(key);
            return Result::Taken;
        }
        // Nobody who opens the path now sees a lock in this file.
        unlockPlace(key);
        if (!reopen())
            return Result::Unusable;
    }
    m_error = QStringLiteral("The file %1 was replaced again at every look.").arg(m_path);
    return Result::Unusable;
}

void KeyedLocks::unlockPlace(qint64 key) {
    struct flock place = placeAt(startOf(key), F_UNLCK);
    ::fcntl(m_fd, F_OFD_SETLK, &place);
}

void KeyedLocks::unlock(qint64 key) {
    if (m_held.erase(key))
        unlockPlace(key);
}

bool KeyedLocks::otherLockOn(qint64 key) {
    struct flock place = placeAt(startOf(key), F_WRLCK);
    return ::fcntl(m_fd, F_OFD_GETLK, &place) == 0 && place.l_type != F_UNLCK;
}

bool KeyedLocks::lockedElsewhere(qint64 key) {
    if (!hasPlace(key) || !ensureOpen())
        return false;
    if (!isFileAtPath())
        reopen();
    return otherLockOn(key);
}

} // namespace brv
