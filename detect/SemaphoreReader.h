#pragma once

#include <QString>
#include <chrono>
#include <optional>

namespace brv {

class DbConnection;
class cExclusionMgr;
class cFolderCheck;

// What the semaphore commands ask of the detector.
class SemaphoreHost {
public:
    virtual ~SemaphoreHost() = default;
    // Watches one more folder from its recorded snapshot; its path, or the empty text when nothing was
    // watched.
    virtual QString WatchFolder(qint32 key, bool single) = 0;
    virtual void RestartWatches() = 0;
    virtual void TriggerFolder(qint32 key) = 0;
    virtual void WriteTriggerFile(const QString& folder) = 0;
    // Sends the whole folder's content index.
    virtual void SendFolderIndex(qint32 key) = 0;
    virtual void RestartSendTimer() = 0;
};

// Carries out the commands other programs leave in the semaphore folder as files named
// "~~" + command + "#" + key + ".BRV".
class SemaphoreReader {
public:
    SemaphoreReader(SemaphoreHost& host, DbConnection& db, const QString& semaphoreFolder,
                    cExclusionMgr& exclusions, cFolderCheck& folderCheck);

    void ProcessSemaphore(const QString& name);

    // The commands' waits for the writer's rows; the events of the program run meanwhile.
    bool WaitFolderRemoved(qint32 key);
    bool WaitFolderMoved(qint32 key);
    // Brings a moved folder's rows in line with the disk and makes sure it has a representative image.
    void ResyncFolder(qint32 key);
    void RefreshExclusion(qint32 key);

    // The key between the first "#" and the next "." or "#"; nothing when it is not a whole number.
    static std::optional<qint32> ParseArgument(const QString& name);

    // How long the commands wait for the writer: for a removed row or a move mark, and for the moved paths.
    void setWaitLimits(std::chrono::milliseconds rowWait, std::chrono::milliseconds pathWait);

private:
    void deleteFile(const QString& path);
    // Runs the test until it holds or the limit passes, looking again every little while.
    bool waitFor(const std::function<bool()>& test, std::chrono::milliseconds limit);
    void addMissingRows(qint32 key, const QString& folder);
    void chooseToken(qint32 key);

    SemaphoreHost& m_host;
    DbConnection& m_db;
    QString m_folder;
    cExclusionMgr& m_exclusions;
    cFolderCheck& m_folderCheck;
    std::chrono::milliseconds m_rowWait{5000};
    std::chrono::milliseconds m_pathWait{30000};
};

} // namespace brv
