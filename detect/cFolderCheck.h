#pragma once

#include <QString>
#include <vector>

namespace brv {

class DbConnection;
class cFolderChanges;

// One folder the detector keeps an eye on; key 0 is the semaphore folder.
struct cCheckFolder {
    QString path;
    qint32 Key = 0;
    // The folder existed at the last look.
    bool Valid = false;
    // The folder is reported missing.
    bool PendingChange = false;
};

// What the check list needs of the detector.
class FolderCheckHost {
public:
    virtual ~FolderCheckHost() = default;
    // One attempt to open a service session; the session status afterwards.
    virtual int TrySession() = 0;
    virtual void RestartWatches() = 0;
    virtual void WriteTriggerFile(const QString& folder) = 0;
};

// Looks at the semaphore folder and every netcast folder on every check tick. A folder that vanished is
// reported once, and only while the service can be reached, which a round asks at most once; one that comes
// back is compared again at once.
class cFolderCheck {
public:
    cFolderCheck(FolderCheckHost& host, cFolderChanges& changes) : m_host(host), m_changes(changes) {}

    // Rebuilds the list from the semaphore folder (created when missing) and the Folders table.
    void Load(DbConnection& db, const QString& semaphoreFolder);
    // An entry already listed under the key is kept as it is.
    void Add(qint32 key, const QString& folder);
    void Check();
    // Every folder was there at the last look.
    bool AllPresent() const;
    void Remove(qint32 key);
    cCheckFolder* entry(qint32 key);
    const std::vector<cCheckFolder>& Folders() const { return m_folders; }

private:
    FolderCheckHost& m_host;
    cFolderChanges& m_changes;
    std::vector<cCheckFolder> m_folders;
};

} // namespace brv
