#pragma once

#include "DirectoryWatcher.h"
#include "FolderSnapshot.h"
#include "cFolder.h"

#include <QHash>
#include <QObject>
#include <memory>
#include <vector>

namespace brv {

// Watches the semaphore folder and the netcast folders. A wait pass compares each folder that was signalled
// when it began, once, in the order they were registered (the semaphore folder first), listing only the
// sub-folders that changed, and raises ChangeOccurred for each folder that showed differences. A folder that
// keeps changing therefore never holds up the others.
class FileChangeNotification : public QObject {
    Q_OBJECT
public:
    // What counts as a change: the semaphore folder also reacts to attribute changes.
    enum WatchFlags : quint32 { SemaphoreFlags = 31, NetcastFlags = 27 };

    explicit FileChangeNotification(QObject* parent = nullptr);
    ~FileChangeNotification() override;

    // Registers a folder before the watch starts; its baseline is the snapshot, or the disk when the snapshot
    // says so.
    void AddWatchFolder(const QString& folderName, quint32 watchFlags, qint32 key, FolderSnapshot&& baseline);
    // Opens the watches of every registered folder that exists.
    void StartWatch();
    // Registers and watches one more folder on a running watcher; a folder already registered under the key
    // is left as it is. False, with the reason, when the folder does not exist.
    bool AddSingleWatchFolder(const QString& folderName, quint32 watchFlags, qint32 key,
                              FolderSnapshot&& baseline, QString* error = nullptr);
    // Ends the watches and lets the folders go; the watcher is done with.
    void EndWatch();
    bool IsRunning() const { return m_running; }

    // One wait pass; it ends early when a ChangeOccurred handler ended the watch.
    void sWaitLoop1();
    bool hasSignalled() const;
    // Has the registered folder compared as a whole at the next pass; false when it is not watched.
    bool Trigger(const QString& folderName);
    // Changes found and not yet handled, oldest first.
    std::vector<cChangedFile>& Changes() { return m_changes; }
    DirectoryWatcher& watcher() { return m_watcher; }

Q_SIGNALS:
    void ChangeOccurred();

private:
    struct Record {
        std::unique_ptr<cFolder> folder;
        quint32 flags = 0;
        int watchId = -1;
    };

    Record& addRecord(const QString& folderName, quint32 watchFlags, qint32 key, FolderSnapshot&& baseline);
    void openWatch(size_t index);

    DirectoryWatcher m_watcher;
    std::vector<Record> m_records;
    QHash<int, size_t> m_byWatch; // watch id -> record
    std::vector<cChangedFile> m_changes;
    bool m_running = false;
};

} // namespace brv
