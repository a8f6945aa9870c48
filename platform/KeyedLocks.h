#pragma once

#include <QFileDevice>
#include <QString>
#include <QtGlobal>
#include <set>

namespace brv {

// Exclusive locks on numbered places of one file, one place a key: a holder keeps the lock of a key from a
// successful tryLock() until it unlocks it or the object dies. The locks belong to this object's open file,
// so two objects, in one process or in two, never hold the same key at once; and the kernel drops them when
// their holder ends in any way, so neither a crash nor a clock can leave one held by nobody or free one that
// a living holder still has. A holder that may only read the file (another account's) holds its keys all the
// same, by read locks that it keeps only where nobody else has a lock.
//
// The locks are those of the file at the path: a holder that finds another file there once it has taken a
// lock (the old one removed or replaced) opens the one at the path and takes its keys there again, so that
// holders that opened the path at different times still see each other.
class KeyedLocks {
public:
    enum class Place {
        // A lock file of their own, created when missing with exactly the permissions given, whatever the
        // process's umask.
        LockFile,
        // A file that is there for another use and that other code of this process locks too (a database):
        // it is never created, the locks lie far beyond the places its own locks take, and it stays open
        // until the process ends, as closing any descriptor of a file drops every lock the process holds on
        // it by the older kind of lock, which its other users may take.
        SharedFile,
    };
    KeyedLocks(const QString& path, QFileDevice::Permissions permissions, Place place = Place::LockFile);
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
    // A descriptor of the file at the path; -1, with the reason in m_error, when it cannot be opened.
    int openFile(bool& readOnly);
    bool ensureOpen();
    bool hasPlace(qint64 key) const;
    // Where the key's place lies in the file.
    qint64 startOf(qint64 key) const;
    // Takes the key's place in the open file, or finds it taken by another holder.
    Result lockPlace(qint64 key);
    void unlockPlace(qint64 key);
    // Whether the open file is the one at the path still.
    bool isFileAtPath() const;
    // Moves to the file at the path, taking the held keys there again; a key another holder has taken there
    // meanwhile is this object's no longer. False, keeping the open file, when the one at the path cannot be
    // opened.
    bool reopen();
    void letGo(int fd);
    // Whether a holder other than this object has a lock on the key's place.
    bool otherLockOn(qint64 key);

    QString m_path;
    QFileDevice::Permissions m_permissions;
    Place m_place;
    QString m_error;
    int m_fd = -1;
    bool m_readOnly = false;
    std::set<qint64> m_held;
};

} // namespace brv
