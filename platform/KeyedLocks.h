#pragma once

#include <QFileDevice>
#include <QString>
#include <QtGlobal>
#include <set>

namespace brv {

// Exclusive locks on numbered places of one lock file, one place a key: a holder keeps the lock of a key from
// a successful tryLock() until it unlocks it or the object dies. The locks belong to this object's open file,
// so two objects, in one process or in two, never hold the same key at once; and the kernel drops them when
// their holder ends in any way, so neither a crash nor a clock can leave one held by nobody or free one that
// a living holder still has. A holder that may only read the file (another account's) holds its keys all the
// same, by read locks that it keeps only where nobody else has a lock.
class KeyedLocks {
public:
    // The file is created with exactly these permissions, whatever the process's umask.
    KeyedLocks(const QString& path, QFileDevice::Permissions permissions);
    ~KeyedLocks();
    KeyedLocks(const KeyedLocks&) = delete;
    KeyedLocks& operator=(const KeyedLocks&) = delete;

    enum class Result {
        Taken,         // this object holds the key's lock now, or held it already
        HeldElsewhere, // another holder has it
        Unusable, // the file cannot be opened at all, or not locked (errorString says why): nobody can tell
    };
    // Takes the key's lock without waiting.
    Result tryLock(qint64 key);
    void unlock(qint64 key);
    bool holds(qint64 key) const { return m_held.contains(key); }
    // Whether a holder other than this object has the key's lock.
    bool lockedElsewhere(qint64 key);
    const QString& errorString() const { return m_error; }

private:
    bool openFile();
    // Whether a holder other than this object has a lock on the key's place.
    bool otherLockOn(qint64 key);

    QString m_path;
    QFileDevice::Permissions m_permissions;
    QString m_error;
    int m_fd = -1;
    bool m_readOnly = false;
    std::set<qint64> m_held;
};

} // namespace brv
