#include "cFolderCheck.h"

#include "Standard_Functions.h"
#include "cFolderChanges.h"
#include "store/DbConnection.h"

#include <QDir>
#include <algorithm>
#include <optional>

namespace brv {

namespace {

constexpr int kSessionOpen = 1;

} // namespace

void cFolderCheck::Load(DbConnection& db, const QString& semaphoreFolder) {
    m_folders.clear();
    QDir().mkpath(semaphoreFolder);
    Add(0, semaphoreFolder);
    QSqlQuery rows = db.query(QStringLiteral("select [key], [folder] from folders order by [key]"));
    while (rows.next())
        Add(rows.value(0).toInt(), rows.value(1).toString());
}

void cFolderCheck::Add(qint32 key, const QString& folder) {
    if (entry(key))
        return;
    m_folders.push_back({folder, key, FolderExists(folder), false});
}

void cFolderCheck::Check() {
    // The host's calls let other events run, and those may change the list: work on keys, not on entries.
    std::vector<qint32> keys;
    keys.reserve(m_folders.size());
    for (const cCheckFolder& f : m_folders)
        keys.push_back(f.Key);
    // Whether the service can be reached is asked once a round, and only for a folder still to be reported:
    // a folder reported already has nothing more to learn from the answer.
    std::optional<bool> reachable;
    for (const qint32 key : keys) {
        cCheckFolder* folder = entry(key);
        if (!folder)
            continue;
        if (!FolderExists(folder->path)) {
            if (folder->PendingChange)
                continue;
            if (!reachable)
                reachable = m_host.TrySession() == kSessionOpen;
            if (!*reachable)
                continue;
            folder = entry(key);
            if (!folder || folder->PendingChange)
                continue;
            folder->Valid = false;
            folder->PendingChange = true;
            m_changes.Add(key);
            continue;
        }
        folder->Valid = true;
        if (folder->PendingChange) {
            const QString path = folder->path;
            folder->PendingChange = false;
            // A folder that comes back is a new folder to inotify: its old watches died with it.
            m_host.RestartWatches();
            m_host.WriteTriggerFile(path);
        }
        m_changes.Remove(key);
    }
}

bool cFolderCheck::AllPresent() const {
    return std::all_of(m_folders.cbegin(), m_folders.cend(),
                       [](const cCheckFolder& folder) { return folder.Valid && !folder.PendingChange; });
}

void cFolderCheck::Remove(qint32 key) {
    for (auto it = m_folders.rbegin(); it != m_folders.rend(); ++it) {
        if (it->Key == key) {
            m_folders.erase(std::next(it).base());
            return;
        }
    }
}

cCheckFolder* cFolderCheck::entry(qint32 key) {
    for (cCheckFolder& f : m_folders) {
        if (f.Key == key)
            return &f;
    }
    return nullptr;
}

} // namespace brv
