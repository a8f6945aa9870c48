/*
 * Keeps one record per registered folder with its baseline, opens a tree watch for each folder
 * that exists, and maps each watch id to its record's index. AddWatchFolder registers folders
 * before StartWatch; AddSingleWatchFolder adds and opens one on a running watcher. A wait pass
 * takes every signalled id first, then compares those folders in that order, moves what differed
 * into m_changes and raises ChangeOccurred once per folder with changes. EndWatch drops the
 * watches, the map and the records together.
 */
#include "FileChangeNotification.h"

#include "Standard_Functions.h"

namespace brv {

FileChangeNotification::FileChangeNotification(QObject* parent) : QObject(parent) {}

FileChangeNotification::~FileChangeNotification() = default;

FileChangeNotification::Record& FileChangeNotification::addRecord(const QString& folderName,
                                                                  quint32 watchFlags, qint32 key,
                                                                  FolderSnapshot&& baseline) {
    Record record;
    record.folder = std::make_unique<cFolder>(folderName, key);
    record.flags = watchFlags;
    // None leaves the folder without a baseline, FromDisk reads the disk now, and Rows takes over
    // the snapshot's rows.
    switch (baseline.kind()) {
    case FolderSnapshot::Kind::None:
        break;
    case FolderSnapshot::Kind::FromDisk:
        record.folder->Fill();
        break;
    case FolderSnapshot::Kind::Rows:
        record.folder->FillFrom(std::move(baseline));
        break;
    }
    m_records.push_back(std::move(record));
    return m_records.back();
}

void FileChangeNotification::AddWatchFolder(const QString& folderName, quint32 watchFlags, qint32 key,
                                            FolderSnapshot&& baseline) {
    addRecord(folderName, watchFlags, key, std::move(baseline));
}

void FileChangeNotification::openWatch(size_t index) {
    Record& record = m_records[index];
    // A folder that is already watched, or missing now, is skipped; a missing one keeps watchId
    // -1, so a later StartWatch tries it again.
    if (record.watchId >= 0 || !FolderExists(record.folder->path()))
        return;
    record.watchId = m_watcher.addTree(record.folder->path(), record.flags);
    // When addTree fails, the id stays negative, the record is not mapped, and no pass ever
    // compares it.
    if (record.watchId >= 0)
        m_byWatch.insert(record.watchId, index);
}

void FileChangeNotification::StartWatch() {
    for (size_t i = 0; i < m_records.size(); ++i)
        openWatch(i);
    m_running = true;
}

bool FileChangeNotification::AddSingleWatchFolder(const QString& folderName, quint32 watchFlags, qint32 key,
                                                  FolderSnapshot&& baseline, QString* error) {
    if (!FolderExists(folderName)) {
        if (error)
            *error = QStringLiteral("The system cannot find the specified folder.");
        return false;
    }
    // A second registration under a known key returns true and keeps the first record's path,
    // flags and baseline.
    for (const Record& record : m_records) {
        if (record.folder->Key() == key)
            return true;
    }
    addRecord(folderName, watchFlags, key, std::move(baseline));
    openWatch(m_records.size() - 1);
    return true;
}

void FileChangeNotification::EndWatch() {
    m_running = false;
    m_watcher.removeAll();
    m_byWatch.clear();
    // An ended watcher is never started again: its baselines go now, before a new watcher builds its own.
    m_records.clear();
}

void FileChangeNotification::sWaitLoop1() {
    if (!m_running)
        return;
    std::vector<std::pair<int, ChangedFolders>> signalled;
    ChangedFolders changed;
    // All signalled ids are taken before any comparison, so a folder signalled again meanwhile
    // waits for the next pass.
    for (int id = m_watcher.takeSignalled(&changed); id >= 0; id = m_watcher.takeSignalled(&changed))
        signalled.emplace_back(id, std::move(changed));
    for (auto& [id, folders] : signalled) {
        const auto found = m_byWatch.constFind(id);
        if (found == m_byWatch.cend())
            continue;
        cFolder& folder = *m_records[*found].folder;
        folder.Check(folders);
        if (folder.Changes().empty())
            continue;
        // The folder's list is emptied after the move, so its next Check starts with no changes
        // left over.
        for (cChangedFile& change : folder.Changes())
            m_changes.push_back(std::move(change));
        folder.Changes().clear();
        Q_EMIT ChangeOccurred();
        // The handler may have replaced this watcher; its folders are then no longer the detector's.
        if (!m_running)
            return;
    }
}

bool FileChangeNotification::hasSignalled() const {
    for (auto it = m_byWatch.cbegin(); it != m_byWatch.cend(); ++it) {
        if (m_watcher.isSignalled(it.key()))
            return true;
    }
    return false;
}

bool FileChangeNotification::Trigger(const QString& folderName) {
    // "a/b" and "a/b/" are looked up alike.
    const QString path = folderName.endsWith(QLatin1Char('/')) ? folderName : folderName + QLatin1Char('/');
    for (const Record& record : m_records) {
        if (record.watchId >= 0 && record.folder->path() == path) {
            // Only a folder whose watch is open can be signalled; the next pass then compares it.
            m_watcher.signal(record.watchId);
            return true;
        }
    }
    return false;
}

} // namespace brv
